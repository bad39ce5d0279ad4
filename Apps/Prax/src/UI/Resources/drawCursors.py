#!/usr/bin/env python3
"""Draws the viewer's cursor images into Cursors/ as RGBA PNG files.

Each cursor is a union of strokes (segments and arcs of a given half
width) filled white with a one-pixel black rim, rendered with 4x4
supersampling. Run it again after changing a shape; the PNGs are checked in.
"""
import math
import os
import struct
import zlib

SUPERSAMPLE = 4


def seg_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def arc_distance(px, py, cx, cy, r, a0, a1):
    """Distance to the arc of radius r from angle a0 to a1 (degrees, y down)."""
    angle = math.degrees(math.atan2(py - cy, px - cx)) % 360.0
    first, last = min(a0, a1), max(a0, a1)
    lo, hi = first % 360.0, (first % 360.0) + (last - first)
    inside = lo <= angle <= hi or lo <= angle + 360.0 <= hi
    if inside:
        return abs(math.hypot(px - cx, py - cy) - r)
    ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (a0, a1)]
    return min(math.hypot(px - x, py - y) for x, y in ends)


class Shape:
    def __init__(self):
        self.strokes = []  # (distance function, half width)

    def line(self, a, b, w=1.0):
        self.strokes.append((lambda x, y, a=a, b=b: seg_distance(x, y, a[0], a[1], b[0], b[1]), w))

    def arc(self, c, r, a0, a1, w=1.0):
        self.strokes.append((lambda x, y: arc_distance(x, y, c[0], c[1], r, a0, a1), w))

    def arrow(self, tip, direction, size=3.5, w=1.0):
        dx, dy = direction
        n = math.hypot(dx, dy)
        dx, dy = dx / n, dy / n
        for side in (1, -1):
            bx = tip[0] - size * (dx + side * -dy) / math.sqrt(2) * math.sqrt(2) * 0.75
            by = tip[1] - size * (dy + side * dx) / math.sqrt(2) * math.sqrt(2) * 0.75
            self.line(tip, (bx, by), w)

    def coverage(self, x, y):
        fill = rim = 0.0
        for distance, w in self.strokes:
            d = distance(x, y)
            if d <= w:
                fill = 1.0
            if d <= w + 1.0:
                rim = 1.0
        return fill, rim


def render(shape, width, height):
    rows = []
    for j in range(height):
        row = bytearray([0])
        for i in range(width):
            fill = rim = 0.0
            for sj in range(SUPERSAMPLE):
                for si in range(SUPERSAMPLE):
                    x = i + (si + 0.5) / SUPERSAMPLE
                    y = j + (sj + 0.5) / SUPERSAMPLE
                    f, r = shape.coverage(x, y)
                    fill += f
                    rim += r
            n = SUPERSAMPLE * SUPERSAMPLE
            fill, rim = fill / n, rim / n
            alpha = rim
            grey = 0 if alpha == 0 else int(round(255 * fill / alpha))
            row += bytes([grey, grey, grey, int(round(255 * alpha))])
        rows.append(bytes(row))
    return rows


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = zlib.compress(b"".join(rows), 9)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def four_arrows(c, reach, diagonal=False):
    s = Shape()
    dirs = [(1, 1), (-1, -1), (1, -1), (-1, 1)] if diagonal else [(1, 0), (-1, 0), (0, 1), (0, -1)]
    for dx, dy in dirs:
        scale = reach / math.hypot(dx, dy) if diagonal else reach
        tip = (c[0] + dx * scale, c[1] + dy * scale)
        s.line(c, tip)
        s.arrow(tip, (dx, dy))
    return s


def cross():
    s = Shape()
    c = (9.0, 9.0)
    s.line((c[0] - 6.5, c[1]), (c[0] - 2, c[1]), 0.8)
    s.line((c[0] + 2, c[1]), (c[0] + 6.5, c[1]), 0.8)
    s.line((c[0], c[1] - 6.5), (c[0], c[1] - 2), 0.8)
    s.line((c[0], c[1] + 2), (c[0], c[1] + 6.5), 0.8)
    return s


def move_duplicate():
    s = four_arrows((12.5, 12.5), 9.0)
    s.line((19.0, 21.5), (23.0, 21.5), 0.8)
    s.line((21.0, 19.5), (21.0, 23.5), 0.8)
    return s


def zoom():
    s = Shape()
    s.arc((9.5, 9.5), 6.0, 0, 360, 1.0)
    s.line((14.0, 14.0), (21.5, 21.5), 1.8)
    s.line((7.0, 9.5), (12.0, 9.5), 0.8)
    s.line((9.5, 7.0), (9.5, 12.0), 0.8)
    return s


def translate():
    s = four_arrows((12.5, 12.5), 9.5)
    s.arc((12.5, 12.5), 3.0, 0, 360, 0.8)
    return s


def rotate(start, sweep, centre):
    """A quarter-turn arrow; the head sits at the end of the sweep."""
    s = Shape()
    r = 6.5
    s.arc(centre, r, start, start + sweep, 0.9)
    end = math.radians(start + sweep)
    tip = (centre[0] + r * math.cos(end), centre[1] + r * math.sin(end))
    sign = 1 if sweep > 0 else -1
    tangent = (-math.sin(end) * sign, math.cos(end) * sign)
    s.arrow(tip, tangent, 3.0, 0.9)
    return s


CURSORS = [
    ("CursorCross", 17, 17, cross),
    ("CursorMove", 25, 25, lambda: four_arrows((12.5, 12.5), 10.0)),
    ("CursorMoveDuplicate", 25, 25, move_duplicate),
    ("CursorSizeAll", 25, 25, lambda: four_arrows((12.5, 12.5), 10.0, diagonal=True)),
    ("CursorZoom", 25, 25, zoom),
    ("CursorTranslate", 25, 25, translate),
    ("CursorRotateNE", 16, 16, lambda: rotate(180, 90, (9.0, 9.0))),
    ("CursorRotateNW", 16, 16, lambda: rotate(0, -90, (7.0, 9.0))),
    ("CursorRotateSW", 16, 16, lambda: rotate(0, 90, (7.0, 7.0))),
    ("CursorRotateSE", 16, 16, lambda: rotate(180, -90, (9.0, 7.0))),
]


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Cursors")
    os.makedirs(folder, exist_ok=True)
    for name, width, height, make in CURSORS:
        write_png(os.path.join(folder, name + ".png"), width, height, render(make(), width, height))


if __name__ == "__main__":
    main()
