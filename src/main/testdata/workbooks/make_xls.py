#!/usr/bin/env python3
"""Writes the .xls workbooks (the binary format of Excel 97-2003) the .xls tests read, into
OUT_DIR:

    make_xls.py TESTDATA_DIR OUT_DIR

The register of the reconcile fixtures becomes register.xls as a spreadsheet program saves
it (Debian's python3-xlwt): amounts as numbers, dates as dates (serial days with a date
format), everything else as text. bad_cells.xls holds one fault of each kind a cell can have.
gstr2b_b.xls is the portal's GSTR-2B download of month_b.json in the older layout, laid out
by make_workbooks.py (its header's merged ranges, which FreeXL does not read, included).
Nothing is copied from elsewhere; every file is made here, the same each run.
"""
import csv
import datetime
import json
import os
import re
import sys

import xlwt

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_workbooks  # noqa: E402  (the portal's layout, shared with the .xlsx fixtures)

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


def portal_download(data, out):
    with open(f"{data}/reconcile/month_b.json", encoding="utf-8") as f:
        statement = json.load(f)["data"]
    book = xlwt.Workbook(encoding="utf-8")
    readme = book.add_sheet("Read me")
    for r, (label, value) in enumerate([("Financial Year", "2026-27"), ("Tax Period", "October"),
                                        ("GSTIN", statement["gstin"])]):
        readme.write(r, 0, label)
        readme.write(r, 1, value)
    for key, suppliers in statement["docdata"].items():
        name, title, header = make_workbooks.SECTIONS[key]
        sheet = book.add_sheet(name)
        sheet.write(0, 0, "Goods and Services Tax - GSTR-2B")
        sheet.write(1, 0, title)
        upper, lower, keys, merges = make_workbooks.header_cells(header, True)
        for r1, c1, r2, c2 in merges:  # 1-based, rows 5 and 6
            sheet.write_merge(r1 - 1, r2 - 1, c1 - 1, c2 - 1, upper[c1 - 1])
        for c, text in enumerate(lower):
            if text is not None:
                sheet.write(5, c, text)
        r = 6
        for supplier in suppliers:
            for document in supplier[make_workbooks.SECTION_LIST[key]]:
                for row in make_workbooks.portal_rows(key, supplier, document, True):
                    for c, k in enumerate(keys):
                        value = row.get(k)
                        if value is not None:
                            write(sheet, r, c, value,
                                  DATE_STYLE if isinstance(value, datetime.datetime) else None)
                    r += 1
    book.save(f"{out}/gstr2b_b.xls")


def main():
    data, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    register(data, out)
    bad_cells(out)
    portal_download(data, out)


if __name__ == "__main__":
    main()
