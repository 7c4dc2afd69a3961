#!/bin/sh
# Makes the seed corpora of the fuzz entries with ImageMagick (run from this folder).
set -e
c=corpus/bitmap_file
convert -size 5x3 gradient:red-blue -type TrueColor BMP3:$c/rgb24.bmp
convert -size 5x3 gradient:red-blue -colors 16 -type Palette BMP3:$c/palette.bmp
convert -size 9x3 pattern:checkerboard -monochrome BMP3:$c/mono.bmp
convert -size 4x3 xc:'rgba(10,20,30,0.5)' BMP3:$c/rgba32.bmp
convert -size 5x3 gradient:red-blue -compress RLE -colors 16 -type Palette BMP3:$c/rle8.bmp
head -c 60 $c/rgb24.bmp > $c/truncated.bmp
d=corpus/dib
for f in rgb24 palette mono; do tail -c +15 $c/$f.bmp > $d/$f.dib; done
p=corpus/pdf_header
printf '%%PDF-1.4\n%%\342\343\n1 0 obj\n' > $p/header.pdf
printf '%%PDF-1.' > $p/bare.pdf
printf '%%PDF-2.0\n%%\342\343\n1 0 obj\n' > $p/header2.pdf
