#!/usr/bin/env python3
"""Draws Lagwell's icon (res/icons/lagwell-<size>.png) with no library but zlib.

A dark rounded square with a line of datagrams: they travel left to right,
late (lower and later) and one of them lost (a red outline).
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 256)
BG = (31, 59, 92)
FG = (236, 242, 248)
LOST = (230, 80, 70)


def rounded_box(x, y, cx, cy, hw, hh, r):
    dx = max(abs(x - cx) - (hw - r), 0.0)
    dy = max(abs(y - cy) - (hh - r), 0.0)
    return math.hypot(dx, dy) - r  # < 0 inside


def colour_at(u, v):
    """Colour and alpha at a point of the unit square."""
    if rounded_box(u, v, 0.5, 0.5, 0.47, 0.47, 0.14) > 0:
        return None
    packets = [(0.20, 0.40, FG, True), (0.40, 0.48, FG, True), (0.60, 0.56, LOST, False), (0.80, 0.64, FG, True)]
    for cx, cy, colour, filled in packets:
        d = rounded_box(u, v, cx, cy, 0.075, 0.075, 0.03)
        if filled and d < 0:
            return colour
        if not filled and -0.028 < d < 0:
            return colour
    # The wire the datagrams run along.
    if abs(v - (0.32 + 0.4 * u)) < 0.012 and 0.08 < u < 0.92:
        return (120, 160, 200)
    return BG


def render(size):
    samples = 4
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row += bytes((0, 0, 0, 0))
            else:
                row += bytes((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n), round(255 * n / samples**2)))
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(width, height, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "res" / "icons")
    out.mkdir(parents=True, exist_ok=True)
    for size in SIZES:
        (out / f"lagwell-{size}.png").write_bytes(render(size))


if __name__ == "__main__":
    main()
