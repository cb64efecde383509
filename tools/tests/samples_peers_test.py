#!/usr/bin/env python3
"""The three sample workbooks against LibreOffice and openpyxl.

quorvel-run (argument 1) opens each sample with file.new, saves it as .xlsx, exports its CSV and its
PDF. LibreOffice (headless, recalculating every OOXML file on load) converts the .xlsx to CSV: every
cell it shows must equal ours (texts exactly; numbers after their currency signs, group separators,
padding and percent signs are read). openpyxl reads the tables, the total row, the rules and the note
back. LibreOffice's PDF of each .xlsx is written beside ours, with a 72-dpi picture of each page, in
the folder given as argument 2, to look at side by side. qpdf checks our PDFs.

Exit status 77 (skipped) when a peer is missing.
"""

import csv
import os
import shutil
import subprocess
import sys

import office_session as session
SAMPLES = ("budget", "sales", "grades")


def read_csv(path):
    """The rows of a CSV file without its empty leading rows and columns: LibreOffice writes a sheet from
    A1, we write it from the first used cell."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    while rows and not any(cell.strip() for cell in rows[0]):
        rows.pop(0)
    while rows and all(not row or not row[0].strip() for row in rows):
        rows = [row[1:] for row in rows]
    return rows


def normal(text):
    """A shown number as a number (currency, separators, padding, percent and accounting brackets read);
    any other text as itself."""
    t = text.strip().replace("$", "").replace(",", "").replace(" ", "").replace("\u00a0", "")
    negative = t.startswith("(") and t.endswith(")")
    if negative:
        t = t[1:-1]
    percent = t.endswith("%")
    if percent:
        t = t[:-1]
    if t == "-":
        return 0.0
    try:
        v = float(t)
    except ValueError:
        return text.strip()
    if negative:
        v = -v
    return v / 100 if percent else v


def compare_csv(name, ours, theirs, faults):
    rows = max(len(ours), len(theirs))
    for r in range(rows):
        a = ours[r] if r < len(ours) else []
        b = theirs[r] if r < len(theirs) else []
        for c in range(max(len(a), len(b))):
            x = a[c] if c < len(a) else ""
            y = b[c] if c < len(b) else ""
            nx, ny = normal(x), normal(y)
            same = nx == ny
            if isinstance(nx, float) and isinstance(ny, float):
                same = abs(nx - ny) <= 1e-9 * max(1.0, abs(nx)) or abs(nx - ny) < 0.0051
            if not same:
                faults.append("%s %s%d: ours %r, LibreOffice %r" % (name, chr(65 + c), r + 1, x, y))


def check_openpyxl(work, built, faults):
    if "budget" in built:
        check_budget(work, faults)
    if "sales" in built:
        check_sales(work, faults)
    if "grades" in built:
        check_grades(work, faults)


def check_budget(work, faults):
    budget = session.read_sheet(os.path.join(work, "budget.xlsx"), "Budget")
    if budget["C15"].value != "=SUM(C5:C14)" or budget["F15"].value != "=D15/C15":
        faults.append("budget totals: %r %r" % (budget["C15"].value, budget["F15"].value))
    rules = [rule.type for cf in budget.conditional_formatting for rule in cf.rules]
    if sorted(rules) != ["cellIs", "colorScale"]:
        faults.append("budget rules: %r" % rules)
    if budget.freeze_panes != "A5":
        faults.append("budget frozen at %r" % budget.freeze_panes)


def check_sales(work, faults):
    sales = session.read_sheet(os.path.join(work, "sales.xlsx"), "Sales")
    tables = {name: sales.tables[name] for name in sales.tables}
    if list(tables) != ["Sales"] or tables["Sales"].ref != "B4:I11":
        faults.append("sales tables: %r" % {n: t.ref for n, t in tables.items()})
    else:
        columns = [(c.name, c.totalsRowFunction) for c in tables["Sales"].tableColumns]
        want = [("Region", None), ("Q1", "sum"), ("Q2", "sum"), ("Q3", "sum"), ("Q4", "sum"), ("Total", "sum"),
                ("Growth", "average"), ("Trend", None)]
        if columns != want:
            faults.append("sales total row: %r" % columns)
    if not str(sales["C11"].value).startswith("=SUBTOTAL(109,"):
        faults.append("sales C11: %r" % sales["C11"].value)
    note = sales["H4"].comment
    if note is None or "Q4 vs Q1 growth for each region." not in note.text:
        faults.append("sales note: %r" % (note.text if note else None))
    rules = sorted(rule.type for cf in sales.conditional_formatting for rule in cf.rules)
    if rules != ["dataBar", "iconSet"]:
        faults.append("sales rules: %r" % rules)


def check_grades(work, faults):
    grades = session.read_sheet(os.path.join(work, "grades.xlsx"), "Grades")
    tables = {name: grades.tables[name].ref for name in grades.tables}
    if tables != {"Grades": "A1:G9"}:
        faults.append("grades tables: %r" % tables)
    rules = sorted(rule.type for cf in grades.conditional_formatting for rule in cf.rules)
    if rules != ["cellIs", "dataBar"]:
        faults.append("grades rules: %r" % rules)


def main(work):
    runner = os.path.abspath(sys.argv[1])
    keep = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    faults = []
    built = []
    for name in SAMPLES:
        first = session.run_script(runner, work, [{"id": "file.new", "params": {"sample": name}}],
                                   name + "_probe.jsonl")[0]
        if "error" in first:
            faults.append("%s: %s" % (name, first["error"]))
            continue
        built.append(name)
        session.run_script(runner, work, [
            {"id": "file.new", "params": {"sample": name}},
            {"id": "file.saveAs", "params": {"path": name + ".xlsx"}},
            {"id": "file.exportCsv", "params": {"path": name + ".ours.csv"}},
            {"id": "file.exportPdf", "params": {"path": name + ".ours.pdf"}},
        ], name + ".jsonl", strict=True)
        check = subprocess.run(["qpdf", "--check", name + ".ours.pdf"], cwd=work, capture_output=True, text=True)
        if check.returncode != 0:
            faults.append("%s: qpdf: %s" % (name, check.stdout[-300:]))
    lo = os.path.join(work, "lo")
    if not built:
        return 1
    xlsx = [n + ".xlsx" for n in built]
    # UTF-8, cells as shown; recalculated on load, so that the values are LibreOffice's own.
    session.convert(work, "csv:Text - txt - csv (StarCalc):44,34,76,1", xlsx, lo, recalc=True, timeout=600)
    session.convert(work, "pdf", xlsx, lo, recalc=True, timeout=600)
    for name in built:
        compare_csv(name, read_csv(os.path.join(work, name + ".ours.csv")), read_csv(os.path.join(lo, name + ".csv")),
                    faults)
    check_openpyxl(work, built, faults)
    if keep:
        os.makedirs(keep, exist_ok=True)
        for name in built:
            for source, target in ((os.path.join(work, name + ".ours.pdf"), name + ".ours.pdf"),
                                   (os.path.join(lo, name + ".pdf"), name + ".libreoffice.pdf"),
                                   (os.path.join(work, name + ".xlsx"), name + ".xlsx")):
                shutil.copy(source, os.path.join(keep, target))
                if target.endswith(".pdf"):
                    subprocess.run(["pdftoppm", "-r", "72", "-png", os.path.join(keep, target),
                                    os.path.join(keep, target[:-4])], check=True)
    return session.report(faults)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "samples_peers_", programs=["soffice", "pdftoppm", "qpdf"], modules=["openpyxl"]))
