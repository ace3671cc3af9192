#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: hand-made menus and inputs, and the sample menus.

usage: make_seeds.py OUTDIR [SAMPLE_MENU_DIR]

OUTDIR gets one folder per target (ansi_interpreter, caller_input, console, key_input, menu_load,
whole_call, proxy_header, request_head). The sample menu directory (build/samples/menus) adds every
menu found there: NAME.PBM with GLOBAL.PBM, NAME.GLM and NAME.ANS. The input layouts are those that the targets' comments and
fuzz/support/menu_dir.h describe.
"""
import hashlib
import os
import struct
import sys

HEADER, ITEM = 315, 514


def menu_file(prompt=b"", options=(), min_level=0):
    header = bytearray(HEADER)
    prompt = prompt[:200]  # may fill the whole field, unterminated
    header[4:4 + len(prompt)] = prompt
    header[204], header[205] = 0x07, 0x0F
    out = bytes(header)
    for text, hotkey in options:
        item = bytearray(ITEM)
        text = text[:321]
        item[4:4 + len(text)] = text
        item[325] = hotkey
        struct.pack_into("<H", item, 344, min_level)
        item[344 + 19:344 + 19 + 42] = b"\xff" * 42  # every half hour of the week
        out += bytes(item)
    return out


def record(hotkey, colour, c1, r1, c2, r2, relative=0, tail=b""):
    raw = bytearray(128)
    raw[0:7] = struct.pack("<BBbbbbB", hotkey, colour, c1, r1, c2, r2, relative)
    raw[87:87 + len(tail)] = tail[:41]
    return bytes(raw)


def file_entry(data, kind=2, size=None):
    """kind 0: missing, 1: a directory, 2: a file of `size` bytes, `data` repeated."""
    if data is None:
        return struct.pack("<BIH", 0, 0, 0)
    if kind == 1:
        return struct.pack("<BIH", 1, 0, 0)
    size = len(data) if size is None else size
    pattern = data[:0xFFFF]
    return struct.pack("<BIH", 2, size, len(pattern)) + pattern


def menu_dir(menu, global_menu, highlight, screen=b"", cols=80, rows=25, kinds=(2, 2, 2),
             highlight_size=None):
    out = bytes([(cols - 40) % 93, (rows - 25) % 36])
    out += file_entry(menu, kinds[0])
    out += file_entry(global_menu, kinds[1])
    out += file_entry(highlight, kinds[2], highlight_size)
    screen = screen[:0xFFFF]
    return out + struct.pack("<H", len(screen)) + screen


NAMED = ["Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del",
         "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
         "AltF", "AltG", "CtrlLeft", "CtrlRight", "Enter", "Esc", "Space", "Tab"]
CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUV0123456789"


def tokens(script):
    out = bytearray()
    for token in script.split():
        if token in NAMED:
            out.append(NAMED.index(token))
        elif token == "wait:1":
            out.append(28)
        elif token == "wait:6":
            out.append(29)
        elif token.startswith("hex:"):
            raw = bytes.fromhex(token[4:])
            out += bytes([30, len(raw) - 1]) + raw
        elif len(token) == 1 and token in CHARACTERS:
            out.append(32 + CHARACTERS.index(token))
        else:
            out += bytes([31, ord(token)])
    return bytes(out)


def hand_menus():
    """(name, menu, global, highlight, screen) of small hand-made menu directories."""
    options = [(b"Read messages", ord("R")), (b"Files", ord("F")), (b"Goodbye", ord("G"))]
    menu = menu_file(b"Your choice: \x01R\x01ead", options)
    glob = menu_file(b"", [(b"Help", ord("?")), (b"Quit", ord("Q"))])
    screen = (b"\x1b[2J\x1b[H\x1b[1;33m Main menu\r\n\r\n\x1b[0m  [R] Read messages\r\n"
              b"  [F] Files\r\n  [G] Goodbye\r\n  [?] Help\r\n")
    absolute = (record(ord("R"), 0x10, 3, 3, 20, 3) + record(ord("F"), 0x20, 3, 4, 12, 4)
                + record(ord("G"), 0x30, 3, 5, 14, 5))
    relative = (record(ord("R"), 0x40, -4, 0, 14, 0, 1) + record(ord("F"), 0x50, -4, 0, 6, 0, 1)
                + record(0, 0x10, 1, 1, 5, 5, 1, b"tail kept"))
    corners = b"".join(record(ord("R"), 0x70, c1, r1, c2, r2, rel)
                       for c1, r1, c2, r2 in [(-128, -128, 127, 127), (127, 127, -128, -128),
                                              (0, 0, 0, 0), (-1, -1, 1, 1), (80, 25, 81, 26)]
                       for rel in (0, 1))
    yield "small", menu, glob, absolute, screen
    yield "relative", menu, glob, relative, screen
    yield "corners", menu, glob, corners, screen
    yield "odd300", menu, glob, (absolute + b"\x00" * 128)[:300], screen
    yield "nohighlight", menu, glob, None, screen
    yield "noscreen", menu, None, absolute, b""
    yield "short", menu[:HEADER + 100], glob[:10], b"\x52" * 127, screen
    yield "unterminated", menu_file(b"P" * 400, [(b"T" * 600, ord("T"))]), b"", absolute, screen


def sample_menus(directory):
    if not directory or not os.path.isdir(directory):
        return
    names = {f[:-4] for f in os.listdir(directory) if f.upper().endswith(".PBM")}
    glob = read(os.path.join(directory, "GLOBAL.PBM"))
    for name in sorted(names - {"GLOBAL"}):
        base = os.path.join(directory, name)
        yield ("sample-" + name, read(base + ".PBM"), glob, read(base + ".GLM"),
               read(base + ".ANS") or b"")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def write(outdir, target, data):
    folder = os.path.join(outdir, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, hashlib.sha1(data).hexdigest()), "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) not in (2, 3) or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    outdir = sys.argv[1]
    samples = sys.argv[2] if len(sys.argv) == 3 else None
    menus = list(hand_menus()) + list(sample_menus(samples))

    screens = [m[4] for m in menus if m[4]] + [
        b"\x1b[2J\x1b[10;10HHello\x1b[1;31mX\x1b[s\x1b[5B\x1b[u\x1b[K\x1b[7mrev\x1b[0m",
        b"\x1b[25;80Hx\r\n\x1b[999;999H\x1b[99A\x1b[J\x1b[1J\x1b[2K\t\t\x08\x07",
        b"\x1b[?25l\x1b[=1h\x1b(B\x1b[38;5;9m\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m",
    ]
    for screen in screens:
        write(outdir, "ansi_interpreter", bytes([40, 0, 7]) + screen)
        write(outdir, "ansi_interpreter", bytes([0, 35, 3]) + screen)
        ops = bytearray([40, 0])
        for i in range(0, min(len(screen), 2000), 63):
            chunk = screen[i:i + 63]
            ops += bytes([5, len(chunk)]) + chunk
        ops += bytes([7, 10, 5, 0x1E, 0x41, 2, 0x1B, 0, 0x50, 0, 0x19, 0, 2, 0x0D, 6])
        write(outdir, "console", bytes(ops))
    write(outdir, "console", bytes([40, 0, 1, 0x4E, 3, 12]) + b"Hello\nworld!" +
          bytes([0, 0x50, 0, 0x19, 0, 2, ord("x"), 2, ord("y"), 4, 3, 4]) + b"\x1b[7m" +
          bytes([1, 0x17, 2, 0x41, 6]))

    def key_seed(hotkeys, tail, seconds, choices, chunks):
        out = bytes([len(hotkeys)]) + hotkeys + bytes([tail, seconds & 0xFF, len(choices) - 1])
        out += bytes(choices) + bytes([3])
        for local, data in chunks:
            out += bytes([(0x80 if local else 0) | len(data)]) + data
        return out

    remote = [b"\x1b[A", b"\x1b[B", b"\x1bOP", b"\x1bOS", b"\x1b[Z", b"\x1b", b"\x7f", b"\xe0",
              b"a", b"\x1bf", b"\x1b[20~", b"\x00\x21", b"\x1b\x00[A", b"\x1bO", b"x"]
    write(outdir, "key_input", key_seed(b"ABC", 0, 2, [2], [(False, r) for r in remote]))
    write(outdir, "key_input", key_seed(b"RFG?", 1, 1, [0, 1, 2, 3], [(False, r) for r in remote]))
    write(outdir, "key_input", key_seed(b"Q", 0, -1, [3, 2], [(True, b"q\x1b\r"), (False, b"\x1b[")]))
    # Real terminals' keys, mouse reports, a lull (0xFF) between some, and an overlong sequence.
    terminal = [b"\x1b[1;5B", b"\x1bOA", b"\x1b[3~", b"\x1b[21~", b"\x1b\x1b[C", b"\x1bx",
                b"\x1b[[A", b"\x1b[<0;10;4M", b"\x1b[M !!", b"\x1b[M \xff", b"\x1b\xff",
                b"\x1b\x1b\xff", b"\x1b[" + b"1" * 40 + b"~", b"\x1bO5P", b"\x1b[K", b"q"]
    write(outdir, "caller_input", b"".join(terminal))
    write(outdir, "caller_input", b"\xff".join(terminal))

    scripts = ["Down Down Enter", "Right Left Up Enter", "R", "r", "; Enter", "Esc Enter",
               "AltG Down AltG Down Enter", "AltF Space Down Right Right Space Esc",
               "AltF PgDn Space Right Space F9 F10 Del Esc", "AltF Space Space wait:6 G",
               "AltF Del Space Left Up Space Esc", "hex:1B5B42 hex:0D", "hex:1B66 hex:1B5B32307E",
               "hex:0021 hex:E0 hex:7F Enter", "F9 F10 Del Ins Home End PgUp PgDn wait:1 Enter"]
    for name, menu, glob, highlight, screen in menus:
        directory = menu_dir(menu, glob, highlight, screen)
        write(outdir, "menu_load", struct.pack("<HHII", 1, 100, 0, 0) + directory)
        write(outdir, "menu_load", struct.pack("<HHII", 900, 10, 5, 2400) + directory)
        for script in scripts:
            for flags in (0, 1):
                write(outdir, "whole_call", bytes([flags, 0]) + directory + tokens(script))
        write(outdir, "whole_call", bytes([2, ord("F")]) + directory + tokens("Down Enter"))
    small = menus[0]
    for size in (0, 127, 300, 70000):
        big = menu_dir(small[1], small[2], small[3] or b"", small[4], highlight_size=size)
        write(outdir, "menu_load", struct.pack("<HHII", 1, 100, 0, 0) + big)
        write(outdir, "whole_call", bytes([0, 0]) + big + tokens("AltF Space Right Space Esc"))
    v2 = b"\r\n\r\n\x00\r\nQUIT\n"
    for header in [b"PROXY TCP4 203.0.113.7 10.0.0.2 50122 23\r\nhello",
                   b"PROXY TCP6 2001:db8::7 2001:db8::1 50122 23\r\n",
                   b"PROXY UNKNOWN\r\n", b"PROXY TCP4 1.2.3.4 5.6.7.8 1 2",
                   v2 + b"\x21\x11\x00\x0c" + bytes([203, 0, 113, 7, 10, 0, 0, 2, 0xC3, 0xCA, 0, 23]),
                   v2 + b"\x21\x21\x00\x24" + bytes(range(36)),
                   v2 + b"\x20\x00\x00\x00", v2 + b"\x21\x11\x00\x10" + bytes(16)]:
        write(outdir, "proxy_header", header)
    upgrade = (b"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n")
    for request in [b"GET / HTTP/1.1\r\nHost: 127.0.0.1:8023\r\nAccept-Encoding: gzip\r\n\r\n",
                    b"GET /?x HTTP/1.1\r\nHost: localhost\r\nIf-None-Match: W/\"1-1\", *\r\n\r\n",
                    b"GET /ws HTTP/1.1\r\nHost: bbs.example.org\r\nOrigin: https://bbs.example.org\r\n"
                    + upgrade + b"\r\n",
                    b"GET /ws HTTP/1.1\r\nHost: evil.example\r\nOrigin: http://evil.example\r\n"
                    + upgrade + b"X-Forwarded-For: 10.0.0.1, 2001:db8::1\r\n\r\n",
                    b"HEAD /index.html HTTP/1.0\r\nHost: [::1]:80\r\n\r\n",
                    b"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello",
                    b"GET / HTTP/1.1\r\nHost: a\r\nX: " + b"a" * 9000 + b"\r\n\r\n"]:
        write(outdir, "request_head", request)
    as_dir = menu_dir(small[1], small[2], b"", small[4], kinds=(2, 2, 1))
    write(outdir, "menu_load", struct.pack("<HHII", 1, 100, 0, 0) + as_dir)
    write(outdir, "whole_call", bytes([0, 0]) + as_dir + tokens("AltF Space Right Space F9 Del Esc"))

    door32 = b"2\r\n3\r\n38400\r\nBoard\r\n1\r\nAda Caller\r\nAda\r\n100\r\n42\r\n1\r\n5\r\n"
    door_sys = b"".join(line + b"\r\n" for line in (
        [b"COM0:", b"38400", b"8", b"5", b"38400", b"Y", b"N", b"Y", b"Y", b"Ada Caller", b"Here",
         b"", b"", b"", b"100", b"1", b"12/25/26", b"2520", b"42", b"GR", b"25", b"N", b"", b"",
         b"12/31/99", b"7", b"Z", b"0", b"0", b"0", b"9999", b"01/01/70", b"/n/5/", b"/n/5/",
         b"Sysop", b"Ada", b"00:00", b"Y", b"N", b"Y", b"7", b"0", b"12/25/26", b"23:15",
         b"23:15", b"9999", b"0", b"0", b"0", b"", b"0", b"0"]))
    dorinfo = (b"Board\r\nSys\r\nOp\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nAda\r\nCaller\r\n"
               b"Here\r\n1\r\n100\r\n42\r\n-1\r\n")
    for choice in (0, 1, 2, 3):
        for seed in (door32, door_sys, dorinfo, door32.replace(b"\r\n", b"\n") + b"\x1a"):
            write(outdir, "drop_file", bytes([choice]) + seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
