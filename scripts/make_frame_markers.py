#!/usr/bin/env python3
"""Draws the canvas frame pictures: the corner/edge marker, the rotate-handle marker and the
rotate cursor. Plain Python (zlib only), so the pictures can be remade anywhere:

    python3 scripts/make_frame_markers.py [output folder]

The sizes are fixed (10x10, 15x15, 24x24): the frame's hit distances and marker offsets are
measured against them.
"""
import math
import os
import sys

import pngfile  # beside this script

SUPERSAMPLE = 4


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) or None at a sub-pixel position; averaged per pixel with
    premultiplied alpha."""
    rows = []
    n = SUPERSAMPLE
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(n):
                for sx in range(n):
                    c = shade(px + (sx + 0.5) / n, py + (sy + 0.5) / n)
                    if c is None:
                        continue
                    a = c[3] / 255.0
                    acc[0] += c[0] * a
                    acc[1] += c[1] * a
                    acc[2] += c[2] * a
                    acc[3] += a
            count = n * n
            alpha = acc[3] / count
            if alpha <= 0:
                row.append((0, 0, 0, 0))
                continue
            row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                        round(alpha * 255)))
        rows.append(row)
    return rows


DARK = (50, 50, 50, 230)
LIGHT = (255, 255, 255, 255)


def frame_marker(x, y):
    # A white square with a dark one-pixel rim, filling the whole 10x10 picture.
    if x < 1 or y < 1 or x > 9 or y > 9:
        return DARK
    return LIGHT


def rotate_marker(x, y):
    # A white disc with a dark rim, centred on the picture.
    d = math.hypot(x - 7.5, y - 7.5)
    if d <= 5.5:
        return LIGHT
    if d <= 7.0:
        return DARK
    return None


def rotate_arrow(x, y):
    # A ring open at the upper right with an arrowhead at one end, pointing clockwise: black
    # with a white outline, readable on light and dark photos.
    cx, cy, radius = 12.0, 12.5, 6.5
    gap_from, gap_to = 25.0, 100.0  # degrees, counter-clockwise from east
    dx, dy = x - cx, y - cy
    d = math.hypot(dx, dy)
    angle = math.degrees(math.atan2(-dy, dx)) % 360.0

    def in_ring(half):
        return abs(d - radius) <= half and not (gap_from < angle < gap_to)

    phi = math.radians(gap_to)
    end = (cx + radius * math.cos(phi), cy - radius * math.sin(phi))
    direction = (math.sin(phi), math.cos(phi))  # clockwise tangent on screen
    normal = (math.cos(phi), -math.sin(phi))
    tip = (end[0] + direction[0] * 5.0, end[1] + direction[1] * 5.0)
    base = (end[0] - direction[0] * 0.5, end[1] - direction[1] * 0.5)
    base1 = (base[0] + normal[0] * 4.0, base[1] + normal[1] * 4.0)
    base2 = (base[0] - normal[0] * 4.0, base[1] - normal[1] * 4.0)

    def in_triangle(grow):
        pts = [tip, base1, base2]
        ccx = sum(p[0] for p in pts) / 3
        ccy = sum(p[1] for p in pts) / 3
        pts = [(ccx + (p[0] - ccx) * grow, ccy + (p[1] - ccy) * grow) for p in pts]

        def side(a, b):
            return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

        s = (side(pts[0], pts[1]), side(pts[1], pts[2]), side(pts[2], pts[0]))
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)

    if in_ring(1.0) or in_triangle(1.0):
        return (0, 0, 0, 255)
    if in_ring(2.2) or in_triangle(1.5):
        return (255, 255, 255, 255)
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tessaro", "resources", "icons")
    os.makedirs(out, exist_ok=True)
    for name, size, shade in (("frameMarker.png", 10, frame_marker),
                              ("frameRotateMarker.png", 15, rotate_marker),
                              ("rotateArrow.png", 24, rotate_arrow)):
        pngfile.write_png(os.path.join(out, name), size, size, render(size, size, shade))


if __name__ == "__main__":
    main()
