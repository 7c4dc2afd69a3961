#!/usr/bin/env python3
"""Compiles the predefined CJK CMaps into the lookup tables of the resbank library.

Reads the CMap resource files (as installed under /usr/share/poppler/cMap) and the
edition index (cmap_index.txt) and writes one C++ source with the index records,
the descriptors, the range directory and the range records.

Each edition holds the code-to-CID mappings of the newest CMap file of its name,
restricted to the CIDs that exist in the edition's supplement (the highest CID of a
supplement is read from the collection's Adobe-<Ordering>-<Supplement> CMap). An
edition with a parent keeps only its own mappings; one without a parent whose file
says usecmap gets its parent's mappings folded in. Mappings of one file are layered
as a reader applies them: notdef ranges first, then CID ranges and characters in
file order, a later mapping replacing an earlier one for the same code.

Usage: gen_cmap_tables.py --cmap-dir DIR --index FILE --out FILE.cpp

With --resources NAMES --out FILE.inc it writes instead the CMap texts of the names
listed (one a line) as compressed resources for the PDF object library: each text as
raw deflate data followed by its CRC-32 and length (32-bit little-endian).

Usage: gen_cmap_tables.py --cmap-dir DIR --resources NAMES --out FILE.inc

With --cid-to-unicode --out FILE.inc it writes the CID-to-Unicode tables of the five
collections: Adobe-CNS1, -GB1, -Japan1 and -Korea1 from their Adobe-<Ordering>-UCS2
CMaps, Adobe-Japan2 by inverting UniHojo-UTF32-H. Rows (first CID, last CID, unit,
second) sorted by CID: unit + k alone, unit then second + k, or (unit 0) the pool
string at index second whose last unit grows by k.

Usage: gen_cmap_tables.py --cmap-dir DIR --cid-to-unicode --out FILE.inc
"""

import argparse
import os
import re
import sys

COLLECTIONS = ("Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1")

TOKEN_RE = re.compile(
    rb"""
      (?P<ws>\s+)
    | (?P<comment>%[^\r\n]*)
    | (?P<dict><<|>>)
    | (?P<hex><[0-9A-Fa-f\s]*>)
    | (?P<string>\((?:[^()\\]|\\.)*\))
    | (?P<name>/[^\s/\[\]()<>{}%]*)
    | (?P<delim>[\[\]{}])
    | (?P<word>[^\s/\[\]()<>{}%]+)
    """,
    re.VERBOSE,
)


class CMapError(Exception):
    pass


def tokenize(data, path):
    pos = 0
    out = []
    while pos < len(data):
        m = TOKEN_RE.match(data, pos)
        if not m:
            raise CMapError(f"{path}: unreadable byte at offset {pos}")
        pos = m.end()
        kind = m.lastgroup
        if kind in ("ws", "comment"):
            continue
        out.append((kind, m.group(kind)))
    return out


def hex_code(tok, path):
    kind, text = tok
    if kind != "hex":
        raise CMapError(f"{path}: expected a hex code, got {text!r}")
    digits = re.sub(rb"\s", b"", text[1:-1])
    if len(digits) == 0 or len(digits) % 2 or len(digits) > 8:
        raise CMapError(f"{path}: bad code {text!r}")
    return int(digits, 16), len(digits) // 2


def integer(tok, path):
    kind, text = tok
    if kind != "word" or not re.fullmatch(rb"\d+", text):
        raise CMapError(f"{path}: expected a CID, got {text!r}")
    return int(text)


