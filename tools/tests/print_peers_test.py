#!/usr/bin/env python3
"""Our PDF export against LibreOffice's, fixture by fixture.

quorvel-run (argument 1) builds each fixture sheet, saves it as .xlsx and exports it to PDF. LibreOffice
(headless) exports the same .xlsx to PDF. Both files must have the same number of pages, and page by
page the same cell texts (pdftotext, compared as sets of words). qpdf checks our files.

Fixtures: 200 rows (45 rows a Letter page); columns that need two column bands; a print area; title
rows; manual row breaks; A4 landscape; fit to one page wide.

Exit status 77 (skipped) when a peer is missing.
"""

import os
import subprocess
import sys

import office_session as session

# Where the two programs are meant to differ, with the reason; such a fixture checks only what the
# entry leaves.
# None of the fixtures needs one: LibreOffice pages them alike. An entry is the fixture's name and the
# checks it leaves out ("pages", "words").
DIFFERENCES = {}


def cells(rows, cols, prefix=""):
    values = []
    for r in range(1, rows + 1):
        values.append(["%sR%dC%d" % (prefix, r, c) for c in range(1, cols + 1)])
    return values


def col_letter(n):
    s = ""
    while n:
        n, rem = divmod(n - 1, 26)
        s = chr(65 + rem) + s
    return s


def fixtures():
    """(name, commands) for each fixture; each starts from a new workbook."""
    out = []

    def fixture(name, rows, cols, setup, widths=None):
        lines = [{"id": "file.new", "params": {}},
                 {"id": "range.setValues",
                  "params": {"range": "A1:%s%d" % (col_letter(cols), rows), "values": cells(rows, cols)}}]
        if widths:
            lines.append({"id": "home.columnWidth", "params": {"cols": widths[0], "width": widths[1]}})
        if setup:
            lines.append({"id": "pageLayout.pageSetup", "params": setup})
        lines += [{"id": "file.saveAs", "params": {"path": name + ".xlsx"}},
                  {"id": "file.exportPdf", "params": {"path": name + ".ours.pdf"}}]
        out.append((name, lines))

    fixture("rows200", 200, 3, None)
    fixture("two_bands", 30, 14, None, ("A:N", 100))
    fixture("print_area", 120, 6, {"printArea": "B10:D100"})
    fixture("title_rows", 150, 3, {"titleRows": "1:2"})
    fixture("breaks", 100, 3, {"rowBreaks": [21, 61]})
    fixture("a4_landscape", 100, 12, {"paper": "A4", "orientation": "landscape"})
    fixture("fit_wide", 60, 16, {"fitWidth": 1, "fitHeight": 0}, ("A:P", 90))
    return out


def page_count(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    for line in info.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def page_words(pdf, page):
    text = subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-"],
                          capture_output=True, text=True, check=True).stdout
    return set(w for w in text.split() if w.startswith("R"))


def main(work):
    runner = os.path.abspath(sys.argv[1])
    faults = []
    names = []
    for name, lines in fixtures():
        session.run_script(runner, work, lines, name + ".jsonl", strict=True)
        names.append(name)
        check = subprocess.run(["qpdf", "--check", name + ".ours.pdf"], cwd=work, capture_output=True, text=True)
        if check.returncode != 0:
            faults.append("%s: qpdf: %s" % (name, check.stdout[-300:]))
    theirs_dir = os.path.join(work, "theirs")
    session.convert(work, "pdf", [n + ".xlsx" for n in names], theirs_dir, timeout=600)
    for name in names:
        ours = os.path.join(work, name + ".ours.pdf")
        theirs = os.path.join(theirs_dir, name + ".pdf")
        skip = DIFFERENCES.get(name, ())
        ours_pages, theirs_pages = page_count(ours), page_count(theirs)
        if "pages" not in skip and ours_pages != theirs_pages:
            faults.append("%s: %d pages, LibreOffice %d" % (name, ours_pages, theirs_pages))
            continue
        for page in range(1, ours_pages + 1):
            a, b = page_words(ours, page), page_words(theirs, page)
            if "words" not in skip and a != b:
                faults.append("%s page %d: only ours %s; only LibreOffice's %s" %
                              (name, page, sorted(a - b)[:8], sorted(b - a)[:8]))
    return session.report(faults)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "print_peers_", programs=["soffice", "pdfinfo", "pdftotext", "qpdf"]))
