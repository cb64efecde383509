"""Computes formulas in LibreOffice Calc and Gnumeric as black boxes, for the peer-table make scripts.

openpyxl writes each formula into a cell of a new workbook beside a cell that tells the type of its
value; LibreOffice (soffice --headless --convert-to csv) and Gnumeric (ssconvert --recalc) compute
the workbook and write CSV, and `compute` gives each formula's value as the tests show values:
numbers in general form, texts in double quotes, TRUE and FALSE, error literals.
"""

import csv
import os
import subprocess
import tempfile

import openpyxl

TYPE_TAG = 'IF(ISERROR({c}),"E",IF(ISNUMBER({c}),"N",IF(ISTEXT({c}),"T",IF(ISLOGICAL({c}),"B","?"))))'
FIRST_ROW = 30


def shown(tag, text):
    if tag == "?" and text == "":
        return "<empty>"
    if tag == "E":
        return text
    if tag == "B":
        return text.upper()
    if tag == "T":
        return '"' + text + '"'
    if tag == "N":
        if text.upper() in ("TRUE", "FALSE"):
            return text.upper()
        try:
            x = float(text)
        except ValueError:
            return "<unreadable " + repr(text) + ">"
        return str(int(x)) if x == int(x) and abs(x) < 1e15 else repr(x)
    return "<unreadable " + repr(text) + ">"


def versions():
    lo = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()[1]
    gn = subprocess.run(["ssconvert", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    return lo, gn.split()[-1].strip("'")


def compute(formulas, data=None, placed=None, prepare=None):
    """Values of the formulas in (LibreOffice, Gnumeric) order, each a list. `data` maps cells such
    as "A1" to values; `placed` gives, per formula, the cell it stands in (else its own row);
    `prepare` is called with the workbook before the formulas are written (more sheets, names)."""
    work = tempfile.mkdtemp(prefix="peer-")
    book = openpyxl.Workbook()
    sheet = book.active
    if prepare:
        prepare(book)
    if "A1" not in (data or {}):
        sheet["A1"] = "anchor"  # Gnumeric's CSV starts at the first used column
    for cell, value in (data or {}).items():
        sheet[cell] = value
    where = []
    for k, formula in enumerate(formulas):
        cell = placed[k] if placed and placed[k] else f"X{FIRST_ROW + k}"
        tag = f"Y{FIRST_ROW + k}" if not (placed and placed[k]) else f"AA{FIRST_ROW + k}"
        sheet[cell] = "=" + formula
        sheet[tag] = "=" + TYPE_TAG.format(c=cell)
        where.append((cell, tag))
    source = os.path.join(work, "peer.xlsx")
    book.save(source)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{work}/profile", "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", work, source], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    gnumeric_csv = os.path.join(work, "gnumeric.csv")
    subprocess.run(["ssconvert", "--recalc", source, gnumeric_csv], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    results = []
    for path in (os.path.join(work, "peer.csv"), gnumeric_csv):
        with open(path, newline="", encoding="utf-8", errors="replace") as f:
            rows = list(csv.reader(f))
        values = []
        for cell, tag in where:
            values.append(shown(read(rows, tag), read(rows, cell)))
        results.append(values)
    return results


def read(rows, cell):
    letters = "".join(ch for ch in cell if ch.isalpha())
    number = int("".join(ch for ch in cell if ch.isdigit()))
    col = 0
    for ch in letters:
        col = col * 26 + ord(ch) - ord("A") + 1
    row = rows[number - 1] if number - 1 < len(rows) else []
    return row[col - 1] if col - 1 < len(row) else ""


def cpp(text):
    """A C++ string literal; control characters written as escapes."""
    out = ""
    for ch in text:
        if ch in "\\\"":
            out += "\\" + ch
        elif ord(ch) < 32 or ord(ch) == 127:
            out += '\\x%02x" "' % ord(ch)
        else:
            out += ch
    return '"' + out + '"'


def call_formula(name, args):
    return name + "(" + ",".join("" if a == "_" else a for a in args) + ")"


def choose(rule, lo, gn, formula, gnumeric=True):
    """The expected value and the note naming where it comes from."""
    usable = lambda v: v not in ("#NAME?",) and not v.startswith("<unreadable") and not v.startswith("Err:")
    peers = []
    if usable(lo):
        peers.append(("LibreOffice", lo))
    if gnumeric and usable(gn):
        peers.append(("Gnumeric", gn))
    if rule is not None:
        differ = [f"{p} gives {v}" for p, v in peers if v != rule]
        agree = [p for p, v in peers if v == rule]
        if not differ and agree:
            return rule, " and ".join(agree) + ": " + formula
        note = "rule here"
        if agree:
            note += "; " + " and ".join(agree) + (" agrees" if len(agree) == 1 else " agree")
        if differ:
            note += "; for " + formula + " " + ", ".join(differ)
        return rule, note
    if not peers:
        raise ValueError("no peer computes " + formula + " and the case has no rule value")
    value = peers[0][1]
    note = " and ".join(p for p, v in peers if v == value) + ": " + formula
    others = [f"{p} gives {v}" for p, v in peers if v != value]
    if others:
        note += " (" + ", ".join(others) + ")"
    return value, note
