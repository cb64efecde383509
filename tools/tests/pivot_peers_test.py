#!/usr/bin/env python3
"""Pivot reports against LibreOffice's DataPilot, opened headless through its UNO API.

openpyxl writes a random source .xlsx (Region, Product and Quarter texts with a few blank regions,
Sales numbers with texts and blanks among them). For each layout (the eleven summary functions over
one row field by a column field; two row fields; show-as percent of the grand, row and column total
and the running total) pivot-dump (argument 1) prints our report in tabular layout, LibreOffice builds
the same DataPilot on the same file, and every total is compared by its item path (row items, column
items) within 1e-9 relative. LibreOffice's "Total Result" is our "Grand Total", its "X Result" our
"X Total" and its "(empty)" our "(blank)".

Differences decided on purpose, so not compared:
- cells whose result is an error on our side (#DIV/0! of an average or deviation over no numbers):
  LibreOffice shows an empty cell or its own error text there;
- LibreOffice's DataPilot has no rank, so Rank is checked by the C++ tests only;
- a running total on the grand-total line is the plain grand total here and empty there, and an
  intersection without source rows is a blank cell here where LibreOffice carries the running total
  into it.

Then pivot-dump writes one report into a new sheet of the workbook: LibreOffice's CSV of that sheet
equals our grid, and openpyxl finds the header and grand-total rows bold and the header filled.

With quorvel-run (argument 2), the same comparison runs on PivotTables made and changed by commands:
a script opens the source, creates a PivotTable beside it and changes it (fields added and moved,
value settings, item filters, sorting, date grouping, layouts, grand totals, subtotals, a refresh
after the source was edited), reads the report back and saves the workbook; LibreOffice opens the
saved file and builds the same DataPilot on its source. Our "Qtr1" is LibreOffice's "Q1".
Exit status 77 (skipped) when a peer is missing.
"""

import csv
import datetime
import json
import os
import random
import subprocess
import sys

import office_session as session

FUNCTIONS = [("Sum", "SUM"), ("Count", "COUNT"), ("Average", "AVERAGE"), ("Max", "MAX"), ("Min", "MIN"),
             ("Product", "PRODUCT"), ("CountNumbers", "COUNTNUMS"), ("StdDev", "STDEV"), ("StdDevP", "STDEVP"),
             ("Var", "VAR"), ("VarP", "VARP")]
SHOW_AS = [("PercentOfGrandTotal", "TOTAL_PERCENTAGE"), ("PercentOfRowTotal", "ROW_PERCENTAGE"),
           ("PercentOfColumnTotal", "COLUMN_PERCENTAGE"), ("RunningTotal", "RUNNING_TOTAL")]
HEADERS = ["Region", "Product", "Quarter", "Sales", "Date"]
ROWS = 400


def make_source(path):
    import openpyxl
    rng = random.Random(70)
    days = random.Random(71)  # a sequence of its own, so the other columns stay as they were
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(HEADERS)
    for _ in range(ROWS):
        region = rng.choice(["East", "West", "North", "South", None] if rng.random() < 0.05 else
                            ["East", "West", "North", "South"])
        kind = rng.random()
        sales = (rng.randint(-5000, 20000) / 4.0 if kind < 0.8 else
                 (rng.choice(["n/a", "tbd"]) if kind < 0.9 else None))
        day = datetime.date(2024, 1, 1) + datetime.timedelta(days=days.randrange(600))
        ws.append([region, rng.choice(["A", "B", "C"]), rng.choice(["Q1", "Q2", "Q3", "Q4"]), sales, day])
    wb.save(path)


def norm_label(v):
    if v in ("(empty)",):
        return "(blank)"
    if isinstance(v, float):
        return ("%.15g" % v)
    if isinstance(v, str) and len(v) == 4 and v.startswith("Qtr") and v[3] in "1234":
        return "Q" + v[3]
    return v


