"""A burst of telnet callers on one `lightbar serve`: N callers connect within a couple of
seconds from several client processes; the time from each connect to its menu on the screen,
then cursor keys from all of them: key-to-repaint latency, the host's processor time per key,
and the memory of each node."""

import multiprocessing
import selectors
import time

import procfs
import telnet_callers
from telnet_callers import percentile, press_keys


class BurstCaller(telnet_callers.Caller):
    """A caller that connects when told, and notes when it started to connect."""

    def __init__(self, port):
        super().__init__(port, connect=False)
        self.connect_started = None

    def connect(self):
        self.connect_started = time.monotonic()
        super().connect()


def _worker(port, starts, conn, lull, keys, pause, menu_lull=0.3):
    """Connects a caller at each of `starts` (monotonic times), reports each one's time to its
    menu, then on "go" presses `keys` keys with each and reports the latencies."""
    selector = selectors.DefaultSelector()
    callers = [BurstCaller(port) for _ in starts]
    pending = list(zip(starts, callers))
    deadline = max(starts) + 30
    while time.monotonic() < deadline:
        now = time.monotonic()
        while pending and pending[0][0] <= now:
            _, caller = pending.pop(0)
            caller.connect()
            selector.register(caller.sock, selectors.EVENT_READ, caller)
        wait = 0.002 if pending else 0.05
        if telnet_callers._pump(selector, wait):
            conn.send(("error", "a caller was cut off before its menu was shown"))
            return
        now = time.monotonic()
        if not pending and all(c.last_data is not None and now - c.last_data >= menu_lull
                               for c in callers):
            break
    else:
        conn.send(("error", "the menus were not all shown in time"))
        return
    conn.send(("menus", [c.last_data - c.connect_started for c in callers]))
    if conn.recv() != "go":
        return
    try:
        pressed = press_keys(selector, callers, keys, lull=lull, pause=pause)
    except RuntimeError as error:
        conn.send(("error", str(error)))
        return
    conn.send(("keys", pressed, [l[1] for c in callers for l in c.latencies],
               sum(c.lost for c in callers)))
    conn.recv()
    for c in callers:
        c.close()


def burst(lightbar, menus, menu, count=800, processes=8, spread_s=2.0, keys=10, lull=0.02,
          pause=0.0):
    ctx = multiprocessing.get_context("fork")
    with telnet_callers.Server(lightbar, menus, menu, count) as server:
        t0 = time.monotonic() + 0.5
        plan = [[] for _ in range(processes)]
        for i in range(count):
            plan[i % processes].append(t0 + spread_s * i / count)
        links = []
        for starts in plan:
            parent, child = ctx.Pipe()
            process = ctx.Process(target=_worker, args=(server.port, starts, child, lull, keys,
                                                                pause))
            process.start()
            links.append((process, parent))
        try:
            menus_s = []
            for _, link in links:
                message = link.recv()
                if message[0] == "error":
                    raise RuntimeError(message[1])
                menus_s += message[1]
            host = server.host(count)
            nodes = host[1:]
            before = procfs.cpu_sample(host)
            started = time.monotonic()
            for _, link in links:
                link.send("go")
            pressed, latencies, lost = 0, [], 0
            for _, link in links:
                message = link.recv()
                if message[0] == "error":
                    raise RuntimeError(message[1])
                pressed += message[1]
                latencies += message[2]
                lost += message[3]
            elapsed = time.monotonic() - started
            after = procfs.cpu_sample(host)
            memory = [procfs.memory_kb(pid) for pid in nodes]
            server_memory = procfs.memory_kb(server.pid)
        finally:
            for _, link in links:
                try:
                    link.send("close")
                except OSError:
                    pass
            for process, _ in links:
                process.join(timeout=10)
                if process.is_alive():
                    process.kill()
        _, sched_ms, _ = procfs.cpu_ms(before, after)
        return {
            "callers": count, "processes": processes, "spread_s": spread_s, "pause_s": pause,
            "connect_p50_ms": percentile(menus_s, 50) * 1e3,
            "connect_p99_ms": percentile(menus_s, 99) * 1e3,
            "connect_max_ms": max(menus_s) * 1e3,
            "keys": pressed, "answered": len(latencies), "lost": lost, "seconds": elapsed,
            "key_p50_ms": percentile(latencies, 50) * 1e3,
            "key_p99_ms": percentile(latencies, 99) * 1e3,
            "key_max_ms": max(latencies) * 1e3 if latencies else float("nan"),
            "cpu_sched_us_per_key": sched_ms * 1e3 / max(pressed, 1),
            "rss_kb": sum(m[0] for m in memory) / len(memory),
            "pss_kb": sum(m[1] for m in memory) / len(memory),
            "server_rss_kb": server_memory[0], "server_pss_kb": server_memory[1],
        }
