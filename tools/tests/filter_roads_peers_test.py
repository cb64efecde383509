#!/usr/bin/env python3
"""A filtered list edited on the roads beside it, saved by us and read by openpyxl and LibreOffice.

quorvel-run (argument 1) fills A1:C9 (Name, Region, Qty) with a note per row in E and filters it to
Region = East, which hides rows 3, 4, 6 and 8. What is checked:
- after Delete over E2:E9, Ctrl+Enter over C2:C9, Text to Columns over A1:A9 and a one-cell paste
  over E2:E9, openpyxl reads the hidden rows' cells as they were and the shown rows' as edited;
- a filtered table with a Region slicer, a column inserted at B: openpyxl reads the table's
  criterion on column id 2 (Region's new place), LibreOffice reads the database range's condition on
  field 2 and hides the same rows; the slicer's cache names Region's new column;
- a filtered table resized to A1:C5: openpyxl reads the table's filter over A1:C5 with rows 6 and 8
  shown; opened again by us and cleared, no row is hidden.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import re
import sys
import zipfile

import office_session as session
from office_session import cmd

HIDDEN = [3, 4, 6, 8]
SHOWN = [2, 5, 7, 9]


def list_script(as_table=False):
    script = [cmd("cell.set", cell=c, input=t) for c, t in (("A1", "Name"), ("B1", "Region"), ("C1", "Qty"),
                                                            ("E1", "Note"), ("G1", "g1"))]
    for row in range(2, 10):
        script += [cmd("cell.set", cell="A%d" % row, input="n%d x" % row),
                   cmd("cell.set", cell="B%d" % row, input="West" if row in HIDDEN else "East"),
                   cmd("cell.set", cell="C%d" % row, input=str((row - 1) * 10)),
                   cmd("cell.set", cell="E%d" % row, input="note%d" % row)]
    if as_table:
        script.append(cmd("insert.table", range="A1:C9"))
    script.append(cmd("selection.set", range="A2"))
    if not as_table:
        script.append(cmd("data.filter", range="A1:C9"))
    return script


def run_script(runner, work, name, script):
    answers = session.run_script(runner, work, script, name + ".jsonl")
    return ["%s: %s" % (name, failed) for failed in session.command_failures(script, answers)]


def hidden_rows(ws, last=12):
    return [r for r in range(2, last + 1) if ws.row_dimensions[r].hidden]


def table_filter(ws):
    """(ref, {column id: [values]}) of the sheet's one table's autoFilter."""
    tables = list(ws.tables.values())
    if len(tables) != 1 or tables[0].autoFilter is None:
        return None
    af = tables[0].autoFilter
    return af.ref, {fc.colId: sorted(fc.filters.filter) for fc in af.filterColumn if fc.filters is not None}


def main(work):
    runner = sys.argv[1]
    problems = []
    east = [cmd("data.filterBy", column="B", values=["East"])]
    # Edits beside and inside the list: (name, steps, {cell: value on a shown row}).
    edits = [
        ("delete", [cmd("selection.set", range="E2:E9"), cmd("edit.clearContents")], {"E5": None}),
        ("ctrl_enter", [cmd("selection.set", range="C2:C9"), cmd("range.fill", input="7")], {"C5": 7}),
        ("text_to_columns", [cmd("selection.set", range="A1:A9"), cmd("data.textToColumns", delimiters=[" "])],
         {"A5": "n5", "B5": "x"}),
        ("paste", [cmd("selection.set", range="G1"), cmd("edit.copy"), cmd("selection.set", range="E2:E9"),
                   cmd("edit.paste")], {"E7": "g1"}),
    ]
    for name, steps, shown in edits:
        problems += run_script(runner, work, name, list_script() + east + steps +
                               [cmd("file.saveAs", path=name + ".xlsx")])
        ws = session.read_sheet(os.path.join(work, name + ".xlsx"))
        for row in HIDDEN:
            got = [ws.cell(row=row, column=c).value for c in (1, 2, 3, 5)]
            expected = ["n%d x" % row, "West", (row - 1) * 10, "note%d" % row]
            if got != expected:
                problems.append("%s: openpyxl reads hidden row %d as %r, expected %r" % (name, row, got, expected))
        for ref, value in shown.items():
            if ws[ref].value != value:
                problems.append("%s: openpyxl reads %s as %r, expected %r" % (name, ref, ws[ref].value, value))
        if hidden_rows(ws) != HIDDEN:
            problems.append("%s: hidden rows %r" % (name, hidden_rows(ws)))

    # A column inserted into a filtered table with a slicer.
    problems += run_script(runner, work, "inserted", list_script(True) + [
        cmd("insert.slicer", column="Region"), cmd("slicer.toggle", value="East"),
        cmd("selection.set", range="B1"), cmd("home.insertColumns", cols="B:B"), cmd("data.reapply"),
        cmd("file.saveAs", path="inserted.xlsx")])
    ws = session.read_sheet(os.path.join(work, "inserted.xlsx"))
    if table_filter(ws) != ("A1:D9", {2: ["East"]}):
        problems.append("inserted: openpyxl reads the table's filter %r" % (table_filter(ws),))
    if hidden_rows(ws) != HIDDEN:
        problems.append("inserted: openpyxl hidden rows %r" % hidden_rows(ws))
    # The slicer's cache names Region by its new place among the table's columns (counted from 1).
    with zipfile.ZipFile(os.path.join(work, "inserted.xlsx")) as z:
        caches = [n for n in z.namelist() if n.startswith("xl/slicerCaches/")]
        columns = [re.findall(r'tableSlicerCache [^>]*column="(\d+)"', z.read(n).decode()) for n in caches]
    if columns != [["3"]]:
        problems.append("inserted: the slicer cache's table columns %r" % columns)

    # A filtered table resized, then opened again and cleared.
    problems += run_script(runner, work, "resized", list_script(True) + east + [
        cmd("table.resize", range="A1:C5"), cmd("file.saveAs", path="resized.xlsx")])
    ws = session.read_sheet(os.path.join(work, "resized.xlsx"))
    if table_filter(ws) != ("A1:C5", {1: ["East"]}) or hidden_rows(ws) != [3, 4]:
        problems.append("resized: openpyxl reads %r, hidden rows %r" % (table_filter(ws), hidden_rows(ws)))
    problems += run_script(runner, work, "cleared", [
        cmd("file.open", path="resized.xlsx"), cmd("selection.set", range="A2"), cmd("data.clearFilter"),
        cmd("file.saveAs", path="cleared.xlsx")])
    ws = session.read_sheet(os.path.join(work, "cleared.xlsx"))
    if hidden_rows(ws) != []:
        problems.append("cleared: openpyxl hidden rows %r" % hidden_rows(ws))

    # LibreOffice reads the inserted column's filter on Region.
    with session.Office(work, "filter_roads_peers") as office:
        doc = office.open(os.path.join(work, "inserted.xlsx"))
        sheet = doc.Sheets.getByIndex(0)
        conditions = session.filter_conditions(doc)
        if conditions != [(2, "East")]:
            problems.append("inserted: LibreOffice database range conditions %r" % conditions)
        lo_hidden = [r + 1 for r in range(1, 11) if not sheet.getRows().getByIndex(r).IsVisible]
        if lo_hidden != HIDDEN:
            problems.append("inserted: LibreOffice hides rows %r, expected %r" % (lo_hidden, HIDDEN))

    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "filter_roads_peers_", programs=["soffice"], modules=["openpyxl", "uno"]))
