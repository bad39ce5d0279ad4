#!/usr/bin/env python3
"""Draws the style sheet's small images (arrows, ticks, disclosure triangles,
tree lines) into Resources/ZarnStyle. Run it again after changing a drawing;
its output is checked in so that the build needs no drawing step."""
import os
import struct
import sys
import zlib

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Resources", "ZarnStyle")
CLEAR = (0, 0, 0, 0)


def write_png(path, width, height, pixels):
    """pixels: list of rows, each a list of (r, g, b, a)."""
    raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def image(width, height, points, colour, ground=CLEAR):
    pixels = [[ground] * width for _ in range(height)]
    for x, y in points:
        pixels[y][x] = colour
    return width, height, pixels


def grey(value):
    return (value, value, value, 255)


def spin_right_arrow(colour):
    # A bar on the left, then a triangle pointing right.
    points = [(0, y) for y in range(9)]
    for column, half in ((2, 3), (3, 2), (4, 1), (5, 0)):
        points += [(column, y) for y in range(4 - half, 5 + half)]
    return image(6, 9, points, colour)


def spin_left_arrow(colour):
    points = []
    for column, half in ((0, 0), (1, 1), (2, 2), (3, 3)):
        points += [(column, y) for y in range(3 - half, 4 + half)]
    return image(4, 7, points, colour)


def down_arrow(colour):
    points = []
    for row, half in ((0, 3), (1, 2), (2, 1), (3, 0)):
        points += [(x, row) for x in range(3 - half, 4 + half)]
    return image(7, 4, points, colour)


def check_mark():
    points = []
    for x, y in ((1, 4), (2, 5), (3, 6), (4, 5), (5, 4), (6, 3), (7, 2), (8, 1)):
        points += [(x, y), (x, y + 1)]
    return image(10, 9, points, grey(0))


def disclosure_right(colour):
    points = []
    for column, half in ((2, 3), (3, 2), (4, 1), (5, 0)):
        points += [(column, y) for y in range(3 - half, 4 + half)]
    return image(7, 7, points, colour)


def disclosure_down(colour):
    points = []
    for row, half in ((2, 3), (3, 2), (4, 1), (5, 0)):
        points += [(x, row) for x in range(3 - half, 4 + half)]
    return image(7, 7, points, colour)


def tree_line(kind, colour, ground):
    # Dotted: one dot every other pixel, the vertical line in column 10 and
    # the stub to the right at mid height.
    middle = 13
    last_row = 25 if kind != "end" else middle
    points = [(10, y) for y in range(0, last_row + 1, 2)]
    if kind != "line":
        points += [(x, middle - middle % 2) for x in range(12, 20, 2)]
    return image(20, 26, points, colour, ground)


def square(value):
    return image(6, 6, [(x, y) for x in range(6) for y in range(6)], grey(value))


def main():
    os.makedirs(FOLDER, exist_ok=True)
    light, dark = grey(204), grey(86)
    selected_line, selected_ground = grey(47), grey(184)
    images = {
        "SpinBoxRightArrow.png": spin_right_arrow(light),
        "SpinBoxRightArrowDisabled.png": spin_right_arrow(dark),
        "SpinBoxLeftArrow.png": spin_left_arrow(light),
        "SpinBoxLeftArrowDisabled.png": spin_left_arrow(dark),
        "DownArrow.png": down_arrow(light),
        "CheckBoxOn.png": check_mark(),
        "DisclosureRight.png": disclosure_right(grey(92)),
        "DisclosureRightHover.png": disclosure_right(grey(132)),
        "DisclosureDown.png": disclosure_down(grey(92)),
        "DisclosureDownHover.png": disclosure_down(grey(132)),
        "VLine.png": tree_line("line", grey(215), CLEAR),
        "MidBranch.png": tree_line("mid", grey(215), CLEAR),
        "EndBranch.png": tree_line("end", grey(215), CLEAR),
        "VLine_selected.png": tree_line("line", selected_line, selected_ground),
        "MidBranch_selected.png": tree_line("mid", selected_line, selected_ground),
        "EndBranch_selected.png": tree_line("end", selected_line, selected_ground),
        "ScrollBarHandle.png": square(96),
        "ScrollBarHandleHover.png": square(108),
    }
    for name, (width, height, pixels) in images.items():
        write_png(os.path.join(FOLDER, name), width, height, pixels)
    return 0


if __name__ == "__main__":
    sys.exit(main())
