#!/usr/bin/env python3
"""Writes tessaro/resources/portrait/skinTone.png: the 277 x 21 skin-tone strip of the portrait
panel's skin-tone picker.

The colour changes only along x: the anchor columns below are fixed, the columns between them are
interpolated linearly and rounded half up (x = 96 gives 223, 161, 133). Every row is the same.
Standard library only:  python3 scripts/make_skin_tone_strip.py
"""
import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 277, 21

ANCHORS = {
    0: (246, 219, 205), 25: (246, 216, 203), 50: (241, 202, 183), 75: (234, 185, 160),
    100: (221, 156, 128), 125: (218, 151, 117), 150: (229, 174, 132), 175: (224, 169, 125),
    200: (200, 138, 98), 225: (157, 105, 74), 250: (99, 65, 48), 276: (90, 59, 43),
}


def strip():
    xs = sorted(ANCHORS)
    pixels = []
    for x in range(WIDTH):
        if x in ANCHORS:
            pixels.append(ANCHORS[x])
            continue
        right = next(a for a in xs if a > x)
        left = max(a for a in xs if a < x)
        t = (x - left) / (right - left)
        pixels.append(tuple(int(math.floor(l + (r - l) * t + 0.5))
                            for l, r in zip(ANCHORS[left], ANCHORS[right])))
    return pixels


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_rgb(pixels, height):
    row = b"\x00" + b"".join(bytes(p) for p in pixels)
    header = struct.pack(">IIBBBBB", len(pixels), height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(row * height, 9))
            + chunk(b"IEND", b""))


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "tessaro", "resources", "portrait", "skinTone.png")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "wb") as f:
        f.write(png_rgb(strip(), HEIGHT))
    print("wrote", out)


if __name__ == "__main__":
    main()
