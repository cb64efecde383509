#!/usr/bin/env python3
"""Writes the seeds of the chart-part and passthrough fuzz targets (xlsx/fuzz/corpus/chart_parts
and passthrough): ordinary parts and packages, and hostile ones (deep nesting, many series,
whole-sheet references, numbers out of range, cycles of relationships, relationship floods); and
the .xlsx reader's seeds of drawings with many chart parts (xlsx/fuzz/corpus/xlsx_read)."""
import io
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHARTS = os.path.join(HERE, "..", "fuzz", "corpus", "chart_parts")
PARTS = os.path.join(HERE, "..", "fuzz", "corpus", "passthrough")
READS = os.path.join(HERE, "..", "fuzz", "corpus", "xlsx_read")
C = 'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
CX = 'xmlns:cx="http://schemas.microsoft.com/office/drawing/2014/chartex" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"


def chart(plot, head=""):
    return f'<c:chartSpace {C}>{head}<c:chart><c:plotArea>{plot}</c:plotArea><c:legend/></c:chart></c:chartSpace>'


def ser(inner=""):
    return f'<c:ser><c:idx val="0"/><c:order val="0"/>{inner}<c:val><c:numRef><c:f>Sheet1!$B$1:$B$3</c:f></c:numRef></c:val></c:ser>'


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def chart_seeds():
    write(CHARTS, "bar.xml", chart('<c:barChart><c:barDir val="bar"/>' + ser('<c:tx><c:v>n</c:v></c:tx>') +
                                  '<c:axId val="1"/><c:axId val="2"/></c:barChart><c:catAx/><c:valAx><c:majorGridlines/></c:valAx>',
                                  '<c:style val="+7"/>'))
    write(CHARTS, "combo.xml", chart('<c:barChart>' + ser() + '<c:axId val="1"/></c:barChart><c:lineChart>' +
                                    ser('<c:marker><c:symbol val="none"/></c:marker>') + '<c:axId val="3"/></c:lineChart>'))
    write(CHARTS, "scatter_trend.xml", chart('<c:scatterChart>' + ser(
        '<c:trendline><c:trendlineType val="poly"/><c:order val="9"/><c:spPr><a:ln w="12700"><a:prstDash val="dash"/>'
        '</a:ln></c:spPr></c:trendline><c:xVal><c:numLit><c:pt idx="0"><c:v>1</c:v></c:pt></c:numLit></c:xVal>') +
        '</c:scatterChart>'))
    write(CHARTS, "chartex.xml", f'<cx:chartSpace {CX}><cx:chartData><cx:data id="0"><cx:numDim type="val"><cx:f>_xlchart.v1.0</cx:f>'
          '</cx:numDim></cx:data></cx:chartData><cx:chart><cx:plotArea><cx:plotAreaRegion><cx:series layoutId="waterfall">'
          '<cx:dataId val="0"/></cx:series><cx:series layoutId="paretoLine"/></cx:plotAreaRegion><cx:axis id="1">'
          '<cx:majorGridlines/></cx:axis></cx:plotArea><cx:legend pos="l"/></cx:chart></cx:chartSpace>')
    write(CHARTS, "hostile_deep.xml", chart("<c:barChart>" + "<c:x>" * 300 + "</c:x>" * 300 + "</c:barChart>"))
    write(CHARTS, "hostile_many_series.xml", chart("<c:lineChart>" + "<c:ser/>" * 20000 + "</c:lineChart>"))
    write(CHARTS, "hostile_whole_sheet.xml", chart(
        '<c:areaChart><c:ser><c:tx><c:strRef><c:f>Sheet1!A:XFD</c:f></c:strRef></c:tx><c:cat><c:strRef><c:f>1:1048576</c:f>'
        '</c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1:Sheet9!A1</c:f></c:numRef></c:val></c:ser></c:areaChart>'))
    write(CHARTS, "hostile_numbers.xml", chart(
        '<c:lineChart><c:ser><c:trendline><c:trendlineType val="movingAvg"/><c:period val="99999999999999"/>'
        '<c:forward val="nan"/><c:backward val="1e400"/><c:intercept val="-inf"/><c:spPr><a:ln w="1e400"/></c:spPr>'
        '</c:trendline><c:val><c:numLit><c:ptCount val="4294967295"/><c:pt idx="99"><c:v>1e999</c:v></c:pt></c:numLit>'
        '</c:val></c:ser></c:lineChart>', '<c:style val="99999999999"/>'))
    write(CHARTS, "hostile_not_xml.xml", "<c:chartSpace><<<&&")
    write(CHARTS, "hostile_chartex_layout.xml", f'<cx:chartSpace {CX}><cx:chart><cx:plotArea><cx:plotAreaRegion>'
          '<cx:series layoutId="regionMap"/></cx:plotAreaRegion></cx:plotArea></cx:chart></cx:chartSpace>')


def rels(entries):
    out = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    for rid, kind, target, *mode in entries:
        out += f'<Relationship Id="{rid}" Type="{REL}{kind}" Target="{target}"'
        if mode:
            out += f' TargetMode="{mode[0]}"'
        out += "/>"
    return out + "</Relationships>"


def package(sheet_rels, parts, root_type=REL + "officeDocument", types=True, sheet="<worksheet/>"):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        if types:
            z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                       '<Default Extension="xml" ContentType="application/xml"/>'
                       '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>')
        z.writestr("_rels/.rels", f'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="r" Type="{root_type}" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", '<workbook xmlns:r="x"><sheets><sheet name="S" sheetId="1" r:id="s1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", rels([("s1", "worksheet", "worksheets/sheet1.xml")]))
        z.writestr("xl/worksheets/sheet1.xml", sheet)
        z.writestr("xl/worksheets/_rels/sheet1.xml.rels", rels(sheet_rels))
        for name, data in parts:
            z.writestr(name, data)
    return buf.getvalue()


