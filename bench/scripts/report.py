"""The benchmark report: Markdown tables of the measured figures, each set against its target."""

import statistics

import in_process


class Report:
    def __init__(self):
        self.lines = []

    def heading(self, title, subtitle=None):
        self.lines += [f"# {title}", ""]
        if subtitle:
            self.lines += [subtitle, ""]

    def section(self, title):
        self.lines += [f"## {title}", ""]

    def line(self, text=""):
        self.lines += [text, ""] if text else [""]

    def table(self, header, rows):
        self.lines.append("| " + " | ".join(header) + " |")
        self.lines.append("|" + "|".join("---" for _ in header) + "|")
        for row in rows:
            self.lines.append("| " + " | ".join(str(c) for c in row) + " |")
        self.lines.append("")

    def text(self):
        return "\n".join(self.lines).rstrip() + "\n"


def verdict(ok):
    return "met" if ok else "**missed**"


# Bytes per move before the encoder held a step's cells back and painted their rows in the
# cheapest order, measured with this bench (its bound with ESC [ u costing the colour, shapes drawn
# after a clear) on the board of commit da4ab20: B/move, sent / any-order bound, worst move.
BYTES_BEFORE = {"block 1x1": (30.3, 1.198, 1.333), "block 20x1": (108.6, 1.048, 1.049),
                "block 40x3": (325.2, 1.020, 1.022), "block 80x1": (96.9, 1.054, 1.077),
                "sample MAIN": (137.4, 1.024, 1.052), "sample FILES": (85.2, 1.042, 1.099)}


def bytes_per_move(out, results, baseline=None):
    """`baseline`: the same bench's results from another build, shown beside."""
    out.section("1. Bytes per highlight move")
    rows, mean, worst = [], 0.0, 0.0
    for name, r in results.items():
        if not name.startswith("HighlightMove/"):
            continue
        case = name.split("/", 1)[1].replace("shape:", "block ").replace("sample:", "sample ")
        mean = max(mean, r["any_order_ratio"])
        worst = max(worst, r["worst_any_order_ratio"])
        before = BYTES_BEFORE.get(case)
        rows.append([case, int(r["moves"]),
                     f"{before[0]:.1f}" if before else "", f"{r['sent']:.1f}",
                     f"{r['any_order_bound']:.1f}",
                     f"{before[1]:.3f}" if before else "", f"**{r['any_order_ratio']:.3f}**",
                     f"{before[2]:.3f}" if before else "", f"**{r['worst_any_order_ratio']:.3f}**",
                     f"{r['lower_bound']:.1f}", f"{r['ratio']:.3f}",
                     f"{r['naive']:.1f}", f"{r['naive_ratio']:.2f}",
                     f"{1e6 / r['items_per_second']:.2f}"])
        if baseline is not None:
            other = baseline.get(name)
            rows[-1] += ([f"{other['sent']:.1f}", f"{1e6 / other['items_per_second']:.2f}"]
                         if other else ["", ""])
    header = ["case", "moves", "before B/move", "sent B/move", "any-order bound B/move",
              "before / bound", "sent / bound", "before worst move", "worst move",
              "loop-order bound B/move", "sent / loop-order", "naive host B/move",
              "naive / loop-order", "µs/move"]
    if baseline is not None:
        header += ["baseline sent B/move", "baseline µs/move"]
    out.table(header, rows)
    out.line(f"Goals: sent / bound at most 1.01 on average — {verdict(mean <= 1.01)} (highest "
             f"{mean:.3f}); no move above 1.05 — {verdict(worst <= 1.05)} (worst move "
             f"{worst:.3f}). The bound (bench/screen_bound.cpp, sharing no code with the "
             "encoder) is the fewest bytes that turn the caller's screen before the move into "
             "the screen after it, the changed rows visited in any order: only the cells that "
             "change (a blank seen by its background only: its foreground and bold show nowhere), "
             "gaps of unchanged cells written again where that is shorter, ESC [ K where a row's "
             "end is to be blank in any background but a bright one (the bench's caller erases "
             "in the colour in effect), the cheapest cursor form (CR, LF, BS, ESC [ n A–D, "
             "ESC [ r;c H, ESC [ u, after which the colour is unknown unless it is the one "
             "saved) and the fewest SGR bytes (ESC [ m; 0, 1, 5, 7, 30–37, 40–47), worked out "
             "by a dynamic program over the changed cells. The encoder holds the cells of a step "
             "back until the host waits for a key and paints their rows in the cheapest of a "
             "few orders (as put, a block's rows upwards, the blocks swapped), so the bound with "
             "the rows in the loop's order (old block, new block) is no bound on it any more and "
             "is shown beside. Before: the same bench on the board before that. Naive host: a "
             "full ESC [ r;c H and ESC [ 0;…;3f;4b m on every call the module makes.")


