#!/usr/bin/env python3
"""Sheet structure commands on a real workbook, checked by LibreOffice and openpyxl.

openpyxl writes a fixture with formulas, conditional formats (one reading its own first cell), a validation, a table, a merge, a
defined name, a print area and a note. quorvel-run (argument 1) opens it, saves it once, inserts rows
5:7, deletes columns B:C, inserts a cell shifting right, moves two columns, renames a sheet and deletes
another, reads the cells back and saves the result; then it undoes all six steps and saves again.

- the formulas read as expected after the edits;
- LibreOffice recalculates the saved .xlsx to our values;
- openpyxl finds the merge, rule, validation, table, name and print area where the edits moved them;
- after undoing everything the saved file is byte for byte the first save.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import sys

import office_session as session


def make_fixture(path):
    import openpyxl
    from openpyxl.comments import Comment
    from openpyxl.formatting.rule import FormulaRule
    from openpyxl.workbook.defined_name import DefinedName
    from openpyxl.worksheet.datavalidation import DataValidation
    from openpyxl.worksheet.table import Table

    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Region", "x", "y", "Q1", "Q2", "Total"])
    for i in range(2, 11):
        ws.append(["R%d" % i, i, -i, i * 10, i * 7, "=D%d+E%d" % (i, i)])
    ws["H1"] = "Sum"
    ws["H2"] = "=SUM(F2:F10)"
    ws["I1"] = "Max"
    ws["I2"] = "=MAX(D2:D10)"
    ws["K2"] = 7
    ws["L2"] = "=K2*2"
    ws["H12"] = "merged"
    ws.merge_cells("H12:I12")
    ws.add_table(Table(displayName="Sales", ref="A1:F10"))
    ws.conditional_formatting.add("D2:D10", FormulaRule(formula=["D2>50"]))
    ws.conditional_formatting.add("E5:E10", FormulaRule(formula=["E5>0"]))
    dv = DataValidation(type="whole", operator="between", formula1="0", formula2="1000")
    dv.add("E2:E10")
    ws.add_data_validation(dv)
    wb.defined_names.append(DefinedName("Totals", attr_text="Data!$F$2:$F$10"))
    ws.print_area = "A1:F10"
    ws["D3"].comment = Comment("check this", "me")
    calc = wb.create_sheet("Calc")
    calc["A1"] = "=SUM(Data!D2:D10)"
    calc["A2"] = "=Data!F5"
    calc["A3"] = "=SUM(Totals)"
    calc["A4"] = "=Extra!A1"
    calc["A5"] = "=Data!L2"
    wb.create_sheet("Extra")["A1"] = 5
    wb.save(path)


SCRIPT = [
    {"id": "file.open", "params": {"path": "fixture.xlsx"}},
    {"id": "file.saveAs", "params": {"path": "first.xlsx"}},
    {"id": "home.insertRows", "params": {"rows": "5:7"}},
    {"id": "home.deleteColumns", "params": {"cols": "B:C"}},
    {"id": "home.insertCells", "params": {"range": "I2", "shift": "right"}},
    {"id": "sheet.moveColumns", "params": {"cols": "F:G", "before": 0}},
    {"id": "sheet.rename", "params": {"sheet": "Data", "name": "Data Set"}},
    {"id": "home.deleteSheet", "params": {"sheet": "Extra"}},
    {"id": "cell.get", "params": {"cell": "A2", "sheet": 0}},
    {"id": "cell.get", "params": {"cell": "F8", "sheet": 0}},
    {"id": "cell.get", "params": {"cell": "K2", "sheet": 0}},
    {"id": "cell.get", "params": {"cell": "A1", "sheet": 1}},
    {"id": "cell.get", "params": {"cell": "A2", "sheet": 1}},
    {"id": "cell.get", "params": {"cell": "A4", "sheet": 1}},
    {"id": "cell.get", "params": {"cell": "A5", "sheet": 1}},
    {"id": "sheet.read", "params": {"sheet": 0}},
    {"id": "sheet.read", "params": {"sheet": 1}},
    {"id": "file.saveAs", "params": {"path": "after.xlsx"}},
    {"id": "edit.undo", "params": {"steps": 6}},
    {"id": "file.saveAs", "params": {"path": "undone.xlsx"}},
]

# cell.get lines: (index in SCRIPT, formula, shown text)
EXPECTED_CELLS = [
    (8, "=SUM(F2:F13)", "918"),
    (9, "=D8+E8", "85"),
    (10, "=J2*2", "14"),
    (11, "=SUM('Data Set'!D2:D13)", "540"),
    (12, "='Data Set'!F8", "85"),
    (13, "=#REF!", "#REF!"),
    (14, "='Data Set'!K2", "14"),
]


def same_value(ours, theirs):
    if isinstance(ours, dict) and "error" in ours:
        return theirs == ours["error"]
    if isinstance(ours, bool) or isinstance(theirs, bool):
        return str(ours).upper() == str(theirs).upper()
    if isinstance(ours, (int, float)) and isinstance(theirs, (int, float)):
        return float("%.15g" % ours) == float("%.15g" % theirs)
    return ours == theirs


def main(work):
    runner = sys.argv[1]

    make_fixture(os.path.join(work, "fixture.xlsx"))
    results = session.run_script(runner, work, SCRIPT)
    problems = session.command_failures(SCRIPT, results, bare=True)
    for index, formula, text in EXPECTED_CELLS:
        got = results[index]
        if got.get("formula") != formula or got.get("text") != text:
            problems.append("%s: got %s / %s, expected %s / %s" % (SCRIPT[index]["params"], got.get("formula"),
                                                                  got.get("text"), formula, text))

    with open(os.path.join(work, "first.xlsx"), "rb") as a, open(os.path.join(work, "undone.xlsx"), "rb") as b:
        if a.read() != b.read():
            problems.append("the save after undoing everything differs from the first save")

    # openpyxl reads the moved records.
    book = session.read_book(os.path.join(work, "after.xlsx"))
    data = book["Data Set"]
    checks = [
        ("sheets", book.sheetnames, ["Data Set", "Calc"]),
        ("merges", sorted(str(r) for r in data.merged_cells.ranges), ["A15:B15"]),
        ("rules", {str(cf.sqref): list(cf.rules[0].formula) for cf in data.conditional_formatting},
         {"D2:D13": ["D2>50"], "E8:E13": ["E8>0"]}),
        ("validation ranges", sorted(str(dv.sqref) for dv in data.data_validations.dataValidation), ["E2:E13"]),
        ("table", {t.displayName: t.ref for t in data.tables.values()}, {"Sales": "C1:F13"}),
        ("print area", "$C$1:$F$13" in str(data.print_area), True),
        ("note", [c.coordinate for row in data.iter_rows() for c in row if c.comment], ["D3"]),
    ]
    names = {dn.name: dn.attr_text for dn in book.defined_names.definedName if not dn.name.startswith("_xlnm")}
    checks.append(("names", names, {"Totals": "'Data Set'!$F$2:$F$13"}))
    for what, got, expected in checks:
        if got != expected:
            problems.append("openpyxl %s: %r, expected %r" % (what, got, expected))

    # LibreOffice recalculates the saved workbook to our values.
    theirs = session.read_book(session.convert(work, "xlsx", ["after.xlsx"], "converted", timeout=180)[0],
                               data_only=True)
    for result in results[15:17]:
        sheet = theirs[result["sheet"]]
        for r, row in enumerate(result["values"]):
            for c, ours in enumerate(row):
                value = sheet.cell(row=r + 1, column=c + 1).value
                if not same_value(ours, value):
                    problems.append("%s row %d column %d: ours %r, LibreOffice %r" %
                                    (result["sheet"], r + 1, c + 1, ours, value))
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "sheet_peers_", programs=["soffice"], modules=["openpyxl"]))
