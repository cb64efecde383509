#!/usr/bin/python3
"""Keys that must never reach a cell hidden under a window or an object, in the real window (light and
dark): the Ask local AI window opened from the cell menu by a right-click and by Shift+F10, its
question typed and Enter pressed, Escape closing it; a line chart over E8:E33 clicked on its title,
"Loan balance" typed and Enter pressed, then right-clicked for its menu.

Checks: every request answers ok; the question box holds what was typed and Escape closes the window;
the chart stays selected with no cell edit begun; A1, A8 and E8 keep their contents and A2 stays empty.

Usage: ui_hidden_cell_keys_test.py QUORVEL-UI-RUN WORK-FOLDER [PNG-FOLDER]   (the caller starts the X server)
"""
import json
import os
import shutil
import subprocess
import sys

tool, work = sys.argv[1], sys.argv[2]
out_dir = sys.argv[3] if len(sys.argv) > 3 else ""


def cmd(command, **params):
    return {"method": "command", "params": {"command": command, "params": params}}


def req(method, **params):
    return {"method": method, "params": params}


def click(col, row, button="left"):
    """A click on the centre of a cell of the first screen (64 x 20 cells from A1's centre at 60, 224)."""
    return req("ui.click", x=60 + 64 * (ord(col) - ord("A")), y=224 + 20 * (row - 1), button=button)


def run(mode):
    s = [cmd("view.theme", mode=mode), cmd("cell.set", cell="A1", input="Header"), cmd("cell.set", cell="A8", input="Name")]
    s += [cmd("cell.set", cell=f"E{r}", input=str(1000 - r)) for r in range(8, 34)]
    s += [req("ui.screenshot", path=f"{work}/step.png")]  # the grid is drawn
    # The local AI window from the cell menu, by the mouse, then by Shift+F10, Down and Enter.
    s += [click("A", 8, "right"), req("ui.screenshot", path=f"{work}/step.png"),
          req("ui.click", label="Ask local AI"), req("ui.screenshot", path=f"{work}/step.png"),
          req("ui.text", text="What is here?"), req("ui.key", key="Enter"),
          req("ui.screenshot", path=f"{work}/{mode}_ai_from_menu.png"), req("ui.inspect"),
          req("ui.key", key="Escape"), req("ui.screenshot", path=f"{work}/step.png"), req("ui.inspect")]
    # (The pointer is moved off where the first menu was, or it would rest on a row of the next one.)
    s += [cmd("selection.set", cell="A1"), req("ui.move", x=900, y=600), req("ui.key", key="F10", shift=True),
          req("ui.screenshot", path=f"{work}/step.png"), req("ui.key", key="ArrowDown"), req("ui.key", key="Enter"),
          req("ui.screenshot", path=f"{work}/step.png"), req("ui.text", text="Sum it up"), req("ui.key", key="Enter"),
          req("ui.inspect"), req("ui.key", key="Escape"), req("ui.screenshot", path=f"{work}/step.png"), req("ui.inspect")]
    # A chart over its data, clicked on its title; the active cell E8 is under it.
    s += [cmd("selection.set", range="E8:E33"), cmd("insert.chart", range="E8:E33", type="line", at="E8"),
          cmd("selection.set", cell="E8"), req("ui.screenshot", path=f"{work}/step.png"),
          click("G", 8), req("ui.screenshot", path=f"{work}/step.png"),
          req("ui.text", text="Loan balance"), req("ui.key", key="Enter"),
          req("ui.screenshot", path=f"{work}/{mode}_chart_typed.png"), req("ui.inspect"),
          click("G", 9, "right"), req("ui.screenshot", path=f"{work}/{mode}_chart_menu.png"),
          req("ui.key", key="Escape"), req("ui.screenshot", path=f"{work}/step.png"),
          cmd("cell.get", cell="E8"), cmd("cell.get", cell="A1"), cmd("cell.get", cell="A8"), cmd("cell.get", cell="A2")]
    with open(f"{work}/script.jsonl", "w") as f:
        for line in s:
            f.write(json.dumps(line) + "\n")
    got = subprocess.run([tool, f"{work}/script.jsonl"], capture_output=True, text=True, timeout=300)
    if got.returncode != 0:
        print(f"{mode}: quorvel-ui-run ended with {got.returncode}\n{got.stderr}")
        return 1
    replies = [json.loads(l) for l in got.stdout.splitlines() if l.strip()]
    bad = 0
    for r in replies:
        if not r.get("ok", True):
            print(f"{mode}: a request failed: {r}")
            bad = 1
    inspections = [r["result"] for r in replies if isinstance(r.get("result"), dict) and "localAi" in r["result"]]
    if len(inspections) < 5:
        print(f"{mode}: {len(inspections)} inspections")
        return 1
    typed, closed, typed_keys, closed_keys, chart = inspections[:5]
    for label, seen, text in (("menu", typed, "What is here?"), ("Shift+F10", typed_keys, "Sum it up")):
        ai = seen["localAi"]
        if not ai["open"] or not ai["question"].startswith(text):
            print(f"{mode}: from the menu by {label}: open {ai['open']}, question {ai['question']!r}")
            bad = 1
        if seen["mode"] == "Edit":
            print(f"{mode}: {label}: a cell edit began behind the window")
            bad = 1
    for label, seen in (("menu", closed), ("Shift+F10", closed_keys)):
        if seen["localAi"]["open"]:
            print(f"{mode}: {label}: Escape left the window open")
            bad = 1
    if not chart.get("selectedObject") or chart["selectedObject"].get("kind") != "chart" or chart["mode"] == "Edit":
        print(f"{mode}: the chart: selected {chart.get('selectedObject')}, mode {chart['mode']}")
        bad = 1
    cells = [r["result"] for r in replies[-4:]]
    want = [("E8", "992"), ("A1", "Header"), ("A8", "Name"), ("A2", "")]
    for (name, value), c in zip(want, cells):
        if (c.get("input") or "") != value:
            print(f"{mode}: {name} holds {c.get('input')!r}, not {value!r}")
            bad = 1
    if out_dir:
        os.makedirs(out_dir, exist_ok=True)
        for shot in ("ai_from_menu", "chart_typed", "chart_menu"):
            shutil.copy(f"{work}/{mode}_{shot}.png", f"{out_dir}/hidden_cell_{shot}_{mode}.png")
    return bad


fail = run("light") | run("dark")
print("ok" if not fail else "failed")
sys.exit(fail)
