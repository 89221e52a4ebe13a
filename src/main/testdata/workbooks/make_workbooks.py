#!/usr/bin/env python3
"""Writes the workbooks the workbook tests read, into OUT_DIR:

    make_workbooks.py TESTDATA_DIR OUT_DIR

Fixture CSV files become workbooks as a spreadsheet program would save them (openpyxl):
amounts as numbers, dates as dates, identifiers and everything else as text, blank lines as
empty rows, the lines above the header as rows of text. Beside them, workbooks that are
wrong in one way each, some written part by part with zipfile so that the fault is exactly
the one meant. Nothing is copied from elsewhere; every file is made here, the same each run.
"""
import csv
import datetime
import io
import os
import re
import sys
import zipfile

import openpyxl
import openpyxl.styles
from openpyxl.utils.datetime import CALENDAR_MAC_1904

AMOUNT = re.compile(r"^\s*(₹|Rs\.?|INR)?\s*-?\(?[0-9][0-9,]*(\.[0-9]+)?\)?\s*$")
DATE = re.compile(r"^(\d{2})/(\d{2})/(\d{4})$")


def cell_value(text, column_kind):
    """The typed value of a CSV field whose column is of `column_kind`."""
    if column_kind == "text" or text.strip() == "":
        return text if text != "" else None
    if column_kind == "date":
        m = DATE.match(text.strip())
        if m:
            return datetime.datetime(int(m.group(3)), int(m.group(2)), int(m.group(1)))
        return text
    if AMOUNT.match(text):
        cleaned = re.sub(r"[₹,\s]|Rs\.?|INR", "", text)
        negative = cleaned.startswith("(")
        value = float(cleaned.strip("()"))
        return -value if negative else value
    return text


def read_csv(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.reader(f))


def csv_to_workbook(path, out, header_row, kinds, sheet="Sheet1", before=None, epoch=None,
                    merge_title=False):
    """`kinds` maps a header text to "amount", "date" or "text" (the default)."""
    rows = read_csv(path)
    book = openpyxl.Workbook()
    if epoch is not None:
        book.epoch = epoch
    first = book.active
    if before is not None:
        first.title = before
        first.append(["Notes"])
        first.append(["This sheet has no table."])
        ws = book.create_sheet(sheet)
    else:
        first.title = sheet
        ws = first
    header = rows[header_row]
    for r, row in enumerate(rows):
        if all(text.strip() == "" for text in row):
            # A blank line: a row with a formatted empty cell, as a spreadsheet keeps one.
            ws.cell(row=r + 1, column=1).font = openpyxl.styles.Font(bold=True)
            continue
        for c, text in enumerate(row):
            kind = kinds.get(header[c], "text") if r > header_row and c < len(header) else "text"
            value = cell_value(text, kind)
            if value is not None:
                ws.cell(row=r + 1, column=c + 1, value=value)
    if merge_title:
        ws.merge_cells(start_row=1, start_column=1, end_row=1, end_column=len(header))
    book.save(out)


# -- hand-made parts -----------------------------------------------------------------------

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/></Types>')
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
    '<sheets><sheet name="Register" sheetId="1" r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
    'relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
SHEET_START = ('<?xml version="1.0" encoding="UTF-8"?>'
               '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')


def inline(ref, text):
    return f'<c r="{ref}" t="inlineStr"><is><t>{text}</t></is></c>'


def number(ref, value):
    return f'<c r="{ref}"><v>{value}</v></c>'


REGISTER_HEADER = ["supplier_gstin", "invoice_number", "invoice_date", "taxable_value", "igst",
                   "cgst", "sgst"]


def header_row():
    cells = "".join(inline(f"{chr(65 + i)}1", name) for i, name in enumerate(REGISTER_HEADER))
    return f'<row r="1">{cells}</row>'


