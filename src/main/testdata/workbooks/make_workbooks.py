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
import json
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
        try:
            if m:
                return datetime.datetime(int(m.group(3)), int(m.group(2)), int(m.group(1)))
        except ValueError:  # a day that never was stays text, as a spreadsheet keeps it
            pass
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


# -- the portal's GSTR-2B download as a workbook -------------------------------------------

STATES = {"07": "Delhi", "26": "Dadra & Nagar Haveli and Daman & Diu", "27": "Maharashtra",
          "29": "Karnataka"}
TAX = ("Tax Amount", ["Integrated Tax(₹)", "Central Tax(₹)", "State/UT Tax(₹)", "Cess(₹)"])
FILED = ["GSTR-1/IFF/GSTR-5 Period", "GSTR-1/IFF/GSTR-5 Filing Date", "ITC Availability",
         "Reason", "Applicable % of Tax Rate", "Source", "IRN", "IRN Date"]
INVOICE = ("Invoice Details", ["Invoice number", "Invoice type", "Invoice Date",
                               "Invoice Value(₹)"])
NOTE = ("Credit note/Debit note details", ["Note number", "Note type", "Note Supply type",
                                           "Note date", "Note Value (₹)"])
# Per section: its sheet, its title, and its header: a name of a column of its own, or
# (group, names) for a group over several.
SECTIONS = {
    "b2b": ("B2B", "Taxable inward supplies received from registered persons",
            ["GSTIN of supplier", "Trade/Legal name", INVOICE, "Place of supply",
             "Supply Attract Reverse Charge", "Rate(%)", "Taxable Value (₹)", TAX] + FILED),
    "b2ba": ("B2BA", "Amendments to previously filed invoices by supplier",
             [("Original Details", ["Invoice number", "Invoice Date"]), "GSTIN of supplier",
              "Trade/Legal name", INVOICE, "Place of supply", "Supply Attract Reverse Charge",
              "Rate(%)", "Taxable Value (₹)", TAX] + FILED[:5]),
    "cdnr": ("B2B-CDNR", "Debit/Credit notes (Original)",
             ["GSTIN of supplier", "Trade/Legal name", NOTE, "Place of supply",
              "Supply Attract Reverse Charge", "Rate(%)", "Taxable Value (₹)", TAX] + FILED),
    "impg": ("IMPG", "Import of goods from overseas on bill of entry",
             ["Icegate Reference Date", ("Bill of Entry Details", ["Port Code", "Number", "Date"]),
              "Taxable Value (₹)", ("Amount of tax (₹)", ["Integrated Tax(₹)", "Cess(₹)"]),
              "Amended (Yes)"]),
    "isd": ("ISD", "ISD Credits",
            ["Eligibility of ITC", "ISD Document type", "GSTIN of ISD", "Trade/Legal name",
             ("ISD Document details", ["Document number", "Document date"]),
             ("Input tax distribution by ISD", TAX[1]), "ISD GSTR-6 Period",
             "ISD GSTR-6 Filing Date"]),
}


def filed_period(mmyyyy, dates):
    """A supplier's period as the download writes it: "Oct'26" (or MMYYYY with `dates`)."""
    if not mmyyyy:
        return None
    if dates:
        return mmyyyy
    return datetime.date(int(mmyyyy[2:]), int(mmyyyy[:2]), 1).strftime("%b'%y")


def portal_rows(section, supplier, document, dates):
    """The rows of one document, each as {column: value}: one per item (per rate), or one for
    a document without items. The numbers amended are under "Original Invoice number" and
    "Original Invoice Date"."""
    def date_of(text):
        day, month, year = (int(x) for x in text.split("-"))
        return datetime.datetime(year, month, day) if dates else text

    yes_no = {"Y": "Yes", "N": "No"}
    pos = document.get("pos")
    common = {"GSTIN of supplier": supplier.get("ctin"), "GSTIN of ISD": supplier.get("ctin"),
              "Trade/Legal name": supplier.get("trdnm"),
              "Place of supply": f"{pos}-{STATES[pos]}" if pos and dates else STATES.get(pos),
              "Supply Attract Reverse Charge": yes_no[document.get("rev", "N")],
              "GSTR-1/IFF/GSTR-5 Period": filed_period(supplier.get("supprd"), dates),
              "GSTR-1/IFF/GSTR-5 Filing Date": (date_of(supplier["supfildt"])
                                                if supplier.get("supfildt") else None),
              "ITC Availability": yes_no[document.get("itcavl", "Y")],
              "Reason": document.get("rsn") or None, "Source": "GSTR-1",
              "ISD GSTR-6 Period": "102026", "ISD GSTR-6 Filing Date": "11-11-2026"}
    if section == "isd":
        common.update({"Eligibility of ITC": yes_no[document.get("itcelg", "Y")],
                       "ISD Document type": {"ISDI": "ISD Invoice",
                                             "ISDC": "ISD Credit Note"}[document["doctyp"]],
                       "Document number": document["docnum"],
                       "Document date": date_of(document["docdt"])})
    elif section == "impg":
        common.update({"Icegate Reference Date": document["refdt"],
                       "Port Code": document["portcode"], "Number": document["boenum"],
                       "Date": date_of(document["boedt"]), "Amended (Yes)": "No"})
    elif section == "cdnr":
        common.update({"Note number": document["ntnum"],
                       "Note type": {"C": "Credit Note", "D": "Debit Note"}[document["typ"]],
                       "Note Supply type": "Regular", "Note date": date_of(document["dt"]),
                       "Note Value (₹)": document.get("val")})
    else:
        common.update({"Invoice number": document["inum"], "Invoice type": "Regular",
                       "Invoice Date": date_of(document["dt"]),
                       "Invoice Value(₹)": document.get("val")})
    if section == "b2ba":
        common.update({"Original Invoice number": document["oinum"],
                       "Original Invoice Date": date_of(document["oidt"])})
    rows = []
    for item in document.get("items") or [document]:
        row = dict(common)
        row.update({"Rate(%)": item.get("rt", 18), "Taxable Value (₹)": item.get("txval"),
                    "Integrated Tax(₹)": item.get("igst"), "Central Tax(₹)": item.get("cgst"),
                    "State/UT Tax(₹)": item.get("sgst"), "Cess(₹)": item.get("cess")})
        rows.append(row)
    return rows


