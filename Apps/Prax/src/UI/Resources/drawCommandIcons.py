#!/usr/bin/env python3
"""Draws the panels' command icons into Icons/ as 16 x 16 RGBA PNG files:
Add.png, a plus; Remove.png, a minus; Duplicate.png, two overlapping sheets;
Copy.png, a sheet taking in an arrow (the scene copied into a look);
and, 32 x 32, AddTexture.png, an empty frame with a plus (the material
editor's rows that have no swatch, texture or decal yet).

They are drawn as the on-canvas buttons are (drawButtons.py): a light glyph
with a soft dark rim, so that they read on the style's grey round buttons as
well as on a light window; the panels tint them with a palette colour when
hovered or checked. Run it again after changing a shape; the PNGs are
checked in.
"""
import os

from drawButtons import render, rounded_box, segment, write_png

SIZE = 16
STROKE = 0.7


def plus(px, py):
    return min(segment(px, py, 3.5, 8.0, 12.5, 8.0, STROKE), segment(px, py, 8.0, 3.5, 8.0, 12.5, STROKE))


def minus(px, py):
    return segment(px, py, 3.5, 8.0, 12.5, 8.0, STROKE)


def sheet(px, py, x0, y0, x1, y1):
    """The outline of a sheet of paper."""
    return abs(rounded_box(px, py, x0, y0, x1, y1, 1.0)) - STROKE * 0.75


def duplicate(px, py):
    front_area = rounded_box(px, py, 6.5, 6.5, 14.0, 14.0, 1.0)
    front = sheet(px, py, 6.5, 6.5, 14.0, 14.0)
    # The front sheet hides the back one where they overlap, with a gap.
    back = max(sheet(px, py, 2.0, 2.0, 9.5, 9.5), -(front_area - 1.5))
    return min(front, back)


def copy(px, py):
    page = sheet(px, py, 7.5, 2.0, 14.0, 14.0)
    shaft = segment(px, py, 1.5, 8.0, 10.0, 8.0, STROKE)
    head = min(segment(px, py, 7.0, 5.0, 10.0, 8.0, STROKE), segment(px, py, 7.0, 11.0, 10.0, 8.0, STROKE))
    return min(page, shaft, head)


def add_texture(px, py):
    frame = abs(rounded_box(px, py, 4.0, 4.0, 28.0, 28.0, 3.0)) - 1.2
    plus_sign = min(segment(px, py, 10.0, 16.0, 22.0, 16.0, 1.4), segment(px, py, 16.0, 10.0, 16.0, 22.0, 1.4))
    return min(frame, plus_sign)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Icons")
    for name, shape in (("Add.png", plus), ("Remove.png", minus), ("Duplicate.png", duplicate), ("Copy.png", copy)):
        write_png(os.path.join(folder, name), render(shape, SIZE), SIZE)
    write_png(os.path.join(folder, "AddTexture.png"), render(add_texture, 32), 32)


if __name__ == "__main__":
    main()
