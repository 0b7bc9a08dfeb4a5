#!/usr/bin/env python3
"""Writes the animation the background-replacement how-to dialog plays:
tessaro/data/tutorials/fgExtractStartup.gif (two frames: strokes on the object, then on the
background). Standard library only:  python3 scripts/make_tutorial_files.py
"""

import os
import struct

OUT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                    "tessaro", "data", "tutorials"))

PALETTE = [(30, 31, 35), (70, 110, 160), (200, 170, 120), (60, 200, 80), (220, 60, 60), (240, 240, 240),
           (0, 0, 0), (0, 0, 0)]


def lzw(indices, min_size):
    """GIF LZW: codes of growing width, packed LSB first; a clear code whenever the table fills."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code, width):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {(i,): i for i in range(clear)}
    width, next_code = min_size + 1, end + 1
    emit(clear, width)
    prefix = ()
    for value in indices:
        candidate = prefix + (value,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            if next_code == (1 << width) and width < 12:
                width += 1
            next_code += 1
        else:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            width, next_code = min_size + 1, end + 1
        prefix = (value,)
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def frame(w, h, stroke_colour, on_object):
    pixels = []
    for y in range(h):
        for x in range(w):
            inside = (x - w / 2) ** 2 / (w / 4) ** 2 + (y - h / 2) ** 2 / (h / 3) ** 2 < 1
            colour = 2 if inside else 1
            # A wavy stroke across the object or along the background's edge.
            sy = h / 2 + (h / 10) * (((x // 6) % 2) * 2 - 1) if on_object else h / 8 + (x % 20) / 4
            if abs(y - sy) < 2.5 and (w / 4 < x < 3 * w / 4 if on_object else True):
                colour = stroke_colour
            pixels.append(colour)
    return pixels


def gif(path, w, h, frames, delay_cs=80):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", w, h, 0xF2, 0, 0)  # global table of 8 colours
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for pixels in frames:
        data += b"\x21\xF9\x04\x00" + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        data += b"\x03"  # LZW minimum code size
        body = lzw(pixels, 3)
        for i in range(0, len(body), 255):
            chunk = body[i:i + 255]
            data += bytes((len(chunk),)) + chunk
        data += b"\x00"
    data += b"\x3B"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    w, h = 240, 135
    gif(os.path.join(OUT, "fgExtractStartup.gif"), w, h, [frame(w, h, 3, True), frame(w, h, 4, False)])
