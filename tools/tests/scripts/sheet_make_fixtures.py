#!/usr/bin/env python3
"""Makes fixtures/sheet_edges.xlsx for the sheet-command scripts with openpyxl: values and formulas, a
conditional format on A5:A10 reading A5>0, a validation on C2:C6, a table over E1:F4 and a note on the
last row of the sheet (so no row can be inserted above it). Run with /usr/bin/python3."""

import os
import sys

import openpyxl
from openpyxl.comments import Comment
from openpyxl.formatting.rule import FormulaRule
from openpyxl.worksheet.datavalidation import DataValidation
from openpyxl.worksheet.table import Table

here = os.path.dirname(os.path.abspath(__file__))
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Edges"
for r in range(1, 11):
    ws.cell(row=r, column=1, value=r)
ws["B1"] = "=SUM(A1:A10)"
ws["B2"] = 7
ws["C2"] = "=B2*2"
ws.conditional_formatting.add("A5:A10", FormulaRule(formula=["A5>0"]))
dv = DataValidation(type="whole", operator="between", formula1="0", formula2="100")
dv.add("C2:C6")
ws.add_data_validation(dv)
ws["E1"] = "Name"
ws["F1"] = "Score"
for r, (n, s) in enumerate([("a", 1), ("b", 2), ("c", 3)], start=2):
    ws.cell(row=r, column=5, value=n)
    ws.cell(row=r, column=6, value=s)
ws.add_table(Table(displayName="Scores", ref="E1:F4"))
ws["A1048576"].comment = Comment("the last row", "me")
wb.create_sheet("Other")["A1"] = "=Edges!B2+1"
wb.save(os.path.join(here, "fixtures", "sheet_edges.xlsx"))
