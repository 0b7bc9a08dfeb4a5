#!/usr/bin/env python3
"""Draws the portrait panel's six 20-pixel section icons (skin, skin tone, eyes, brows, lips,
teeth) and the panels' 18-pixel Apply and Cancel button icons, and writes
tessaro/resources/portraiticons.qrc. White line drawings on a transparent ground.

Run from anywhere:  python3 scripts/make_portrait_icons.py
Only the standard library is used; the drawing helpers come from make_style_pictures.py.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_style_pictures as msp  # noqa: E402
from make_style_pictures import Canvas, rounded_rect, ring_of, circle, segment, arc  # noqa: E402

ROOT = msp.ROOT  # tessaro/resources
FOLDER = os.path.join(ROOT, "portrait", "icons")
WHITE = (255, 255, 255, 255)
W = 1.6  # line width

written = []  # (prefix, alias, file relative to ROOT)


def draw(size, shapes):
    canvas = Canvas(size, size)
    for shape, color in shapes:
        canvas.paint(shape, color)
    return canvas


def section(name, *shapes):
    canvas = draw(20, [(s, WHITE) for s in shapes])
    canvas.save(os.path.join(FOLDER, "20", name))
    written.append(("/", "resources/icons/20/" + name, "portrait/icons/20/" + name))


def button(name, *shapes):
    canvas = draw(18, [(s, WHITE) for s in shapes])
    canvas.save(os.path.join(FOLDER, "18", name))
    written.append(("/styles/dark", "resources/styles/dark/" + name, "portrait/icons/18/" + name))


def ellipse(cx, cy, rx, ry):
    # Not an exact distance, close enough for thin outlines at this size.
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * min(rx, ry)


def lens(cx, cy, half_w, half_h):
    """An almond (eye or lips outline): two circle arcs through (cx -+ half_w, cy)."""
    r = (half_w * half_w + half_h * half_h) / (2 * half_h)
    upper = circle(cx, cy - half_h + r, r)
    lower = circle(cx, cy + half_h - r, r)
    return lambda x, y: max(upper(x, y), lower(x, y))


def main():
    # Skin: a face outline with a shine mark.
    section("skin.png", ring_of(ellipse(10, 10.5, 6.5, 8), W),
            arc(10, 10.5, 4, 1.2, 110, 160))
    # Skin tone: a drop over a short scale.
    section("skintone.png", ring_of(circle(10, 11, 4.8), W), segment(10, 2.5, 6.6, 7.6, W),
            segment(10, 2.5, 13.4, 7.6, W), segment(3, 18.2, 17, 18.2, W))
    # Eyes: an almond with its iris.
    section("eye.png", ring_of(lens(10, 10, 8, 4.6), W), circle(10, 10, 2.4))
    # Brows: an arched stroke over a small eye line.
    section("brow.png", arc(10, 13, 7.5, 2.2, 25, 155), segment(5, 15.5, 15, 15.5, W))
    # Lips: an almond split by the mouth line.
    section("lips.png", ring_of(lens(10, 10, 8, 4.2), W), segment(3, 10, 17, 10, 1.2))
    # Teeth: a rounded row of two teeth.
    section("teeth.png", ring_of(rounded_rect(3, 5, 17, 15, 3.5), W), segment(10, 5.5, 10, 14.5, W),
            segment(3.5, 10, 16.5, 10, 1.2))
    # Apply: a tick; Cancel: a cross.
    button("Done.png", segment(3.5, 9.5, 7.5, 13.5, 2.0), segment(7.5, 13.5, 14.5, 4.5, 2.0))
    button("Cancel.png", segment(4.5, 4.5, 13.5, 13.5, 2.0), segment(13.5, 4.5, 4.5, 13.5, 2.0))

    with open(os.path.join(ROOT, "portraiticons.qrc"), "w") as f:
        f.write("<!-- Written by scripts/make_portrait_icons.py -->\n<RCC>\n")
        for prefix in sorted({p for p, _, _ in written}):
            f.write("    <qresource prefix=\"%s\">\n" % prefix)
            for p, alias, path in sorted(written):
                if p == prefix:
                    f.write("        <file alias=\"%s\">%s</file>\n" % (alias, path))
            f.write("    </qresource>\n")
        f.write("</RCC>\n")


if __name__ == "__main__":
    main()
