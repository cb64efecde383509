#!/usr/bin/python3
"""The task panes and the PivotTable Fields pane used with their own controls in the real window.

A comment on D2 gets a reply typed into its card and is resolved there; the Watch Window watches B5
and shows its new value after the cell changes (the saved book keeps the watch); the Selection pane raises the rectangle over the
ellipse; the Format Chart Area pane titles the chart and sets layout 3; the PivotTable Fields pane
ticks Region and Sales, moves Region to the columns and summarizes Sales by average. Each pane is
screenshot in the light and the dark theme. The book is saved; the journal holds each pane's command
and openpyxl (with the saved parts for what it does not read) agrees; LibreOffice opens the pivot table
with Region among its column fields.

Usage: ui_panes_test.py QUORVEL-UI-RUN WORK-FOLDER SHOT-FOLDER   (the caller starts the X server)
"""
import json
import os
import subprocess
import sys
import zipfile

import openpyxl

tool, work, shots = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(shots, exist_ok=True)
book_path = f"{work}/panes.xlsx"
step = [0]


def shot(name=None):
    step[0] += 1
    path = f"{shots}/panes_{step[0]:02d}_{name}.png" if name else f"{work}/shot.png"
    return {"method": "ui.screenshot", "params": {"path": path}}


def cmd(command, **params):
    return {"method": "command", "params": {"command": command, "params": params}}


def click(label, name=None):
    return [{"method": "ui.click", "params": {"label": label}}, shot(), shot(name)]


def key(k, **mods):
    return [{"method": "ui.key", "params": {"key": k, **mods}}, shot()]


def text(t):
    return [{"method": "ui.text", "params": {"text": t}}, shot()]


def pane(name):
    return [{"method": "ui.dialog", "params": {"name": name}}, shot(), shot()]


def themes(name):
    return [{"method": "ui.set", "params": {"dark": False}}, shot(), shot(f"{name}_light"),
            {"method": "ui.set", "params": {"dark": True}}, shot(), shot(f"{name}_dark"),
            {"method": "ui.set", "params": {"dark": False}}, shot()]


script = []
rows = [["Region", "Sales"], ["North", 10], ["South", 20], ["North", 30], ["East", 40]]
for r, row in enumerate(rows, 1):
    for c, v in enumerate(row):
        script.append(cmd("cell.set", cell=f"{'AB'[c]}{r}", input=str(v)))

# Comments: reply in the card, then resolve.
script.append(cmd("review.newComment", cell="D2", text="Check the totals", author="Ann"))
script += pane("comments")
script += click("Reply\u2026") + text("Checked") + key("Enter")
script += click("Resolve", "comment_resolved")
script += themes("comments")

# Watch Window: B5, then B5 changes.
script.append(cmd("edit.goTo", reference="B5"))
script += pane("watch") + click("Add Watch (active cell)", "watch_added")
watch_before = len(script)
script += click("40")
script.append(cmd("cell.set", cell="B5", input="45"))
script += [shot()]
watch_after = len(script)
script += click("45", "watch_changed")
script += themes("watch")

# Selection: the rectangle (drawn first, listed last) brought forward over the ellipse.
script.append(cmd("insert.shape", kind="rectangle", at="F2", width=120, height=80))
script.append(cmd("insert.shape", kind="ellipse", at="F3", width=120, height=80))
script += pane("selectionPane")
script += click("\u25b2", "shape_raised")
script += themes("selection")

# Format Chart Area: a title typed into its field, then layout 3.
script.append(cmd("edit.goTo", reference="A1:B5"))
script.append(cmd("insert.chart", range="A1:B5", type="column", title="Draft", at="J2", width=320, height=220))
script += pane("formatChart") + click("Chart Title") + click("Draft")
script += key("A", ctrl=True) + text("Sales by region") + key("Enter")
script += click("Colors & Layout") + click("Layout 3", "chart_layout")
script += themes("format_chart")

# PivotTable Fields: Region and Sales ticked, Region to the columns, Sales averaged.
script.append(cmd("insert.pivotTable", source="Sheet1!A1:B5", destination="Sheet1!D12", name="Sales"))
script.append(cmd("sheet.activate", sheet=0))
script.append(cmd("edit.goTo", reference="D12"))
script += [{"method": "ui.dialog", "params": {"name": "watch"}}, shot()]
script += click("Close")
script += click("Region") + click("Sales", "pivot_ticked")
script += click("Region \u25be") + click("Move to Column Labels", "pivot_region_columns")
script += click("Sum of Sales \u25be") + click("Summarize by Average", "pivot_average")
script += click("Region \u25be", "pivot_field_menu")
script += themes("pivot_menu")
script += key("Escape")
script += [{"method": "app.save", "params": {"path": book_path}}, {"method": "engine.journal", "params": {}}]

with open(f"{work}/panes.jsonl", "w") as f:
    f.write("\n".join(json.dumps(r) for r in script) + "\n")
run = subprocess.run([tool, f"{work}/panes.jsonl"], capture_output=True, text=True, timeout=900)
answers = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
failed = []
if len(answers) != len(script):
    failed.append(f"{len(answers)} answers to {len(script)} requests; stderr: {run.stderr[-2000:]}")
for i, (q, a) in enumerate(zip(script, answers)):
    # Before B5 changes its new value is nowhere in the pane; after, it is.
    expected_refusal = watch_before <= i < watch_after and q.get("method") == "ui.click" and q["params"].get("label") == "45"
    if not a.get("ok", False) and not expected_refusal:
        failed.append(f"{json.dumps(q)} -> {json.dumps(a)}")