def ours(dump, book, layout, out=None):
    args = [dump, book, json.dumps(layout)] + ([out] if out else [])
    r = subprocess.run(args, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        raise SystemExit("pivot-dump failed: " + r.stderr)
    return json.loads(r.stdout)


def our_totals(report, rows, columns):
    """{(row path, column path): value} of a tabular report with one value field."""
    grid, kinds = report["grid"], report["kinds"]
    header_rows = [i for i, k in enumerate(kinds) if k == 4]
    level_row = grid[header_rows[-1]] if columns else None
    body = [i for i, k in enumerate(kinds) if k in (0, 1, 6, 7)]
    r = len(rows)
    col_keys = []
    for c in range(r, len(grid[0])):
        if not columns:
            col_keys.append(())
            continue
        label = level_row[c]
        col_keys.append(() if label == "Grand Total" else (norm_label(label),))
    totals = {}
    carried = [None] * r
    for i in body:
        line = grid[i]
        path = None
        if kinds[i] == 7:
            path = ()
        else:
            for l in range(r):
                v = line[l]
                if v is None:
                    continue
                if kinds[i] == 6 and isinstance(v, str) and v.endswith(" Total") and l < r - 1:
                    path = tuple(carried[:l]) + (norm_label(v[:-len(" Total")]),)
                    break
                carried[l] = norm_label(v)
                for m in range(l + 1, r):
                    carried[m] = None
            if path is None:
                path = tuple(carried)
        for c, key in enumerate(col_keys):
            totals[(path, key)] = line[r + c]
    return totals


def lo_totals(array, rows, columns):
    r = len(rows)
    header = next(i for i, row in enumerate(array) if row[0] == rows[0])
    col_keys = []
    for c in range(r, len(array[header])):
        label = array[header][c]
        if not columns:
            col_keys.append(())
        else:
            col_keys.append(() if label == "Total Result" else (norm_label(label),))
    totals = {}
    carried = [None] * r
    for row in array[header + 1:]:
        path = None
        if row[0] == "Total Result":
            path = ()
        else:
            for l in range(r):
                v = row[l]
                if v == "":
                    continue
                if isinstance(v, str) and v.endswith(" Result") and l < r - 1:
                    path = tuple(carried[:l]) + (norm_label(v[:-len(" Result")]),)
                    break
                carried[l] = norm_label(v)
            if path is None:
                path = tuple(carried)
        for c, key in enumerate(col_keys):
            totals[(path, key)] = row[r + c]
    return totals


def lo_pivot(doc, index, rows, columns, function, reference=None):
    import uno
    from com.sun.star.table import CellRangeAddress, CellAddress
    sheets = doc.Sheets
    name = "Out%d" % index
    sheets.insertNewByName(name, sheets.Count)
    out_index = sheets.Count - 1
    src = sheets.getByIndex(0)
    used = src.createCursor()
    used.gotoEndOfUsedArea(False)
    area = CellRangeAddress()
    area.Sheet, area.StartColumn, area.StartRow = 0, 0, 0
    area.EndColumn, area.EndRow = used.RangeAddress.EndColumn, used.RangeAddress.EndRow
    tables = src.getDataPilotTables()
    desc = tables.createDataPilotDescriptor()
    desc.setSourceRange(area)
    fields = desc.getDataPilotFields()
    orient = lambda n: uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", n)
    for n, f in enumerate(rows):
        field = fields.getByIndex(HEADERS.index(f))
        field.Orientation = orient("ROW")
        if n < len(rows) - 1:
            field.Subtotals = (uno.Enum("com.sun.star.sheet.GeneralFunction", "AUTO"),)
    for f in columns:
        fields.getByIndex(HEADERS.index(f)).Orientation = orient("COLUMN")
    data = fields.getByIndex(HEADERS.index("Sales"))
    data.Orientation = orient("DATA")
    data.Function = uno.Enum("com.sun.star.sheet.GeneralFunction", function)
    if reference:
        ref = uno.createUnoStruct("com.sun.star.sheet.DataPilotFieldReference")
        ref.ReferenceType = uno.getConstantByName("com.sun.star.sheet.DataPilotFieldReferenceType." + reference)
        ref.ReferenceField = rows[0]
        ref.ReferenceItemType = uno.getConstantByName("com.sun.star.sheet.DataPilotFieldReferenceItemType.NAMED")
        data.Reference = ref
    at = CellAddress()
    at.Sheet, at.Column, at.Row = out_index, 0, 0
    tables.insertNewByName("DP%d" % index, at, desc)
    dp = sheets.getByIndex(out_index).getDataPilotTables().getByName("DP%d" % index)
    r = dp.getOutputRange()
    cells = sheets.getByIndex(out_index).getCellRangeByPosition(r.StartColumn, r.StartRow, r.EndColumn, r.EndRow)
    return [list(row) for row in cells.getDataArray()]


def command_cases():
    """(label, commands after the creation, LibreOffice settings) of the PivotTables made by commands.
    Every PivotTable starts as rows Region, Sum of Sales beside the source, at Data!H3 (Sales holds
    texts too, so the sum is asked for by name)."""
    tabular = {"id": "pivot.reportLayout", "params": {"layout": "tabular"}}
    add = lambda field, area: {"id": "pivot.addField", "params": {"field": field, "area": area}}
    group = lambda by: [add("Date", "columns"), {"id": "pivot.group", "params": {"field": "Date", "by": by}}, tabular]
    return [
        ("average by product, filtered, sorted desc",
         [add("Product", "rows"), {"id": "pivot.moveField", "params": {"field": "Product", "from": "rows", "to": "columns"}},
          {"id": "pivot.valueSettings", "params": {"index": 0, "func": "average"}},
          {"id": "pivot.filter", "params": {"field": "Region", "selected": ["East", "West", "North"]}},
          {"id": "pivot.sort", "params": {"field": "Region", "order": "desc"}}, tabular],
         {"rows": ["Region"], "columns": ["Product"], "function": "AVERAGE", "hidden": {"Region": ["South", "(empty)"]}}),
        ("percent of grand total by quarter",
         [add("Quarter", "columns"), {"id": "pivot.valueSettings", "params": {"field": "Sum of Sales", "showAs": "percentOfGrandTotal"}},
          tabular],
         {"rows": ["Region"], "columns": ["Quarter"], "reference": "TOTAL_PERCENTAGE"}),
        ("dates grouped by months", group("months"), {"rows": ["Region"], "columns": ["Date"], "group": "MONTHS"}),
        ("dates grouped by quarters", group("quarters"), {"rows": ["Region"], "columns": ["Date"], "group": "QUARTERS"}),
        ("dates grouped by years", group("years"), {"rows": ["Region"], "columns": ["Date"], "group": "YEARS"}),
        ("tabular, two row fields", [add("Product", "rows"), tabular], {"rows": ["Region", "Product"]}),
        ("outline, two row fields",
         [add("Product", "rows"), {"id": "pivot.layout", "params": {"layout": "outline"}}], {"rows": ["Region", "Product"]}),
        ("grand totals off on rows",
         [add("Quarter", "columns"), {"id": "pivot.grandTotals", "params": {"rows": False}}, tabular],
         {"rows": ["Region"], "columns": ["Quarter"], "column_grand": False}),
        ("grand totals off on columns",
         [add("Quarter", "columns"), {"id": "pivot.grandTotals", "params": {"mode": "rows"}}, tabular],
         {"rows": ["Region"], "columns": ["Quarter"], "row_grand": False}),
        ("subtotals off",
         [add("Product", "rows"), {"id": "pivot.subtotals", "params": {"mode": "none"}}, tabular],
         {"rows": ["Region", "Product"], "subtotals": False}),
        ("refresh after source edits",
         [add("Quarter", "columns"), tabular,
          {"id": "range.setValues", "params": {"range": "A2:D5", "values": [["South", "A", "Q1", 1000],
                                                                           ["Central", "B", "Q2", 2000],
                                                                           ["West", "A", "Q3", "n/a"],
                                                                           ["East", "C", "Q5", 7]]}},
          {"id": "pivot.refresh", "params": {"pivot": "Peer"}}],
         {"rows": ["Region"], "columns": ["Quarter"]}),
    ]


def our_command_report(run, book, tmp, index, commands):
    """Our PivotTable after the commands, as (values grid of its report, saved workbook path)."""
    saved = os.path.join(tmp, "commands%d.xlsx" % index)
    script = [{"id": "file.open", "params": {"path": book}},
              {"id": "insert.pivotTable", "params": {"source": "Data!A1:E%d" % (ROWS + 1), "destination": "Data!H3",
                                                    "name": "Peer", "rows": ["Region"],
                                                    "values": [{"field": "Sales", "func": "sum"}]}}]
    script += commands
    script += [{"id": "sheet.read", "params": {"sheet": "Data", "range": "H1:AZ200"}},
               {"id": "file.saveAs", "params": {"path": saved}}]
    outputs = session.run_script(run, tmp, script, "commands%d.jsonl" % index, strict=True, timeout=300)
    report_range = next(o["range"] for o in reversed(outputs[:-2]) if isinstance(o, dict) and "range" in o)
    first, last = report_range.split(":")
    col = lambda a1: sum((ord(ch) - 64) * 26 ** i for i, ch in enumerate(reversed("".join(c for c in a1 if c.isalpha()))))
    row = lambda a1: int("".join(c for c in a1 if c.isdigit()))
    values = outputs[-2]["values"]
    top, left = row(first) - 1, col(first) - col("H")
    grid = [line[left:left + col(last) - col(first) + 1] for line in values[top:row(last)]]
    return grid, saved


def our_grid_totals(grid, rows, columns):
    """{(row path, column path): value} of a tabular or outline report read from its cells."""
    r = len(rows)
    header = next(i for i, line in enumerate(grid) if line[0] == rows[0])
    col_keys = []
    for c in range(r, len(grid[header])):
        label = grid[header][c]
        col_keys.append(() if not columns or label == "Grand Total" else (norm_label(label),))
    totals = {}
    carried = [None] * r
    for line in grid[header + 1:]:
        if all(v is None for v in line):
            continue
        path = None
        if line[0] == "Grand Total":
            path = ()
        else:
            for l in range(r):
                v = line[l]
                if v is None:
                    continue
                if isinstance(v, str) and v.endswith(" Total") and l < r - 1:
                    path = tuple(carried[:l]) + (norm_label(v[:-len(" Total")]),)
                    break
                carried[l] = norm_label(v)
                for m in range(l + 1, r):
                    carried[m] = None
            if path is None:
                path = tuple(carried)
                while path and path[-1] is None:
                    path = path[:-1]
        for c, key in enumerate(col_keys):
            totals[(path, key)] = line[r + c]
    return totals


def lo_command_pivot(doc, index, shape):
    import uno
    from com.sun.star.table import CellRangeAddress, CellAddress
    sheets = doc.Sheets
    name = "Cmd%d" % index
    sheets.insertNewByName(name, sheets.Count)
    out_index = sheets.Count - 1
    src_index = next(i for i in range(sheets.Count) if sheets.getByIndex(i).Name == "Data")
    area = CellRangeAddress()
    area.Sheet, area.StartColumn, area.StartRow, area.EndColumn, area.EndRow = src_index, 0, 0, len(HEADERS) - 1, ROWS
    tables = sheets.getByIndex(src_index).getDataPilotTables()
    desc = tables.createDataPilotDescriptor()
    desc.setSourceRange(area)
    desc.ColumnGrand = shape.get("column_grand", True)
    desc.RowGrand = shape.get("row_grand", True)
    fields = desc.getDataPilotFields()
    orient = lambda n: uno.Enum("com.sun.star.sheet.DataPilotFieldOrientation", n)
    func = lambda n: uno.Enum("com.sun.star.sheet.GeneralFunction", n)
    for n, f in enumerate(shape["rows"]):
        field = fields.getByIndex(HEADERS.index(f))
        field.Orientation = orient("ROW")
        if n < len(shape["rows"]) - 1:
            field.Subtotals = (func("AUTO"),) if shape.get("subtotals", True) else (func("NONE"),)
    for f in shape.get("columns", []):
        fields.getByIndex(HEADERS.index(f)).Orientation = orient("COLUMN")
    data = fields.getByIndex(HEADERS.index("Sales"))
    data.Orientation = orient("DATA")
    data.Function = func(shape.get("function", "SUM"))
    if shape.get("reference"):
        ref = uno.createUnoStruct("com.sun.star.sheet.DataPilotFieldReference")
        ref.ReferenceType = uno.getConstantByName("com.sun.star.sheet.DataPilotFieldReferenceType." + shape["reference"])
        data.Reference = ref
    at = CellAddress()
    at.Sheet, at.Column, at.Row = out_index, 0, 0
    tables.insertNewByName("CMD%d" % index, at, desc)
    dp = sheets.getByIndex(out_index).getDataPilotTables().getByName("CMD%d" % index)
    live = dp.getDataPilotFields()
    for f, items in shape.get("hidden", {}).items():
        field_items = live.getByName(f).getItems()
        for k in range(field_items.getCount()):
            item = field_items.getByIndex(k)
            if item.Name in items or (item.Name == "" and "(empty)" in items):
                item.IsHidden = True
    if shape.get("group"):
        info = uno.createUnoStruct("com.sun.star.sheet.DataPilotFieldGroupInfo")
        info.HasAutoStart, info.HasAutoEnd, info.HasDateValues = True, True, True
        info.GroupBy = uno.getConstantByName("com.sun.star.sheet.DataPilotFieldGroupBy." + shape["group"])
        live.getByName("Date").createDateGroup(info)
    r = dp.getOutputRange()
    cells = sheets.getByIndex(r.Sheet).getCellRangeByPosition(r.StartColumn, r.StartRow, r.EndColumn, r.EndRow)
    return [list(row) for row in cells.getDataArray()]


def compare_totals(label, mine, theirs, failures, skip_running=False):
    compared = 0
    for key, want in theirs.items():
        got = mine.get(key, "missing")
        if isinstance(got, dict):
            continue  # an error of ours: see the module text
        if skip_running and (key[0] == () or got is None):
            continue  # see the module text
        if want == "" and got is None:
            compared += 1
            continue
        if isinstance(want, float) and isinstance(got, (int, float)) and close_enough(got, want):
            compared += 1
            continue
        failures.append("%s %s: ours %r, LibreOffice %r" % (label, key, got, want))
    for key in mine:
        if key not in theirs:
            failures.append("%s %s: only ours" % (label, key))
    return compared


def close_enough(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))


