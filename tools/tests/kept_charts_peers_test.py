#!/usr/bin/env python3
"""Charts the program cannot hold whole come back from a plain open and save as LibreOffice read them.

Each case is a package of one sheet (labels in row 1 and column A, numbers in B2:E5) and one chart
part over it, written here as another program writes them: a doughnut with a pie, volume columns
with a stock group on a secondary axis, columns with a scatter, horizontal bars with a line, a
point's label taken from a cell, 3-D columns, an automatic title, a 100% stacked area and a 3-D pie.
quorvel-run (argument 1) opens each and saves it, and once more after inserting a row above the
data. LibreOffice (soffice --headless --convert-to ods) opens the originals and the copies; for each
chart it must read, in the copy, the chart class and series classes, the 3-D, stacking, percentage
and bar direction of the plot area and the title of the original, and after the inserted row the
same ranges one row down.

Exit status 77 (skipped) when LibreOffice is missing.
"""

import os
import re
import sys
import zipfile

import office_session as session

C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"


def ser(i, col, inner="", xy=False):
    data = ("<c:xVal><c:numRef><c:f>Sheet1!$A$2:$A$5</c:f></c:numRef></c:xVal>"
            "<c:yVal><c:numRef><c:f>Sheet1!${0}$2:${0}$5</c:f></c:numRef></c:yVal>".format(col) if xy else
            "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$5</c:f></c:strRef></c:cat>"
            "<c:val><c:numRef><c:f>Sheet1!${0}$2:${0}$5</c:f></c:numRef></c:val>".format(col))
    return ('<c:ser><c:idx val="{0}"/><c:order val="{0}"/><c:tx><c:strRef><c:f>Sheet1!${1}$1</c:f></c:strRef>'
            '</c:tx>{2}{3}</c:ser>').format(i, col, inner, data)


def axes(a, b):
    return '<c:axId val="%d"/><c:axId val="%d"/>' % (a, b)


def bar(direction, grouping, series, a=1, b=2, element="barChart"):
    overlap = "" if grouping == "clustered" else '<c:overlap val="100"/>'
    return ('<c:{e}><c:barDir val="{d}"/><c:grouping val="{g}"/><c:varyColors val="0"/>{s}'
            '<c:gapWidth val="150"/>{o}{x}</c:{e}>').format(e=element, d=direction, g=grouping, s=series, o=overlap,
                                                           x=axes(a, b))


def line(series, a=1, b=2):
    return ('<c:lineChart><c:grouping val="standard"/><c:varyColors val="0"/>%s<c:marker val="1"/>%s'
            '</c:lineChart>') % (series, axes(a, b))


def axis(category, ident, cross, pos, deleted=False):
    element = "c:catAx" if category else "c:valAx"
    crosses = '<c:crosses val="max"/>' if ident > 2 and not category else ""
    return ('<{e}><c:axId val="{i}"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="{d}"/>'
            '<c:axPos val="{p}"/><c:crossAx val="{c}"/>{x}</{e}>').format(
                e=element, i=ident, d=1 if deleted else 0, p=pos, c=cross, x=crosses)


PRIMARY = axis(True, 1, 2, "b") + axis(False, 2, 1, "l")
SECONDARY = axis(True, 3, 4, "b", True) + axis(False, 4, 3, "r")
TITLE = '<c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx><c:overlay val="0"/></c:title>'
AUTOMATIC_TITLE = '<c:title><c:overlay val="0"/></c:title>'
VIEW_3D = '<c:view3D><c:rotX val="15"/><c:rotY val="20"/><c:rAngAx val="1"/></c:view3D>'
LABEL_FROM_CELL = ('<c:dLbls><c:dLbl><c:idx val="0"/><c:tx><c:strRef><c:f>Sheet1!$D$1</c:f></c:strRef></c:tx>'
                   '<c:showLegendKey val="0"/><c:showVal val="1"/><c:showCatName val="0"/><c:showSerName val="0"/>'
                   '<c:showPercent val="0"/><c:showBubbleSize val="0"/></c:dLbl><c:showVal val="0"/></c:dLbls>')


