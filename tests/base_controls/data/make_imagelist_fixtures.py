#!/usr/bin/env python3
"""Writes the image-list fixtures of the tests, independently of the C++ code.

Two images of 4 x 3 pixels:
  image 0: every pixel red (255, 0, 0); the left column transparent
  image 1: every pixel blue (0, 0, 255); the bottom row transparent

native.bin  the image-list stream ("IL" header, a 24-bit colour bitmap four
            cells wide, a 1-bit mask bitmap) as a plain image list stores it
zlib.bin    "ZLIB" and the same stream deflated at zlib's default level
legacy.bin  int32 S, int32 N = 2, an 8-bit palette bitmap of two cells side
            by side (S bytes), then a 1-bit mask bitmap of the same grid
"""
import struct
import zlib
import os

W, H = 4, 3
RED, BLUE = (255, 0, 0), (0, 0, 255)


def transparent(i, x, y):
    return x == 0 if i == 0 else y == H - 1


def bmp(width, height, bpp, rows, palette=()):
    """rows: top row first; each row a list of pixel values (palette index,
    bit, or (r, g, b))."""
    stride = ((width * bpp + 31) // 32) * 4
    bits = b""
    for row in reversed(rows):  # bottom-up
        if bpp == 24:
            line = b"".join(struct.pack("<BBB", b, g, r) for (r, g, b) in row)
        elif bpp == 8:
            line = bytes(row)
        elif bpp == 1:
            line = bytearray((width + 7) // 8)
            for x, v in enumerate(row):
                if v:
                    line[x // 8] |= 0x80 >> (x % 8)
            line = bytes(line)
        bits += line + b"\0" * (stride - len(line))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    off = 14 + 40 + len(pal)
    head = b"BM" + struct.pack("<IHHI", off + len(bits), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(bits), 0, 0, len(palette), 0)
    return head + info + pal + bits


def native():
    cols, rows = 4, 1  # capacity 4: one row of four cells
    colour = [[(0, 0, 0)] * (W * cols) for _ in range(H * rows)]
    mask = [[0] * (W * cols) for _ in range(H * rows)]
    for i, c in enumerate((RED, BLUE)):
        for y in range(H):
            for x in range(W):
                colour[y][i * W + x] = c
                mask[y][i * W + x] = 1 if transparent(i, x, y) else 0
    header = struct.pack("<HHHHHHHIH4h", 0x4C49, 0x0101, 2, 4, 4, W, H, 0xFFFFFFFF, 0x0001 | 0x0018, -1, -1, -1, -1)
    assert len(header) == 28
    return header + bmp(W * cols, H * rows, 24, colour) + bmp(W * cols, H * rows, 1, mask, [(0, 0, 0), (255, 255, 255)])


def legacy():
    colour = [[1 + (x // W) for x in range(2 * W + 1)] for _ in range(H)]  # one spare column
    mask = [[1 if transparent(x // W, x % W, y) and x < 2 * W else 0 for x in range(2 * W + 1)] for y in range(H)]
    image = bmp(2 * W + 1, H, 8, colour, [(0, 0, 0), RED, BLUE])
    return struct.pack("<ii", len(image), 2) + image + bmp(2 * W + 1, H, 1, mask, [(0, 0, 0), (255, 255, 255)])


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "imagelist")
os.makedirs(here, exist_ok=True)
stream = native()
for name, data in (("native.bin", stream), ("zlib.bin", b"ZLIB" + zlib.compress(stream)), ("legacy.bin", legacy())):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
