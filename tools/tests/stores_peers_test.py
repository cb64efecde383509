#!/usr/bin/env python3
"""Workbook stores, checkboxes, the sheet background and the theme saved as .xlsx and read back by
openpyxl and LibreOffice; delimited text imported by us and by LibreOffice's CSV import compared cell
by cell.

quorvel-run (argument 1) saves a script of about 100 KB, a custom view and a watch entry, makes
checkbox cells, puts a background picture on the sheet, picks a theme and its fonts and saves an
.xlsx. openpyxl reads the three hidden defined names byte for byte, the theme's fonts and the
picture; LibreOffice converts the file to .xlsx again and openpyxl finds the same names there. Then
one text is imported with data.fromTextCsv and by LibreOffice (--infilter CSV with the comma and
the double quote, typed fields) and the cells are compared.
Exit status 77 (skipped) when a peer is missing.
"""

import json
import re
import os
import sys
import zipfile

import office_session as session
from office_session import cmd

PNG = ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")


def compact(value):
    return json.dumps(value, separators=(",", ":"), sort_keys=True, ensure_ascii=False)


def stored_text(formula):
    """The text of a formula made of text literals joined by &; None when it is not one."""
    pieces = re.fullmatch(r'"(?:[^"]|"")*"(?:&"(?:[^"]|"")*")*', formula or "")
    if pieces is None:
        return None
    return "".join(p[1:-1].replace('""', '"') for p in re.findall(r'"(?:[^"]|"")*"', formula))


STEPS = [{"command": "cell.set", "params": {"cell": "C%d" % (i + 1), "input": 'a 2" pipe %d' % i}}
         for i in range(1400)]
IMPORT_TEXT = ("id,amount,name,flag,when,share\n"
               "1,12.5,\"Lee, J\",TRUE,2024-03-01,5%\n"
               "2,-3,plain,FALSE,,0.25\n"
               "3,1e3,\"say \"\"hi\"\"\",true,12:30,\n"
               "4,007,x,,1/2/2024,100%\n")


def run_script(runner, work, script):
    return session.command_failures(script, session.run_script(runner, work, script), bare=True)


def names_of(path):
    wb = session.read_book(path)
    return wb, {dn.name: dn for dn in wb.defined_names.definedName}


def main(work):
    runner = sys.argv[1]
    problems = []
    script = [
        cmd("range.setValues", range="A1", values=[["Done"], [True], [None], ["x"]]),
        cmd("automate.newScript", name="Big", commands=STEPS),
        cmd("selection.set", range="B2:D4,F1"),
        cmd("view.customViews", save="Report"),
        cmd("formulas.watchWindow", add="Sheet1!A2"),
        cmd("insert.checkbox", range="A2:A3"),
        cmd("pageLayout.background", base64=PNG, mime="image/png"),
        cmd("pageLayout.themeColors", name="Ocean"),
        cmd("pageLayout.themeFonts", major="Georgia", minor="Verdana"),
        cmd("file.saveAs", path="stores.xlsx"),
    ]
    problems += run_script(runner, work, script)
    path = os.path.join(work, "stores.xlsx")
    want = {
        "_sc_scripts": compact({"Big": STEPS}),
        "_sc_custom_views": compact({"Report": {"freeze": None, "selection": "B2:D4,F1", "sheet": 0,
                                                "zoom": 100}}),
        "_sc_watch": compact(["Sheet1!A2"]),
    }
    if len(want["_sc_scripts"].encode()) < 100_000:
        problems.append("the script store is only %d bytes" % len(want["_sc_scripts"]))

    wb, names = names_of(path)
    for key, formula in want.items():
        dn = names.get(key)
        if dn is None:
            problems.append("openpyxl: no defined name %s" % key)
            continue
        if stored_text(dn.value) != formula:
            problems.append("openpyxl: %s holds %r..., not %r..." % (key, dn.value[:80], formula[:80]))
        if len(formula) <= 250 and dn.value != '"' + formula.replace('"', '""') + '"':
            problems.append("openpyxl: the short store %s is not one literal: %r" % (key, dn.value))
        if not dn.hidden:
            problems.append("openpyxl: %s is not hidden" % key)
    ws = wb.active
    if len(ws._images) != 1:
        problems.append("openpyxl: %d pictures on the sheet, not the background" % len(ws._images))
    for ref in ("A2", "A3"):
        if ws[ref].value is not (ref == "A2"):
            problems.append("openpyxl: %s holds %r" % (ref, ws[ref].value))
        if ws[ref].alignment.horizontal != "center":
            problems.append("openpyxl: the checkbox %s is not centred" % ref)
    with zipfile.ZipFile(path) as z:
        bags = [n for n in z.namelist() if n.startswith("xl/featurePropertyBag/")]
        if not bags or b'"Checkbox"' not in z.read(bags[0]):
            problems.append("the package has no checkbox feature property bag: %s" % bags)
    theme = (wb.loaded_theme or b"").decode("utf-8", "replace")
    if 'typeface="Georgia"' not in theme or 'typeface="Verdana"' not in theme:
        problems.append("openpyxl: the theme part lacks the fonts Georgia and Verdana")

    # LibreOffice keeps the names through its own .xlsx.
    _, lo_names = names_of(session.convert(work, "xlsx", [path], "lo")[0])
    for key, formula in want.items():
        dn = lo_names.get(key)
        if dn is None:
            problems.append("LibreOffice: lost the defined name %s" % key)
        elif stored_text(dn.value) != formula:
            got = stored_text(dn.value) or dn.value
            at = next((i for i, (x, y) in enumerate(zip(got, formula)) if x != y), min(len(got), len(formula)))
            problems.append("LibreOffice: %s differs at %d of %d/%d: %r, not %r" %
                            (key, at, len(got), len(formula), got[at - 20:at + 40], formula[at - 20:at + 40]))

    # The import against LibreOffice's CSV import of the same text.
    with open(os.path.join(work, "data.csv"), "w", newline="") as f:
        f.write(IMPORT_TEXT)
    problems += run_script(runner, work, [cmd("data.fromTextCsv", text=IMPORT_TEXT, sheet="data"),
                                          cmd("file.saveAs", path="ours.xlsx")])
    imported = session.convert(work, "xlsx", ["data.csv"], "lo", infilter="CSV:44,34,76,1")[0]
    ours = session.read_sheet(os.path.join(work, "ours.xlsx"), "data")
    theirs = session.read_sheet(imported)
    rows = IMPORT_TEXT.count("\n")
    for r in range(1, rows + 1):
        for c in range(1, 7):
            a, b = ours.cell(r, c).value, theirs.cell(r, c).value
            same = a == b or (isinstance(a, (int, float)) and isinstance(b, (int, float)) and abs(a - b) < 1e-9)
            if not same:
                problems.append("import %s: ours %r, LibreOffice %r" % (ours.cell(r, c).coordinate, a, b))
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "stores_peers_", programs=["soffice"], modules=["openpyxl"]))
