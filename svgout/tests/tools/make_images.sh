#!/bin/sh
# Writes the image fixtures of the image tests: one picture in each kind the
# graphic service reads, of known sizes. Usage: make_images.sh OUT_DIR
set -eu
out=$1
im=/usr/bin/convert-im6.q16
[ -x "$im" ] || im=convert
# Sizes are given before the quarter turn.
pic="gradient:red-blue -rotate 90"
$im -size 40x20 gradient:white-black -colorspace Gray -depth 8 "$out/grey.png"
$im -size 40x20 xc:red -fill blue -draw "rectangle 10,5 30,15" -colors 4 PNG8:"$out/palette.png"
$im -size 20x40 $pic -depth 8 -alpha set -channel A -evaluate set 60% +channel PNG32:"$out/rgba.png"
$im -size 400x800 $pic -depth 8 -quality 90 "$out/photo.jpg"
$im -size 400x800 $pic -depth 8 PNG24:"$out/wide.png"
$im -size 40x20 xc:red -fill blue -draw "rectangle 10,5 30,15" "$out/flag.gif"
$im -size 20x40 $pic -depth 8 -compress none "$out/picture.tif"
$im -size 20x40 $pic -depth 8 BMP3:"$out/picture.bmp"
$im -size 20x40 $pic -depth 8 "$out/picture.ppm"
opj_compress -i "$out/picture.ppm" -o "$out/picture.jp2" -n 3 >/dev/null
rm -f "$out/picture.ppm"
head -c 300 "$out/wide.png" > "$out/cut.png"
printf '<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>\n' > "$out/drawing.svg"