class CMapFile:
    """What one CMap file says: its header values, codespace and mappings."""

    def __init__(self, path):
        self.path = path
        self.values = {}
        self.usecmap = None
        self.codespace = []  # (first, last, nbytes)
        self.mappings = []  # (first, last, cid, sequential) in file order
        self.widths = []  # byte length of each mapping's codes
        with open(path, "rb") as f:
            self._parse(tokenize(f.read(), path))

    def _parse(self, toks):
        i = 0
        path = self.path
        sections = {
            b"begincodespacerange": (b"endcodespacerange", 2),
            b"begincidrange": (b"endcidrange", 3),
            b"begincidchar": (b"endcidchar", 2),
            b"beginnotdefrange": (b"endnotdefrange", 3),
            b"beginnotdefchar": (b"endnotdefchar", 2),
        }
        while i < len(toks):
            kind, text = toks[i]
            if kind == "word" and text in sections:
                end, width = sections[text]
                declared = None
                if i > 0 and toks[i - 1][0] == "word" and toks[i - 1][1].isdigit():
                    declared = int(toks[i - 1][1])
                j = i + 1
                entries = 0
                while True:
                    if j >= len(toks):
                        raise CMapError(f"{path}: {text.decode()} without {end.decode()}")
                    if toks[j] == ("word", end):
                        break
                    if j + width > len(toks):
                        raise CMapError(f"{path}: truncated {text.decode()}")
                    self._entry(text, toks[j:j + width])
                    j += width
                    entries += 1
                if declared is not None and declared != entries:
                    raise CMapError(f"{path}: {text.decode()} declares {declared} entries, holds {entries}")
                i = j + 1
                continue
            if kind == "word" and text == b"usecmap":
                if i == 0 or toks[i - 1][0] != "name":
                    raise CMapError(f"{path}: usecmap without a name")
                if self.usecmap is not None:
                    raise CMapError(f"{path}: more than one usecmap")
                self.usecmap = toks[i - 1][1][1:].decode("ascii")
            elif kind == "name" and i + 2 < len(toks) and toks[i + 2] == ("word", b"def"):
                self.values[text[1:].decode("ascii")] = toks[i + 1]
            i += 1

    def _entry(self, section, toks):
        path = self.path
        if section == b"begincodespacerange":
            (lo, n1), (hi, n2) = hex_code(toks[0], path), hex_code(toks[1], path)
            if n1 != n2 or lo > hi:
                raise CMapError(f"{path}: bad codespace range")
            self.codespace.append((lo, hi, n1))
            return
        if section in (b"begincidrange", b"beginnotdefrange"):
            (lo, n1), (hi, n2) = hex_code(toks[0], path), hex_code(toks[1], path)
            cid = integer(toks[2], path)
            if n1 != n2 or lo > hi:
                raise CMapError(f"{path}: bad range {lo:x}..{hi:x}")
        else:
            lo, n1 = hex_code(toks[0], path)
            hi = lo
            cid = integer(toks[1], path)
        sequential = section in (b"begincidrange", b"begincidchar")
        self.mappings.append((lo, hi, cid, sequential))
        self.widths.append(n1)

    def check_codespace(self, codespace):
        """Every mapped code must lie in the codespace (the file's or its usecmap's)."""
        for (lo, hi, _, _), n in zip(self.mappings, self.widths):
            if not in_codespace(codespace, lo, n) or not in_codespace(codespace, hi, n):
                raise CMapError(f"{self.path}: code {lo:x}..{hi:x} outside the codespace")

    def value(self, key):
        tok = self.values.get(key)
        if tok is None:
            return None
        kind, text = tok
        if kind == "string":
            return text[1:-1].decode("ascii")
        if kind == "name":
            return text[1:].decode("ascii")
        if kind == "word" and text.isdigit():
            return int(text)
        return text.decode("ascii")

    def own_map(self):
        """Code to CID for this file alone: notdef ranges under the CID mappings."""
        out = {}
        for sequential_pass in (False, True):
            for lo, hi, cid, sequential in self.mappings:
                if sequential != sequential_pass:
                    continue
                if sequential:
                    for code in range(lo, hi + 1):
                        out[code] = cid + (code - lo)
                else:
                    for code in range(lo, hi + 1):
                        out[code] = cid
        return out


def in_codespace(codespace, code, nbytes):
    # Codespace ranges bound each byte of the code separately.
    for lo, hi, n in codespace:
        if n != nbytes:
            continue
        if all(((lo >> s) & 0xFF) <= ((code >> s) & 0xFF) <= ((hi >> s) & 0xFF)
               for s in range(0, 8 * n, 8)):
            return True
    return False


