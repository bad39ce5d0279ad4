#!/usr/bin/env python3
"""Draws the padlock of the part rows' lock button into Icons/ as RGBA PNG
files: Locked.png and Unlocked.png, drawn at 20 x 20 and shown at 10 x 10
on a dark disc. Shapes are filled light grey with 4x4 supersampling. Run it again after changing a shape; the PNGs
are checked in.
"""
import math
import os
import struct
import zlib

SUPERSAMPLE = 4
COLOUR = (225, 225, 225)


def box(px, py, x0, y0, x1, y1):
    return x0 <= px <= x1 and y0 <= py <= y1


def ring(px, py, cx, cy, r, half_width, upper_only=True):
    if upper_only and py > cy:
        # The shackle's legs continue straight down from the arc.
        return abs(abs(px - cx) - r) <= half_width
    return abs(math.hypot(px - cx, py - cy) - r) <= half_width


def locked(px, py):
    body = box(px, py, 3.5, 9.0, 16.5, 18.0)
    shackle = ring(px, py, 10.0, 7.0, 4.2, 1.3) and py <= 9.5
    return body or shackle


def unlocked(px, py):
    body = box(px, py, 3.5, 9.0, 16.5, 18.0)
    # The shackle lifted and swung open: only its left leg reaches down.
    shackle = ring(px, py, 10.0, 5.0, 4.2, 1.3) and py <= 7.0
    leg = abs(px - 5.8) <= 1.3 and 5.0 <= py <= 9.5
    return body or shackle or leg


def render(size, inside, colour=COLOUR):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            hits = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    px = x + (sx + 0.5) / SUPERSAMPLE
                    py = y + (sy + 0.5) / SUPERSAMPLE
                    hits += 1 if inside(px, py) else 0
            alpha = round(255 * hits / (SUPERSAMPLE * SUPERSAMPLE))
            row += bytes(colour) + bytes([alpha])
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(pixels, 9)))
        f.write(chunk(b"IEND", b""))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Icons")
    for name, size, inside in (("Locked.png", 20, locked), ("Unlocked.png", 20, unlocked)):
        write_png(os.path.join(folder, name), size, render(size, inside))


if __name__ == "__main__":
    main()
