#!/usr/bin/python3
"""The page layout view in the real window: pages on the desk with the rulers, light and dark; a
header typed into its band by a click, applied by a click on a cell; the left margin dragged on the
ruler; Ctrl and the wheel zooming by presets. The journal shows `pageLayout.headerFooter`,
`pageLayout.pageSetup` and `view.zoom`; the exported PDF carries the
header text and as many pages as the data fill.

A first session makes the book and reads where the grid lies; the second works on it.

Usage: ui_page_layout_test.py QUORVEL-UI-RUN WORK-FOLDER [PNG-FOLDER]   (the caller starts the X server)
"""
import json
import os
import shutil
import subprocess
import sys

tool, work = sys.argv[1], sys.argv[2]
out_dir = sys.argv[3] if len(sys.argv) > 3 else ""
failed = []


def cmd(command, **params):
    return {"method": "command", "params": {"command": command, "params": params}}


def session(name, script):
    with open(f"{work}/{name}.jsonl", "w") as f:
        f.write("\n".join(json.dumps(r) for r in script) + "\n")
    run = subprocess.run([tool, f"{work}/{name}.jsonl"], capture_output=True, text=True, timeout=600)
    answers = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
    for q, a in zip(script, answers):
        if not a.get("ok", False):
            failed.append(f"{name}: {json.dumps(q)} -> {json.dumps(a)}")
    if len(answers) != len(script):
        failed.append(f"{name}: {len(answers)} answers to {len(script)} requests; {run.stderr[-1500:]}")
    return answers


book = f"{work}/pages.xlsx"
first = [cmd("cell.set", cell=f"A{r}", input=f"Row {r}") for r in range(1, 81)]
first += [cmd("cell.set", cell=f"C{r}", input=str(r * 3)) for r in range(1, 81)]
first += [cmd("view.pageLayout"), {"method": "ui.inspect", "params": {}}, cmd("file.saveAs", path=book)]
answers = session("first", first)
grid = None
for a in answers:
    r = a.get("result")
    if isinstance(r, dict) and "grid" in r:
        grid = r["grid"]
if not grid:
    failed.append("no grid rectangle in ui.inspect")
else:
    gx, gy = grid[0] + 18, grid[1] + 18  # the cells begin below and beside the rulers
    s = 0.8  # 100 % zoom at 100 % print scale
    page_left, page_top = gx + 14 * s, gy + 14 * s
    header = (page_left + 816 * s / 2, page_top + 72 * s / 2)
    cell = (page_left + 67.2 * s + 100, page_top + 72 * s + 60)
    margin = (page_left + 67.2 * s, grid[1] + 9)
    second = [{"method": "app.open", "params": {"path": book}}, cmd("view.pageLayout")]
    for mode in ("light", "dark"):
        second += [cmd("view.theme", mode=mode), {"method": "ui.screenshot", "params": {"path": f"{work}/page_layout_{mode}.png"}}]
    second += [cmd("view.theme", mode="light"),
               {"method": "ui.click", "params": {"x": header[0], "y": header[1]}},
               {"method": "ui.screenshot", "params": {"path": f"{work}/header_editing.png"}},
               {"method": "ui.text", "params": {"text": "Sales"}},
               {"method": "ui.screenshot", "params": {"path": f"{work}/header_typed.png"}},
               {"method": "ui.click", "params": {"x": cell[0], "y": cell[1]}},
               {"method": "ui.screenshot", "params": {"path": f"{work}/header_applied.png"}},
               # The left margin line on the ruler, dragged 48 px (60 units, 0.625 in) to the right.
               {"method": "ui.drag", "params": {"x": margin[0], "y": margin[1], "toX": margin[0] + 48, "toY": margin[1],
                                                "steps": 6}},
               {"method": "ui.screenshot", "params": {"path": f"{work}/margin_dragged.png"}},
               {"method": "ui.wheel", "params": {"x": cell[0], "y": cell[1], "dy": 50, "ctrl": True}}]
    second += [{"method": "ui.screenshot", "params": {"path": f"{work}/zoomed.png"}} for _ in range(3)]
    second += [{"method": "engine.journal", "params": {}}, cmd("file.exportPdf", path=f"{work}/pages.pdf")]
    answers = session("second", second)
    journal = next((a.get("result") for q, a in zip(second, answers) if q["method"] == "engine.journal"), None) or []
    text = json.dumps(journal)
    if "pageLayout.headerFooter" not in text or "&CSales" not in text:
        failed.append(f"the journal has no header edit: {text[-800:]}")
    setups = [e for e in journal if isinstance(e, dict) and "pageLayout.pageSetup" in json.dumps(e)]
    if not setups or '"left"' not in json.dumps(setups[-1]):
        failed.append(f"the journal has no margin drag: {json.dumps(setups)[-400:]}")
    elif len(setups) != 1:
        failed.append(f"one drag sent {len(setups)} page setups")
    if "view.zoom" not in text:
        failed.append("the journal has no view.zoom")
    zooms = [e for e in journal if isinstance(e, dict) and "view.zoom" in json.dumps(e)]
    if zooms and '"percent": 120' not in json.dumps(zooms[-1]).replace('":', '": ').replace(':  ', ': '):
        failed.append(f"the wheel notch did not end at 120 %: {json.dumps(zooms[-1])}")
    pdf = subprocess.run(["pdftotext", f"{work}/pages.pdf", "-"], capture_output=True, text=True).stdout
    if "Sales" not in pdf:
        failed.append("the PDF has no header text Sales")
    info = subprocess.run(["pdfinfo", f"{work}/pages.pdf"], capture_output=True, text=True).stdout
    pages = [l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")]
    if pages != ["2"]:
        failed.append(f"the PDF has {pages} pages, the view shows two data pages")
    subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", f"{work}/pages.pdf", f"{work}/pages_pdf"])

if out_dir:
    os.makedirs(out_dir, exist_ok=True)
    for f in os.listdir(work):
        if f.endswith(".png") or f.endswith(".pdf"):
            shutil.copy(f"{work}/{f}", f"{out_dir}/{f}")
for f in failed:
    print(f)
print("ok" if not failed else f"{len(failed)} failed")
sys.exit(1 if failed else 0)
