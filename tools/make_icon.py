#!/usr/bin/env python3
"""Draws the program's icon: 32 x 32 pixels, 16 colours, a musical note on a
round stone-grey badge. Writes src/frontends/win32/tunecairn.ico and a PNG-free
XPM copy for the Linux window (src/frontends/fltk/tunecairn_icon.xpm)."""
import math
import os
import struct

W = H = 32
# index: (r, g, b)
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
BLACK, TEAL, SILVER, GREY, WHITE = 0, 6, 7, 8, 15


def draw():
    px = [[None] * W for _ in range(H)]  # None = transparent
    for y in range(H):
        for x in range(W):
            d = math.hypot(x - 15.5, y - 15.5)
            if d <= 15.5:
                px[y][x] = GREY if d > 14.2 else (SILVER if y < 16 else TEAL if d > 12.5 else SILVER)
    # Note head: a tilted ellipse around (12, 22).
    for y in range(H):
        for x in range(W):
            u, v = x - 12.0, y - 22.0
            a = math.radians(-25)
            uu = u * math.cos(a) - v * math.sin(a)
            vv = u * math.sin(a) + v * math.cos(a)
            if (uu / 4.6) ** 2 + (vv / 3.2) ** 2 <= 1.0:
                px[y][x] = BLACK
    for y in range(6, 22):  # stem
        for x in (16, 17):
            px[y][x] = BLACK
    for i in range(8):  # flag
        y = 6 + i
        for x in range(18, 18 + max(1, 6 - abs(i - 3))):
            if x < 25:
                px[y + (x - 18) // 2][x] = BLACK
    return px


def write_ico(px, path):
    xor = b""
    andm = b""
    for y in reversed(range(H)):
        row = bytearray()
        for x in range(0, W, 2):
            a = px[y][x] or 0
            b = px[y][x + 1] or 0
            row.append((a << 4) | b)
        xor += bytes(row)
        bits = 0
        for x in range(W):
            bits = (bits << 1) | (1 if px[y][x] is None else 0)
        andm += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 4, 0, len(xor) + len(andm), 0, 0, 16, 0)
    pal = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    image = header + pal + xor + andm
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", W, H, 16, 0, 1, 4, len(image), 6 + 16))
        f.write(image)


def write_xpm(px, path):
    chars = "0123456789abcdef"
    used = sorted({c for row in px for c in row if c is not None})
    lines = ['static const char* tunecairn_icon_xpm[] = {', f'"{W} {H} {len(used) + 1} 1",', '". c None",']
    for c in used:
        r, g, b = PALETTE[c]
        lines.append(f'"{chars[c]} c #{r:02X}{g:02X}{b:02X}",')
    for y in range(H):
        lines.append('"' + "".join("." if c is None else chars[c] for c in px[y]) + '",')
    lines[-1] = lines[-1].rstrip(",")
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(__file__), "..")
    px = draw()
    write_ico(px, os.path.join(root, "src/frontends/win32/tunecairn.ico"))
    os.makedirs(os.path.join(root, "src/frontends/fltk"), exist_ok=True)
    write_xpm(px, os.path.join(root, "src/frontends/fltk/tunecairn_icon.xpm"))


# ---- The Linux icon theme's sizes: the same drawing, smooth at any size ----

def coverage(u, v):
    """Colour (r, g, b) of the point (u, v) in the 32-unit drawing, or None."""
    d = math.hypot(u - 16.0, v - 16.0)
    if d > 16.0:
        return None
    colour = PALETTE[GREY] if d > 14.7 else PALETTE[SILVER]
    if v >= 16.0 and 13.0 < d <= 14.7:
        colour = PALETTE[TEAL]
    a = math.radians(-25)
    x, y = u - 12.5, v - 22.5
    if ((x * math.cos(a) - y * math.sin(a)) / 4.6) ** 2 + ((x * math.sin(a) + y * math.cos(a)) / 3.2) ** 2 <= 1:
        return PALETTE[BLACK]
    if 16.0 <= u < 18.0 and 6.0 <= v < 22.0:
        return PALETTE[BLACK]
    # The flag: a band falling from the stem's top to the right.
    if 18.0 <= u < 24.0 and 6.0 + (u - 18.0) * 0.5 <= v < 6.0 + (u - 18.0) * 0.5 + max(1.0, 4.0 - abs(u - 20.5)):
        return PALETTE[BLACK]
    return colour


def write_png(size, path):
    import zlib
    n = 4  # samples per axis
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    c = coverage((x + (sx + 0.5) / n) * 32.0 / size, (y + (sy + 0.5) / n) * 32.0 / size)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            k = acc[3]
            row += bytes([acc[0] // k, acc[1] // k, acc[2] // k, k * 255 // (n * n)] if k else [0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <circle cx="16" cy="16" r="16" fill="#808080"/>
  <circle cx="16" cy="16" r="14.7" fill="#C0C0C0"/>
  <path d="M 1.3 16 A 14.7 14.7 0 0 0 30.7 16 L 29 16 A 13 13 0 0 1 3 16 Z" fill="#008080"/>
  <ellipse cx="12.5" cy="22.5" rx="4.6" ry="3.2" transform="rotate(-25 12.5 22.5)" fill="#000000"/>
  <rect x="16" y="6" width="2" height="16" fill="#000000"/>
  <path d="M 18 6 L 24 9 L 24 10 L 18 8.5 Z" fill="#000000"/>
</svg>
"""


def write_linux_icons(root):
    base = os.path.join(root, "packaging/linux/icons/hicolor")
    for size in (16, 24, 32, 48, 64, 128, 256):
        write_png(size, os.path.join(base, f"{size}x{size}/apps/tunecairn.png"))
    os.makedirs(os.path.join(base, "scalable/apps"), exist_ok=True)
    with open(os.path.join(base, "scalable/apps/tunecairn.svg"), "w") as f:
        f.write(SVG)


if __name__ == "__main__":
    write_linux_icons(os.path.join(os.path.dirname(__file__), ".."))