def passthrough_seeds():
    q = [("q", "queryTable", "../q/a.xml")]
    write(PARTS, "chain.xlsx", package(q, [("xl/q/a.xml", "<a/>"), ("xl/q/_rels/a.xml.rels", rels([("n", "next", "b.xml")])),
                                         ("xl/q/b.xml", "<b/>")]))
    write(PARTS, "hostile_cycle.xlsx", package(q, [("xl/q/a.xml", "<a/>"),
                                                 ("xl/q/_rels/a.xml.rels", rels([("n", "next", "a.xml"), ("m", "next", "../q/./A.XML")]))]))
    write(PARTS, "hostile_escape.xlsx", package([("q", "tableSingleCells", "../../../../../etc/passwd#x")], [("etc/passwd", "x")]))
    write(PARTS, "hostile_strict.xlsx", package(q, [("xl/q/a.xml", "<a/>")],
                                              root_type="http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument"))
    write(PARTS, "hostile_no_types.xlsx", package(q, [("xl/q/a.xml", "<a/>")], types=False))
    write(PARTS, "hostile_flood.xlsx", package([("q%d" % i, "queryTable", "../q/a.xml") for i in range(10001)], [("xl/q/a.xml", "<a/>")]))
    deep = [("xl/q/p%d.xml" % i, "<p/>") for i in range(30)]
    deep += [("xl/q/_rels/p%d.xml.rels" % i, rels([("n", "next", "p%d.xml" % (i + 1))])) for i in range(29)]
    write(PARTS, "hostile_deep.xlsx", package([("q", "queryTable", "../q/p0.xml")], deep))
    fan = [("xl/q/a.xml", "<a/>"), ("xl/q/_rels/a.xml.rels", rels([("n%d" % i, "next", "f%d.xml" % i) for i in range(5000)]))]
    fan += [("xl/q/f%d.xml" % i, "") for i in range(5000)]
    write(PARTS, "hostile_fan.xlsx", package(q, fan))


def frame(rid, extended=False):
    uri = ("http://schemas.microsoft.com/office/drawing/2014/chartex" if extended
           else "http://schemas.openxmlformats.org/drawingml/2006/chart")
    return ('<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from><xdr:to><xdr:col>3</xdr:col>'
            f'<xdr:row>9</xdr:row></xdr:to><xdr:graphicFrame><a:graphic><a:graphicData uri="{uri}"><c:chart r:id="{rid}"/>'
            '</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>')


def drawing_package(frames, chart_rels, parts):
    drawing = [("xl/drawings/drawing1.xml", "<xdr:wsDr>" + "".join(frames) + "</xdr:wsDr>"),
               ("xl/drawings/_rels/drawing1.xml.rels", rels(chart_rels))]
    return package([("d", "drawing", "../drawings/drawing1.xml")], drawing + parts,
                   sheet='<worksheet xmlns:r="x"><sheetData/><drawing r:id="d"/></worksheet>')


def cached(points):
    pts = "".join(f'<c:pt idx="{i}"><c:v>{i * 1.5}</c:v></c:pt>' for i in range(points))
    return ser(f'<c:tx><c:strRef><c:f>Sheet1!$A$1</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>n</c:v></c:pt>'
               f'</c:strCache></c:strRef></c:tx>').replace(
        '</c:f></c:numRef>', f'</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val="{points}"/>{pts}'
        '</c:numCache></c:numRef>')


def read_seeds():
    # Chart parts read side by side: a part shown twice, a missing one, a classic part behind an
    # extended frame, one that is not XML, and a cache whose end tag never comes.
    parts = [("xl/charts/chart%d.xml" % i, chart("<c:barChart>" + cached(50 * i) + "</c:barChart>")) for i in range(1, 6)]
    parts += [("xl/charts/broken.xml", "<c:chartSpace><<<&&"),
              ("xl/charts/open_cache.xml", chart("<c:lineChart>" + cached(3) + "</c:lineChart>").split("</c:numCache>")[0])]
    chart_rels = [("c%d" % i, "chart", "../charts/chart%d.xml" % i) for i in range(5, 0, -1)]
    chart_rels += [("m", "chart", "../charts/missing.xml"), ("b", "chart", "../charts/broken.xml"),
                   ("o", "chart", "../charts/open_cache.xml")]
    frames = [frame("c%d" % i) for i in range(1, 6)] + [frame("c2"), frame("m"), frame("c1", True), frame("b"), frame("o")]
    write(READS, "charts_read_ahead.xlsx", drawing_package(frames, chart_rels, parts))
    # Thousands of chart relationships, each to a part of its own and many to one part, and frames
    # that name each of them: refused nowhere, read within the budgets.
    many = 1000
    parts = [("xl/charts/f%d.xml" % i, chart("<c:pieChart>" + ser() + "</c:pieChart>")) for i in range(many)]
    chart_rels = [("f%d" % i, "chart", "../charts/f%d.xml" % i) for i in range(many)]
    chart_rels += [("s%d" % i, "chart", "../charts/f0.xml") for i in range(many)]
    frames = [frame("f%d" % i) for i in range(many)] + [frame("s%d" % i) for i in range(0, many, 10)]
    write(READS, "hostile_chart_fan.xlsx", drawing_package(frames, chart_rels, parts))


if __name__ == "__main__":
    chart_seeds()
    passthrough_seeds()
    read_seeds()
    sys.exit(0)
