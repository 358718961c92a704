#!/usr/bin/env python3
"""Writes pc/font_data.cpp, the 8x8 code page 437 screen font, from Uni2-VGA8.

Usage:
    tools/gen_font.py Uni2-VGA8.psf.gz [pc/font_data.cpp]

Uni2-VGA8 is the public-domain 8x8 console font of Debian's console-setup-linux
package (usr/share/consolefonts/Uni2-VGA8.psf.gz; fetch it with
`apt-get download console-setup-linux` and `dpkg-deb -x`). Without an output path
the table goes to standard output.

Each code page 437 code gets the glyph that the font's Unicode table gives for the
code's Unicode character, with two kinds of exception:

- SLOT_GLYPHS: the table of this font puts the Greek letters and several maths signs
  on the wrong bitmaps (U+03B1 on a copy of the sharp s, U+03C0 on three bars, ...)
  and has thin stand-ins for a few others, while the VGA drawings of these characters
  sit in other slots of the same font, under Greek labels. These codes take the slot
  named here. The slots are those of one particular file, so the generator refuses
  any other file (PSF_SHA256).
- DRAWN: what the font has no bitmap for at all, drawn here in its stroke geometry:
  the four filled triangles (the table shows arrows for them), the double-line box
  pieces (the table shows single lines for them) and five signs.

Codes 0, 32 and 255 are blank; code 219 is the full block.
"""

import gzip
import hashlib
import struct
import sys

# The Unicode character of each code page 437 code as the screen shows it. Codes
# 1..31 and 127 are the screen font's pictures, not control characters.
CONTROL_PICTURES = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CP437 = (
    [0x20]
    + [ord(c) for c in CONTROL_PICTURES]
    + list(range(0x20, 0x7F))
    + [0x2302]
    + [ord(bytes([b]).decode("cp437")) for b in range(0x80, 0x100)]
)
CODE_OF = {u: code for code, u in enumerate(CP437) if code != 0}

BLANK = (0, 32, 255)
BLOCK_CHAR = 219

# SHA-256 of the uncompressed Uni2-VGA8.psf of console-setup-linux 1.221.
PSF_SHA256 = "3cee11a09f97bd1fdcdf1aaec305fec93bbd54b463a5f28f0c487c573fa86ddf"

# Code page 437 code -> slot of Uni2-VGA8 that holds its VGA glyph.
SLOT_GLYPHS = {
    224: 461,  # α  (the table gives a copy of ß)
    226: 462,  # Γ  (table: ├)
    227: 463,  # π  (table: ≡)
    228: 235,  # Σ  (table: ╙)
    229: 238,  # σ  (table: ≤)
    231: 465,  # τ  (table: ⌠)
    232: 466,  # Φ  (table: ╓)
    233: 467,  # Θ  (table: ╚)
    234: 468,  # Ω  (table: ┘)
    235: 469,  # δ  (table: Σ)
    237: 28,  # φ  (table: ÷)
    238: 470,  # ε  (table: σ)
    242: 473,  # ≥  (table: a narrow one)
    243: 229,  # ≤  (table: a narrow one)
    244: 231,  # ⌠  (table: a thin one, off the column of │)
    245: 474,  # ⌡  (table: a thin one)
    247: 475,  # ≈  (table: a thin one)
    249: 477,  # ∙  (table: off centre)
    251: 29,  # √  (table: a thin one)
    252: 479,  # ⁿ  (table: a thin one)
}

