#!/usr/bin/env python3
"""Pivot parts through us and LibreOffice.

openpyxl writes a source sheet; LibreOffice (headless, through its UNO API) builds two DataPilot
tables on it (rows by columns with Sum of Sales; a row field, a page field and two data fields with
Average and Count) and saves the workbook as .xlsx: those files are the fixtures. quorvel-run
(argument 1) opens the fixture and saves it, opens our copy and saves it again. Then:
- our copy's pivot cache and table parts are byte for byte those of the second save;
- openpyxl loads our copy and parses every pivot cache and table (`ws._pivots`);
- LibreOffice opens our copy and finds the same DataPilot tables as in its own file: the same source
  range, the same row, column, page and data fields with the same functions, and after a refresh of
  both the same report: the same labels and the same numbers. Not their places: our cache lists items
  in the order first met (LibreOffice sorts them), and LibreOffice shows two data fields of a table
  that does not place them (no field -2 in the file) down the rows, while the file format (and we)
  put them across the columns (so the grand-total captions, which follow that, are not compared).
Exit status 77 (skipped) when a peer is missing.
"""

import os
import random
import sys
import zipfile

import office_session as session

HEADERS = ["Region", "Quarter", "Product", "Sales", "Qty"]


def make_source(path):
    import openpyxl
    rng = random.Random(73)
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(HEADERS)
    for _ in range(300):
        ws.append([rng.choice(["East", "West", "North", "South"]), rng.choice(["Q1", "Q2", "Q3", "Q4"]),
                   "P%d" % rng.randrange(12), round(rng.uniform(1, 500), 2), rng.randrange(1, 40)])
    wb.save(path)


def build_pivots(doc):
    import uno
    from com.sun.star.table import CellRangeAddress, CellAddress
    orient = lambda n: uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", n)
    func = lambda n: uno.Enum("com.sun.star.sheet.GeneralFunction", n)
    sheets = doc.Sheets
    src = sheets.getByIndex(0)
    used = src.createCursor()
    used.gotoEndOfUsedArea(False)
    area = CellRangeAddress()
    area.Sheet, area.StartColumn, area.StartRow = 0, 0, 0
    area.EndColumn, area.EndRow = used.RangeAddress.EndColumn, used.RangeAddress.EndRow
    layouts = [
        ("Report", {"ROW": ["Region"], "COLUMN": ["Quarter"], "DATA": [("Sales", "SUM")]}),
        ("Detail", {"ROW": ["Product"], "PAGE": ["Region"], "DATA": [("Qty", "AVERAGE"), ("Sales", "COUNT")]}),
    ]
    for n, (name, layout) in enumerate(layouts):
        sheets.insertNewByName(name, sheets.Count)
        tables = src.getDataPilotTables()
        desc = tables.createDataPilotDescriptor()
        desc.setSourceRange(area)
        fields = desc.getDataPilotFields()
        for kind in ("ROW", "COLUMN", "PAGE"):
            for f in layout.get(kind, []):
                fields.getByIndex(HEADERS.index(f)).Orientation = orient(kind)
        for f, fn in layout["DATA"]:
            field = fields.getByIndex(HEADERS.index(f))
            field.Orientation = orient("DATA")
            field.Function = func(fn)
        at = CellAddress()
        at.Sheet, at.Column, at.Row = sheets.Count - 1, 0, 4
        tables.insertNewByName("DataPilot%d" % (n + 1), at, desc)


