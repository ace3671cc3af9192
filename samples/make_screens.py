#!/usr/bin/env python3
"""Writes the sample menu screen MAIN.ANS: CP437 box drawing and colours, as ANSI escape sequences.

The screen is put together below from boxes and texts; change it here and run this script again
(python3 samples/make_screens.py). Colours are PC text attributes: low nibble foreground, high
nibble background. Every option text of MAIN.menu.json and GLOBAL.menu.json must stand on the
screen exactly once, so that the module finds it; rows 23 to 25 stay free for the prompt and the
editor's status row.
"""
import pathlib

COLS, ROWS = 80, 22

# PC colour number -> ANSI colour number.
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

TITLE_FRAME = 0x1B   # light cyan on blue
TITLE_TEXT = 0x1F    # white on blue
FRAME = 0x03         # cyan on black
BOX_TITLE = 0x0E     # yellow on black
BRACKET = 0x08       # dark grey on black
KEY = 0x0E           # yellow on black
OPTION = 0x07        # light grey on black
FOOTER = 0x08        # dark grey on black

chars = [[" "] * COLS for _ in range(ROWS)]
attrs = [[0x07] * COLS for _ in range(ROWS)]


def put(col, row, text, attr):
    """Writes text at (col, row), both counted from 1."""
    for i, ch in enumerate(text):
        chars[row - 1][col - 1 + i] = ch
        attrs[row - 1][col - 1 + i] = attr


def box(col, row, width, height, title, double=False):
    h, v, tl, tr, bl, br = ("═", "║", "╔", "╗", "╚", "╝") if double else ("─", "│", "┌", "┐", "└", "┘")
    put(col, row, tl + h * (width - 2) + tr, FRAME)
    for r in range(row + 1, row + height - 1):
        put(col, r, v, FRAME)
        put(col + width - 1, r, v, FRAME)
    put(col, row + height - 1, bl + h * (width - 2) + br, FRAME)
    if title:
        put(col + 2, row, " " + title + " ", BOX_TITLE)


def option(col, row, key, text):
    """An option as "[K] Text": the text starts 4 columns right of the bracket."""
    put(col, row, "[", BRACKET)
    put(col + 1, row, key, KEY)
    put(col + 2, row, "]", BRACKET)
    put(col + 4, row, text, OPTION)


# Title bar.
put(1, 1, "╔" + "═" * 78 + "╗", TITLE_FRAME)
put(1, 2, "║" + " " * 78 + "║", TITLE_FRAME)
put(2, 2, " " * 78, TITLE_TEXT)
title = "T H E   L I G H T B A R   B O A R D"
put(2 + (78 - len(title)) // 2, 2, title, TITLE_TEXT)
put(68, 2, "Main menu", 0x1E)  # yellow on blue
put(1, 3, "╚" + "═" * 78 + "╝", TITLE_FRAME)

# Two columns of boxes, options 4 columns in from each box's left edge.
box(3, 5, 37, 5, "Messages")
option(5, 6, "M", "Message areas")
option(5, 7, "R", "Read new mail")
option(5, 8, "P", "Post a message")
box(42, 5, 37, 5, "Files")
option(44, 6, "F", "File areas")
option(44, 7, "D", "Download a file")
option(44, 8, "U", "Upload a file")
box(3, 11, 37, 5, "People")
option(5, 12, "W", "Who is online")
option(5, 13, "C", "Chat with the sysop")
option(5, 14, "L", "Last callers")
box(42, 11, 37, 5, "System")
option(44, 12, "B", "Bulletins")
option(44, 13, "S", "Your settings")
option(44, 14, "T", "Sysop tools")

# The global menu's options, in every menu.
box(3, 17, 76, 3, "Leaving")
option(5, 18, "G", "Goodbye")
option(42, 18, "?", "Help")

footer = "Move with the arrow keys; choose with Enter or the key in brackets."
put(1 + (COLS - len(footer)) // 2, 21, footer, FOOTER)


def sgr(attr):
    fg, bg = attr & 0x0F, attr >> 4
    codes = ["0"] + (["1"] if fg & 8 else []) + (["5"] if bg & 8 else [])
    codes += [str(30 + ANSI[fg & 7]), str(40 + ANSI[bg & 7])]
    return "\x1b[" + ";".join(codes) + "m"


out = "\x1b[0m\x1b[2J\x1b[H"
for r in range(ROWS):
    # Each row is placed by its own cursor move, so no row depends on how a terminal wraps.
    line, last = "\x1b[%d;1H" % (r + 1), None
    end = COLS
    while end > 0 and chars[r][end - 1] == " " and attrs[r][end - 1] == 0x07:
        end -= 1
    for c in range(end):
        if attrs[r][c] != last:
            line += sgr(attrs[r][c])
            last = attrs[r][c]
        line += chars[r][c]
    out += line
out += "\x1b[0m\x1b[%d;1H" % (ROWS + 1)

path = pathlib.Path(__file__).with_name("MAIN.ANS")
path.write_bytes(out.encode("cp437"))
print("wrote", path)
