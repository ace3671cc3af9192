"""`lightbar run` at a local console: idle processor time in tmux (normal mode, and edit mode
after Alt-F), and key-to-output latency in a pseudo-terminal of our own."""

import fcntl
import os
import pty
import select
import signal
import struct
import subprocess
import termios
import time

import procfs

DOWN, UP = b"\x1b[B", b"\x1b[A"
ALT_F = b"\x1bf"


class Tmux:
    """A tmux server of our own (its own socket, no configuration) running one command."""

    def __init__(self, command, cols=100, rows=30):
        self.socket = f"lightbar-bench-{os.getpid()}"
        self._tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "exec " + command)
        self.pid = int(self._tmux("list-panes", "-F", "#{pane_pid}").strip())
        self.socket_path = self._tmux("display-message", "-p", "#{socket_path}").strip()

    def _tmux(self, *args):
        done = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              capture_output=True, text=True, check=True)
        return done.stdout

    def screen(self):
        return self._tmux("capture-pane", "-p")

    def send_keys(self, *keys):
        self._tmux("send-keys", *keys)

    def wait_for(self, text, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.screen():
                return True
            time.sleep(0.05)
        return False

    def close(self):
        try:
            self._tmux("kill-server")
        except subprocess.CalledProcessError:
            pass
        if self.socket_path and os.path.exists(self.socket_path):
            os.unlink(self.socket_path)


def _measure(pid, seconds):
    before = procfs.cpu_sample([pid])
    time.sleep(seconds)
    after = procfs.cpu_sample([pid])
    stat_ms, sched_ms, wakeups = procfs.cpu_ms(before, after)
    return {"seconds": seconds, "cpu_stat_ms": stat_ms, "cpu_sched_ms": sched_ms,
            "wakeups": wakeups}


def idle_in_tmux(lightbar, menus, menu, seconds, shown="Main menu", edit_mark="EDIT MODE"):
    """The `run` process waiting for `seconds` in normal mode, then in edit mode."""
    tmux = Tmux(f"{lightbar} run --menus {menus} --menu {menu}")
    try:
        if not tmux.wait_for(shown):
            raise RuntimeError("lightbar run did not show the menu in tmux")
        time.sleep(0.5)
        normal = _measure(tmux.pid, seconds)
        tmux.send_keys("M-f")
        if not tmux.wait_for(edit_mark):
            raise RuntimeError("Alt-F did not open the edit mode")
        time.sleep(0.5)
        edit = _measure(tmux.pid, seconds)
        return {"normal": normal, "edit": edit}
    finally:
        tmux.close()


class PtyProgram:
    """A program on a pseudo-terminal of ours, as a user's terminal would run it."""

    def __init__(self, argv, cols=100, rows=30):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.environ["TERM"] = "xterm-256color"
            os.execv(argv[0], argv)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        os.kill(self.pid, signal.SIGWINCH)

    def read_until_quiet(self, lull, timeout=5.0):
        """Reads until `lull` seconds pass without bytes: (bytes, time of the first byte, time of
        the last byte)."""
        data, first, last = b"", None, None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            wait = lull if last is not None else deadline - time.monotonic()
            ready, _, _ = select.select([self.fd], [], [], max(wait, 0))
            if not ready:
                if last is not None:
                    break
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            now = time.monotonic()
            data += chunk
            first = first or now
            last = now
        return data, first, last

    def send(self, data):
        sent = time.monotonic()
        os.write(self.fd, data)
        return sent

    def close(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                self.read_until_quiet(0.05, timeout=0.1)
            except OSError:
                pass
            if os.waitpid(self.pid, os.WNOHANG)[0] != 0:
                break
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def latency_in_pty(lightbar, menus, menu, keys=20, pause=0.25, lull=0.05):
    """Cursor keys to `run` (Down four times, Up four times...), each after `pause` seconds of quiet, in normal mode and then in edit
    mode: the time from the key to the first and the last byte of the terminal's update."""
    program = PtyProgram([lightbar, "run", "--menus", menus, "--menu", menu])
    try:
        screen, _, _ = program.read_until_quiet(0.5, timeout=10)
        if not screen:
            raise RuntimeError("lightbar run drew nothing on the pseudo-terminal")
        result = {}
        for mode in ("normal", "edit"):
            if mode == "edit":
                program.send(ALT_F)
                shown, _, _ = program.read_until_quiet(0.3)
                if b"EDIT MODE" not in shown:
                    raise RuntimeError("Alt-F did not open the edit mode")
            latencies, lost = [], 0
            for index in range(keys):
                time.sleep(pause)
                sent = program.send(DOWN if (index // 4) % 2 == 0 else UP)
                data, first, last = program.read_until_quiet(lull, timeout=2)
                if data:
                    latencies.append((first - sent, last - sent))
                else:
                    lost += 1
            result[mode] = {"latencies": latencies, "lost": lost}
        return result
    finally:
        program.close()
