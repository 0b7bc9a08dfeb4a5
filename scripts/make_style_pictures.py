#!/usr/bin/env python3
"""Draws the widget kit's style-sheet pictures and writes the resource list that bundles them.

The pictures are plain shapes in the dark palette, at the sizes the controls are laid out with
(handles, arrow buttons, header and bar heights), so layout and hit areas match the real look.
Run from anywhere:  python3 scripts/make_style_pictures.py
It rewrites tessaro/resources/styles/, tessaro/resources/pictures/ and tessaro/resources/styles.qrc.
Only the standard library is used (zlib + struct for PNG).
"""

import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tessaro", "resources")
ROOT = os.path.normpath(ROOT)
DARK = os.path.join(ROOT, "styles", "dark")
PICTURES = os.path.join(ROOT, "pictures")

SS = 4  # supersampling per axis


# ---------------------------------------------------------------- canvas and PNG

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]  # premultiplied, 0..1

    def paint(self, sdf, color, bbox=None):
        """Composites `color` (rgba 0..255 or a function of x, y) where sdf(x, y) < 0."""
        x0, y0, x1, y1 = bbox if bbox else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(math.ceil(x1))), min(self.h, int(math.ceil(y1)))
        step = 1.0 / SS
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if sdf(x + (sx + 0.5) * step, y + (sy + 0.5) * step) < 0:
                            hits += 1
                if not hits:
                    continue
                cov = hits / (SS * SS)
                c = color(x + 0.5, y + 0.5) if callable(color) else color
                a = c[3] / 255.0 * cov
                p = self.px[y * self.w + x]
                for i in range(3):
                    p[i] = c[i] / 255.0 * a + p[i] * (1 - a)
                p[3] = a + p[3] * (1 - a)

    def save(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                raw += bytes(max(0, min(255, int(round(v * 255)))) for v in (r, g, b, a))

        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png)


# ---------------------------------------------------------------- shapes (signed distances)

def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    bx, by = (x1 - x0) / 2, (y1 - y0) / 2

    def sdf(x, y):
        qx, qy = abs(x - cx) - bx + r, abs(y - cy) - by + r
        out = math.hypot(max(qx, 0), max(qy, 0))
        return out + min(max(qx, qy), 0) - r
    return sdf


def side_rounded_rect(x0, y0, x1, y1, r, left, right):
    """A rectangle whose corners are rounded only on the chosen sides."""
    full = rounded_rect(x0, y0, x1, y1, r)
    square = rounded_rect(x0, y0, x1, y1, 0)

    def sdf(x, y):
        mid = (x0 + x1) / 2
        if (x < mid and left) or (x >= mid and right):
            return full(x, y)
        return square(x, y)
    return sdf


def ring_of(sdf, width):
    return lambda x, y: abs(sdf(x, y) + width / 2) - width / 2


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def segment(ax, ay, bx, by, width):
    def sdf(x, y):
        px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
        return math.hypot(px - dx * t, py - dy * t) - width / 2
    return sdf


def union(*sdfs):
    return lambda x, y: min(s(x, y) for s in sdfs)


def arc(cx, cy, r, width, a0, a1):
    """Ring segment between angles a0..a1 (degrees, counter-clockwise from +x, y up)."""
    def sdf(x, y):
        ang = math.degrees(math.atan2(-(y - cy), x - cx)) % 360
        lo, hi = a0 % 360, a1 % 360
        inside = lo <= ang <= hi if lo <= hi else (ang >= lo or ang <= hi)
        if not inside:
            return 1.0
        return abs(math.hypot(x - cx, y - cy) - r) - width / 2
    return sdf


# ---------------------------------------------------------------- palette

BG = (49, 51, 55, 255)
PANEL = (61, 63, 69, 255)
EDGE = (34, 36, 40, 255)
BTN = {"Normal": (74, 77, 84, 255), "Hover": (86, 90, 98, 255),
       "Pressed": (54, 57, 62, 255), "NoActive": (62, 64, 69, 160)}