class Library:
    def __init__(self, root):
        self.root = root
        self.files = {}

    def path_of(self, name):
        for sub in ("",) + COLLECTIONS:
            p = os.path.join(self.root, sub, name)
            if os.path.isfile(p):
                return p
        raise CMapError(f"no CMap file named {name} under {self.root}")

    def get(self, name):
        if name not in self.files:
            self.files[name] = CMapFile(self.path_of(name))
        return self.files[name]

    def codespace(self, name, depth=0):
        if depth > 8:
            raise CMapError(f"usecmap chain too deep at {name}")
        f = self.get(name)
        inherited = self.codespace(f.usecmap, depth + 1) if f.usecmap else []
        return inherited + f.codespace

    def flattened(self, name, depth=0):
        if depth > 8:
            raise CMapError(f"usecmap chain too deep at {name}")
        f = self.get(name)
        out = {}
        if f.usecmap:
            out.update(self.flattened(f.usecmap, depth + 1))
        out.update(f.own_map())
        return out

    def max_cid(self, ordering, supplement):
        """Highest CID of a character collection's supplement."""
        if ordering == "Identity":
            return None
        f = self.get(f"Adobe-{ordering}-{supplement}")
        top = 0
        for lo, hi, cid, _ in f.mappings:
            top = max(top, cid + (hi - lo))
        return top


def read_index(path):
    records = []
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            level, name, parent, ordering, supplement, wmode = line
            records.append({
                "level": int(level), "name": name,
                "parent": None if parent == "-" else int(parent),
                "ordering": ordering, "supplement": int(supplement),
                "wmode": {"H": 0, "V": 1}[wmode],
            })
    return records


def lookup_down(records, name, level):
    n = level
    while n > 0:
        for i, r in enumerate(records):
            if r["name"] == name and r["level"] == n:
                return i
        n //= 2
    return None


def compress(mapping):
    """Sorted, non-overlapping (first, last, cid) runs of a code-to-CID map."""
    runs = []
    for code in sorted(mapping):
        cid = mapping[code]
        if runs:
            first, last, c0 = runs[-1]
            if code == last + 1 and cid == c0 + (code - first):
                runs[-1] = (first, code, c0)
                continue
        runs.append((code, code, cid))
    return runs


def build(records, lib):
    tables = []
    for pos, r in enumerate(records):
        f = lib.get(r["name"])
        where = f"{r['name']} (level {r['level']})"
        f.check_codespace(lib.codespace(r["name"]))
        if f.value("Ordering") != r["ordering"] or f.value("Registry") != "Adobe":
            raise CMapError(f"{where}: file is {f.value('Registry')}-{f.value('Ordering')}")
        if (f.value("WMode") or 0) != r["wmode"]:
            raise CMapError(f"{where}: writing mode differs from the file's")
        if r["parent"] is not None:
            parent = records[r["parent"]]
            if not 0 < r["parent"] < pos or f.usecmap != parent["name"]:
                raise CMapError(f"{where}: parent {parent['name']} is not the file's usecmap {f.usecmap}")
            if lookup_down(records, parent["name"], r["level"]) != r["parent"]:
                raise CMapError(f"{where}: parent is not the edition of {parent['name']} at this level")
            mapping = f.own_map()
        else:
            mapping = lib.flattened(r["name"])
        top = lib.max_cid(r["ordering"], r["supplement"])
        if top is not None:
            mapping = {c: cid for c, cid in mapping.items() if cid <= top}
        runs = compress(mapping)
        if not runs:
            raise CMapError(f"{where}: no mappings")
        if runs[-1][1] > 0xFFFFFFFF:
            raise CMapError(f"{where}: code wider than 32 bits")
        tables.append(runs)
    return tables


def c_string(s):
    return '"' + s + '"'


def write_source(path, records, tables, cmap_dir):
    total = sum(len(t) for t in tables)
    lines = []
    w = lines.append
    w("// Generated by resbank/tools/gen_cmap_tables.py from the CMap files in")
    w(f"// {cmap_dir}. Do not edit.")
    w('#include "cmap_tables.h"')
    w("")
    w("namespace resbank {")
    w("")
    w(f"const IndexRecord kIndexRecords[kCmapCount] = {{")
    for pos, r in enumerate(records):
        w(f"  {{{r['level']}, {c_string(r['name'])}, {pos}, {r['parent'] or 0}}},")
    w("};")
    w("")
    w("const PrCmapDescriptorTD kDescriptors[kCmapCount] = {")
    for pos, r in enumerate(records):
        w(f"  {{{pos}, \"Adobe\", {c_string(r['ordering'])}, {r['supplement']}, {r['wmode']}}},")
    w("};")
    w("")
    w("const RangeSpan kRangeDirectory[kCmapCount] = {")
    offset = 0
    for t in tables:
        w(f"  {{{offset}u, {len(t)}u}},")
        offset += len(t)
    w("};")
    w("")
    w(f"const uint32_t kRangeRecordCount = {total}u;")
    w("")
    w(f"const RangeRecord kRangeRecords[{total}] = {{")
    for pos, t in enumerate(tables):
        w(f"  // {pos} {records[pos]['name']} (level {records[pos]['level']})")
        row = []
        for first, last, cid in t:
            row.append(f"{{{first}u,{last}u,{cid}u}}")
            if len(row) == 8:
                w("  " + ",".join(row) + ",")
                row = []
        if row:
            w("  " + ",".join(row) + ",")
    w("};")
    w("")
    w("}  // namespace resbank")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)
    return total