def main(tmp):
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: pivot_peers_test.py PIVOT_DUMP [QUORVEL_RUN]")
        return 2
    dump = sys.argv[1]
    run = sys.argv[2] if len(sys.argv) > 2 and os.access(sys.argv[2], os.X_OK) else None
    compared_commands = 0
    failures = []
    book = os.path.join(tmp, "source.xlsx")
    make_source(book)
    cases = [(["Region"], ["Quarter"], ours_f, lo_f, None, None) for ours_f, lo_f in FUNCTIONS]
    cases += [(["Region", "Product"], [], "Sum", "SUM", None, None),
              (["Region", "Product"], [], "Count", "COUNT", None, None)]
    cases += [(["Region"], ["Quarter"], "Sum", "SUM", ours_s, lo_s) for ours_s, lo_s in SHOW_AS]
    compared = 0
    with session.Office(tmp, "pivot_peers") as office:
        doc = office.open(book)
        for i, (rows, columns, func, lo_func, show, lo_show) in enumerate(cases):
            layout = {"source": "Data!A1:D%d" % (ROWS + 1), "rows": rows, "columns": columns, "layout": "Tabular",
                      "values": [{"field": "Sales", "func": func, "showAs": show or "Normal"}]}
            mine = our_totals(ours(dump, book, layout), rows, columns)
            theirs = lo_totals(lo_pivot(doc, i, rows, columns, lo_func, lo_show), rows, columns)
            label = "%s %s/%s %s" % (func, "+".join(rows), "+".join(columns), show or "")
            compared += compare_totals(label, mine, theirs, failures, skip_running=show == "RunningTotal")
        doc.close(True)
        if run is not None:
            for i, (label, commands, shape) in enumerate(command_cases()):
                grid, saved = our_command_report(run, book, tmp, i, commands)
                mine = our_grid_totals(grid, shape["rows"], shape.get("columns", []))
                saved_doc = office.open(saved)
                try:
                    array = lo_command_pivot(saved_doc, i, shape)
                finally:
                    saved_doc.close(True)
                theirs = lo_totals(array, shape["rows"], shape.get("columns", []))
                got = compare_totals("commands: " + label, mine, theirs, failures)
                if got == 0:
                    failures.append("commands: %s: nothing compared" % label)
                compared_commands += got

    # A written report: LibreOffice's CSV of it equals the grid; openpyxl sees the styles.
    written = os.path.join(tmp, "report.xlsx")
    layout = {"source": "Data!A1:D%d" % (ROWS + 1), "rows": ["Region", "Product"], "layout": "Compact",
              "values": [{"field": "Sales", "func": "Sum", "name": "Sum of Sales"}]}
    grid = ours(dump, book, layout, written)
    session.convert(tmp, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,2", [written],
                    tmp, check=False)
    csv_path = next((os.path.join(tmp, n) for n in os.listdir(tmp) if n.startswith("report") and n.endswith(".csv")), None)
    if csv_path is None:
        failures.append("LibreOffice wrote no CSV of the report sheet")
    else:
        with open(csv_path, newline="", encoding="utf-8") as f:
            lines = list(csv.reader(f))
        for r, row in enumerate(grid["grid"]):
            for c, v in enumerate(row):
                cell = lines[r][c] if r < len(lines) and c < len(lines[r]) else ""
                if v is None:
                    ok = cell == ""
                elif isinstance(v, (int, float)):
                    try:
                        ok = close_enough(float(cell), v)
                    except ValueError:
                        ok = False
                else:
                    ok = cell == v
                if not ok:
                    failures.append("CSV %d,%d: ours %r, LibreOffice %r" % (r, c, v, cell))
    ws = session.read_sheet(written, "Report")
    last = len(grid["grid"])
    if not ws.cell(1, 1).font.b or ws.cell(1, 1).fill.fill_type != "solid":
        failures.append("openpyxl: the header row is not bold and filled")
    if not ws.cell(last, 1).font.b or ws.cell(last, 1).value != "Grand Total":
        failures.append("openpyxl: the grand-total row is not bold")
    if not ws.cell(2, 1).font.b:
        failures.append("openpyxl: the first group row is not bold")
    if ws.cell(3, 1).font.b:
        failures.append("openpyxl: an item row is bold")
    for f in failures[:40]:
        print(f)
    if failures:
        print("%d differences" % len(failures))
        return 1
    print("pivot peers: %d totals agree with LibreOffice, %d of them of PivotTables made by commands"
          % (compared + compared_commands, compared_commands))
    return 0


if __name__ == "__main__":
    sys.exit(session.run_test(main, "pivot_peers_", programs=["soffice"], modules=["uno", "openpyxl"]))
