#!/usr/bin/env bash
# Remakes the EPS fixtures of the printer tests from mark.eps with epstool:
# mark_tiff.eps has a DOS EPS header and a TIFF preview, mark_epsi.eps an
# interchange preview (%%BeginPreview ... %%EndPreview) in its PostScript.
set -euo pipefail
cd "$(dirname "$0")"
epstool --add-tiff-preview --device tiff24nc --dpi 36 mark.eps mark_tiff.eps >/dev/null
epstool --add-interchange-preview --dpi 36 mark.eps mark_epsi.eps >/dev/null
