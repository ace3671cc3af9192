"""A caller that reads slowly, without `serve --pace`: a receive buffer of 1 KiB and 240 bytes a
second taken from it (a 2400 bps line behind a fast network). Ten Down keys go at once once the
menu is on the screen; the node must leave out the steps painted over by keys typed ahead, see
the line fall behind from what its kernel still holds, and send the difference instead of every
step."""

import socket
import time

from telnet_callers import DOWN, GREETING, Server, _read_until_quiet

RATE = 240         # bytes a second the caller takes
RECEIVE_BUFFER = 1024


def _read_slowly(sock, quiet_s, deadline_s):
    """Takes at most RATE bytes a second (a tenth of that every 0.1 s) until nothing has come for
    `quiet_s`; returns (bytes, time of the last byte)."""
    sock.setblocking(False)
    received, last = 0, time.monotonic()
    deadline = last + deadline_s
    while time.monotonic() < deadline and time.monotonic() - last < quiet_s:
        time.sleep(0.1)
        try:
            data = sock.recv(RATE // 10)
        except BlockingIOError:
            continue
        if not data:
            break
        received += len(data)
        last = time.monotonic()
    return received, last


def slow_reader(lightbar, menus, menu, keys=10, extra=()):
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
            sent = time.monotonic()
            sock.sendall(DOWN * keys)
            received, last = _read_slowly(sock, 1.5, 60.0)
            return {"bytes": received, "lag_s": max(last - sent, 0.0), "rate": RATE}
        finally:
            sock.close()
