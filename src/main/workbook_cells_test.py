#!/usr/bin/python3
"""The independent reader of the workbooks the tests write.

workbook_reports_test and workbook_writer_test keep every workbook they write in one folder
(KT_WORKBOOK_DIR, given here as the argument); this opens each with Debian's openpyxl, a reader
that shares nothing with the program's writer, and checks what an accountant relies on:
the sheets and their order, the frozen bold header and the autofilter over each list, column
widths, identifiers as text (so "0739" keeps its zero), amounts as numbers in the Indian
money format, dates as real dates, and the document properties. A workbook the tests wrote
that this does not know, or one it expects that is not there, is a failure too.
"""

import datetime
import os
import re
import sys

import openpyxl
from openpyxl.utils import get_column_letter

MONEY_FORMAT = "#,##,##0.00"
DATE_FORMAT = "dd-mm-yyyy"

# What each column holds, by its header.
TEXT = {"Status", "Document Type", "Supplier GSTIN", "Trade Name", "Invoice Number",
        "GSTR-2B Invoice Number", "Voucher Number", "Reason", "Reference", "Description",
        "Head", "Code", "Name", "Customer GSTIN", "Place of Supply", "Reverse Charge",
        "Invoice Type", "Note Type", "Note Number", "Type", "Supply Type", "Export Type",
        "Table", "HSN", "UQC", "From", "To"}
AMOUNT = {"GSTR-2B Taxable Value", "Books Taxable Value", "GSTR-2B Tax", "Books Tax",
          "Difference in Taxable Value", "Difference in Tax", "At-Risk ITC", "Claimable ITC",
          "ITC Not Available", "Amount", "Debits", "Credits", "Net", "Debit", "Credit",
          "Output Tax", "ITC Used", "Cash Payable", "ITC Carried Forward", "Invoice Value",
          "Note Value", "Taxable Value", "IGST", "CGST", "SGST", "Cess", "Nil Rated", "Exempt",
          "Non-GST"}
DATE = {"Invoice Date", "GSTR-2B Invoice Date", "Date", "Note Date"}
COUNT = {"Matched", "Mismatched", "Missing in GSTR-2B", "Missing in Purchase", "Accounts", "Line",
         "Number", "Total", "Cancelled", "Net Issued"}
NUMBER = {"Rate", "Quantity"}

RECONCILE_SHEETS = ["Summary", "Suppliers", "Results", "Missing in GSTR-2B", "Value Mismatches",
                    "Missing in Purchase"]
AUDIT_SHEETS = ["Summary", "Heads", "Accounts", "Accounts to Check"]
PACKAGE_SHEETS = ["Summary", "GSTR-3B", "B2B", "B2CL", "B2CS", "CDNR", "CDNUR", "EXP", "NIL",
                  "HSN", "Documents Issued"]
BRS_SHEETS = ["Summary", "Unpresented Payments", "Uncleared Receipts", "Unrecorded Credits",
              "Unrecorded Charges", "Unrecorded Debits"]

# The workbooks the tests write, with their sheets in order.
EXPECTED = {
    "reconcile.xlsx": RECONCILE_SHEETS,
    "reconcile_gstr2a.xlsx": RECONCILE_SHEETS,
    "brs_match.xlsx": BRS_SHEETS,
    "audit.xlsx": AUDIT_SHEETS,
    "audit_piped.xlsx": AUDIT_SHEETS,
    "leading_zeros.xlsx": AUDIT_SHEETS,
    "package_notes.xlsx": PACKAGE_SHEETS,
    "package_consumers.xlsx": PACKAGE_SHEETS,
    "writer_spill.xlsx": ["Summary", "Rows", "Rows (2)", "Rows (3)", "After"],
}
# Per-supplier workbooks, by the pattern of their names.
SUPPLIER_NAME = re.compile(r"^supplier_.*\.xlsx$")
SUPPLIER_SHEETS = ["Summary", "Documents"]

# A text a date column may hold instead of a date: one that is no date of any form read.
DATE_LIKE = re.compile(r"^\d{1,4}[-/.]\d{1,2}[-/.]\d{2,4}$")

failures = []


