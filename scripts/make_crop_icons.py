#!/usr/bin/env python3
"""Draws the placeholder pictures of the crop panel and the "Tools" group page: the three
proportion tiles (free, keep, custom), the two quarter-turn arrows, the crop glyph (SVG) and the
group page's tool icons; and writes the resource list that bundles them.

Plain white glyphs on transparent ground, at the sizes the forms lay them out with. Only the
standard library is used (zlib + struct for PNG). Run from anywhere:

    python3 scripts/make_crop_icons.py

It rewrites tessaro/resources/crop/ and tessaro/resources/crop.qrc.
"""
import math
import os

import pngfile  # beside this script

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                     "tessaro", "resources"))
OUT = os.path.join(ROOT, "crop")
SS = 4
WHITE = (223, 226, 232, 255)
GREY = (120, 124, 132, 255)


def write_png(path, w, h, px):
    pngfile.write_png(path, w, h, pngfile.flat_rows(w, h, px))


def render(w, h, layers):
    """layers: list of (inside(x, y) -> bool, rgba); later layers paint over earlier ones."""
    px = []
    for y in range(h):
        for x in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    fx, fy = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
                    colour = None
                    for inside, rgba in layers:
                        if inside(fx, fy):
                            colour = rgba
                    if colour:
                        a = colour[3] / 255.0
                        for i in range(3):
                            acc[i] += colour[i] * a
                        acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha <= 0:
                px.append((0, 0, 0, 0))
            else:
                px.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha * 255)),))
    return px


def ring_rect(x0, y0, x1, y1, t):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1 and not (x0 + t < x < x1 - t and y0 + t < y < y1 - t)


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(ax, ay, bx, by, t):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        k = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - k * dx) ** 2 + (y - ay - k * dy) ** 2 <= (t / 2) ** 2
    return inside


