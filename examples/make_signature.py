#!/usr/bin/env python3
"""Makes the bundled example: a pen trace shaped like a handwritten
signature (signature.pts) and the picture the module must make of it
(signature.bmp), rendered here independently of the library's code from the
file format's rules."""

import math
import pathlib
import struct

WIDTH, HEIGHT = 240, 255


def trace():
    """Points (x, y) of a looping signature stroke and an underline."""
    points = []
    steps = 900
    for k in range(steps):
        s = k / (steps - 1)
        x = 10 + 96 * s + 7 * math.sin(2 * math.pi * 6 * s)
        y = 55 + 22 * math.sin(2 * math.pi * 2.5 * s) * (1 - 0.6 * s) + 13 * math.cos(2 * math.pi * 6 * s)
        points.append((round(x), round(y)))
    for k in range(220):
        s = k / 219
        points.append((round(14 + 98 * s), round(96 - 6 * s + 2 * math.sin(2 * math.pi * s))))
    # Drop repeats so that the trace reads like a sampled pen.
    unique = [points[0]]
    for p in points[1:]:
        if p != unique[-1]:
            unique.append(p)
    return unique


def render(records):
    """1-bit BMP bytes: squares of columns 2x-2..2x+1 and rows 2y-2..2y+1,
    each coordinate clamped onto the canvas; black is index 0."""
    black = [[False] * WIDTH for _ in range(HEIGHT)]
    for x, y in records:
        for i in range(-2, 2):
            for j in range(-2, 2):
                col = min(max(2 * x + i, 0), WIDTH - 1)
                row = min(max(2 * y + j, 0), HEIGHT - 1)
                black[row][col] = True
    row_bytes = ((WIDTH + 31) // 32) * 4
    pixels = bytearray()
    for row in range(HEIGHT - 1, -1, -1):
        bits = bytearray(row_bytes)
        for col in range(WIDTH):
            if not black[row][col]:
                bits[col // 8] |= 0x80 >> (col % 8)
        pixels += bits
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    off = 14 + 40 + len(table)
    head = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 1, 0, len(pixels), 3780, 3780, 0, 0)
    return head + info + table + bytes(pixels)


def main():
    here = pathlib.Path(__file__).resolve().parent
    records = trace()
    point_file = bytes([0x50, 0x54, 0x01, 0x00]) + b"".join(bytes(p) for p in records)
    (here / "signature.pts").write_bytes(point_file)
    (here / "signature.bmp").write_bytes(render(records))
    print(f"{len(records)} points")


if __name__ == "__main__":
    main()
