#!/usr/bin/env python3
"""Writes hot_text.ld: the functions pdfrender runs, placed together at the front of its code.

A page drawn into a PNG runs a few hundred kilobytes of the program's code, spread over all of
it; the kernel maps the pages around each one touched, so most of the code ends up resident.
Placed together, the code that runs takes a few pages, and a path's trip through the layers
fewer lines of the instruction cache. The script only takes effect where the objects have a
section a function (-ffunction-sections: the Release build); elsewhere it places nothing.

    tools/pdfrender/hot_text.py BUILD/tools/pdfrender/pdfrender [MORE.pdf ...]

runs the program under callgrind over the first page of every player fixture, of the object
library's corpus and of the PDF files given (the benches' pictures and text documents, as
bench/pdfrender writes them), at 96 and 150 dpi, and orders the functions run.
Run it again when the drawing code changes much; a function renamed since only stays where
the default layout puts it.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def profile(program, pdf, dpi, tmp, index):
    """Instructions by function of the program's own code, for one page."""
    out = os.path.join(tmp, "cg.%d" % index)
    png = out + ".png"
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + out,
                    program, pdf, "1", dpi, png], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(out):
        return {}
    text = subprocess.run(["callgrind_annotate", "--inclusive=no", "--threshold=100", "--show=Ir", out],
                          capture_output=True, text=True).stdout
    counts = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s.*\?\?\?:(\S+) \[(.*)\]$", line)
        # Code placed by the script before shows under no object.
        if not m or (m.group(3) != "???" and os.path.realpath(m.group(3)) != os.path.realpath(program)):
            continue
        name = m.group(2).split("'")[0]
        counts[name] = counts.get(name, 0) + int(m.group(1).replace(",", ""))
    return counts


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    # The pages bench/pdfrender draws: the player's fixtures and the object library's corpus.
    pdfs = []
    for sub in ("drawout/tests/data/pdfplayer", "pdfcore/tests/data/content", "pdfcore/tests/data/images",
                "pdfcore/tests/data/functions"):
        pdfs += sorted(glob.glob(os.path.join(ROOT, sub, "*.pdf")))
    pdfs += sys.argv[2:]
    total, pages = {}, {}
    with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(4) as pool:
        runs = [(pdf, dpi) for pdf in pdfs for dpi in ("96", "150")]
        jobs = [pool.submit(profile, program, pdf, dpi, tmp, i) for i, (pdf, dpi) in enumerate(runs)]
        for job in jobs:
            for name, n in job.result().items():
                total[name] = total.get(name, 0) + n
                pages[name] = pages.get(name, 0) + 1
    # What every page runs first, then what fewer pages run: each page's code stays in few pages
    # of memory. Among the same, the most instructions first. Only names a section can carry
    # (callgrind writes unnamed code as an address).
    order = sorted(total, key=lambda n: (-pages[n], -total[n], n))
    names = [n for n in order if re.fullmatch(r"[A-Za-z_][\w.$]*", n)]
    with open(os.path.join(HERE, "hot_text.ld"), "w") as f:
        more = ", ".join(os.path.basename(p) for p in sys.argv[2:])
        f.write("/* The functions pdfrender runs drawing pages, those most pages run first: written by\n"
                "   hot_text.py, augmenting the default linker script: %d functions, from the corpus%s. */\n"
                % (len(names), " and " + more if more else ""))
        f.write("SECTIONS\n{\n  .text.hot_order :\n  {\n")
        for n in names:
            # A complete constructor or destructor is an alias of the base one, whose section it shares.
            base = re.sub(r"([CD])1(?=E|I)", r"\g<1>2", n, count=1) if re.search(r"[CD]1[EI]", n) else n
            f.write("    *(.text.%s)\n" % n if base == n else "    *(.text.%s .text.%s)\n" % (n, base))
        f.write("  }\n}\nINSERT BEFORE .text;\n")


if __name__ == "__main__":
    main()
