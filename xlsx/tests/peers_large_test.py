#!/usr/bin/env python3
"""Other programs read a workbook whose parts are many megabytes, as the XLSX writer writes it.

The sample tool (argument 1) writes large.xlsx and large.csv (the values a reader should find) with
--large. openpyxl reads the file directly and LibreOffice (headless) converts it to CSV; both must
give every value of large.csv. Exit status 77 (skipped) when a peer is missing.
"""

import csv
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def same(want, got):
    if want == got:
        return True
    try:
        return float(want) == float(got)
    except (TypeError, ValueError):
        return False


def compare(label, expected, rows, problems):
    if len(rows) != len(expected):
        problems.append(f"{label}: {len(rows)} rows, expected {len(expected)}")
    for r, (want_row, got_row) in enumerate(zip(expected, rows), start=1):
        if len(got_row) != len(want_row):
            problems.append(f"{label} row {r}: {len(got_row)} cells, expected {len(want_row)}")
        for c, (want, got) in enumerate(zip(want_row, got_row)):
            if not same(want, got):
                problems.append(f"{label} row {r} column {c + 1}: {got!r}, expected {want!r}")
        if len(problems) > 20:
            return


def main():
    if len(sys.argv) != 2:
        print("usage: peers_large_test.py SAMPLE_TOOL")
        return 2
    try:
        import openpyxl
    except ImportError:
        print("skipped: missing openpyxl")
        return SKIP
    if shutil.which("soffice") is None:
        print("skipped: missing soffice")
        return SKIP
    problems = []
    work = tempfile.mkdtemp(prefix="quorvel-peers-large-")
    try:
        made = subprocess.run([sys.argv[1], "--large", work], capture_output=True, text=True, timeout=600)
        if made.returncode != 0:
            print("FAIL: sample tool failed:", made.stderr)
            return 1
        path = os.path.join(work, "large.xlsx")
        expected = list(csv.reader(open(os.path.join(work, "large.csv"), encoding="utf-8", newline="")))

        book = openpyxl.load_workbook(path, read_only=True, data_only=True)
        rows = [["" if v is None else v for v in row] for row in book["Data"].iter_rows(values_only=True)]
        book.close()
        compare("openpyxl", expected, rows, problems)

        profile = "file://" + os.path.join(work, "lo-profile")
        csv_dir = os.path.join(work, "lo-csv")
        res = subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to",
                              "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", csv_dir, path],
                             capture_output=True, text=True, timeout=600)
        lo_csv = os.path.join(csv_dir, "large.csv")
        if not os.path.exists(lo_csv):
            problems.append(f"LibreOffice wrote no CSV: {res.stdout} {res.stderr}")
        else:
            compare("LibreOffice", expected, list(csv.reader(open(lo_csv, encoding="utf-8", newline=""))), problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        for p in problems:
            print("FAIL:", p)
        return 1
    print("LibreOffice and openpyxl read the large sample back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
