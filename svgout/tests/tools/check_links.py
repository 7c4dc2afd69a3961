#!/usr/bin/python3
"""Checks the local references of SVG documents (plain or gzip).

check_links.py FILE...  prints one line per reference that names nothing and
ends with status 1 when there is one. "#id" must name an element of the same
document, "file.svg" an existing, non-empty file beside it (any file: images too), "file.svg#id" an element of
that file; url(#id) in attributes counts as "#id". References with a scheme
(http:, mailto: ...) are not local and are left alone.
"""
import gzip
import os
import re
import sys

from lxml import etree

XLINK = "{http://www.w3.org/1999/xlink}href"
URL = re.compile(r"url\(#([^)]*)\)")


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return etree.fromstring(data, etree.XMLParser(no_network=True, resolve_entities=False))


def ids(tree):
    return {e.get("id") for e in tree.iter() if e.get("id") is not None}


def main(paths):
    cache = {}

    def ids_of(path):
        if path not in cache:
            cache[path] = ids(load(path))
        return cache[path]

    problems = []
    checked = 0
    for path in paths:
        tree = load(path)
        own = ids_of(path)
        folder = os.path.dirname(os.path.abspath(path))
        for e in tree.iter():
            if not isinstance(e.tag, str):
                continue
            refs = []
            if e.get(XLINK) is not None:
                refs.append(e.get(XLINK))
            for name, value in e.attrib.items():
                refs.extend("#" + m for m in URL.findall(value))
            for ref in refs:
                if re.match(r"^[A-Za-z][A-Za-z0-9+.-]*:", ref):
                    continue
                checked += 1
                target, _, fragment = ref.partition("#")
                if not target:
                    if fragment not in own:
                        problems.append(f"{path}: {ref} names no element")
                    continue
                other = os.path.join(folder, target)
                if not os.path.isfile(other):
                    problems.append(f"{path}: {ref} names no file")
                elif os.path.getsize(other) == 0:
                    problems.append(f"{path}: {ref} names an empty file")
                elif fragment and fragment not in ids_of(other):
                    problems.append(f"{path}: {ref} names no element of {target}")
    for p in problems:
        print(p)
    print(f"checked {checked} references")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