def find_cmap_file(cmap_dir, name):
    for collection in sorted(os.listdir(cmap_dir)):
        path = os.path.join(cmap_dir, collection, name)
        if os.path.isfile(path):
            return path
    raise CMapError(f"{cmap_dir}: no CMap file {name}")


def write_resources(path, names_file, cmap_dir):
    import zlib
    with open(names_file, encoding="ascii") as f:
        names = [line.strip() for line in f if line.strip()]
    lines = ["// Generated by resbank/tools/gen_cmap_tables.py --resources from the CMap files in",
             f"// {cmap_dir}. Do not edit.", ""]
    w = lines.append
    total = 0
    for i, name in enumerate(names):
        with open(find_cmap_file(cmap_dir, name), "rb") as f:
            text = f.read()
        CMapFile(find_cmap_file(cmap_dir, name))  # refuses a file that does not read
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        body = c.compress(text) + c.flush()
        body += (zlib.crc32(text) & 0xFFFFFFFF).to_bytes(4, "little") + len(text).to_bytes(4, "little")
        total += len(body)
        w(f"static const unsigned char kCMapData{i}[{len(body)}] = {{")
        for k in range(0, len(body), 24):
            w("  " + ",".join(str(b) for b in body[k:k + 24]) + ",")
        w("};")
    w("")
    w(f"static const CMapResource kCMapResources[{len(names)}] = {{")
    for i, name in enumerate(names):
        w(f"  {{{c_string(name)}, kCMapData{i}, sizeof kCMapData{i}}},")
    w("};")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)
    return len(names), total


def read_bf_text(path):
    """CID to UTF-16 units from the bfchar and bfrange sections of a UCS2 CMap."""
    with open(path, "rb") as f:
        toks = tokenize(f.read(), path)
    out = {}

    def units(tok):
        kind, text = tok
        if kind != "hex":
            raise CMapError(f"{path}: expected a hex string, got {text!r}")
        digits = re.sub(rb"\s", b"", text[1:-1]).decode()
        if len(digits) % 4:
            raise CMapError(f"{path}: odd UTF-16 text {text!r}")
        return [int(digits[i:i + 4], 16) for i in range(0, len(digits), 4)]

    i = 0
    while i < len(toks):
        if toks[i] == ("word", b"beginbfchar"):
            i += 1
            while toks[i] != ("word", b"endbfchar"):
                cid, _ = hex_code(toks[i], path)
                out.setdefault(cid, units(toks[i + 1]))
                i += 2
        elif toks[i] == ("word", b"beginbfrange"):
            i += 1
            while toks[i] != ("word", b"endbfrange"):
                first, _ = hex_code(toks[i], path)
                last, _ = hex_code(toks[i + 1], path)
                dst = toks[i + 2]
                if dst[0] == "delim" and dst[1] == b"[":
                    j = i + 3
                    k = 0
                    while toks[j] != ("delim", b"]"):
                        out.setdefault(first + k, units(toks[j]))
                        j += 1
                        k += 1
                    i = j + 1
                    continue
                base = units(dst)
                for k in range(last - first + 1):
                    out.setdefault(first + k, base[:-1] + [base[-1] + k])
                i += 3
        else:
            i += 1
    return out


def utf16(cp):
    if cp < 0x10000:
        return [cp]
    cp -= 0x10000
    return [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]


def invert_to_text(path):
    """CID to UTF-16 units by inverting a UTF-32 CMap (the lowest code point wins)."""
    f = CMapFile(path)
    out = {}
    for code, cid in sorted(f.own_map().items()):
        if cid and code <= 0x10FFFF and not 0xD800 <= code <= 0xDFFF:
            out.setdefault(cid, utf16(code))
    return out


