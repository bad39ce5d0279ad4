#!/usr/bin/env python3
"""Draws the viewer's three on-canvas button images into Icons/ as RGBA PNGs.

Each image is 40 x 40: a light glyph with a soft dark rim on a clear
ground, rendered with 4x4 supersampling. The buttons tint it grey while
their action is unchecked. Run it again after changing a shape; the PNGs
are checked in.
"""
import math
import os
import struct
import zlib

SIZE = 40
SUPERSAMPLE = 4


def rounded_box(px, py, x0, y0, x1, y1, r):
    """Signed distance to a rounded rectangle (negative inside)."""
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def segment(px, py, ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - w


def looks(px, py):
    """Four tiles: the looks of a product side by side."""
    d = 1e9
    for x0, y0 in ((7, 7), (21, 7), (7, 21), (21, 21)):
        d = min(d, rounded_box(px, py, x0, y0, x0 + 12, y0 + 12, 2.5))
    return d


def parts(px, py):
    """Three stacked layers: the parts of a product."""
    d = 1e9
    for y in (9, 18, 27):
        d = min(d, rounded_box(px, py, 7, y, 33, y + 5, 2.0))
    return d


def lights(px, py):
    """A sun: a disc with eight rays."""
    d = circle(px, py, 20, 20, 7)
    for i in range(8):
        a = math.radians(45 * i)
        d = min(d, segment(px, py, 20 + 11 * math.cos(a), 20 + 11 * math.sin(a),
                           20 + 16 * math.cos(a), 20 + 16 * math.sin(a), 1.4))
    return d


def render(shape, size=SIZE):
    rows = []
    step = 1.0 / SUPERSAMPLE
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            fill = rim = 0.0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    d = shape(x + (sx + 0.5) * step, y + (sy + 0.5) * step)
                    if d <= 0.0:
                        fill += 1.0
                    elif d <= 1.0:
                        rim += 1.0
            n = SUPERSAMPLE * SUPERSAMPLE
            fill /= n
            rim /= n
            alpha = fill + rim * 0.6
            grey = 0 if alpha == 0 else int(round(255 * fill / alpha * 0.94 + 40 * (rim * 0.6) / alpha))
            row += bytes([min(grey, 255)] * 3 + [int(round(255 * min(alpha, 1.0)))])
        rows.append(bytes(row))
    return rows


def write_png(path, rows, size=SIZE):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    data = zlib.compress(b"".join(rows), 9)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Icons")
    for name, shape in (("LooksButton", looks), ("PartsButton", parts), ("LightsButton", lights)):
        write_png(os.path.join(folder, name + ".png"), render(shape))


if __name__ == "__main__":
    main()