def start_up(out, results):
    out.section("3. Start-up on a large menu (511 relative records, 200 items, 132×60)")
    rows, adversarial_ok, flat_ok = [], True, True
    for kind in ("ordinary", "repeated-character", "leading-spaces"):
        load = results[f"LoadMenuData/{kind}"]
        lengths = [""] if kind == "ordinary" else ["/length:16", "/length:64", "/length:240"]
        module = [results[f"AnchorSearch/{kind}/module{l}"] for l in lengths]
        plain = [results[f"AnchorSearch/{kind}/straightforward{l}"] for l in lengths]
        ratio = in_process.seconds(plain[-1]) / in_process.seconds(module[-1])
        per_cell = [m["per_cell"] * 1e9 for m in module]
        plain_cell = [p["per_cell"] * 1e9 for p in plain]
        if kind != "ordinary":
            adversarial_ok &= ratio >= 50
            flat_ok &= max(per_cell) <= 2 * min(per_cell)
        rows.append([kind, f"{in_process.seconds(load) * 1e3:.2f}",
                     int(module[-1]["text_length"]), int(module[-1]["found"]),
                     f"{in_process.seconds(module[-1]) * 1e3:.2f}",
                     f"{in_process.seconds(plain[-1]) * 1e3:.1f}", f"**{ratio:.0f}×**",
                     " / ".join(f"{c:.2f}" for c in per_cell),
                     " / ".join(f"{c:.1f}" for c in plain_cell)])
    out.table(["screen", "LoadMenuData ms", "text length", "found of 511",
               "511 searches: module ms", "straightforward ms", "straightforward / module",
               "module ns/cell (length 16 / 64 / 240)", "straightforward ns/cell"], rows)
    out.line(f"Target: at least 50× faster than the straightforward scan on the adversarial "
             f"screens — {verdict(adversarial_ok)}; linear (time per cell independent of the "
             f"text length) — {verdict(flat_ok)}; identical anchors — met (each run compares "
             f"all 511 anchors, and LoadMenuData's corners, with the straightforward scan).")


def _cpu_row(place, mode, m):
    stat_pct = m["cpu_stat_ms"] / (m["seconds"] * 1e3) * 100
    sched_pct = m["cpu_sched_ms"] / (m["seconds"] * 1e3) * 100
    return ([place, mode, f"{m['seconds']:.0f}", f"{m['cpu_stat_ms']:.0f}",
             f"{stat_pct:.3f} %", f"{m['cpu_sched_ms']:.1f}", f"**{sched_pct:.3f} %**",
             f"{m['wakeups'] / m['seconds']:.1f}"], sched_pct)


def _latency_row(place, mode, latencies, lost):
    last = [l[1] * 1e3 for l in latencies]
    p99 = sorted(last)[min(len(last) - 1, int(round(0.99 * (len(last) - 1))))]
    return ([place, mode, len(last), lost, f"{statistics.median(last):.2f}", f"{p99:.2f}",
             f"**{max(last):.2f}**"], max(last))


