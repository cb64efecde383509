#!/usr/bin/env python3
"""Structures through everyday edits, saved by us and read by openpyxl; a table part openpyxl wrote, read by us.

quorvel-run (argument 1) makes table T over A1:C9 (Name, Region, Qty 10 ... 80) with =SUM(T[Qty]) on
Sheet2, a merged area E12:F13 and a report of T, then edits each in its own book and saves it:
- the total row added and its sheet row deleted: the table part says A1:C9 with no total row, and the
  last record (80) is a record;
- the whole table cut and pasted at J1: the table part says J1:L9 with its column names;
- one cell holding 5 pasted on the merged area: openpyxl reads 5 in E12 and nothing in its hidden
  cells;
- Convert to Range with a report of the table: the report's cache source names the header row;
- a file openpyxl writes whose table part names its columns Column1 ... over header cells Name, Qty,
  Amt, with a formula naming T[Amt]: opened and saved unchanged by us, the header cells still read
  Name, Qty, Amt, the table's columns take those names and the formula still gives the sum.
Exit status 77 (skipped) when openpyxl is missing.
"""

import json
import os
import sys

import office_session as session
from office_session import cmd


def book_script():
    script = [cmd("cell.set", cell="A1", input="Name"), cmd("cell.set", cell="B1", input="Region"),
              cmd("cell.set", cell="C1", input="Qty")]
    for i in range(8):
        script += [cmd("cell.set", cell="A%d" % (i + 2), input="item%d" % (i + 1)),
                   cmd("cell.set", cell="B%d" % (i + 2), input=["East", "West"][i % 2]),
                   cmd("cell.set", cell="C%d" % (i + 2), input=str((i + 1) * 10))]
    script += [cmd("cell.set", cell="E20", input="5"), cmd("insert.table", range="A1:C9"),
               cmd("table.rename", table="Table1", name="T"), cmd("home.insertSheet"),
               cmd("cell.set", cell="A1", input="=SUM(T[Qty])"), cmd("sheet.activate", sheet="Sheet1"),
               cmd("selection.set", range="E12:F13"), cmd("home.mergeCells")]
    return script


EDITS = {
    "total_row": [cmd("table.totalRow", table="T", on=True), cmd("home.deleteRows", rows="10:10")],
    "table_cut": [cmd("selection.set", range="A1:C9"), cmd("edit.cut"), cmd("edit.paste", at="J1")],
    "merged_paste": [cmd("selection.set", range="E20"), cmd("edit.copy"), cmd("selection.set", range="E12:F13"),
                     cmd("edit.paste")],
    "convert": [cmd("insert.pivotTable", source="T", destination="Sheet1!N3", rows=["Region"], values=["Qty"]),
                cmd("table.convertToRange", table="T"), cmd("pivot.refresh", pivot="PivotTable1")],
}


def run_script(runner, work, name, script):
    answers = session.run_script(runner, work, script, name + ".jsonl")
    return ["%s: %s" % (name, failed) for failed in session.command_failures(script, answers)], answers


def main(work):
    runner = sys.argv[1]
    import openpyxl
    from openpyxl.worksheet.table import Table
    problems = []
    for name, edit in EDITS.items():
        found, _ = run_script(runner, work, name, book_script() + edit + [cmd("file.saveAs", path=name + ".xlsx")])
        problems += found
    if problems:
        return session.report(problems)

    ws = session.read_sheet(os.path.join(work, "total_row.xlsx"), "Sheet1")
    t = ws.tables["T"]
    if t.ref != "A1:C9" or t.totalsRowCount or ws["C9"].value != 80:
        problems.append("total row deleted: table %s totals %s, C9 %r" % (t.ref, t.totalsRowCount, ws["C9"].value))

    wb = session.read_book(os.path.join(work, "table_cut.xlsx"))
    ws = wb["Sheet1"]
    if "T" not in ws.tables or ws.tables["T"].ref != "J1:L9":
        problems.append("table cut: tables %s" % dict(ws.tables.items()))
    else:
        names = [c.name for c in ws.tables["T"].tableColumns]
        if names != ["Name", "Region", "Qty"] or ws["J1"].value != "Name" or ws["L9"].value != 80:
            problems.append("table cut: columns %s, J1 %r, L9 %r" % (names, ws["J1"].value, ws["L9"].value))
    if wb["Sheet2"]["A1"].value != "=SUM(T[Qty])":
        problems.append("table cut: Sheet2!A1 %r" % wb["Sheet2"]["A1"].value)

    ws = session.read_sheet(os.path.join(work, "merged_paste.xlsx"), "Sheet1")
    cells = [ws[a].value for a in ("E12", "F12", "E13", "F13")]
    if cells != [5, None, None, None] or "E12:F13" not in [str(r) for r in ws.merged_cells.ranges]:
        problems.append("merged paste: cells %s, merges %s" % (cells, ws.merged_cells.ranges))

    # The report's source after Convert to Range names the header row: refreshed again from the
    # saved file by us, it still lists its regions.
    found, results = run_script(runner, work, "convert_reopen",
                                [cmd("file.open", path="convert.xlsx"), cmd("pivot.refresh", pivot="PivotTable1"),
                                 cmd("pivot.list")])
    problems += found
    listed = results[-1] if results else None
    if not (isinstance(listed, list) and listed and listed[0].get("source", "").endswith("$A$1:$C$9")
            and [r.get("field") for r in listed[0].get("rows", [])] == ["Region"]):
        problems.append("convert to range: report after reopening %s" % listed)

    # A table part naming its columns Column1 ... over header cells Name, Qty, Amt.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sheet1"
    ws.append(["Name", "Qty", "Amt"])
    for i in range(3):
        ws.append(["n%d" % i, i + 1, (i + 1) * 100])
    ws["E1"] = "=SUM(T[Amt])"
    table = Table(displayName="T", ref="A1:C4")
    table._initialise_columns()
    for i, column in enumerate(table.tableColumns):
        column.name = "Column%d" % (i + 1)
    ws.add_table(table)
    wb.save(os.path.join(work, "column_names.xlsx"))
    found, results = run_script(runner, work, "column_names",
                                [cmd("file.open", path="column_names.xlsx"),
                                 cmd("sheet.read", range="A1:E1"),
                                 cmd("file.saveAs", path="column_names_out.xlsx")])
    problems += found
    read = json.dumps(results[1]) if len(results) > 1 else ""
    if "600" not in read:
        problems.append("column names: E1 after opening %s" % read)
    ws = session.read_sheet(os.path.join(work, "column_names_out.xlsx"), "Sheet1")
    headers = [ws[a].value for a in ("A1", "B1", "C1")]
    names = [c.name for c in ws.tables["T"].tableColumns]
    if headers != ["Name", "Qty", "Amt"] or names != headers or ws["E1"].value != "=SUM(T[Amt])":
        problems.append("column names: headers %s, columns %s, E1 %r" % (headers, names, ws["E1"].value))
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "structure_edits_peers_", modules=["openpyxl"]))
