#!/usr/bin/python3
"""Ink and a page header made with the ribbon's own controls in the real window.

Draw > Pen Blue, then a drag over the cells draws a stroke. Insert > Header & Footer switches to the
page layout view and opens the first page's header; typing "Page " and Header & Footer > Page
Number makes "Page &[Page]", and a click on a cell applies it. The journal holds the pen, the
stroke and `pageLayout.headerFooter` with "&CPage &P"; in the saved book openpyxl reads the same
header, and the package's drawing part holds the stroke in the pen's colour and width (openpyxl
itself keeps no drawing shapes). The same sheet right to left: a click on the mirrored header band
opens its editor. Both tabs, the header editor and the right-to-left pages are shot light and dark.

Usage: ui_draw_header_test.py QUORVEL-UI-RUN WORK-FOLDER SHOT-FOLDER   (the caller starts the X server)
"""
import json
import os
import re
import subprocess
import sys
import zipfile

import openpyxl

tool, work, shots = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(shots, exist_ok=True)
book_path = f"{work}/ink_header.xlsx"
failed = []


def cmd(command, **params):
    return {"method": "command", "params": {"command": command, "params": params}}


def shot(name=None):
    return {"method": "ui.screenshot", "params": {"path": f"{shots}/{name}.png" if name else f"{work}/shot.png"}}


def both_themes(name):
    out = []
    for mode in ("light", "dark"):
        out += [cmd("view.theme", mode=mode), shot(), shot(f"{name}_{mode}")]
    return out + [cmd("view.theme", mode="light"), shot()]


def session(name, script):
    with open(f"{work}/{name}.jsonl", "w") as f:
        f.write("\n".join(json.dumps(r) for r in script) + "\n")
    run = subprocess.run([tool, f"{work}/{name}.jsonl"], capture_output=True, text=True, timeout=600)
    answers = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
    if run.returncode != 0:
        failed.append(f"{name}: quorvel-ui-run ended with {run.returncode}: {run.stderr[-1500:]}")
    for q, a in zip(script, answers):
        if not a.get("ok", False):
            failed.append(f"{name}: {json.dumps(q)} -> {json.dumps(a)}")
    if len(answers) != len(script):
        failed.append(f"{name}: {len(answers)} answers to {len(script)} requests; {run.stderr[-1500:]}")
    return answers


# First: where the grid lies.
first = [shot(), {"method": "ui.inspect", "params": {}}]
where = session("where", first)
grid = next((a["result"]["grid"] for a in where if isinstance(a.get("result"), dict) and a["result"].get("grid")), None)
if not grid:
    print("no grid rectangle in ui.inspect", json.dumps(where)[:600], failed)
    sys.exit(1)
gx, gy, gw, gh = grid[0], grid[1], grid[2] - grid[0], grid[3] - grid[1]

