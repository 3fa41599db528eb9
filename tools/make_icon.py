#!/usr/bin/env python3
"""Draws the setup program's icon and writes it as a Windows .ico file with the usual sizes (16 to 256 pixels).

Usage: tools/make_icon.py <out.ico>

The picture is ours: a rounded dark-blue tile with a gold disc and a downward arrow (setup putting the game in
place), drawn from its geometry at each size with 4x4 supersampling, so small sizes stay sharp. The 256-pixel image
is stored as PNG, the others as 32-bit bitmaps with an AND mask, as Windows expects.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
TILE = (0x1B, 0x2A, 0x4A)
GOLD = (0xF2, 0xB6, 0x3C)
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, radius):
    """x, y in 0..1; the tile fills the square with rounded corners."""
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def inside_arrow(x, y):
    # A shaft and a head pointing down, centred.
    if 0.44 <= x <= 0.56 and 0.24 <= y <= 0.58:
        return True
    if 0.58 <= y <= 0.78:
        half = (0.78 - y) / 0.20 * 0.20
        return abs(x - 0.5) <= half
    return False


def colour_at(x, y):
    """The picture's colour and coverage (0 or 1) at a point of the unit square."""
    if not inside_rounded_square(x, y, 0.18):
        return None
    if inside_arrow(x, y):
        return WHITE
    if (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.36 ** 2:
        return GOLD
    return TILE


def render(size):
    """Rows top to bottom of (r, g, b, a) pixels."""
    samples = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = samples * samples
            if a:
                row.append((r // a, g // a, b // a, a * 255 // n))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def bitmap(rows):
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.splitlines()[2].strip())
    images = [png(render(s)) if s == 256 else bitmap(render(s)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for s, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
