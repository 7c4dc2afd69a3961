#!/usr/bin/env python3
"""Prints the vertical metrics of every vertical CIDFont of a PDF beside its face's vertical
origin, one font a line:

  BASEFONT ORIGIN DW2-VY VY VY ...

ORIGIN is what fontTools reads of the installed face of that PostScript name (VORG's default,
else the hhea ascender, in thousandths of its em); DW2-VY is 880 where the font gives no DW2;
the VYs are the vertical origins /W2 gives its codes.

usage: vertical_metrics.py FILE.pdf
"""
import json
import subprocess
import sys

from fontTools.ttLib import TTCollection, TTFont


def face_origin(postscript_name):
    listed = subprocess.run(["fc-list", ":postscriptname=" + postscript_name, "file", "index"],
                            capture_output=True, text=True, check=True).stdout.split("\n")[0]
    if not listed:
        return -1
    path, _, rest = listed.partition(": ")
    index = int(rest.split("=")[-1]) if "index=" in rest else 0
    font = TTCollection(path).fonts[index] if path.endswith(".ttc") else TTFont(path)
    origin = font["VORG"].defaultVertOriginY if "VORG" in font else font["hhea"].ascent
    return round(origin * 1000 / font["head"].unitsPerEm)


def vys(w2):
    # "c [w vx vy ...]" or "first last w vx vy".
    out, i = [], 0
    while i < len(w2):
        if isinstance(w2[i + 1], list):
            out += w2[i + 1][2::3]
            i += 2
        else:
            out.append(w2[i + 4])
            i += 5
    return out


def main():
    data = json.loads(subprocess.run(["qpdf", "--json=2", "--json-stream-data=none", sys.argv[1]],
                                     capture_output=True, text=True, check=True).stdout)
    objects = data["qpdf"][1]
    for key, value in sorted(objects.items()):
        font = value.get("value")
        if not isinstance(font, dict) or font.get("/Type") != "/Font":
            continue
        if "/DW2" not in font and "/W2" not in font:
            continue
        name = font["/BaseFont"][1:]
        name = name[7:] if len(name) > 7 and name[6] == "+" else name
        dw2 = font.get("/DW2", [880, -1000])
        w2 = font.get("/W2", [])
        if isinstance(w2, str):
            w2 = objects[w2.replace("obj:", "")]["value"]
        print(name, face_origin(name), dw2[0], *vys(w2))


if __name__ == "__main__":
    sys.exit(main())
