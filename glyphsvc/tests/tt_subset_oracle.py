"""fontTools' composite closure of glyph ids: python3 tt_subset_oracle.py FONT ID,ID,...

Prints the sorted glyph ids kept (glyph 0 always), one line, comma-separated.
"""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1], lazy=True)
order = font.getGlyphOrder()
glyf = font["glyf"]
wanted = [0] + [int(x) for x in sys.argv[2].split(",") if x and int(x) < len(order)]
keep = set()
stack = [order[i] for i in wanted]
while stack:
    name = stack.pop()
    if name in keep:
        continue
    keep.add(name)
    stack.extend(glyf[name].getComponentNames(glyf))
print(",".join(str(i) for i in sorted(font.getGlyphID(n) for n in keep)))
