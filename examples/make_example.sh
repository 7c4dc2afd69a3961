#!/usr/bin/env bash
# Makes the sample project of the read-me's main job: the one-page form
# (order_form_paper.pdf, drawn by Ghostscript), its data (order_form.csv, five
# records; order_form.xls, the same records made by LibreOffice) and the project
# (order_form.fpjx, made by make_example over the program's own document code).
#   examples/make_example.sh [build folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
labels=""
y=700
for label in Customer "Order date" Quantity "Unit price" Total; do
  labels+="72 $y moveto ($label) show 180 $((y - 6)) 320 22 rectstroke "
  y=$((y - 40))
done
# PDF 1.3, the oldest version the output settings offer: whichever of them is
# chosen, the paper is placed as it is rather than drawn again. Its fonts are
# embedded, so that every reader of the output shows the same letters.
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dCompatibilityLevel=1.3 -dEmbedAllFonts=true -dSubsetFonts=true \
  -dDeviceWidthPoints=595 -dDeviceHeightPoints=842 -o examples/order_form_paper.pdf -c "
  << /NeverEmbed [ ] >> setdistillerparams
  /Helvetica-Bold findfont 22 scalefont setfont 72 770 moveto (ORDER FORM) show
  /Helvetica findfont 11 scalefont setfont 0.5 setlinewidth $labels
  72 470 moveto (Thank you for your order.) show showpage"
# One record a line: customer, order date (a serial day number, 1 = 1900/1/1),
# quantity, unit price.
printf '%s\r\n' 'Aoki Trading,45296,3,1200' 'Baba Works,45336,12,850' 'Chiba Supply,45382,1,15000' \
  'Doi & Sons,45599,250,48' 'Endo Kogyo,46016,7,3333' > examples/order_form.csv
# The same records as a workbook, written by LibreOffice (a private profile).
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
soffice -env:UserInstallation="file://$profile" --headless --infilter="CSV:44,34,76,1" \
  --convert-to 'xls:MS Excel 97' --outdir examples examples/order_form.csv >/dev/null
"$build/app/make_example" examples/order_form_paper.pdf examples/order_form.fpjx