def write_parts(out, sheet_xml, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(out, "w", compression) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", PACKAGE_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)


def bad_cells_sheet():
    """Row 2 is good; rows 3 to 5 each hold one bad cell."""
    rows = [header_row(),
            '<row r="2">' + inline("A2", "27BBBBB1111B1Z2") + inline("B2", "INV-1") +
            number("C2", 46300) + number("D2", 1000) + number("E2", 180) + '</row>',
            # A GSTIN stored as a number.
            '<row r="3">' + number("A3", "1.23E+05") + inline("B3", "INV-2") +
            number("C3", 46300) + number("D3", 1000) + number("E3", 180) + '</row>',
            # An amount as text that is none.
            '<row r="4">' + inline("A4", "27BBBBB1111B1Z2") + inline("B4", "INV-3") +
            number("C4", 46300) + inline("D4", "12,x") + number("E4", 180) + '</row>',
            # Serial day 60 of 1900, the 29 February that never was; an invoice number as a
            # number.
            '<row r="5">' + inline("A5", "27BBBBB1111B1Z2") + number("B5", 739) +
            number("C5", 60) + number("D5", 1000) + number("E5", 180) + '</row>']
    return SHEET_START + "<sheetData>" + "".join(rows) + "</sheetData></worksheet>"


def main():
    data, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    amounts = {k: "amount" for k in ["taxable_value", "igst", "cgst", "sgst", "cess", "payment",
                                     "receipt", "balance", "Withdrawal Amount(INR)",
                                     "Deposit Amount(INR)", "Balance (INR )", "Debit", "Credit",
                                     "quantity", "rate"]}
    dates = {k: "date" for k in ["invoice_date", "date", "Value Date", "Transaction Date"]}
    kinds = {**amounts, **dates}
    csv_to_workbook(f"{data}/reconcile/register.csv", f"{out}/register.xlsx", 0, kinds)
    # The same under the 1904 date system, on the second sheet after one without a table.
    csv_to_workbook(f"{data}/reconcile/register.csv", f"{out}/register_1904.xlsx", 0, kinds,
                    sheet="Register", before="Notes", epoch=CALENDAR_MAC_1904)
    csv_to_workbook(f"{data}/returns/b2b.csv", f"{out}/b2b.xlsx", 0, kinds, sheet="Sales")
    rows = read_csv(f"{data}/books/icici.csv")
    icici_header = next(i for i, row in enumerate(rows) if "Transaction Date" in row)
    csv_to_workbook(f"{data}/books/icici.csv", f"{out}/icici.xlsx", icici_header, kinds)
    csv_to_workbook(f"{data}/books/cash_book.csv", f"{out}/cash_book.xlsx", 0, kinds)
    rows = read_csv(f"{data}/books/tb_unbalanced.csv")
    tb_header = next(i for i, row in enumerate(rows) if "Debit" in row)
    csv_to_workbook(f"{data}/books/tb_unbalanced.csv", f"{out}/tb_unbalanced.xlsx", tb_header,
                    kinds, merge_title=True)

    # Workbooks that are wrong.
    with open(f"{out}/not_a_zip.xlsx", "wb") as f:
        f.write(b"PK\x03\x04" + b"this is no archive" * 4)
    buffer = io.BytesIO()
    write_parts(buffer, bad_cells_sheet(), zipfile.ZIP_STORED)
    damaged = bytearray(buffer.getvalue())
    at = damaged.find(b"INV-1")  # inside the sheet, stored: its CRC no longer agrees
    damaged[at] = ord("X")
    with open(f"{out}/damaged.xlsx", "wb") as f:
        f.write(bytes(damaged))
    write_parts(f"{out}/bad_cells.xlsx", bad_cells_sheet())
    write_parts(f"{out}/not_xml.xlsx", SHEET_START + "<sheetData><row r=\"1\"></sheetData>")
    write_parts(f"{out}/deep.xlsx", SHEET_START + "<x>" * 100 + "</x>" * 100 + "</worksheet>")
    # Two MiB of blanks inside the sheet that deflate to a few kilobytes.
    write_parts(f"{out}/bomb.xlsx", SHEET_START + " " * (2 << 20) + "</worksheet>")
    book = openpyxl.Workbook()
    book.active.title = "Register"
    book.active.append(["Party", "Bill", "Amount"])
    book.active.append(["27BBBBB1111B1Z2", "INV-1", 100])
    book.save(f"{out}/no_header.xlsx")
    # A number right of the header's last column.
    book = openpyxl.Workbook()
    book.active.title = "Register"
    book.active.append(REGISTER_HEADER)
    book.active.append(["27BBBBB1111B1Z2", "INV-1", datetime.datetime(2026, 10, 5), 1000, 180, 0,
                        0, None, 5])
    book.save(f"{out}/beyond_header.xlsx")
    # An OLE2 compound file's signature over nothing of a workbook.
    with open(f"{out}/bad.xls", "wb") as f:
        f.write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\x00" * 504)

    # Tables that are wrong as a whole, each against its header: a trial balance without a
    # column for the accounts' heads, a statement with no lines under its header.
    for name, header in [("tb_no_heads.xlsx", ["name", "debit", "credit"]),
                         ("statement_empty.xlsx", ["date", "description", "withdrawal",
                                                   "deposit", "balance"])]:
        book = openpyxl.Workbook()
        book.active.title = "Books"
        book.active.append(["Tervalund Kalmorith Enterprise Ltd"])
        book.active.append(header)
        book.save(f"{out}/{name}")


if __name__ == "__main__":
    main()
