#!/usr/bin/env python3
"""Conditional-format rules added by command, checked by openpyxl and LibreOffice.

quorvel-run (argument 1) fills B2:B7 with numbers and A2:A7 with words, adds a between rule with a preset,
a greater-than rule, a text rule, an expression rule and a data bar, reorders them with
Manage Rules and saves an .xlsx file.

- openpyxl reads each rule's type, operator, formulas, priority and its fill colour;
- LibreOffice's PDF of the file (pdftoppm at 72 dpi) shows the green fill on the cells the
  between rule matches, the red fill on the cell the greater-than rule matches, and no fill on B2.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import sys

import office_session as session
from office_session import cmd


SCRIPT = [cmd("cell.set", cell="A%d" % r, input=w) for r, w in zip(range(2, 8), ["apple", "pear", "plum", "fig", "kiwi", "lime"])]
SCRIPT += [cmd("cell.set", cell="B%d" % r, input=str(v)) for r, v in zip(range(2, 8), [1, 4, 6, 9, 12, 3])]
SCRIPT += [
    cmd("cell.set", cell="A1", input="Fruit"), cmd("cell.set", cell="B1", input="Count"),
    cmd("home.conditionalFormat", range="B2:B7", rule={"type": "cellIs", "operator": "between", "value": 4, "value2": 6,
                                                       "preset": "greenFill"}),
    cmd("home.conditionalFormat", range="B2:B7", rule={"type": "cellIs", "operator": "greaterThan", "value": 10}),
    cmd("home.conditionalFormat", range="A2:A7", rule={"type": "containsText", "text": "i", "preset": "yellowFill"}),
    cmd("home.conditionalFormat", range="D2:D7", rule={"type": "expression", "formula": "=$B2>8",
                                                       "style": {"fill": {"pattern": "Solid", "fg": {"Rgb": 0x0000FF}}}}),
    cmd("home.conditionalFormat", range="C2:C7", rule={"type": "dataBar"}),
    cmd("home.manageRules", moveDown=0),
    cmd("home.manageRules"),
    cmd("file.saveAs", path="rules.xlsx"),
]


def main(work):
    runner = sys.argv[1]
    problems = session.command_failures(SCRIPT, session.run_script(runner, work, SCRIPT), bare=True)

    ws = session.read_sheet(os.path.join(work, "rules.xlsx"))
    found = {}
    for cf_range, rules in ws.conditional_formatting._cf_rules.items():
        for rule in rules:
            fill = None
            if rule.dxf is not None and rule.dxf.fill is not None and rule.dxf.fill.fgColor is not None:
                fill = rule.dxf.fill.fgColor.rgb
            if fill is None and rule.dxf is not None and rule.dxf.fill is not None and rule.dxf.fill.bgColor is not None:
                fill = rule.dxf.fill.bgColor.rgb
            found[(str(cf_range.sqref), rule.type, rule.operator)] = (rule.priority, list(rule.formula or []), fill)
    expected = {
        ("B2:B7", "cellIs", "between"): (5, ["4", "6"], "C6EFCE"),
        ("B2:B7", "cellIs", "greaterThan"): (4, ["10"], "FFC7CE"),
        ("A2:A7", "containsText", "containsText"): (3, None, "FFEB9C"),
        ("D2:D7", "expression", None): (1, ["$B2>8"], "0000FF"),
        ("C2:C7", "dataBar", None): (2, [], None),
    }
    for key, (priority, formulas, fill) in expected.items():
        got = found.get(key)
        if got is None:
            problems.append("openpyxl finds no rule %r among %r" % (key, sorted(found)))
            continue
        if got[0] != priority:
            problems.append("openpyxl %r priority %r, expected %r" % (key, got[0], priority))
        if formulas is not None and got[1] != formulas:
            problems.append("openpyxl %r formulas %r, expected %r" % (key, got[1], formulas))
        if fill is not None and (got[2] is None or not got[2].upper().endswith(fill)):
            problems.append("openpyxl %r fill %r, expected %r" % (key, got[2], fill))

    pdf = session.convert(work, "pdf", ["rules.xlsx"], "lo", timeout=180)[0]
    page = session.pdf_page(pdf, os.path.join(work, "lo", "page"))
    if page is None:
        problems.append("LibreOffice wrote no page")
    else:
        width, height, pixels = session.read_ppm(page)
        green, red, yellow = (0xC6, 0xEF, 0xCE), (0xFF, 0xC7, 0xCE), (0xFF, 0xEB, 0x9C)
        rows = {name: rows_with(width, height, pixels, colour) for name, colour in
                (("green", green), ("red", red), ("yellow", yellow))}
        # Between 4 and 6: B3 and B4, two rows of cells; above 10: B6 alone.
        if len(bands(rows["green"])) != 1 or not rows["green"]:
            problems.append("the green fill is not on one block of rows: %r" % bands(rows["green"]))
        if len(bands(rows["red"])) != 1:
            problems.append("the red fill is not on one row: %r" % bands(rows["red"]))
        if rows["green"] and rows["red"] and not max(rows["green"]) < min(rows["red"]):
            problems.append("the red fill (B6) is not below the green one (B3:B4)")
        green_band = bands(rows["green"])
        red_band = bands(rows["red"])
        if green_band and red_band:
            g = green_band[0][1] - green_band[0][0]
            r = red_band[0][1] - red_band[0][0]
            if not 1.6 < (g + 1) / (r + 1) < 2.4:
                problems.append("green rows %d are not twice the red rows %d" % (g, r))
        # Words with an "i": fig, kiwi and lime, three rows from A5; B6 (red) lies in them.
        yellow_band = bands(rows["yellow"])
        if len(yellow_band) != 1:
            problems.append("the yellow fill (fig, kiwi, lime) is not on one block of rows: %r" % yellow_band)
        elif red_band:
            y = yellow_band[0][1] - yellow_band[0][0]
            r = red_band[0][1] - red_band[0][0]
            if not 2.5 < (y + 1) / (r + 1) < 3.5 or not yellow_band[0][0] < red_band[0][0] < yellow_band[0][1]:
                problems.append("yellow rows %r do not hold three rows around the red %r" % (yellow_band, red_band))
    return session.report(problems)


def rows_with(width, height, pixels, colour):
    """The pixel rows that hold at least ten pixels of the colour."""
    out = []
    for y in range(height):
        line = pixels[y * width * 3:(y + 1) * width * 3]
        count = 0
        for x in range(0, len(line) - 2, 3):
            if all(abs(line[x + k] - colour[k]) <= 6 for k in range(3)):
                count += 1
                if count >= 10:
                    out.append(y)
                    break
    return out


def bands(rows):
    """Runs of consecutive rows as (first, last)."""
    out = []
    for y in rows:
        if out and y <= out[-1][1] + 1:
            out[-1] = (out[-1][0], y)
        else:
            out.append((y, y))
    return out


if __name__ == "__main__":
    sys.exit(session.run_test(main, "insert_rules_peers_", programs=["soffice", "pdftoppm"], modules=["openpyxl"]))