def header_cells(header, older):
    """The two header rows' texts, the key of each column in portal_rows' rows, and the
    merged ranges (row, column, row, column; 1-based), without Rate(%) unless `older`."""
    upper, lower, keys, merges = [], [], [], []
    for column in header:
        if column == "Rate(%)" and not older:
            continue
        if isinstance(column, tuple):
            group, names = column
            first = len(upper) + 1
            upper += [group] + [None] * (len(names) - 1)
            lower += names
            prefix = "Original " if group == "Original Details" else ""
            keys += [prefix + name for name in names]
            merges.append((5, first, 5, first + len(names) - 1))
        else:
            merges.append((5, len(upper) + 1, 6, len(upper) + 1))
            upper.append(column)
            lower.append(None)
            keys.append(column)
    return upper, lower, keys, merges


def portal_workbook(json_path, out, older=False, totals=False, extra=False, originals=True):
    """The portal's Excel download of the GSTR-2B JSON `json_path`: the same documents, one
    row per rate. With `older`, the older layout with its Rate(%) column, dates as real dates
    rather than the portal's text and places of supply as "27-Maharashtra"; with `totals`, a
    totals row under B2B; with `extra`, a sheet of the user's own after the download's;
    without `originals`, no columns of the numbers amended."""
    with open(json_path, encoding="utf-8") as f:
        data = json.load(f)["data"]
    book = openpyxl.Workbook()
    readme = book.active
    readme.title = "Read me"
    readme.append(["Goods and Services Tax - GSTR 2B"])
    readme.append([])
    month, year = int(data["rtnprd"][:2]), int(data["rtnprd"][2:])
    first = year if month >= 4 else year - 1
    for label, value in [("Financial Year", f"{first}-{(first + 1) % 100:02}"),
                         ("Tax Period", datetime.date(year, month, 1).strftime("%B")),
                         ("GSTIN", data["gstin"]), ("Legal Name", "TERVALUND KALMORITH"),
                         ("Date of generation", "14-11-2026")]:
        readme.append([label, value])
    summary = book.create_sheet("ITC Available")
    summary.append(["FORM SUMMARY - ITC Available"])
    summary.append(["GSTIN", data["gstin"], None, "Tax Period", data["rtnprd"]])
    for key, suppliers in data["docdata"].items():
        sheet, title, header = SECTIONS[key]
        ws = book.create_sheet(sheet)
        ws.append(["Goods and Services Tax - GSTR-2B"])
        ws.append([title])
        ws.append([])
        ws.append([])
        if not originals:
            header = [c for c in header if not (isinstance(c, tuple) and c[0] == "Original Details")]
        upper, lower, keys, merges = header_cells(header, older)
        ws.append(upper)
        ws.append(lower)
        for r1, c1, r2, c2 in merges:
            if (r1, c1) != (r2, c2):
                ws.merge_cells(start_row=r1, start_column=c1, end_row=r2, end_column=c2)
        sums = {}
        for supplier in suppliers if key != "impg" else [{SECTION_LIST[key]: suppliers}]:
            for document in supplier[SECTION_LIST[key]]:
                for row in portal_rows(key, supplier, document, older):
                    ws.append([row.get(k) for k in keys])
                    for k in TAX[1] + ["Taxable Value (₹)"]:
                        sums[k] = sums.get(k, 0) + (row.get(k) or 0)
        if totals and key == "b2b":
            ws.append(["Total"] + [round(sums[k], 2) if k in sums else None for k in keys[1:]])
    for sheet in ["ITC not available", "ITC Reversal", "ITC Rejected"]:
        book.create_sheet(sheet).append(["No records"])
    if extra:
        book.create_sheet("My notes").append(["Checked with the supplier"])
    book.save(out)


