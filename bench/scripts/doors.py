#!/usr/bin/env python3
"""Doors: how soon `lightbar door` shows the whole menu when the board says the encoding and the
window (nothing asked at start), and how often a node in a door that waits for its caller wakes.

    bench/scripts/doors.py [BUILD_DIR]     default build/ (the release preset)
"""

import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import procfs  # noqa: E402
import telnet_callers  # noqa: E402

DOOR32 = "0\r\n0\r\n38400\r\nBench BBS\r\n1\r\nBench\r\nbench\r\n50\r\n30\r\n1\r\n1\r\n"
# The bound, a figure of its own: the full menu within 100 ms of the start.
MENU_BOUND_MS = 100
PROMPT = b"Main menu"  # the sample MAIN's prompt: drawn after its screen and lightbar


def door_start_ms(build, runs=20):
    """Milliseconds from the start of `lightbar door` to its prompt, the menu whole."""
    menus = os.path.join(build, "samples", "menus")
    times = []
    with tempfile.TemporaryDirectory() as temp:
        drop = os.path.join(temp, "DOOR32.SYS")
        with open(drop, "w", newline="") as f:
            f.write(DOOR32)
        for _ in range(runs):
            keys_r, keys_w = os.pipe()
            start = time.monotonic()
            door = subprocess.Popen(
                [os.path.join(build, "lightbar"), "door", "--dropfile", drop, "--menus", menus,
                 "--menu", "MAIN", "--encoding", "cp437", "--cols", "80", "--rows", "25"],
                stdin=keys_r, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            os.close(keys_r)
            seen = b""
            while PROMPT not in seen:
                ready, _, _ = select.select([door.stdout], [], [], 5)
                if not ready:
                    break
                chunk = os.read(door.stdout.fileno(), 65536)
                if not chunk:
                    break
                seen += chunk
            times.append((time.monotonic() - start) * 1000)
            os.write(keys_w, b"g")
            os.close(keys_w)
            door.wait(timeout=10)
            door.stdout.close()
    return times


def door_wakeups_per_second(build, seconds=3.0):
    """Wake-ups a second of a node whose caller sits in a door that waits for a key."""
    menus = os.path.join(build, "samples", "menus")
    with tempfile.TemporaryDirectory() as state:
        with telnet_callers.Server(os.path.join(build, "lightbar"), menus, "MAIN", 1,
                                   ["--doors", os.path.join(build, "samples", "doors.json"),
                                    "--state", state]) as server:
            caller = socket.create_connection(("127.0.0.1", server.port), timeout=10)
            caller.sendall(telnet_callers.GREETING)
            seen = b""
            for want, key in ((b"Main menu", b"C"), (b"Page the sysop", None)):
                while want not in seen:
                    seen += caller.recv(65536)
                if key:
                    caller.sendall(key)
            time.sleep(0.3)  # the door's first screen has settled
            node = server.nodes()[0]
            before = procfs.CpuSample(node)
            time.sleep(seconds)
            after = procfs.CpuSample(node)
            caller.close()
            return (after.wakeups - before.wakeups) / seconds, (after.ns - before.ns) / seconds


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(HERE), "..",
                                                               "build")
    build = os.path.abspath(build)
    times = door_start_ms(build)
    print("| figure | value | bound |")
    print("|---|---|---|")
    print(f"| door: start to the whole menu, median of {len(times)} | "
          f"{statistics.median(times):.1f} ms | {MENU_BOUND_MS} ms |")
    print(f"| door: start to the whole menu, slowest | {max(times):.1f} ms | {MENU_BOUND_MS} ms |")
    wakeups, ns = door_wakeups_per_second(build)
    print(f"| node in a waiting door: wake-ups a second | {wakeups:.1f} | 100 before (10 ms slices) |")
    print(f"| node in a waiting door: processor time | {ns / 1e6:.2f} ms/s | |")
    return 0 if max(times) <= MENU_BOUND_MS else 1


if __name__ == "__main__":
    sys.exit(main())
