#!/usr/bin/env python3
"""Draws the placeholder icons of the function search's entries that no other resource list
bundles (the tools' own 24-pixel icons and the field's 16-pixel magnifier), and writes
tessaro/resources/search.qrc. Simple white line drawings on a transparent ground.

Run from anywhere:  python3 scripts/make_search_icons.py
Only the standard library is used; the drawing helpers come from make_style_pictures.py.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_style_pictures as msp  # noqa: E402
from make_style_pictures import Canvas, rounded_rect, ring_of, circle, segment, union, arc  # noqa: E402

ROOT = msp.ROOT  # tessaro/resources
FOLDER = os.path.join(ROOT, "search")
WHITE = (255, 255, 255, 255)
W = 2.0  # line width

written = []


def icon(name, size, *shapes):
    canvas = Canvas(size, size)
    for shape in shapes:
        canvas.paint(shape, WHITE)
    folder = os.path.join(FOLDER, str(size))
    canvas.save(os.path.join(folder, name))
    written.append(("resources/icons/%d/%s" % (size, name), "search/%d/%s" % (size, name)))


def main():
    icon("search.png", 16, ring_of(circle(6.5, 6.5, 4.8), 1.6), segment(10, 10, 14.5, 14.5, 2.0))
    icon("ic_tonality_white_24dp_1x.png", 24, ring_of(circle(12, 12, 9), W),
         lambda x, y: -1 if (x < 12 and (x - 12) ** 2 + (y - 12) ** 2 < 81) else 1)
    icon("stamp.png", 24, rounded_rect(9, 3, 15, 12, 2), rounded_rect(4, 13, 20, 17, 1.5), segment(5, 20, 19, 20, W))
    icon("patch.png", 24, ring_of(rounded_rect(4, 4, 20, 20, 3), W), segment(8, 12, 16, 12, W), segment(12, 8, 12, 16, W))
    icon("ic_healing_white_24dp.png", 24, ring_of(rounded_rect(3, 8, 21, 16, 4), W), circle(12, 12, 1.6))
    icon("graduated.png", 24, ring_of(rounded_rect(3, 3, 21, 21, 2), W), rounded_rect(3, 3, 21, 10, 2))
    icon("baseline_remove_red_eye_white_24dp.png", 24, ring_of(rounded_rect(2, 7, 22, 17, 5), W), circle(12, 12, 3.2))
    icon("ic_blur_circular_white_24dp.png", 24, ring_of(circle(12, 12, 9), W), circle(12, 12, 2.2),
         circle(7.5, 12, 1.2), circle(16.5, 12, 1.2), circle(12, 7.5, 1.2), circle(12, 16.5, 1.2))
    icon("ic_grain_white_24dp.png", 24, *[circle(5 + 5 * (i % 4) + (i // 4 % 2) * 2, 5 + 5 * (i // 4), 1.3)
                                          for i in range(16)])
    icon("baseline_photo_size_select_large_white_24dp.png", 24, ring_of(rounded_rect(3, 3, 21, 21, 1), W),
         rounded_rect(3, 12, 12, 21, 1))
    icon("sunrays.png", 24, circle(12, 12, 4),
         *[segment(12 + 7 * dx, 12 + 7 * dy, 12 + 10 * dx, 12 + 10 * dy, W)
           for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (0.7, 0.7), (-0.7, 0.7), (0.7, -0.7), (-0.7, -0.7))])
    icon("plasticFace.png", 24, ring_of(rounded_rect(5, 2, 19, 22, 7), W), circle(9.5, 10, 1.3), circle(14.5, 10, 1.3),
         arc(12, 14, 3.5, 1.5, 200, 340))
    icon("glamour.png", 24, ring_of(circle(12, 12, 9), W), circle(9, 10, 1.3), circle(15, 10, 1.3),
         arc(12, 13, 4, 1.6, 200, 340), segment(18, 3, 21, 6, 1.5), segment(21, 3, 18, 6, 1.5))

    with open(os.path.join(ROOT, "search.qrc"), "w") as f:
        f.write("<!-- Written by scripts/make_search_icons.py -->\n<RCC>\n    <qresource prefix=\"/\">\n")
        for resource, path in sorted(written):
            f.write("        <file alias=\"%s\">%s</file>\n" % (resource, path))
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