def describe(doc):
    """Every DataPilot of the document: its sheet, source range, fields and report after a refresh."""
    out = []
    sheets = doc.Sheets
    for i in range(sheets.Count):
        sheet = sheets.getByIndex(i)
        tables = sheet.getDataPilotTables()
        for name in tables.getElementNames():
            dp = tables.getByName(name)
            r = dp.getSourceRange()
            entry = {"sheet": sheet.Name, "source": [r.Sheet, r.StartColumn, r.StartRow, r.EndColumn, r.EndRow]}
            for kind, get in (("rows", dp.getRowFields), ("columns", dp.getColumnFields),
                              ("pages", dp.getPageFields)):
                entry[kind] = [f.getName() for f in (get().getByIndex(k) for k in range(get().Count))
                               if f.getName() != "Data"]
            data = dp.getDataFields()
            entry["data"] = sorted(
                (data.getByIndex(k).SourceName if hasattr(data.getByIndex(k), "SourceName") else data.getByIndex(k).getName(),
                 data.getByIndex(k).Function.value) for k in range(data.Count))
            dp.refresh()
            o = dp.getOutputRange()
            cells = sheet.getCellRangeByPosition(o.StartColumn, o.StartRow, o.EndColumn, o.EndRow)
            grid = cells.getDataArray()
            # Grand-total captions follow the data fields' orientation ("Total Result" across,
            # "Total Average - Qty" down), so they are not compared.
            entry["report"] = {"labels": sorted({v for row in grid for v in row
                                                 if isinstance(v, str) and not v.startswith("Total ")}),
                               "numbers": sorted(round(v, 9) for row in grid for v in row if isinstance(v, float))}
            out.append(entry)
    out.sort(key=lambda e: (e["sheet"], e["rows"], e["columns"]))
    return out


def pivot_parts(path):
    with zipfile.ZipFile(path) as z:
        return {n: z.read(n) for n in z.namelist() if n.startswith(("xl/pivotCache/", "xl/pivotTables/"))}


def main(work):
    if len(sys.argv) < 2:
        print("usage: pivot_parts_peers_test.py QUORVEL_RUN")
        return 2
    runner = sys.argv[1]
    failures = []
    make_source(os.path.join(work, "source.xlsx"))
    with session.Office(work, "pivot_parts_peers") as office:
        doc = office.open(os.path.join(work, "source.xlsx"))
        build_pivots(doc)
        office.store(doc, os.path.join(work, "lo.xlsx"), "Calc MS Excel 2007 XML")
        doc.close(True)
        doc = office.open(os.path.join(work, "lo.xlsx"))
        theirs = describe(doc)
        doc.close(True)

        script = [{"id": "file.open", "params": {"path": "lo.xlsx"}},
                  {"id": "file.saveAs", "params": {"path": "ours.xlsx"}},
                  {"id": "file.open", "params": {"path": "ours.xlsx"}},
                  {"id": "file.saveAs", "params": {"path": "again.xlsx"}}]
        for line, result in zip(script, session.run_script(runner, work, script)):
            if isinstance(result, dict) and "error" in result:
                print("command failed:", line, result)
                return 1
            for w in (result.get("warnings") or []) if isinstance(result, dict) else []:
                if "PivotTable" in w:
                    failures.append(f"{line['params']['path']}: {w}")

        ours_parts = pivot_parts(os.path.join(work, "ours.xlsx"))
        again_parts = pivot_parts(os.path.join(work, "again.xlsx"))
        if not ours_parts:
            failures.append("our copy has no pivot parts")
        if ours_parts != again_parts:
            failures.append("pivot parts differ after a second save: " +
                            ", ".join(sorted(set(ours_parts) ^ set(again_parts)) or
                                      [n for n in ours_parts if ours_parts[n] != again_parts.get(n)]))

        book = session.read_book(os.path.join(work, "ours.xlsx"))
        parsed = 0
        for ws in book.worksheets:
            for p in ws._pivots:
                if p.cache is None or not p.cache.cacheFields or p.location is None:
                    failures.append(f"openpyxl: {ws.title}: pivot {p.name} without cache or location")
                parsed += 1
        if parsed != len(theirs):
            failures.append(f"openpyxl parsed {parsed} pivot tables, LibreOffice made {len(theirs)}")

        doc = office.open(os.path.join(work, "ours.xlsx"))
        mine = describe(doc)
        doc.close(True)
    if len(mine) != len(theirs):
        failures.append(f"LibreOffice finds {len(mine)} DataPilot tables in our copy, {len(theirs)} in its own")
    for a, b in zip(theirs, mine):
        for key in ("sheet", "source", "rows", "columns", "pages", "data", "report"):
            if a[key] != b[key]:
                failures.append(f"{a['sheet']}: {key}: LibreOffice's {a[key]!r:.300} ours {b[key]!r:.300}")
    return session.report(failures)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "pivot_parts_peers_",
                              programs=["soffice"], modules=["openpyxl", "uno"], keep_if=lambda status: status != 0))
