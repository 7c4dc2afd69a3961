#!/usr/bin/env python3
"""Writes a scanned-looking ruled form as a binary PPM (P6) and prints its cells.

Usage: make_ruled_form.py OUT.ppm DPI ROWS COLS LINE_PX SKEW_DEG NOISE SEED [merge]

The table starts one inch from the top left; cells are 1.2 in wide and 0.4 in
high. With "merge" the first two cells of the second row are one. Each printed
line is "left top right bottom" of a cell at the centres of its rules, in
pixels of the written image, cells in row order. Skew turns the drawing about
the image centre (the printed cells are unturned: keep it small).
"""
import math
import random
import sys


def main():
    out, dpi, rows, cols, line, skew, noise, seed = sys.argv[1:9]
    dpi, rows, cols, line, seed = int(dpi), int(rows), int(cols), int(line), int(seed)
    skew, noise = float(skew), float(noise)
    merge = len(sys.argv) > 9 and sys.argv[9] == "merge"
    cw, ch, margin = round(1.2 * dpi), round(0.4 * dpi), dpi
    width, height = margin * 2 + cols * cw, margin * 2 + rows * ch
    xs = [margin + c * cw for c in range(cols + 1)]
    ys = [margin + r * ch for r in range(rows + 1)]
    img = bytearray(b"\xff" * (width * height * 3))
    rng = random.Random(seed)
    a = math.radians(skew)
    cx, cy = width / 2.0, height / 2.0
    ca, sa = math.cos(a), math.sin(a)

    def turn(x, y):
        return cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca

    def plot(x, y):
        tx, ty = turn(x, y)
        ix, iy = int(round(tx)), int(round(ty))
        if 0 <= ix < width and 0 <= iy < height:
            k = (iy * width + ix) * 3
            img[k:k + 3] = b"\x10\x10\x10"

    half = line // 2

    def hline(y, x0, x1):
        for x in range(x0 - half, x1 - half + line):
            for t in range(line):
                plot(x, y - half + t)

    def vline(x, y0, y1):
        for y in range(y0 - half, y1 - half + line):
            for t in range(line):
                plot(x - half + t, y)

    for y in ys:
        hline(y, xs[0], xs[-1])
    for c, x in enumerate(xs):
        for r in range(rows):
            if merge and r == 1 and c == 1:
                continue
            vline(x, ys[r], ys[r + 1])
    # Speckle: isolated dark dots.
    for _ in range(int(width * height * noise)):
        x, y = rng.randrange(width), rng.randrange(height)
        k = (y * width + x) * 3
        img[k:k + 3] = b"\x30\x30\x30"
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(bytes(img))
    centre = (line - 1) / 2.0 - half
    for r in range(rows):
        c = 0
        while c < cols:
            span = 2 if merge and r == 1 and c == 0 else 1
            left, top = turn(xs[c] + centre, ys[r] + centre)
            right, bottom = turn(xs[c + span] + centre, ys[r + 1] + centre)
            print("%.1f %.1f %.1f %.1f" % (left, top, right, bottom))
            c += span


if __name__ == "__main__":
    main()
