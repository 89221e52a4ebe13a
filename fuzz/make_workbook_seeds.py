#!/usr/bin/env python3
"""Writes the seed corpus of the workbook fuzz target into fuzz/corpus/workbook/:

    fuzz/make_workbook_seeds.py

Each seed is small. Whole archives (beginning "PK") are read as workbooks; anything else is
the XML of a sheet, which the target puts into a workbook of its own. Among them: a zip bomb
(a sheet of blanks that inflates past the target's 1 MiB limit from a few kilobytes) and
XML nested far past the depth limit. Run again after changing a seed; the output is the same
each run.
"""
import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "workbook")
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

SHEET = (f'<worksheet xmlns="{MAIN}"><sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
         '<c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>3</v></c><c r="E1" t="s"><v>4</v></c>'
         '<c r="F1" t="s"><v>5</v></c><c r="G1" t="s"><v>6</v></c></row>'
         '<row r="3"><c r="A3" t="s"><v>7</v></c><c r="B3" t="inlineStr"><is><t>INV-1</t></is></c>'
         '<c r="C3"><v>46300</v></c><c r="D3"><v>1000.5</v></c><c r="E3" t="str"><f>D3*0.18</f>'
         '<v>180.09</v></c><c r="F3" t="b"><v>1</v></c><c r="G3" t="e"><v>#N/A</v></c></row>'
         '<row><c t="inlineStr"><is><r><t>27BBBBB</t></r><r><t>1111B1Z2</t></r></is></c>'
         '<c t="d"><v>2026-10-05T00:00:00</v></c><c><v>1E+20</v></c></row>'
         '</sheetData><mergeCells count="1"><mergeCell ref="A5:C6"/></mergeCells></worksheet>')


class Archive(zipfile.ZipFile):
    """A zip whose entries carry one fixed time, so that a seed is the same each run."""

    def writestr(self, name, data, *args, **kwargs):
        info = zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0))
        info.compress_type = self.compression
        super().writestr(info, data, *args, **kwargs)


def workbook(sheet_xml, compression=zipfile.ZIP_DEFLATED, date1904=False):
    out = io.BytesIO()
    with Archive(out, "w", compression) as z:
        z.writestr("_rels/.rels",
                   f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                   f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        pr = '<workbookPr date1904="1"/>' if date1904 else ""
        z.writestr("xl/workbook.xml",
                   f'<workbook xmlns="{MAIN}" xmlns:r="{REL}">{pr}<sheets>'
                   '<sheet name="Register" sheetId="1" r:id="rId1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   f'<Relationships xmlns="{PKG}">'
                   f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}/sharedStrings" Target="/xl/sharedStrings.xml"/>'
                   '</Relationships>')
        z.writestr("xl/sharedStrings.xml",
                   f'<sst xmlns="{MAIN}"><si><t>supplier_gstin</t></si><si><t>invoice_number</t>'
                   '</si><si><t>invoice_date</t></si><si><t>taxable_value</t></si><si><t>igst</t>'
                   '</si><si><t>cgst</t></si><si><t>sgst</t></si><si><t>27BBBBB1111B1Z2</t></si>'
                   '</sst>')
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml)
    return out.getvalue()


def inline_row(number, texts):
    cells = "".join(f'<c r="{chr(65 + i)}{number}" t="inlineStr"><is><t>{t}</t></is></c>'
                    if isinstance(t, str) else f'<c r="{chr(65 + i)}{number}"><v>{t}</v></c>'
                    for i, t in enumerate(texts) if t is not None)
    return f'<row r="{number}">{cells}</row>'


