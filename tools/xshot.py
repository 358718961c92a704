#!/usr/bin/env python3
"""Screenshot of the X root window as PNG, taken the moment given points show
given colours (standard library only: libX11 through ctypes).

  xshot.py OUT.png [--when X,Y=RRGGBB]... [--uniform] [--timeout SECONDS]

The points are read one pixel at a time in a tight loop; once all match, the
whole screen is read and written, provided the points still match in it (and,
with --uniform, every pixel has one colour). Exit status 1 when the deadline
passes first. DISPLAY names the server.
"""

import argparse
import ctypes
import ctypes.util
import os
import sys
import time

from png_write import write_png

Z_PIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
LSB_FIRST = 0


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
        ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.c_void_p),
        ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p),
        ("sub_image", ctypes.c_void_p), ("add_pixel", ctypes.c_void_p),
    ]


DESTROY = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(XImage))


class Screen:
    def __init__(self, name):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XDefaultScreen.argtypes = [ctypes.c_void_p]
        lib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XGetImage.restype = ctypes.POINTER(XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetSubImage.restype = ctypes.c_void_p
        lib.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                                     ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int]
        self.lib = lib
        self.display = lib.XOpenDisplay(name.encode())
        if not self.display:
            raise SystemExit(f"xshot.py: cannot open the X display {name}")
        self.root = lib.XDefaultRootWindow(self.display)
        screen = lib.XDefaultScreen(self.display)
        self.width = lib.XDisplayWidth(self.display, screen)
        self.height = lib.XDisplayHeight(self.display, screen)
        self.one = lib.XGetImage(self.display, self.root, 0, 0, 1, 1, ALL_PLANES, Z_PIXMAP)

    def pixel(self, x, y):
        self.lib.XGetSubImage(self.display, self.root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP,
                              self.one, 0, 0)
        return self.lib.XGetPixel(self.one, 0, 0) & 0xFFFFFF

    def grab(self):
        """The whole screen as RGB bytes."""
        image = self.lib.XGetImage(self.display, self.root, 0, 0, self.width, self.height,
                                   ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            info = image.contents
            if info.bits_per_pixel != 32 or info.byte_order != LSB_FIRST:
                raise SystemExit("xshot.py: only 32-bit little-endian screens are read")
            raw = ctypes.string_at(info.data, info.bytes_per_line * info.height)
            row = self.width * 4
            if info.bytes_per_line != row:
                raw = b"".join(raw[y * info.bytes_per_line : y * info.bytes_per_line + row]
                               for y in range(info.height))
            rgb = bytearray(self.width * self.height * 3)
            rgb[0::3] = raw[2::4]
            rgb[1::3] = raw[1::4]
            rgb[2::3] = raw[0::4]
            return rgb
        finally:
            DESTROY(image.contents.destroy_image)(image)


def parse_point(text):
    where, _, color = text.partition("=")
    x, y = (int(v) for v in where.split(","))
    return x, y, int(color, 16)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--when", action="append", default=[], type=parse_point)
    parser.add_argument("--uniform", action="store_true")
    parser.add_argument("--timeout", type=float, default=20)
    args = parser.parse_args()
    screen = Screen(os.environ.get("DISPLAY", ":0"))
    deadline = time.monotonic() + args.timeout
    while time.monotonic() < deadline:
        if not all(screen.pixel(x, y) == c for x, y, c in args.when):
            continue
        rgb = screen.grab()
        if rgb is None:
            continue
        offsets = [((y * screen.width + x) * 3, c) for x, y, c in args.when]
        if not all(int.from_bytes(rgb[i : i + 3], "big") == c for i, c in offsets):
            continue
        if args.uniform and rgb != rgb[:3] * (screen.width * screen.height):
            continue
        write_png(args.output, screen.width, screen.height, rgb)
        return 0
    print(f"xshot.py: {args.output}: the screen never showed what was asked", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
