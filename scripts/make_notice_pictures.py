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


def save(canvas, folder, name, prefix="/resources"):
    rel = os.path.join("notices", folder, name) if folder else os.path.join("notices", name)
    canvas.save(os.path.join(ROOT, rel))
    alias = {"PluginWidget": "PluginWidget/", "updateWidget2": "updateWidget2/",
             "styles": "styles/dark/", "icons": "icons/", "feedback": "feedback/",
             "SocialPoll": "SocialPoll/", "locale": "locale/", "locale/ru": "locale/ru/", "locale/es": "locale/es/",
             "icons/24": "icons/24/", "dark": "resources/styles/dark/", "tutorialArrows": "tutorialArrows/"}[folder] + name
    ENTRIES.append((prefix, alias, rel.replace(os.sep, "/")))


def fill(canvas, colour):
    """Fills every pixel at once (paint() supersamples, too slow for large backgrounds)."""
    r, g, b, a = colour(0, 0) if callable(colour) else colour
    for y in range(canvas.h):
        for x in range(canvas.w):
            c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
            canvas.px[y * canvas.w + x] = [c[0] / 255 * c[3] / 255, c[1] / 255 * c[3] / 255,
                                           c[2] / 255 * c[3] / 255, c[3] / 255]


def vertical(top, bottom, height):
    """A vertical gradient between two colours."""
    def colour(x, y):
        t = min(1.0, max(0.0, y / height))
        return tuple(int(round(top[i] + (bottom[i] - top[i]) * t)) for i in range(3)) + (255,)
    return colour


def star(cx, cy, outer, inner):
    """A five-pointed star as a polygon inside test (negative inside)."""
    import math
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(a), cy + r * math.sin(a)))

    def sdf(x, y):
        inside = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return -1.0 if inside else 1.0
    return sdf