# Glyphs the font lacks. Each sheet is a line of characters, then eight pixel rows
# with one 8-pixel group per character ('#' set). Single box lines are 2 pixels wide
# in columns 3-4 and 1 pixel high in row 4, as the font draws them; double lines run
# in columns 2-3 and 5-6 and in rows 2 and 4 (the double pieces this file still holds
# in mislabelled slots are drawn exactly so, and so are ∩ and ≡).
DRAWN_SHEETS = [
    """
    ►        ◄        ▲        ▼        ₧        ⌐        ∞        ∩
    #....... ......#. ........ ........ ####.... ........ ........ ........
    ###..... ....###. ...##... ######## ##.##... ........ ........ .#####..
    #####... ..#####. ..####.. ######## ##.##.#. ........ .######. ##...##.
    #######. #######. .######. .######. ####.### #######. ##.##.## ##...##.
    #####... ..#####. ######## ..####.. ##....#. ##...... ##.##.## ##...##.
    ###..... ....###. ######## ...##... ##....#. ##...... .######. ##...##.
    #....... ......#. ........ ........ ##....## ........ ........ ##...##.
    ........ ........ ........ ........ ........ ........ ........ ........
    """,
    """
    ≡
    ........
    #######.
    ........
    #######.
    ........
    #######.
    ........
    ........
    """,
    """
    ╡        ╢        ╖        ╕        ╣        ║        ╗        ╝
    ...##... ..##.##. ........ ........ ..##.##. ..##.##. ........ ..##.##.
    ...##... ..##.##. ........ ........ ..##.##. ..##.##. ........ ..##.##.
    #####... ..##.##. ........ #####... ####.##. ..##.##. #######. ####.##.
    ...##... ..##.##. ........ ...##... .....##. ..##.##. .....##. .....##.
    #####... ####.##. #######. #####... ####.##. ..##.##. ####.##. #######.
    ...##... ..##.##. ..##.##. ...##... ..##.##. ..##.##. ..##.##. ........
    ...##... ..##.##. ..##.##. ...##... ..##.##. ..##.##. ..##.##. ........
    ...##... ..##.##. ..##.##. ...##... ..##.##. ..##.##. ..##.##. ........
    """,
    """
    ╜        ╛        ╞        ╟        ╚        ╔        ╩        ╦
    ..##.##. ...##... ...##... ..##.##. ..##.##. ........ ..##.##. ........
    ..##.##. ...##... ...##... ..##.##. ..##.##. ........ ..##.##. ........
    ..##.##. #####... ...##### ..##.##. ..##.### ..###### ####.### ########
    ..##.##. ...##... ...##... ..##.##. ..##.... ..##.... ........ ........
    #######. #####... ...##### ..##.### ..###### ..##.### ######## ####.###
    ........ ........ ...##... ..##.##. ........ ..##.##. ........ ..##.##.
    ........ ........ ...##... ..##.##. ........ ..##.##. ........ ..##.##.
    ........ ........ ...##... ..##.##. ........ ..##.##. ........ ..##.##.
    """,
    """
    ╠        ═        ╬        ╧        ╨        ╤        ╥        ╙
    ..##.##. ........ ..##.##. ...##... ..##.##. ........ ........ ..##.##.
    ..##.##. ........ ..##.##. ...##... ..##.##. ........ ........ ..##.##.
    ..##.### ######## ####.### ######## ..##.##. ######## ........ ..##.##.
    ..##.... ........ ........ ........ ..##.##. ........ ........ ..##.##.
    ..##.### ######## ####.### ######## ######## ######## ######## ..######
    ..##.##. ........ ..##.##. ........ ........ ...##... ..##.##. ........
    ..##.##. ........ ..##.##. ........ ........ ...##... ..##.##. ........
    ..##.##. ........ ..##.##. ........ ........ ...##... ..##.##. ........
    """,
    """
    ╘        ╒        ╓        ╫        ╪
    ...##... ........ ........ ..##.##. ...##...
    ...##... ........ ........ ..##.##. ...##...
    ...##### ...##### ........ ..##.##. ########
    ...##... ...##... ........ ..##.##. ...##...
    ...##### ...##### ..###### ######## ########
    ........ ...##... ..##.##. ..##.##. ...##...
    ........ ...##... ..##.##. ..##.##. ...##...
    ........ ...##... ..##.##. ..##.##. ...##...
    """,
]


def parse_sheets(sheets):
    """Returns {code: 8-byte glyph} for the drawn sheets."""
    drawn = {}
    for sheet in sheets:
        lines = [line.split() for line in sheet.strip().splitlines()]
        chars, rows = lines[0], lines[1:]
        if len(rows) != 8 or any(len(row) != len(chars) for row in rows):
            raise SystemExit(f"malformed sheet starting {chars}")
        for i, char in enumerate(chars):
            code = CODE_OF[ord(char)]
            glyph = bytearray()
            for row in rows:
                bits = row[i]
                if len(bits) != 8 or set(bits) - set("#."):
                    raise SystemExit(f"bad row {bits!r} of {char}")
                glyph.append(int(bits.replace("#", "1").replace(".", "0"), 2))
            drawn[code] = bytes(glyph)
    return drawn