def cid_unicode_rows(table, pool):
    rows = []
    for cid in sorted(table):
        text = table[cid]
        if cid == 0 or cid > 0xFFFF or not text or any(u > 0xFFFF or u < 0 for u in text):
            continue
        if rows and rows[-1][1] == cid - 1:
            first, last, unit, second, prev = rows[-1]
            k = cid - first
            if len(prev) == len(text) and len(text) >= 1 and text[:-1] == prev[:-1] and text[-1] == prev[-1] + k \
                    and text[-1] <= 0xFFFF and (len(text) <= 2 or unit == 0) and not (len(text) == 1 and unit == 0):
                rows[-1] = (first, cid, unit, second, prev)
                continue
        if len(text) == 1 and text[0] != 0:
            rows.append((cid, cid, text[0], 0, text))
        elif len(text) == 2 and text[0] != 0 and text[1] != 0:
            rows.append((cid, cid, text[0], text[1], text))
        else:
            index = len(pool)
            pool.extend(text + [0])
            rows.append((cid, cid, 0, index, text))
    return rows


def write_cid_to_unicode(path, cmap_dir):
    sources = [
        ("CNS1", read_bf_text(find_cmap_file(cmap_dir, "Adobe-CNS1-UCS2"))),
        ("GB1", read_bf_text(find_cmap_file(cmap_dir, "Adobe-GB1-UCS2"))),
        ("Japan1", read_bf_text(find_cmap_file(cmap_dir, "Adobe-Japan1-UCS2"))),
        ("Japan2", invert_to_text(find_cmap_file(cmap_dir, "UniHojo-UTF32-H"))),
        ("Korea1", read_bf_text(find_cmap_file(cmap_dir, "Adobe-Korea1-UCS2"))),
    ]
    pool = []
    lines = ["// Generated by resbank/tools/gen_cmap_tables.py --cid-to-unicode from the CMap files in",
             f"// {cmap_dir}. Do not edit.", ""]
    w = lines.append
    total = 0
    for ordering, table in sources:
        rows = cid_unicode_rows(table, pool)
        total += len(rows)
        w(f"static const CIDUnicodeRange kCIDUnicode{ordering}[{len(rows)}] = {{")
        for k in range(0, len(rows), 6):
            w("  " + ",".join(f"{{{a},{b},{c},{d}}}" for a, b, c, d, _ in rows[k:k + 6]) + ",")
        w("};")
    w(f"static const uint16_t kCIDUnicodePool[{max(1, len(pool))}] = {{")
    for k in range(0, len(pool), 16):
        w("  " + ",".join(str(u) for u in pool[k:k + 16]) + ",")
    if not pool:
        w("  0,")
    w("};")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)
    return total, len(pool)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cmap-dir", required=True)
    ap.add_argument("--index")
    ap.add_argument("--resources")
    ap.add_argument("--cid-to-unicode", action="store_true")
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    if args.cid_to_unicode:
        try:
            rows, pool = write_cid_to_unicode(args.out, args.cmap_dir)
        except (CMapError, OSError) as e:
            print(f"gen_cmap_tables: {e}", file=sys.stderr)
            return 1
        print(f"gen_cmap_tables: {rows} CID-to-Unicode rows, a pool of {pool} units")
        return 0
    if args.resources:
        try:
            count, size = write_resources(args.out, args.resources, args.cmap_dir)
        except (CMapError, OSError) as e:
            print(f"gen_cmap_tables: {e}", file=sys.stderr)
            return 1
        print(f"gen_cmap_tables: {count} CMap resources, {size} bytes compressed")
        return 0
    if not args.index:
        ap.error("--index is required without --resources")
    try:
        records = read_index(args.index)
        if len(records) != 133:
            raise CMapError(f"{args.index}: {len(records)} records, 133 expected")
        lib = Library(args.cmap_dir)
        tables = build(records, lib)
        total = write_source(args.out, records, tables, args.cmap_dir)
    except (CMapError, OSError, ValueError, KeyError) as e:
        print(f"gen_cmap_tables: {e}", file=sys.stderr)
        return 1
    print(f"gen_cmap_tables: {len(records)} CMaps, {total} range records ({total * 12} bytes)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
