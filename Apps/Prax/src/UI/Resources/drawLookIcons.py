#!/usr/bin/env python3
"""Draws the look panel's command icons into Icons/ as 16 x 16 RGBA PNG
files in the grey of Add.png, which the panels tint with a palette colour:
Duplicate.png, two overlapping sheets, and Copy.png, a sheet taking in an
arrow (the scene copied into the look). Shapes use 4x4 supersampling. Run it
again after changing a shape; the PNGs are checked in.
"""
import os

from drawPanelIcons import render, write_png

SIZE = 16
COLOUR = (96, 96, 96)


def box(px, py, x0, y0, x1, y1):
    return x0 <= px <= x1 and y0 <= py <= y1


def outline(px, py, x0, y0, x1, y1, width=1.3):
    return box(px, py, x0, y0, x1, y1) and not box(px, py, x0 + width, y0 + width, x1 - width, y1 - width)


def duplicate(px, py):
    back = outline(px, py, 1.5, 1.5, 10.5, 10.5)
    front_area = box(px, py, 5.5, 5.5, 14.5, 14.5)
    front = outline(px, py, 5.5, 5.5, 14.5, 14.5)
    # The front sheet hides the back one where they overlap.
    return front or (back and not front_area)


def copy(px, py):
    sheet = outline(px, py, 6.5, 1.5, 14.5, 14.5)
    shaft = box(px, py, 1.0, 7.2, 7.0, 8.8)
    # An arrowhead pointing right into the sheet.
    head = 6.0 <= px <= 11.0 and abs(py - 8.0) <= (11.0 - px) * 0.8
    return sheet or shaft or head


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Icons")
    for name, inside in (("Duplicate.png", duplicate), ("Copy.png", copy)):
        write_png(os.path.join(folder, name), SIZE, render(SIZE, inside, COLOUR))


if __name__ == "__main__":
    main()
