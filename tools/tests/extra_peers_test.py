#!/usr/bin/env python3
"""Charts, shapes and view modes changed by the chart design, arrange, view and ink commands, read back
by openpyxl and LibreOffice.

quorvel-run (argument 1) fills A1:D5, makes a chart, gives it a left legend, a polynomial trend line
on its first series and a moving average on its third, colours two series, points it at A1:D5 again
with Sheet1!$A$2:$A$5 as categories, removes the first series, moves it to H3, draws two ink strokes and converts one
into a shape, brings a shape to the front, switches the sheet to Page Layout view and saves an .xlsx.

- openpyxl reads the series references, trend lines, series colours, the legend position, the sheet
  view mode and the drawing's anchors and their order;
- LibreOffice (--convert-to ods) reads the chart's class, its series ranges, the legend and the
  regression curves.
Exit status 77 (skipped) when a peer is missing.
"""

import os
import re
import sys
import zipfile

import office_session as session
from office_session import cmd


SCRIPT = [
    cmd("range.setValues", range="A1", values=[["Region", "Q1", "Q2", "Q3"], ["North", 1, 2, 3], ["South", 4, 5, 6],
                                               ["East", 7, 8, 9], ["West", 10, 11, 12]]),
    cmd("insert.chart", range="A1:D5"),
    cmd("chart.selectData", range="A1:D5", byRows=False, categories="A2:A5", removeSeries=[0]),
    cmd("chart.changeType", type="line"),
    cmd("chart.addElement", element="legend", position="left"),
    cmd("chart.addElement", element="trendline", series=0, type="polynomial", order=3, displayRSquared=True),
    cmd("chart.addElement", element="trendline", series=1, type="movingAverage", period=2),
    cmd("chart.changeColors", colors=["#C00000", "#00B050"]),
    cmd("chart.quickLayout", layout=6),
    cmd("chart.move", at="H3"),
    cmd("draw.stroke", points=[[300, 100], [400, 102], [398, 200], [302, 198], [301, 104]], color="#00A000"),
    cmd("draw.stroke", points=[[10, 20], [40, 20]]),
    cmd("draw.inkToShape", id=2),
    cmd("arrange.sendBackward", id=3, toBack=True),
    cmd("view.pageLayout"),
    cmd("file.saveAs", path="extra.xlsx"),
]


def main(work):
    runner = sys.argv[1]
    problems = []
    problems += session.command_failures(SCRIPT, session.run_script(runner, work, SCRIPT), bare=True)
    path = os.path.join(work, "extra.xlsx")

    # openpyxl: the sheet view, the chart's series, trend lines, colours and legend.
    ws = session.read_sheet(path)
    if ws.sheet_view.view != "pageLayout":
        problems.append("sheet view %r, not pageLayout" % ws.sheet_view.view)
    charts = ws._charts
    if len(charts) != 1:
        problems.append("%d charts read" % len(charts))
    else:
        chart = charts[0]
        refs = [(s.val.numRef.f, s.cat.strRef.f if s.cat is not None and s.cat.strRef is not None else
                 (s.cat.numRef.f if s.cat is not None and s.cat.numRef is not None else None))
                for s in chart.series]
        want = [("Sheet1!$C$2:$C$5", "Sheet1!$A$2:$A$5"), ("Sheet1!$D$2:$D$5", "Sheet1!$A$2:$A$5")]
        if refs != want:
            problems.append("series references %s, not %s" % (refs, want))
        trend = [(s.trendline.trendlineType if s.trendline is not None else None,
                  s.trendline.order if s.trendline is not None else None,
                  s.trendline.period if s.trendline is not None else None) for s in chart.series]
        if trend != [("poly", 3, None), ("movingAvg", None, 2)]:
            problems.append("trend lines %s" % trend)
        def rgb(fill):
            value = getattr(fill, "srgbClr", None) if fill is not None else None
            return getattr(value, "val", value)

        colours = []
        for s in chart.series:
            gp = s.graphicalProperties
            colour = None
            if gp is not None and gp.line is not None:
                colour = rgb(gp.line.solidFill)
            if colour is None and gp is not None:
                colour = rgb(gp.solidFill)
            colours.append(colour)
        if [c.upper() if c else c for c in colours] != ["C00000", "00B050"]:
            problems.append("series colours %s" % colours)
        at = chart.anchor._from
        if (at.col, at.row) != (7, 2):
            problems.append("chart anchored at column %d row %d, not H3" % (at.col, at.row))
        if chart.legend is None or chart.legend.position != "r":
            problems.append("legend %s, not right (quick layout 6)" % (chart.legend.position if chart.legend else None))

    # The drawing part: the shapes in their stacking order (the converted rectangle sent to the back).
    with zipfile.ZipFile(path) as z:
        drawings = [n for n in z.namelist() if re.match(r"xl/drawings/drawing\d+\.xml$", n)]
        xml = z.read(drawings[0]).decode() if drawings else ""
    if not xml:
        problems.append("no drawing part")
    else:
        # After the chart frame: the ink stroke sent to the back, then the rectangle made of ink.
        ink_at = xml.find('name="Ink ')
        rect_at = xml.find('<a:prstGeom prst="rect">', xml.find("</xdr:graphicFrame>"))
        if ink_at < 0 or rect_at < 0 or not ink_at < rect_at:
            problems.append("shapes in the drawing: ink at %d, rectangle at %d" % (ink_at, rect_at))

    # LibreOffice: chart class, ranges, legend and regression curves.
    content = session.ods_chart(session.convert(work, "ods", [path], ".", timeout=240)[0]) or ""
    if not content:
        problems.append("LibreOffice read no chart object")
    else:
        if 'chart:class="chart:line"' not in content:
            problems.append("LibreOffice chart class: %s" % re.findall(r'chart:class="[^"]*"', content)[:2])
        ranges = re.findall(r'chart:values-cell-range-address="([^"]*)"', content)
        if ranges != ["Sheet1.C2:Sheet1.C5", "Sheet1.D2:Sheet1.D5"] and \
                ranges != ["Sheet1.C2:C5", "Sheet1.D2:D5"]:
            problems.append("LibreOffice series ranges %s" % ranges)
        if 'chart:legend-position="end"' not in content:
            problems.append("LibreOffice legend: %s" % re.findall(r'chart:legend-position="[^"]*"', content))
        curves = re.findall(r"<chart:regression-curve", content)
        if len(curves) < 1:
            problems.append("LibreOffice read no regression curve")
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "extra_peers_", programs=["soffice"], modules=["openpyxl"]))
