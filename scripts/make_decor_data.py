#!/usr/bin/env python3
"""Draws the decoration catalogues and the pictures of the text and clipart panels.

Writes, under tessaro/:
  data/labelStyles/1.json, 2.json, 10.json   text styles (backgrounds Blur, Solid, Disable)
  data/stickers/<category>/*.png             RGBA stickers in two categories
  data/cliparts/order.dat and pictures        categories "All", "Festive", "Kids"; PNGs and a JPEG
  resources/decor/*.png and resources/decor.qrc   panel icons and the "choose from file" tile

Run from anywhere:  python3 scripts/make_decor_data.py   (standard library only)
"""

import json
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_style_pictures as msp  # noqa: E402

TESSARO = os.path.normpath(os.path.join(HERE, os.pardir, "tessaro"))
DATA = os.path.join(TESSARO, "data")
RESOURCES = os.path.join(TESSARO, "resources")


# ---------------------------------------------------------------- shapes

def star(cx, cy, r_out, r_in, points=5):
    corners = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.pi / points * i - math.pi / 2
        corners.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(corners)


def polygon(corners):
    def sdf(x, y):
        inside = False
        d = float("inf")
        n = len(corners)
        for i in range(n):
            ax, ay = corners[i]
            bx, by = corners[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            d = min(d, math.hypot(x - ax - dx * t, y - ay - dy * t))
        return -d if inside else d
    return sdf


def heart(cx, cy, s):
    left = msp.circle(cx - s * 0.5, cy - s * 0.25, s * 0.55)
    right = msp.circle(cx + s * 0.5, cy - s * 0.25, s * 0.55)
    tip = polygon([(cx - s * 1.02, cy - s * 0.05), (cx + s * 1.02, cy - s * 0.05), (cx, cy + s * 1.1)])
    return msp.union(left, right, tip)


def ellipse(cx, cy, rx, ry):
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * min(rx, ry)


# ---------------------------------------------------------------- JPEG (baseline, 4:4:4)

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
          20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
          58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
QL = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
      14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113,
      92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
QC = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
      47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32
DC_L = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_C = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_L = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728"
    "292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a83848586878889"
    "8a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2"
    "e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_C = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a26"
    "2728292a35363738393a434445464748494a535455565758595a636465666768696a737475767778797a828384858687"
    "88898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9da"
    "e2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def huffman_codes(table):
    counts, symbols = table
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            codes[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def scaled_quant(table, quality):
    scale = 5000 / quality if quality < 50 else 200 - quality * 2
    return [max(1, min(255, (q * scale + 50) // 100)) for q in table]


def write_jpeg(path, width, height, rgb, quality=90):
    """rgb: function (x, y) -> (r, g, b) in 0..255."""
    ql, qc = scaled_quant(QL, quality), scaled_quant(QC, quality)
    tables = [(huffman_codes(DC_L), huffman_codes(AC_L), ql), (huffman_codes(DC_C), huffman_codes(AC_C), qc),
              (huffman_codes(DC_C), huffman_codes(AC_C), qc)]
    cos = [[math.cos((2 * x + 1) * u * math.pi / 16) for x in range(8)] for u in range(8)]
    bits = bytearray()
    acc = [0, 0]  # bit buffer, count

    def put(code, length):
        for i in range(length - 1, -1, -1):
            acc[0] = (acc[0] << 1) | ((code >> i) & 1)
            acc[1] += 1
            if acc[1] == 8:
                bits.append(acc[0])
                if acc[0] == 0xFF:
                    bits.append(0)
                acc[0], acc[1] = 0, 0

    def magnitude(v):
        n = abs(v).bit_length()
        return n, (v if v >= 0 else v + (1 << n) - 1)

    previous = [0, 0, 0]
    pixels = {}
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            block = [[0.0] * 64 for _ in range(3)]
            for j in range(8):
                for i in range(8):
                    x, y = min(bx + i, width - 1), min(by + j, height - 1)
                    key = (x, y)
                    if key not in pixels:
                        pixels[key] = rgb(x, y)
                    r, g, b = pixels[key]
                    block[0][j * 8 + i] = 0.299 * r + 0.587 * g + 0.114 * b - 128
                    block[1][j * 8 + i] = -0.168736 * r - 0.331264 * g + 0.5 * b
                    block[2][j * 8 + i] = 0.5 * r - 0.418688 * g - 0.081312 * b
            for c in range(3):
                dc_codes, ac_codes, q = tables[c]
                coeffs = [0] * 64
                for v in range(8):
                    for u in range(8):
                        s = 0.0
                        for y in range(8):
                            row = block[c][y * 8:y * 8 + 8]
                            cy = cos[v][y]
                            for x in range(8):
                                s += row[x] * cos[u][x] * cy
                        au = math.sqrt(0.5) if u == 0 else 1.0
                        av = math.sqrt(0.5) if v == 0 else 1.0
                        coeffs[v * 8 + u] = 0.25 * au * av * s
                quant = [int(round(coeffs[ZIGZAG[k]] / q[ZIGZAG[k]])) for k in range(64)]
                diff = quant[0] - previous[c]
                previous[c] = quant[0]
                n, value = magnitude(diff)
                put(*dc_codes[n])
                if n:
                    put(value, n)
                run = 0
                for k in range(1, 64):
                    if quant[k] == 0:
                        run += 1
                        continue
                    while run > 15:
                        put(*ac_codes[0xF0])
                        run -= 16
                    n, value = magnitude(quant[k])
                    put(*ac_codes[(run << 4) | n])
                    put(value, n)
                    run = 0
                if run:
                    put(*ac_codes[0x00])
    if acc[1]:
        put((1 << (8 - acc[1])) - 1, 8 - acc[1])

    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body

    out = b"\xff\xd8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, bytes([0]) + bytes(ql[ZIGZAG[k]] for k in range(64))
                   + bytes([1]) + bytes(qc[ZIGZAG[k]] for k in range(64)))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3)
                   + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    dht = b""
    for cls_id, table in ((0x00, DC_L), (0x10, AC_L), (0x01, DC_C), (0x11, AC_C)):
        dht += bytes([cls_id]) + bytes(table[0]) + bytes(table[1])
    out += segment(0xC4, dht)
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bytes(bits) + b"\xff\xd9"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(out)


# ---------------------------------------------------------------- data

def label_styles():
    folder = os.path.join(DATA, "labelStyles")
    os.makedirs(folder, exist_ok=True)
    styles = {
        "1.json": dict(color=(255, 214, 90), font="Arial", outline=20, outlineColor=(60, 30, 0),
                       shadowOpacity=60, shadowSoftness=40, shadowColor=(0, 0, 0), shadowAngle=135,
                       shadowShift=10, bgType="Blur", bgColor=(40, 90, 160)),
        "2.json": dict(color=(255, 255, 255), font="Times New Roman", outline=0, outlineColor=(0, 0, 0),
                       shadowOpacity=80, shadowSoftness=0, shadowColor=(120, 20, 20), shadowAngle=120,
                       shadowShift=8, bgType="Solid", bgColor=(150, 150, 150)),
        "10.json": dict(color=(30, 200, 120), font="DejaVu Sans", outline=35, outlineColor=(255, 255, 255),
                        shadowOpacity=0, shadowSoftness=30, shadowColor=(0, 0, 0), shadowAngle=135,
                        shadowShift=10, bgType="Disable", bgColor=(0, 0, 0)),
    }
    for name, s in styles.items():
        obj = {}
        for key in ("color", "outlineColor", "shadowColor", "bgColor"):
            for i, c in enumerate("rgb"):
                obj["%s.%s" % (key, c)] = s[key][i]
        for key in ("font", "outline", "shadowOpacity", "shadowSoftness", "shadowAngle", "shadowShift",
                    "bgType"):
            obj[key] = s[key]
        with open(os.path.join(folder, name), "w") as f:
            json.dump(obj, f, indent=4, sort_keys=True)
            f.write("\n")


def stickers():
    size = 96
    pictures = {
        os.path.join("Love", "heart.png"): (heart(48, 44, 30), (220, 40, 70, 255)),
        os.path.join("Love", "star.png"): (star(48, 50, 44, 18), (250, 200, 40, 255)),
        os.path.join("Shapes", "circle.png"): (msp.ring_of(msp.circle(48, 48, 40), 12), (60, 170, 240, 230)),
        os.path.join("Shapes", "drop.png"): (ellipse(48, 52, 26, 38), (90, 200, 120, 200)),
    }
    for name, (shape, colour) in pictures.items():
        canvas = msp.Canvas(size, size)
        canvas.paint(shape, colour)
        canvas.save(os.path.join(DATA, "stickers", name))


def cliparts():
    folder = os.path.join(DATA, "cliparts")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "order.dat"), "w") as f:
        f.write("All\nFestive\nKids")
    balloon = msp.Canvas(120, 160)
    balloon.paint(ellipse(60, 60, 44, 54), (230, 60, 60, 255))
    balloon.paint(msp.segment(60, 114, 64, 156, 2), (60, 60, 60, 255))
    balloon.save(os.path.join(folder, "Festive", "balloon.png"))
    sun = msp.Canvas(140, 140)
    sun.paint(msp.circle(70, 70, 36), (255, 200, 30, 255))
    for k in range(8):
        a = k * math.pi / 4
        sun.paint(msp.segment(70 + 44 * math.cos(a), 70 + 44 * math.sin(a),
                              70 + 64 * math.cos(a), 70 + 64 * math.sin(a), 8), (255, 170, 20, 255))
    sun.save(os.path.join(folder, "Kids", "sun.png"))
    boat = msp.Canvas(160, 120)
    boat.paint(polygon([(20, 80), (140, 80), (120, 108), (40, 108)]), (140, 80, 40, 255))
    boat.paint(polygon([(80, 12), (80, 74), (126, 74)]), (245, 245, 245, 255))
    boat.paint(msp.segment(78, 10, 78, 80, 3), (70, 50, 30, 255))
    boat.save(os.path.join(folder, "Kids", "boat.png"))

    # An opaque picture: a gift box on a light background, stored as JPEG.
    def gift(x, y):
        if 30 <= x < 130 and 40 <= y < 120:
            if 72 <= x < 88 or 70 <= y < 84:
                return (240, 210, 60)
            return (40, 120, 200)
        return (250, 246, 236)
    write_jpeg(os.path.join(folder, "Festive", "gift.jpg"), 160, 136, gift)


def resources():
    folder = os.path.join(RESOURCES, "decor")
    light = (220, 220, 224, 255)
    pictures = {}

    text = msp.Canvas(16, 16)
    text.paint(msp.union(msp.segment(3, 3, 13, 3, 2.4), msp.segment(8, 3, 8, 14, 2.4)), light)
    pictures["TEXT.png"] = text
    bin_ = msp.Canvas(16, 16)
    bin_.paint(msp.union(msp.segment(3, 4, 13, 4, 1.6), msp.segment(6, 2, 10, 2, 1.6),
                         msp.ring_of(msp.rounded_rect(4.5, 5, 11.5, 14.5, 1), 1.5)), light)
    pictures["DELETE.png"] = bin_
    for name, offsets in (("align4.png", (0, 0, 0)), ("align5.png", (3, 1, 3)), ("align6.png", (6, 2, 6))):
        c = msp.Canvas(16, 16)
        widths = (12, 9, 12)
        for row, (w, o) in enumerate(zip(widths, offsets)):
            left = 2 + (o if name != "align4.png" else 0)
            if name == "align5.png":
                left = 2 + (12 - w) / 2
            if name == "align6.png":
                left = 14 - w
            c.paint(msp.segment(left, 4 + row * 4, left + w, 4 + row * 4, 1.8), light)
        pictures[name] = c
    done = msp.Canvas(18, 18)
    done.paint(msp.union(msp.segment(3, 9, 7, 13, 2.4), msp.segment(7, 13, 15, 4, 2.4)), light)
    pictures["Done.png"] = done
    cancel = msp.Canvas(18, 18)
    cancel.paint(msp.union(msp.segment(4, 4, 14, 14, 2.4), msp.segment(14, 4, 4, 14, 2.4)), light)
    pictures["Cancel.png"] = cancel
    tile = msp.Canvas(144, 96)
    tile.paint(msp.rounded_rect(1, 1, 143, 95, 6), (70, 72, 78, 255))
    tile.paint(msp.ring_of(msp.rounded_rect(56, 14, 88, 42, 3), 2.5), (200, 200, 204, 255))
    tile.paint(msp.segment(72, 20, 72, 36, 2.5), (200, 200, 204, 255))
    tile.paint(msp.segment(64, 28, 80, 28, 2.5), (200, 200, 204, 255))
    pictures["clipartImageBg.png"] = tile
    for name, canvas in pictures.items():
        canvas.save(os.path.join(folder, name))

    aliases = {
        "TEXT.png": "resources/icons/16/TEXT.png",
        "DELETE.png": "resources/icons/16/DELETE.png",
        "align4.png": "resources/icons/16/align4.png",
        "align5.png": "resources/icons/16/align5.png",
        "align6.png": "resources/icons/16/align6.png",
        "clipartImageBg.png": "resources/clipartImageBg.png",
    }
    lines = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '    <qresource prefix="/">']
    for name, alias in aliases.items():
        lines.append('        <file alias="%s">decor/%s</file>' % (alias, name))
    lines.append('    </qresource>')
    lines.append('    <qresource prefix="/styles/dark">')
    for name in ("Done.png", "Cancel.png"):
        lines.append('        <file alias="resources/styles/dark/%s">decor/%s</file>' % (name, name))
    lines += ['    </qresource>', '</RCC>', '']
    with open(os.path.join(RESOURCES, "decor.qrc"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    label_styles()
    stickers()
    cliparts()
    resources()