def idle(out, run_idle, run_latency, serve_idle):
    out.section("2. Idle processor time and key latency")
    rows, worst = [], 0.0
    for place, mode, m in (("run (tmux)", "normal", run_idle["normal"]),
                           ("run (tmux)", "edit (Alt-F)", run_idle["edit"]),
                           ("serve, node process", "normal", serve_idle)):
        row, pct = _cpu_row(place, mode, m)
        rows.append(row)
        worst = max(worst, pct)
    out.table(["program", "mode", "wait s", "utime+stime ms", "of one core",
               "scheduler ms", "of one core", "wake-ups/s"], rows)
    out.line(f"Target: under 1 % of one core — {verdict(worst < 1)} (highest {worst:.3f} % by "
             "the scheduler's exact count, /proc/PID/schedstat; utime+stime from /proc/PID/stat "
             "counts whole clock ticks of 10 ms, 0.017 % of a 60 s wait). A telnet caller cannot open the edit mode (a "
             "remote terminal has no Alt-F), so serve waits in normal mode only.")
    rows, worst = [], 0.0
    for place, mode, m in (("run (pty)", "normal", run_latency["normal"]),
                           ("run (pty)", "edit", run_latency["edit"]),
                           ("serve (telnet)", "normal",
                            {"latencies": serve_idle["latencies"], "lost": serve_idle["lost"]})):
        row, high = _latency_row(place, mode, m["latencies"], m["lost"])
        rows.append(row)
        worst = max(worst, high)
    out.table(["program", "mode", "keys", "unanswered", "median ms", "p99 ms", "max ms"], rows)
    out.line(f"Target: key-to-output latency while idle under 5 ms — {verdict(worst < 5)}. "
             "A Down key after 0.25 s of quiet, timed from its write to the last byte of the "
             "answer (the repaint; in edit mode the cursor move).")


def _with_build(labelled, header, row_of, two=None):
    """A table with a row per (build, figures); the build's column only where there are two
    builds (`two`; by default, where there are two rows)."""
    two = len(labelled) > 1 if two is None else two
    return ((["build"] if two else []) + header,
            [([label] if two else []) + row_of(m) for label, m in labelled])


def _ratios(out, labelled, figures):
    """A line with this build's figures over the baseline's (the first of `labelled`)."""
    if len(labelled) < 2:
        return
    (base_label, base), (label, m) = labelled[0], labelled[-1]
    parts = [f"{name} {m[key]:.0f} / {base[key]:.0f} = **{m[key] / base[key]:.2f}**"
             for name, key in figures if base.get(key)]
    out.line(f"{label[0].upper() + label[1:]} over the {base_label}, measured one after the "
             f"other in this run: " + "; ".join(parts) + ".")


def many_callers(out, labelled):
    """`labelled`: (build, figures) for each build measured, the baseline first."""
    m = labelled[-1][1]
    out.section(f"4. Many callers ({m['callers']} telnet callers on 127.0.0.1)")
    out.table(*_with_build(labelled, [
        "callers", "keys", "answered", "p50 ms", "p99 ms", "max ms", "host CPU µs/key",
        "RSS KiB/node", "PSS KiB/node", "server RSS / PSS KiB", "seconds"],
        lambda m: [m["callers"], m["keys"], m["answered"], f"{m['p50_ms']:.2f}",
                   f"**{m['p99_ms']:.2f}**", f"{m['max_ms']:.2f}",
                   f"**{m['cpu_sched_us_per_key']:.0f}**",
                   f"{m['rss_kb']:.0f}", f"**{m['pss_kb']:.0f}**",
                   f"{m['server_rss_kb']} / {m['server_pss_kb']}", f"{m['seconds']:.1f}"]))
    _ratios(out, labelled, [("host CPU µs/key", "cpu_sched_us_per_key"),
                            ("PSS KiB/node", "pss_kb")])
    out.line("Each caller presses its cursor keys one at a time: the next key goes out once the "
             "repaint of the last has been followed by 20 ms of quiet; latency runs from the "
             "key's write to the repaint's last byte. Host CPU: the scheduler's time of the server "
             "and the node processes together over the key phase, per key (utime+stime is "
             "no use here: /proc/PID/stat gives whole clock ticks per process, and a node "
             "spends less than one tick on its keys). Memory: RSS and PSS "
             "(/proc/PID/smaps_rollup) of each node process, averaged.")