ACCENT = {"Normal": (47, 125, 225, 255), "Hover": (68, 143, 240, 255),
          "Pressed": (36, 104, 190, 255)}
LIGHT = (228, 228, 228, 255)
TRACK = (36, 38, 42, 255)
FILL = (150, 154, 162, 255)

HUES = {"red": 0, "orange": 30, "yellow": 60, "green": 120,
        "aqua": 180, "blue": 225, "purple": 270, "magenta": 310}


def hsl(h, s, l, a=255):
    c = (1 - abs(2 * l - 1)) * s
    hp = (h % 360) / 60
    x = c * (1 - abs(hp % 2 - 1))
    r, g, b = [(c, x, 0), (x, c, 0), (0, c, x), (0, x, c), (x, 0, c), (c, 0, x)][int(hp) % 6]
    m = l - c / 2
    return (int((r + m) * 255), int((g + m) * 255), int((b + m) * 255), a)


def lerp(c0, c1, t):
    return tuple(int(c0[i] + (c1[i] - c0[i]) * t) for i in range(4))


# ---------------------------------------------------------------- picture makers

written = []  # (resource path without the leading ":", file path relative to ROOT)


def save(canvas, folder, name, resource):
    path = os.path.join(folder, name)
    canvas.save(path)
    written.append((resource, os.path.relpath(path, ROOT)))


def dark(canvas, name):
    save(canvas, DARK, name, "/styles/dark/resources/styles/dark/" + name)


def frame(w, h, r, fill, edge=EDGE, shape=None):
    c = Canvas(w, h)
    body = shape or rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, r)
    c.paint(body, fill)
    c.paint(ring_of(body, 1.0), edge)
    return c


def buttons():
    for state, fill in BTN.items():
        dark(frame(20, 20, 4, fill), "button%s.png" % state)
    for state, fill in ACCENT.items():
        dark(frame(20, 20, 4, fill), "alterColorButton%s.png" % state)
    dark(Canvas(4, 4), "dummy.png")

    group = {"Normal": BTN["Normal"], "Hover": BTN["Hover"], "PressedHover": BTN["Pressed"],
             "Active": ACCENT["Normal"], "ActiveHover": ACCENT["Hover"],
             "PressedActiveHover": ACCENT["Pressed"], "NoActive": BTN["NoActive"]}
    for side, left, right in (("left", True, False), ("middle", False, False),
                              ("right", False, True)):
        for state, fill in group.items():
            shape = side_rounded_rect(0.5, 0.5, 19.5, 19.5, 4, left, right)
            dark(frame(20, 20, 4, fill, shape=shape), "%sGroupButton%s.png" % (side, state))

    for name, on in (("switcherOff.png", False), ("switcherOn.png", True)):
        c = Canvas(35, 30)
        track = rounded_rect(2.5, 8.5, 32.5, 21.5, 6.5)
        c.paint(track, ACCENT["Normal"] if on else TRACK)
        c.paint(ring_of(track, 1.0), EDGE)
        knob_x = 26 if on else 9
        c.paint(circle(knob_x, 15, 6), LIGHT)
        dark(c, name)


def ramp(name, color_at):
    c = Canvas(100, 28)
    c.paint(rounded_rect(0.5, 11, 99.5, 17, 2), lambda x, y: color_at(x / 100.0))
    dark(c, name)


