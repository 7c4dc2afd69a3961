#!/usr/bin/env python3
"""Writes the built-in name table and the MathML and SVG vocabularies of oldcommon.

Usage: make_name_tables.py LISTS.md OUTDIR

LISTS.md holds the three lists as runs of lines "- FIRST-LAST: "name", "name", ...": the built-in
names (1 to 1579), then the MathML names (1 to 434), then the SVG names (1 to 134). Entries given as
a description in parentheses are the seven namespace names, filled in from NAMESPACES below.
OUTDIR receives builtin_names.inc, mathml_names.inc and svg_names.inc (committed).
"""
import os
import re
import sys

# The namespace names, in list order (725 to 731).
NAMESPACES = [
    "http://www.corvane.co.jp/names/XSL/AreaTree",
    "http://www.corvane.co.jp/names/XSL/Extensions",
    "http://www.corvane.co.jp/names/XSL/QEL",
    "http://www.w3.org/1999/XSL/Format",
    "http://www.w3.org/1999/XSL/Transform",
    "http://www.w3.org/2000/xmlns/",
    "http://www.w3.org/XML/1998/namespace",
]
COUNTS = [("builtin_names.inc", 1579), ("mathml_names.inc", 434), ("svg_names.inc", 134)]
RUN = re.compile(r'^- (\d+)-(\d+): (.*)$')


def tokens(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '"':
            j = text.index('"', i + 1)
            out.append(text[i + 1:j])
            i = j + 1
        elif c == '(':
            depth, j = 0, i
            while True:
                depth += {'(': 1, ')': -1}.get(text[j], 0)
                if depth == 0:
                    break
                j += 1
            out.append(None)  # a namespace name
            i = j + 1
        elif c in ', ':
            i += 1
        else:
            raise SystemExit("unexpected text: " + text[i:i + 40])
    return out


def literal(s):
    body = ''.join(ch if 0x20 <= ord(ch) < 0x7f and ch not in '"\\?' else
                   ('\\%s' % ch if ch in '"\\?' else '\\U%08X' % ord(ch)) for ch in s)
    return 'u"%s"' % body


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    lists, current, expect = [], [], 1
    with open(sys.argv[1], encoding='utf-8') as f:
        for line in f:
            m = RUN.match(line.rstrip('\n'))
            if not m:
                continue
            first, last = int(m[1]), int(m[2])
            if first == 1 and current:
                lists.append(current)
                current = []
            if first != len(current) + 1:
                raise SystemExit("list out of order at %d" % first)
            items = tokens(m[3])
            if len(items) != last - first + 1:
                raise SystemExit("line %d-%d holds %d names" % (first, last, len(items)))
            current.extend(items)
    lists.append(current)
    if [len(l) for l in lists] != [c for _, c in COUNTS]:
        raise SystemExit("list sizes %s" % [len(l) for l in lists])
    ns = iter(NAMESPACES)
    lists[0] = [next(ns) if s is None else s for s in lists[0]]
    for names, (file, count) in zip(lists, COUNTS):
        if len(set(names)) != count or None in names:
            raise SystemExit(file + ": names repeat or are missing")
        with open(os.path.join(sys.argv[2], file), 'w', encoding='utf-8') as out:
            out.write("// Written by tools/oldcommon/make_name_tables.py; entry 0 is the empty name.\n")
            out.write('u"",\n')
            for n, s in enumerate(names, 1):
                out.write("%s,  // %d\n" % (literal(s), n))


if __name__ == '__main__':
    main()
