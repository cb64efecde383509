#!/usr/bin/env python3
"""Chart references follow a row inserted above their data, as other programs read the saved file.

openpyxl writes a sheet Sales (Region and Q1..Q4 in row 1, four regions below, a title text in G1)
with two charts over it, their series names written as openpyxl writes them ('Sales'!B1, no "$");
the first chart's title comes from G1 and its first series has error bars whose amounts are the Q2
(plus) and Q3 (minus) cells. quorvel-run (argument 1) opens it, inserts a row above row 1, saves,
undoes and saves again, then deletes column B (the Q1 cells) and saves a third time. Then:

- the chart parts of the first save name the moved cells: each series' name one row down, its values
  and categories rows 3 to 6, the title cell G2 and the error-bar amounts in rows 3 to 6;
- LibreOffice (UNO) opens that save and reads, for each chart, every series' name cell, the name it
  shows (Q1..Q4), its values range with the numbers, and the categories range with the regions; the
  first chart's title text and its first series' error-bar ranges with their numbers;
- after the undo the second save holds the original references again;
- in the third save the Q1 series' name and values read #REF! and keep the text and numbers their
  cells showed (openpyxl reads the caches), the other series name the cells one column left, and
  LibreOffice reads those (it leaves out a series whose reference is lost, as it does for other
  producers' files).

Exit status 77 (skipped) when LibreOffice, openpyxl or UNO is missing.
"""

import os
import re
import sys
import zipfile

import office_session as session
REGIONS = ["North", "South", "East", "West"]
QUARTERS = ["Q1", "Q2", "Q3", "Q4"]
# Each chart: how many quarters it shows.
CHARTS = [4, 2]
TITLE = "Sales by quarter"


def write_workbook(path):
    import openpyxl
    from openpyxl.chart import BarChart, LineChart, Reference
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    from openpyxl.chart.data_source import NumDataSource, NumRef, StrRef
    from openpyxl.chart.error_bar import ErrorBars
    from openpyxl.chart.text import Text
    from openpyxl.chart.title import Title
    ws.append(["Region"] + QUARTERS)
    for i, region in enumerate(REGIONS):
        ws.append([region] + [10 * i + q for q in range(1, 5)])
    ws["G1"] = TITLE
    for kind, anchor, count in zip((BarChart, LineChart), ("H2", "H20"), CHARTS):
        chart = kind()
        chart.add_data(Reference(ws, min_col=2, min_row=1, max_col=1 + count, max_row=5), titles_from_data=True)
        chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
        if kind is BarChart:
            chart.title = Title(tx=Text(strRef=StrRef("'Sales'!$G$1")))
            chart.series[0].errBars = ErrorBars(
                errDir="y", errBarType="both", errValType="cust",
                plus=NumDataSource(numRef=NumRef(f="'Sales'!$C$2:$C$5")),
                minus=NumDataSource(numRef=NumRef(f="'Sales'!$D$2:$D$5")))
        ws.add_chart(chart, anchor)
    wb.save(path)


def column(i):
    return "BCDE"[i]


def chart_parts(path):
    with zipfile.ZipFile(path) as z:
        return [z.read(name).decode("utf-8")
                for name in sorted(n for n in z.namelist() if re.match(r"xl/charts/chart\d+\.xml$", n))]


def first_formula(tag, xml):
    m = re.search(r"<(?:c:)?%s>.*?<(?:c:)?f>([^<]*)</(?:c:)?f>" % tag, xml, re.S)
    return m.group(1).replace("'", "").replace("$", "") if m else None


def part_references(path):
    """Per chart part (in name order): the title cell, then per series (name, categories, values,
    error-bar plus and minus amounts) as the part writes them."""
    out = []
    for xml in chart_parts(path):
        series = []
        for ser in re.findall(r"<c:ser>(.*?)</c:ser>", xml, re.S) or re.findall(r"<ser>(.*?)</ser>", xml, re.S):
            series.append(tuple(first_formula(tag, ser) for tag in ("tx", "cat", "val", "plus", "minus")))
        out.append((first_formula("title", xml.split("plotArea")[0]), series))
    return out


