"""A minimal RGBA PNG writer shared by the picture scripts (plain Python, zlib only)."""
import os
import struct
import zlib


def write_png(path, width, height, rows):
    """rows: `height` rows of `width` (r, g, b, a) tuples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw += bytes(pixel)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    if os.path.dirname(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def flat_rows(width, height, pixels):
    """The rows of a flat, row-major list of pixels."""
    return (pixels[y * width:(y + 1) * width] for y in range(height))