# A section of the portal's GSTR-2B download: a title, the two-row header in merged cells, an
# invoice of two rates on two rows, a totals row.
PORTAL_B2B = (
    f'<worksheet xmlns="{MAIN}"><sheetData>'
    + inline_row(1, ["Goods and Services Tax - GSTR-2B"])
    + inline_row(2, ["GSTIN of supplier", "Trade/Legal name", "Invoice Details", None, None,
                     None, "Place of supply", "Supply Attract Reverse Charge", "Rate(%)",
                     "Taxable Value (&#8377;)", "Tax Amount", None, None, None,
                     "ITC Availability"])
    + inline_row(3, [None, None, "Invoice number", "Invoice type", "Invoice Date",
                     "Invoice Value(&#8377;)", None, None, None, None, "Integrated Tax(&#8377;)",
                     "Central Tax(&#8377;)", "State/UT Tax(&#8377;)", "Cess(&#8377;)"])
    + inline_row(4, ["27BBBBB1111B1Z2", "BHARAT STEELS", "INV-1", "Regular", "05-10-2026",
                     2300, "27-Maharashtra", "No", 18, 1000, 180, None, None, None, "Yes"])
    + inline_row(5, ["27BBBBB1111B1Z2", "BHARAT STEELS", "INV-1", "Regular", "05-10-2026",
                     2300, "27-Maharashtra", "No", 12, 1000, 120, None, None, None, "Yes"])
    + inline_row(6, ["Total", None, None, None, None, None, None, None, None, 2000, 300])
    + '</sheetData><mergeCells count="4"><mergeCell ref="A2:A3"/><mergeCell ref="C2:F2"/>'
    '<mergeCell ref="K2:N2"/><mergeCell ref="O2:O3"/></mergeCells></worksheet>')
PORTAL_README = (f'<worksheet xmlns="{MAIN}"><sheetData>'
                 + inline_row(1, ["Financial Year", "2026-27"])
                 + inline_row(2, ["Tax Period", "October"])
                 + inline_row(3, ["GSTIN", "07AAAAA0000A1Z5"])
                 + '</sheetData></worksheet>')


def portal_download():
    """The portal's download as a whole archive: Read me, then B2B."""
    out = io.BytesIO()
    with Archive(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("_rels/.rels",
                   f'<Relationships xmlns="{PKG}"><Relationship Id="rId1" '
                   f'Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml",
                   f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><sheets>'
                   '<sheet name="Read me" sheetId="1" r:id="rId1"/>'
                   '<sheet name="B2B" sheetId="2" r:id="rId2"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels",
                   f'<Relationships xmlns="{PKG}">'
                   f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}/worksheet" Target="worksheets/sheet2.xml"/>'
                   '</Relationships>')
        z.writestr("xl/worksheets/sheet1.xml", PORTAL_README)
        z.writestr("xl/worksheets/sheet2.xml", PORTAL_B2B)
    return out.getvalue()


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "register.xlsx": workbook(SHEET),
        "stored_1904.xlsx": workbook(SHEET, zipfile.ZIP_STORED, date1904=True),
        "bomb.xlsx": workbook(f'<worksheet xmlns="{MAIN}">' + " " * (2 << 20) + "</worksheet>"),
        "sheet.xml": SHEET.encode(),
        "gstr2b.xlsx": portal_download(),
        "gstr2b_b2b.xml": PORTAL_B2B.encode(),
        "deep.xml": ("<a>" * 500 + "</a>" * 500).encode(),
        "doctype.xml": b'<!DOCTYPE x [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
                       b'<worksheet><sheetData><row><c t="inlineStr"><is><t>&b;</t></is></c>'
                       b'</row></sheetData></worksheet>',
        "bad_refs.xml": (f'<worksheet xmlns="{MAIN}"><sheetData><row r="0"><c r="ZZZZ1"><v>1</v>'
                         '</c></row><row r="2"><c r="A2" t="s"><v>99</v></c><c r="A2"><v>x</v>'
                         '</c></row></sheetData><mergeCells><mergeCell ref="C1:A1"/>'
                         '<mergeCell ref="A1:XFD1048576"/></mergeCells></worksheet>').encode(),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
