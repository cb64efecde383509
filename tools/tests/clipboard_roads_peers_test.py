#!/usr/bin/env python3
"""A copy or a cut pastes what the user copied, read back by openpyxl.

quorvel-run (argument 1) runs one script per case of the table below in a fresh folder: each builds its
workbooks, copies or cuts, changes the sheet list or pastes into another workbook, pastes, saves, undoes
and saves again. For every case:

- the cells of every sheet after the paste are the expected ones (and every sheet the user did not
  paste into is as it was);
- after the undo every sheet is as before the paste;
- openpyxl reads the same formulas and cached values from the file saved after the paste, and the first
  state from the file saved after the undo.

The roads: a cut whose sheet tab was dragged elsewhere, another sheet inserted or copied before it, or
that was deleted; Insert Cut Cells of whole rows after a tab drag; a formula naming another sheet, a
table or a defined name pasted into a workbook holding its own sheet, table and name of those names (as
one cell, a block, Paste Special formulas, transposed and as a link); spilled cells copied without their
formula, pasted in the same and in another workbook.
Exit status 77 (skipped) when openpyxl is missing.
"""

import json
import os
import sys

import office_session as session
from office_session import cmd as step

REF = {"error": "#REF!"}


def setv(sheet, cell, values):
    return step("range.setValues", sheet=sheet, range=cell, values=values)


# Book 1: Src (1, 2 in A1:B1) and Aux (10, 11 in A1:B1).
SHEETS = [step("sheet.rename", sheet=0, name="Src"), step("home.insertSheet", name="Aux"),
          setv("Aux", "A1", [[10, 11]]), setv("Src", "A1", [[1, 2]]), step("sheet.activate", sheet="Src")]
SHEETS_BEFORE = {"Src": {"A1": 1, "B1": 2}, "Aux": {"A1": 10, "B1": 11}}


def book_with_names(aux_value, qty, rate):
    """The active book gets the sheets Main and Aux, Aux!A1, a table T of one column Qty and a name Rate."""
    return [step("sheet.rename", sheet=0, name="Main"), step("home.insertSheet", name="Aux"),
            setv("Aux", "A1", [[aux_value]]), setv("Aux", "C1", [["Qty"]] + [[q] for q in qty]),
            step("insert.table", range="C1:C%d" % (len(qty) + 1), name="T"),
            step("formulas.defineName", name="Rate", refersTo="=%s" % rate),
            step("sheet.activate", sheet="Main")]


FORMULAS = [setv("Main", "A1", [["=Aux!$A$1", "=SUM(T[Qty])", "=Rate*2"]])]
SOURCE_BOOK = book_with_names(10, [1, 2, 3], 11) + FORMULAS
TARGET_BOOK = [step("file.new")] + book_with_names(1000, [100, 200], 500)
TARGET_BEFORE = {"Main": {}, "Aux": {"A1": 1000, "C1": "Qty", "C2": 100, "C3": 200}}


def other_book(paste):
    """The formulas copied in book 1 and pasted by `paste` on Main of book 2 (window 1)."""
    return SOURCE_BOOK + [step("edit.copy", range=paste.pop("copy"))] + TARGET_BOOK + [paste.pop("step")]