def section_sheet(book, key, rows, older=False):
    """A section's sheet under its title and header, with `rows` as given."""
    sheet, title, header = SECTIONS[key]
    ws = book.create_sheet(sheet)
    for line in [["Goods and Services Tax - GSTR-2B"], [title], [], []]:
        ws.append(line)
    upper, lower, _, merges = header_cells(header, older)
    ws.append(upper)
    ws.append(lower)
    for r1, c1, r2, c2 in merges:
        if (r1, c1) != (r2, c2):
            ws.merge_cells(start_row=r1, start_column=c1, end_row=r2, end_column=c2)
    for row in rows:
        ws.append(row)
    return ws


def bad_portal_workbook(out):
    """A download with one bad cell of each kind, row by row, and summary sheets that
    disagree."""
    book = openpyxl.Workbook()
    readme = book.active
    readme.title = "Read me"
    readme.append(["Financial Year", "2026-27"])
    readme.append(["Tax Period", "Diwali"])
    readme.append(["GSTIN", "the recipient's GSTIN"])  # a glossary's line, passed over
    readme.append(["GSTIN", "07AAAAA0000A1Z5"])
    summary = book.create_sheet("ITC Available")
    summary.append(["GSTIN", "07AAAAA0000A1Z6"])

    def invoice(**cells):
        """A good row of B2B (A to P), with `cells` by column letter put in."""
        row = ["27BBBBB1111B1Z2", "BHARAT STEELS", "INV-1", "Regular", "05-10-2026", 1180,
               "Maharashtra", "No", 1000, 180, None, None, None, "Oct'26", "11-11-2026", "Yes"]
        for letter, value in cells.items():
            row[ord(letter) - ord("A")] = value
        return row

    section_sheet(book, "b2b", [
        invoice(A=123000),                            # row 7: a GSTIN stored as a number
        invoice(C=739),                               # an invoice number stored as a number
        invoice(C="INV-3", E="31-02-2026"),           # a date that never was
        invoice(C="INV-4", I="12,x"),                 # an amount that is none
        invoice(C="INV-5", G="Atlantis"),             # no state
        invoice(C="INV-6", H="Maybe"),                # reverse charge neither Yes nor No
        invoice(C="INV-7", P="Perhaps"),              # ITC availability neither
        invoice(C=None),                              # row 14: no number, and no totals label
        invoice(C="INV-9"),                           # two rates of one invoice whose
        invoice(C="INV-9", F=1200, J=120),            # values differ
    ])
    note = ["27BBBBB1111B1Z2", "BHARAT STEELS", "CN-1", "Refund", "Regular", "20-10-2026", 118,
            "Maharashtra", "No", 100, 18]
    section_sheet(book, "cdnr", [note])
    isd = ["Yes", "ISD Transfer", "07EEEEE4444E1Z8", "HEAD OFFICE", "ISD-1", "25-10-2026", 500]
    section_sheet(book, "isd", [isd])
    # A section's sheet whose header lacks a column the section needs.
    impg = book.create_sheet("IMPG")
    impg.append(["Goods and Services Tax - GSTR-2B"])
    impg.append(["Icegate Reference Date", "Bill of Entry Details", None, None])
    impg.append([None, "Port Code", "Number", "Date"])
    book.save(out)


SECTION_LIST = {"b2b": "inv", "b2ba": "inv", "cdnr": "nt", "isd": "doclist", "impg": "boe"}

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
    csv_to_workbook(f"{data}/returns/bad.csv", f"{out}/sales_bad.xlsx", 0, kinds, sheet="Sales")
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

    # The portal's GSTR-2B downloads of the two JSON downloads of the month.
    portal_workbook(f"{data}/reconcile/month_a.json", f"{out}/gstr2b_a.xlsx", totals=True)
    portal_workbook(f"{data}/reconcile/month_b.json", f"{out}/gstr2b_b.xlsx", older=True)
    portal_workbook(f"{data}/reconcile/month_b.json", f"{out}/gstr2b_extra.xlsx", extra=True)
    portal_workbook(f"{data}/reconcile/january.json", f"{out}/gstr2b_january.xlsx")
    # The supplier audit's year, whose suppliers' filing dates and periods the audit reads.
    for month in ["jan", "feb", "mar", "oct"]:
        portal_workbook(f"{data}/radar/{month}.json", f"{out}/radar_{month}.xlsx",
                        older=month == "feb")
    portal_workbook(f"{data}/reconcile/month_b.json", f"{out}/gstr2b_no_originals.xlsx",
                    originals=False)
    bad_portal_workbook(f"{out}/gstr2b_bad.xlsx")
    # Sections alone, without the summary sheets, one of them naming a column twice.
    book = openpyxl.Workbook()
    book.remove(book.active)
    section_sheet(book, "b2b", [])
    ws = section_sheet(book, "cdnr", [])
    ws.cell(row=6, column=23, value="Note number")
    book.save(f"{out}/gstr2b_sections_alone.xlsx")


if __name__ == "__main__":
    main()
