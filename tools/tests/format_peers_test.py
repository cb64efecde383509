#!/usr/bin/env python3
"""Formatting commands on a fresh workbook, read back by openpyxl and LibreOffice.

quorvel-run (argument 1) types numbers and texts, applies every formatting family (toggles, fonts,
fills, number formats, alignment, indent, rotation, borders, merges, cell styles, Format Cells, row
heights, column widths, hidden lines, cell lock) and saves a .xlsx. Then:

- openpyxl reads each attribute back from our file;
- LibreOffice's CSV export with "as shown" on gives, per number format, our display text;
- LibreOffice's PDF of the file, rendered by pdftoppm at 72 dpi, shows the yellow fill.
Exit status 77 (skipped) when a peer is missing.
"""

import csv
import os
import sys

import office_session as session
from office_session import cmd


NUMBERS = {"A1": "3.14159", "A2": "1234.5", "A3": "0.256", "A4": "-42", "A5": "45000", "A6": "0.000123"}
FORMATS = {  # cell -> what we ask for
    "A1": {"code": "0.00"},
    "A2": {"format": "Currency"},
    "A3": {"format": "Percentage"},
    "A4": {"format": "Accounting"},
    "A5": {"format": "Short Date"},
    "A6": {"format": "Scientific"},
}

SCRIPT = [cmd("cell.set", cell=c, input=v) for c, v in NUMBERS.items()]
SCRIPT += [cmd("cell.set", cell="C1", input="Title text"), cmd("cell.set", cell="E1", input="merged")]
SCRIPT += [cmd("home.numberFormat", range=c, **p) for c, p in FORMATS.items()]
SCRIPT += [
    cmd("home.bold", range="C1", on=True),
    cmd("home.italic", range="C2", on=True),
    cmd("home.underline", range="C3", style="double"),
    cmd("home.strikethrough", range="C4", on=True),
    cmd("home.superscript", range="C5", on=True),
    cmd("home.fontName", range="C1:C5", name="Liberation Serif"),
    cmd("home.fontSize", range="C1", size=15.75),
    cmd("home.fontColor", range="C2", color="#C00000"),
    cmd("home.fillColor", range="B2:B3", color="#FFFF00"),
    cmd("home.fillColor", range="C6", color={"theme": 4, "tint": 0.4}),
    cmd("home.alignCenter", range="D1", on=True),
    cmd("home.alignTop", range="D1"),
    cmd("home.increaseIndent", range="D2"),
    cmd("home.increaseIndent", range="D2"),
    cmd("home.orientation", range="D3", angle=45),
    cmd("home.wrapText", range="D4", on=True),
    cmd("home.borders", range="B5:C6", preset="outside", style="medium", color="#0000FF"),
    cmd("home.borders", range="B8", preset="thickBottom"),
    cmd("home.mergeCenter", range="E1:G1"),
    cmd("home.cellStyle", range="E3", name="Good"),
    cmd("home.formatCells", range="E4", style={"protection": {"locked": False}, "font": {"bold": True}}),
    cmd("home.lockCell", range="E5", on=False),
    cmd("home.rowHeight", rows="3:3", height=40),
    cmd("home.columnWidth", cols="C:C", chars=20),
    cmd("home.hideRows", rows="10:11"),
    cmd("home.hideColumns", cols="H:H"),
]
FIRST_GET = len(SCRIPT)
SCRIPT += [cmd("cell.get", cell=c) for c in FORMATS]
SCRIPT += [cmd("file.saveAs", path="formatted.xlsx")]


