#!/usr/bin/env python3
"""Draws the retouch group's pictures: two hub icons (24x24), the four region markers of the
brush tools (19x19) and the colour-picker button icon (18x18). Plain Python (zlib only):

    python3 scripts/make_retouch_pictures.py [output folder]

The marker sizes are fixed: the overlay centres them on region midpoints.
"""
import math
import os
import sys

import pngfile  # beside this script

SUPERSAMPLE = 4
WHITE = (255, 255, 255, 255)


def render(size, shade):
    """shade(x, y) -> (r, g, b, a) or None; supersampled, premultiplied average."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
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
            alpha = acc[3] / (n * n)
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(acc[i] / acc[3])) for i in range(3)) + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def marker(fill):
    """A round marker: a dark rim, a white ring and a coloured core."""
    def shade(x, y):
        d = math.hypot(x - 9.5, y - 9.5)
        if d <= 4.5:
            return fill
        if d <= 7.0:
            return WHITE
        if d <= 8.5:
            return (0, 0, 0, 170)
        return None
    return shade


def brush_icon(x, y):
    """Adjustment brush: a slanted handle with a round tip."""
    # Handle along the diagonal from (18, 4) to (10, 12).
    t = max(0.0, min(1.0, ((x - 18) * -8 + (y - 4) * 8) / 128.0))
    hx, hy = 18 - 8 * t, 4 + 8 * t
    if math.hypot(x - hx, y - hy) <= 1.6:
        return WHITE
    if math.hypot(x - 8, y - 15) <= 4.0:
        return WHITE
    return None


def radial_icon(x, y):
    """Radial filter: an ellipse outline with a dot in the middle."""
    e = math.hypot((x - 12) / 9.0, (y - 12) / 6.0)
    if 0.85 <= e <= 1.05:
        return WHITE
    if math.hypot(x - 12, y - 12) <= 2.0:
        return WHITE
    return None


def picker_icon(x, y):
    """Colour picker: a pipette from the upper right to the lower left."""
    t = max(0.0, min(1.0, ((x - 14) * -10 + (y - 4) * 10) / 200.0))
    px, py = 14 - 10 * t, 4 + 10 * t
    if math.hypot(x - px, y - py) <= 1.3:
        return WHITE
    if math.hypot(x - 14.5, y - 3.5) <= 2.6:
        return WHITE
    return None


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "tessaro", "resources", "retouch")
    os.makedirs(out, exist_ok=True)
    pictures = {
        "correction.png": (24, brush_icon),
        "Healing-brush.png": (24, radial_icon),
        "spotPickerActive.png": (19, marker((40, 160, 255, 255))),
        "spotPickerNoActive.png": (19, marker((120, 120, 120, 255))),
        "spotPickerNormal.png": (19, marker((255, 255, 255, 255))),
        "spotPickerUnder.png": (19, marker((255, 200, 40, 255))),
        "ic_colorize_white_18dp.png": (18, picker_icon),
    }
    for name, (size, shade) in pictures.items():
        pngfile.write_png(os.path.join(out, name), size, size, render(size, shade))


if __name__ == "__main__":
    main()
