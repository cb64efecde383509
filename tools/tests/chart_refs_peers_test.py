#!/usr/bin/env python3
"""Chart references follow a row inserted above their data, as other programs read the saved file.

openpyxl writes a sheet Sales (Region and Q1..Q4 in row 1, four regions below) with two charts over
it, their series names written as openpyxl writes them ('Sales'!B1, no "$"). quorvel-run (argument 1)
opens it, inserts a row above row 1, saves, undoes and saves again. Then:

- the chart parts of the first save name the moved cells: each series' name one row down, its values
  and categories rows 3 to 6;
- LibreOffice (UNO) opens that save and reads, for each chart, every series' name cell, the name it
  shows (Q1..Q4), its values range with the numbers, and the categories range with the regions;
- after the undo the second save holds the original references again.

Exit status 77 (skipped) when LibreOffice, openpyxl or UNO is missing.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from office_session import load_hidden, start_office

SKIP = 77
REGIONS = ["North", "South", "East", "West"]
QUARTERS = ["Q1", "Q2", "Q3", "Q4"]
# Each chart: how many quarters it shows.
CHARTS = [4, 2]


def write_workbook(path):
    import openpyxl
    from openpyxl.chart import BarChart, LineChart, Reference
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Sales"
    ws.append(["Region"] + QUARTERS)
    for i, region in enumerate(REGIONS):
        ws.append([region] + [10 * i + q for q in range(1, 5)])
    for kind, anchor, count in zip((BarChart, LineChart), ("G2", "G20"), CHARTS):
        chart = kind()
        chart.add_data(Reference(ws, min_col=2, min_row=1, max_col=1 + count, max_row=5), titles_from_data=True)
        chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
        ws.add_chart(chart, anchor)
    wb.save(path)


def column(i):
    return "BCDE"[i]


def part_references(path):
    """Per chart part (in name order), per series: (name, categories, values) as the part writes them."""
    out = []
    with zipfile.ZipFile(path) as z:
        for name in sorted(n for n in z.namelist() if re.match(r"xl/charts/chart\d+\.xml$", n)):
            xml = z.read(name).decode("utf-8")
            series = []
            for ser in re.findall(r"<c:ser>(.*?)</c:ser>", xml, re.S) or re.findall(r"<ser>(.*?)</ser>", xml, re.S):
                def ref(tag):
                    m = re.search(r"<(?:c:)?%s>.*?<(?:c:)?f>([^<]*)</(?:c:)?f>" % tag, ser, re.S)
                    return m.group(1).replace("'", "").replace("$", "") if m else None
                series.append((ref("tx"), ref("cat"), ref("val")))
            out.append(series)
    return out


def expected_parts(shift):
    return [[("Sales!%s%d" % (column(i), 1 + shift), "Sales!A%d:A%d" % (2 + shift, 5 + shift),
              "Sales!%s%d:%s%d" % (column(i), 2 + shift, column(i), 5 + shift)) for i in range(count)]
            for count in CHARTS]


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
                        found.append({
                            "name_range": label.getSourceRangeRepresentation() if label else None,
                            "name": "".join(str(x) for x in label.getData()) if label else None,
                            "values_range": values.getSourceRangeRepresentation(),
                            "values": [float(x) for x in values.getData()],
                            "categories": categories,
                        })
        out.append(found)
    return out


def main():
    runner = sys.argv[1]
    if shutil.which("soffice") is None:
        print("soffice missing")
        return SKIP
    try:
        import openpyxl  # noqa: F401
        import uno  # noqa: F401
    except ImportError as e:
        print("%s missing" % e.name)
        return SKIP
    work = tempfile.mkdtemp(prefix="chart_refs_peers_")
    proc = None
    problems = []
    try:
        write_workbook(os.path.join(work, "two.xlsx"))
        script = [
            {"id": "file.open", "params": {"path": "two.xlsx"}},
            {"id": "home.insertRows", "params": {"rows": "1:1"}},
            {"id": "file.saveAs", "params": {"path": "inserted.xlsx"}},
            {"id": "edit.undo", "params": {}},
            {"id": "file.saveAs", "params": {"path": "undone.xlsx"}},
        ]
        with open(os.path.join(work, "s.jsonl"), "w") as f:
            for line in script:
                f.write(json.dumps(line) + "\n")
        out = subprocess.run([runner, "s.jsonl"], cwd=work, capture_output=True, text=True, check=True).stdout
        for line, raw in zip(script, out.splitlines()):
            result = json.loads(raw)
            if isinstance(result, dict) and "error" in result:
                problems.append("command failed: %s %s" % (line["id"], result))
        if problems:
            print("\n".join(problems))
            return 1

        for file, shift in (("inserted.xlsx", 1), ("undone.xlsx", 0)):
            got = part_references(os.path.join(work, file))
            if got != expected_parts(shift):
                problems.append("%s: chart parts hold %r, expected %r" % (file, got, expected_parts(shift)))

        proc, _, desktop = start_office(work, "chart_refs_peers")
        doc = load_hidden(desktop, os.path.join(work, "inserted.xlsx"))
        read = office_series(doc)
        doc.close(True)
        if len(read) != len(CHARTS):
            problems.append("LibreOffice finds %d charts, expected %d" % (len(read), len(CHARTS)))
        for k, (found, count) in enumerate(zip(read, CHARTS)):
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
                }
                if s != want:
                    problems.append("chart %d series %d: LibreOffice reads %r, expected %r" % (k + 1, i + 1, s, want))
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        if proc is not None:
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("\n".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
