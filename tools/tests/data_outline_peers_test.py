#!/usr/bin/env python3
"""Validation, outline and subtotals by command, checked by openpyxl and LibreOffice.

quorvel-run (argument 1) subtotals a list of regions, sets a whole-number rule and a list rule and
saves the workbook.

- openpyxl reads the rules (type, operator, formulas, ranges), the subtotal rows' outline levels and
  the rows that the outline hides;
- LibreOffice converts the saved workbook to CSV, recalculating it: its totals equal ours.
Exit status 77 (skipped) when a peer is missing.
"""

import csv
import os
import sys

import office_session as session
from office_session import cmd

KEYS = ["East", "East", "West", "North", "North", "North"]


def main(work):
    runner = sys.argv[1]
    script = [cmd("range.setValues", range="A1:C1", values=[["Region", "Item", "Amount"]])]
    for i, key in enumerate(KEYS):
        script.append(cmd("range.setValues", range="A%d:C%d" % (i + 2, i + 2), values=[[key, "x", (i + 1) * 10]]))
    script += [
        cmd("data.subtotal", range="A1:C7", groupBy="A", columns=["C"]),
        cmd("data.validation", range="E2:E9", type="whole", operator="between", formula1="1", formula2="10"),
        cmd("data.validation", range="F2:F9", type="list", formula1="Red,Green"),
        cmd("data.hideDetail", rows="2:2"),
        cmd("file.saveAs", path="subtotals.xlsx"),
    ]
    failed = session.command_failures(script, session.run_script(runner, work, script))
    assert not failed, failed

    ws = session.read_sheet(os.path.join(work, "subtotals.xlsx"))
    rules = {str(v.sqref): v for v in ws.data_validations.dataValidation}
    assert rules["E2:E9"].type == "whole", rules
    assert rules["E2:E9"].operator in (None, "between")
    assert (rules["E2:E9"].formula1, rules["E2:E9"].formula2) == ("1", "10")
    assert rules["F2:F9"].type == "list"
    assert rules["F2:F9"].formula1.strip('"') == "Red,Green"
    # Rows: header, East x2, East Total, West, West Total, North x3, North Total, Grand Total.
    labels = [ws.cell(row=r, column=1).value for r in range(1, 12)]
    assert labels == ["Region", "East", "East", "East Total", "West", "West Total", "North", "North", "North",
                      "North Total", "Grand Total"], labels
    levels = [ws.row_dimensions[r].outlineLevel for r in range(2, 12)]
    assert levels == [1, 1, 0, 1, 0, 1, 1, 1, 0, 0], levels
    assert ws.row_dimensions[2].hidden and ws.row_dimensions[3].hidden
    assert not ws.row_dimensions[5].hidden
    assert ws.cell(row=11, column=3).value == "=SUBTOTAL(9,C2:C10)"

    if session.missing(programs=["soffice"]):
        print("ok (LibreOffice missing)")
        return session.SKIP
    with open(session.convert(work, "csv", ["subtotals.xlsx"], ".")[0], newline="") as f:
        rows = list(csv.reader(f))
    totals = {row[0]: float(row[2]) for row in rows if row and row[0].endswith("Total")}
    assert totals == {"East Total": 30.0, "West Total": 30.0, "North Total": 150.0, "Grand Total": 210.0}, totals
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(session.run_test(main, "data_outline_peers_", modules=["openpyxl"]))
