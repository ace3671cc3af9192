"""A caller that reads slowly, without `serve --pace`: a receive buffer of 1 KiB and 240 bytes a
second taken from it (a 2400 bps line behind a fast network). Ten Down keys go once the menu is
on the screen, at once or `pause` seconds apart; the node must leave out the steps painted over
by keys typed ahead, see the line fall behind from what its kernel still holds or from the
caller's receive window, and send the difference instead of every step."""

import socket
import time

from telnet_callers import DOWN, GREETING, Server, _read_until_quiet

RATE = 240         # bytes a second the caller takes
RECEIVE_BUFFER = 1024


def _read_slowly(sock, quiet_s, deadline_s, keys=()):
    """Takes at most RATE bytes a second (a tenth of that every 0.1 s) until nothing has come for
    `quiet_s` after the last of `keys` (each (time, bytes), sent when its time comes); returns
    (bytes, time of the last byte, time the last key went)."""
    sock.setblocking(False)
    keys = list(keys)
    received, last = 0, time.monotonic()
    key_sent = last
    deadline = last + deadline_s
    next_read = last + 0.1
    while time.monotonic() < deadline and (keys or time.monotonic() - last < quiet_s):
        # Sleeps until the next key is due or the next read, whichever comes first.
        wake = min(next_read, keys[0][0]) if keys else next_read
        time.sleep(max(0.0, wake - time.monotonic()))
        while keys and keys[0][0] <= time.monotonic():
            sock.sendall(keys.pop(0)[1])
            key_sent = time.monotonic()
        if time.monotonic() < next_read:
            continue
        next_read += 0.1
        try:
            data = sock.recv(RATE // 10)
        except BlockingIOError:
            continue
        if not data:
            break
        received += len(data)
        last = time.monotonic()
    return received, last, key_sent


def slow_reader(lightbar, menus, menu, keys=10, extra=(), pause=0.0):
    with Server(lightbar, menus, menu, 1, extra) as server:
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, RECEIVE_BUFFER)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            sock.settimeout(10)
            sock.connect(("127.0.0.1", server.port))
            sock.sendall(GREETING)
            # The menu is taken at once; from here on the caller reads slowly.
            _read_until_quiet(sock, 3.0, 120.0)
            start = time.monotonic()
            if pause > 0:
                # The keys go between the reads, each on its time; the last one sets the lag.
                received, last, sent = _read_slowly(
                    sock, 1.5, 60.0, [(start + i * pause, DOWN) for i in range(keys)])
            else:
                sent = start
                sock.sendall(DOWN * keys)
                received, last, _ = _read_slowly(sock, 1.5, 60.0)
            return {"bytes": received, "lag_s": max(last - sent, 0.0), "rate": RATE,
                    "pause_s": pause}
        finally:
            sock.close()
