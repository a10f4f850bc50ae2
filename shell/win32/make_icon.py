#!/usr/bin/env python3
"""Writes s2main.ico, the window program's icon: a shield with a check mark,
32x32 and 16x16, 16 colours (4 bits per pixel, the standard VGA palette).

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

# The 16 standard colours, as (blue, green, red, 0) in the bitmap's palette.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]  # (red, green, blue)
BLACK, DARK_BLUE, WHITE, GREEN, YELLOW = 0, 4, 15, 10, 11


def shield(x, y, n):
    """Inside the shield outline, in a grid of n x n cells (y down)."""
    fx = (x + 0.5) / n - 0.5
    fy = (y + 0.5) / n
    if fy < 0.08 or fy > 0.95:
        return False
    half = 0.42 if fy < 0.55 else 0.42 * (0.95 - fy) / 0.40
    return abs(fx) <= half


def check(x, y, n):
    """On the check mark's two strokes."""
    fx = (x + 0.5) / n
    fy = (y + 0.5) / n
    width = 0.09 if n >= 32 else 0.11
    short = abs((fy - 0.55) - (fx - 0.28)) < width and 0.28 <= fx <= 0.45
    long_ = abs((fy - 0.72) + (fx - 0.45) * 1.3) < width and 0.42 <= fx <= 0.74
    return short or long_


def pixel(x, y, n):
    if not shield(x, y, n):
        return None  # transparent
    edge = not (shield(x - 1, y, n) and shield(x + 1, y, n) and shield(x, y - 1, n) and shield(x, y + 1, n))
    if edge:
        return BLACK
    if check(x, y, n):
        return YELLOW if n < 32 else WHITE
    return DARK_BLUE


def image(n):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor_rows, and_rows = [], []
    for y in reversed(range(n)):  # bottom-up
        colours = [pixel(x, y, n) for x in range(n)]
        row = bytearray()
        for x in range(0, n, 2):
            hi = colours[x] or 0
            lo = colours[x + 1] or 0
            row.append((hi << 4) | lo)
        while len(row) % 4:
            row.append(0)
        xor_rows.append(bytes(row))
        mask = bytearray()
        for x in range(0, n, 8):
            bits = 0
            for i in range(8):
                if colours[x + i] is None:
                    bits |= 0x80 >> i
            mask.append(bits)
        while len(mask) % 4:
            mask.append(0)
        and_rows.append(bytes(mask))
    return header + palette + b"".join(xor_rows) + b"".join(and_rows)


def main():
    images = [image(32), image(16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", n, n, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
