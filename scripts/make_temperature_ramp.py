#!/usr/bin/env python3
"""Writes tessaro/resources/temperature.png: the 200 x 1 colour-temperature ramp.

The white-balance code picks its reference colour from this strip at
x = (value + 100) / 200 * 199. The anchor colours below are fixed; the pixels
between them are interpolated linearly and rounded to the nearest integer.
Standard library only, so it runs anywhere:  python3 scripts/make_temperature_ramp.py
"""
import os
import struct
import sys
import zlib

WIDTH = 200

# x: (red, green, blue); warm at the left, neutral grey in the middle, blue at the right.
ANCHORS = {
    0: (255, 177, 54), 10: (247, 174, 59), 20: (235, 169, 65), 30: (222, 164, 73),
    40: (207, 158, 82), 50: (191, 152, 92), 60: (175, 146, 101), 70: (160, 140, 110),
    80: (146, 135, 117), 90: (135, 131, 124), 99: (127, 127, 128),
    100: (127, 127, 128), 110: (127, 128, 133), 120: (126, 130, 144), 130: (126, 133, 158),
    140: (126, 136, 173), 150: (125, 139, 189), 160: (125, 142, 205), 170: (124, 145, 221),
    180: (122, 147, 235), 190: (121, 147, 247), 199: (118, 147, 254),
}


def ramp():
    xs = sorted(ANCHORS)
    pixels = []
    for x in range(WIDTH):
        if x in ANCHORS:
            pixels.append(ANCHORS[x])
            continue
        right = next(a for a in xs if a > x)
        left = max(a for a in xs if a < x)
        t = (x - left) / (right - left)
        pixels.append(tuple(int(round(l + (r - l) * t)) for l, r in zip(ANCHORS[left], ANCHORS[right])))
    return pixels


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_rgba(pixels):
    row = b"\x00" + b"".join(bytes((r, g, b, 255)) for r, g, b in pixels)
    header = struct.pack(">IIBBBBB", len(pixels), 1, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row, 9))
            + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tessaro", "resources", "temperature.png")
    with open(out, "wb") as f:
        f.write(png_rgba(ramp()))
    print("wrote", out)


if __name__ == "__main__":
    main()
