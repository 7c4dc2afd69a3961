#!/usr/bin/env python3
"""Writes a scanned-looking ruled form and prints its cells.

Usage: make_ruled_form.py OUT DPI ROWS COLS LINE_PX SKEW_DEG NOISE SEED [OPTION...]

OUT ending in .ppm is a binary PPM (P6), .png or .jpg a picture through PIL
that records DPI as its resolution. Options:
  merge        the first two cells of the second row are one
  vmerge       the last cells of the last two rows are one
  jpeg=Q       the pixels pass through JPEG at quality Q (artefacts); a .jpg
               OUT is written at that quality
  cell=W,H     cell width and height in inches (default 1.2,0.4)
  a4           the page is A4 (8.27 x 11.69 in) whatever the table's size

The table starts one inch from the top left. Each printed line is "left top
right bottom" of a cell at the centres of its rules, in pixels of the written
image, cells in row order (a merged cell at its first row and column). Skew
turns the drawing about the image centre (the printed cells are turned too,
corner by corner: keep it small).
"""
import io
import math
import random
import sys

from PIL import Image


def main():
    out, dpi, rows, cols, line, skew, noise, seed = sys.argv[1:9]
    dpi, rows, cols, line, seed = int(dpi), int(rows), int(cols), int(line), int(seed)
    skew, noise = float(skew), float(noise)
    options = sys.argv[9:]
    cell_w, cell_h, quality, a4 = 1.2, 0.4, None, False
    merges = []  # (row, col, rows spanned, cols spanned)
    for o in options:
        if o == "merge":
            merges.append((1, 0, 1, 2))
        elif o == "vmerge":
            merges.append((rows - 2, cols - 1, 2, 1))
        elif o.startswith("jpeg="):
            quality = int(o[5:])
        elif o.startswith("cell="):
            cell_w, cell_h = (float(v) for v in o[5:].split(","))
        elif o == "a4":
            a4 = True
        else:
            sys.exit("unknown option " + o)
    cw, ch, margin = round(cell_w * dpi), round(cell_h * dpi), dpi
    width, height = margin * 2 + cols * cw, margin * 2 + rows * ch
    if a4:
        width, height = round(8.27 * dpi), round(11.69 * dpi)
    xs = [margin + c * cw for c in range(cols + 1)]
    ys = [margin + r * ch for r in range(rows + 1)]

    # The merge each cell belongs to, or None.
    owner = {}
    for m in merges:
        r0, c0, rs, cs = m
        for r in range(r0, r0 + rs):
            for c in range(c0, c0 + cs):
                owner[(r, c)] = m

    def joined(a, b):
        return a in owner and owner.get(b) is owner[a]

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

    # A rule piece between two cells is drawn unless both are one merged cell.
    for r in range(rows + 1):
        for c in range(cols):
            if not joined((r - 1, c), (r, c)):
                hline(ys[r], xs[c], xs[c + 1])
    for c in range(cols + 1):
        for r in range(rows):
            if not joined((r, c - 1), (r, c)):
                vline(xs[c], ys[r], ys[r + 1])
    # Speckle: isolated dark dots.
    for _ in range(int(width * height * noise)):
        x, y = rng.randrange(width), rng.randrange(height)
        k = (y * width + x) * 3
        img[k:k + 3] = b"\x30\x30\x30"

    picture = Image.frombytes("RGB", (width, height), bytes(img))
    if quality is not None and not out.endswith(".jpg"):
        buffer = io.BytesIO()
        picture.save(buffer, "JPEG", quality=quality)
        buffer.seek(0)
        picture = Image.open(buffer).convert("RGB")
    if out.endswith(".ppm"):
        with open(out, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height))
            f.write(picture.tobytes())
    elif out.endswith(".jpg"):
        picture.save(out, "JPEG", quality=quality or 90, dpi=(dpi, dpi))
    else:
        picture.save(out, "PNG", dpi=(dpi, dpi))

    centre = (line - 1) / 2.0 - half
    for r in range(rows):
        for c in range(cols):
            m = owner.get((r, c))
            if m and (m[0], m[1]) != (r, c):
                continue
            rs, cs = (m[2], m[3]) if m else (1, 1)
            left, top = turn(xs[c] + centre, ys[r] + centre)
            right, bottom = turn(xs[c + cs] + centre, ys[r + rs] + centre)
            print("%.1f %.1f %.1f %.1f" % (left, top, right, bottom))


if __name__ == "__main__":
    main()
