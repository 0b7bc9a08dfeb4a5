#!/usr/bin/env python3
"""Draws the placeholder pictures of the toning, vignetting and sun-rays panels and writes the
resource list that bundles them:

- the sun marker shown for a sun placed outside the photo (resources/sunraysMarker.png);
- the folder strip's vignette (resources/vignettingPreview.png, 86 x 63, white in the middle
  darkening to dark grey at the corners, alpha about 0.35 to 0.4);
- the sun-rays panel's info icon (styles/dark i.png, 20 x 21);
- the toning panel's colour and texture button icons (18 px).

Only the standard library is used. Run from anywhere:  python3 scripts/make_look_pictures.py
It rewrites tessaro/resources/looks/ and tessaro/resources/looks.qrc.
"""
import math
import os

import pngfile  # beside this script

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                     "tessaro", "resources"))
OUT = os.path.join(ROOT, "looks")
WHITE = (223, 226, 232)


def write_png(path, w, h, pixel):
    pngfile.write_png(path, w, h, ([pixel(x + 0.5, y + 0.5) for x in range(w)] for y in range(h)))


def clamp(v):
    return max(0, min(255, int(round(v))))


def marker(x, y):
    # A warm sun disc with eight short rays, soft edged.
    cx, cy = 16.0, 16.0
    dx, dy = x - cx, y - cy
    r = math.hypot(dx, dy)
    a = 0.0
    if r < 6.5:
        a = 1.0
    elif r < 7.5:
        a = 7.5 - r
    angle = math.atan2(dy, dx)
    ray = abs(math.sin(4 * angle))
    if 9.0 < r < 14.0 and ray < 0.18:
        a = max(a, 1.0 - ray / 0.18)
    return (255, 214, 96, clamp(a * 255))


def vignette(x, y):
    nx = (x - 43.0) / 43.0
    ny = (y - 31.5) / 31.5
    d = min(1.0, math.sqrt((nx * nx + ny * ny) / 2.0))
    grey = clamp(255 - 200 * d * d)
    return (grey, grey, grey, clamp(0.375 * 255))


def info(x, y):
    cx, cy = 10.0, 10.5
    r = math.hypot(x - cx, y - cy)
    ring = 1.0 if 8.0 <= r <= 9.5 else 0.0
    dot = 1.0 if math.hypot(x - cx, y - 6.0) <= 1.3 else 0.0
    bar = 1.0 if abs(x - cx) <= 1.0 and 8.5 <= y <= 15.5 else 0.0
    a = max(ring, dot, bar)
    return WHITE + (clamp(a * 255),)


def lens(x, y):
    # A palette: a disc with three holes.
    r = math.hypot(x - 9, y - 9)
    holes = any(math.hypot(x - hx, y - hy) < 1.6 for hx, hy in ((6, 6), (11, 5.5), (5.5, 10.5)))
    a = 1.0 if r <= 7.5 and not holes else 0.0
    return WHITE + (clamp(a * 255),)


def texture(x, y):
    # Diagonal hatching inside a square.
    inside = 2 <= x <= 16 and 2 <= y <= 16
    stripe = int((x + y) / 3) % 2 == 0
    a = 1.0 if inside and stripe else 0.0
    return WHITE + (clamp(a * 255),)


PICTURES = [
    ("sunraysMarker.png", 32, 32, marker, "/", "resources/sunraysMarker.png"),
    ("vignettingPreview.png", 86, 63, vignette, "/", "resources/vignettingPreview.png"),
    ("i.png", 20, 21, info, "/styles/dark", "resources/styles/dark/i.png"),
    ("ic_color_lens_white_18dp.png", 18, 18, lens, "/", "resources/icons/18/ic_color_lens_white_18dp.png"),
    ("ic_texture_white_18dp.png", 18, 18, texture, "/", "resources/icons/18/ic_texture_white_18dp.png"),
]


def main():
    by_prefix = {}
    for name, w, h, fn, prefix, alias in PICTURES:
        write_png(os.path.join(OUT, name), w, h, fn)
        by_prefix.setdefault(prefix, []).append((alias, "looks/" + name))
    lines = ["<!DOCTYPE RCC>", '<RCC version="1.0">']
    for prefix in sorted(by_prefix):
        lines.append('    <qresource prefix="%s">' % prefix)
        for alias, path in by_prefix[prefix]:
            lines.append('        <file alias="%s">%s</file>' % (alias, path))
        lines.append("    </qresource>")
    lines.append("</RCC>")
    with open(os.path.join(ROOT, "looks.qrc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
