#!/usr/bin/env python3
"""Draws the plug-in's menu icons (RGBA PNG) with the standard library only.

Run from this folder to rewrite the PNG files: python3 make_icons.py
"""
import math
import struct
import zlib

BLUE = (38, 110, 190)
ORANGE = (235, 140, 40)
GREEN = (60, 160, 90)
GREY = (90, 90, 90)


def png(path, width, height, pixel):
    rows = b"".join(
        b"\x00" + b"".join(bytes(pixel(x, y, width, height)) for x in range(width))
        for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def disc(cx, cy, r, colour):
    def inside(x, y, w, h):
        d = math.hypot(x / w - cx, y / h - cy)
        return colour if d <= r else None
    return inside


def layers(*shapes):
    def pixel(x, y, w, h):
        for shape in shapes:
            c = shape(x, y, w, h)
            if c is not None:
                return (*c, 255)
        return (0, 0, 0, 0)
    return pixel


def bars(colour, n):
    """n vertical bars of growing height: a sum of modes."""
    def inside(x, y, w, h):
        u, v = x / w, y / h
        k = int(u * n)
        top = 0.85 - 0.6 * (k + 1) / n
        return colour if 0.08 < (u * n - k) < 0.8 and top < v < 0.9 else None
    return inside


def axes(colour):
    def inside(x, y, w, h):
        u, v = x / w, y / h
        return colour if (0.1 < u < 0.16 and 0.1 < v < 0.9) or \
            (0.1 < u < 0.9 and 0.84 < v < 0.9) else None
    return inside


def text_lines(colour):
    def inside(x, y, w, h):
        u, v = x / w, y / h
        return colour if 0.15 < u < 0.85 and any(abs(v - c) < 0.05 for c in (0.3, 0.5, 0.7)) \
            else None
    return inside


def zero(colour):
    def inside(x, y, w, h):
        d = math.hypot((x / w - 0.5) / 0.3, (y / h - 0.5) / 0.4)
        return colour if 0.75 < d < 1.0 else None
    return inside


ICONS = {
    "Reconstruction.png": (77, 75, layers(bars(BLUE, 4))),
    "GlobalToPoint.png": (81, 82, layers(disc(0.5, 0.5, 0.18, ORANGE), axes(GREY))),
    "AddZeros.png": (213, 213, layers(zero(GREEN))),
    "AnnotateFieldData.png": (72, 73, layers(text_lines(BLUE))),
    "TransformFilterWithAxis.png": (79, 80, layers(disc(0.62, 0.38, 0.2, GREEN), axes(GREY))),
    "ArrayCalculatorGlobal.png": (81, 82, layers(bars(ORANGE, 3), axes(GREY))),
}

if __name__ == "__main__":
    for name, (w, h, pixel) in ICONS.items():
        png(name, w, h, pixel)