def expected_parts(shift):
    def bars(k, i, tag_col):
        return "Sales!%s%d:%s%d" % (tag_col, 2 + shift, tag_col, 5 + shift) if k == 0 and i == 0 else None
    return [("Sales!G%d" % (1 + shift) if k == 0 else None,
             [("Sales!%s%d" % (column(i), 1 + shift), "Sales!A%d:A%d" % (2 + shift, 5 + shift),
               "Sales!%s%d:%s%d" % (column(i), 2 + shift, column(i), 5 + shift), bars(k, i, "C"), bars(k, i, "D"))
              for i in range(count)])
            for k, count in enumerate(CHARTS)]


def deleted_column_references():
    """The third save: column B deleted after the undo, so Q1's cells are gone and Q2..Q4 moved left."""
    out = []
    for k, count in enumerate(CHARTS):
        series = []
        for i in range(count):
            if i == 0:
                series.append(("#REF!", "Sales!A2:A5", "#REF!", "Sales!B2:B5" if k == 0 else None,
                               "Sales!C2:C5" if k == 0 else None))
            else:
                series.append(("Sales!%s1" % column(i - 1), "Sales!A2:A5", "Sales!%s2:%s5" % (column(i - 1), column(i - 1)),
                               None, None))
        out.append(("Sales!F1" if k == 0 else None, series))
    return out


def kept_caches(path):
    """Per chart, the name text and the numbers openpyxl reads from the caches of the first series."""
    ws = session.read_sheet(path, "Sales")
    out = []
    for chart in ws._charts:
        s = chart.series[0]
        name = [p.v for p in s.tx.strRef.strCache.pt] if s.tx.strRef.strCache else None
        values = [float(p.v) for p in s.val.numRef.numCache.pt] if s.val.numRef.numCache else None
        out.append((name, values))
    return out


def office_series(doc):
    """Per chart object of the first sheet, per series: name range, name shown, values range, values,
    categories range and categories, as LibreOffice reads them."""
    sheet = doc.Sheets.getByIndex(0)
    charts = sheet.getCharts()
    out = []
    for k in range(charts.getCount()):
        model = charts.getByIndex(k).getEmbeddedObject()
        diagram = model.getFirstDiagram()
        found = []
        for system in diagram.getCoordinateSystems():
            categories = None
            try:
                scale = system.getAxisByDimension(0, 0).getScaleData()
                if scale.Categories is not None:
                    seq = scale.Categories.getValues()
                    categories = (seq.getSourceRangeRepresentation(), list(seq.getData()))
            except Exception:
                pass
            for chart_type in system.getChartTypes():
                for series in chart_type.getDataSeries():
                    for pair in series.getDataSequences():
                        values = pair.getValues()
                        if values is None or values.Role != "values-y":
                            continue
                        label = pair.getLabel()
                        bars = None
                        error_y = series.getPropertyValue("ErrorBarY")
                        if error_y is not None and error_y.getDataSequences():
                            bars = sorted((seq.getValues().Role, seq.getValues().getSourceRangeRepresentation(),
                                           [float(x) for x in seq.getValues().getData()])
                                          for seq in error_y.getDataSequences())
                        found.append({
                            "name_range": label.getSourceRangeRepresentation() if label else None,
                            "name": "".join(str(x) for x in label.getData()) if label else None,
                            "values_range": values.getSourceRangeRepresentation(),
                            "values": [float(x) for x in values.getData()],
                            "categories": categories,
                            "error_bars": bars,
                        })
        title = model.getTitleObject() if model.HasMainTitle else None
        out.append(("".join(x.getString() for x in title.getText()) if title else None, found))
    return out