def read_psf(data):
    """Returns (width, height, glyphs, first glyph index of each code point)."""
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 0x01 else 256
        width, size, offset = 8, height, 4
        has_table = bool(mode & 0x06)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, offset, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        has_table = bool(flags & 0x01)
    else:
        raise SystemExit("not a PSF font")
    glyphs = [data[offset + i * size : offset + (i + 1) * size] for i in range(count)]
    if not has_table:
        raise SystemExit("the font has no Unicode table")
    table = {}
    pos = offset + count * size
    for index in range(count):
        if data[:2] == b"\x36\x04":
            entries = []
            while True:
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == 0xFFFF:
                    break
                entries.append(value)
            # 0xFFFE starts the combining sequences, which name no single character.
            singles = entries[: entries.index(0xFFFE)] if 0xFFFE in entries else entries
        else:
            end = data.index(b"\xff", pos)
            entry = data[pos:end]
            pos = end + 1
            singles = entry.split(b"\xfe")[0].decode("utf-8")
            singles = [ord(c) for c in singles]
        for point in singles:
            table.setdefault(point, index)
    return width, height, glyphs, table


def build_font(data):
    """Returns a list of 256 (glyph, source) pairs."""
    width, height, glyphs, table = read_psf(data)
    if (width, height) != (8, 8):
        raise SystemExit(f"the font is {width}x{height}; an 8x8 font is needed")
    drawn = parse_sheets(DRAWN_SHEETS)
    font = []
    for code, point in enumerate(CP437):
        if code in BLANK:
            font.append((bytes(8), "blank"))
        elif code in drawn:
            font.append((drawn[code], "drawn"))
        elif code in SLOT_GLYPHS:
            font.append((glyphs[SLOT_GLYPHS[code]], f"slot {SLOT_GLYPHS[code]}"))
        elif point in table:
            font.append((glyphs[table[point]], "font"))
        else:
            raise SystemExit(f"no glyph for code {code} (U+{point:04X})")
    check(font)
    return font


def check(font):
    if font[BLOCK_CHAR][0] != b"\xff" * 8:
        raise SystemExit("the full block is not full")
    seen = {}
    for code, (glyph, _) in enumerate(font):
        if code in BLANK:
            continue
        if not any(glyph):
            raise SystemExit(f"code {code} is blank")
        if glyph in seen:
            raise SystemExit(f"codes {seen[glyph]} and {code} share a glyph")
        seen[glyph] = code


def render(font):
    out = [
        "// Generated by tools/gen_font.py from the 8x8 console font Uni2-VGA8 of",
        "// console-setup (public domain). Do not edit; change the generator and run it again.",
        "//",
        '// Each line: the eight rows of a glyph, top first, bit 7 the leftmost pixel. "slot n"',
        "// marks a glyph the font holds under a wrong label, \"drawn\" one it lacks.",
        "",
        '#include "pc/font.hpp"',
        "",
        "namespace vantorel {",
        "",
        "// std::to_array fails to compile unless there are exactly 256 glyphs.",
        "constinit const std::array<Glyph, 256> FONT_8X8 = std::to_array<Glyph>({",
    ]
    for code, (glyph, source) in enumerate(font):
        point = CP437[code]
        rows = ", ".join(f"0x{row:02X}" for row in glyph)
        # A backslash would end the comment line in a continuation and swallow the next glyph.
        printed = "" if code in BLANK or point == 0x5C else f" {chr(point)}"
        note = "" if source in ("font", "blank") else f" ({source})"
        out.append(f"    {{{rows}}},  // 0x{code:02X} U+{point:04X}{printed}{note}")
    out += ["});", "", "}  // namespace vantorel", ""]
    return "\n".join(out)


def main(argv):
    if len(argv) not in (2, 3):
        raise SystemExit(__doc__)
    raw = open(argv[1], "rb").read()
    data = gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw
    if hashlib.sha256(data).hexdigest() != PSF_SHA256:
        raise SystemExit(
            "this is not the Uni2-VGA8 of console-setup-linux 1.221; check SLOT_GLYPHS "
            "against the new file, then update PSF_SHA256"
        )
    text = render(build_font(data))
    if len(argv) == 3:
        with open(argv[2], "w", encoding="utf-8") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main(sys.argv)
