"""Processor time, wake-ups and memory of processes, read from /proc."""

import os

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    return text[text.rindex(")") + 2:].split()  # fields from the state on


class CpuSample:
    """utime + stime (clock ticks, as /proc/PID/stat has them), the scheduler's own count of
    nanoseconds on a processor, and voluntary context switches (wake-ups) of one process."""

    def __init__(self, pid):
        fields = _stat_fields(pid)
        self.ticks = int(fields[11]) + int(fields[12])
        with open(f"/proc/{pid}/schedstat") as f:
            self.ns = int(f.read().split()[0])
        self.wakeups = 0
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    self.wakeups = int(line.split()[1])


def cpu_sample(pids):
    """One summed sample over several processes; processes already gone count nothing."""
    total = CpuSample.__new__(CpuSample)
    total.ticks = total.ns = total.wakeups = 0
    for pid in pids:
        try:
            s = CpuSample(pid)
        except (FileNotFoundError, ProcessLookupError):
            continue
        total.ticks += s.ticks
        total.ns += s.ns
        total.wakeups += s.wakeups
    return total


def cpu_ms(before, after):
    """(milliseconds by utime + stime, milliseconds by the scheduler, wake-ups)."""
    return ((after.ticks - before.ticks) * 1000.0 / CLOCK_TICKS,
            (after.ns - before.ns) / 1e6,
            after.wakeups - before.wakeups)


def memory_kb(pid):
    """(RSS, PSS) in KiB from /proc/PID/smaps_rollup."""
    rss = pss = 0
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Rss:"):
                rss = int(line.split()[1])
            elif line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


def children(pid):
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(p) for p in f.read().split()]
    except FileNotFoundError:
        pass
    return found
