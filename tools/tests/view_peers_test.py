#!/usr/bin/env python3
"""Page setup and view settings survive LibreOffice, and LibreOffice prints them.

quorvel-run (argument 1) fills a small sheet and sets landscape, A4, wide margins with a left margin of
0.2, scale 80 fitted to 1 page wide, print area B2:D9, print titles 1:2 and A:A, breaks at C7, the
right footer "Page &[Page] of &[Pages]", a first-page header with differentFirst, printed gridlines,
zoom 150 and panes frozen at B2, and saves ours.xlsx. Then:

- LibreOffice (headless) rewrites ours.xlsx into another folder; openpyxl reads every setting back from
  that file;
- our reader opens LibreOffice's file: the engine reports the freeze, the zoom and the header and
  footer texts, and its own save of what it read carries every setting again (read by openpyxl);
- LibreOffice's PDF export of ours.xlsx has A4 landscape pages (pdfinfo) and "Page 1 of" in its text
  (pdftotext).

Exit status 77 (skipped) when a peer is missing.
"""

import os
import re
import shutil
import subprocess
import sys

import office_session as session


# Fields that LibreOffice does not carry through its own .xlsx export, with the reason; they are not
# checked in its file (they are still checked in ours).
LIBREOFFICE_DROPS = {
    # A headless conversion has no window, so LibreOffice writes its default view (zoom 100, no panes)
    # for any workbook, also one that openpyxl wrote; the engine's reader is checked on ours.xlsx.
    "zoom": "a headless conversion writes the default view",
    "freeze": "a headless conversion writes the default view",
    # LibreOffice folds the footer into the page body and writes the bottom margin back from its own
    # footer height (0.847 for 1 inch with a 0.5 footer margin), also for openpyxl's files.
    "bottom margin": "recomputed from LibreOffice's footer height",
    # LibreOffice keeps one scaling mode: with fit-to-page on it writes the default scale of 100 (and
    # our reader, reading 100, saves no scale at all).
    "scale": "only the fit-to-page mode is kept",
}


def script():
    lines = [{"id": "file.new", "params": {}}]
    for row in range(1, 31):
        for col in "ABCDEFGH":
            lines.append({"id": "cell.set", "params": {"cell": "%s%d" % (col, row), "value": "%s%d" % (col, row)}})
    lines += [
        {"id": "pageLayout.orientation", "params": {"orientation": "landscape"}},
        {"id": "pageLayout.size", "params": {"paper": "A4"}},
        {"id": "pageLayout.margins", "params": {"preset": "wide", "left": 0.2}},
        {"id": "pageLayout.scaleToFit", "params": {"scale": 80, "width": 1, "height": 0}},
        {"id": "pageLayout.printArea", "params": {"range": "B2:D9"}},
        {"id": "pageLayout.printTitles", "params": {"rows": "1:2", "cols": "A:A"}},
        {"id": "pageLayout.breaks", "params": {"cell": "C7"}},
        {"id": "pageLayout.headerFooter",
         "params": {"part": "footer", "section": "right", "text": "Page &[Page] of &[Pages]"}},
        {"id": "pageLayout.headerFooter",
         "params": {"page": "first", "part": "header", "text": "First page", "differentFirst": True,
                    "firstFooter": "&RPage &P of &N"}},
        {"id": "pageLayout.printGridlines", "params": {"on": True}},
        {"id": "view.zoom", "params": {"percent": 150}},
        {"id": "view.freezePanes", "params": {"cell": "B2"}},
        {"id": "file.saveAs", "params": {"path": "ours.xlsx"}},
    ]
    return lines


