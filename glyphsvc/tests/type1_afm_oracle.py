#!/usr/bin/env python3
"""Dumps what fontTools afmLib reads from AFM files, for the Type 1 tests.

Usage: type1_afm_oracle.py OUTPUT AFM...
Per file: "FONT path", then "C name code width" per character metric (file
order) and "K left right value" per kerning pair (file order).
"""
import sys

from fontTools import afmLib


def main():
    with open(sys.argv[1], "w") as out:
        for path in sys.argv[2:]:
            afm = afmLib.AFM(path)
            out.write("FONT %s\n" % path)
            for name, (code, width, _box) in afm._chars.items():
                out.write("C %s %d %d\n" % (name, code, width))
            for (left, right), value in afm._kerning.items():
                out.write("K %s %s %d\n" % (left, right, value))


if __name__ == "__main__":
    main()