def chart_part(plot, title=TITLE, view=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<c:chartSpace xmlns:c="{c}" xmlns:a="{a}" xmlns:r="{r}"><c:roundedCorners val="0"/><c:chart>{t}'
            '<c:autoTitleDeleted val="0"/>{v}<c:plotArea><c:layout/>{p}</c:plotArea><c:legend><c:legendPos val="r"/>'
            '<c:overlay val="0"/></c:legend><c:plotVisOnly val="1"/></c:chart></c:chartSpace>').format(
                c=C, a=A, r=R, t=title, v=view, p=plot)


TWO = ser(0, "B") + ser(1, "C")
CASES = {
    "doughnut_pie": chart_part('<c:doughnutChart><c:varyColors val="1"/>%s<c:firstSliceAng val="0"/>'
                               '<c:holeSize val="50"/></c:doughnutChart><c:pieChart><c:varyColors val="1"/>%s'
                               '<c:firstSliceAng val="0"/></c:pieChart>' % (ser(0, "B"), ser(1, "C"))),
    "volume_stock": chart_part(bar("col", "clustered", ser(0, "B")) + "<c:stockChart>" + ser(1, "C") + ser(2, "D") +
                               ser(3, "E") + "<c:hiLowLines/>" + axes(3, 4) + "</c:stockChart>" + PRIMARY + SECONDARY),
    "column_scatter": chart_part(bar("col", "clustered", ser(0, "B")) + '<c:scatterChart><c:scatterStyle '
                                 'val="lineMarker"/><c:varyColors val="0"/>' + ser(1, "C", "", True) + axes(1, 2) +
                                 "</c:scatterChart>" + PRIMARY),
    "bars_line": chart_part(bar("bar", "clustered", ser(0, "B")) + line(ser(1, "C")) +
                            axis(True, 1, 2, "l") + axis(False, 2, 1, "b")),
    "label_from_cell": chart_part(bar("col", "clustered", ser(0, "B", LABEL_FROM_CELL)) + PRIMARY),
    "columns_3d": chart_part(bar("col", "clustered", TWO, element="bar3DChart") + PRIMARY, view=VIEW_3D),
    "automatic_title": chart_part(bar("col", "clustered", TWO) + PRIMARY, title=AUTOMATIC_TITLE),
    "percent_area": chart_part('<c:areaChart><c:grouping val="percentStacked"/><c:varyColors val="0"/>' + TWO +
                               axes(1, 2) + "</c:areaChart>" + PRIMARY),
    "pie_3d": chart_part('<c:pie3DChart><c:varyColors val="1"/>' + ser(0, "B") + "</c:pie3DChart>", view=VIEW_3D),
}


def sheet_xml():
    rows = []
    for r in range(1, 6):
        cells = []
        for c in "ABCDE":
            ref = "%s%d" % (c, r)
            if r == 1 or c == "A":
                cells.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, ref))
            else:
                cells.append('<c r="%s"><v>%d</v></c>' % (ref, r * ("ABCDE".index(c))))
        rows.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="http://schemas.openxmlformats.org/'
            'spreadsheetml/2006/main" xmlns:r="%s"><sheetData>%s</sheetData><drawing r:id="rD"/></worksheet>'
            % (R, "".join(rows)))


