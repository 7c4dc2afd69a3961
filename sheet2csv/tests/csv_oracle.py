#!/usr/bin/python3
"""Checks the converter's CSV of a workbook against xlrd: the CSV is split into
sheets at its form-feed lines and read by Python's csv module as cp932; texts must
equal xlrd's (as code page 932 holds them), booleans 0/1, error cells their code,
General numbers their value, date cells the day xlrd reads. Prints one line per
difference; exit status 1 when there is any."""
import csv
import datetime
import io
import sys

import xlrd

from cp932_text import cp932


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
data = open(sys.argv[2], 'rb').read()
assert not data.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
parts = data.split(b'\f\r\n')
problems = []
if len(parts) != book.nsheets:
    problems.append('sheets: %d in the CSV, %d in the workbook' % (len(parts), book.nsheets))
checked = 0
for index, (sh, part) in enumerate(zip(book.sheets(), parts)):
    rows = list(csv.reader(io.StringIO(part.decode('cp932'), newline='')))
    if not rows or rows[0] != ([cp932(sh.name)] if sh.name else []):
        problems.append('%s: name line %r' % (sh.name, rows[:1]))
        continue
    grid = rows[1:]
    # A page-break marker stands as an empty line before the row it starts.
    for b in sorted(b[0] for b in sh.horizontal_page_breaks):
        if 0 < b <= len(grid) and grid[b] == []:
            del grid[b]
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            got = grid[r][c] if r < len(grid) and c < len(grid[r]) else ''
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            if cell.ctype == xlrd.XL_CELL_TEXT:
                want = cp932(cell.value)
            elif cell.ctype == xlrd.XL_CELL_BOOLEAN or cell.ctype == xlrd.XL_CELL_ERROR:
                want = str(cell.value)
            elif cell.ctype == xlrd.XL_CELL_NUMBER and fmt == 'General':
                # Listed differences: General shows six significant digits in its
                # exponent form (above 1E11) and ##### beyond 1E200.
                v = number(got)
                close = 1e-9 if abs(cell.value) <= 1e11 else 5e-6
                ok = v is not None and abs(v - cell.value) <= close * max(1.0, abs(cell.value))
                ok = ok or (abs(cell.value) > 1e200 and got == '#####')
                want = got if ok else repr(cell.value)
            elif cell.ctype == xlrd.XL_CELL_DATE and cell.value >= 1:
                y, m, d = xlrd.xldate_as_tuple(cell.value, book.datemode)[:3]
                digits = [int(t) for t in ''.join(ch if ch.isdigit() else ' ' for ch in got).split()]
                ok = y in digits or y % 100 in digits
                ok = ok and m in digits and d in digits
                want = got if ok else '%04d-%02d-%02d' % (y, m, d)
            else:
                continue
            checked += 1
            if got != want:
                problems.append('%s!R%dC%d (%s): %r, xlrd %r' % (sh.name, r + 1, c + 1, fmt, got, want))
for p in problems:
    print(p)
print('checked %d cells' % checked, file=sys.stderr)
sys.exit(1 if problems else 0)
