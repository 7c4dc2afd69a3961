#!/usr/bin/python3
"""Follows every link of the PDF files given (pypdf): each GoTo to its page, each GoToR into the
file it names (beside the source) and its page index, checking that the page exists. Prints one
line a link, "SOURCE PAGE -> FILE PAGE" (pages from 1), or "... -> FILE missing"; ends with status 1
when a target is missing."""
import os
import sys

from pypdf import PdfReader


def target_page(reader, dest):
    page = dest[0]
    if isinstance(page, int):
        return page + 1
    page = page.get_object()
    for i, p in enumerate(reader.pages):
        if p.get_object() == page:
            return i + 1
    return None


def main(paths):
    bad = False
    for path in paths:
        reader = PdfReader(path)
        for n, page in enumerate(reader.pages, 1):
            annots = page.get("/Annots")
            for ref in (annots.get_object() if annots is not None else []):
                annot = ref.get_object()
                action = annot.get("/A")
                if annot.get("/Subtype") != "/Link" or action is None:
                    continue
                action = action.get_object()
                kind = action.get("/S")
                source = os.path.basename(path)
                if kind == "/GoTo":
                    file, other = source, reader
                elif kind == "/GoToR":
                    spec = action["/F"]
                    spec = spec.get_object() if hasattr(spec, "get_object") else spec
                    file = spec["/F"] if isinstance(spec, dict) else str(spec)
                    full = os.path.join(os.path.dirname(path), file)
                    if not os.path.exists(full):
                        print(f"{source} {n} -> {file} missing")
                        bad = True
                        continue
                    other = PdfReader(full)
                else:
                    continue
                where = target_page(other, action["/D"])
                if where is None or where > len(other.pages):
                    print(f"{source} {n} -> {file} missing page")
                    bad = True
                else:
                    print(f"{source} {n} -> {file} {where}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
