#!/usr/bin/python3
"""A table, a chart and the page set-up made with the ribbon's own controls in the real window.

The script types a block of numbers, then clicks as a user does: Insert > Table; Table Design >
Table Styles > TableStyleMedium12 and Total Row; Insert > Column or Bar > Clustered Column; Chart
Design > Add Chart Element > Legend: Top and Change Chart Type > Pie; Page Layout > Orientation >
Landscape, Size > A4, Margins > Narrow and the Print box of Gridlines (its key tip, P P G). A
screenshot after each step lets the window take it, and the steps' screens are kept. The book is
saved and openpyxl reads each setting back.

Usage: ui_insert_ribbon_test.py QUORVEL-UI-RUN WORK-FOLDER SHOT-FOLDER   (the caller starts the X server)
"""
import json
import os
import subprocess
import sys

import openpyxl

tool, work, shots = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(shots, exist_ok=True)
book_path = f"{work}/insert.xlsx"
step = [0]


def shot(name=None):
    step[0] += 1
    path = f"{shots}/ribbon_{step[0]:02d}_{name}.png" if name else f"{work}/shot.png"
    return {"method": "ui.screenshot", "params": {"path": path}}


def cmd(command, **params):
    return {"method": "command", "params": {"command": command, "params": params}}


def click(label, name=None):
    return [{"method": "ui.click", "params": {"label": label}}, shot(), shot(name)]


def tab(name):
    return [{"method": "ui.ribbon", "params": {"tab": name}}, shot()]


def key(k):
    return [{"method": "ui.key", "params": {"key": k}}, shot()]


script = []
for r, row in enumerate([["Region", "North", "South"], ["Q1", 12, 9], ["Q2", 15, 11], ["Q3", 10, 14], ["Q4", 13, 8]], 1):
    for c, v in enumerate(row):
        script.append(cmd("cell.set", cell=f"{'ABC'[c]}{r}", input=str(v)))
script.append(cmd("edit.goTo", reference="A1:C5"))
script += tab("Insert") + click("Table", "table")
script.append(cmd("edit.goTo", reference="B2"))
script += tab("Table Design") + click("Table Styles", "table_styles") + click("TableStyleMedium12", "medium12")
script += click("Total Row", "total_row")
script.append(cmd("edit.goTo", reference="A1:C5"))
script += tab("Insert") + click("Column or Bar", "column_menu") + click("Clustered Column", "chart")
script += tab("Chart Design") + click("Add Chart Element", "element_menu") + click("Legend: Top", "legend_top")
script += click("Change Chart Type", "type_menu") + click("Pie", "pie")
script.append(cmd("edit.goTo", reference="E10"))
script += tab("Page Layout") + click("Orientation", "orientation_menu") + click("Landscape", "landscape")
script += click("Size", "size_menu") + click("A4", "a4")
script += click("Margins", "margins_menu") + click("Narrow", "narrow")
script += key("Alt") + key("P") + key("P") + key("G") + [shot("print_gridlines")]
script += [{"method": "app.save", "params": {"path": book_path}}, {"method": "engine.journal"}]
with open(f"{work}/insert.jsonl", "w") as f:
    f.write("\n".join(json.dumps(r) for r in script) + "\n")

run = subprocess.run([tool, f"{work}/insert.jsonl"], capture_output=True, text=True, timeout=600)
answers = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
failed = []
if run.returncode != 0:
    failed.append(f"quorvel-ui-run ended with {run.returncode}: {run.stderr[-2000:]}")
for request, answer in zip(script, answers):
    if not answer.get("ok"):
        failed.append(f"{json.dumps(request)} -> {json.dumps(answer)}")
if len(answers) != len(script):
    failed.append(f"{len(answers)} answers to {len(script)} requests")


def check(what, ok):
    if not ok:
        failed.append(what)


try:
    wb = openpyxl.load_workbook(book_path)
    ws = wb["Sheet1"]
    tables = list(ws.tables.values())
    check(f"one table, not {len(tables)}", len(tables) == 1)
    if tables:
        t = tables[0]
        check(f"table style {t.tableStyleInfo.name if t.tableStyleInfo else None}",
              t.tableStyleInfo is not None and t.tableStyleInfo.name == "TableStyleMedium12")
        check(f"total row {t.totalsRowCount} / {t.totalsRowShown}", (t.totalsRowCount or 0) >= 1)
    charts = ws._charts
    check(f"one chart, not {len(charts)}", len(charts) == 1)
    if charts:
        chart = charts[0]
        check(f"chart kind {type(chart).__name__}", type(chart).__name__ == "PieChart")
        check(f"legend {chart.legend.position if chart.legend else None}",
              chart.legend is not None and chart.legend.position == "t")
    check(f"orientation {ws.page_setup.orientation}", ws.page_setup.orientation == "landscape")
    check(f"paper {ws.page_setup.paperSize}", str(ws.page_setup.paperSize) == "9")
    m = ws.page_margins
    check(f"margins {m.left} {m.right} {m.top} {m.bottom}", abs(m.left - 0.25) < 1e-6 and abs(m.right - 0.25) < 1e-6
          and abs(m.top - 0.75) < 1e-6 and abs(m.bottom - 0.75) < 1e-6)
    check(f"print gridlines {ws.print_options.gridLines}", ws.print_options.gridLines is True)
except Exception as e:
    failed.append(f"openpyxl could not read {book_path}: {e}")
for f in failed:
    print(f)
sys.exit(1 if failed else 0)
