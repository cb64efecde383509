#!/usr/bin/env python3
"""Goal seek, consolidate and scenarios by command, checked by openpyxl and by LibreOffice.

quorvel-run (argument 1) builds a loan sheet and two blocks to consolidate, saves it, runs goal seek
and consolidate, adds two scenarios (one with a comment of 100,000 characters) and saves the workbook
as .xlsx and .json; then it opens each saved file again and lists the scenarios.

- openpyxl finds the hidden workbook name `_sc_scenarios` in our .xlsx; its "&"-joined literals of at
  most 250 characters decode to our scenario list, and the long comment survives .xlsx and .json;
- LibreOffice, driven through python3-uno (a private profile, a named pipe), runs its own seekGoal and
  consolidate on the saved .xlsx: both agree with ours.
Exit status 77 (skipped) when a peer is missing.
"""

import json
import os
import re
import sys

import office_session as session
from office_session import cmd

LONG = "".join("note %05d; " % i for i in range(9091))[:100_000]
PAYMENT = -599.55


SETUP = [cmd("cell.set", cell="B1", input="0.05"), cmd("cell.set", cell="B2", input="=PMT(B1/12,360,100000)")]
# Two blocks labelled in their top row and left column, partly the same labels in another order (in
# the same case: LibreOffice matches labels case-sensitively, we do not).
BLOCKS = {"D1": [["", "Qty", "Cost"], ["north", "3", "10"], ["south", "4", "20"]],
          "H1": [["", "Cost", "Qty"], ["south", "5", "1"], ["east", "7", "2"]]}
for corner, rows in BLOCKS.items():
    col0, row0 = ord(corner[0]) - ord("A"), int(corner[1:])
    for i, row in enumerate(rows):
        for j, text in enumerate(row):
            if text:
                SETUP.append(cmd("cell.set", cell="%s%d" % (chr(ord("A") + col0 + j), row0 + i), input=text))
SCRIPT = SETUP + [
    cmd("file.saveAs", path="before.xlsx"),
    cmd("data.goalSeek", set="B2", to=PAYMENT, changing="B1"),
    cmd("data.consolidate", sources="D1:F3;H1:J3", destination="L1", topRow=True, leftColumn=True),
    cmd("sheet.read", range="L1:N4"),
    cmd("data.scenarioAdd", name="Low rate", changing="B1", values=[0.03], comment=LONG),
    cmd("data.scenarioAdd", name="High rate", changing="B1", values=[0.09]),
    cmd("file.saveAs", path="after.xlsx"),
    cmd("file.saveAs", path="after.json"),
    cmd("file.open", path="after.xlsx"),
    cmd("data.scenarioManager"),
    cmd("file.open", path="after.json"),
    cmd("data.scenarioManager"),
]


def decode_store(formula):
    """The text of a store formula: its string literals joined, doubled quotes read as one."""
    pieces = re.findall(r'"((?:[^"]|"")*)"', formula)
    rest = re.sub(r'"(?:[^"]|"")*"', "", formula).lstrip("=").replace("&", "").strip()
    return [p.replace('""', '"') for p in pieces], rest


def main(work):
    runner = sys.argv[1]

    results = session.run_script(runner, work, SCRIPT, "w.jsonl")
    problems = session.command_failures(SCRIPT, results)
    if len(results) != len(SCRIPT):
        problems.append("%d results for %d commands" % (len(results), len(SCRIPT)))
        print("\n".join(problems))
        return 1
    by_id = {}
    for line, result in zip(SCRIPT, results):
        by_id.setdefault(line["id"], []).append(result)
    seek = by_id["data.goalSeek"][0]
    block = by_id["sheet.read"][0]["values"]

    # openpyxl: the hidden store name and what it holds.
    book = session.read_book(os.path.join(work, "after.xlsx"))
    name = book.defined_names.get("_sc_scenarios")
    if name is None:
        problems.append("openpyxl finds no _sc_scenarios name")
    else:
        pieces, rest = decode_store(name.attr_text)
        if not name.hidden:
            problems.append("openpyxl: _sc_scenarios is not hidden")
        if rest or any(len(p) > 250 for p in pieces):
            problems.append("openpyxl: the store is not literals of at most 250 characters: %r" % name.attr_text[:300])
        try:
            stored = json.loads("".join(pieces))
        except ValueError as e:
            stored = None
            problems.append("openpyxl: the store's text is not JSON: %s" % e)
        if stored is not None:
            names = [s.get("name") if isinstance(s, dict) else s[0] for s in stored]
            if names != ["Low rate", "High rate"]:
                problems.append("openpyxl: stored scenarios %r" % names)
            if LONG not in "".join(pieces):
                problems.append("openpyxl: the long comment is not in the store")
    for listing, where in zip(by_id["data.scenarioManager"], ("after.xlsx", "after.json")):
        got = [(s["name"], s["comment"], s["values"]) for s in listing.get("scenarios", [])]
        if got != [("Low rate", LONG, [0.03]), ("High rate", "", [0.09])]:
            problems.append("scenarios read back from %s: %r" % (where, [(n, len(c), v) for n, c, v in got]))

    # LibreOffice: its goal seek and its consolidate on the file saved before ours ran.
    with session.Office(work, "whatif_peers") as office:
        theirs, lo_block = office_seek_and_consolidate(office.open(os.path.join(work, "before.xlsx")))
    if abs(theirs - seek["value"]) > 1e-5:
        problems.append("LibreOffice's goal seek gives B1 = %r, ours %r" % (theirs, seek["value"]))
    if abs(seek["result"] - PAYMENT) > 1e-3 or not seek["converged"]:
        problems.append("our goal seek: %r" % seek)
    ours_block = {}
    for row in block[1:]:
        for head, v in zip(block[0][1:], row[1:]):
            if row[0] and head:
                ours_block[(row[0], head)] = v
    if lo_block != ours_block:
        problems.append("LibreOffice consolidates to %r, ours %r" % (lo_block, ours_block))

    return session.report(problems)


def office_seek_and_consolidate(doc):
    """LibreOffice's goal seek of B1 and its consolidation of the two blocks at L1 on the saved sheet:
    (B1 as it seeks it, {(row label, column label): value})."""
    import uno
    sheet = doc.Sheets.getByIndex(0)

    def address(col, row):
        a = uno.createUnoStruct("com.sun.star.table.CellAddress")
        a.Sheet, a.Column, a.Row = 0, col, row
        return a

    def area(text):
        return sheet.getCellRangeByName(text).getRangeAddress()

    theirs = doc.seekGoal(address(1, 1), address(1, 0), repr(PAYMENT))
    from com.sun.star.sheet.GeneralFunction import SUM
    d = doc.createConsolidationDescriptor(True)
    d.setFunction(SUM)
    d.setSources((area("D1:F3"), area("H1:J3")))
    d.setStartOutputPosition(address(11, 0))
    d.setUseColumnHeaders(True)
    d.setUseRowHeaders(True)
    d.setInsertLinks(False)
    doc.consolidate(d)
    lo_block = {}
    for r in range(1, 8):
        label = sheet.getCellByPosition(11, r).String
        for c in range(12, 16):
            head = sheet.getCellByPosition(c, 0).String
            if label and head:
                cell = sheet.getCellByPosition(c, r)
                lo_block[(label, head)] = cell.Value if cell.String != "" else None
    return theirs.Result, lo_block


if __name__ == "__main__":
    sys.exit(session.run_test(main, "whatif_peers_", programs=["soffice"], modules=["openpyxl", "uno"]))