# name, script, the book (window index) that is saved, its cells after the paste, the same before it.
CASES = [
    ("cut follows its sheet after a tab drag",
     SHEETS + [step("edit.cut", range="A1:B1"), step("sheet.move", sheet="Src", to=1),
               step("sheet.activate", sheet="Aux"), step("edit.paste", at="A40")],
     0, {"Src": {}, "Aux": {"A1": 10, "B1": 11, "A40": 1, "B40": 2}}, SHEETS_BEFORE),
    ("cut follows its sheet after a sheet is inserted before it",
     SHEETS + [step("edit.cut", range="A1:B1"), step("home.insertSheet", name="New", before=0),
               step("sheet.activate", sheet="Aux"), step("edit.paste", at="A40")],
     0, {"New": {}, "Src": {}, "Aux": {"A1": 10, "B1": 11, "A40": 1, "B40": 2}},
     dict(SHEETS_BEFORE, New={})),
    ("cut stays on its sheet when a copy of the sheet is put before it",
     SHEETS + [step("edit.cut", range="A1:B1"), step("sheet.move", sheet="Src", to=0, copy=True),
               step("edit.paste", at="A40")],
     0, {"Src (2)": {"A1": 1, "B1": 2, "A40": 1, "B40": 2}, "Src": {}, "Aux": {"A1": 10, "B1": 11}},
     dict(SHEETS_BEFORE, **{"Src (2)": {"A1": 1, "B1": 2}})),
    ("cut follows its sheet through the undo of a tab drag",
     SHEETS + [step("edit.cut", range="A1:B1"), step("sheet.move", sheet="Src", to=1), step("edit.undo"),
               step("sheet.activate", sheet="Aux"), step("edit.paste", at="A40")],
     0, {"Src": {}, "Aux": {"A1": 10, "B1": 11, "A40": 1, "B40": 2}}, SHEETS_BEFORE),
    ("Paste Link names its sheet after the tab drag",
     SHEETS + [step("edit.copy", range="A1"), step("sheet.move", sheet="Src", to=1),
               step("sheet.activate", sheet="Aux"), step("edit.pasteSpecial", link=True, at="A3")],
     0, {"Src": {"A1": 1, "B1": 2}, "Aux": {"A1": 10, "B1": 11, "A3": ("=Src!A1", 1)}}, SHEETS_BEFORE),
    ("cut whose sheet was deleted moves nothing",
     SHEETS + [step("edit.cut", range="A1:B1"), step("home.deleteSheet", sheet="Src"),
               step("edit.paste", at="A40")],
     0, {"Aux": {"A1": 10, "B1": 11}}, {"Aux": {"A1": 10, "B1": 11}}),
    ("Insert Cut Cells takes its own rows after a tab drag",
     SHEETS + [setv("Aux", "A2", [[12, 13]]), step("edit.cut", range="1:1"), step("sheet.move", sheet="Src", to=1),
               step("sheet.activate", sheet="Aux"), step("home.insertCopiedCells", at="A2")],
     0, {"Src": {}, "Aux": {"A1": 10, "B1": 11, "A2": 1, "B2": 2, "A3": 12, "B3": 13}},
     {"Src": {"A1": 1, "B1": 2}, "Aux": {"A1": 10, "B1": 11, "A2": 12, "B2": 13}}),
    ("a block naming its own book's sheet, table and name",
     other_book({"copy": "A1:C1", "step": step("edit.paste", at="A1")}),
     1, dict(TARGET_BEFORE, Main={"A1": ("=#REF!", REF), "B1": ("=SUM(#REF!)", REF), "C1": ("=#REF!*2", REF)}),
     TARGET_BEFORE),
    ("one cell naming its own book's sheet",
     other_book({"copy": "A1", "step": step("edit.paste", at="A1")}),
     1, dict(TARGET_BEFORE, Main={"A1": ("=#REF!", REF)}), TARGET_BEFORE),
    ("Paste Special formulas naming its own book's table",
     other_book({"copy": "B1", "step": step("edit.pasteSpecial", what="formulas", at="A1")}),
     1, dict(TARGET_BEFORE, Main={"A1": ("=SUM(#REF!)", REF)}), TARGET_BEFORE),
    ("a transposed block naming its own book's names",
     other_book({"copy": "A1:C1", "step": step("edit.pasteSpecial", transpose=True, at="A1")}),
     1, dict(TARGET_BEFORE, Main={"A1": ("=#REF!", REF), "A2": ("=SUM(#REF!)", REF), "A3": ("=#REF!*2", REF)}),
     TARGET_BEFORE),
    ("Paste Link into another workbook",
     SOURCE_BOOK + [step("sheet.activate", sheet="Aux"), step("edit.copy", range="A1")] + TARGET_BOOK +
     [step("edit.pasteSpecial", link=True, at="A1")],
     1, dict(TARGET_BEFORE, Main={"A1": ("=#REF!", REF)}), TARGET_BEFORE),
    ("spilled cells without their formula, in the same workbook",
     [setv("Sheet1", "I1", [["=SEQUENCE(3)"]]), step("edit.copy", range="I2:I3"), step("edit.paste", at="K1")],
     0, {"Sheet1": {"I1": ("=SEQUENCE(3)", 1), "I2": 2, "I3": 3, "K1": 2, "K2": 3}},
     {"Sheet1": {"I1": ("=SEQUENCE(3)", 1), "I2": 2, "I3": 3}}),
    ("spilled cells without their formula, into another workbook",
     [setv("Sheet1", "I1", [["=SEQUENCE(3)"]]), step("edit.copy", range="I2:I3"), step("file.new"),
      step("edit.paste", at="K1")],
     1, {"Sheet1": {"K1": 2, "K2": 3}}, {"Sheet1": {}}),
    ("a spill copied with its formula",
     [setv("Sheet1", "I1", [["=SEQUENCE(3)"]]), step("edit.copy", range="I1:I3"), step("edit.paste", at="K1")],
     0, {"Sheet1": {"I1": ("=SEQUENCE(3)", 1), "I2": 2, "I3": 3, "K1": ("=SEQUENCE(3)", 1), "K2": 2, "K3": 3}},
     {"Sheet1": {"I1": ("=SEQUENCE(3)", 1), "I2": 2, "I3": 3}}),
]


