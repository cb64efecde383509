#!/usr/bin/env python3
"""What a file holds that the program does not model is kept, or named by the save's notice.

quorvel-run (argument 1):
- sets a list rule whose items hold quotes (5" pipe) and saves .xlsx: openpyxl reads the list formula
  with each quote written twice, LibreOffice reads the same three items, and a second quorvel-run
  passes 5" pipe and refuses 6" pipe;
- opens an openpyxl workbook with a table named Tab1 (styled PivotStyleLight16), A6 paper (code 70),
  a sheet on a paper of its own size and a 3-D bar chart; gives a new table the style the file held
  and saves .xlsx: the notice names Tab1 and its new name, the file keeps paper code 70 and the size,
  and the 3-D chart is in the file or named by the notice;
- opens a .csv, inserts a sheet with a note and saves in place: the file keeps its rows and the notice
  names the other sheet; the same book saved as .csv names the sheet it leaves out.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import sys
import zipfile

import office_session as session
from office_session import cmd


def run(runner, work, script):
    """One answer a command ({} for a command that answers nothing)."""
    return [a if a is not None else {} for a in session.run_script(runner, work, script)]


def list_items(formula):
    """The items of a list formula as the file writes it: one quoted text, quotes inside doubled."""
    if len(formula) < 2 or not formula.startswith('"') or not formula.endswith('"'):
        return None
    inner = formula[1:-1]
    # A lone quote inside would end the text: the formula is broken.
    if inner.replace('""', "").count('"'):
        return None
    return inner.replace('""', '"').split(",")


def main(work):
    runner = sys.argv[1]
    import openpyxl
    from openpyxl.chart import BarChart3D, Reference
    from openpyxl.worksheet.table import Table, TableStyleInfo
    problems = []
    items = ['5" pipe', '10" pipe', "East"]

    # A list whose items hold quotes.
    listed = os.path.join(work, "listed.xlsx")
    run(runner, work, [
        cmd("data.validation", range="A1:A9", type="list", formula1=",".join(items)),
        cmd("file.saveAs", path=listed),
    ])
    rules = {str(v.sqref): v.formula1 for v in session.read_sheet(listed).data_validations.dataValidation}
    if list_items(rules.get("A1:A9", "")) != items:
        problems.append("openpyxl list %r" % rules)
    answers = run(runner, work, [
        cmd("file.open", path=listed),
        cmd("data.validate", cell="A2", input='5" pipe'),
        cmd("data.validate", cell="A2", input='6" pipe'),
    ])
    if [a.get("ok") for a in answers[1:3]] != [True, False]:
        problems.append("reopened list verdicts %r" % answers[1:3])

    # Another program's workbook: a table named as a cell, papers outside the table, a 3-D chart.
    other = openpyxl.Workbook()
    data = other.active
    data.title = "Data"
    for row in [["K", "V"], ["a", 1], ["b", 2], ["c", 4]]:
        data.append(row)
    table = Table(displayName="Tab1", ref="A1:B4")
    table.tableStyleInfo = TableStyleInfo(name="PivotStyleLight16", showRowStripes=True)
    data.add_table(table)
    data["D1"] = "=SUM(Tab1[V])"
    data.page_setup.paperSize = 70
    bars = BarChart3D()
    bars.title = "Depth"
    bars.add_data(Reference(data, min_col=2, min_row=1, max_row=4), titles_from_data=True)
    data.add_chart(bars, "F2")
    own = other.create_sheet("Own")
    own["A1"] = "x"
    own.page_setup.paperWidth = "105mm"
    own.page_setup.paperHeight = "148mm"
    made = os.path.join(work, "other.xlsx")
    other.save(made)
    saved_path = os.path.join(work, "other-saved.xlsx")
    answers = run(runner, work, [
        cmd("file.open", path=made),
        cmd("range.setValues", range="H10:I12", values=[["k", "w"], ["x", 1], ["y", 2]]),
        cmd("insert.table", range="H10:I12", header=True, name="Made"),
        cmd("table.style", table="Made", style="PivotStyleLight16"),
        cmd("cell.get", cell="D1"),
        cmd("file.saveAs", path=saved_path),
    ])
    if answers[3].get("ok") is False:
        problems.append("table.style with the file's style: %r" % answers[3])
    if answers[4].get("value") != 7:
        problems.append("=SUM(Tab1[V]) reads %r" % answers[4])
    notices = answers[5].get("warnings", [])
    saved = session.read_book(saved_path)
    names = list(saved["Data"].tables.keys())
    if "Tab1" in names or not any("'Tab1'" in w and ("'%s'" % n) in w for w in notices for n in names):
        problems.append("tables %r, notices %r" % (names, notices))
    styles = sorted(t.tableStyleInfo.name for t in saved["Data"].tables.values())
    if styles != ["PivotStyleLight16", "PivotStyleLight16"]:
        problems.append("table styles %r" % styles)
    if saved["Data"].page_setup.paperSize not in (70, "70"):
        problems.append("paper code %r" % saved["Data"].page_setup.paperSize)
    size = (saved["Own"].page_setup.paperWidth, saved["Own"].page_setup.paperHeight)
    if size != ("105mm", "148mm"):
        problems.append("paper size %r" % (size,))
    with zipfile.ZipFile(saved_path) as z:
        charts = [z.read(n).decode() for n in z.namelist() if n.startswith("xl/charts/chart")]
    kept_3d = any("bar3DChart" in c for c in charts)
    named_3d = any('"Depth"' in w and "3-D" in w for w in notices)
    if len(charts) != 1 or kept_3d == named_3d:
        problems.append("charts %d, kept 3-D %r, notices %r" % (len(charts), kept_3d, notices))

    # A text file's rows stay in it when another sheet is active.
    csv = os.path.join(work, "m.csv")
    with open(csv, "w", newline="") as f:
        f.write("Name,Amount\r\nAnn,10\r\nBob,20\r\n")
    answers = run(runner, work, [
        cmd("file.open", path=csv),
        cmd("home.insertSheet", name="Notes"),
        cmd("cell.set", cell="A1", value="a note"),
        cmd("file.save"),
        cmd("file.saveAs", path=os.path.join(work, "notes.csv")),
    ])
    with open(csv, newline="") as f:
        if f.read() != "Name,Amount\r\nAnn,10\r\nBob,20\r\n":
            problems.append("m.csv after the save in place")
    in_place = answers[3].get("warnings", [])
    if not any("'Notes' is not in the file" in w for w in in_place):
        problems.append("save in place answers %r" % answers[3])
    with open(os.path.join(work, "notes.csv"), newline="") as f:
        if f.read() != "a note\r\n":
            problems.append("notes.csv")
    if not any("the sheet 'm' is not in the file" in w for w in answers[4].get("warnings", [])):
        problems.append("save as answers %r" % answers[4])

    # Without LibreOffice the checks above still run: the test is skipped only when they hold.
    missing = session.missing(programs=["soffice"], modules=["uno"])
    if missing:
        print(missing)
        return session.report(problems) or session.SKIP
    with session.Office(work, "save_notices_peers") as office:
        doc = office.open(listed)
        formula = doc.Sheets.getByIndex(0).getCellRangeByName("A2").Validation.getFormula1()
        read = [item[1:-1].replace('""', '"') if item.startswith('"') else item for item in formula.split(";")]
        if read != items:
            problems.append("LibreOffice's list %r" % formula)
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "save_notices_peers_", modules=["openpyxl"]))
