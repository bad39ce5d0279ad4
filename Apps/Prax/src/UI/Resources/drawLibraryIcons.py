#!/usr/bin/env python3
"""Draws the library browser's category icons and the valid-materials
badges into Icons/ as RGBA PNG files.

Downloads.png (an arrow into a tray), Recent.png (a clock), Cloud.png and
Folder.png are 16 x 16 and drawn as the command icons are
(drawCommandIcons.py): a light glyph with a soft dark rim, readable on the
category tree's dark group rows as on a light window.

ValidBadge.png and InvalidBadge.png are 24 x 24: a light tick or cross on a
green or red disc, so that a material's state reads at a glance over its
thumbnail. Run it again after changing a shape; the PNGs are checked in.
"""
import math
import os

from drawButtons import circle, render, rounded_box, segment, write_png

SIZE = 16
BADGE = 24
STROKE = 0.7


def downloads(px, py):
    shaft = segment(px, py, 8.0, 1.5, 8.0, 9.0, STROKE)
    head = min(segment(px, py, 4.5, 6.0, 8.0, 9.5, STROKE), segment(px, py, 11.5, 6.0, 8.0, 9.5, STROKE))
    tray = min(segment(px, py, 2.0, 10.0, 2.0, 14.0, STROKE), segment(px, py, 2.0, 14.0, 14.0, 14.0, STROKE),
               segment(px, py, 14.0, 14.0, 14.0, 10.0, STROKE))
    return min(shaft, head, tray)


def recent(px, py):
    face = abs(circle(px, py, 8.0, 8.0, 6.0)) - STROKE
    hands = min(segment(px, py, 8.0, 8.0, 8.0, 4.0, STROKE), segment(px, py, 8.0, 8.0, 10.8, 9.6, STROKE))
    return min(face, hands)


def cloud_area(px, py):
    return min(circle(px, py, 5.5, 9.5, 3.0), circle(px, py, 9.0, 7.5, 4.0), circle(px, py, 12.0, 10.0, 2.5),
               rounded_box(px, py, 4.0, 9.5, 13.0, 12.5, 0.5))


def cloud(px, py):
    return abs(cloud_area(px, py)) - STROKE * 0.75


def folder(px, py):
    body = rounded_box(px, py, 1.5, 5.0, 14.5, 13.5, 1.0)
    tab = rounded_box(px, py, 1.5, 3.0, 6.5, 6.0, 0.8)
    return abs(min(body, tab)) - STROKE * 0.75


def disc(px, py):
    return circle(px, py, BADGE / 2.0, BADGE / 2.0, BADGE / 2.0 - 1.5)


def tick(px, py):
    return min(segment(px, py, 7.0, 12.5, 10.5, 16.0, 1.2), segment(px, py, 10.5, 16.0, 17.0, 8.0, 1.2))


def cross(px, py):
    return min(segment(px, py, 8.0, 8.0, 16.0, 16.0, 1.2), segment(px, py, 16.0, 8.0, 8.0, 16.0, 1.2))


def badge(glyph, colour, size=BADGE):
    """The disc in colour (its grey shading kept as brightness) with the
    light glyph over it."""
    ground = render(disc, size)
    mark = render(glyph, size)
    rows = []
    for g_row, m_row in zip(ground, mark):
        row = bytearray([0])
        for x in range(size):
            gr, _, _, ga = g_row[1 + 4 * x:5 + 4 * x]
            mr, mg, mb, ma = m_row[1 + 4 * x:5 + 4 * x]
            shade = gr / 255.0
            under = [c * shade for c in colour]
            a_top, a_under = ma / 255.0, ga / 255.0
            alpha = a_top + a_under * (1.0 - a_top)
            if alpha == 0.0:
                row += bytes(4)
                continue
            mixed = [(top * a_top + low * a_under * (1.0 - a_top)) / alpha for top, low in zip((mr, mg, mb), under)]
            row += bytes([int(round(min(c, 255.0))) for c in mixed] + [int(round(255 * alpha))])
        rows.append(bytes(row))
    return rows


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Icons")
    for name, shape in (("Downloads.png", downloads), ("Recent.png", recent), ("Cloud.png", cloud),
                        ("Folder.png", folder)):
        write_png(os.path.join(here, name), render(shape, SIZE), SIZE)
    write_png(os.path.join(here, "ValidBadge.png"), badge(tick, (60, 170, 75)), BADGE)
    write_png(os.path.join(here, "InvalidBadge.png"), badge(cross, (200, 60, 55)), BADGE)


if __name__ == "__main__":
    main()
