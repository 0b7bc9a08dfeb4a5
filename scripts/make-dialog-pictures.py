#!/usr/bin/env python3
"""Draws the placeholder pictures of the question dialog, the hint popups and the "new" badge.

Writes PNG files under tessaro/resources (listed in tessaro/resources/dialogs.qrc). Uses only the
standard library, so it runs anywhere: python3 scripts/make-dialog-pictures.py
"""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tessaro", "resources")

PANEL = (61, 63, 69, 255)
EDGE = (90, 93, 100, 255)
ORANGE = (255, 127, 0, 255)
WHITE = (240, 242, 245, 255)
GREY = (160, 163, 168, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def rounded(self, x0, y0, x1, y1, r, fill, edge):
        """Filled rectangle [x0, x1) x [y0, y1) with corner radius r and a 1 px edge."""
        def inside(x, y, shrink):
            cx = min(max(x, x0 + r), x1 - 1 - r)
            cy = min(max(y, y0 + r), y1 - 1 - r)
            return (x - cx) ** 2 + (y - cy) ** 2 <= (r - shrink) ** 2 + 0.5 and \
                x0 + shrink <= x < x1 - shrink and y0 + shrink <= y < y1 - shrink
        for y in range(y0, y1):
            for x in range(x0, x1):
                if inside(x, y, 1):
                    self.set(x, y, fill)
                elif inside(x, y, 0):
                    self.set(x, y, edge)

    def triangle_right(self, x0, tip_x, tip_y, half, fill):
        """A triangle whose base is the column x0 (tip_y - half .. tip_y + half) and whose tip
        is (tip_x, tip_y)."""
        length = tip_x - x0
        for x in range(x0, tip_x + 1):
            reach = half * (tip_x - x) / length
            for y in range(int(tip_y - reach), int(tip_y + reach) + 1):
                self.set(x, y, fill)

    def png(self, path):
        raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in self.px)
        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(raw, 9))
        data += chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


# Five-row block glyphs for the badge text.
GLYPHS = {
    "N": ["X..X", "XX.X", "X.XX", "X..X", "X..X"],
    "E": ["XXX", "X..", "XX.", "X..", "XXX"],
    "W": ["X...X", "X...X", "X.X.X", "XX.XX", "X...X"],
    "?": ["XXX", "..X", ".XX", "...", ".X."],
}


def text(canvas, x, y, word, scale, c):
    for ch in word:
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, mark in enumerate(row):
                if mark == "X":
                    canvas.rect(x + gx * scale, y + gy * scale,
                                x + (gx + 1) * scale, y + (gy + 1) * scale, c)
        x += (len(GLYPHS[ch][0]) + 1) * scale


def cross(canvas, c):
    n = canvas.w
    for i in range(4, n - 4):
        for d in (0, 1):
            canvas.set(i + d, i, c)
            canvas.set(n - 1 - i - d, i, c)


def main():
    dark = os.path.join(ROOT, "styles", "dark")

    popup = Canvas(40, 40)
    popup.rounded(0, 0, 40, 40, 6, PANEL, EDGE)
    popup.png(os.path.join(dark, "popup.png"))

    # The arrow lives in the 35 px right border; its tip touches the right edge 33 px below
    # the top, where the popup expects it.
    arrow = Canvas(80, 67)
    arrow.rounded(0, 0, 56, 67, 6, PANEL, EDGE)
    arrow.triangle_right(54, 79, 33, 12, PANEL)
    arrow.png(os.path.join(dark, "popupArrow.png"))

    for name, colour in (("closeIcon.png", GREY), ("closeIconHover.png", WHITE)):
        icon = Canvas(18, 18)
        cross(icon, colour)
        icon.png(os.path.join(dark, name))

    badge = Canvas(34, 15)
    badge.rounded(0, 0, 34, 15, 4, ORANGE, ORANGE)
    text(badge, 3, 2, "NEW", 2, WHITE)
    badge.png(os.path.join(dark, "new.png"))

    question = Canvas(36, 36)
    question.rounded(0, 0, 36, 36, 17, (52, 120, 200, 255), (40, 96, 170, 255))
    text(question, 9, 5, "?", 5, WHITE)
    question.png(os.path.join(ROOT, "icons", "36", "question.png"))


if __name__ == "__main__":
    main()
