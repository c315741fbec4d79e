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
