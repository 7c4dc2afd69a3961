"""fontTools' subsetter in-process, on a loaded font, for the subset benchmark.

Arguments: font path, collection member (-1 for none), "truetype" or "cff", glyph ids (comma
separated). Each line "go" on stdin gets one line back: milliseconds and output bytes. Loading is
not timed: the font is read from memory with every table decompiled, then the tables our side
does not write are dropped. Timed: subsetting, then the output our side gives (TrueType: the sfnt
file; CFF: the compiled 'CFF ' table only).
"""
import io
import sys
import time

from fontTools import subset
from fontTools.ttLib import TTFont

TRUETYPE_TABLES = {"OS/2", "cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "post", "prep", "glyf", "loca"}
CFF_TABLES = {"CFF ", "head", "hhea", "hmtx", "maxp"}


def load(data, member, keep):
    font = TTFont(io.BytesIO(data), fontNumber=member if member >= 0 else -1, lazy=False)
    for tag in list(font.keys()):
        if tag == "GlyphOrder":
            continue
        if tag not in keep:
            del font[tag]
        else:
            font[tag]
    return font


def main():
    path, member, kind, gids = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    gids = [int(g) for g in gids.split(",")]
    with open(path, "rb") as f:
        data = f.read()
    keep = CFF_TABLES if kind == "cff" else TRUETYPE_TABLES
    options = subset.Options()
    options.retain_gids = True
    options.layout_closure = False
    options.notdef_outline = True
    options.drop_tables = []
    options.prune_unicode_ranges = False  # needs a 'cmap', which neither output has
    for line in sys.stdin:
        if line.strip() != "go":
            break
        font = load(data, member, keep)
        t0 = time.perf_counter()
        sub = subset.Subsetter(options)
        sub.populate(gids=gids)
        sub.subset(font)
        if kind == "cff":
            size = len(font["CFF "].compile(font))
        else:
            out = io.BytesIO()
            font.save(out)
            size = len(out.getvalue())
        ms = (time.perf_counter() - t0) * 1000
        print(f"{ms:.3f} {size}", flush=True)


if __name__ == "__main__":
    main()