def main(work):
    runner = sys.argv[1]
    results = session.run_script(runner, work, SCRIPT)
    problems = session.command_failures(SCRIPT, results, bare=True)
    ours_text = {c: results[FIRST_GET + i].get("text") for i, c in enumerate(FORMATS)}

    ws = session.read_sheet(os.path.join(work, "formatted.xlsx"), "Sheet1")
    accounting = '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)'
    checks = [
        ("A1 format", ws["A1"].number_format, "0.00"),
        ("A2 format", ws["A2"].number_format, '"$"#,##0.00'),
        ("A3 format", ws["A3"].number_format, "0.00%"),
        # openpyxl shows built-in format 44 by its own text, which lacks the section separators.
        ("A4 format", ws["A4"].number_format in (accounting, accounting.replace(";", "")), True),
        ("A6 format", ws["A6"].number_format, "0.00E+00"),
        ("C1 bold", ws["C1"].font.b, True),
        ("C1 size", ws["C1"].font.sz, 16),
        ("C1 name", ws["C1"].font.name, "Liberation Serif"),
        ("C2 italic", ws["C2"].font.i, True),
        ("C2 colour", (ws["C2"].font.color.rgb or "")[-6:], "C00000"),
        ("C3 underline", ws["C3"].font.u, "double"),
        ("C4 strike", ws["C4"].font.strike, True),
        ("C5 superscript", ws["C5"].font.vertAlign, "superscript"),
        ("B2 fill", (ws["B2"].fill.fill_type, (ws["B2"].fill.fgColor.rgb or "")[-6:]), ("solid", "FFFF00")),
        ("C6 theme fill", (ws["C6"].fill.fgColor.theme, round(ws["C6"].fill.fgColor.tint, 3)), (4, 0.4)),
        ("D1 alignment", (ws["D1"].alignment.horizontal, ws["D1"].alignment.vertical), ("center", "top")),
        ("D2 indent", (ws["D2"].alignment.horizontal, ws["D2"].alignment.indent), ("left", 2)),
        ("D3 rotation", ws["D3"].alignment.textRotation, 45),
        ("D4 wrap", ws["D4"].alignment.wrap_text, True),
        ("B5 border", (ws["B5"].border.left.style, ws["B5"].border.top.style, ws["B5"].border.right.style),
         ("medium", "medium", None)),
        ("C6 border", (ws["C6"].border.right.style, ws["C6"].border.bottom.style,
                       (ws["C6"].border.bottom.color.rgb or "")[-6:]), ("medium", "medium", "0000FF")),
        ("B8 border", ws["B8"].border.bottom.style, "thick"),
        ("merges", sorted(str(r) for r in ws.merged_cells.ranges), ["E1:G1"]),
        ("E1 centred", ws["E1"].alignment.horizontal, "center"),
        ("E3 good", ((ws["E3"].font.color.rgb or "")[-6:], (ws["E3"].fill.fgColor.rgb or "")[-6:]),
         ("006100", "C6EFCE")),
        ("E4 unlocked bold", (ws["E4"].protection.locked, ws["E4"].font.b), (False, True)),
        ("E5 unlocked", ws["E5"].protection.locked, False),
        ("row 3 height", round(ws.row_dimensions[3].height, 2), 30.0),
        ("column C width", ws.column_dimensions["C"].width is not None, True),
        ("rows 10:11 hidden", (ws.row_dimensions[10].hidden, ws.row_dimensions[11].hidden), (True, True)),
        ("column H hidden", ws.column_dimensions["H"].hidden, True),
    ]
    for what, got, expected in checks:
        if got != expected:
            problems.append("openpyxl %s: %r, expected %r" % (what, got, expected))

    shown = session.convert(work, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true", ["formatted.xlsx"],
                            "lo", timeout=180)[0]
    with open(shown, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    for i, c in enumerate(FORMATS):
        theirs = rows[i][0] if i < len(rows) and rows[i] else None
        # A repeat fill ("* ") shows as one space in our text and as nothing in LibreOffice's CSV.
        if theirs is None or theirs.replace(" ", "") != (ours_text[c] or "").replace(" ", ""):
            problems.append("%s shown: ours %r, LibreOffice %r" % (c, ours_text[c], theirs))

    pdf = session.convert(work, "pdf", ["formatted.xlsx"], "lo", timeout=180)[0]
    page = session.pdf_page(pdf, os.path.join(work, "lo", "page"))
    if page is None or not has_yellow(page):
        problems.append("the PDF page shows no yellow fill")
    return session.report(problems)


def has_yellow(ppm):
    """Whether a pixel of the page is yellow (the B2:B3 fill)."""
    _, _, pixels = session.read_ppm(ppm)
    for i in range(0, len(pixels) - 2, 3):
        if pixels[i] > 240 and pixels[i + 1] > 240 and pixels[i + 2] < 40:
            return True
    return False


if __name__ == "__main__":
    sys.exit(session.run_test(main, "format_peers_", programs=["soffice", "pdftoppm"], modules=["openpyxl"]))
