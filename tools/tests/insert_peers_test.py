#!/usr/bin/env python3
"""Tables made, changed and converted by command, checked by openpyxl and LibreOffice.

quorvel-run (argument 1) fills two blocks, makes one a table with Insert Table (name, style) and the
other with Format as Table over data without a header, switches every option, turns the total row on
with a function, renames the first table, places an ImageMagick picture over the cells and in a cell,
saves; then converts the second table to a range and saves again.

- openpyxl reads the tables' ranges, names, styles and options, the total row's formulas and the
  header texts, the formula that names the renamed table, and the floating picture's anchor and size;
- LibreOffice recalculates the saved workbook to our values;
- after Convert to Range, LibreOffice's PDF (pdftoppm at 72 dpi) shows the header and band fills the
  cells now carry as their own, and pdfimages lists the floating picture.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import subprocess
import sys

import office_session as session
from office_session import cmd


SCRIPT = [
    cmd("cell.set", cell="A1", input="Region"), cmd("cell.set", cell="B1", input="Amount"),
    cmd("cell.set", cell="C1", input="Amount"),
    cmd("cell.set", cell="A2", input="North"), cmd("cell.set", cell="B2", input="10"), cmd("cell.set", cell="C2", input="1"),
    cmd("cell.set", cell="A3", input="South"), cmd("cell.set", cell="B3", input="20"), cmd("cell.set", cell="C3", input="2"),
    cmd("cell.set", cell="A4", input="East"), cmd("cell.set", cell="B4", input="30"), cmd("cell.set", cell="C4", input="3"),
    cmd("cell.set", cell="B5", input="keep me"),
    cmd("cell.set", cell="F1", input="1"), cmd("cell.set", cell="G1", input="2"),
    cmd("cell.set", cell="F2", input="3"), cmd("cell.set", cell="G2", input="4"),
    cmd("cell.set", cell="I1", input="=SUM(Table1[Amount])"),
    cmd("insert.table", range="A1:C4", style="TableStyleLight9"),
    cmd("home.formatAsTable", range="F1:G2", style="TableStyleMedium2", name="Grid"),
    cmd("table.bandedColumns", table="Table1", on=True),
    cmd("table.firstColumn", table="Table1"),
    cmd("table.lastColumn", table="Table1", on=True),
    cmd("table.bandedRows", table="Table1", on=False),
    cmd("table.headerRow", table="Table1", on=True),
    cmd("table.totalRow", table="Table1"),
    cmd("table.totalFunction", table="Table1", column="Amount", function="average"),
    cmd("table.style", table="Table1", style="TableStyleMedium9"),
    cmd("table.rename", table="Table1", name="Sales"),
    cmd("insert.picture", path="pic.png", at="L2", alt="gradient"),
    cmd("insert.picture", path="pic.png", at="L20", placement="cell"),
    cmd("cell.get", cell="I1"),
    cmd("cell.get", cell="A5"),
    cmd("cell.get", cell="B5"),
    cmd("cell.get", cell="C5"),
    cmd("sheet.read"),
    cmd("file.saveAs", path="tables.xlsx"),
    cmd("table.convertToRange", table="Grid"),
    cmd("file.saveAs", path="converted.xlsx"),
]
GET = SCRIPT.index(cmd("cell.get", cell="I1"))


def main(work):
    runner = sys.argv[1]
    subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", os.path.join(work, "pic.png")], check=True)
    results = session.run_script(runner, work, SCRIPT)
    problems = session.command_failures(SCRIPT, results, bare=True)
    expected_gets = [("=SUM(Sales[Amount])", "60"), (None, "Total"), ("=SUBTOTAL(101,Sales[Amount])", "20"),
                     ("=SUBTOTAL(109,Sales[Amount2])", "6")]
    for k, (formula, text) in enumerate(expected_gets):
        got = results[GET + k]
        if (formula is not None and got.get("formula") != formula) or got.get("text") != text:
            problems.append("%s: got %s / %s, expected %s / %s" % (SCRIPT[GET + k]["params"], got.get("formula"),
                                                                  got.get("text"), formula, text))

    book = session.read_book(os.path.join(work, "tables.xlsx"))
    ws = book.active
    tables = {t.displayName: t for t in ws.tables.values()}
    sales, grid = tables.get("Sales"), tables.get("Grid")
    checks = [
        ("tables", sorted(tables), ["Grid", "Sales"]),
        ("Sales ref", sales and sales.ref, "A1:C5"),
        ("Grid ref", grid and grid.ref, "F1:G3"),
        ("Sales style", sales and sales.tableStyleInfo.name, "TableStyleMedium9"),
        ("Sales options", sales and (sales.tableStyleInfo.showRowStripes, sales.tableStyleInfo.showColumnStripes,
                                     sales.tableStyleInfo.showFirstColumn, sales.tableStyleInfo.showLastColumn),
         (False, True, True, True)),
        ("Sales totals", sales and sales.totalsRowCount, 1),
        ("Sales columns", sales and [c.name for c in sales.tableColumns], ["Region", "Amount", "Amount2"]),
        ("Sales functions", sales and [c.totalsRowFunction for c in sales.tableColumns], [None, "average", "sum"]),
        ("Grid columns", grid and [c.name for c in grid.tableColumns], ["Column1", "Column2"]),
        ("headers", [ws[c].value for c in ("A1", "B1", "C1", "F1", "G1")],
         ["Region", "Amount", "Amount2", "Column1", "Column2"]),
        ("moved data", [ws[c].value for c in ("F2", "G3", "B6")], [1, 4, "keep me"]),
        ("total label", ws["A5"].value, "Total"),
        ("total formulas", [ws["B5"].value, ws["C5"].value],
         ["=SUBTOTAL(101,Sales[Amount])", "=SUBTOTAL(109,Sales[Amount2])"]),
        ("renamed reference", ws["I1"].value, "=SUM(Sales[Amount])"),
        ("floating pictures", [(img.anchor._from.col, img.anchor._from.row, img.width, img.height)
                               for img in ws._images], [(11, 1, 64, 48)]),
    ]
    for what, got, expected in checks:
        if got != expected:
            problems.append("openpyxl %s: %r, expected %r" % (what, got, expected))

    after = session.read_sheet(os.path.join(work, "converted.xlsx"))
    if sorted(t.displayName for t in after.tables.values()) != ["Sales"]:
        problems.append("after conversion: tables %r" % sorted(after.tables))
    if after["F1"].fill.fill_type != "solid" or not after["F1"].font.b:
        problems.append("after conversion F1 has no fill or bold font of its own")

    # LibreOffice recalculates the saved workbook to our values.
    theirs = session.read_sheet(session.convert(work, "xlsx", ["tables.xlsx"], "lo", timeout=180)[0], data_only=True)
    sheet_values = results[GET + 4]["values"]
    for r, row in enumerate(sheet_values):
        for c, ours in enumerate(row):
            value = theirs.cell(row=r + 1, column=c + 1).value
            if isinstance(ours, (int, float)) and not isinstance(ours, bool):
                if not isinstance(value, (int, float)) or abs(value - ours) > 1e-9:
                    problems.append("row %d column %d: ours %r, LibreOffice %r" % (r + 1, c + 1, ours, value))

    # The converted block's own fills show in LibreOffice's PDF.
    pdf = session.convert(work, "pdf", ["converted.xlsx"], "lo", timeout=180)[0]
    page = session.pdf_page(pdf, os.path.join(work, "lo", "page"))
    listed = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True,
                            check=True).stdout.splitlines()[2:]
    if not any(line.split()[3:5] == ["64", "48"] for line in listed if len(line.split()) > 4):
        problems.append("pdfimages lists no 64 x 48 picture: %r" % listed)
    colours = pixel_colours(page) if page else set()
    header = (0x15, 0x60, 0x82)  # accent 1 of the default theme
    band = tuple(round(v + (255 - v) * 0.8) for v in header)
    for what, colour in (("header", header), ("band", band)):
        if not any(all(abs(a - b) <= 6 for a, b in zip(colour, seen)) for seen in colours):
            problems.append("the PDF page shows no %s fill %r" % (what, colour))
    return session.report(problems)


def pixel_colours(ppm):
    """The distinct colours of a P6 page."""
    _, _, pixels = session.read_ppm(ppm)
    return {tuple(pixels[i:i + 3]) for i in range(0, len(pixels) - 2, 3)}


if __name__ == "__main__":
    sys.exit(session.run_test(main, "insert_peers_",
                              programs=["soffice", "pdftoppm", "pdfimages", "convert"], modules=["openpyxl"]))
