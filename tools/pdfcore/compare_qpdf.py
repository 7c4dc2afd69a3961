#!/usr/bin/python3
"""Compares the object library's reading of PDF files with qpdf's, as the repair tests do:
pages, MediaBoxes, object kinds and decoded stream lengths.

  compare_qpdf.py PDFCORE_DUMP FILE_OR_FOLDER...

Prints one line per file that differs (or that one of the two refuses) and a summary."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fixtures", "pdfcore"))
import make_repair  # noqa: E402


def blocks(text):
    out, name = {}, None
    for line in text.splitlines():
        if line.startswith("file "):
            name = line[5:]
            out[name] = []
        elif name is not None:
            out[name].append(line)
    return out


def main():
    dump, paths = sys.argv[1], sys.argv[2:]
    files = []
    for p in paths:
        if os.path.isdir(p):
            for root, _, names in os.walk(p):
                files += [os.path.join(root, n) for n in sorted(names) if n.lower().endswith(".pdf")]
        else:
            files.append(p)
    same = differ = refused = theirs_refused = 0
    for f in files:
        try:
            want = blocks(make_repair.oracle(f))
        except ValueError:  # qpdf's output cut short
            want = {f: ["pages refused"]}
        want = next(iter(want.values()))
        got = subprocess.run([dump, f], capture_output=True, text=True, errors="replace").stdout
        got = next(iter(blocks(got).values()), ["pages refused"])
        if want[0] == "pages refused":
            theirs_refused += 1
            continue
        if got[0] == "pages refused":
            refused += 1
            print("REFUSED", f)
            continue

        def key(line):
            parts = line.split()
            return " ".join(parts[:3] if parts[0] == "object" else parts[:2])
        ours = {key(line): line for line in got}
        # An object qpdf lists as null that is not in our table reads as null too.
        for w in want:
            if w.endswith(" null") and key(w) not in ours:
                ours[key(w)] = w
        # A stream qpdf does not decode is compared by its kind only.
        wrong = [w for w in want if ours.get(key(w)) != w and
                 not (w.endswith(" stream") and ours.get(key(w), "").startswith(w))]
        if wrong:
            differ += 1
            print("DIFFER", f, "|", wrong[0], "| ours:", ours.get(key(wrong[0]), "<missing>"),
                  "(%d lines)" % len(wrong))
        else:
            same += 1
    print("%d files: %d same, %d differ, %d refused by us, %d refused by qpdf" %
          (len(files), same, differ, refused, theirs_refused))


if __name__ == "__main__":
    main()