def sliders():
    for name, fill in (("sliderHandleNormal.png", (210, 212, 216, 255)),
                       ("sliderHandleHover.png", (240, 242, 245, 255))):
        c = Canvas(25, 25)
        c.paint(circle(12.5, 12.5, 7.5), fill)
        c.paint(ring_of(circle(12.5, 12.5, 7.5), 1.0), EDGE)
        dark(c, name)

    def bar(name, color, w=12, h=28, left=True, right=True):
        c = Canvas(w, h)
        c.paint(side_rounded_rect(0.5, h / 2 - 2, w - 0.5, h / 2 + 2, 2, left, right), color)
        dark(c, name)

    bar("bgSlider.png", TRACK)
    bar("sliderLeft.png", FILL, right=False)
    bar("sliderRight.png", TRACK, left=False)
    bar("sliderCenterLeft.png", FILL)
    bar("sliderCenterRight.png", FILL)

    ramp("hueSlider.png", lambda t: hsl(t * 360, 0.8, 0.5))
    ramp("saturationSlider.png", lambda t: lerp((128, 128, 128, 255), (220, 60, 60, 255), t))
    ramp("tempSlider.png", lambda t: lerp((60, 120, 230, 255), (240, 200, 60, 255), t))
    ramp("tintSlider.png", lambda t: lerp((60, 200, 80, 255), (210, 70, 200, 255), t))
    ramp("wbSlider.png", lambda t: lerp((20, 20, 20, 255), (235, 235, 235, 255), t))
    ramp("bwSlider.png", lambda t: lerp((0, 0, 0, 255), (255, 255, 255, 255), t))
    balance_sliders()
    for hue_name, h in HUES.items():
        ramp("%sHueSlider.png" % hue_name, lambda t, h=h: hsl(h - 30 + 60 * t, 0.8, 0.5))
        ramp("%sSaturationSlider.png" % hue_name, lambda t, h=h: hsl(h, t, 0.5))
        ramp("%sLightnessSlider.png" % hue_name, lambda t, h=h: hsl(h, 0.8, 0.1 + 0.8 * t))


