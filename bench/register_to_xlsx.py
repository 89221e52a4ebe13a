#!/usr/bin/env python3
"""Writes a purchase register CSV as a workbook, as an accounting package exports one:

    register_to_xlsx.py REGISTER.csv REGISTER.xlsx

One sheet, the CSV's header and rows; identifiers as text, amounts as numbers, ISO dates as
dates. openpyxl's write-only mode, so that a register of any length streams through.
"""
import csv
import datetime
import sys

import openpyxl

AMOUNTS = {"taxable_value", "igst", "cgst", "sgst", "cess"}
DATES = {"invoice_date"}


def main():
    source, target = sys.argv[1], sys.argv[2]
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Register")
    with open(source, encoding="utf-8-sig", newline="") as f:
        rows = csv.reader(f)
        header = next(rows)
        sheet.append(header)
        kinds = ["amount" if h in AMOUNTS else "date" if h in DATES else "text" for h in header]
        for row in rows:
            values = []
            for kind, text in zip(kinds, row):
                if text == "":
                    values.append(None)
                elif kind == "amount":
                    values.append(float(text))
                elif kind == "date":
                    values.append(datetime.datetime.strptime(text, "%Y-%m-%d"))
                else:
                    values.append(text)
            sheet.append(values)
    book.save(target)


if __name__ == "__main__":
    main()
