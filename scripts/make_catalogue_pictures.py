#!/usr/bin/env python3
"""Draws the placeholder tile of the effects catalogue, tessaro/resources/pictures/dummyEffects.png
(300 x 300: a dark tile with a soft lighter centre and a thin frame; previews cut their size from
its middle while the real preview is rendered), and writes tessaro/resources/catalogues.qrc.

Run from anywhere:  python3 scripts/make_catalogue_pictures.py   (standard library only)
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_style_pictures as msp  # noqa: E402

ROOT = msp.ROOT
PICTURES = os.path.join(ROOT, "pictures")


def dummy_effects():
    size = 300
    canvas = msp.Canvas(size, size)

    def shade(x, y):
        d = math.hypot(x - size / 2, y - size / 2) / (size / 2)
        v = int(58 - 18 * min(1.0, d))
        return (v, v, v + 4, 255)

    canvas.paint(lambda x, y: -1, shade)
    ring = msp.ring_of(msp.rounded_rect(90, 110, 210, 190, 10), 2)
    canvas.paint(ring, (90, 92, 98, 255), (80, 100, 220, 200))
    os.makedirs(PICTURES, exist_ok=True)
    canvas.save(os.path.join(PICTURES, "dummyEffects.png"))


def write_qrc():
    with open(os.path.join(ROOT, "catalogues.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC><RCC version=\"1.0\">\n"
                "<!-- Written by scripts/make_catalogue_pictures.py -->\n"
                "    <qresource prefix=\"/resources\">\n"
                "        <file alias=\"dummyEffects.png\">pictures/dummyEffects.png</file>\n"
                "    </qresource>\n"
                "</RCC>\n")


if __name__ == "__main__":
    dummy_effects()
    write_qrc()
