"""Paints one pixel of each colour keyword with rsvg-convert and prints "keyword RRGGBB" per line,
read back from the PNG (8-bit RGB or RGBA, any row filter)."""
import subprocess
import sys
import zlib

names = sys.stdin.read().split()
rects = ''.join(f'<rect x="{i}" y="0" width="1" height="1" fill="{n}"/>' for i, n in enumerate(names))
svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{len(names)}" height="1" '
       f'shape-rendering="crispEdges">{rects}</svg>')
png = subprocess.run(['rsvg-convert', '-f', 'png'], input=svg.encode(), capture_output=True, check=True).stdout
pos, idat = 8, b''
while pos < len(png):
    length = int.from_bytes(png[pos:pos + 4], 'big')
    kind, body = png[pos + 4:pos + 8], png[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, depth, colour = int.from_bytes(body[0:4], 'big'), body[8], body[9]
    elif kind == b'IDAT':
        idat += body
    pos += 12 + length
assert depth == 8 and colour in (2, 6)
bpp = 3 if colour == 2 else 4
raw = zlib.decompress(idat)
filt, row = raw[0], bytearray(raw[1:1 + width * bpp])
for i in range(len(row)):
    left = row[i - bpp] if i >= bpp else 0
    if filt in (1, 3, 4):
        # A single row has no row above: Average halves the left byte, Paeth takes the left byte.
        row[i] = (row[i] + (left if filt in (1, 4) else left // 2)) & 0xFF
for i, n in enumerate(names):
    r, g, b = row[i * bpp:i * bpp + 3]
    print(n, f'{r:02X}{g:02X}{b:02X}')
