#!/usr/bin/env python3
"""Draws the section pictures of the face reshaping panel that no other resource list bundles
(chin and nose, 20 pixels) and writes tessaro/resources/faceplasticicons.qrc. White line drawings
on a transparent ground, like the search icons.

Run from anywhere:  python3 scripts/make_face_plastic_icons.py
Only the standard library is used; the drawing helpers come from make_style_pictures.py.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_style_pictures as msp  # noqa: E402
from make_style_pictures import Canvas, segment, arc  # noqa: E402

ROOT = msp.ROOT  # tessaro/resources
FOLDER = os.path.join(ROOT, "faceplastic")
WHITE = (255, 255, 255, 255)
W = 1.6  # line width

written = []


def icon(name, *shapes):
    canvas = Canvas(20, 20)
    for shape in shapes:
        canvas.paint(shape, WHITE)
    canvas.save(os.path.join(FOLDER, name))
    written.append(("resources/icons/20/%s" % name, "faceplastic/%s" % name))


def main():
    # The lower half of a face: the jaw line round to the chin, the mouth above it.
    icon("chin.png", arc(10, 3, 14, W, 222, 318), segment(7.5, 10, 12.5, 10, W))
    # A nose in profile: the bridge down, the tip and the nostril.
    icon("plasticNose.png", segment(9, 2, 13, 13, W), segment(13, 13, 9, 15, W), arc(9, 13.5, 2, W, 90, 270))

    with open(os.path.join(ROOT, "faceplasticicons.qrc"), "w") as f:
        f.write("<!-- Written by scripts/make_face_plastic_icons.py -->\n<RCC>\n    <qresource prefix=\"/\">\n")
        for resource, path in sorted(written):
            f.write("        <file alias=\"%s\">%s</file>\n" % (resource, path))
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