def check_settings(path, skip=()):
    """The settings of the script as openpyxl reads them from the file; a list of faults."""
    ws = session.read_sheet(path, 0)
    faults = []

    def expect(what, got, want):
        if what in skip:
            return
        if got != want:
            faults.append("%s: %s: got %r, want %r" % (os.path.relpath(path, os.path.dirname(os.path.dirname(path))), what, got, want))

    setup = ws.page_setup
    expect("orientation", setup.orientation, "landscape")
    expect("paper", str(setup.paperSize), "9")  # A4
    margins = ws.page_margins
    expect("margins", [round(float(m), 3) for m in
                       (margins.left, margins.right, margins.top, margins.header, margins.footer)],
           [0.2, 1.0, 1.0, 0.5, 0.5])
    expect("bottom margin", round(float(margins.bottom), 3), 1.0)
    expect("scale", str(setup.scale), "80")
    expect("fit to page", bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage), True)
    expect("fit width", str(setup.fitToWidth), "1")
    expect("fit height", str(setup.fitToHeight), "0")
    area = str(ws.print_area).strip("[]").replace("'", "")
    expect("print area", area.split("!")[-1], "$B$2:$D$9")
    expect("title rows", ws.print_title_rows, "$1:$2")
    expect("title columns", ws.print_title_cols, "$A:$A")
    expect("row breaks", [b.id for b in ws.row_breaks.brk], [6])
    expect("column breaks", [b.id for b in ws.col_breaks.brk], [2])
    hf = ws.HeaderFooter
    expect("footer", (hf.oddFooter.left.text, hf.oddFooter.center.text, hf.oddFooter.right.text),
           (None, None, "Page &P of &N"))
    expect("first header", hf.firstHeader.center.text, "First page")
    expect("first footer", hf.firstFooter.right.text, "Page &P of &N")
    expect("different first", bool(hf.differentFirst), True)
    expect("print gridlines", bool(ws.print_options.gridLines), True)
    view = ws.sheet_view
    expect("zoom", view.zoomScale, 150)
    expect("freeze", ws.freeze_panes, "B2")
    return faults


def main(work):
    runner = os.path.abspath(sys.argv[1])

    faults = []
    session.run_script(runner, work, script(), strict=True)
    ours = os.path.join(work, "ours.xlsx")
    faults += check_settings(ours)

    theirs = session.convert(work, "xlsx", [ours], "converted", timeout=240)[0]
    faults += check_settings(theirs, skip=LIBREOFFICE_DROPS)

    # Our reader on our file (the view) and on LibreOffice's (the page setup).
    shutil.copy(theirs, os.path.join(work, "theirs.xlsx"))
    results = session.run_script(runner, work, [
        {"id": "file.open", "params": {"path": "ours.xlsx"}},
        {"id": "document.inspect", "params": {}},
        {"id": "file.open", "params": {"path": "theirs.xlsx"}},
        {"id": "pageLayout.headerFooter", "params": {}},
        {"id": "file.saveAs", "params": {"path": "again.xlsx"}},
    ], strict=True)
    sheet = results[1]["sheets"][0]
    if sheet.get("freeze") != [1, 1]:
        faults.append("our reader: freeze %r" % sheet.get("freeze"))
    if sheet.get("zoom") != 150:
        faults.append("our reader: zoom %r" % sheet.get("zoom"))
    hf = results[3]
    if hf["footer"] != "&RPage &P of &N" or hf["firstFooter"] != "&RPage &P of &N":
        faults.append("our reader: footer %r" % hf["footer"])
    if "First page" not in hf["firstHeader"] or not hf["differentFirst"]:
        faults.append("our reader: first header %r, differentFirst %r" % (hf["firstHeader"], hf["differentFirst"]))
    faults += check_settings(os.path.join(work, "again.xlsx"), skip=LIBREOFFICE_DROPS)

    # LibreOffice prints our file on A4 landscape with the footer.
    pdf = session.convert(work, "pdf", [ours], "pdf", timeout=240)[0]
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    if not size or abs(float(size.group(1)) - 841.89) > 1 or abs(float(size.group(2)) - 595.28) > 1:
        faults.append("pdf page size: %s" % (size.group(0) if size else info))
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, check=True).stdout
    if "Page 1 of" not in text:
        faults.append("pdf text has no 'Page 1 of': %r" % text[:300])

    return session.report(faults)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "view_peers_", programs=["soffice", "pdfinfo", "pdftotext"], modules=["openpyxl"]))
