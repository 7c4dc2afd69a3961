#!/usr/bin/env python3
"""Dumps what fontTools' cffLib reads from the CFF table of a font face, for
the CFF reader and charstring tests.

Usage: cff_oracle.py OUTPUT FONT FACE STEP
FACE is the collection member (-1 for a single font). Every STEP-th glyph (and
the first 40) gets its outline as fontTools' T2 outline extractor draws it.
Output, one record a line:
  font cid|name ros REGISTRY ORDERING SUPPLEMENT glyphs N gsubrs N
  charset GID ID            (ID: the CID, or the glyph name's string)
  fd N subrs N defaultWidthX V nominalWidthX V bluevalues A,B,...
  fdselect GID FD           (for sampled glyphs of CID-keyed fonts)
  glyph GID width W
  M x y | L x y | C x1 y1 x2 y2 x3 y3   (absolute; closePath is not written)
"""
import sys

from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont


def num(v):
    if isinstance(v, float) and v.is_integer():
        v = int(v)
    return repr(v)


def main():
    out, path, face, step = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    font = TTFont(path, fontNumber=face) if face >= 0 else TTFont(path)
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    cs = top.CharStrings
    order = top.charset
    cid = hasattr(top, "ROS")
    lines = []
    if cid:
        r, o, s = top.ROS
        lines.append("font cid ros %s %s %d glyphs %d gsubrs %d" % (r, o, s, len(order), len(cff.GlobalSubrs)))
    else:
        lines.append("font name ros - - 0 glyphs %d gsubrs %d" % (len(order), len(cff.GlobalSubrs)))
    sample = sorted(set(list(range(min(40, len(order)))) + list(range(0, len(order), step))))
    for gid in sample:
        name = order[gid]
        ident = int(name[3:]) if cid and name.startswith("cid") else (0 if name == ".notdef" else name)
        lines.append("charset %d %s" % (gid, ident))
    fds = top.FDArray if hasattr(top, "FDArray") else [top]
    for i, fd in enumerate(fds):
        p = fd.Private
        subrs = len(p.Subrs) if hasattr(p, "Subrs") else 0
        blues = ",".join(num(v) for v in getattr(p, "BlueValues", []) or [])
        lines.append("fd %d subrs %d defaultWidthX %s nominalWidthX %s bluevalues %s" %
                     (i, subrs, num(p.defaultWidthX), num(p.nominalWidthX), blues or "-"))
    if cid:
        gids = top.FDSelect.gidArray
        for gid in sample:
            lines.append("fdselect %d %d" % (gid, gids[gid]))
    for gid in sample:
        c = cs[order[gid]]
        pen = RecordingPen()
        c.draw(pen)
        lines.append("glyph %d width %s" % (gid, num(c.width)))
        for op, args in pen.value:
            if op == "moveTo":
                lines.append("M %s %s" % tuple(num(v) for v in args[0]))
            elif op == "lineTo":
                lines.append("L %s %s" % tuple(num(v) for v in args[0]))
            elif op == "curveTo":
                lines.append("C " + " ".join(num(v) for pt in args for v in pt))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
