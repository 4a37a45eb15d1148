#!/usr/bin/env python3
"""Writes a placeholder application icon (.ico) until the artwork exists.

Eight images, as the icon group of the Windows build lists them: 48x48 and
32x32 at 4 bits per pixel; 48, 32 and 16 at 8 bits per pixel; 48, 32 and 16
at 32 bits per pixel with alpha. The picture: a cap with a propeller on top
and a 2 on its front, a movie camera above it. Usage: make-placeholder-icon.py OUT.ico
"""
import struct
import sys

# A 3x5 "2" for the front of the cap.
TWO = ["###", "..#", "###", "#..", "###"]

def pixel(u, v):
    """RGBA of the picture at (u, v) in the unit square, v downwards."""
    # Camera body and its two reels, above the cap.
    if 0.30 <= u <= 0.70 and 0.10 <= v <= 0.28:
        return (40, 40, 48, 255)
    if 0.70 < u <= 0.82 and 0.14 <= v <= 0.24:  # lens
        return (90, 90, 110, 255)
    for cx in (0.38, 0.58):
        if (u - cx) ** 2 + (v - 0.07) ** 2 <= 0.07 ** 2:
            return (70, 70, 80, 255)
    # Propeller: a bar on a small hub.
    if 0.18 <= u <= 0.82 and 0.34 <= v <= 0.38:
        return (220, 40, 40, 255)
    if 0.46 <= u <= 0.54 and 0.36 <= v <= 0.46:
        return (200, 160, 30, 255)
    # Cap: a dome and a brim.
    dome = (u - 0.5) ** 2 / 0.36 ** 2 + (v - 0.80) ** 2 / 0.34 ** 2
    if v <= 0.80 and dome <= 1.0:
        gx = int((u - 0.40) / 0.20 * 3)
        gy = int((v - 0.52) / 0.24 * 5)
        if 0 <= gx < 3 and 0 <= gy < 5 and 0.40 <= u < 0.60 and 0.52 <= v < 0.76 and TWO[gy][gx] == "#":
            return (255, 255, 255, 255)
        return (30, 90, 200, 255)
    if 0.08 <= u <= 0.92 and 0.80 < v <= 0.88:
        return (20, 60, 150, 255)
    return (0, 0, 0, 0)

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
         (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]
# 6x6x6 colour cube, then greys, then black up to 256 entries.
PALETTE256 = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE256 += [(i * 10, i * 10, i * 10) for i in range(1, 26)]
PALETTE256 += [(0, 0, 0)] * (256 - len(PALETTE256))

def nearest(palette, rgb):
    return min(range(len(palette)), key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], rgb)))

def image(size, bpp):
    """One icon image: BITMAPINFOHEADER, palette, colour rows, mask rows."""
    pixels = [[pixel((x + 0.5) / size, (y + 0.5) / size) for x in range(size)] for y in range(size)]
    palette = VGA16 if bpp == 4 else PALETTE256 if bpp == 8 else []
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, 0, 0, 0, len(palette), 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    colour = b""
    mask = b""
    for y in reversed(range(size)):  # rows bottom-up
        row = pixels[y]
        if bpp == 32:
            line = b"".join(struct.pack("<BBBB", b, g, r, a) for (r, g, b, a) in row)
        else:
            idx = [nearest(palette, p[:3]) if p[3] else 0 for p in row]
            if bpp == 8:
                line = bytes(idx)
            else:
                line = bytes((idx[i] << 4) | idx[i + 1] for i in range(0, size, 2))
        line += b"\0" * (-len(line) % 4)
        colour += line
        bits = 0
        mline = bytearray()
        for x, p in enumerate(row):
            bits = (bits << 1) | (0 if p[3] else 1)
            if x % 8 == 7:
                mline.append(bits)
                bits = 0
        mline += b"\0" * (-len(mline) % 4)
        mask += bytes(mline)
    return header + pal + colour + mask

def main():
    images = [(48, 4), (32, 4), (48, 8), (32, 8), (16, 8), (48, 32), (32, 32), (16, 32)]
    blobs = [image(s, b) for s, b in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for (size, bpp), blob in zip(images, blobs):
        colours = 16 if bpp == 4 else 0
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bpp, len(blob), offset)
        offset += len(blob)
    out += b"".join(blobs)
    with open(sys.argv[1], "wb") as f:
        f.write(out)

if __name__ == "__main__":
    main()
