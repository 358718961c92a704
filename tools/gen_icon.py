#!/usr/bin/env python3
"""Writes the desktop icon: the program's own sun glyph (code 15, U+263C) of
the 8x8 screen font, in the flash colour (15, bright white) on the light
colour (5, magenta) of the default setup, with square pixels.

Usage:
    tools/gen_icon.py [OUTPUT_DIR]     (default share/icons)

Writes vantorel.svg and vantorel-SIZE.png for the hicolor sizes below. The
glyph is read from pc/font_data.cpp and the colours from
pc/palette.hpp, so the icon follows the font and colour tables.
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_write import write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GLYPH_CODE = 0x0F
FLASH_COLOR = 15
LIGHT_COLOR = 5
SIZES = (16, 32, 48, 64, 128, 256)


def read_glyph(code):
    with open(os.path.join(ROOT, "pc", "font_data.cpp"), encoding="utf-8") as handle:
        for line in handle:
            match = re.match(r"\s*\{((?:0x[0-9A-F]{2}, ){7}0x[0-9A-F]{2})\},\s*// 0x([0-9A-F]{2}) ", line)
            if match and int(match.group(2), 16) == code:
                return [int(value, 16) for value in match.group(1).split(", ")]
    raise SystemExit(f"gen_icon.py: no glyph 0x{code:02X} in pc/font_data.cpp")


def read_palette():
    with open(os.path.join(ROOT, "pc", "palette.hpp"), encoding="utf-8") as handle:
        text = handle.read()
    colors = re.findall(r"0x([0-9A-F]{6})", text)
    if len(colors) < 16:
        raise SystemExit("gen_icon.py: no 16-colour table in pc/palette.hpp")
    return [int(color, 16) for color in colors[:16]]


def lit(glyph, x, y):
    return glyph[y] & (0x80 >> x) != 0


def write_svg(path, glyph, flash, light):
    rects = [
        f'<rect x="{x}" y="{y}" width="1" height="1"/>'
        for y in range(8)
        for x in range(8)
        if lit(glyph, x, y)
    ]
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(
            '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8" width="256" height="256"'
            ' shape-rendering="crispEdges">\n'
            f'<rect width="8" height="8" fill="#{light:06X}"/>\n'
            f'<g fill="#{flash:06X}">\n' + "\n".join(rects) + "\n</g>\n</svg>\n"
        )


def write_png_icon(path, size, glyph, flash, light):
    scale = size // 8
    rgb = bytearray()
    for y in range(size):
        for x in range(size):
            color = flash if lit(glyph, x // scale, y // scale) else light
            rgb += bytes(((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF))
    write_png(path, size, size, rgb)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "share", "icons")
    os.makedirs(output, exist_ok=True)
    glyph = read_glyph(GLYPH_CODE)
    palette = read_palette()
    flash, light = palette[FLASH_COLOR], palette[LIGHT_COLOR]
    write_svg(os.path.join(output, "vantorel.svg"), glyph, flash, light)
    for size in SIZES:
        write_png_icon(os.path.join(output, f"vantorel-{size}.png"), size, glyph, flash, light)


if __name__ == "__main__":
    main()