def fail(where, message):
    failures.append(f"{where}: {message}")


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def kind_of(sheet, header):
    # "ITC Available" is the head's credit in the GSTR-3B and a Yes/No in the results.
    if header == "ITC Available":
        return "amount" if sheet.title == "GSTR-3B" else "text"
    for kind, headers in (("text", TEXT), ("amount", AMOUNT), ("date", DATE), ("count", COUNT),
                          ("number", NUMBER)):
        if header in headers:
            return kind
    return None


def check_cell(where, kind, cell):
    value = cell.value
    if value is None:
        return
    if kind == "text":
        if not isinstance(value, str):
            fail(where, f"{value!r} is not text")
    elif kind == "amount":
        if not is_number(value):
            fail(where, f"{value!r} is not a number")
        elif cell.number_format != MONEY_FORMAT:
            fail(where, f"amount in format {cell.number_format!r}, not {MONEY_FORMAT!r}")
    elif kind == "date":
        if isinstance(value, datetime.datetime):
            if cell.number_format != DATE_FORMAT:
                fail(where, f"date in format {cell.number_format!r}, not {DATE_FORMAT!r}")
        elif not isinstance(value, str) or DATE_LIKE.match(value):
            fail(where, f"{value!r} is not a date")
    elif kind == "count":
        if not isinstance(value, int) or isinstance(value, bool) or value < 0:
            fail(where, f"{value!r} is not a count")
    elif kind == "number":
        if not is_number(value):
            fail(where, f"{value!r} is not a number")


def check_list(name, sheet):
    where = f"{name}:{sheet.title}"
    headers = [c.value for c in sheet[1]]
    if not headers or any(not isinstance(h, str) for h in headers):
        fail(where, f"header row {headers!r} is not all text")
        return
    for c in sheet[1]:
        if not c.font.b:
            fail(where, f"header {c.value!r} is not bold")
    if sheet.freeze_panes != "A2":
        fail(where, f"frozen at {sheet.freeze_panes!r}, not below the header")
    last = f"{get_column_letter(len(headers))}{max(sheet.max_row, 1)}"
    if sheet.auto_filter.ref != f"A1:{last}":
        fail(where, f"autofilter {sheet.auto_filter.ref!r}, not over A1:{last}")
    for i, header in enumerate(headers, start=1):
        letter = get_column_letter(i)
        width = sheet.column_dimensions[letter].width
        if not width or width < len(header):
            fail(where, f"column {letter} ({header}) is {width!r} wide")
        kind = kind_of(sheet, header)
        if kind is None:
            fail(where, f"header {header!r} has no known kind")
            continue
        for row in sheet.iter_rows(min_row=2, min_col=i, max_col=i):
            check_cell(f"{where}!{row[0].coordinate}", kind, row[0])


def check_figures(name, sheet):
    where = f"{name}:{sheet.title}"
    if sheet.freeze_panes is not None or sheet.auto_filter.ref:
        fail(where, "a sheet of figures has no header to freeze or filter")
    for row in sheet.iter_rows():
        label, value = row[0], row[1]
        if not isinstance(label.value, str) or not label.font.b:
            fail(where, f"label {label.value!r} is not bold text")
        if isinstance(value.value, float) and value.number_format != MONEY_FORMAT:
            fail(where, f"{label.value}: amount in format {value.number_format!r}")


def figures(sheet):
    return {row[0].value: row[1].value for row in sheet.iter_rows()}


def column(sheets, header):
    """The values under `header` of a list that may go on over several sheets."""
    values = []
    for sheet in sheets:
        headers = [c.value for c in sheet[1]]
        i = headers.index(header)
        values += [row[i].value for row in sheet.iter_rows(min_row=2)]
    return values


