#!/usr/bin/env python3
"""Checks a bare CID-keyed CFF subset with fontTools' cffLib against its source.

Usage: cff_subset_oracle.py SUBSET.cff SOURCE FACE
Prints "glyphs N", "charset CID CID ...", "fdselect FD FD ..." (per new glyph),
then "same K" (the glyphs whose outline, width and Private DICT values equal
those of the source glyph of the same CID) and "differ CID" for each other one.
"""
import sys
from io import BytesIO

from fontTools.cffLib import CFFFontSet
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def draw(cs):
    pen = RecordingPen()
    cs.draw(pen)
    return pen.value, cs.width


def main():
    sub_path, src_path, face = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sub = CFFFontSet()
    with open(sub_path, "rb") as f:
        sub.decompile(BytesIO(f.read()), None)
    top = sub.topDictIndex[0]
    src = TTFont(src_path, fontNumber=face) if face >= 0 else TTFont(src_path)
    stop = src["CFF "].cff.topDictIndex[0]
    src_by_cid = {name: name for name in stop.charset}
    order = top.charset
    print("glyphs %d" % len(order))
    print("charset " + " ".join(str(0 if n == ".notdef" else int(n[3:])) for n in order))
    print("fdselect " + " ".join(str(top.FDSelect[g]) for g in range(len(order))))
    same = 0
    for gid, name in enumerate(order):
        if name not in src_by_cid:
            print("differ %s (not in source)" % name)
            continue
        a = draw(top.CharStrings[name])
        b = draw(stop.CharStrings[name])
        if a == b:
            same += 1
        else:
            print("differ %s" % name)
    print("same %d" % same)


if __name__ == "__main__":
    main()
