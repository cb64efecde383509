#!/usr/bin/python3
"""Computes the expected values of reference_info_peer_test.cpp with LibreOffice Calc and Gnumeric.

Each case is a formula and the cell it stands in, on a workbook of three sheets with the numbers 1 to
10 in A1:A10, the formula SUM(B1:B3) in D1, 5 in D2, 21 in Sheet2!A1, 23 in Sheet2!C2 and the name
Sales for Sheet1!$A$1:$A$5 (the test builds the same workbook). Array results are summed so that one
cell holds them. The peers compute the formulas (functions/tests/peer_runner.py) and this script
writes the values into reference_info_peer_cases.inc beside it; a case whose rule here differs from
a peer keeps the rule's value and its note names what the peer gives.

Run: /usr/bin/python3 calc/tests/reference_info_peer_make.py   (needs soffice, ssconvert, python3-openpyxl)
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "functions", "tests"))
import peer_runner  # noqa: E402
from openpyxl.workbook.defined_name import DefinedName  # noqa: E402

# (formula, the cell it stands in, rule value or None)
CASES = [
    ("ROW()", "C15", None),
    ("COLUMN()", "C16", None),
    ("SUM(ROW(B2:B4))", "F1", None),
    ("SUM(COLUMN(B2:D2))", "F2", None),
    ("ROW(A7)", "F3", None),
    ("ROWS(A:A)", "F4", None),
    ("COLUMNS(1:1)", "F5", None),
    ("ROWS({1,2;3,4})", "F6", None),
    ("COLUMNS({1,2,3})", "F7", None),
    ("AREAS((A1,B1:C2,D4))", "F8", None),
    ("ISREF(A1)", "F9", None),
    ("ISREF(1)", "F10", None),
    ("ISREF(1/0)", "F11", None),
    ("SHEET(Sheet2!A1)", "F12", None),
    ("SHEETS()", "F13", None),
    ("FORMULATEXT(D1)", "F14", None),
    ("FORMULATEXT(D2)", "F15", None),
    ("ISFORMULA(D1)", "F16", None),
    ("ISFORMULA(D2)", "F17", None),
    ('CELL("address",B3)', "F18", None),
    ('CELL("row")', "G5", None),
    ('CELL("col",C9)', "F19", None),
    ('CELL("type",B1)', "F20", None),
    ('CELL("type",A1)', "F21", None),
    ('CELL("contents",A3)', "F22", None),
    ('CELL("sheetname",A1)', "F23", "\"Sheet1\""),
    ('CELL("bogus",A1)', "F24", None),
    ('INDIRECT("A2")', "H1", None),
    ('SUM(INDIRECT("A1:A4"))', "H2", None),
    ('INDIRECT("R1C1",FALSE)', "H3", None),
    ('INDIRECT("R[1]C[-1]",FALSE)', "B2", None),
    ('INDIRECT("RC[-7]",FALSE)', "H5", None),
    ('INDIRECT("A1",FALSE)', "H6", None),
    ('INDIRECT("1+1")', "H7", None),
    ('INDIRECT("")', "H8", None),
    ('SUM(INDIRECT("Sales"))', "H9", "15"),
    ('INDIRECT("Sheet2!C2")', "H10", None),
    ('INDIRECT("Sheet2!R2C3",FALSE)', "H11", None),
    ('SUM(INDIRECT(ADDRESS(1,1)&":"&ADDRESS(3,1)))', "H12", None),
    ('INDIRECT("R0C1",FALSE)', "H13", None),
    ('INDIRECT(1/0)', "H14", None),
]

NEWER = {"SHEET(": "_xlfn.SHEET(", "SHEETS(": "_xlfn.SHEETS(", "FORMULATEXT(": "_xlfn.FORMULATEXT(",
         "ISFORMULA(": "_xlfn.ISFORMULA("}


def xlsx_formula(formula):
    for plain, stored in NEWER.items():
        formula = formula.replace(plain, stored)
    return formula


def prepare(book):
    for name in ("Sheet2", "Sheet3"):
        book.create_sheet(name)
    book["Sheet2"]["A1"] = 21
    book["Sheet2"]["C2"] = 23
    book.defined_names.append(DefinedName("Sales", attr_text="Sheet1!$A$1:$A$5"))


def main():
    data = {f"A{r}": r for r in range(1, 11)}
    data["D1"] = "=SUM(B1:B3)"
    data["D2"] = 5
    formulas = [xlsx_formula(f) for f, _, _ in CASES]
    lo, gn = peer_runner.compute(formulas, data=data, placed=[w for _, w, _ in CASES], prepare=prepare)
    versions = peer_runner.versions()
    lines = [f"// Written by reference_info_peer_make.py from LibreOffice {versions[0]} and Gnumeric "
             f"{versions[1]}; do not edit."]
    for k, (formula, where, rule) in enumerate(CASES):
        expected, note = peer_runner.choose(rule, lo[k], gn[k], formula)
        lines.append(f"{{{peer_runner.cpp(formula)}, {peer_runner.cpp(where)}, {peer_runner.cpp(expected)}, "
                     f"{peer_runner.cpp(note)}}},")
    with open(os.path.join(HERE, "reference_info_peer_cases.inc"), "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(CASES)} cases written")


if __name__ == "__main__":
    sys.exit(main())
