#!/usr/bin/env python3
"""Dumps what fontTools reads from installed fonts, for the face reader tests.

Usage: font_oracle.py OUTPUT FONT...
For every face of every font: units per em, weight, fsSelection, the cmap
subtable the face reader is to choose with every code it maps, the Windows
family and subfamily names per language, and the pairs of the first format 0
kern subtable, the vertical origin. One process per core; the faces keep the order given.
"""
import multiprocessing
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection


def faces(path):
    with open(path, "rb") as f:
        head = f.read(4)
    if head == b"ttcf":
        return [(path, i) for i in range(len(TTCollection(path, lazy=True).fonts))]
    return [(path, -1)]


def chosen_subtable(cmap):
    first = {}
    for st in cmap.tables:
        plat, enc, fmt = st.platformID, st.platEncID, st.format
        if plat == 0:
            if enc <= 2:
                continue
            enc = 1
        elif plat not in (1, 3):
            continue
        if fmt not in (0, 2, 4, 12, 14):
            continue
        if plat == 1 and enc > 3 and enc != 25:
            continue
        if plat == 3 and enc > 5 and enc != 10:
            continue
        first.setdefault(fmt, (plat, enc, st))
    for fmt in (12, 4, 2, 0):
        if fmt in first:
            return fmt, first[fmt]
    return None, None


def names(font):
    out, seen, cjk = [], set(), set()
    for rec in font["name"].names:
        if rec.platformID == 3 and 2 <= rec.platEncID <= 5:
            cjk.add(rec.langID)
    for rec in font["name"].names:
        if rec.platformID != 3 or rec.platEncID not in (0, 1) or rec.langID == 0 or rec.nameID not in (1, 2):
            continue
        key = (rec.langID, rec.nameID)
        if key in seen or rec.langID in cjk:
            continue
        raw = rec.string
        text = raw[: len(raw) & ~1].decode("utf_16_be", errors="replace").split("\0")[0]
        if any(0 < ord(ch) < 32 or 127 <= ord(ch) <= 159 for ch in text):
            continue
        seen.add(key)
        out.append((rec.langID, rec.nameID, text))
    return out


def dump(face):
    path, index = face
    font = TTFont(path, fontNumber=index if index >= 0 else -1, lazy=True)
    lines = ["FACE %s %d" % (path, max(index, 0))]
    lines.append("UPEM %d" % font["head"].unitsPerEm)
    os2 = font["OS/2"] if "OS/2" in font else None
    if os2 is not None:
        lines.append("STYLE %d %d" % (os2.usWeightClass, os2.fsSelection))
    fmt, chosen = chosen_subtable(font["cmap"])
    if chosen:
        plat, enc, st = chosen
        lines.append("CMAP %d %d %d" % (fmt, plat, enc))
        order = {name: i for i, name in enumerate(font.getGlyphOrder())}
        for code, name in sorted(st.cmap.items()):
            lines.append("M %d %d" % (code, order.get(name, 0)))
    for lang, nid, text in names(font):
        lines.append("N %d %d %s" % (lang, nid, text.encode("utf-8").hex()))
    if "kern" in font:
        order = {name: i for i, name in enumerate(font.getGlyphOrder())}
        for sub in font["kern"].kernTables:
            if getattr(sub, "format", None) == 0:
                for (l, r), v in sorted(sub.kernTable.items()):
                    lines.append("K %d %d %d" % (order[l], order[r], v))
                break
    # The vertical origin: VORG's default and the glyphs' own, else the hhea ascender.
    if "VORG" in font:
        vorg = font["VORG"]
        lines.append("VORIGIN %d" % vorg.defaultVertOriginY)
        order = {name: i for i, name in enumerate(font.getGlyphOrder())}
        for name, y in sorted(vorg.VOriginRecords.items(), key=lambda r: order[r[0]])[:200]:
            lines.append("VO %d %d" % (order[name], y))
    else:
        lines.append("VORIGIN %d" % font["hhea"].ascent)
    lines.append("END")
    return "\n".join(lines) + "\n"


def main():
    out, paths = sys.argv[1], sys.argv[2:]
    all_faces = [f for p in paths for f in faces(p)]
    with multiprocessing.Pool(min(4, multiprocessing.cpu_count())) as pool, open(out, "w") as o:
        for text in pool.imap(dump, all_faces):
            o.write(text)


if __name__ == "__main__":
    main()
