#!/usr/bin/python3
"""Writes the glyph outlines, advances and units per em of a few characters of
DejaVu Sans and IPAGothic as fontTools reads them (SVG path data in font units,
y up), and a copy of DejaVu Sans (a and b only) whose OS/2 fsType says "restricted licence".

Usage: glyph_outlines.py OUT_DIR
"""
import json
import sys

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools import subset
from fontTools.ttLib import TTFont

FONTS = {
    "DejaVu Sans": ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "aBg&0%\u00e9 "),
    "IPAGothic": ("/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "\u3042\u6f22\u5b57A "),
}


def outlines(path, chars):
    font = TTFont(path)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    out = {"unitsPerEm": font["head"].unitsPerEm, "glyphs": []}
    for ch in chars:
        name = cmap[ord(ch)]
        pen = SVGPathPen(glyphs)
        glyphs[name].draw(pen)
        out["glyphs"].append({"code": ord(ch), "d": pen.getCommands(), "advance": font["hmtx"][name][0]})
    out["glyphs"].sort(key=lambda g: g["code"])
    return out


def main():
    out_dir = sys.argv[1]
    data = {family: outlines(path, chars) for family, (path, chars) in FONTS.items()}
    with open(out_dir + "/outlines.json", "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, sort_keys=True)
    restricted = TTFont(FONTS["DejaVu Sans"][0])
    options = subset.Options()
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="ab")
    subsetter.subset(restricted)
    restricted["OS/2"].fsType = 2
    restricted["name"].setName("Formpen Restricted Sans", 1, 3, 1, 0x409)
    restricted["name"].setName("Formpen Restricted Sans", 4, 3, 1, 0x409)
    restricted.save(out_dir + "/restricted.ttf")


if __name__ == "__main__":
    main()