def held_key(out, labelled, bps, repaint):
    """`labelled`: (build, (unpaced, paced)) for each build measured, the baseline first."""
    out.section(f"5. A held key at {bps} bps (10 Down keys at once, sample MAIN)")
    rate = bps / 10
    two = len(labelled) > 1
    rows = []
    for label, (unpaced, paced) in labelled:
        rows += [([label] if two else []) + row for row in (
            ["no pace (lag at the line's rate)", unpaced["bytes"],
             f"{unpaced['bytes'] / rate:.2f}"],
            [f"serve --pace {bps}: catch-up", paced["bytes"], f"{paced['lag_s']:.2f}"])]
    out.table((["build"] if two else []) +
              ["line", "bytes to the caller", "lag until the final screen, s"], rows)
    paced = labelled[-1][1][1]
    ok_bytes = paced["bytes"] <= 2 * repaint
    out.line(f"Goals: at most 2 repaints' worth of bytes ({2 * repaint:.0f}, a repaint being "
             f"the dearest move of the sample, {repaint:.0f} B) — {verdict(ok_bytes)}; a lag "
             f"under 1 s — {verdict(paced['lag_s'] < 1.0)}. Either line leaves out the steps "
             "that the host paints while keys typed ahead still wait (each would be painted "
             "over), and the steps that come while it is behind, then sends the difference "
             "between the caller's screen and the local one; the unpaced line's bytes at "
             f"{bps} bps would take the time shown.")


def slow_reader(out, labelled, repaint):
    """`labelled`: (build, runs) for each build measured, the baseline first; `runs`: (where the
    highlight starts, figures) for each run."""
    runs = labelled[-1][1]
    two = len(labelled) > 1
    rate = runs[0][1]["rate"]
    out.section(f"7. A slow reader without --pace (10 Down keys, {rate} bytes/s, "
                "a 1 KiB receive buffer, sample MAIN)")
    out.table((["build"] if two else []) +
              ["highlight at the start", "keys", "bytes to the caller", "repaints' worth",
               "after the last key until the last highlight shown, s"],
              [([label] if two else []) +
               [start, f"{m['pause_s']:.1f} s apart" if m["pause_s"] else "at once", m["bytes"],
                f"{m['bytes'] / repaint:.2f}", f"{m['lag_s']:.2f}"]
               for label, build_runs in labelled for start, m in build_runs])
    at_once = [m for _, m in runs if not m["pause_s"]]
    apart = [m for _, m in runs if m["pause_s"]]
    ok_bytes = all(m["bytes"] <= 2 * repaint for m in at_once)
    ok_lag = all(m["lag_s"] <= 1.5 for m in at_once)
    ok_apart_bytes = all(m["bytes"] <= 3 * repaint for m in apart)
    ok_apart_lag = all(m["lag_s"] <= 1.0 for m in apart)
    out.line(f"Goals, keys at once: at most 2 repaints' worth of bytes ({2 * repaint:.0f}, a "
             f"repaint being the dearest move of the sample, {repaint:.0f} B) — "
             f"{verdict(ok_bytes)}; the last highlight within 1.5 s — {verdict(ok_lag)}. Keys "
             f"0.1 s apart: at most 3 repaints' worth ({3 * repaint:.0f} B) — "
             f"{verdict(ok_apart_bytes)}; the last highlight within 1 s of the last key — "
             f"{verdict(ok_apart_lag)}. Every step would be "
             f"{10 * repaint:.0f} B or more, {10 * repaint / rate:.1f} s at this rate. The "
             "caller's kernel takes the first steps into its receive buffer and acknowledges "
             "them at once, so the node cannot see those fall behind; it leaves out the steps "
             "that it paints while keys typed ahead still wait (each would be painted over), "
             "and those that come while its kernel holds more than a little of what it sent "
             "(SIOCOUTQ), then sends the difference. Keys 0.1 s apart are none of them typed "
             "ahead and the kernel holds nothing: the node sees the caller's receive window "
             "(TCP_INFO) short by more than a little of the widest it offered, leaves out the "
             "steps while the caller types (up to 0.2 s after their last key, for 1 s at most), "
             "then sends the "
             "difference. MAIN has five options: from the lit first option the tenth Down comes "
             "back to it, so the difference is a colour; from the unlit first view (as figure "
             "5) it ends on the fifth.")