def balance_sliders():
    """The colour balance levels. Each strip runs toward the cast its slider gives the photo: a
    light level lowered from 255 stretches its channel (the photo takes the channel's colour), a
    dark level raised from 0 cuts it (the photo takes the opposite colour). The default end is
    neutral: a light tint for the light levels, a dark shade for the dark ones."""
    light_tint, dark_shade = (230, 230, 230, 255), (45, 45, 45, 255)
    for ch, rgb in (("r", (255, 0, 0)), ("g", (0, 255, 0)), ("b", (0, 0, 255))):
        own = rgb + (255,)
        opposite = tuple(190 - v * 190 // 255 for v in rgb) + (255,)
        ramp("%sLightSlider.png" % ch, lambda t, a=own: lerp(a, light_tint, t))
        ramp("%sDarkSlider.png" % ch, lambda t, b=opposite: lerp(dark_shade, b, t))


def spin_and_combo():
    for state, fill in (("Normal", (43, 45, 49, 255)), ("Hover", (52, 54, 59, 255)),
                        ("NoActive", (49, 51, 55, 160))):
        dark(frame(12, 12, 3, fill), "spinbox%s.png" % state)
    for state, fill in BTN.items():
        for kind, h, up in (("Up", 14, True), ("Down", 13, False)):
            c = Canvas(22, h)
            c.paint(rounded_rect(0.5, 0.5, 21.5, h - 0.5, 2), fill)
            mid = h / 2
            tip, base = (mid - 2, mid + 2) if up else (mid + 2, mid - 2)
            arrow = union(segment(8, base, 11, tip, 1.4), segment(11, tip, 14, base, 1.4))
            c.paint(arrow, LIGHT if state != "NoActive" else (149, 151, 156, 255))
            dark(c, "spinbox%s%s.png" % (kind, state))
    for state, fill in BTN.items():
        c = frame(48, 20, 4, fill)
        arrow = union(segment(29, 8, 32, 12, 1.4), segment(32, 12, 35, 8, 1.4))
        c.paint(arrow, LIGHT if state != "NoActive" else (149, 151, 156, 255))
        dark(c, "comboBox%s.png" % state)
    dark(frame(12, 12, 2, (41, 43, 46, 255)), "comboBoxDrop.png")


def header_and_bar():
    c = frame(12, 12, 3, (56, 58, 63, 255))
    dark(c, "header.png")

    c = Canvas(37, 37)
    pill = rounded_rect(0.5, 0.5, 36.5, 36.5, 18)
    c.paint(pill, (30, 32, 35, 230))
    c.paint(ring_of(pill, 1.0), (80, 83, 90, 255))
    dark(c, "effectsSliderBg.png")

    c = Canvas(18, 18)
    c.paint(circle(9, 9, 6.5), LIGHT)
    dark(c, "effectsSliderHandle.png")
    for name, color, left, right in (("effectsSliderLeft.png", ACCENT["Normal"], True, False),
                                     ("effectsSliderRight.png", TRACK, False, True)):
        c = Canvas(8, 18)
        c.paint(side_rounded_rect(0.5, 7, 7.5, 11, 2, left, right), color)
        dark(c, name)
    for state, cross in (("Normal", (170, 173, 179, 255)), ("Hover", (240, 242, 245, 255)),
                         ("Pressed", (120, 123, 129, 255))):
        c = Canvas(18, 18)
        c.paint(union(segment(5, 5, 13, 13, 1.6), segment(13, 5, 5, 13, 1.6)), cross)
        dark(c, "effectsSliderBtn%s.png" % state)


def tool_headers():
    tints = {"toolHeaderRetouch.png": 20, "toolHeaderIntrument.png": 200,
             "toolHeaderText.png": 120, "toolHeaderEffects.png": 290}
    for name, hue in tints.items():
        c = Canvas(328, 69)
        c.paint(rounded_rect(0, 0, 328, 69, 0),
                lambda x, y: lerp((44, 46, 50, 255), (58, 60, 66, 255), y / 69.0))
        c.paint(rounded_rect(0, 0, 6, 69, 0), hsl(hue, 0.55, 0.5))
        c.paint(rounded_rect(0, 67, 328, 69, 0), (34, 36, 40, 255))
        save(c, PICTURES, name, "/resources/" + name)


def icons():
    folder = os.path.join(PICTURES, "icons", "24")
    c = Canvas(24, 24)
    c.paint(union(segment(14.5, 6, 8.5, 12, 2.2), segment(8.5, 12, 14.5, 18, 2.2)), (255, 255, 255, 255))
    save(c, folder, "ic_chevron_left_white_24dp.png", "/resources/icons/24/ic_chevron_left_white_24dp.png")
    c = Canvas(24, 24)
    c.paint(ring_of(circle(12, 12, 9.5), 1.8), (255, 255, 255, 255))
    c.paint(arc(12, 9.5, 2.8, 1.8, -60, 180), (255, 255, 255, 255))
    c.paint(segment(13.4, 12, 12, 13.6, 1.8), (255, 255, 255, 255))
    c.paint(circle(12, 16.8, 1.1), (255, 255, 255, 255))
    save(c, folder, "ic_help_outline_white_24dp.png", "/resources/icons/24/ic_help_outline_white_24dp.png")


def write_qrc():
    groups = {}
    # The style sheet is hand-written; it is bundled beside the pictures it names.
    written.append(("/styles/dark/resources/styles/dark/dark.css", "styles/dark/dark.css"))
    for resource, rel in written:
        if resource.startswith("/styles/dark/"):
            groups.setdefault("/styles/dark", []).append((resource[len("/styles/dark/"):], rel))
        else:
            groups.setdefault("/", []).append((resource[1:], rel))
    lines = ["<!-- Written by scripts/make_style_pictures.py -->", "<RCC>"]
    for prefix in sorted(groups):
        lines.append('    <qresource prefix="%s">' % prefix)
        for alias, rel in sorted(groups[prefix]):
            lines.append('        <file alias="%s">%s</file>' % (alias, rel.replace(os.sep, "/")))
        lines.append("    </qresource>")
    lines.append("</RCC>")
    with open(os.path.join(ROOT, "styles.qrc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    buttons()
    sliders()
    spin_and_combo()
    header_and_bar()
    tool_headers()
    icons()
    write_qrc()
    print("%d pictures written" % (len(written) - 1))
