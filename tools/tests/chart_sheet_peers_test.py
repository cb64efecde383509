#!/usr/bin/env python3
"""A chart sheet's chart follows the edits of its data, checked in the saved file and by LibreOffice.

The fixture is an openpyxl workbook: Sheet1 with numbers in A1:A5 and a chart sheet "Chart1" with a
bar chart of them. quorvel-run (argument 1) opens it, makes one edit (rows inserted above, a column
inserted before, row 1 deleted, Sheet1 renamed, Sheet1 deleted), saves, undoes it and saves again;
the saved copy is opened and saved once more. Then:
- the references of the chart sheet's chart part are the moved ones after the edit, the ones read
  after its undo, and the same bytes in the save of the save;
- LibreOffice reads the edited copy's chart with the moved range.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import re
import sys
import zipfile

import office_session as session

AS_READ = ["'Sheet1'!$A$1:$A$5"]  # as openpyxl writes it
# (name, commands, references after them, LibreOffice's range after them or None)
CASES = [
    ("rows", [("home.insertRows", {"rows": "1:2"})], ["Sheet1!$A$3:$A$7"], "Sheet1.A3:Sheet1.A7"),
    ("column", [("home.insertColumns", {"columns": "A:A"})], ["Sheet1!$B$1:$B$5"], "Sheet1.B1:Sheet1.B5"),
    ("row_deleted", [("home.deleteRows", {"rows": "1:1"})], ["Sheet1!$A$1:$A$4"], "Sheet1.A1:Sheet1.A4"),
    ("renamed", [("sheet.rename", {"name": "Data"})], ["Data!$A$1:$A$5"], "Data.A1:Data.A5"),
    ("sheet_deleted", [("home.insertSheet", {}), ("home.deleteSheet", {"sheet": "Sheet1"})], ["#REF!"], None),
]


def make_fixture(path):
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    for value in [3, 5, 2, 7, 4]:
        ws.append([value])
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=1, min_row=1, max_row=5))
    wb.create_chartsheet("Chart1").add_chart(chart)
    wb.save(path)


def chart_part(path):
    """The bytes of the one chart part of the package."""
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if re.match(r"xl/charts/[^/]+\.xml$", n)]
        return z.read(names[0]) if len(names) == 1 else None


def references(part):
    return re.findall(r"<(?:\w+:)?f>([^<]*)</(?:\w+:)?f>", part.decode("utf-8"))


def libreoffice_range(ods):
    content = session.ods_chart(ods)
    if content is None:
        return None
    found = re.findall(r'chart:values-cell-range-address="([^"]+)"', content)
    return found[0] if found else None


def main(work):
    runner = sys.argv[1]
    problems = []
    make_fixture(os.path.join(work, "book.xlsx"))
    script = []
    for name, commands, _, _ in CASES:
        script.append({"id": "file.open", "params": {"path": "book.xlsx"}})
        script += [{"id": c, "params": p} for c, p in commands]
        script.append({"id": "file.saveAs", "params": {"path": name + ".xlsx"}})
        script += [{"id": "edit.undo", "params": {}} for _ in commands]
        script.append({"id": "file.saveAs", "params": {"path": name + "_undone.xlsx"}})
        script.append({"id": "file.close", "params": {"discard": True}})
        script.append({"id": "file.open", "params": {"path": name + ".xlsx"}})
        script.append({"id": "file.saveAs", "params": {"path": name + "_again.xlsx"}})
        script.append({"id": "file.close", "params": {"discard": True}})
    problems += session.command_failures(script, session.run_script(runner, work, script))
    for name, _, expected, _ in CASES:
        edited = chart_part(os.path.join(work, name + ".xlsx"))
        undone = chart_part(os.path.join(work, name + "_undone.xlsx"))
        again = chart_part(os.path.join(work, name + "_again.xlsx"))
        if edited is None or undone is None or again is None:
            problems.append("%s: a save holds no chart sheet's chart" % name)
            continue
        if references(edited) != expected:
            problems.append("%s: the saved chart reads %s, expected %s" % (name, references(edited), expected))
        if references(undone) != AS_READ:
            problems.append("%s: after undo the chart reads %s" % (name, references(undone)))
        if again != edited:
            problems.append("%s: the save of the save wrote another chart part" % name)
    session.convert(work, "ods", [n + ".xlsx" for n, _, _, r in CASES if r], "ods", check=False, timeout=400)
    for name, _, _, expected in CASES:
        if expected is None:
            continue
        ods = os.path.join(work, "ods", name + ".ods")
        read = libreoffice_range(ods) if os.path.exists(ods) else None
        if read != expected:
            problems.append("%s: LibreOffice reads the chart's range as %s, expected %s" % (name, read, expected))
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "chart_sheet_peers_", programs=["soffice"], modules=["openpyxl"]))