script = [cmd("cell.set", cell=f"A{r}", input=f"Row {r}") for r in range(1, 31)]
script += [{"method": "ui.ribbon", "params": {"tab": "Draw"}}, shot()]
script += [{"method": "ui.click", "params": {"label": "Pen Blue"}}, shot(), shot()]
script += both_themes("draw_tab")
# A stroke across the cells, clear of the headings.
x0, y0 = gx + gw * 0.35, gy + gh * 0.35
script += [{"method": "ui.drag", "params": {"x": x0, "y": y0, "toX": x0 + 220, "toY": y0 + 90, "steps": 12}}, shot(), shot("ink_stroke")]
script += [{"method": "ui.click", "params": {"label": "Pen Blue"}}, shot()]  # the pen off again
script += [{"method": "ui.ribbon", "params": {"tab": "Insert"}}, shot()]
script += [{"method": "ui.click", "params": {"label": "Header & Footer"}}, shot(), shot()]
script += [{"method": "ui.text", "params": {"text": "Page "}}, shot()]
script += [{"method": "ui.click", "params": {"label": "Page Number"}}, shot(), shot()]
script += both_themes("header_footer_tab")
script += [{"method": "ui.inspect", "params": {}}]
# A click on a cell of the first page applies the edit.
cell = (gx + 18 + (14 + 67.2) * 0.8 + 100, gy + 18 + (14 + 72) * 0.8 + 60)
script += [{"method": "ui.click", "params": {"x": cell[0], "y": cell[1]}}, shot(), shot("header_applied")]
script += [{"method": "app.save", "params": {"path": book_path}}]
# Right to left: the pages from the right, the vertical ruler at the right edge.
script += [cmd("view.rightToLeft", on=True), shot(), shot()]
script += both_themes("page_layout_rtl")
# The first page's header band, mirrored about the page area's middle (below and beside the rulers).
area_l, area_r, area_t = gx, gx + gw - 18, gy + 18
hx, hy = area_l + (14 + 408) * 0.8, area_t + (14 + 36) * 0.8
script += [{"method": "ui.click", "params": {"x": area_l + area_r - hx, "y": hy}}, shot(), shot()]
script += [{"method": "ui.text", "params": {"text": "R"}}, shot()]
script += both_themes("header_editor_rtl")
script += [cmd("view.normal"), shot(), shot()]
script += [{"method": "engine.journal", "params": {}}]
answers = session("draw_header", script)

journal = next((a.get("result") for q, a in zip(script, answers) if q["method"] == "engine.journal"), None) or []
text = json.dumps(journal)
pens = [e for e in journal if isinstance(e, dict) and "draw.pen" in json.dumps(e)]
if not pens or '"#1F5FC9"' not in json.dumps(pens[0]) or '"on": true' not in json.dumps(pens[0]):
    failed.append(f"the journal has no blue pen: {json.dumps(pens)[:400]}")
strokes = [e for e in journal if isinstance(e, dict) and "draw.stroke" in json.dumps(e)]
if len(strokes) != 1:
    failed.append(f"the journal holds {len(strokes)} strokes: {json.dumps(strokes)[:400]}")
headers = [e for e in journal if isinstance(e, dict) and "pageLayout.headerFooter" in json.dumps(e)]
if (len(headers) != 2 or '"&CPage &P"' not in json.dumps(headers[0]) or '"header"' not in json.dumps(headers[0])
        or '"&CPage &PR"' not in json.dumps(headers[1])):
    failed.append(f"the journal's header edits: {json.dumps(headers)[:600]}")

# The saved book: openpyxl reads the header codes; the drawing part holds the blue stroke, 2 pt wide.
try:
    ws = openpyxl.load_workbook(book_path).active
    centre = ws.oddHeader.center.text
    if centre != "Page &P":
        failed.append(f"openpyxl reads the header's centre as {centre!r}")
    if ws.oddHeader.left.text or ws.oddHeader.right.text:
        failed.append(f"openpyxl reads other header sections: {ws.oddHeader.left.text!r} {ws.oddHeader.right.text!r}")
    with zipfile.ZipFile(book_path) as z:
        drawings = [n for n in z.namelist() if re.match(r"xl/drawings/drawing\d+\.xml$", n)]
        xml = "".join(z.read(n).decode("utf-8") for n in drawings)
    inks = re.findall(r'name="Ink \d+".*?</xdr:sp>', xml, re.S)
    if len(inks) != 1:
        failed.append(f"the drawing part holds {len(inks)} ink shapes")
    elif 'srgbClr val="1F5FC9"' not in inks[0] or '<a:ln w="19050"' not in inks[0]:
        failed.append(f"the ink shape is not the blue 2 pt pen: {inks[0][-300:]}")
except Exception as e:  # a missing or unreadable book
    failed.append(f"the saved book: {e}")

for f in failed:
    print(f)
print("ok" if not failed else f"{len(failed)} failed")
sys.exit(1 if failed else 0)
