#!/usr/bin/env python3
"""A save in place never destroys what the file held, as openpyxl reads it.

quorvel-run (argument 1) is driven line by line, so that openpyxl can act between two commands:
a two-sheet workbook made by openpyxl under a .csv name is opened, edited and saved back, and must
still be a workbook with both sheets and its formula; a workbook that openpyxl changes after it was
opened is not overwritten by the next save (refused, naming the file), and openpyxl's change is
still there; asked to overwrite, the save replaces it. Exit status 77 (skipped) without openpyxl.
"""

import json
import os
import subprocess
import sys

import office_session as session


class Runner:
    def __init__(self, program, cwd):
        self.process = subprocess.Popen([program], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def run(self, command, params):
        self.process.stdin.write(json.dumps({"id": command, "params": params}) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        while line.startswith('{"effect"'):
            line = self.process.stdout.readline()
        return json.loads(line)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


def two_sheet_book(openpyxl, path):
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data["A1"], data["A2"], data["A3"] = 2, 3, "=A1+A2"
    book.create_sheet("Notes")["A1"] = "kept"
    with open(path, "wb") as out:
        book.save(out)


def main(work):
    import openpyxl
    problems = []
    runner = Runner(os.path.abspath(sys.argv[1]), work)
    # A workbook under a .csv name stays a workbook.
    renamed = os.path.join(work, "renamed.csv")
    two_sheet_book(openpyxl, renamed)
    opened = runner.run("file.open", {"path": renamed})
    if opened.get("sheets") != ["Data", "Notes"]:
        problems.append("renamed.csv opened as %r" % opened)
    runner.run("cell.set", {"cell": "A1", "input": "40"})
    saved = runner.run("file.save", {})
    if "error" in saved:
        problems.append("renamed.csv: %r" % saved)
    try:
        with open(renamed, "rb") as f:
            book = openpyxl.load_workbook(f)
    except Exception as e:  # noqa: BLE001 - what openpyxl says of the file is the finding
        book = None
        problems.append("renamed.csv is no workbook: %s" % e)
    if book is None:
        pass
    elif book.sheetnames != ["Data", "Notes"]:
        problems.append("renamed.csv holds the sheets %r" % book.sheetnames)
    else:
        got = (book["Data"]["A1"].value, book["Data"]["A3"].value, book["Notes"]["A1"].value)
        if got != (40, "=A1+A2", "kept"):
            problems.append("renamed.csv holds %r" % (got,))

    # A change made by openpyxl after the open is not overwritten.
    changed = os.path.join(work, "changed.xlsx")
    two_sheet_book(openpyxl, changed)
    runner.run("file.open", {"path": changed})
    runner.run("cell.set", {"cell": "B1", "input": "ours"})
    theirs = openpyxl.load_workbook(changed)
    theirs["Notes"]["A2"] = "theirs"
    theirs.save(changed)
    refused = runner.run("file.save", {})
    if changed not in refused.get("error", ""):
        problems.append("a save over openpyxl's change answered %r" % refused)
    if openpyxl.load_workbook(changed)["Notes"]["A2"].value != "theirs":
        problems.append("openpyxl's change was overwritten")
    replaced = runner.run("file.save", {"overwrite": True})
    if "error" in replaced or openpyxl.load_workbook(changed)["Data"]["B1"].value != "ours":
        problems.append("overwrite: %r" % replaced)
    runner.close()
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "save_in_place_peers_", modules=["openpyxl"]))
