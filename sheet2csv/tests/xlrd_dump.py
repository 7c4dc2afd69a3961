#!/usr/bin/python3
"""What xlrd reads from a workbook, in the lines the reader's test dump writes.
Texts are given as the converter must deliver them in code page 932: each character
that the code page has is kept, its look-alikes stand in for the characters the
converter maps by fallback or best fit, and any other becomes GETA MARK
(cp932_text.py). Numbers are the bits of the double; dates of a 1904 workbook are
moved into the 1900 system."""
import struct
import sys

import xlrd

from cp932_text import cp932


def sjis_text(s):
    return cp932(s).encode('utf-8').hex()


def num(v):
    return struct.pack('<d', v).hex()


book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print('D %d' % book.datemode)
for i, sh in enumerate(book.sheets()):
    print('S %d %s' % (i, sjis_text(sh.name)))
    for (r1, r2, c1, c2) in sh.merged_cells:
        print('M %d %d %d %d %d' % (i, r1, r2 - 1, c1, c2 - 1))
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            t = cell.ctype
            if t == xlrd.XL_CELL_EMPTY:
                continue
            xf = book.xf_list[cell.xf_index]
            key = xf.format_key
            fmt = sjis_text(book.format_map[key].format_str) if key >= 164 else '-'
            if t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                v = cell.value
                if t == xlrd.XL_CELL_DATE and book.datemode == 1 and int(v) != 0:
                    v += 1462
                val = 'N ' + num(v)
            elif t == xlrd.XL_CELL_TEXT:
                val = 'T ' + sjis_text(cell.value)
            elif t == xlrd.XL_CELL_BOOLEAN:
                val = 'B %d' % cell.value
            elif t == xlrd.XL_CELL_ERROR:
                val = 'E %d' % cell.value
            else:
                val = 'K'
            print('C %d %d %d %s %d %s' % (i, r, c, val, key, fmt))
