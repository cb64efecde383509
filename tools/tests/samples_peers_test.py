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
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SAMPLES = ("budget", "sales", "grades")


def run_script(runner, work, name, lines, strict=True):
    path = os.path.join(work, name + ".jsonl")
    with open(path, "w") as f:
        for line in lines:
            f.write(json.dumps(line) + "\n")
    out = subprocess.run([runner, path], cwd=work, capture_output=True, text=True, check=True).stdout
    results = [json.loads(line) for line in out.splitlines()]
    for line, result in zip(lines, results):
        if strict and isinstance(result, dict) and "error" in result:
            raise RuntimeError("command failed: %s %s" % (line, result))
    return results


def soffice(work, fmt, sources, outdir):
    profile = os.path.join(work, "lo_profile")
    settings = os.path.join(profile, "user", "registrymodifications.xcu")
    if not os.path.exists(settings):
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w") as f:
            # Recalculate every OOXML file on load, so that the values are LibreOffice's own.
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                    'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
                    '<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" '
                    'oor:op="fuse"><value>0</value></prop></item></oor:items>\n')
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", fmt,
                    "--outdir", outdir] + sources, check=True, capture_output=True, timeout=600)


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
    import openpyxl
    if "budget" in built:
        check_budget(openpyxl, work, faults)
    if "sales" in built:
        check_sales(openpyxl, work, faults)
    if "grades" in built:
        check_grades(openpyxl, work, faults)


def check_budget(openpyxl, work, faults):
    budget = openpyxl.load_workbook(os.path.join(work, "budget.xlsx"))["Budget"]
    if budget["C15"].value != "=SUM(C5:C14)" or budget["F15"].value != "=D15/C15":
        faults.append("budget totals: %r %r" % (budget["C15"].value, budget["F15"].value))
    rules = [rule.type for cf in budget.conditional_formatting for rule in cf.rules]
    if sorted(rules) != ["cellIs", "colorScale"]:
        faults.append("budget rules: %r" % rules)
    if budget.freeze_panes != "A5":
        faults.append("budget frozen at %r" % budget.freeze_panes)


def check_sales(openpyxl, work, faults):
    sales = openpyxl.load_workbook(os.path.join(work, "sales.xlsx"))["Sales"]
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


def check_grades(openpyxl, work, faults):
    grades = openpyxl.load_workbook(os.path.join(work, "grades.xlsx"))["Grades"]
    tables = {name: grades.tables[name].ref for name in grades.tables}
    if tables != {"Grades": "A1:G9"}:
        faults.append("grades tables: %r" % tables)
    rules = sorted(rule.type for cf in grades.conditional_formatting for rule in cf.rules)
    if rules != ["cellIs", "dataBar"]:
        faults.append("grades rules: %r" % rules)


def main():
    runner = os.path.abspath(sys.argv[1])
    keep = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
    for tool in ("soffice", "pdftoppm", "qpdf"):
        if shutil.which(tool) is None:
            print(tool, "missing")
            return SKIP
    try:
        import openpyxl  # noqa: F401
    except ImportError:
        print("openpyxl missing")
        return SKIP
    work = tempfile.mkdtemp(prefix="samples_peers_")
    faults = []
    try:
        built = []
        for name in SAMPLES:
            first = run_script(runner, work, name + "_probe", [{"id": "file.new", "params": {"sample": name}}], False)[0]
            if "error" in first:
                faults.append("%s: %s" % (name, first["error"]))
                continue
            built.append(name)
            run_script(runner, work, name, [
                {"id": "file.new", "params": {"sample": name}},
                {"id": "file.saveAs", "params": {"path": name + ".xlsx"}},
                {"id": "file.exportCsv", "params": {"path": name + ".ours.csv"}},
                {"id": "file.exportPdf", "params": {"path": name + ".ours.pdf"}},
            ])
            check = subprocess.run(["qpdf", "--check", name + ".ours.pdf"], cwd=work, capture_output=True, text=True)
            if check.returncode != 0:
                faults.append("%s: qpdf: %s" % (name, check.stdout[-300:]))
        lo = os.path.join(work, "lo")
        os.makedirs(lo)
        if not built:
            return 1
        xlsx = [os.path.join(work, n + ".xlsx") for n in built]
        soffice(work, "csv:Text - txt - csv (StarCalc):44,34,76,1", xlsx, lo)  # UTF-8, cells as shown
        soffice(work, "pdf", xlsx, lo)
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
        for fault in faults:
            print(fault)
        return 1 if faults else 0
    finally:
        if os.environ.get("QUORVEL_KEEP_PEERS"):
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
