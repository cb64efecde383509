#!/usr/bin/python3
"""Every Home control that changes the workbook, run by its key tip in the real window.

Each case puts what it needs on the sheet through commands, moves to its cell, presses Alt and the
case's letters (a look at the window after each key lets it take the key before the next), then the book
is saved and openpyxl reads each case's cell back.

Usage: ui_home_keytips_test.py QUORVEL-UI-RUN WORK-FOLDER   (the caller starts the X server)
"""
import json
import subprocess
import sys

import openpyxl

tool, work = sys.argv[1], sys.argv[2]
book_path = f"{work}/home.xlsx"


def cmd(command, **params):
    return {"method": "command", "params": {"command": command, "params": params}}


def put(cell, value):
    return cmd("cell.set", cell=cell, input=str(value))


def key(name):
    return {"method": "ui.key", "params": {"key": name}}


def go(ref):
    return cmd("edit.goTo", reference=ref)


# (name, set-up requests, key-tip letters after Alt, requests after the keys, check of the saved book)
CASES = [
    ("bold", [put("B2", "x"), go("B2")], "H1", [], lambda ws, wb: ws["B2"].font.b is True),
    ("italic", [put("B3", "x"), go("B3")], "H2", [], lambda ws, wb: ws["B3"].font.i is True),
    ("underline", [put("B4", "x"), go("B4")], "H3", [], lambda ws, wb: ws["B4"].font.u == "single"),
    ("grow font", [put("B5", "x"), go("B5")], "HFG", [], lambda ws, wb: ws["B5"].font.sz == 12),
    ("shrink font", [put("B6", "x"), go("B6")], "HFK", [], lambda ws, wb: ws["B6"].font.sz == 10),
    ("top", [put("B7", "x"), go("B7")], "HAT", [], lambda ws, wb: ws["B7"].alignment.vertical == "top"),
    ("middle", [put("B8", "x"), go("B8")], "HAM", [], lambda ws, wb: ws["B8"].alignment.vertical == "center"),
    ("bottom after top", [put("B9", "x"), go("B9"), cmd("home.alignTop")], "HAB", [],
     lambda ws, wb: ws["B9"].alignment.vertical in (None, "bottom")),
    ("left", [put("B10", "x"), go("B10")], "HAL", [], lambda ws, wb: ws["B10"].alignment.horizontal == "left"),
    ("centre", [put("B11", "x"), go("B11")], "HAC", [], lambda ws, wb: ws["B11"].alignment.horizontal == "center"),
    ("right", [put("B12", "x"), go("B12")], "HAR", [], lambda ws, wb: ws["B12"].alignment.horizontal == "right"),
    ("wrap", [put("B13", "x"), go("B13")], "HWW", [], lambda ws, wb: ws["B13"].alignment.wrap_text is True),
    ("indent", [put("B14", "x"), go("B14")], "H6", [], lambda ws, wb: ws["B14"].alignment.indent == 1),
    ("outdent", [put("B15", "x"), go("B15"), cmd("home.increaseIndent"), cmd("home.increaseIndent")], "H5", [],
     lambda ws, wb: ws["B15"].alignment.indent == 1),
    ("merge and centre", [put("B16", "x"), go("B16:C16")], "HMC", [],
     lambda ws, wb: "B16:C16" in [str(r) for r in ws.merged_cells.ranges] and ws["B16"].alignment.horizontal == "center"),
    ("merge across", [put("B17", "x"), go("B17:C18")], "HMA", [],
     lambda ws, wb: {"B17:C17", "B18:C18"} <= {str(r) for r in ws.merged_cells.ranges}),
    ("merge cells", [put("B19", "x"), go("B19:C20")], "HMM", [],
     lambda ws, wb: "B19:C20" in [str(r) for r in ws.merged_cells.ranges]),
    ("unmerge", [put("B21", "x"), go("B21:C21"), cmd("home.mergeCells")], "HMU", [],
     lambda ws, wb: not any(str(r).startswith("B21") for r in ws.merged_cells.ranges)),
    ("accounting", [put("B22", "5"), go("B22")], "HAN", [], lambda ws, wb: "_(" in ws["B22"].number_format),
    ("percent", [put("B23", "0.5"), go("B23")], "HP", [], lambda ws, wb: ws["B23"].number_format == "0%"),
    ("comma", [put("B24", "1000"), go("B24")], "HK", [], lambda ws, wb: "#,##0" in ws["B24"].number_format),
    ("more decimals", [put("B25", "1"), go("B25")], "H0", [], lambda ws, wb: ws["B25"].number_format == "0.0"),
    ("fewer decimals", [put("B26", "1"), go("B26"), cmd("home.numberFormat", format="Number")], "H9", [],
     lambda ws, wb: ws["B26"].number_format == "0.0"),
    ("font name", [put("B27", "x"), go("B27")], "HFF", [{"method": "ui.text", "params": {"text": "Arial"}},
                                                         {"method": "ui.key", "params": {"key": "Enter"}}],
     lambda ws, wb: ws["B27"].font.name == "Arial"),
    ("font size", [put("B28", "x"), go("B28")], "HFS", [{"method": "ui.text", "params": {"text": "14"}},
                                                        {"method": "ui.key", "params": {"key": "Enter"}}],
     lambda ws, wb: ws["B28"].font.sz == 14),
    ("number format", [put("B29", "0.25"), go("B29")], "HN", [{"method": "ui.text", "params": {"text": "Percentage"}},
                                                              {"method": "ui.key", "params": {"key": "Enter"}}],
     lambda ws, wb: "%" in ws["B29"].number_format),
    ("borders", [put("B32", "x"), go("B32")], "HBB", [], lambda ws, wb: ws["B32"].border.bottom.style is not None),
    ("clear contents", [put("B33", "gone"), go("B33")], "HEC", [], lambda ws, wb: ws["B33"].value is None),
    ("clear formats", [put("B34", "kept"), go("B34"), cmd("home.bold")], "HEF", [],
     lambda ws, wb: ws["B34"].value == "kept" and not ws["B34"].font.b),
    ("clear all", [put("B35", "gone"), go("B35"), cmd("home.bold")], "HEA", [],
     lambda ws, wb: ws["B35"].value is None and not ws["B35"].font.b),
    ("fill down", [put("B36", "7"), go("B36:B38")], "HFID", [], lambda ws, wb: ws["B38"].value == 7),
    ("fill right", [put("B39", "8"), go("B39:D39")], "HFIR", [], lambda ws, wb: ws["D39"].value == 8),
    ("fill up", [put("B42", "9"), go("B40:B42")], "HFIU", [], lambda ws, wb: ws["B40"].value == 9),
    ("fill left", [put("D43", "6"), go("B43:D43")], "HFIL", [], lambda ws, wb: ws["B43"].value == 6),
    ("lock cell", [put("B44", "x"), go("B44")], "HOL", [], lambda ws, wb: ws["B44"].protection.locked is False),
    ("copy and paste", [put("B45", "copied"), go("B45")], "HC", [go("B46"), "HVP"],
     lambda ws, wb: ws["B46"].value == "copied" and ws["B45"].value == "copied"),
    ("cut and paste", [put("B47", "moved"), go("B47")], "HX", [go("B48"), "HVP"],
     lambda ws, wb: ws["B48"].value == "moved" and ws["B47"].value is None),
    ("hide rows", [go("B50")], "HOUR", [], lambda ws, wb: ws.row_dimensions[50].hidden),
    ("unhide rows", [go("B55"), cmd("home.hideRows"), go("B54:B56")], "HOUO", [], lambda ws, wb: not ws.row_dimensions[55].hidden),
    ("hide columns", [go("F1")], "HOUC", [], lambda ws, wb: ws.column_dimensions["F"].hidden),
    ("unhide columns", [go("J1"), cmd("home.hideColumns"), go("I1:K1")], "HOUL", [],
     lambda ws, wb: not ws.column_dimensions["J"].hidden),
    ("autofit column", [put("M1", "a rather long text for its column"), go("M1")], "HOI", [],
     lambda ws, wb: (ws.column_dimensions["M"].width or 0) > 20),
    ("insert rows", [put("A61", "below"), go("A60")], "HIR", [], lambda ws, wb: ws["A62"].value == "below"),
    ("delete rows", [put("A71", "up"), go("A70")], "HDR", [], lambda ws, wb: ws["A70"].value == "up"),
    ("insert columns", [put("P1", "right"), go("O1")], "HIC", [], lambda ws, wb: ws["Q1"].value == "right"),
    ("delete columns", [put("T1", "left"), go("S1")], "HDC", [], lambda ws, wb: ws["S1"].value == "left"),
    # The colour split buttons' main parts, clicked where the Home tab draws them in a 1440-point
    # window: they apply the colour their face shows.
    ("fill colour", [put("B30", "x"), go("B30"), {"method": "ui.click", "params": {"x": 290, "y": 114}}], "", [],
     lambda ws, wb: ws["B30"].fill.fill_type == "solid" and ws["B30"].fill.fgColor.rgb == "FFFFFF00"),
    ("font colour", [put("B31", "x"), go("B31"), {"method": "ui.click", "params": {"x": 333, "y": 114}}], "", [],
     lambda ws, wb: ws["B31"].font.color is not None and ws["B31"].font.color.rgb == "FFC00000"),
    # The colour palettes opened by key tip: the first arrow lands on the first theme colour, six
    # Downs more reach the standard row (yellow is its fourth colour, red its second).
    ("fill palette", [put("B52", "x"), go("B52")], "HH", [key("ArrowDown")] * 7 + [key("ArrowRight")] * 3 + [key("Enter")],
     lambda ws, wb: ws["B52"].fill.fill_type == "solid" and ws["B52"].fill.fgColor.rgb == "FFFFFF00"),
    ("font palette", [put("B53", "x"), go("B53")], "HFC", [key("ArrowDown")] * 7 + [key("ArrowRight"), key("Enter")],
     lambda ws, wb: ws["B53"].font.color is not None and ws["B53"].font.color.rgb == "FFFF0000"),
    # The sheets last: the new sheet is made active, then hidden, which brings Sheet1 back.
    ("insert sheet", [], "HIS", [], lambda ws, wb: len(wb.sheetnames) == 2),
    ("hide sheet", [], "HOUS", [], lambda ws, wb: [s.sheet_state for s in wb.worksheets].count("hidden") == 1),
]


