#!/usr/bin/env python3
"""Renders a tmux pane captured with `capture-pane -p -e -N` to PNG, each cell
drawn with the program's own 8x8 font (pc/font_data.cpp) in the SGR
colours of the capture (24-bit, 256 and 16 colours). Cells in the default
colours take the pane's default foreground and background, which the program
sets with OSC 10 and 11; pass them, as tmux knows them, with --fg and --bg.

  render_pane.py CAPTURE OUT.png --columns 80 --rows 25 --fg RRGGBB --bg RRGGBB
                 [--cursor X,Y] [--scale-x 2] [--scale-y 4]
"""

import argparse
import os
import re
import sys

from png_write import write_png

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_SOURCE = os.path.join(HERE, "..", "pc", "font_data.cpp")
GLYPH_LINE = re.compile(
    r"\{((?:0x[0-9A-Fa-f]{2},\s*){7}0x[0-9A-Fa-f]{2})\},\s*//\s*0x([0-9A-Fa-f]{2})\s+U\+([0-9A-Fa-f]{4,6})")

# The sixteen colours in ANSI order, as the colour graphics adapter shows
# them: the program maps its colour numbers onto these.
ANSI_16 = [0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
           0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF]


def load_font(path):
    """Unicode character -> the eight rows of its glyph, bit 7 leftmost."""
    glyphs = {}
    with open(path, encoding="utf-8") as source:
        for line in source:
            match = GLYPH_LINE.search(line)
            if match:
                rows = [int(v, 16) for v in match.group(1).split(",")]
                glyphs.setdefault(chr(int(match.group(3), 16)), rows)
    if len(glyphs) < 200:
        raise SystemExit(f"render_pane.py: no font table in {path}")
    return glyphs


def color_256(index):
    if index < 16:
        return ANSI_16[index]
    if index < 232:
        index -= 16
        levels = [0, 95, 135, 175, 215, 255]
        r, g, b = levels[index // 36], levels[index // 6 % 6], levels[index % 6]
        return r << 16 | g << 8 | b
    grey = 8 + 10 * (index - 232)
    return grey << 16 | grey << 8 | grey


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None  # None: the pane's default colour
        self.bg = None
        self.reverse = False

    def apply(self, parameters):
        values = [int(p) if p.isdigit() else 0 for p in re.split("[;:]", parameters or "0")]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.reset()
            elif v == 7:
                self.reverse = True
            elif v == 27:
                self.reverse = False
            elif 30 <= v <= 37:
                self.fg = ANSI_16[v - 30]
            elif 90 <= v <= 97:
                self.fg = ANSI_16[v - 90 + 8]
            elif 40 <= v <= 47:
                self.bg = ANSI_16[v - 40]
            elif 100 <= v <= 107:
                self.bg = ANSI_16[v - 100 + 8]
            elif v == 39:
                self.fg = None
            elif v == 49:
                self.bg = None
            elif v in (38, 48) and i + 1 < len(values):
                if values[i + 1] == 5 and i + 2 < len(values):
                    color = color_256(values[i + 2])
                    i += 2
                elif values[i + 1] == 2 and i + 4 < len(values):
                    color = values[i + 2] << 16 | values[i + 3] << 8 | values[i + 4]
                    i += 4
                else:
                    color = None
                if v == 38:
                    self.fg = color
                else:
                    self.bg = color
            i += 1


def parse_capture(text, columns, rows):
    """The cells of the pane: (character, fg or None, bg or None) each."""
    blank = (" ", None, None)
    grid = [[blank] * columns for _ in range(rows)]
    pen = Pen()
    sequence = re.compile(r"\x1b\[([0-9;:]*)m|\x1b\[[0-9;?]*[A-Za-ln-z]|\x1b[()][0-9A-Za-z]|\x1b.")
    for y, line in enumerate(text.split("\n")[:rows]):
        x = 0
        position = 0
        while position < len(line):
            match = sequence.match(line, position)
            if match:
                if match.group(0).endswith("m") and match.group(0).startswith("\x1b["):
                    pen.apply(match.group(1))
                position = match.end()
                continue
            character = line[position]
            position += 1
            if x < columns:
                fg, bg = pen.fg, pen.bg
                if pen.reverse:
                    fg, bg = bg, fg
                grid[y][x] = (character, fg, bg)
            x += 1
    return grid


def render(grid, glyphs, default_fg, default_bg, cursor, sx, sy):
    rows, columns = len(grid), len(grid[0])
    width, height = columns * 8 * sx, rows * 8 * sy
    rgb = bytearray(width * height * 3)
    fallback = glyphs.get("?")
    for cy, line in enumerate(grid):
        for cx, (character, fg, bg) in enumerate(line):
            fg = default_fg if fg is None else fg
            bg = default_bg if bg is None else bg
            if cursor == (cx, cy):
                fg, bg = bg, fg  # a block cursor
            glyph = glyphs.get(character, fallback)
            fore = bytes(((fg >> 16) & 255, (fg >> 8) & 255, fg & 255))
            back = bytes(((bg >> 16) & 255, (bg >> 8) & 255, bg & 255))
            for gy, bits in enumerate(glyph):
                run = b"".join((fore if bits & (0x80 >> gx) else back) * sx for gx in range(8))
                for dy in range(sy):
                    start = ((cy * 8 + gy) * sy + dy) * width * 3 + cx * 8 * sx * 3
                    rgb[start : start + len(run)] = run
    return width, height, rgb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("capture")
    parser.add_argument("output")
    parser.add_argument("--columns", type=int, default=80)
    parser.add_argument("--rows", type=int, default=25)
    parser.add_argument("--fg", default="aaaaaa")
    parser.add_argument("--bg", default="000000")
    parser.add_argument("--cursor", help="X,Y of a visible cursor, counted from 0")
    parser.add_argument("--scale-x", type=int, default=2)
    parser.add_argument("--scale-y", type=int, default=4)
    parser.add_argument("--font", default=FONT_SOURCE)
    args = parser.parse_args()
    with open(args.capture, encoding="utf-8", errors="replace") as handle:
        text = handle.read()
    glyphs = load_font(args.font)
    grid = parse_capture(text, args.columns, args.rows)
    cursor = tuple(int(v) for v in args.cursor.split(",")) if args.cursor else None
    width, height, rgb = render(grid, glyphs, int(args.fg.lstrip("#"), 16),
                                int(args.bg.lstrip("#"), 16), cursor, args.scale_x,
                                args.scale_y)
    write_png(args.output, width, height, rgb)
    return 0


if __name__ == "__main__":
    sys.exit(main())
