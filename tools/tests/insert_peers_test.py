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

import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def cmd(id_, **params):
    return {"id": id_, "params": params}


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


def main():
    runner = sys.argv[1]
    if any(shutil.which(tool) is None for tool in ("soffice", "pdftoppm", "pdfimages", "convert")):
        print("soffice, pdftoppm, pdfimages or convert missing")
        return SKIP
    try:
        import openpyxl
    except ImportError:
        print("openpyxl missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="insert_peers_")
    profile = "file:///tmp/quorvel-insert-peers-lo-%d" % os.getpid()
    try:
        subprocess.run(["convert", "-size", "64x48", "gradient:red-blue", os.path.join(work, "pic.png")], check=True)
        with open(os.path.join(work, "s.jsonl"), "w") as f:
            for line in SCRIPT:
                f.write(json.dumps(line) + "\n")
        out = subprocess.run([runner, "s.jsonl"], cwd=work, capture_output=True, text=True, check=True).stdout
        results = [json.loads(line) for line in out.splitlines()]
        problems = []
        for line, result in zip(SCRIPT, results):
            if isinstance(result, dict) and "error" in result and len(result) == 1:
                problems.append("command failed: %s %s" % (line, result))
        expected_gets = [("=SUM(Sales[Amount])", "60"), (None, "Total"), ("=SUBTOTAL(101,Sales[Amount])", "20"),
                         ("=SUBTOTAL(109,Sales[Amount2])", "6")]
        for k, (formula, text) in enumerate(expected_gets):
            got = results[GET + k]
            if (formula is not None and got.get("formula") != formula) or got.get("text") != text:
                problems.append("%s: got %s / %s, expected %s / %s" % (SCRIPT[GET + k]["params"], got.get("formula"),
                                                                      got.get("text"), formula, text))

        book = openpyxl.load_workbook(os.path.join(work, "tables.xlsx"))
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

        after = openpyxl.load_workbook(os.path.join(work, "converted.xlsx")).active
        if sorted(t.displayName for t in after.tables.values()) != ["Sales"]:
            problems.append("after conversion: tables %r" % sorted(after.tables))
        if after["F1"].fill.fill_type != "solid" or not after["F1"].font.b:
            problems.append("after conversion F1 has no fill or bold font of its own")

        # LibreOffice recalculates the saved workbook to our values.
        lo = os.path.join(work, "lo")
        os.makedirs(lo)
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "xlsx",
                        "--outdir", lo, os.path.join(work, "tables.xlsx")], capture_output=True, check=True, timeout=180)
        theirs = openpyxl.load_workbook(os.path.join(lo, "tables.xlsx"), data_only=True).active
        sheet_values = results[GET + 4]["values"]
        for r, row in enumerate(sheet_values):
            for c, ours in enumerate(row):
                value = theirs.cell(row=r + 1, column=c + 1).value
                if isinstance(ours, (int, float)) and not isinstance(ours, bool):
                    if not isinstance(value, (int, float)) or abs(value - ours) > 1e-9:
                        problems.append("row %d column %d: ours %r, LibreOffice %r" % (r + 1, c + 1, ours, value))

        # The converted block's own fills show in LibreOffice's PDF.
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                        "--outdir", lo, os.path.join(work, "converted.xlsx")], capture_output=True, check=True,
                       timeout=180)
        subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", os.path.join(lo, "converted.pdf"),
                        os.path.join(lo, "page")], capture_output=True, check=True, timeout=120)
        listed = subprocess.run(["pdfimages", "-list", os.path.join(lo, "converted.pdf")], capture_output=True,
                                text=True, check=True).stdout.splitlines()[2:]
        if not any(line.split()[3:5] == ["64", "48"] for line in listed if len(line.split()) > 4):
            problems.append("pdfimages lists no 64 x 48 picture: %r" % listed)
        pages = sorted(p for p in os.listdir(lo) if p.startswith("page") and p.endswith(".ppm"))
        colours = pixel_colours(os.path.join(lo, pages[0])) if pages else set()
        header = (0x15, 0x60, 0x82)  # accent 1 of the default theme
        band = tuple(round(v + (255 - v) * 0.8) for v in header)
        for what, colour in (("header", header), ("band", band)):
            if not any(all(abs(a - b) <= 6 for a, b in zip(colour, seen)) for seen in colours):
                problems.append("the PDF page shows no %s fill %r" % (what, colour))
        if problems:
            print("\n".join(problems))
            return 1
        print("ok")
        return 0
    finally:
        shutil.rmtree(profile.split("file://", 1)[1], ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


def pixel_colours(ppm):
    """The distinct colours of a P6 page."""
    with open(ppm, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pixels = data[pos + 1:]
    return {tuple(pixels[i:i + 3]) for i in range(0, len(pixels) - 2, 3)}


if __name__ == "__main__":
    sys.exit(main())