def a1(row, col):
    letters = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        letters = chr(65 + rest) + letters
    return "%s%d" % (letters, row + 1)


def run_case(runner, work, steps, window, expected, before):
    """Runs the case; gives a list of faults."""
    sheets = list(expected.keys())
    reads = [step("window.activate", index=window)]
    for name in sheets:
        reads.append(step("sheet.read", sheet=name, range="A1:M40", formulas=True))
        reads.append(step("sheet.read", sheet=name, range="A1:M40"))
    script = steps + reads + [step("file.saveAs", path="pasted.xlsx"), step("edit.undo")] + reads[1:] + \
        [step("file.saveAs", path="undone.xlsx")]
    try:
        lines = session.run_script(runner, work, script, timeout=300)
    except session.PeerError as e:
        return [str(e)]
    faults = session.command_failures(script, lines, ignore=("edit.paste",))
    first = len(steps) + 1
    after_undo = first + 2 * len(sheets) + 2
    for label, base, want in (("after the paste", first, expected), ("after the undo", after_undo, before)):
        for k, name in enumerate(sheets):
            if name not in want:
                continue
            formulas = lines[base + 2 * k]["values"]
            values = lines[base + 2 * k + 1]["values"]
            got = {}
            for r, row in enumerate(values):
                for c, v in enumerate(row):
                    f = formulas[r][c]
                    if v is None and f is None:
                        continue
                    got[a1(r, c)] = (f, v) if isinstance(f, str) and f.startswith("=") else v
            if got != want[name]:
                faults.append("%s, %s: %s, expected %s" % (label, name, got, want[name]))
    try:
        faults += check_file(os.path.join(work, "pasted.xlsx"), expected, "the file saved after the paste")
        faults += check_file(os.path.join(work, "undone.xlsx"), before, "the file saved after the undo")
    except session.PeerError as e:
        faults.append(str(e))
    return faults


def formula_text(f):
    """A formula as openpyxl gives it (text or array formula), without the future-function prefixes."""
    text = getattr(f, "text", f)
    if not isinstance(text, str) or not text.startswith("="):
        return None
    return text.replace("_xlfn._xlws.", "").replace("_xlfn.", "").upper()


def check_file(path, want, label):
    faults = []
    formulas = session.read_book(path)
    values = session.read_book(path, data_only=True)
    for name, cells in want.items():
        if name not in formulas.sheetnames:
            faults.append("%s has no sheet %s" % (label, name))
            continue
        fs, vs = formulas[name], values[name]
        got = {}
        for row in fs.iter_rows(min_row=1, max_row=40, max_col=13):
            for c in row:
                v = vs[c.coordinate].value
                if c.value is None and v is None:
                    continue
                text = formula_text(c.value)
                got[c.coordinate] = (text, REF if v == "#REF!" else v) if text else c.value
        expect = {k: (v[0].upper(), v[1]) if isinstance(v, tuple) else v for k, v in cells.items()}
        if got != expect:
            faults.append("%s, %s: %s, expected %s" % (label, name, got, expect))
    return faults


def main(work):
    runner = sys.argv[1]
    faults = []
    for number, (name, steps, window, expected, before) in enumerate(CASES):
        folder = os.path.join(work, "case%d" % number)
        os.mkdir(folder)
        for fault in run_case(runner, folder, json.loads(json.dumps(steps)), window, expected, before):
            faults.append("%s: %s" % (name, fault))
    return session.report(faults)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "clipboard_roads_peers_", modules=["openpyxl"]))