# The window takes queued keys one a frame, in order, and answers a look on a frame after the key
# before it: a round trip through the window with no picture to draw, encode and write that nothing
# reads. A click (the colour buttons' cases) is still followed by a screenshot, which waits frames
# and time enough for what the click sends to have run.
LOOK = {"method": "ui.inspect"}
SETTLED = {"method": "ui.screenshot", "params": {"path": f"{work}/shot.png"}}


def keys(letters):
    if not letters:
        return [SETTLED]
    out = [{"method": "ui.key", "params": {"key": "Alt"}}, LOOK]
    for k in letters:
        out += [{"method": "ui.key", "params": {"key": k}}, LOOK]
    return out


script = []
for name, setup, letters, after, _ in CASES:
    script += setup + keys(letters)
    for a in after:
        script += keys(a) if isinstance(a, str) else [a, LOOK]
script += [{"method": "app.save", "params": {"path": book_path}}, {"method": "engine.journal"}]
with open(f"{work}/home.jsonl", "w") as f:
    f.write("\n".join(json.dumps(r) for r in script) + "\n")

run = subprocess.run([tool, f"{work}/home.jsonl"], capture_output=True, text=True, timeout=600)
answers = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
failed = []
if run.returncode != 0:
    failed.append(f"quorvel-ui-run ended with {run.returncode}: {run.stderr[-2000:]}")
for request, answer in zip(script, answers):
    if not answer.get("ok"):
        failed.append(f"{json.dumps(request)} -> {json.dumps(answer)}")
if len(answers) != len(script):
    failed.append(f"{len(answers)} answers to {len(script)} requests")
try:
    wb = openpyxl.load_workbook(book_path)
    ws = wb["Sheet1"]
    for name, _, letters, _, check in CASES:
        try:
            ok = check(ws, wb)
        except Exception as e:  # a check that cannot read its cell fails with the reason
            ok, name = False, f"{name} ({e})"
        if not ok:
            failed.append(f"{letters or 'click'} ({name}) is not in the saved book")
except Exception as e:
    failed.append(f"openpyxl could not read {book_path}: {e}")
for f in failed:
    print(f)
sys.exit(1 if failed else 0)
