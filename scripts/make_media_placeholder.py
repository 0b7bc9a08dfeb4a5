#!/usr/bin/env python3
"""Writes the placeholder animation of the colorize hint: tessaro/data/media/mediaColorize.gif,
267 x 152, two frames (a grey and a tinted version of a soft gradient), looping.

Run from anywhere:  python3 scripts/make_media_placeholder.py
Only the standard library is used: the GIF is written with an uncompressing LZW stream (a clear
code before the table would grow), which every decoder reads.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tessaro", "data", "media", "mediaColorize.gif")
W, H = 267, 152


def palette(tinted):
    colours = []
    for i in range(256):
        if tinted:
            colours.append((min(255, 60 + i * 3 // 4), min(255, 40 + i // 2), max(0, 30 + i // 3)))
        else:
            colours.append((i, i, i))
    return b"".join(bytes(c) for c in colours)


def pixels():
    out = bytearray()
    for y in range(H):
        for x in range(W):
            out.append((x * 200 // W + y * 55 // H) & 0xFF)
    return bytes(out)


def lzw(data, min_size=8):
    clear, end = 1 << min_size, (1 << min_size) + 1
    size = min_size + 1
    bits, nbits, out = 0, 0, bytearray()

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    # Each literal adds a table entry in the decoder; clear before the code size would change.
    put(clear)
    run = 0
    for value in data:
        if run == (1 << size) - (1 << min_size) - 3:
            put(clear)
            run = 0
        put(value)
        run += 1
    put(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def frame(tinted, data):
    gce = b"\x21\xf9\x04\x04" + struct.pack("<H", 50) + b"\x00\x00"
    desc = b"\x2c" + struct.pack("<HHHH", 0, 0, W, H) + b"\x87"
    return gce + desc + palette(tinted) + b"\x08" + sub_blocks(lzw(data))


def main():
    data = pixels()
    gif = bytearray(b"GIF89a" + struct.pack("<HH", W, H) + b"\x00\x00\x00")
    gif += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    gif += frame(False, data)
    gif += frame(True, data)
    gif += b"\x3b"
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
