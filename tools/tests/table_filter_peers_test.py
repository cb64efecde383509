#!/usr/bin/env python3
"""A table's filter saved by us, read by openpyxl and LibreOffice; a table filter openpyxl made, read by us.

quorvel-run (argument 1) fills a list of regions and amounts, makes it a table and filters it to
"East", once by the filter command and once by a slicer, and saves each. What is checked:
- openpyxl reads the table's autoFilter with the criterion, no sheet-level autoFilter beside it, and
  the same rows hidden;
- LibreOffice (python3-uno, a private profile) reads the table as a database range whose filter holds
  the condition "East", and hides the same rows;
- a table filter that openpyxl wrote (rows hidden, criterion "East") is cleared by us (every row shown)
  and replaced by "West": the saved file holds that one criterion on the table and hides the rows it
  fails.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import sys

import office_session as session
from office_session import cmd

REGIONS = ["East", "West", "East", "West", "West", "West", "East", "West", "West", "West", "East", "West"]
EAST_HIDDEN = [r + 2 for r, region in enumerate(REGIONS) if region != "East"]
WEST_HIDDEN = [r + 2 for r, region in enumerate(REGIONS) if region != "West"]


def list_script():
    script = [cmd("cell.set", cell="A1", input="Region"), cmd("cell.set", cell="B1", input="Amount")]
    for i, region in enumerate(REGIONS):
        script += [cmd("cell.set", cell="A%d" % (i + 2), input=region),
                   cmd("cell.set", cell="B%d" % (i + 2), input=str((i + 2) * 10))]
    return script + [cmd("insert.table", range="A1:B13"), cmd("selection.set", range="A2")]


def run_script(runner, work, name, script):
    answers = session.run_script(runner, work, script, name + ".jsonl")
    return ["%s: %s" % (name, failed) for failed in session.command_failures(script, answers)]


def table_criteria(ws):
    """{column id: [values]} of the sheet's one table's autoFilter."""
    tables = list(ws.tables.values())
    if len(tables) != 1 or tables[0].autoFilter is None:
        return None
    return {fc.colId: sorted(fc.filters.filter) for fc in tables[0].autoFilter.filterColumn if fc.filters is not None}


def hidden_rows(ws):
    return [r for r in range(2, 14) if ws.row_dimensions[r].hidden]


def main(work):
    runner = sys.argv[1]
    import openpyxl
    from openpyxl.worksheet.filters import AutoFilter, FilterColumn, Filters
    from openpyxl.worksheet.table import Table

    problems = []
    problems += run_script(runner, work, "command", list_script() + [
        cmd("data.filterBy", column="A", values=["East"]), cmd("file.saveAs", path="command.xlsx")])
    problems += run_script(runner, work, "slicer", list_script() + [
        cmd("insert.slicer", column="Region"), cmd("slicer.toggle", value="East"),
        cmd("file.saveAs", path="slicer.xlsx")])

    for name in ("command", "slicer"):
        ws = session.read_sheet(os.path.join(work, name + ".xlsx"))
        checks = [("table criterion", table_criteria(ws), {0: ["East"]}),
                  ("sheet autoFilter", ws.auto_filter.ref, None),
                  ("hidden rows", hidden_rows(ws), EAST_HIDDEN)]
        for what, got, expected in checks:
            if got != expected:
                problems.append("%s: openpyxl %s %r, expected %r" % (name, what, got, expected))

    # A table filter as openpyxl writes it, with the rows it hides.
    book = openpyxl.Workbook()
    ws = book.active
    ws.append(["Region", "Amount"])
    for i, region in enumerate(REGIONS):
        ws.append([region, (i + 2) * 10])
    table = Table(displayName="Sales", ref="A1:B13")
    table._initialise_columns()  # else openpyxl writes a bare autoFilter in place of ours
    for column, name in zip(table.tableColumns, ["Region", "Amount"]):
        column.name = name
    table.autoFilter = AutoFilter(ref="A1:B13", filterColumn=[FilterColumn(colId=0, filters=Filters(filter=["East"]))])
    ws.add_table(table)
    for r in EAST_HIDDEN:
        ws.row_dimensions[r].hidden = True
    book.save(os.path.join(work, "theirs.xlsx"))
    problems += run_script(runner, work, "theirs", [
        cmd("file.open", path="theirs.xlsx"), cmd("selection.set", range="A2"), cmd("data.clearFilter"),
        cmd("file.saveAs", path="cleared.xlsx"),
        cmd("data.filterBy", column="A", values=["West"]), cmd("file.saveAs", path="replaced.xlsx")])
    cleared = session.read_sheet(os.path.join(work, "cleared.xlsx"))
    if hidden_rows(cleared) != [] or table_criteria(cleared) != {}:
        problems.append("cleared: hidden rows %r, criteria %r" % (hidden_rows(cleared), table_criteria(cleared)))
    replaced = session.read_sheet(os.path.join(work, "replaced.xlsx"))
    checks = [("table criterion", table_criteria(replaced), {0: ["West"]}),
              ("sheet autoFilter", replaced.auto_filter.ref, None),
              ("hidden rows", hidden_rows(replaced), WEST_HIDDEN)]
    for what, got, expected in checks:
        if got != expected:
            problems.append("replaced: openpyxl %s %r, expected %r" % (what, got, expected))

    # LibreOffice: the table is a database range whose filter holds the condition.
    with session.Office(work, "table_filter_peers") as office:
        for name in ("command", "slicer"):
            doc = office.open(os.path.join(work, name + ".xlsx"))
            sheet = doc.Sheets.getByIndex(0)
            conditions = session.filter_conditions(doc)
            if conditions != [(0, "East")]:
                problems.append("%s: LibreOffice database range conditions %r" % (name, conditions))
            lo_hidden = [r + 1 for r in range(1, 13) if not sheet.getRows().getByIndex(r).IsVisible]
            if lo_hidden != EAST_HIDDEN:
                problems.append("%s: LibreOffice hides rows %r, expected %r" % (name, lo_hidden, EAST_HIDDEN))
            doc.close(True)

    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "table_filter_peers_", programs=["soffice"], modules=["openpyxl", "uno"]))
