"""`lightbar serve` on loopback with telnet callers: idle processor time of a node, and the
latency from a cursor key to the last byte of its repaint, for one caller or many at once."""

import os
import re
import select
import selectors
import signal
import socket
import subprocess
import tempfile
import time

import procfs

IAC, SB, SE, WILL, WONT, DO = 255, 250, 240, 251, 252, 253
ECHO, SGA, BINARY, TTYPE, NAWS = 1, 3, 0, 24, 31
# What an ANSI terminal answers to the host's requests, sent at once: character mode, an
# 80 x 25 window, and no terminal type.
GREETING = bytes([IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY,
                  IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, WONT, TTYPE])
DOWN, UP = b"\x1b[B", b"\x1b[A"


class Server:
    """A `lightbar serve` process on 127.0.0.1 and an ephemeral port."""

    def __init__(self, lightbar, menus, menu, max_nodes, extra=()):
        self.log = tempfile.TemporaryFile()
        # Every caller comes from 127.0.0.1: no limits per address. The callers are CP437
        # terminals that report their window by NAWS, as the greeting below does: no probe.
        self.process = subprocess.Popen(
            [lightbar, "serve", "--open", "--menus", menus, "--menu", menu, "--port", "0",
             "--listen", "127.0.0.1", "--max-nodes", str(max_nodes),
             "--per-address", "0", "--connect-limit", "0", "--encoding", "cp437", *extra],
            stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 10
        self.port = None
        while self.port is None:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                raise RuntimeError("lightbar serve did not start")
            self.log.seek(0)
            match = re.search(rb"event=listening .*port=(\d+)", self.log.read())
            if match:
                self.port = int(match.group(1))
            else:
                time.sleep(0.02)

    @property
    def pid(self):
        return self.process.pid

    def nodes(self):
        return procfs.children(self.pid)

    def host(self, callers):
        """The server and its node processes, one for each of `callers`."""
        nodes = self.nodes()
        if len(nodes) != callers:
            raise RuntimeError(f"{len(nodes)} node processes for {callers} callers")
        return [self.pid] + nodes

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Caller:
    def __init__(self, port, connect=True):
        self.port = port
        self.sock = None
        if connect:
            self.connect()
        self.received = 0
        self.last_data = None  # when the last bytes came
        self.sent_at = None    # when the key being answered went out
        self.first_data = None
        self.keys_sent = 0
        self.next_key_at = 0.0
        self.latencies = []    # (first byte, last byte) in seconds, one per key
        self.lost = 0

    def connect(self):
        self.sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.sendall(GREETING)
        self.sock.setblocking(False)

    def read(self, now):
        try:
            data = self.sock.recv(65536)
        except BlockingIOError:
            return True
        except OSError:
            return False
        if not data:
            return False
        self.received += len(data)
        self.last_data = now
        if self.sent_at is not None and self.first_data is None:
            self.first_data = now
        return True

    def close(self):
        self.sock.close()


def key_for(index):
    """Down four times, Up four times, and so on: every key repaints the highlight."""
    return DOWN if (index // 4) % 2 == 0 else UP


def _pump(selector, timeout):
    now = time.monotonic()
    gone = []
    for key, _ in selector.select(timeout):
        if not key.data.read(now):
            gone.append(key.data)
    for caller in gone:
        selector.unregister(caller.sock)
    return gone


def connect_callers(server, count, greeting_lull=0.3, deadline_s=30.0):
    """Connects `count` callers and waits until each has its menu on the screen (its bytes have
    stopped for `greeting_lull` seconds)."""
    selector = selectors.DefaultSelector()
    callers = []
    for _ in range(count):
        caller = Caller(server.port)
        callers.append(caller)
        selector.register(caller.sock, selectors.EVENT_READ, caller)
    deadline = time.monotonic() + deadline_s
    while time.monotonic() < deadline:
        if _pump(selector, 0.05):
            raise RuntimeError("a caller was cut off before its menu was shown")
        now = time.monotonic()
        if all(c.last_data is not None and now - c.last_data >= greeting_lull for c in callers):
            return selector, callers
    raise RuntimeError("the menus were not all shown in time")


def press_keys(selector, callers, keys, lull, pause=0.0, key_timeout=5.0, deadline_s=120.0):
    """Each caller presses `keys` cursor keys, one at a time: the next goes out once the repaint
    of the last has been followed by `lull` seconds without bytes (`pause` seconds later)."""
    deadline = time.monotonic() + deadline_s
    active = list(callers)
    while active and time.monotonic() < deadline:
        now = time.monotonic()
        for c in list(active):
            if c.sent_at is None:
                if c.keys_sent >= keys:
                    active.remove(c)
                elif now >= c.next_key_at:
                    c.first_data = None
                    c.sent_at = time.monotonic()
                    c.sock.sendall(key_for(c.keys_sent))
                    c.keys_sent += 1
            elif c.first_data is not None and now - c.last_data >= lull:
                c.latencies.append((c.first_data - c.sent_at, c.last_data - c.sent_at))
                c.sent_at = None
                c.next_key_at = now + pause
            elif c.first_data is None and now - c.sent_at > key_timeout:
                c.lost += 1
                c.sent_at = None
        if _pump(selector, min(lull / 4, 0.005)):
            raise RuntimeError("a caller was cut off during its keys")
    return sum(c.keys_sent for c in callers)


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def idle_node(lightbar, menus, menu, seconds, keys=20, pause=0.25):
    """A connected caller who says nothing for `seconds`: the node's processor time; then
    `keys` cursor keys, each after `pause` seconds of quiet: their latency."""
    with Server(lightbar, menus, menu, 2) as server:
        selector, callers = connect_callers(server, 1)
        nodes = server.nodes()
        before = procfs.cpu_sample(nodes)
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            _pump(selector, end - time.monotonic())
        after = procfs.cpu_sample(nodes)
        press_keys(selector, callers, keys, lull=0.05, pause=pause)
        for c in callers:
            c.close()
        stat_ms, sched_ms, wakeups = procfs.cpu_ms(before, after)
        return {"seconds": seconds, "cpu_stat_ms": stat_ms, "cpu_sched_ms": sched_ms,
                "wakeups": wakeups, "latencies": callers[0].latencies, "lost": callers[0].lost}


def many_callers(lightbar, menus, menu, count, keys, lull=0.02):
    """`count` callers at once, each pressing `keys` cursor keys: latency percentiles, the host's
    processor time per key (server and nodes), memory per node."""
    with Server(lightbar, menus, menu, count) as server:
        selector, callers = connect_callers(server, count)
        host = server.host(count)
        nodes = host[1:]
        before = procfs.cpu_sample(host)
        started = time.monotonic()
        pressed = press_keys(selector, callers, keys, lull=lull)
        elapsed = time.monotonic() - started
        after = procfs.cpu_sample(host)
        memory = [procfs.memory_kb(pid) for pid in nodes]
        server_memory = procfs.memory_kb(server.pid)
        for c in callers:
            c.close()
        _, sched_ms, _ = procfs.cpu_ms(before, after)
        last = [l[1] for c in callers for l in c.latencies]
        first = [l[0] for c in callers for l in c.latencies]
        return {
            "callers": count, "keys": pressed, "answered": len(last),
            "lost": sum(c.lost for c in callers), "seconds": elapsed,
            "p50_ms": percentile(last, 50) * 1e3, "p99_ms": percentile(last, 99) * 1e3,
            "max_ms": max(last) * 1e3 if last else float("nan"),
            "first_p99_ms": percentile(first, 99) * 1e3,
            "cpu_sched_us_per_key": sched_ms * 1e3 / max(pressed, 1),
            "rss_kb": sum(m[0] for m in memory) / len(memory),
            "pss_kb": sum(m[1] for m in memory) / len(memory),
            "server_rss_kb": server_memory[0], "server_pss_kb": server_memory[1],
        }


def _read_until_quiet(sock, quiet_s, deadline_s):
    """Reads until no byte has come for `quiet_s`; returns (bytes, time of the last byte)."""
    received, last = 0, time.monotonic()
    deadline = last + deadline_s
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], quiet_s)
        if not ready:
            return received, last
        data = sock.recv(65536)
        if not data:
            break
        received += len(data)
        last = time.monotonic()
    return received, last


def held_key(lightbar, menus, menu, pace_bps, keys=10):
    """A caller holding Down: `keys` Down keys sent at once, once the menu is on the screen.
    Returns the bytes the caller got for them and the time from the keys to the last byte."""
    # The figure's caller starts from the unlit first view, as it always has, so that the first
    # Down paints one block and the figures stay comparable from run to run.
    extra = ["--no-first-highlight"] + (["--pace", str(pace_bps)] if pace_bps else [])
    with Server(lightbar, menus, menu, 1, extra) as server:
        sock = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        try:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.sendall(GREETING)
            # The terminal probe waits for answers this client never gives, then the menu screen
            # comes at the line's pace.
            _read_until_quiet(sock, 3.0, 120.0)
            sent = time.monotonic()
            sock.sendall(DOWN * keys)
            received, last = _read_until_quiet(sock, 1.5, 120.0)
            return {"bytes": received, "lag_s": max(last - sent, 0.0)}
        finally:
            sock.close()
