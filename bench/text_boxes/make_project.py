#!/usr/bin/env python3
"""A large project: the sample form's page with N objects on it, each a text box with a short text
(or a rectangle), laid out in a grid over the page, as a .fpjx beside nothing else.

  make_project.py OUT.fpjx COUNT [--kind text|rect|field] [--per-page N] [--paper-pages N]
                 [--template PROJECT.fpjx]

--per-page spreads the objects over pages of that many (the paper's page repeated); without it they
all go on the one page. --paper-pages makes the paper that many pages, its first page repeated by
qpdf, so that each page of objects is output on a page of its own.
"""
import argparse
import os
import re
import sys
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
parser = argparse.ArgumentParser()
parser.add_argument("out")
parser.add_argument("count", type=int)
parser.add_argument("--kind", choices=["text", "rect", "field"], default="text")
parser.add_argument("--per-page", type=int, default=0)
parser.add_argument("--paper-pages", type=int, default=0)
parser.add_argument("--template", default=os.path.join(here, "..", "..", "examples", "order_form.fpjx"))
args = parser.parse_args()

with zipfile.ZipFile(args.template) as z:
    names = z.namelist()
    xml_name = next(n for n in names if n.endswith("/project.xml"))
    xml = z.read(xml_name).decode("utf-8")
    others = {n: z.read(n) for n in names if n != xml_name}

COMMON = ('type-spc="" select="false" line-color="{line}" line-width="1" line-style="0" fill-color="none" '
          'fill-opacity="0" id="{id}" output-allpages="false" output-pagetype="0" output-pagearea="" '
          'output="true" lock="false" belong-to-group="false" group-id="0" pos-rect-arrange="7" draw="true" '
          'custom-line-width="0.25pt" creator="" create-time="1798638965" layerno="0" '
          'x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" diagonal-line-type="0"')
TEXT = ('format="" formula="" solution="" vertical-text="false" horizontal-align="0" vertical-align="1" '
        'horizontal-margin="1mm" vertical-margin="1mm" horizontal-pitch="1" vertical-pitch="1" '
        'reversal-text="false" auto-font-size="false"')
STYLE = "'ＭＳ 明朝',220,400,false,'#000000','transparent','transparent','transparent','1.0'"


def box(i, k):
    # A grid of 40 x 60 cells of 280 x 220 twips on an A4 page, repeated where a page holds more.
    col, row = k % 40, (k // 40) % 60
    x1, y1 = 400 + col * 280, 600 + row * 220
    geometry = dict(id=i, x1=x1, y1=y1, x2=x1 + 260, y2=y1 + 200)
    if args.kind == "rect":
        return '<pw:object type="rectangle" ' + COMMON.format(line="#000000", **geometry) + "/>"
    text = f"T{i}"
    head = ""
    kind = "text-box"
    if args.kind == "field":
        head = f'sequence-number="{i}" repeat-data="true" image-form="false" image-id="0" '
        kind = "field-box"
    return (f'<pw:object {head}type="{kind}" ' + COMMON.format(line="none", **geometry) + " " + TEXT + ">"
            f'<pw:text default-style="{STYLE}" default-cjk-style="ＭＳ 明朝">'
            f'<attribute xmlns="pw" count="{len(text)}" style="{STYLE}"/>{text}</pw:text></pw:object>')


per_page = args.per_page if args.per_page > 0 else max(args.count, 1)
pages = []
i = 0
while i < args.count or not pages:
    n = min(per_page, args.count - i)
    pages.append('<pw:page rotation="0">' + "".join(box(i + k + 1, k) for k in range(n)) + "</pw:page>")
    i += n
m = re.search(r"<pw:pages>.*</pw:pages>", xml, re.S)
if not m:
    sys.exit("the template has no pages")
xml = xml[: m.start()] + "<pw:pages>" + "".join(pages) + "</pw:pages>" + xml[m.end():]
xml = re.sub(r'next-objectid="\d+"', f'next-objectid="{args.count + 1}"', xml, count=1)
# The sample's paper is a relative path; the internal file carries it.
xml = re.sub(r'source-path="[^"]*"', 'source-path=""', xml, count=1)

if args.paper_pages > 0:
    import subprocess
    import tempfile
    paper = next(n for n in others if n.endswith("/internalfile"))
    with tempfile.TemporaryDirectory() as tmp:
        one, many = os.path.join(tmp, "one.pdf"), os.path.join(tmp, "many.pdf")
        with open(one, "wb") as f:
            f.write(others[paper])
        subprocess.run(["qpdf", "--empty", "--pages"] + [one, "1"] * args.paper_pages + ["--", many], check=True)
        with open(many, "rb") as f:
            others[paper] = f.read()
    xml = re.sub(r'(<pw:output-info [^>]*max-page=")\d+"', rf'\g<1>{args.paper_pages}"', xml, count=1)

with zipfile.ZipFile(args.out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(xml_name, xml.encode("utf-8"))
    for n, data in others.items():
        z.writestr(n, data)
