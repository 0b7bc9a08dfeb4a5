#!/usr/bin/env python3
"""Draws the placeholder pictures of the application shell and writes the resource list that
bundles them.

- the dark style sheet's shell pictures (menus, tabs, check boxes, scroll bars, frames, named
  panels and buttons) into tessaro/resources/styles/dark/;
- the icons the main window, mode bar and view bar forms name (paths spelled as the forms spell
  them, e.g. "18/effects.PNG") into tessaro/resources/shell/, plus the window icon;
- the splash screen's logo and four picture pairs into tessaro/data/splash/.

Run from anywhere:  python3 scripts/make_shell_pictures.py
It rewrites tessaro/resources/shell.qrc. Only the standard library is used; the drawing helpers
come from make_style_pictures.py beside this script.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_style_pictures as msp  # noqa: E402
from make_style_pictures import (Canvas, rounded_rect, side_rounded_rect, ring_of, circle,  # noqa: E402
                                 segment, union, arc, hsl, lerp)

ROOT = msp.ROOT  # tessaro/resources
DARK = msp.DARK
SHELL = os.path.join(ROOT, "shell")
SPLASH = os.path.normpath(os.path.join(ROOT, os.pardir, "data", "splash"))

EDGE = msp.EDGE
BTN = msp.BTN
ACCENT = msp.ACCENT
LIGHT = msp.LIGHT
TRACK = msp.TRACK
WHITE = (255, 255, 255, 255)
ORANGE = (251, 146, 9, 255)
MENU = (41, 43, 46, 255)

written = []  # (resource path, file path relative to ROOT)


def save(canvas, folder, name, resource):
    path = os.path.join(folder, name)
    canvas.save(path)
    written.append((resource, os.path.relpath(path, ROOT)))


def dark(canvas, name):
    save(canvas, DARK, name, "/styles/dark/resources/styles/dark/" + name)


def text_file(folder, name, resource, text):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    written.append((resource, os.path.relpath(path, ROOT)))


def frame(w, h, r, fill, edge=EDGE, shape=None):
    return msp.frame(w, h, r, fill, edge, shape)


def rect(x0, y0, x1, y1):
    return rounded_rect(x0, y0, x1, y1, 0)


def triangle(ax, ay, bx, by, cx, cy):
    def sdf(x, y):
        def side(px, py, qx, qy):
            return (qx - px) * (y - py) - (qy - py) * (x - px)
        d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
        inside = (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
        return -1.0 if inside else 1.0
    return sdf


def chevron(cx, cy, size, direction, width=1.6):
    """An open arrow head pointing left, right, up or down."""
    s = size
    if direction == "left":
        return union(segment(cx + s / 2, cy - s, cx - s / 2, cy, width), segment(cx - s / 2, cy, cx + s / 2, cy + s, width))
    if direction == "right":
        return union(segment(cx - s / 2, cy - s, cx + s / 2, cy, width), segment(cx + s / 2, cy, cx - s / 2, cy + s, width))
    if direction == "up":
        return union(segment(cx - s, cy + s / 2, cx, cy - s / 2, width), segment(cx, cy - s / 2, cx + s, cy + s / 2, width))
    return union(segment(cx - s, cy - s / 2, cx, cy + s / 2, width), segment(cx, cy + s / 2, cx + s, cy - s / 2, width))


# ---------------------------------------------------------------- style sheet pictures

def menus_and_frames():
    c = Canvas(12, 12)
    c.paint(rect(0, 0, 12, 12), MENU)
    c.paint(rect(0, 11, 12, 12), EDGE)
    dark(c, "menuBg.png")
    dark(frame(12, 12, 3, MENU, edge=(71, 73, 78, 255)), "menuColor.png")
    dark(frame(12, 12, 3, (0, 0, 0, 0), edge=(71, 73, 78, 255)), "frame.png")
    dark(frame(12, 12, 3, (66, 60, 52, 255), edge=(255, 127, 0, 160)), "infofFame.png")
    c = Canvas(12, 2)
    c.paint(rect(0, 0, 12, 1), (34, 36, 40, 255))
    c.paint(rect(0, 1, 12, 2), (71, 73, 78, 255))
    dark(c, "separator.png")
    c = Canvas(6, 6)
    c.paint(rect(0, 0, 6, 6), (49, 51, 55, 255))
    c.paint(rect(2, 1, 4, 5), (71, 73, 78, 255))
    dark(c, "mainWindowBg.png")
    dark(frame(16, 16, 5, (36, 38, 42, 240), edge=(71, 73, 78, 255)), "darkWidgetBg.png")
    dark(frame(16, 16, 5, (45, 47, 52, 250), edge=ORANGE), "tutorialPanelBg.png")


def indicators():
    box = {"Normal": (BTN["Normal"], None), "Hover": (BTN["Hover"], None),
           "Pressed": (BTN["Pressed"], None), "PressedActive": (ACCENT["Normal"], WHITE),
           "PressedActiveHover": (ACCENT["Hover"], WHITE)}
    for state, (fill, mark) in box.items():
        c = Canvas(18, 18)
        body = rounded_rect(2.5, 2.5, 15.5, 15.5, 3)
        c.paint(body, fill)
        c.paint(ring_of(body, 1.0), EDGE)
        if mark:
            c.paint(union(segment(5.5, 9.5, 8, 12, 1.8), segment(8, 12, 12.5, 6, 1.8)), mark)
        dark(c, "checkBox%s.png" % state)
        c = Canvas(18, 18)
        c.paint(circle(9, 9, 6.5), fill)
        c.paint(ring_of(circle(9, 9, 6.5), 1.0), EDGE)
        if mark:
            c.paint(circle(9, 9, 2.6), mark)
        dark(c, "radioButton%s.png" % state)


def tabs():
    fills = {"Normal": BTN["Normal"], "Hover": BTN["Hover"], "Pressed": BTN["Pressed"],
             "Active": ACCENT["Normal"], "ActiveHover": ACCENT["Hover"], "ActivePressed": ACCENT["Pressed"]}
    for state, fill in fills.items():
        shape = lambda x, y: rounded_rect(0.5, 0.5, 23.5, 26, 4)(x, y)
        dark(frame(24, 21, 4, fill, shape=shape), "tab%s.png" % state)
    dark(frame(12, 12, 3, (61, 63, 69, 255), edge=(71, 73, 78, 255)), "tabFrame.png")


def scroll_bars():
    for prefix, thick in (("", 22), ("View", 18)):
        # vertical
        c = Canvas(thick, 12)
        c.paint(rect(0, 0, thick, 12), TRACK)
        dark(c, "v%sScrollBg.png" % prefix)
        c = Canvas(12, thick)
        c.paint(rect(0, 0, 12, thick), TRACK)
        dark(c, "h%sScrollBg.png" % prefix)
        for state, fill in (("", BTN["Normal"]), ("Hover", BTN["Hover"])):
            c = Canvas(thick, 12)
            c.paint(rounded_rect(4.5, 0.5, thick - 4.5, 11.5, (thick - 9) / 2), fill)
            dark(c, "v%sScrollHandle%s.png" % (prefix, state))
            c = Canvas(12, thick)
            c.paint(rounded_rect(0.5, 4.5, 11.5, thick - 4.5, (thick - 9) / 2), fill)
            dark(c, "h%sScrollHandle%s.png" % (prefix, state))
    for name, w, h, direction in (("vScrollUp.png", 22, 21, "up"), ("vScrollDown.png", 22, 23, "down"),
                                  ("hScrollLeft.png", 21, 22, "left"), ("hScrollRight.png", 23, 22, "right")):
        c = Canvas(w, h)
        c.paint(rect(0, 0, w, h), TRACK)
        c.paint(chevron(w / 2, h / 2, 3, direction), LIGHT)
        dark(c, name)


def buttons():
    for state, cross in (("Normal", (170, 173, 179, 255)), ("Hover", (240, 242, 245, 255))):
        c = Canvas(20, 20)
        c.paint(union(segment(6, 6, 14, 14, 1.8), segment(14, 6, 6, 14, 1.8)), cross)
        dark(c, "closeButton%s.png" % state)
    for state in ("Normal", "Hover"):
        dark(frame(20, 20, 4, ORANGE if state == "Normal" else (255, 170, 60, 255)), "tutorialBegin%s.png" % state)
    for name, hue in (("socVk", 215), ("socYt", 0)):
        for state, light in (("Normal", 0.45), ("Hover", 0.58)):
            c = Canvas(32, 32)
            c.paint(circle(16, 16, 14), hsl(hue, 0.7, light))
            if name == "socYt":
                c.paint(triangle(12, 10, 12, 22, 22, 16), WHITE)
            else:
                c.paint(union(segment(10, 11, 14, 21, 2.2), segment(14, 21, 18, 11, 2.2), segment(20, 11, 20, 21, 2.2)), WHITE)
            dark(c, "%s%s.png" % (name, state))

    def star(fill, outline):
        c = Canvas(20, 20)
        pts = []
        for i in range(10):
            r = 8.5 if i % 2 == 0 else 3.8
            a = math.radians(-90 + 36 * i)
            pts.append((10 + r * math.cos(a), 10.5 + r * math.sin(a)))
        for i in range(10):
            c.paint(triangle(10, 10.5, *pts[i], *pts[(i + 1) % 10]), fill)
            c.paint(segment(*pts[i], *pts[(i + 1) % 10], 1.0), outline)
        return c
    dark(star((0, 0, 0, 0), (170, 173, 179, 255)), "favorNormal.png")
    dark(star((0, 0, 0, 0), (240, 242, 245, 255)), "favorHover.png")
    dark(star(ORANGE, ORANGE), "favorActive.png")

    shapes = {"Left": (True, False), "": (False, False), "Right": (False, True)}
    fills = {"Normal": BTN["Normal"], "Hover": BTN["Hover"], "Pressed": BTN["Pressed"],
             "Checked": ACCENT["Normal"], "NoActive": BTN["NoActive"]}
    for part, (left, right) in shapes.items():
        for state, fill in fills.items():
            if state == "Checked" and part:
                continue
            shape = side_rounded_rect(0.5, 0.5, 36.5, 35.5, 5, left, right)
            c = frame(37, 36, 5, fill, shape=shape)
            glyph = LIGHT if state != "NoActive" else (149, 151, 156, 255)
            if part == "Left":
                c.paint(chevron(18, 18, 4, "left", 2.0), glyph)
            elif part == "Right":
                c.paint(chevron(19, 18, 4, "right", 2.0), glyph)
            else:
                for k in range(3):
                    c.paint(rounded_rect(9 + 7 * k, 13, 14 + 7 * k, 23, 1), glyph)
            dark(c, "fileBtn%s%s.png" % (part, state))
    for name, direction in (("previewBack", "left"), ("previewNext", "right")):
        for state, fill in (("Normal", (30, 32, 35, 200)), ("Hover", (60, 63, 69, 230))):
            c = Canvas(24, 60)
            c.paint(rounded_rect(0.5, 0.5, 23.5, 59.5, 4), fill)
            c.paint(chevron(12, 30, 5, direction, 2.2), LIGHT)
            dark(c, "%s%s.png" % (name, state))
    for state, fill in (("Normal", BTN["Normal"]), ("Hover", BTN["Hover"]), ("Down", BTN["Pressed"])):
        c = frame(24, 24, 7, fill, edge=(95, 99, 108, 255))
        dark(c, "ButtonPack%s.png" % state)


def panels():
    text_file(DARK, "MediaWidgetArrowBg.svg", "/styles/dark/resources/styles/dark/MediaWidgetArrowBg.svg",
              '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60" viewBox="0 0 120 60">\n'
              '  <rect x="0.5" y="0.5" width="96" height="59" rx="8" fill="#3d3f45" stroke="#fb9209"/>\n'
              '  <path d="M96.5 18 L118 30 L96.5 42 Z" fill="#3d3f45" stroke="#fb9209"/>\n'
              '  <rect x="94" y="19" width="3" height="22" fill="#3d3f45"/>\n'
              '</svg>\n')
    c = Canvas(60, 44)
    c.paint(rounded_rect(0.5, 0.5, 59.5, 43.5, 10), lambda x, y: lerp((70, 74, 82, 255), (45, 47, 52, 255), y / 44.0))
    c.paint(ring_of(rounded_rect(0.5, 0.5, 59.5, 43.5, 10), 1.0), ORANGE)
    save(c, SHELL, "titleLabel.png", "/resources/titleLabel.png")


# ---------------------------------------------------------------- form icons

def icon_canvas(size):
    return Canvas(size, size)


def glyph(size, shapes, color=WHITE):
    """Shapes are drawn in a 24-unit box, scaled to the icon size."""
    c = icon_canvas(size)
    k = size / 24.0

    def scaled(sdf):
        return lambda x, y: sdf(x / k, y / k) * k
    for s in shapes:
        if isinstance(s, tuple):
            c.paint(scaled(s[0]), s[1])
        else:
            c.paint(scaled(s), color)
    return c


def ring(cx, cy, r, w=2):
    return ring_of(circle(cx, cy, r), w)


def box(x0, y0, x1, y1, w=2):
    return ring_of(rounded_rect(x0, y0, x1, y1, 2), w)


GLYPHS = {
    "open": [box(3, 6, 21, 19), rect(3, 4, 10, 7)],
    "save": [box(4, 4, 20, 20), rect(8, 4, 16, 9), rect(7, 13, 17, 20)],
    "print": [box(3, 9, 21, 17), rect(7, 3, 17, 9), rect(7, 15, 17, 21)],
    "wallpaper": [box(3, 4, 21, 20), triangle(5, 18, 11, 10, 16, 18), circle(16, 9, 2)],
    "photo_size": [box(3, 5, 21, 19), rect(12, 12, 21, 19)],
    "rotate_right": [arc(12, 13, 6.5, 2, -60, 200), triangle(15, 4, 20, 7, 15, 11)],
    "rotate_left": [arc(12, 13, 6.5, 2, -20, 240), triangle(9, 4, 4, 7, 9, 11)],
    "geometry": [box(4, 4, 20, 20), segment(4, 12, 20, 12, 1.5), segment(12, 4, 12, 20, 1.5)],
    "fgextract": [ring(12, 9, 4), segment(5, 20, 12, 14, 2), segment(12, 14, 19, 20, 2)],
    "clipart": [box(4, 4, 20, 20), circle(9, 9, 2), triangle(6, 18, 12, 11, 18, 18)],
    "vignette": [box(3, 3, 21, 21), ring(12, 12, 6, 3)],
    "lut": [box(4, 4, 20, 20), segment(4, 12, 20, 12, 1.5), segment(12, 4, 12, 20, 1.5), rect(4, 4, 12, 12)],
    "blur_off": [circle(7, 7, 1.5), circle(12, 7, 1.5), circle(17, 7, 1.5), circle(7, 12, 1.5),
                 circle(17, 17, 1.5), segment(4, 4, 20, 20, 1.8)],
    "curves": [box(3, 3, 21, 21, 1.5), segment(5, 19, 10, 14, 2), segment(10, 14, 14, 10, 2), segment(14, 10, 19, 5, 2)],
    "effects": [ring(12, 12, 7), circle(12, 12, 3)],
    "label": [segment(6, 5, 18, 5, 2.4), segment(12, 5, 12, 19, 2.4)],
    "stickers": [rounded_rect(4, 4, 20, 20, 4), (triangle(13, 20, 20, 13, 13, 13), (90, 93, 100, 255))],
    "glamour": [circle(12, 10, 5), segment(6, 20, 18, 20, 2)],
    "plastic_face": [ring(12, 12, 8), circle(9, 10, 1.2), circle(15, 10, 1.2), arc(12, 13, 4, 1.5, 200, 340)],
    "healing": [rounded_rect(3, 9, 21, 15, 3), rect(9, 9, 15, 15)],
    "red_eye": [ring_of(lambda x, y: math.hypot((x - 12) / 9, (y - 12) / 5) - 1, 0.25), circle(12, 12, 2.5)],
    "stamp": [rect(9, 3, 15, 11), rounded_rect(4, 11, 20, 16, 2), rect(5, 18, 19, 20)],
    "patch": [box(4, 4, 14, 14), box(10, 10, 20, 20)],
    "coloring": [segment(6, 18, 16, 8, 3), circle(18, 6, 2.5), circle(5, 19, 2)],
    "correction": [ring(12, 12, 7, 3), circle(12, 12, 2)],
    "graduated": [box(3, 3, 21, 21, 1.5), rect(3, 3, 21, 10)],
    "radial": [box(3, 3, 21, 21, 1.5), ring(12, 12, 5)],
    "sunrays": [circle(12, 12, 4)] + [segment(12 + 6 * math.cos(a), 12 + 6 * math.sin(a),
                                              12 + 9 * math.cos(a), 12 + 9 * math.sin(a), 1.6)
                                      for a in [i * math.pi / 4 for i in range(8)]],
    "tonality": [ring(12, 12, 8), lambda x, y: -1.0 if x < 12 and math.hypot(x - 12, y - 12) < 8 else 1.0],
    "grain": [circle(6 + 6 * (i % 3), 6 + 6 * (i // 3), 1.4) for i in range(9)],
    "100": [segment(6, 8, 8, 6, 1.6), segment(8, 6, 8, 18, 1.6), ring(13, 12, 3, 1.6), ring(19, 12, 3, 1.6)],
    "tutorial": [box(4, 4, 20, 20), triangle(10, 8, 10, 16, 16, 12)],
    "support": [ring(12, 12, 8, 2), ring(12, 12, 4, 2)],
    "improvements": [circle(12, 12, 4), arc(12, 12, 8, 2, 20, 160), arc(12, 12, 8, 2, 200, 340)],
    "composition": [box(4, 4, 20, 20), segment(9.5, 4, 9.5, 20, 1.3), segment(14.5, 4, 14.5, 20, 1.3),
                    segment(4, 9.5, 20, 9.5, 1.3), segment(4, 14.5, 20, 14.5, 1.3)],
    "retouch": [segment(5, 19, 15, 9, 3), triangle(15, 5, 19, 9, 13, 11)],
    "plugin": [rect(5, 9, 19, 19), rect(8, 4, 10, 9), rect(14, 4, 16, 9)],
    "fit": [chevron(7, 7, 2.5, "left", 1.6), box(4, 4, 20, 20, 1.6), rect(8, 8, 16, 16)],
    "undo": [arc(12, 14, 6, 2, 0, 180), triangle(2, 14, 10, 14, 6, 19)],
    "redo": [arc(12, 14, 6, 2, 0, 180), triangle(14, 14, 22, 14, 18, 19)],
    "reset": [arc(12, 12, 7, 2, -40, 270), triangle(17, 3, 21, 9, 14, 9)],
    "zoom_in": [ring(10, 10, 6), segment(14.5, 14.5, 20, 20, 2.5), segment(7, 10, 13, 10, 1.6), segment(10, 7, 10, 13, 1.6)],
    "zoom_out": [ring(10, 10, 6), segment(14.5, 14.5, 20, 20, 2.5), segment(7, 10, 13, 10, 1.6)],
    "fit_zoom": [box(4, 4, 20, 20, 1.6), chevron(12, 8, 3, "up", 1.6), chevron(12, 16, 3, "down", 1.6)],
    "view_original": [ring_of(lambda x, y: math.hypot((x - 12) / 9, (y - 12) / 5.5) - 1, 0.25), circle(12, 12, 2.5)],
    "compare": [box(3, 5, 21, 19, 1.6), rect(11, 5, 13, 19), rect(3, 5, 12, 19)],
}

ICONS = [
    # resource path, glyph, size
    ("/resources/icons/18/open.png", "open", 18),
    ("/resources/icons/18/save.png", "save", 18),
    ("/resources/icons/18/baseline_photo_size_select_large_white_18dp.png", "photo_size", 18),
    ("/resources/icons/18/print.png", "print", 18),
    ("/resources/icons/18/wallpaper.png", "wallpaper", 18),
    ("/resources/icons/18/Geometry.png", "geometry", 18),
    ("/resources/icons/28/fgExtract.png", "fgextract", 28),
    ("/resources/icons/18/clipart.png", "clipart", 18),
    ("/resources/icons/18/Vignette.png", "vignette", 18),
    ("/resources/icons/18/lut18.png", "lut", 18),
    ("/resources/icons/24/baseline_blur_off_white_24dp.png", "blur_off", 24),
    ("/resources/icons/18/18.png", "curves", 18),
    ("/resources/icons/18/effects.PNG", "effects", 18),
    ("/resources/icons/18/label.PNG", "label", 18),
    ("/resources/icons/16/STIKERS.png", "stickers", 16),
    ("/resources/icons/18/ic_rotate_right_white_18dp.png", "rotate_right", 18),
    ("/resources/icons/18/ic_rotate_left_white_18dp.png", "rotate_left", 18),
    ("/resources/icons/18/glamour.png", "glamour", 18),
    ("/resources/icons/18/plasticFace.png", "plastic_face", 18),
    ("/resources/icons/18/ic_healing_white_24dp.PNG", "healing", 18),
    ("/resources/icons/18/baseline_remove_red_eye_white_18dp.png", "red_eye", 18),
    ("/resources/icons/18/stamp.PNG", "stamp", 18),
    ("/resources/icons/18/patch.png", "patch", 18),
    ("/resources/icons/18/coloring.png", "coloring", 18),
    ("/resources/icons/18/correction.PNG", "correction", 18),
    ("/resources/icons/18/graduated.PNG", "graduated", 18),
    ("/resources/icons/18/Healing-brush.PNG", "radial", 18),
    ("/resources/icons/18/sunRays.png", "sunrays", 18),
    ("/resources/icons/18/ic_tonality_white_24dp_1x.PNG", "tonality", 18),
    ("/resources/icons/18/ic_grain_white_24dp.PNG", "grain", 18),
    ("/resources/icons/18/11.png", "100", 18),
    ("/resources/icons/18/tutorial.png", "tutorial", 18),
    ("/resources/icons/18/support.png", "support", 18),
    ("/resources/icons/24/improvements.png", "improvements", 24),
    ("/resources/icons/24/composition.png", "composition", 24),
    ("/resources/icons/24/retouch.png", "retouch", 24),
    ("/resources/icons/24/effects.png", "effects", 24),
    ("/resources/icons/24/label.png", "label", 24),
    ("/resources/icons/24/plugin.png", "plugin", 24),
    ("/resources/icons/24/save.png", "save", 24),
    ("/resources/icons/24/print.png", "print", 24),
    ("/resources/icons/fit.png", "fit", 21),
    ("/styles/dark/resources/styles/dark/Undo.png", "undo", 18),
    ("/styles/dark/resources/styles/dark/Redo.png", "redo", 18),
    ("/styles/dark/resources/styles/dark/Reset.png", "reset", 18),
    ("/styles/dark/resources/styles/dark/Zoom In.png", "zoom_in", 18),
    ("/styles/dark/resources/styles/dark/Zoom out.png", "zoom_out", 18),
    ("/styles/dark/resources/styles/dark/Fit Zoom.png", "fit_zoom", 18),
    ("/styles/dark/resources/styles/dark/View-original.png", "view_original", 18),
    ("/styles/dark/resources/styles/dark/Compare Image.png", "compare", 18),
]


def icons():
    for resource, name, size in ICONS:
        c = glyph(size, GLYPHS[name])
        if resource.startswith("/styles/dark/"):
            dark(c, os.path.basename(resource))
        else:
            rel = resource[len("/resources/"):]
            save(c, os.path.join(SHELL, os.path.dirname(rel)), os.path.basename(rel), resource)
    # "100 %" of the view bar: a 20 x 12 picture.
    c = Canvas(20, 12)
    c.paint(union(segment(2, 3, 4, 1.5, 1.4), segment(4, 1.5, 4, 10.5, 1.4)), WHITE)
    c.paint(ring_of(rounded_rect(7, 1.5, 12, 10.5, 2.5), 1.4), WHITE)
    c.paint(ring_of(rounded_rect(14, 1.5, 19, 10.5, 2.5), 1.4), WHITE)
    save(c, os.path.join(SHELL, "icons"), "100.png", "/resources/icons/100.png")

    svg_dir = os.path.join(SHELL, "svg")
    text_file(svg_dir, "crop.svg", "/svg/resources/icons/svg/crop.svg",
              '<svg xmlns="http://www.w3.org/2000/svg" width="18" height="18" viewBox="0 0 24 24">\n'
              '  <path d="M6 2 V18 H22 M2 6 H18 V22" fill="none" stroke="#ffffff" stroke-width="2"/>\n'
              '</svg>\n')
    text_file(svg_dir, "batch.svg", "/svg/resources/icons/svg/batch.svg",
              '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n'
              '  <rect x="7" y="3" width="14" height="12" rx="1.5" fill="none" stroke="#ffffff" stroke-width="1.6"/>\n'
              '  <rect x="3" y="8" width="14" height="12" rx="1.5" fill="#3d3f45" stroke="#ffffff" stroke-width="1.6"/>\n'
              '</svg>\n')
    window_icon()


def window_icon():
    """The window icon as a 32 x 32, 32-bit ICO (a DIB with an empty AND mask)."""
    c = Canvas(32, 32)
    c.paint(rounded_rect(1, 1, 31, 31, 7), lambda x, y: lerp((251, 146, 9, 255), (200, 80, 20, 255), y / 32.0))
    c.paint(ring_of(circle(16, 16, 8), 3), WHITE)
    c.paint(circle(16, 16, 3), WHITE)
    pixels = bytearray()
    for y in range(31, -1, -1):
        for x in range(32):
            r, g, b, a = c.px[y * 32 + x]
            if a > 0:
                r, g, b = r / a, g / a, b / a
            pixels += bytes(max(0, min(255, int(round(v * 255)))) for v in (b, g, r, a))
    mask = bytes(4 * 32)
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + bytes(pixels) + mask
    data = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image), 22) + image
    os.makedirs(SHELL, exist_ok=True)
    path = os.path.join(SHELL, "icon.ico")
    with open(path, "wb") as f:
        f.write(data)
    written.append(("/resources/icon.ico", os.path.relpath(path, ROOT)))


# ---------------------------------------------------------------- splash pictures

def write_rgb_png(path, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw += bytes(pixel(x, y))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def splash():
    """Four pairs: an old faded print (n_0) and the same scene restored in colour (n_1)."""
    w, h = 700, 467
    scenes = [(28, 205, 110), (200, 30, 140), (120, 45, 95), (330, 190, 60)]
    for n, (sky_hue, hill_hue, sun_x) in enumerate(scenes, start=1):
        def colour(x, y):
            horizon = 300 + 30 * math.sin(x / 90.0 + n) + 12 * math.sin(x / 23.0)
            if y > horizon:
                t = (y - horizon) / (h - horizon + 1)
                return hsl(hill_hue, 0.45, 0.32 - 0.18 * t)[:3]
            if math.hypot(x - sun_x * 5, y - 150) < 46:
                return (250, 226, 150)
            t = y / 300.0
            return hsl(sky_hue, 0.55, 0.75 - 0.3 * t)[:3]

        def restored(x, y):
            return colour(x, y)

        def faded(x, y):
            r, g, b = colour(x, y)
            lum = 0.3 * r + 0.59 * g + 0.11 * b
            grain = ((x * 7919 + y * 104729 + n * 31) % 23) - 11
            v = 70 + lum * 0.55 + grain
            edge = min(x, y, w - 1 - x, h - 1 - y)
            v *= 0.75 + 0.25 * min(1.0, edge / 60.0)
            return (int(max(0, min(255, v * 1.08))), int(max(0, min(255, v * 0.98))), int(max(0, min(255, v * 0.8))))
        write_rgb_png(os.path.join(SPLASH, "%d_0.png" % n), w, h, faded)
        write_rgb_png(os.path.join(SPLASH, "%d_1.png" % n), w, h, restored)

    c = Canvas(214, 81)
    c.paint(rounded_rect(0.5, 0.5, 213.5, 80.5, 10), (30, 32, 35, 200))
    c.paint(ring_of(circle(40, 40, 20), 5), ORANGE)
    c.paint(circle(40, 40, 7), ORANGE)
    for i, x in enumerate(range(76, 196, 20)):
        c.paint(rounded_rect(x, 30, x + 14, 50, 3), (240, 242, 245, 255) if i % 2 == 0 else (200, 203, 208, 255))
    c.save(os.path.join(SPLASH, "splashLogo.png"))


def write_qrc():
    groups = {}
    for resource, rel in written:
        if resource.startswith("/styles/dark/"):
            groups.setdefault("/styles/dark", []).append((resource[len("/styles/dark/"):], rel))
        else:
            groups.setdefault("/", []).append((resource[1:], rel))
    lines = ["<!-- Written by scripts/make_shell_pictures.py -->", "<RCC>"]
    for prefix in sorted(groups):
        lines.append('    <qresource prefix="%s">' % prefix)
        for alias, rel in sorted(groups[prefix]):
            lines.append('        <file alias="%s">%s</file>' % (alias, rel.replace(os.sep, "/")))
        lines.append("    </qresource>")
    lines.append("</RCC>")
    with open(os.path.join(ROOT, "shell.qrc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    menus_and_frames()
    indicators()
    tabs()
    scroll_bars()
    buttons()
    panels()
    icons()
    write_qrc()
    splash()
    print("%d resources and 9 splash pictures written" % len(written))
