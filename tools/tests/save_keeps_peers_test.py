#!/usr/bin/env python3
"""What a save keeps, checked by a new process of ours, openpyxl and LibreOffice.

quorvel-run (argument 1) sets a list rule typed as a list of items, a one-item list and date rules
with typed bounds, inserts an icon, and charts a block whose columns it then deletes; it saves .xlsx.

- a second quorvel-run opens the file: "East" passes the list rule, "Mars" is refused, "OK" passes the
  one-item list, an earlier date is refused and a later one passes; it saves the file again, and the
  chart's cached points are those of the first save;
- openpyxl reads the list as a quoted list and the icon as a picture at the icon's cell;
- LibreOffice's validation of the list holds the four items;
- an openpyxl workbook with a table named T1 and a chart sheet: ours computes =SUM(T1[V]); its .xlsx
  save names the table and the formula alike and LibreOffice computes the same sum; its .json save
  names the chart sheet it leaves out.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import re
import sys
import zipfile

import office_session as session
from office_session import cmd


def chart_caches(path):
    with zipfile.ZipFile(path) as z:
        text = z.read("xl/charts/chart1.xml").decode()
    return re.findall(r"<c:(?:numCache|strCache)>.*?</c:(?:numCache|strCache)>", text)


def main(work):
    runner = sys.argv[1]
    import openpyxl
    problems = []
    first = os.path.join(work, "kept.xlsx")
    session.run_script(runner, work, [
        cmd("data.validation", range="A1:A9", type="list", formula1="East,West,North,South"),
        cmd("data.validation", range="B1:B9", type="list", formula1="OK"),
        cmd("data.validation", range="C1:C9", type="date", operator="greater", formula1="1/1/2024"),
        cmd("data.validation", range="D1:D9", type="date", operator="greater", formula1="2024-01-01"),
        cmd("insert.icons", name="check", at="F3", color="#C00000", size=48),
        cmd("range.setValues", range="H1:I4", values=[["k", "v"], ["a", 1], ["b", 2], ["c", 3]]),
        cmd("insert.chart", range="H1:I4", type="column"),
        cmd("home.deleteColumns", range="H1:I1"),
        cmd("file.saveAs", path=first),
    ])

    second = os.path.join(work, "again.xlsx")
    answers = session.run_script(runner, work, [
        cmd("file.open", path=first),
        cmd("data.validate", cell="A2", input="East"),
        cmd("data.validate", cell="A2", input="Mars"),
        cmd("data.validate", cell="B2", input="OK"),
        cmd("data.validate", cell="C2", input="12/31/2023"),
        cmd("data.validate", cell="C2", input="1/2/2024"),
        cmd("data.validate", cell="D2", input="6/1/2023"),
        cmd("data.validate", cell="D2", input="3/1/2024"),
        cmd("file.saveAs", path=second),
    ])
    verdicts = [a.get("ok") for a in answers[1:8]]
    if verdicts != [True, False, True, False, True, False, True]:
        problems.append("reopened verdicts %r" % verdicts)
    if not chart_caches(first) or chart_caches(first) != chart_caches(second):
        problems.append("chart caches %r, then %r" % (chart_caches(first), chart_caches(second)))

    ws = session.read_sheet(first)
    rules = {str(v.sqref): v.formula1 for v in ws.data_validations.dataValidation}
    if rules.get("A1:A9") != '"East,West,North,South"' or rules.get("B1:B9") != '"OK"':
        problems.append("openpyxl lists %r" % rules)
    images = [(img.anchor._from.col, img.anchor._from.row) for img in ws._images]
    if images != [(5, 2)]:
        problems.append("openpyxl pictures at %r" % images)

    # A table named T1 and a chart sheet, as another writer makes them.
    from openpyxl.chart import BarChart, Reference
    from openpyxl.worksheet.table import Table
    other = openpyxl.Workbook()
    data = other.active
    for row in [["K", "V"], ["a", 1], ["b", 2], ["c", 4]]:
        data.append(row)
    data.add_table(Table(displayName="T1", ref="A1:B4"))
    data["D1"] = "=SUM(T1[V])"
    bars = BarChart()
    bars.add_data(Reference(data, min_col=2, min_row=1, max_row=4), titles_from_data=True)
    other.create_chartsheet("Plot").add_chart(bars)
    other.save(os.path.join(work, "t1.xlsx"))
    answers = session.run_script(runner, work, [
        cmd("file.open", path=os.path.join(work, "t1.xlsx")),
        cmd("cell.get", cell="D1"),
        cmd("file.saveAs", path=os.path.join(work, "t1-saved.xlsx")),
        cmd("file.saveAs", path=os.path.join(work, "t1-saved.json")),
    ])
    if answers[1].get("value") != 7:
        problems.append("=SUM(T1[V]) reads %r" % answers[1].get("value"))
    json_notices = answers[3].get("warnings", [])
    if not any('Chart sheet "Plot"' in w for w in json_notices):
        problems.append(".json save answers %r" % answers[3])
    saved = session.read_book(os.path.join(work, "t1-saved.xlsx"))
    tables = list(saved["Sheet"].tables.keys())
    formula = saved["Sheet"]["D1"].value
    if len(tables) != 1 or formula != "=SUM(%s[V])" % tables[0]:
        problems.append("saved table %r, formula %r" % (tables, formula))

    if session.missing(programs=["soffice"], modules=["uno"]):
        print("\n".join(problems) if problems else "ok (LibreOffice missing)")
        return 1 if problems else session.SKIP
    with session.Office(work, "save_keeps_peers") as office:
        doc = office.open(first)
        listed = doc.Sheets.getByIndex(0).getCellRangeByName("A2").Validation.getFormula1()
        if [item.strip('"') for item in listed.split(";")] != ["East", "West", "North", "South"]:
            problems.append("LibreOffice's list %r" % listed)
        doc.close(True)
        doc = office.open(os.path.join(work, "t1-saved.xlsx"))
        cell = doc.Sheets.getByName("Sheet").getCellRangeByName("D1")
        doc.calculateAll()
        if cell.Value != 7 or cell.getError() != 0:
            problems.append("LibreOffice computes %r (error %r) for %r" % (cell.Value, cell.getError(), cell.Formula))
        doc.close(True)
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "save_keeps_peers_", modules=["openpyxl"]))
