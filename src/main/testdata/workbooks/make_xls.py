#!/usr/bin/env python3
"""Writes the .xls workbooks (the binary format of Excel 97-2003) the .xls tests read, into
OUT_DIR:

    make_xls.py TESTDATA_DIR OUT_DIR

The register of the reconcile fixtures becomes register.xls as a spreadsheet program saves
it (Debian's python3-xlwt): amounts as numbers, dates as dates (serial days with a date
format), everything else as text. bad_cells.xls holds one fault of each kind a cell can have.
Nothing is copied from elsewhere; every file is made here, the same each run.
"""
import csv
import datetime
import os
import re
import sys

import xlwt

AMOUNT = re.compile(r"^\s*(₹|Rs\.?|INR)?\s*-?\(?[0-9][0-9,]*(\.[0-9]+)?\)?\s*$")
DATE = re.compile(r"^(\d{2})/(\d{2})/(\d{4})$")
AMOUNTS = {"taxable_value", "igst", "cgst", "sgst", "cess"}
DATES = {"invoice_date"}
DATE_STYLE = xlwt.easyxf(num_format_str="DD/MM/YYYY")


def typed(text, column):
    """The value a spreadsheet keeps for `text` in `column`, and its style (or None)."""
    if text.strip() == "":
        return None, None
    if column in DATES and DATE.match(text.strip()):
        d, m, y = DATE.match(text.strip()).groups()
        return datetime.datetime(int(y), int(m), int(d)), DATE_STYLE
    if column in AMOUNTS and AMOUNT.match(text):
        cleaned = re.sub(r"[₹,\s]|Rs\.?|INR", "", text)
        value = float(cleaned.strip("()"))
        return (-value if cleaned.startswith("(") else value), None
    return text, None


def write(sheet, r, c, value, style):
    if style is None:
        sheet.write(r, c, value)
    else:
        sheet.write(r, c, value, style)


def register(data, out):
    with open(f"{data}/reconcile/register.csv", encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f))
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Register")
    header = rows[0]
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            value, style = (text, None) if r == 0 else typed(text, header[c])
            if value is not None:
                write(sheet, r, c, value, style)
    book.save(f"{out}/register.xls")


def bad_cells(out):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Register")
    header = ["supplier_gstin", "invoice_number", "invoice_date", "taxable_value", "igst",
              "cgst", "sgst"]
    for c, name in enumerate(header):
        sheet.write(0, c, name)
    good = ["27BBBBB1111B1Z2", "INV-1", datetime.datetime(2026, 10, 5), 100.0, 18.0, "", ""]
    rows = [
        good,
        [123000.0] + good[1:],                             # a GSTIN stored as a number
        good[:1] + [739.0] + good[2:],                     # an invoice number stored as one
        good[:3] + ["12,x"] + good[4:],                    # an amount that is not one
    ]
    for r, row in enumerate(rows, start=1):
        for c, value in enumerate(row):
            if value == "":
                continue
            write(sheet, r, c, value, DATE_STYLE if isinstance(value, datetime.datetime) else None)
    book.save(f"{out}/bad_cells.xls")


def main():
    data, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    register(data, out)
    bad_cells(out)


if __name__ == "__main__":
    main()