journal = answers[-1].get("result", []) if answers else []
sent = [(e.get("command") or e.get("id"), e.get("params", {})) for e in journal if isinstance(e, dict)]


def journal_has(command, **params):
    return any(c == command and all(p.get(k) == v for k, v in params.items()) for c, p in sent)


for command, params in [("review.replyComment", {"cell": "D2", "text": "Checked"}),
                        ("review.resolveComment", {"cell": "D2", "resolved": True}),
                        ("arrange.bringForward", {"kind": "shape"}),
                        ("chart.set", {"title": "Sales by region"}),
                        ("chart.quickLayout", {"layout": 3}),
                        ("pivot.addField", {"pivot": "Sales", "field": "Region", "area": "rows"}),
                        ("pivot.addField", {"pivot": "Sales", "field": "Sales", "area": "values"}),
                        ("pivot.moveField", {"pivot": "Sales", "field": "Region", "from": "rows", "to": "columns"}),
                        ("pivot.valueSettings", {"pivot": "Sales", "func": "average"})]:
    if not journal_has(command, **params):
        failed.append(f"the journal lacks {command} {json.dumps(params)}")

if os.path.exists(book_path):
    wb = openpyxl.load_workbook(book_path)
    ws = wb["Sheet1"]
    if ws["D2"].comment is None:
        failed.append("openpyxl: no comment on D2")
    # The Watch Window's list is the book's hidden name _sc_watch (the pane's add runs beside the journal).
    watch = wb.defined_names.get("_sc_watch")
    if watch is None or "Sheet1!B5" not in watch.attr_text:
        failed.append(f"openpyxl: the watch list is {watch.attr_text if watch is not None else None!r}")
    if ws["B5"].value != 45:
        failed.append(f"openpyxl: B5 is {ws['B5'].value!r}")
    charts = ws._charts
    titles = []
    for ch in charts:
        try:
            titles.append("".join(r.t for p in ch.title.tx.rich.p for r in (p.r or [])))
        except AttributeError:
            titles.append(None)
    if "Sales by region" not in titles:
        failed.append(f"openpyxl: chart titles {titles}")
    pivots = ws._pivots
    if len(pivots) != 1:
        failed.append(f"openpyxl: {len(pivots)} pivot tables")
    else:
        p = pivots[0]
        names = [f.name for f in p.cache.cacheFields]
        cols = [names[f.x] for f in p.colFields if f.x is not None and f.x >= 0]
        if "Region" not in cols:
            failed.append(f"openpyxl: pivot columns {cols}")
        if not p.dataFields or p.dataFields[0].subtotal != "average":
            failed.append(f"openpyxl: pivot data fields {[(d.name, d.subtotal) for d in p.dataFields]}")
        if p.rowFields:
            failed.append("openpyxl: Region is still on the rows")
    with zipfile.ZipFile(book_path) as z:
        parts = {n: z.read(n).decode("utf-8", "replace") for n in z.namelist()}
    threads = "".join(v for n, v in parts.items() if "threadedComment" in n and n.endswith(".xml"))
    if "Checked" not in threads or 'done="1"' not in threads:
        failed.append("the threaded comment part lacks the reply or its resolved mark")
    drawing = "".join(v for n, v in parts.items() if n.startswith("xl/drawings/drawing") and n.endswith(".xml"))
    rect, ellipse = drawing.find('prst="rect"'), drawing.find('prst="ellipse"')
    if rect < 0 or ellipse < 0 or rect < ellipse:
        failed.append(f"the rectangle is not drawn over the ellipse (rect at {rect}, ellipse at {ellipse})")
else:
    failed.append("the book was not saved")



def libreoffice_pivots(path):
    """The pivot tables LibreOffice finds in the saved book: (name, column fields, data fields); none without it."""
    import shutil
    import time
    if shutil.which("soffice") is None:
        return None
    try:
        import uno
        from com.sun.star.beans import PropertyValue
    except ImportError:
        return None
    pipe = "uipanes%d" % os.getpid()
    proc = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                             f"-env:UserInstallation=file://{work}/lo_profile", f"--accept=pipe,name={pipe};urp;"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(120):
            try:
                ctx = resolver.resolve(f"uno:pipe,name={pipe};urp;StarOffice.ComponentContext")
                break
            except Exception:
                time.sleep(0.5)
        if ctx is None:
            return None
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0, (hidden,))
        out = []
        tables = doc.Sheets.getByIndex(0).getDataPilotTables()
        for name in tables.getElementNames():
            t = tables.getByName(name)
            cols = [f.Name for f in t.getColumnFields() if f.Name != "Data"]
            data = [f.Name for f in t.getDataFields()]
            out.append((name, cols, data))
        doc.close(True)
        return out
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()


if os.path.exists(book_path):
    lo = libreoffice_pivots(book_path)
    if lo is not None:
        print(f"LibreOffice reads: {lo}")
        if len(lo) != 1 or "Region" not in lo[0][1] or not lo[0][2]:
            failed.append(f"LibreOffice reads the pivot tables as {lo}")
    else:
        print("LibreOffice not used (no soffice or no python3-uno)")

for f in failed:
    print(f)
print("ok" if not failed else f"{len(failed)} failed")
sys.exit(1 if failed else 0)