def prompts():
    """About banner, review prompt, community invitation, rating poll, tip and how-to pictures."""
    for folder in ("locale", "locale/ru"):
        c = Canvas(786, 85)
        fill(c, vertical((38, 62, 96), (20, 30, 48), 85))
        c.paint(rounded_rect(24, 20, 70, 66, 8), (230, 180, 60, 255), bbox=(20, 16, 74, 70))
        c.paint(circle(47, 43, 12), (20, 30, 48, 255), bbox=(30, 26, 64, 60))
        save(c, folder, "1_Vardeno.png")

    c = Canvas(520, 116)
    fill(c, vertical((52, 86, 130), (31, 45, 66), 116))
    for i in range(5):
        c.paint(star(200 + i * 30, 58, 12, 5), (238, 200, 80, 255), bbox=(186 + i * 30, 44, 214 + i * 30, 72))
    save(c, "feedback", "Top.png")
    c = Canvas(36, 36)  # add review: a speech bubble
    c.paint(union(rounded_rect(3, 5, 33, 25, 5), segment(10, 24, 8, 32, 3)), (86, 160, 230, 255))
    c.paint(union(segment(10, 12, 26, 12, 1.6), segment(10, 18, 22, 18, 1.6)), WHITE)
    save(c, "feedback", "add-review.png")
    c = Canvas(36, 36)  # new feature: a light bulb
    c.paint(union(circle(18, 14, 10), rounded_rect(13, 20, 23, 30, 2)), (238, 200, 80, 255))
    c.paint(segment(14, 31, 22, 31, 1.6), GREY)
    save(c, "feedback", "new-function.png")

    c = Canvas(603, 479)
    fill(c, vertical((44, 46, 52), (26, 27, 31), 479))
    c.paint(rounded_rect(60, 190, 250, 270, 10), (66, 103, 178, 255), bbox=(58, 188, 252, 272))
    c.paint(rounded_rect(340, 190, 540, 270, 10), (196, 48, 43, 255), bbox=(338, 188, 542, 272))
    c.paint(lambda x, y: -1.0 if 428 < x < 454 and abs(y - 230) < (454 - x) * 0.6 else 1.0,
            WHITE, bbox=(420, 210, 460, 250))  # play mark
    c.paint(union(segment(140, 215, 140, 245, 5), segment(140, 215, 160, 215, 5),
                  segment(140, 230, 156, 230, 5)), WHITE, bbox=(130, 205, 170, 255))  # a letter mark
    save(c, "dark", "socBg.png", "/styles/dark")
    for name, colour in (("socButtonNormal.png", (238, 221, 117, 255)), ("socButtonHover.png", (250, 235, 140, 255)),
                         ("socButtonPressed.png", (210, 192, 96, 255))):
        c = Canvas(20, 20)
        c.paint(rounded_rect(0.5, 0.5, 19.5, 19.5, 4), colour)
        save(c, "dark", name, "/styles/dark")
    for name, colour in (("socCloseBtnNormal.png", GREY), ("socCloseBtnHover.png", WHITE),
                         ("socCloseBtnPressed.png", PALE)):
        c = Canvas(19, 19)
        c.paint(union(segment(4, 4, 15, 15, 2), segment(15, 4, 4, 15, 2)), colour)
        save(c, "dark", name, "/styles/dark")

    c = Canvas(566, 222)
    fill(c, lambda x, y: tuple([30 + int(6 * ((int(x) * 7 + int(y) * 13) % 5) / 4)] * 3) + (255,))
    save(c, "SocialPoll", "spBg.png")
    for name, colour in (("starOn.png", (246, 196, 58, 255)), ("starOff.png", (90, 92, 98, 255))):
        c = Canvas(37, 35)
        c.paint(star(18.5, 18.5, 17, 7), colour)
        save(c, "SocialPoll", name)
    for name, colour in (("spCloseBtnNormal.png", GREY), ("spCloseBtnHover.png", WHITE)):
        c = Canvas(16, 16)
        c.paint(union(segment(3, 3, 13, 13, 1.8), segment(13, 3, 3, 13, 1.8)), colour)
        save(c, "SocialPoll", name)

    c = Canvas(24, 24)  # on-demand video: a screen with a play mark
    c.paint(rounded_rect(2, 4, 22, 18, 2), WHITE)
    c.paint(rounded_rect(3.6, 5.6, 20.4, 16.4, 1), (60, 64, 72, 255))
    c.paint(lambda x, y: -1.0 if (x > 10 and x < 15.5 and abs(y - 11) < (15.5 - x) * 0.75) else 1.0, WHITE)
    c.paint(segment(8, 21, 16, 21, 1.6), WHITE)
    save(c, "icons/24", "ic_ondemand_video_white_24dp.png")

    c = Canvas(20, 21)  # information mark
    c.paint(circle(10, 10.5, 9.5), (86, 160, 230, 255))
    c.paint(union(circle(10, 6, 1.5), segment(10, 9.5, 10, 15.5, 2.4)), WHITE)
    save(c, "dark", "i.png", "/styles/dark")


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


def button_face(w, h, fill_colour, edge, radius):
    c = Canvas(w, h)
    c.paint(rounded_rect(0.5, 0.5, w - 0.5, h - 0.5, radius), edge)
    c.paint(rounded_rect(1.5, 1.5, w - 1.5, h - 1.5, max(0.5, radius - 1)), fill_colour)
    return c


def folder_mark(c, x, y, size, colour):
    c.paint(union(rounded_rect(x, y + size * 0.2, x + size, y + size * 0.85, size * 0.08),
                  rounded_rect(x, y + size * 0.08, x + size * 0.4, y + size * 0.3, size * 0.06)), colour)


