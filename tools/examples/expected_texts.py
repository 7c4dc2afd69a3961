#!/usr/bin/env python3
"""The texts each page of the sample's output must show, made from its CSV:
one line per record, the record's values as the form's display formats show
them, separated by tabs: the customer as it is, the order date (a serial day
number) as "Y年M月D日", quantity, unit price and their product (the total)
with thousands separators."""
import csv
import datetime
import sys

with open(sys.argv[1], newline="", encoding="cp932") as f:
    for name, serial, quantity, price in csv.reader(f):
        day = datetime.date(1899, 12, 30) + datetime.timedelta(days=int(serial))
        print("\t".join([name, f"{day.year}年{day.month}月{day.day}日", f"{int(quantity):,}", f"{int(price):,}",
                         f"{int(quantity) * int(price):,}"]))
