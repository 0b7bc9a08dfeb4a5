#!/usr/bin/env python3
"""Draws the pictures of the notices (extensions page, update notice, news buttons) and writes the
resource list that bundles them.

Run from anywhere:  python3 scripts/make_notice_pictures.py
It rewrites tessaro/resources/notices/ and tessaro/resources/notices.qrc. Standard library only;
the drawing helpers come from make_style_pictures.py.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_style_pictures import Canvas, circle, rounded_rect, segment, union  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                     "tessaro", "resources"))
OUT = os.path.join(ROOT, "notices")

WHITE = (240, 242, 245, 255)
LIGHT = (228, 228, 228, 255)
RED = (204, 78, 78, 255)
GREY = (120, 124, 130, 255)
PALE = (200, 204, 210, 255)

ENTRIES = []  # (alias under /resources, file under resources/)


def save(canvas, folder, name):
    rel = os.path.join("notices", folder, name) if folder else os.path.join("notices", name)
    canvas.save(os.path.join(ROOT, rel))
    alias = {"PluginWidget": "PluginWidget/", "updateWidget2": "updateWidget2/",
             "styles": "styles/dark/", "icons": "icons/"}[folder] + name
    ENTRIES.append((alias, rel.replace(os.sep, "/")))


def arrow(name, pointing_right):
    c = Canvas(42, 42)
    if pointing_right:
        shape = union(segment(18, 14, 25, 21, 2.6), segment(25, 21, 18, 28, 2.6))
    else:
        shape = union(segment(24, 14, 17, 21, 2.6), segment(17, 21, 24, 28, 2.6))
    c.paint(shape, WHITE)
    save(c, "PluginWidget", name)


def plugin_widget():
    arrow("arrowNext.png", True)
    arrow("arrowBack.png", False)

    c = Canvas(16, 16)  # open: a window with an arrow out of it
    c.paint(rounded_rect(2, 4, 12, 14, 1.5), WHITE)
    c.paint(rounded_rect(3.5, 6.5, 10.5, 12.5, 0.5), (80, 88, 100, 255))
    c.paint(union(segment(8, 8, 14, 2, 1.6), segment(10, 2, 14, 2, 1.6), segment(14, 2, 14, 6, 1.6)), WHITE)
    save(c, "PluginWidget", "open.png")

    c = Canvas(16, 16)  # buy: a basket
    c.paint(union(segment(1, 3, 4, 3, 1.6), segment(4, 3, 6, 10, 1.6), segment(6, 10, 13, 10, 1.6),
                  segment(13, 10, 14.5, 5, 1.6), segment(14.5, 5, 4.8, 5, 1.6)), WHITE)
    c.paint(union(circle(7, 13.2, 1.4), circle(12, 13.2, 1.4)), WHITE)
    save(c, "PluginWidget", "iconBuy.png")

    c = Canvas(54, 54)  # sale: a ribbon across the top-right corner
    c.paint(lambda x, y: -1.0 if 12 <= x - y <= 34 else 1.0, RED)
    save(c, "PluginWidget", "sale.png")

    for name, colour in (("page.png", GREY), ("pageHover.png", PALE)):
        c = Canvas(10, 10)
        c.paint(circle(5, 5, 4), colour)
        save(c, "PluginWidget", name)


def update_widget():
    for name, colour in (("CloseBtnNormal.png", GREY), ("CloseBtnHover.png", WHITE)):
        c = Canvas(12, 12)
        c.paint(union(segment(2, 2, 10, 10, 1.8), segment(10, 2, 2, 10, 1.8)), colour)
        save(c, "updateWidget2", name)


def misc():
    save(Canvas(4, 4), "styles", "opacity.png")  # fully transparent
    c = Canvas(24, 24)  # web upload: a globe with an arrow
    c.paint(lambda x, y: abs(((x - 11) ** 2 + (y - 13) ** 2) ** 0.5 - 8) - 1, LIGHT)
    c.paint(union(segment(3, 13, 19, 13, 1.4), segment(11, 5, 11, 21, 1.4)), LIGHT)
    c.paint(union(segment(19, 9, 19, 1.5, 2), segment(16, 4.5, 19, 1.5, 2), segment(22, 4.5, 19, 1.5, 2)), LIGHT)
    save(c, "icons", "309-web_upload.png")


def write_qrc():
    lines = ["<!-- Written by scripts/make_notice_pictures.py -->", "<RCC>",
             '    <qresource prefix="/resources">']
    for alias, rel in sorted(ENTRIES):
        lines.append(f'        <file alias="{alias}">{rel}</file>')
    lines += ["    </qresource>", "</RCC>", ""]
    with open(os.path.join(ROOT, "notices.qrc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    plugin_widget()
    update_widget()
    misc()
    write_qrc()