def start_screen_buttons(folder):
    """The start screen's three buttons: a mark at the left, the button's own text beside it."""
    blue, blue_hover = (14, 120, 202, 255), (40, 146, 228, 255)
    for name, colour in (("openNormalBtn.png", blue), ("openHoverBtn.png", blue_hover)):
        c = button_face(236, 51, colour, (10, 90, 160, 255), 6)
        folder_mark(c, 20, 12, 28, WHITE)
        save(c, folder, name)
    for name, colour in (("recentNormalBtn.png", PALE), ("recentHoverBtn.png", WHITE)):
        c = Canvas(120, 16)  # a clock: recent photos
        c.paint(lambda x, y: abs(((x - 8) ** 2 + (y - 8) ** 2) ** 0.5 - 6) - 0.9, colour)
        c.paint(union(segment(8, 8, 8, 4.5, 1.2), segment(8, 8, 10.5, 9.5, 1.2)), colour)
        save(c, folder, name)
    for name, colour in (("tutorialNormalBtn.png", PALE), ("tutorialHoverBtn.png", WHITE)):
        c = Canvas(123, 16)  # a play mark: the online tutorial
        c.paint(lambda x, y: -1.0 if 3 < x < 14 and abs(y - 8) < (14 - x) * 0.6 else 1.0, colour)
        save(c, folder, name)


def start_screen():
    """Start screen pictures (base and "ru" folders) and the tour invitation's."""
    blue, blue_hover = (14, 120, 202, 255), (40, 146, 228, 255)
    # "es" holds the start screen's pictures but none of the invitation's.
    for folder in ("locale", "locale/ru", "locale/es"):
        for name, w, h in (("startup.png", 776, 441), ("smallStartup.png", 505, 294)):
            c = Canvas(w, h)
            fill(c, vertical((48, 51, 58), (33, 35, 40), h))
            # A photo frame with a mountain, the editor's sign.
            fw, fh = w * 0.36, h * 0.42
            fx, fy = (w - fw) / 2, h * 0.12
            c.paint(rounded_rect(fx, fy, fx + fw, fy + fh, 6), (210, 200, 180, 255),
                    bbox=(fx - 1, fy - 1, fx + fw + 1, fy + fh + 1))
            c.paint(rounded_rect(fx + 6, fy + 6, fx + fw - 6, fy + fh - 6, 3), (92, 120, 150, 255),
                    bbox=(fx + 5, fy + 5, fx + fw - 5, fy + fh - 5))
            c.paint(lambda x, y, fx=fx, fy=fy, fw=fw, fh=fh: -1.0 if y > fy + fh - 6 - (fw / 2 - abs(x - fx - fw * 0.45)) * 0.6
                    and fy + 6 < y < fy + fh - 6 and fx + 6 < x < fx + fw - 6 else 1.0, (70, 84, 70, 255),
                    bbox=(fx + 5, fy + 5, fx + fw - 5, fy + fh - 5))
            c.paint(circle(fx + fw * 0.75, fy + fh * 0.3, fh * 0.09), (240, 200, 90, 255),
                    bbox=(fx + fw * 0.6, fy + fh * 0.15, fx + fw * 0.9, fy + fh * 0.45))
            save(c, folder, name)
        start_screen_buttons(folder)
        if folder == "locale/es":
            continue
        c = Canvas(1015, 581)
        fill(c, vertical((30, 60, 98), (20, 22, 28), 581))
        for i in range(8):
            cx = 140 + i * 105
            c.paint(circle(cx, 430, 22), (14, 120, 202, 255) if i == 0 else (70, 76, 88, 255),
                    bbox=(cx - 24, 406, cx + 24, 454))
        save(c, folder, "tutorialSplash.png")
    # The "ru" folder alone holds the title strip and the two picture buttons.
    c = Canvas(566, 30)
    c.paint(rounded_rect(0.5, 0.5, 565.5, 29.5, 6), (14, 120, 202, 200))
    for i in range(8):
        c.paint(circle(223 + i * 17, 15, 5), WHITE, bbox=(216 + i * 17, 8, 230 + i * 17, 22))
    save(c, "locale/ru", "tutorialStartupLabel.png")
    for name, colour in (("beginTutorialNormalBtn.png", blue), ("beginTutorialHoverBtn.png", blue_hover)):
        c = button_face(204, 54, colour, (10, 90, 160, 255), 8)
        c.paint(lambda x, y: -1.0 if 92 < x < 114 and abs(y - 27) < (114 - x) * 0.6 else 1.0, WHITE,
                bbox=(90, 12, 116, 42))
        save(c, "locale/ru", name)
    for name, colour in (("skipTutorialNormal.png", GREY), ("skipTutorialHover.png", PALE)):
        c = Canvas(132, 14)
        c.paint(union(segment(10, 7, 110, 7, 1.2), segment(114, 3, 120, 7, 1.4), segment(120, 7, 114, 11, 1.4)), colour)
        save(c, "locale/ru", name)