def rels(items):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">%s</Relationships>'
            % (PKG, "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % i for i in items)))


def write_package(path, part):
    drawing = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<xdr:wsDr xmlns:xdr="http://schemas.'
               'openxmlformats.org/drawingml/2006/spreadsheetDrawing" xmlns:a="%s" xmlns:r="%s"><xdr:twoCellAnchor>'
               '<xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff>'
               '</xdr:from><xdr:to><xdr:col>12</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>16</xdr:row><xdr:rowOff>0'
               '</xdr:rowOff></xdr:to><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" '
               'name="Chart 1"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/>'
               '<a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic><a:graphicData uri="%s"><c:chart xmlns:c="%s" '
               'r:id="rC"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>'
               '</xdr:wsDr>' % (A, R, C, C))
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.openxmlformats.org/'
             'package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-'
             'package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.'
             'spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/'
             'vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/drawings/'
             'drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/><Override '
             'PartName="/xl/charts/chart1.xml" ContentType="application/vnd.openxmlformats-officedocument.'
             'drawingml.chart+xml"/></Types>')
    workbook = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook xmlns="http://schemas.'
                'openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s"><sheets><sheet name="Sheet1" sheetId="1" '
                'r:id="rS"/></sheets></workbook>' % R)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", rels([("rW", REL, "officeDocument", "xl/workbook.xml")]))
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels([("rS", REL, "worksheet", "worksheets/sheet1.xml")]))
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml())
        z.writestr("xl/worksheets/_rels/sheet1.xml.rels", rels([("rD", REL, "drawing", "../drawings/drawing1.xml")]))
        z.writestr("xl/drawings/drawing1.xml", drawing)
        z.writestr("xl/drawings/_rels/drawing1.xml.rels", rels([("rC", REL, "chart", "../charts/chart1.xml")]))
        z.writestr("xl/charts/chart1.xml", part)


def chart_reading(ods):
    """What LibreOffice read of the first chart: classes, plot-area flags, title, ranges."""
    content = session.ods_chart(ods)
    if content is None:
        return None
    classes = re.findall(r'<chart:(?:chart|series)\b[^>]*?chart:class="([^"]+)"', content)
    flags = sorted(set(re.findall(r'chart:(three-dimensional|percentage|stacked|vertical)="true"', content)))
    ranges = re.findall(r'chart:values-cell-range-address="([^"]+)"', content)
    title = "<chart:title" in content
    return {"classes": classes, "flags": flags, "title": title, "ranges": ranges}


def moved_down(ranges):
    return [re.sub(r"(\.\$?[A-Z]+\$?)(\d+)", lambda m: "%s%d" % (m.group(1), int(m.group(2)) + 1), r) for r in ranges]


def main(work):
    runner = sys.argv[1]
    problems = []
    script = []
    for name, part in CASES.items():
        write_package(os.path.join(work, name + ".xlsx"), part)
        script += [{"id": "file.open", "params": {"path": name + ".xlsx"}},
                   {"id": "file.saveAs", "params": {"path": name + "_copy.xlsx"}},
                   {"id": "home.insertRows", "params": {"rows": "1:1"}},
                   {"id": "file.saveAs", "params": {"path": name + "_moved.xlsx"}},
                   {"id": "file.close", "params": {"discard": True}}]
    problems += session.command_failures(script, session.run_script(runner, work, script), ignore=("file.close",))
    files = [n + s + ".xlsx" for n in CASES for s in ("", "_copy", "_moved")]
    session.convert(work, "ods", files, "ods", check=False, timeout=400)
    for name in CASES:
        readings = {}
        for suffix in ("", "_copy", "_moved"):
            ods = os.path.join(work, "ods", name + suffix + ".ods")
            readings[suffix] = chart_reading(ods) if os.path.exists(ods) else None
            if readings[suffix] is None:
                problems.append("%s%s: LibreOffice did not open it or read no chart" % (name, suffix))
        original, copy, moved = readings[""], readings["_copy"], readings["_moved"]
        if original is None or copy is None or moved is None:
            continue
        for key in ("classes", "flags", "title", "ranges"):
            if copy[key] != original[key]:
                problems.append("%s: the copy's %s %s, the original's %s" % (name, key, copy[key], original[key]))
        if moved["ranges"] != moved_down(original["ranges"]):
            problems.append("%s: after the inserted row %s, expected %s" %
                            (name, moved["ranges"], moved_down(original["ranges"])))
    return session.report(problems)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "kept_charts_peers_", programs=["soffice"]))