def burst(out, labelled):
    """`labelled`: (build, rows) for each build measured, the baseline first; a row per pause."""
    rows = labelled[-1][1]
    first = rows[0]
    out.section(f"6. A burst of {first['callers']} callers on one server")
    out.table(*_with_build([(label, m) for label, build_rows in labelled for m in build_rows], [
        "callers", "client processes", "key pause s", "connect→menu p50 ms",
        "p99 ms", "max ms", "keys", "answered", "key→repaint p50 ms", "p99 ms", "max ms",
        "host CPU µs/key", "PSS KiB/node", "server PSS KiB"],
        lambda m: [m["callers"], m["processes"], f"{m['pause_s']:.1f}",
                   f"{m['connect_p50_ms']:.2f}", f"**{m['connect_p99_ms']:.2f}**",
                   f"{m['connect_max_ms']:.2f}", m["keys"], m["answered"],
                   f"{m['key_p50_ms']:.2f}", f"**{m['key_p99_ms']:.2f}**",
                   f"{m['key_max_ms']:.2f}", f"**{m['cpu_sched_us_per_key']:.0f}**",
                   f"**{m['pss_kb']:.0f}**", m["server_pss_kb"]], len(labelled) > 1))
    for pause in range(len(rows)):
        if len(labelled) > 1 and pause < len(labelled[0][1]):
            _ratios(out, [(label, build_rows[pause]) for label, build_rows in labelled],
                    [(f"host CPU µs/key (pause {rows[pause]['pause_s']:.1f} s)",
                      "cpu_sched_us_per_key"), ("PSS KiB/node", "pss_kb")])
    connect = max(m["connect_p99_ms"] for m in rows)
    key = rows[0]["key_p99_ms"]
    pss = max(m["pss_kb"] for m in rows)
    def verdict(ok):
        return "met" if ok else "**not met**"
    out.line(f"Goals: p99 connect to menu under 100 ms — {verdict(connect < 100)} "
             f"({connect:.1f} ms); p99 key to repaint under 5 ms at a typist's pace — "
             f"{verdict(key < 5)} ({key:.2f} ms); PSS at most 1.3 MiB (1331 KiB) a node — "
             f"{verdict(pss <= 1331)} ({pss:.0f} KiB). "
             f"The callers connect one after another, evenly over {first['spread_s']:.0f} s, from "
             "client processes of their own (each a Python select loop); a connection's time "
             "runs from connect() to the last byte of its menu screen. Then every caller presses "
             "20 cursor keys, one at a time, the next once the repaint has been followed by 20 ms "
             "of quiet and the pause; the row with pause 0 has all callers typing as fast as "
             "the repaints come, at once (a load well beyond a board's), and its latency includes "
             "the clients' own scheduling. CPU: the scheduler's time of the server and the "
             "nodes over the key phase, per key. PSS from /proc/PID/smaps_rollup, averaged over "
             "the nodes.")
    out.line("Before the front door (the load test it was built from): one server served at most "
             "250 nodes; with a listen backlog of 16 behind one accept-and-fork loop, a burst of "
             "100 or more callers waited for the kernel's SYN retry (p99 connect about 1,040 ms); "
             "60-78 µs host CPU a key; 1.22 MiB PSS a node.")