def tour():
    """Guided tour: arrows, its icon, the step box and button pictures."""
    sizes = {1: (72, 72), 2: (81, 72), 3: (100, 72), 4: (100, 72), 5: (41, 58), 6: (64, 58), 7: (64, 58), 8: (64, 58)}
    # Each arrow points from the box towards its target: up-left, down-left, right, right, up, down, down, down.
    tips = {1: ((60, 60), (10, 10)), 2: ((10, 10), (70, 62)), 3: ((10, 36), (90, 36)), 4: ((10, 36), (90, 36)),
            5: ((20, 54), (20, 6)), 6: ((10, 6), (50, 52)), 7: ((10, 6), (50, 52)), 8: ((54, 6), (14, 52))}
    colour = (14, 150, 240, 255)
    for k, (w, h) in sizes.items():
        (x0, y0), (x1, y1) = tips[k]
        c = Canvas(w, h)
        length = ((x1 - x0) ** 2 + (y1 - y0) ** 2) ** 0.5
        ux, uy = (x1 - x0) / length, (y1 - y0) / length
        head = 12
        left = (x1 - ux * head - uy * head * 0.7, y1 - uy * head + ux * head * 0.7)
        right = (x1 - ux * head + uy * head * 0.7, y1 - uy * head - ux * head * 0.7)
        c.paint(union(segment(x0, y0, x1, y1, 4), segment(x1, y1, *left, 4), segment(x1, y1, *right, 4)), colour)
        save(c, "tutorialArrows", f"{k}.png")
    c = Canvas(64, 64)
    c.paint(circle(32, 32, 30), (14, 120, 202, 255))
    c.paint(lambda x, y: -1.0 if 25 < x < 46 and abs(y - 32) < (46 - x) * 0.62 else 1.0, WHITE)
    save(c, "icons", "tutorialIcon.png")
    for name, pts in (("back.png", ((8, 2), (3, 6), (8, 10))), ("next.png", ((4, 2), (9, 6), (4, 10)))):
        c = Canvas(12, 12)
        c.paint(union(segment(*pts[0], *pts[1], 1.8), segment(*pts[1], *pts[2], 1.8)), WHITE)
        save(c, "icons", name)
    for name, face in (("tutorialButtonNormal.png", (14, 120, 202, 255)), ("tutorialButtonHover.png", (40, 146, 228, 255))):
        save(button_face(20, 20, face, (10, 90, 160, 255), 3), "dark", name, "/styles/dark")
    for name, face in (("sBeginTutorBtnNormal.png", (40, 41, 44, 255)), ("sBeginTutorBtnHover.png", (228, 228, 228, 255)),
                       ("sBegintutorBtnPressed.png", (190, 190, 190, 255))):
        c = button_face(30, 30, face, (228, 228, 228, 255), 4)
        c.paint(lambda x, y: -1.0 if 8 < x < 18 and abs(y - 15) < (18 - x) * 0.6 else 1.0,
                (14, 120, 202, 255))
        save(c, "dark", name, "/styles/dark")


def write_qrc():
    lines = ["<!-- Written by scripts/make_notice_pictures.py -->", "<RCC>"]
    for prefix in sorted({entry[0] for entry in ENTRIES}):
        lines.append(f'    <qresource prefix="{prefix}">')
        for _, alias, rel in sorted(e for e in ENTRIES if e[0] == prefix):
            lines.append(f'        <file alias="{alias}">{rel}</file>')
        lines.append("    </qresource>")
    lines += ["</RCC>", ""]
    with open(os.path.join(ROOT, "notices.qrc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    plugin_widget()
    update_widget()
    misc()
    prompts()
    start_screen()
    tour()
    write_qrc()
