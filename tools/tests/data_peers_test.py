#!/usr/bin/env python3
"""Sorting and filtering by command, checked by openpyxl and by LibreOffice's own sort and filter.

quorvel-run (argument 1) fills a list of names, numbers and formulas without mixed kinds in a column,
with a note, a comment thread and a link on two of its rows, saves it, sorts it by the numbers
descending, saves, filters the names and saves again.

- openpyxl reads the autoFilter range, the hidden rows, the sorted values, the moved formulas and
  the note, thread and link where their rows went;
- LibreOffice, driven through python3-uno (a private profile, a named pipe), sorts the saved unsorted
  list with its own sort call and filters it with its standard filter: both agree with ours.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import sys

import office_session as session
from office_session import cmd

NAMES = ["pear", "fig", "apple", "kiwi", "fig", "plum", "lime", "date"]
NUMBERS = [5, 12, 7, 12, 3, 9, 1, 7]


SCRIPT = [cmd("cell.set", cell="A1", input="Name"), cmd("cell.set", cell="B1", input="Qty"),
          cmd("cell.set", cell="C1", input="Double")]
for i, (name, number) in enumerate(zip(NAMES, NUMBERS)):
    r = i + 2
    SCRIPT += [cmd("cell.set", cell="A%d" % r, input=name), cmd("cell.set", cell="B%d" % r, input=str(number)),
               cmd("cell.set", cell="C%d" % r, input="=B%d*2" % r)]
# A note on kiwi's row, a comment thread and a link on plum's: they move with their rows.
SCRIPT += [cmd("review.newNote", cell="B5", text="Check kiwi"), cmd("review.newComment", cell="C7", text="Is plum right?"),
           cmd("insert.link", cell="A7", target="https://example.org/plum")]
SCRIPT += [
    cmd("file.saveAs", path="unsorted.xlsx"),
    cmd("data.sort", range="A1:C9", keys=[{"column": "B", "order": "desc"}]),
    cmd("file.saveAs", path="sorted.xlsx"),
    cmd("selection.set", range="A2"),
    cmd("data.filterBy", column="A", values=["fig", "plum"]),
    cmd("file.saveAs", path="filtered.xlsx"),
]


def main(work):
    runner = sys.argv[1]

    answers = session.run_script(runner, work, SCRIPT, "d.jsonl")
    problems = session.command_failures(SCRIPT, answers)

    order = sorted(range(len(NAMES)), key=lambda i: -NUMBERS[i])  # stable, as ours
    want_names = [NAMES[i] for i in order]
    want_numbers = [NUMBERS[i] for i in order]

    # openpyxl: the sorted list with its moved formulas, the filter range and the hidden rows.
    ws = session.read_sheet(os.path.join(work, "filtered.xlsx"))
    names = [ws.cell(row=r, column=1).value for r in range(2, 10)]
    numbers = [ws.cell(row=r, column=2).value for r in range(2, 10)]
    formulas = [ws.cell(row=r, column=3).value for r in range(2, 10)]
    hidden = [r for r in range(2, 10) if ws.row_dimensions[r].hidden]
    want_hidden = [i + 2 for i, n in enumerate(want_names) if n not in ("fig", "plum")]
    checks = [("names", names, want_names), ("numbers", numbers, want_numbers),
              ("formulas", formulas, ["=B%d*2" % r for r in range(2, 10)]),
              ("autoFilter", ws.auto_filter.ref, "A1:C9"), ("hidden rows", hidden, want_hidden)]
    # After the sort kiwi is on row 3 and plum on row 4, with their note, thread and link.
    remarks = {}
    for r in range(2, 10):
        for c in range(1, 4):
            cell = ws.cell(row=r, column=c)
            if cell.comment is not None:
                remarks[cell.coordinate] = cell.comment.text
            if cell.hyperlink is not None:
                remarks[cell.coordinate] = cell.hyperlink.target
    checks.append(("notes, threads and links", sorted((k, "Check kiwi" in v or "plum" in v) for k, v in remarks.items()),
                   [("A4", True), ("B3", True), ("C4", True)]))
    for what, got, expected in checks:
        if got != expected:
            problems.append("openpyxl %s: %r, expected %r" % (what, got, expected))

    # LibreOffice's own sort and standard filter on the unsorted list.
    with session.Office(work, "data_peers") as office:
        lo_hidden = office_sort_and_filter(office.open(os.path.join(work, "unsorted.xlsx")), want_names,
                                           want_numbers, problems)
    if lo_hidden != want_hidden:
        problems.append("LibreOffice filter hides rows %r, ours %r" % (lo_hidden, want_hidden))

    return session.report(problems)


def office_sort_and_filter(doc, want_names, want_numbers, problems):
    """LibreOffice's sort of the list (compared with ours here), then its filter: gives the rows hidden."""
    import uno
    sheet = doc.Sheets.getByIndex(0)
    block = sheet.getCellRangeByName("A1:C9")
    field = uno.createUnoStruct("com.sun.star.table.TableSortField")
    field.Field, field.IsAscending = 1, False
    descriptor = list(block.createSortDescriptor())
    for p in descriptor:
        if p.Name == "SortFields":
            p.Value = uno.Any("[]com.sun.star.table.TableSortField", (field,))
        elif p.Name == "ContainsHeader":
            p.Value = True
    uno.invoke(block, "sort", (tuple(descriptor),))
    theirs = [(sheet.getCellByPosition(0, r).String, sheet.getCellByPosition(1, r).Value,
               sheet.getCellByPosition(2, r).Formula) for r in range(1, 9)]
    ours = [(n, float(v), "=B%d*2" % (r + 2)) for r, (n, v) in enumerate(zip(want_names, want_numbers))]
    if theirs != ours:
        problems.append("LibreOffice sort %r, ours %r" % (theirs, ours))

    from com.sun.star.sheet.FilterOperator import EQUAL
    from com.sun.star.sheet.FilterConnection import OR
    fields = []
    for i, value in enumerate(["fig", "plum"]):
        f = uno.createUnoStruct("com.sun.star.sheet.TableFilterField")
        f.Field, f.Operator, f.IsNumeric, f.StringValue = 0, EQUAL, False, value
        if i:
            f.Connection = OR
        fields.append(f)
    fd = block.createFilterDescriptor(True)
    fd.setFilterFields(tuple(fields))
    fd.ContainsHeader = True
    block.filter(fd)
    return [r + 1 for r in range(1, 9) if not sheet.getRows().getByIndex(r).IsVisible]


if __name__ == "__main__":
    sys.exit(session.run_test(main, "data_peers_", programs=["soffice"], modules=["openpyxl", "uno"]))
