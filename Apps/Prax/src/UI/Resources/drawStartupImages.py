#!/usr/bin/env python3
"""Draws the startup dialog's images into Icons/ as RGBA PNG files:
RemoveProjectBadge.png (24 x 24), a round badge with a cut-out cross;
Tavrine.png (64 x 64), the window icon, a ring of twelve colour tiles;
StartupLogoLM.png (700 x 120), that ring beside the name in stroked capitals.

They are drawn as the command icons are (drawButtons.py): a light shape with
a soft dark rim on a clear ground, so that they read on the dark "zarn"
windows and on a light one. Run it again after changing a shape; the PNGs
are checked in.
"""
import math
import os
import struct
import zlib

from drawButtons import circle, render, segment, write_png

SUPERSAMPLE = 3


def badge(px, py):
    disc = circle(px, py, 12.0, 12.0, 9.5)
    cross = min(segment(px, py, 8.5, 8.5, 15.5, 15.5, 1.1), segment(px, py, 15.5, 8.5, 8.5, 15.5, 1.1))
    return max(disc, -cross)


def ring(px, py, cx, cy, inner, outer, gap):
    """Twelve tiles around a centre, parted by radial gaps of the given width."""
    r = math.hypot(px - cx, py - cy)
    band = abs(r - (inner + outer) / 2.0) - (outer - inner) / 2.0
    angle = math.atan2(py - cy, px - cx)
    sector = math.pi / 6.0
    off = (angle + sector / 2.0) % sector - sector / 2.0
    spoke = abs(math.sin(off)) * r - gap / 2.0
    return max(band, -spoke)


def icon(px, py):
    return ring(px, py, 32.0, 32.0, 14.0, 29.0, 2.0)


# Capitals as polylines in a box one unit high and one wide.
LETTERS = {
    "T": [[(0, 0), (1, 0)], [(0.5, 0), (0.5, 1)]],
    "A": [[(0, 1), (0.5, 0), (1, 1)], [(0.22, 0.62), (0.78, 0.62)]],
    "V": [[(0, 0), (0.5, 1), (1, 0)]],
    "R": [[(0, 1), (0, 0), (0.72, 0), (0.95, 0.12), (0.95, 0.38), (0.72, 0.5), (0, 0.5)], [(0.5, 0.5), (1, 1)]],
    "I": [[(0.5, 0), (0.5, 1)]],
    "N": [[(0, 1), (0, 0), (1, 1), (1, 0)]],
    "E": [[(1, 0), (0, 0), (0, 1), (1, 1)], [(0, 0.5), (0.75, 0.5)]],
    "L": [[(0, 0), (0, 1), (1, 1)]],
    "U": [[(0, 0), (0, 0.75), (0.22, 1), (0.78, 1), (1, 0.75), (1, 0)]],
    "M": [[(0, 1), (0, 0), (0.5, 0.6), (1, 0), (1, 1)]],
    "D": [[(0, 0), (0, 1), (0.62, 1), (1, 0.7), (1, 0.3), (0.62, 0), (0, 0)]],
    "O": [[(0.3, 0), (0.7, 0), (1, 0.3), (1, 0.7), (0.7, 1), (0.3, 1), (0, 0.7), (0, 0.3), (0.3, 0)]],
}


def wordmark(text, x0, y0, height, width, advance, stroke):
    """Segments of the text, each letter with its bounding box."""
    glyphs = []
    x = x0
    for ch in text:
        if ch == " ":
            x += advance * 0.8
            continue
        segments = []
        for line in LETTERS[ch]:
            points = [(x + u * width, y0 + v * height) for u, v in line]
            segments += list(zip(points, points[1:]))
        margin = stroke + 2.0
        glyphs.append(((x - margin, y0 - margin, x + width + margin, y0 + height + margin), segments))
        x += advance
    return glyphs


GLYPHS = wordmark("TAVRINE LUMIDOR", 160.0, 38.0, 44.0, 26.0, 34.0, 1.6)


def logo(px, py):
    d = ring(px, py, 80.0, 60.0, 22.0, 46.0, 3.0)
    for (x0, y0, x1, y1), segments in GLYPHS:
        if x0 <= px <= x1 and y0 <= py <= y1:
            for (ax, ay), (bx, by) in segments:
                d = min(d, segment(px, py, ax, ay, bx, by, 1.6))
    return d


def render_rect(shape, width, height):
    """drawButtons.render for a rectangle, with fewer samples for speed."""
    rows = []
    step = 1.0 / SUPERSAMPLE
    n = SUPERSAMPLE * SUPERSAMPLE
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            fill = rim = 0.0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    d = shape(x + (sx + 0.5) * step, y + (sy + 0.5) * step)
                    if d <= 0.0:
                        fill += 1.0
                    elif d <= 1.0:
                        rim += 1.0
            fill /= n
            rim /= n
            alpha = fill + rim * 0.6
            grey = 0 if alpha == 0 else int(round(255 * fill / alpha * 0.94 + 40 * (rim * 0.6) / alpha))
            row += bytes([min(grey, 255)] * 3 + [int(round(255 * min(alpha, 1.0)))])
        rows.append(bytes(row))
    return rows


def write_rect_png(path, rows, width, height):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = zlib.compress(b"".join(rows), 9)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Icons")
    write_png(os.path.join(folder, "RemoveProjectBadge.png"), render(badge, 24), 24)
    write_png(os.path.join(folder, "Tavrine.png"), render(icon, 64), 64)
    write_rect_png(os.path.join(folder, "StartupLogoLM.png"), render_rect(logo, 700, 120), 700, 120)


if __name__ == "__main__":
    main()
