#!/usr/bin/python3
"""The binary workbook readers against LibreOffice, cell by cell.

.xls: every fixtures/xls_*.xls (written by LibreOffice and Gnumeric from make_xls_sources.py) is read
with `quorvel-run --read-xls`; LibreOffice converts the same file to .xlsx and openpyxl reads its
values and formulas. Ours must equal them in every cell: numbers within 1e-12 relative, texts,
booleans and errors exactly, formula texts after spaces are dropped and letters upper-cased.

.xlsb: the builder (xlsx_binary_samples) writes XLSB packages; LibreOffice imports each through its
XLSB filter and writes every sheet as CSV; ours (`quorvel-run --read-xlsb`) must give the same cells.

Usage: binary_peers_test.py QUORVEL_RUN BINARY_SAMPLES   (exit 77 when LibreOffice or openpyxl is missing)
"""
import csv
import datetime
import glob
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ERRORS = {"Null": "#NULL!", "Div0": "#DIV/0!", "Value": "#VALUE!", "Ref": "#REF!", "Name": "#NAME?",
          "Num": "#NUM!", "NA": "#N/A", "GettingData": "#GETTING_DATA"}


def skip(why):
    print("skipped:", why)
    sys.exit(77)


if shutil.which("soffice") is None:
    skip("soffice is not installed")
try:
    import openpyxl
except ImportError:
    skip("openpyxl is not installed")

run, samples = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="quorvel_binary_peers_")
profile = "-env:UserInstallation=file://" + os.path.join(work, "profile")
failures = []


def soffice(*args):
    subprocess.run(["soffice", "--headless", profile, *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)


def ours(mode, path):
    out = subprocess.run([run, mode, path], capture_output=True, text=True, timeout=300)
    data = json.loads(out.stdout)
    if "error" in data:
        raise RuntimeError(f"{path}: {data['error']}")
    return data


def our_cells(sheet):
    """(row, col) -> (value, formula text or None), 0-based."""
    cells = {}
    for band in sheet["cells"]["bands"].values():
        for row, cols in band["rows"].items():
            for col, cell in cols.items():
                cells[(int(row), int(col))] = (cell["value"], cell["formula"]["text"] if cell["formula"] else None)
    return cells


def plain(value):
    t = value["t"]
    if t == "Empty":
        return None
    if t == "Error":
        return ERRORS.get(value["v"], value["v"])
    return value["v"]


def same(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return a is b or a == b and type(a) is type(b)
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or abs(a - b) <= 1e-12 * max(abs(a), abs(b))
    return a == b


def norm_formula(text):
    if text is None:
        return None
    text = text.lstrip("=").replace(" ", "").upper()
    # LibreOffice writes the constants TRUE and FALSE as calls of the functions.
    return text.replace("TRUE()", "TRUE").replace("FALSE()", "FALSE")


def serial(value, epoch):
    if isinstance(value, datetime.datetime):
        delta = value - epoch
    elif isinstance(value, datetime.date):
        delta = datetime.datetime(value.year, value.month, value.day) - epoch
    elif isinstance(value, datetime.time):
        return (value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6) / 86400
    else:
        return value
    days = delta.days + delta.seconds / 86400 + delta.microseconds / 86400e6
    # Serials of the 1900 system count the day that never was (29 February 1900).
    if epoch.year < 1904 and days >= 60:
        days += 1
    return days


def check_xls(path):
    name = os.path.basename(path)
    data = ours("--read-xls", path)
    soffice("--convert-to", "xlsx", "--outdir", work, path)
    converted = os.path.join(work, os.path.splitext(name)[0] + ".xlsx")
    values = openpyxl.load_workbook(converted, data_only=True)
    formulas = openpyxl.load_workbook(converted, data_only=False)
    epoch = datetime.datetime(1904, 1, 1) if values.epoch.year == 1904 else datetime.datetime(1899, 12, 31)
    sheets = {s["name"]: s for s in data["workbook"]["sheets"]}
    compared = 0
    for ws in values.worksheets:
        if ws.title not in sheets:
            failures.append(f"{name}: sheet {ws.title} missing")
            continue
        mine = our_cells(sheets[ws.title])
        fws = formulas[ws.title]
        seen = set()
        for row in ws.iter_rows():
            for c in row:
                want = serial(c.value, epoch)
                if isinstance(want, str) and want == "":
                    want = None
                f = fws.cell(row=c.row, column=c.column).value
                want_formula = f if isinstance(f, str) and f.startswith("=") else None
                key = (c.row - 1, c.column - 1)
                got_value, got_formula = mine.get(key, ({"t": "Empty"}, None))
                got = plain(got_value)
                if got == "":
                    got = None
                if want is None and got is None and want_formula is None and got_formula is None:
                    continue
                seen.add(key)
                compared += 1
                if not same(got, want):
                    failures.append(f"{name} {ws.title}!{c.coordinate}: value {got!r}, LibreOffice {want!r}")
                # LibreOffice keeps a boolean constant as the formula TRUE() or FALSE().
                lo_bool = norm_formula(want_formula) in ("TRUE", "FALSE") and got_formula is None and isinstance(got, bool)
                if not lo_bool and norm_formula(got_formula) != norm_formula(want_formula):
                    failures.append(f"{name} {ws.title}!{c.coordinate}: formula {got_formula!r}, LibreOffice {want_formula!r}")
        for key, (value, formula) in mine.items():
            if key not in seen and (plain(value) not in (None, "") or formula):
                failures.append(f"{name} {ws.title}: cell {key} only in ours: {plain(value)!r} {formula!r}")
    print(f"{name}: {compared} cells compared")


def check_xlsb(path):
    name = os.path.basename(path)
    data = ours("--read-xlsb", path)
    out = os.path.join(work, "csv_" + os.path.splitext(name)[0])
    os.makedirs(out)
    soffice("--infilter=Calc MS Excel 2007 Binary", "--convert-to",
            "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", "--outdir", out, path)
    compared = 0
    for sheet in data["workbook"]["sheets"]:
        files = glob.glob(os.path.join(out, f"*-{sheet['name']}.csv"))
        if not files:
            failures.append(f"{name}: LibreOffice wrote no CSV for sheet {sheet['name']}")
            continue
        with open(files[0], newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        mine = our_cells(sheet)
        for r, row in enumerate(rows):
            for c, text in enumerate(row):
                got = plain(mine.get((r, c), ({"t": "Empty"}, None))[0])
                compared += 1
                if got is None:
                    ok = text == ""
                elif isinstance(got, bool):
                    # A formula's boolean result shows as 1 or 0 in LibreOffice without a boolean format.
                    ok = text in (("TRUE", "1") if got else ("FALSE", "0"))
                elif isinstance(got, (int, float)):
                    try:
                        ok = same(float(text), float(got))
                    except ValueError:
                        ok = False
                else:
                    ok = text == got
                if not ok:
                    failures.append(f"{name} {sheet['name']} ({r},{c}): ours {got!r}, LibreOffice {text!r}")
        for (r, c), (value, _) in mine.items():
            if r >= len(rows) or c >= len(rows[r]):
                failures.append(f"{name} {sheet['name']} ({r},{c}): only in ours")
    print(f"{name}: {compared} cells compared")


try:
    for path in sorted(glob.glob(os.path.join(HERE, "fixtures", "xls_*.xls"))):
        check_xls(path)
    subprocess.run([samples, work], check=True)
    for path in sorted(glob.glob(os.path.join(work, "xlsb_fixtures", "*.xlsb"))):
        check_xlsb(path)
finally:
    shutil.rmtree(work, ignore_errors=True)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
