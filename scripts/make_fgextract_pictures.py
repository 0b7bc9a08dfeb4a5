#!/usr/bin/env python3
"""Draws the placeholder pictures of the foreground extraction panel: the five brush glyphs, the
transparent-save glyph, the two chevrons of the step buttons and the ground of the "Load" tile;
and writes the resource list that bundles them.

Plain glyphs on transparent ground at the sizes the form lays them out with. Only the standard
library is used (zlib + struct for PNG). Run from anywhere:

    python3 scripts/make_fgextract_pictures.py

It rewrites tessaro/resources/fgextract/ and tessaro/resources/fgextract.qrc.
"""
import math
import os

import pngfile  # beside this script

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                     "tessaro", "resources"))
OUT = os.path.join(ROOT, "fgextract")
SS = 4
WHITE = (223, 226, 232, 255)
GREEN = (80, 200, 90, 255)
RED = (220, 70, 60, 255)


def write_png(path, w, h, px):
    pngfile.write_png(path, w, h, pngfile.flat_rows(w, h, px))


def render(w, h, layers, ground=(0, 0, 0, 0)):
    """layers: list of (inside(x, y) -> bool, rgba); later layers paint over earlier ones."""
    px = []
    for y in range(h):
        for x in range(w):
            acc = [0.0] * 4
            for sy in range(SS):
                for sx in range(SS):
                    fx, fy = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
                    colour = ground
                    for inside, rgba in layers:
                        if inside(fx, fy):
                            colour = rgba
                    a = colour[3] / 255.0
                    for i in range(3):
                        acc[i] += colour[i] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                px.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha * 255)),))
            else:
                px.append((0, 0, 0, 0))
    return px


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, t):
    return lambda x, y: (r - t) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, t):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        k = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - k * dx, y - ay - k * dy) <= t / 2
    return inside


def brush(colour, minus=False, plus=False, eraser=False):
    layers = [(segment(5, 19, 17, 7, 4), colour)]
    if eraser:
        layers = [(lambda x, y: abs((x - 12) + (y - 12)) <= 5 and abs((x - 12) - (y - 12)) <= 9, WHITE)]
    if plus:
        layers += [(segment(17, 17, 23, 17, 2), WHITE), (segment(20, 14, 20, 20, 2), WHITE)]
    if minus:
        layers += [(segment(17, 17, 23, 17, 2), WHITE)]
    return render(24, 24, layers)


def main():
    files = {
        "resources/icons/24/bxExtract (1).png": ("bx1.png", 24, 24, brush(RED)),
        "resources/icons/24/bxExtract (2).png": ("bx2.png", 24, 24, brush(GREEN)),
        "resources/icons/24/bxExtract (3).png": ("bx3.png", 24, 24, brush(WHITE, eraser=True)),
        "resources/icons/24/bxExtract (4).png": ("bx4.png", 24, 24, brush(WHITE, plus=True)),
        "resources/icons/24/bxExtract (5).png": ("bx5.png", 24, 24, brush(WHITE, minus=True)),
        "resources/icons/24/save transparent.png": ("savetransparent.png", 24, 24, render(24, 24, [
            (lambda x, y: 4 <= x <= 20 and 4 <= y <= 20 and (int(x / 4) + int(y / 4)) % 2 == 0, (150, 150, 150, 255)),
            (segment(12, 5, 12, 15, 2.5), WHITE), (segment(8, 11, 12, 15, 2.5), WHITE),
            (segment(16, 11, 12, 15, 2.5), WHITE), (segment(6, 19, 18, 19, 2.5), WHITE)])),
        "resources/icons/18/ic_chevron_left_white_24dp.PNG": ("chevronleft.png", 24, 24, render(24, 24, [
            (segment(15, 6, 9, 12, 2.5), WHITE), (segment(9, 12, 15, 18, 2.5), WHITE)])),
        "resources/icons/18/ic_chevron_right_white_24dp.PNG": ("chevronright.png", 24, 24, render(24, 24, [
            (segment(9, 6, 15, 12, 2.5), WHITE), (segment(15, 12, 9, 18, 2.5), WHITE)])),
        "resources/fgExtractImageBg.png": ("fgExtractImageBg.png", 122, 81, render(122, 81, [
            (lambda x, y: True, (58, 62, 68, 255)),
            (segment(61, 14, 61, 36, 4), WHITE), (segment(51, 24, 61, 14, 4), WHITE),
            (segment(71, 24, 61, 14, 4), WHITE)])),
    }
    for alias, (name, w, h, px) in files.items():
        write_png(os.path.join(OUT, name), w, h, px)
    with open(os.path.join(ROOT, "fgextract.qrc"), "w") as f:
        f.write("<!-- Written by scripts/make_fgextract_pictures.py -->\n<RCC>\n    <qresource prefix=\"/\">\n")
        for alias, (name, *_rest) in files.items():
            f.write(f"        <file alias=\"{alias}\">fgextract/{name}</file>\n")
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
