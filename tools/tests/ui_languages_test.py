#!/usr/bin/python3
"""The interface in its eleven languages: each ribbon tab, each File page and the main dialogs are shown
and screenshot in every language, light theme, 1440 x 900.

Checks: every request answers ok and every screenshot is written. Reports (not failures): the texts
that their clip cuts (a label wider than its control or group, or drawn past the window's edge) in a
language where nothing is cut in that place in English (`ui.clippedTexts`, the places keyed by their
clip rectangle; the sheet's cell texts left out), written to overflow.txt beside the screenshots.
QUORVEL_LANGUAGE_SCREENS=all shows every ribbon tab, every File page and every dialog; by default each
language shows the Home tab, the File view's first page and Format Cells.

Usage: ui_languages_test.py QUORVEL-UI-RUN WORK-FOLDER [PNG-FOLDER]   (the caller starts the X server)
"""
import json
import os
import shutil
import subprocess
import sys

tool, work = sys.argv[1], sys.argv[2]
out_dir = sys.argv[3] if len(sys.argv) > 3 else ""

LANGUAGES = ["en", "es", "zh", "ja", "ko", "ru", "pt", "de", "cs", "fr", "sr"]
TABS = ["Home", "Insert", "Draw", "Page Layout", "Formulas", "Data", "Review", "View", "Automate"]
PAGES = ["home", "new", "open", "info", "saveAs", "print", "export", "options"]

script, screens = [], []


def m(method, **params):
    script.append({"method": method, "params": params})


def cmd(command, **params):
    m("command", command=command, params=params)


def screen(language, name):
    # The report reads the frame before its request: the one the screenshot shows.
    path = f"{work}/{language}_{name}.png"
    m("ui.screenshot", path=path)
    m("ui.clippedTexts")
    screens.append((language, name, path, len(script) - 1))


if os.environ.get("QUORVEL_LANGUAGE_SCREENS") == "all":
    DIALOGS = ["about", "accessibility", "allowEditRanges", "analysisToolPak", "chartTitle", "columnWidth",
               "commandSearch", "comment", "dataValidation", "defaultWidth", "defineName", "deleteCells",
               "errorChecking", "evaluateFormula", "find", "forecastSheet", "formatCells", "goTo", "goToSpecial",
               "goalSeek", "headerFooter", "insertCells", "insertLink", "insertPaste", "insertPicture", "moveSheet",
               "pageSetup", "pasteSpecial", "pivotCalculatedField", "protectSheet", "protectWorkbook",
               "recommendedCharts", "removeDuplicates", "renameSheet", "rowHeight", "saveCopy", "selectData",
               "series", "solver", "sort", "sparkline", "spelling", "statistics", "subtotal", "textToColumns",
               "unhideSheet", "zoom", "macros", "journal", "agents", "pickList", "cfQuick", "nameManager",
               "insertFunction", "insertChart", "unprotectSheet"]
else:
    TABS, PAGES, DIALOGS = ["Home"], ["home"], ["formatCells"]

m("ui.clippedTexts")  # starts the collection
for r, row in enumerate([["Region", "Sales"], ["East", 12], ["West", 8], ["North", 15]]):
    for c, v in enumerate(row):
        cmd("cell.set", cell=f"{'AB'[c]}{r + 1}", input=str(v))
cmd("selection.set", range="A1:B4")
for language in LANGUAGES:
    cmd("app.language.set", language=language)
    for tab in TABS:
        m("ui.ribbon", tab=tab)
        screen(language, "tab_" + tab.replace(" ", "_").lower())
    m("ui.ribbon", tab="Home")
    for page in PAGES:
        cmd("ui.backstage", page=page)
        screen(language, "file_" + page.lower())
    cmd("ui.backstage", page="close")
    for dialog in DIALOGS:
        m("ui.dialog", name=dialog)
        screen(language, "dialog_" + dialog)
        m("ui.dialog.cancel")
        m("ui.message.dismiss")  # a dialog that cannot open here says why in a box

with open(f"{work}/languages.jsonl", "w") as f:
    f.write("\n".join(json.dumps(r) for r in script) + "\n")
run = subprocess.run([tool, f"{work}/languages.jsonl"], capture_output=True, text=True, timeout=1500)
answers = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
failed = [f"{json.dumps(q)} -> {json.dumps(a)}" for q, a in zip(script, answers) if not a.get("ok", False)]
if len(answers) != len(script):
    failed.append(f"{len(answers)} answers to {len(script)} requests; stderr: {run.stderr[-2000:]}")

report = []
if not failed:
    english = {}
    for language, name, path, at in screens:
        if not os.path.exists(path):
            failed.append(f"{path} was not written")
        cut = [t for t in answers[at]["result"] if not t["inGrid"]]
        places = {tuple(round(v) for v in t["clip"]) for t in cut}
        if language == "en":
            english[name] = places
            continue
        for t in cut:
            if tuple(round(v) for v in t["clip"]) in english.get(name, set()):
                continue
            x, y, w, h = t["box"]
            cx, cy, cw, ch = t["clip"]
            where = "past the window's edge" if x + w > 1440.5 else f"{w:.0f} px in {cw:.0f} px at ({cx:.0f}, {cy:.0f})"
            report.append(f"{language} {name}: {json.dumps(t['text'], ensure_ascii=False)} {where}")

if out_dir:
    os.makedirs(out_dir, exist_ok=True)
    for f in os.listdir(work):
        if f.endswith(".png"):
            shutil.copy(f"{work}/{f}", f"{out_dir}/{f}")
    with open(f"{out_dir}/overflow.txt", "w", encoding="utf-8") as f:
        f.write("\n".join(report) + ("\n" if report else ""))

print(f"{len(report)} texts cut in a language where English fits")
for f in failed:
    print(f)
print("ok" if not failed else f"{len(failed)} failed")
sys.exit(1 if failed else 0)