def check_workbook(name, path, sheets):
    book = openpyxl.load_workbook(path)
    if book.sheetnames != sheets:
        fail(name, f"sheets {book.sheetnames!r}, expected {sheets!r}")
        return
    if not book.properties.title:
        fail(name, "no title in its properties")
    for sheet in book.worksheets:
        if sheet.title == "Summary":
            check_figures(name, sheet)
        else:
            check_list(name, sheet)

    # What each workbook must say beyond its kinds of cells.
    if name == "reconcile.xlsx":
        summary = figures(book["Summary"])
        if summary.get("Recipient GSTIN") != "07AAAAA0000A1Z5":
            fail(name, f"recipient {summary.get('Recipient GSTIN')!r}")
        if summary.get("Return Period") != "102026":
            fail(name, f"the period {summary.get('Return Period')!r} is not the text 102026")
        if "07AAAAA0000A1Z5" not in (book.properties.subject or ""):
            fail(name, f"properties' subject {book.properties.subject!r} names no taxpayer")
        results = book["Results"].max_row - 1
        if results != summary.get("Total Records Audited"):
            fail(name, f"{results} results, {summary.get('Total Records Audited')} audited")
        if "3337" not in column([book["Results"]], "Invoice Number"):
            fail(name, "invoice number 3337 is not there as text")
        for title, status in (("Missing in GSTR-2B", "MissingInGstr2b"),
                              ("Value Mismatches", "ValueMismatch"),
                              ("Missing in Purchase", "MissingInPurchaseBooks")):
            found = column([book[title]], "Status")
            if any(s != status for s in found):
                fail(name, f"{title} lists {found!r}")
            if len(found) != column([book["Results"]], "Status").count(status):
                fail(name, f"{title} lists {len(found)} of the results of its status")
    if name == "reconcile_gstr2a.xlsx":
        summary = figures(book["Summary"])
        if summary.get("Statement") != "GSTR-2A" or summary.get("GSTR-2A Files") != 1:
            fail(name, f"statement {summary.get('Statement')!r}, "
                       f"{summary.get('GSTR-2A Files')!r} files")
        if "GSTR-2B Files" in summary:
            fail(name, "the GSTR-2A's files are counted as a GSTR-2B's")
        if book.properties.title != "GSTR-2A reconciliation":
            fail(name, f"title {book.properties.title!r}")
        if book["Results"].max_row - 1 != summary.get("Total Records Audited"):
            fail(name, "the results are not those audited")
    if name == "leading_zeros.xlsx":
        codes = column([book["Accounts"]], "Code")
        names = column([book["Accounts"]], "Name")
        if sorted(codes) != ["00012", "0739"]:
            fail(name, f"codes {codes!r}, expected the texts '0739' and '00012'")
        if sorted(names) != ["05-10-2026", "1E5 Traders"]:
            fail(name, f"names {names!r}, expected them as written")
    if name == "writer_spill.xlsx":
        rows = [book["Rows"], book["Rows (2)"], book["Rows (3)"]]
        if [s.max_row for s in rows] != [3, 3, 2]:
            fail(name, f"rows per sheet {[s.max_row for s in rows]!r}, expected 3, 3, 2")
        expected = {
            "Invoice Number": ["0739", "1E5", "00012", "3337", "5"],
            "Invoice Date": [datetime.datetime(2026, 10, 5), datetime.datetime(2026, 10, 6),
                             "not a date", None, datetime.datetime(2026, 10, 31)],
            "Amount": [-12345.67, 0, 12345.67, 24691.34, 37037.01],
        }
        for header, values in expected.items():
            if column(rows, header) != values:
                fail(name, f"{header}: {column(rows, header)!r}, expected {values!r}")
        if book["After"].max_row != 1:
            fail(name, "the sheet after the list is not empty")
    if SUPPLIER_NAME.match(name):
        summary = figures(book["Summary"])
        documents = book["Documents"].max_row - 1
        if documents != summary.get("Documents to Follow Up"):
            fail(name, f"{documents} documents, {summary.get('Documents to Follow Up')} counted")
        gstins = set(column([book["Documents"]], "Supplier GSTIN"))
        if len(gstins) != 1 or summary.get("Supplier GSTIN") not in gstins:
            fail(name, f"documents of {gstins!r}, not of the one supplier")


def main():
    folder = sys.argv[1]
    names = sorted(n for n in os.listdir(folder) if n.endswith(".xlsx")) if os.path.isdir(
        folder) else []
    for name in EXPECTED:
        if name not in names:
            fail(name, "not written by the tests")
    for name in names:
        sheets = EXPECTED.get(name, SUPPLIER_SHEETS if SUPPLIER_NAME.match(name) else None)
        if sheets is None:
            fail(name, "a workbook this reader knows nothing of")
            continue
        check_workbook(name, os.path.join(folder, name), sheets)
    for failure in failures:
        print(failure)
    print(f"{len(names)} workbooks read, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
