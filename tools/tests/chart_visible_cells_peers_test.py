#!/usr/bin/env python3
"""A chart over a filtered list prints the rows the filter shows, as other programs draw it.

openpyxl writes a list of twelve regions' amounts filtered to East (four rows shown) with a column
chart of the amounts, once saying "plot visible cells only" and once not. quorvel-run (argument 1)
opens each, exports it as PDF and saves it as .xlsx; LibreOffice (headless, through UNO) exports the
same openpyxl files as PDF. Then:

- the bars on our PDF pages (runs of the series colour along the row above the axis) are 4 for the
  chart of visible cells and 12 for the chart of every cell, as on LibreOffice's pages;
- our saved chart part says `plotVisOnly` 1 and 0, and openpyxl reads the flag back the same.

Exit status 77 (skipped) when LibreOffice, pdftoppm, openpyxl or PIL is missing.
"""

import glob
import os
import re
import subprocess
import sys
import zipfile

import office_session as session
from office_session import cmd

BOOK = """
import openpyxl, sys
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Budget'
ws.append(['Region', 'Amount'])
regions = ['East', 'West', 'North', 'East', 'South', 'West', 'East', 'North', 'South', 'West', 'East', 'North']
for i, r in enumerate(regions):
    ws.append([r, 10 + 5 * i])
ws.auto_filter.ref = 'A1:B13'
ws.auto_filter.add_filter_column(0, ['East'])
for i, r in enumerate(regions):
    ws.row_dimensions[i + 2].hidden = r != 'East'
c = BarChart()
c.add_data(Reference(ws, min_col=2, min_row=2, max_row=13))
c.set_categories(Reference(ws, min_col=1, min_row=2, max_row=13))
c.legend = None
c.visible_cells_only = sys.argv[2] == '1'
c.width = 10; c.height = 7
ws.add_chart(c, 'D2')
wb.save(sys.argv[1])
"""


def bars_on_pages(pdf, work):
    """The bars of the chart in a PDF: on each page the most runs of the series colour (#4F81BD, as
    openpyxl's chart style gives it) along one row of pixels, added over the pages."""
    from PIL import Image
    stem = os.path.join(work, os.path.basename(pdf) + "-page")
    subprocess.run(["pdftoppm", "-r", "96", "-png", pdf, stem], check=True)
    total = 0
    for png in sorted(glob.glob(stem + "*.png")):
        im = Image.open(png).convert("RGB")
        w, h = im.size
        px = im.load()
        most = 0
        for y in range(h):
            runs, prev = 0, False
            for x in range(w):
                p = px[x, y]
                bar = abs(p[0] - 79) < 30 and abs(p[1] - 129) < 30 and abs(p[2] - 189) < 30
                runs += bar and not prev
                prev = bar
            most = max(most, runs)
        total += most
    return total


def office_pdfs(work, books):
    """LibreOffice's PDF of each book, beside it ("name.lo.pdf")."""
    out = []
    with session.Office(work, "chart_visible_cells") as office:
        for book in books:
            doc = office.open(book)
            pdf = book[:-len(".xlsx")] + ".lo.pdf"
            office.store(doc, pdf, "calc_pdf_Export")
            doc.close(True)
            out.append(pdf)
    return out


def main(work):
    runner = os.path.abspath(sys.argv[1])
    failures = []
    cases = [("visible", "1", 4, "1", True), ("every", "0", 12, "0", False)]
    books = []
    for name, flag, _, _, _ in cases:
        book = os.path.join(work, name + ".xlsx")
        subprocess.run([sys.executable, "-c", BOOK, book, flag], check=True)
        books.append(book)
    lines = []
    for book in books:
        stem = book[:-len(".xlsx")]
        lines += [cmd("file.open", path=book), cmd("file.saveAs", path=stem + ".ours.pdf"),
                  cmd("file.saveAs", path=stem + ".ours.xlsx")]
    answers = session.run_script(runner, work, lines, timeout=300)
    failures += ["quorvel-run: %s" % failed for failed in session.command_failures(lines, answers)]
    lo = office_pdfs(work, books)
    for (name, _, bars, part_flag, read_flag), book, lo_pdf in zip(cases, books, lo):
        stem = book[:-len(".xlsx")]
        ours = bars_on_pages(stem + ".ours.pdf", work)
        theirs = bars_on_pages(lo_pdf, work)
        if ours != bars or theirs != bars:
            failures.append(f"{name}: {ours} bars on our pages, {theirs} on LibreOffice's, {bars} expected")
        part = zipfile.ZipFile(stem + ".ours.xlsx").read("xl/charts/chart1.xml").decode()
        flags = re.findall(r'<c:plotVisOnly val="(\d)"/>', part)
        if flags != [part_flag]:
            failures.append(f"{name}: the saved part says plotVisOnly {flags}")
        chart = session.read_book(stem + ".ours.xlsx")["Budget"]._charts[0]
        if chart.visible_cells_only != read_flag:
            failures.append(f"{name}: openpyxl reads visible_cells_only {chart.visible_cells_only}")
    return session.report(failures)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "chart_visible_cells_", programs=["soffice", "pdftoppm"],
                              modules=["PIL", "openpyxl", "uno"]))