def main(work):
    runner = sys.argv[1]
    problems = []
    write_workbook(os.path.join(work, "two.xlsx"))
    script = [
        {"id": "file.open", "params": {"path": "two.xlsx"}},
        {"id": "home.insertRows", "params": {"rows": "1:1"}},
        {"id": "file.saveAs", "params": {"path": "inserted.xlsx"}},
        {"id": "edit.undo", "params": {}},
        {"id": "file.saveAs", "params": {"path": "undone.xlsx"}},
        {"id": "home.deleteColumns", "params": {"cols": "B:B"}},
        {"id": "file.saveAs", "params": {"path": "deleted.xlsx"}},
    ]
    problems += session.command_failures(script, session.run_script(runner, work, script))
    if problems:
        print("\n".join(problems))
        return 1

    for file, shift in (("inserted.xlsx", 1), ("undone.xlsx", 0)):
        got = part_references(os.path.join(work, file))
        if got != expected_parts(shift):
            problems.append("%s: chart parts hold %r, expected %r" % (file, got, expected_parts(shift)))
    got = part_references(os.path.join(work, "deleted.xlsx"))
    if got != deleted_column_references():
        problems.append("deleted.xlsx: chart parts hold %r, expected %r" % (got, deleted_column_references()))
    want_kept = [(["Q1"], [float(10 * r + 1) for r in range(4)])] * len(CHARTS)
    if kept_caches(os.path.join(work, "deleted.xlsx")) != want_kept:
        problems.append("deleted.xlsx: the lost series keep %r, expected %r"
                        % (kept_caches(os.path.join(work, "deleted.xlsx")), want_kept))

    with session.Office(work, "chart_refs_peers") as office:
        doc = office.open(os.path.join(work, "inserted.xlsx"))
        read = office_series(doc)
        doc.close(True)
        doc = office.open(os.path.join(work, "deleted.xlsx"))
        read_deleted = office_series(doc)
        doc.close(True)
    if len(read) != len(CHARTS):
        problems.append("LibreOffice finds %d charts, expected %d" % (len(read), len(CHARTS)))
    if read and read[0][0] != TITLE:
        problems.append("LibreOffice reads the first chart's title %r, expected %r" % (read[0][0], TITLE))
    for k, ((_, found), count) in enumerate(zip(read, CHARTS)):
        if len(found) != count:
            problems.append("chart %d: LibreOffice reads %d series, expected %d" % (k + 1, len(found), count))
            continue
        for i, s in enumerate(found):
            want = {
                "name_range": "$Sales.%s2" % column(i),  # relative, as openpyxl wrote it
                "name": QUARTERS[i],
                "values_range": "$Sales.$%s$3:$%s$6" % (column(i), column(i)),
                "values": [float(10 * r + i + 1) for r in range(4)],
                "categories": ("$Sales.$A$3:$A$6", REGIONS),
                "error_bars": None,
            }
            if k == 0 and i == 0:
                want["error_bars"] = [
                    ("error-bars-y-negative", "$Sales.$D$3:$D$6", [float(10 * r + 3) for r in range(4)]),
                    ("error-bars-y-positive", "$Sales.$C$3:$C$6", [float(10 * r + 2) for r in range(4)])]
            if s != want:
                problems.append("chart %d series %d: LibreOffice reads %r, expected %r" % (k + 1, i + 1, s, want))
    for k, ((_, found), count) in enumerate(zip(read_deleted, CHARTS)):
        kept = [s for s in found if s["name"] in QUARTERS[1:]]
        want = [{"name_range": "$Sales.%s1" % column(i - 1), "name": QUARTERS[i],
                 "values_range": "$Sales.$%s$2:$%s$5" % (column(i - 1), column(i - 1)),
                 "values": [float(10 * r + i + 1) for r in range(4)],
                 "categories": ("$Sales.$A$2:$A$5", REGIONS), "error_bars": None} for i in range(1, count)]
        if kept != want:
            problems.append("deleted.xlsx chart %d: LibreOffice reads %r, expected %r" % (k + 1, kept, want))
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "chart_refs_peers_", programs=["soffice"], modules=["openpyxl", "uno"]))