def arc(cx, cy, r, t, start, end):
    """Counter-clockwise on screen from start to end degrees (0 = 3 o'clock)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > t / 2:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (a - start) % 360 <= (end - start) % 360
    return inside


def triangle(p, q, r):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
    def inside(x, y):
        s1, s2, s3 = side(p, q, x, y), side(q, r, x, y), side(r, p, x, y)
        return (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
    return inside


def dashed_square(x0, y0, x1, y1, t, dash):
    edge = ring_rect(x0, y0, x1, y1, t)
    return lambda x, y: edge(x, y) and int((x + y) / dash) % 2 == 0


def rotate_arrow(size, clockwise):
    c, r, t = size / 2, size * 0.3, size * 0.13
    if clockwise:
        body = arc(c, c, r, t, 150, 60)   # most of a circle, open at the top right
        tip = (c + r * math.cos(math.radians(60)), c - r * math.sin(math.radians(60)))
        head = triangle((tip[0] - t * 1.6, tip[1] - t * 0.6), (tip[0] + t * 1.4, tip[1] - t * 1.2),
                        (tip[0] + t * 0.2, tip[1] + t * 1.6))
    else:
        body = arc(c, c, r, t, 120, 30)
        tip = (c + r * math.cos(math.radians(120)), c - r * math.sin(math.radians(120)))
        head = triangle((tip[0] + t * 1.6, tip[1] - t * 0.6), (tip[0] - t * 1.4, tip[1] - t * 1.2),
                        (tip[0] - t * 0.2, tip[1] + t * 1.6))
    return [(body, WHITE), (head, WHITE)]


PNG = {}


def png(alias, size, layers):
    PNG[alias] = (size, layers)


# Proportion tiles (drawn centred in an 80 x 80 tile).
png("resources/icons/cropFree.png", 56, [(dashed_square(8, 8, 48, 48, 3, 6), WHITE)])
png("resources/icons/cropKeep.png", 56, [(ring_rect(6, 12, 50, 44, 3), WHITE), (box(20, 22, 36, 34), GREY)])
png("resources/icons/cropNew.png", 56, [(ring_rect(8, 8, 48, 48, 3), WHITE),
                                        (box(26, 17, 30, 39), WHITE), (box(17, 26, 39, 30), WHITE)])
# Quarter turns.
png("resources/icons/18/ic_rotate_right_white_18dp.png", 18, rotate_arrow(18, True))
png("resources/icons/18/ic_rotate_left_white_18dp.png", 18, rotate_arrow(18, False))
# The group page's tools.
png("styles/dark/resources/styles/dark/Geometry.png", 24,
    [(segment(7, 4, 17, 4, 2), WHITE), (segment(17, 4, 21, 20, 2), WHITE),
     (segment(21, 20, 3, 20, 2), WHITE), (segment(3, 20, 7, 4, 2), WHITE), (segment(12, 4, 12, 20, 1.5), GREY)])
png("resources/icons/28/fgExtract.png", 28,
    [(ring_rect(2, 2, 26, 26, 2), GREY), (disc(14, 10, 5), WHITE), (disc(14, 25, 9), WHITE)])
png("resources/icons/24/clipart.png", 24,
    [(ring_rect(2, 4, 22, 20, 2), WHITE), (triangle((4, 18), (10, 10), (15, 18)), WHITE), (disc(17, 9, 2.5), WHITE)])
png("styles/dark/resources/styles/dark/Vignette.png", 24,
    [(box(2, 4, 22, 20), WHITE), (disc(12, 12, 7), (40, 42, 46, 255))])
png("resources/icons/24/lut24.png", 24,
    [(ring_rect(3, 8, 15, 20, 2), WHITE), (segment(3, 8, 9, 3, 2), WHITE), (segment(15, 8, 21, 3, 2), WHITE),
     (segment(9, 3, 21, 3, 2), WHITE), (segment(21, 3, 21, 15, 2), WHITE), (segment(15, 20, 21, 15, 2), WHITE)])
png("resources/icons/24/baseline_blur_off_white_24dp.png", 24,
    [(disc(6 + 6 * (i % 3), 6 + 6 * (i // 3), 1.2 + 0.5 * ((i + 1) % 2)), WHITE) for i in range(9)]
    + [(segment(3, 3, 21, 21, 2), WHITE)])
png("resources/icons/24/24.png", 24,
    [(ring_rect(2, 2, 22, 22, 1.5), GREY)]
    + [(segment(3 + i * 2, 21 - 18 * (0.5 - 0.5 * math.cos(math.pi * i / 9)),
                5 + i * 2, 21 - 18 * (0.5 - 0.5 * math.cos(math.pi * (i + 1) / 9)), 2), WHITE) for i in range(9)])

CROP_SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
  <path fill="#dfe2e8" d="M6 2h2v14h14v2h-4v4h-2v-4H6V8H2V6h4zm4 4h6a2 2 0 0 1 2 2v6h-2V8h-6z"/>
</svg>
"""


def main():
    entries = []
    for alias, (size, layers) in sorted(PNG.items()):
        file = os.path.join(OUT, alias.replace("/", "_"))
        write_png(file, size, size, render(size, size, layers))
        entries.append((alias, "crop/" + os.path.basename(file)))
    svg = os.path.join(OUT, "crop.svg")
    with open(svg, "w") as f:
        f.write(CROP_SVG)

    lines = ["<!-- Written by scripts/make_crop_icons.py -->", "<RCC>", '    <qresource prefix="/">']
    for alias, file in entries:
        if not alias.startswith("styles/"):
            lines.append(f'        <file alias="{alias}">{file}</file>')
    lines.append("    </qresource>")
    lines.append('    <qresource prefix="/styles/dark">')
    for alias, file in entries:
        if alias.startswith("styles/"):
            lines.append(f'        <file alias="{alias[len("styles/dark/"):]}">{file}</file>')
    lines.append("    </qresource>")
    lines.append('    <qresource prefix="/svg">')
    lines.append('        <file alias="resources/icons/svg/crop.svg">crop/crop.svg</file>')
    lines.append("    </qresource>")
    lines.append("</RCC>")
    with open(os.path.join(ROOT, "crop.qrc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
