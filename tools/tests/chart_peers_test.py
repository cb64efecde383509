#!/usr/bin/env python3
"""Charts survive a trip through this program, as other programs read them.

quorvel-run (argument 1) opens the chart fixtures (charts of every kind openpyxl makes, and
LibreOffice's copy of them with its own chart parts), saves each as .xlsx and .json, opens the
.xlsx it wrote and saves it again. Then:

- the chart parts of the second save equal those of the first, byte for byte;
- each chart part we wrote, reduced to what the model holds (plot groups, barDir, grouping, each
  series' references, smooth, first fill colour, trendlines, axes, titles, legend position, style),
  equals the original part reduced the same way, and where the original has caches ours equal
  them (point counts, numbers within 1e-9 relative);
- LibreOffice (headless) converts the original and our copy to .ods, and every chart object of the
  two agrees: class, each series' values and label cells, categories, title, legend position and
  regression curves; the model's charts (the .json save) have the same kinds.

Exit status 77 (skipped) when LibreOffice is missing.
"""

import json
import math
import re
import os
import shutil
import sys
import xml.etree.ElementTree as ET
import zipfile

import office_session as session

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "xlsx", "tests", "fixtures")
NAMES = ["charts_openpyxl.xlsx", "charts_lo.xlsx"]
C = "{http://schemas.openxmlformats.org/drawingml/2006/chart}"
A = "{http://schemas.openxmlformats.org/drawingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
PKG = "{http://schemas.openxmlformats.org/package/2006/relationships}"
GROUPS = ["barChart", "bar3DChart", "lineChart", "line3DChart", "areaChart", "area3DChart", "pieChart", "pie3DChart",
          "ofPieChart", "doughnutChart", "radarChart", "scatterChart", "bubbleChart", "stockChart"]
SCHEME = {"lt1": 0, "bg1": 0, "dk1": 1, "tx1": 1, "lt2": 2, "bg2": 2, "dk2": 3, "tx2": 3, "accent1": 4, "accent2": 5,
          "accent3": 6, "accent4": 7, "accent5": 8, "accent6": 9, "hlink": 10, "folHlink": 11}


def local(tag):
    return tag.split("}")[-1]


def join(folder, target):
    parts = [] if target.startswith("/") else [p for p in folder.split("/") if p]
    for piece in target.split("/"):
        if piece in ("", "."):
            continue
        if piece == "..":
            if parts:
                parts.pop()
        else:
            parts.append(piece)
    return "/".join(parts)


def rels_of(z, part):
    folder, _, name = part.rpartition("/")
    path = (folder + "/" if folder else "") + "_rels/" + name + ".rels"
    if path not in z.namelist():
        return {}
    out = {}
    for r in ET.fromstring(z.read(path)).iter(PKG + "Relationship"):
        out[r.get("Id")] = join(folder, r.get("Target"))
    return out


def chart_parts_in_order(z):
    """The classic chart parts of the first sheet's drawing, in drawing order."""
    book = rels_of(z, "xl/workbook.xml")
    sheet = sorted(t for t in book.values() if "worksheets/" in t)[0]
    drawing = [t for t in rels_of(z, sheet).values() if "drawings/" in t][0]
    targets = rels_of(z, drawing)
    root = ET.fromstring(z.read(drawing))
    return [targets[c.get(R + "id")] for c in root.iter(C + "chart")]


def theme_colours(z):
    for name in z.namelist():
        if name.startswith("xl/theme/") and name.endswith(".xml"):
            scheme = ET.fromstring(z.read(name)).find(f".//{A}clrScheme")
            if scheme is None:
                break
            out = []
            for child in list(scheme)[:12]:
                value = None
                for c in child:
                    value = c.get("val") if local(c.tag) == "srgbClr" else c.get("lastClr")
                out.append((value or "000000").upper())
            # Stored order dk1, lt1, dk2, lt2, accents, links; slots are lt1, dk1, lt2, dk2, ...
            return [out[1], out[0], out[3], out[2]] + out[4:]
    return None


def colour(fill, theme):
    if fill is None:
        return None
    for c in fill:
        kind = local(c.tag)
        if kind == "srgbClr":
            return c.get("val").upper()
        if kind == "sysClr":
            return (c.get("lastClr") or "").upper()
        if kind == "schemeClr" and theme and c.get("val") in SCHEME:
            return theme[SCHEME[c.get("val")]]
    return None


def text_of(title):
    if title is None:
        return None
    lines = ["".join(t.text or "" for t in p.iter(A + "t")) for p in title.iter(A + "p")]
    if lines:
        return "\n".join(lines)
    f = title.find(f".//{C}f")
    return f.text.strip() if f is not None and f.text else None


def ref(element):
    """A reference's formula with needless quotes around its sheet name dropped."""
    if element is None:
        return None
    f = element.find(f".//{C}f")
    if f is not None:
        return re.sub(r"'([A-Za-z_][A-Za-z0-9_.]*)'!", r"\1!", (f.text or "").strip().lstrip("="))
    return "literal"


def series_name(s):
    """A reference, or the text of a literal name (a formula that is a quoted text is one)."""
    name = ref(s.find(f"{C}tx/{C}strRef"))
    if name is not None and len(name) >= 2 and name[0] == name[-1] == '"':
        return name[1:-1]
    if name is None:
        v = s.find(f"{C}tx/{C}v")
        return None if v is None else v.text
    return name


def reduce_part(data, theme):
    root = ET.fromstring(data)
    chart = root.find(C + "chart")
    plot = chart.find(C + "plotArea")
    groups = []
    for g in plot:
        name = local(g.tag)
        if name not in GROUPS:
            continue
        grouping = g.find(C + "grouping")
        grouping = grouping.get("val") if grouping is not None else None
        if grouping is None and name.startswith("bar"):
            grouping = "clustered"
        if grouping is None and name.startswith(("line", "area")):
            grouping = "standard"
        bar_dir = g.find(C + "barDir")
        series = []
        for s in g.findall(C + "ser"):
            smooth = s.find(C + "smooth")
            spPr = s.find(C + "spPr")
            fill = None
            if spPr is not None:
                fill = colour(spPr.find(A + "solidFill"), theme) or (
                    colour(spPr.find(f"{A}ln/{A}solidFill"), theme))
            trends = []
            for t in s.findall(C + "trendline"):
                kind = t.find(C + "trendlineType")
                kind = kind.get("val") if kind is not None else "linear"
                order = t.find(C + "order")
                period = t.find(C + "period")
                trends.append((kind, order.get("val") if kind == "poly" and order is not None else None,
                               period.get("val") if kind == "movingAvg" and period is not None else None))
            series.append({
                "name": series_name(s),
                "categories": ref(s.find(C + "cat")) or ref(s.find(C + "xVal")),
                "values": ref(s.find(C + "val")) or ref(s.find(C + "yVal")),
                "sizes": ref(s.find(C + "bubbleSize")),
                "smooth": smooth is not None and smooth.get("val") not in ("0", "false"),
                "fill": fill,
                "trendlines": trends,
            })
        groups.append({"group": name.replace("3D", ""), "barDir": bar_dir.get("val") if bar_dir is not None else None,
                       "grouping": grouping, "series": series})
    # The kinds of axis, and how many value axes (a secondary category axis is written deleted).
    tags = [local(a.tag) for a in plot if local(a.tag) in ("catAx", "valAx", "dateAx")]
    axes = (sorted(set(tags)), tags.count("valAx"))
    axis_titles = sorted(t for t in (text_of(a.find(C + "title")) for a in plot
                                     if local(a.tag) in ("catAx", "valAx", "dateAx")) if t)
    legend = chart.find(C + "legend")
    position = None
    if legend is not None:
        pos = legend.find(C + "legendPos")
        position = pos.get("val") if pos is not None and pos.get("val") in ("b", "t", "l") else "r"
    style = root.find(C + "style")
    style = style.get("val") if style is not None else "2"
    return {"groups": groups, "axes": axes, "axis_titles": axis_titles, "title": text_of(chart.find(C + "title")),
            "legend": position, "style": style}


def caches(data):
    """Each numRef's formula with its cache (point count, {index: number})."""
    out = {}
    for num in ET.fromstring(data).iter(C + "numRef"):
        cache = num.find(C + "numCache")
        if cache is None:
            continue
        count = cache.find(C + "ptCount")
        points = {int(p.get("idx")): float(p.find(C + "v").text) for p in cache.findall(C + "pt")}
        out.setdefault((num.find(C + "f").text or "").strip(), []).append(
            (int(count.get("val")) if count is not None else None, points))
    return out


def same_numbers(a, b):
    if a.keys() != b.keys():
        return False
    return all(math.isclose(a[k], b[k], rel_tol=1e-9, abs_tol=0) for k in a)


# ---- LibreOffice's view --------------------------------------------------------------------------

ODS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "chart": "urn:oasis:names:tc:opendocument:xmlns:chart:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "xlink": "http://www.w3.org/1999/xlink",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def q(prefix, name):
    return "{" + ODS[prefix] + "}" + name


def lo_charts(path):
    with zipfile.ZipFile(path) as z:
        main = ET.fromstring(z.read("content.xml"))
        objects = [o.get(q("xlink", "href")).lstrip("./") for o in main.iter(q("draw", "object"))]
        out = []
        for name in objects:
            member = name + "/content.xml"
            if member not in z.namelist():
                continue
            root = ET.fromstring(z.read(member))
            regression = {}
            for s in root.iter(q("style", "style")):
                props = s.find(q("style", "chart-properties"))
                if props is not None and props.get(q("chart", "regression-type")):
                    regression[s.get(q("style", "name"))] = props.get(q("chart", "regression-type"))
            chart = root.find(f".//{q('chart', 'chart')}")
            title = chart.find(q("chart", "title"))
            legend = chart.find(q("chart", "legend"))
            categories = chart.find(f".//{q('chart', 'categories')}")
            series = []
            for s in chart.iter(q("chart", "series")):
                curves = [regression.get(c.get(q("chart", "style-name"))) for c in s.findall(q("chart", "regression-curve"))]
                series.append((s.get(q("chart", "values-cell-range-address")), s.get(q("chart", "label-cell-address")),
                               s.get(q("chart", "class")), tuple(c for c in curves if c)))
            out.append({
                "class": chart.get(q("chart", "class")),
                "title": "".join(title.itertext()) if title is not None else None,
                "legend": legend.get(q("chart", "legend-position")) if legend is not None else None,
                "categories": categories.get(q("table", "cell-range-address")) if categories is not None else None,
                "series": series,
            })
        return out


KIND_CLASS = {"ColumnClustered": "bar", "ColumnStacked": "bar", "ColumnStacked100": "bar", "BarClustered": "bar",
              "BarStacked": "bar", "BarStacked100": "bar", "Line": "line", "LineMarkers": "line", "LineStacked": "line",
              "Pie": "circle", "Doughnut": "ring", "Area": "area", "AreaStacked": "area", "Scatter": "scatter",
              "ScatterLines": "scatter", "Bubble": "bubble", "Radar": "radar", "Stock": "stock", "Combo": "bar"}


def main(work):
    runner = sys.argv[1]
    failures = []
    script = []
    for name in NAMES:
        shutil.copy(os.path.join(FIXTURES, name), work)
        stem = name[:-5]
        script += [
            {"id": "file.open", "params": {"path": name}},
            {"id": "file.saveAs", "params": {"path": stem + "_ours.xlsx"}},
            {"id": "file.saveAs", "params": {"path": stem + "_ours.json"}},
            {"id": "file.open", "params": {"path": stem + "_ours.xlsx"}},
            {"id": "file.saveAs", "params": {"path": stem + "_again.xlsx"}},
        ]
    for line, result in zip(script, session.run_script(runner, work, script)):
        if isinstance(result, dict) and "error" in result:
            print("command failed:", line, result)
            return 1
        if line["id"] == "file.open" and result.get("warnings"):
            failures.append(f"{line['params']['path']}: notices {result['warnings']}")

    for name in NAMES:
        stem = name[:-5]
        original = zipfile.ZipFile(os.path.join(work, name))
        ours = zipfile.ZipFile(os.path.join(work, stem + "_ours.xlsx"))
        again = zipfile.ZipFile(os.path.join(work, stem + "_again.xlsx"))
        for part in (n for n in ours.namelist() if n.startswith("xl/charts/")):
            if part not in again.namelist() or ours.read(part) != again.read(part):
                failures.append(f"{name}: {part} differs after a second save")
        theirs_parts = chart_parts_in_order(original)
        our_parts = chart_parts_in_order(ours)
        if len(theirs_parts) != len(our_parts):
            failures.append(f"{name}: {len(theirs_parts)} charts, we wrote {len(our_parts)}")
        theme_theirs, theme_ours = theme_colours(original), theme_colours(ours)
        for i, (a, b) in enumerate(zip(theirs_parts, our_parts)):
            ra, rb = reduce_part(original.read(a), theme_theirs), reduce_part(ours.read(b), theme_ours)
            if ra != rb:
                failures.append(f"{name}: chart {i + 1} differs:\n  theirs {ra}\n  ours   {rb}")
            ca, cb = caches(original.read(a)), caches(ours.read(b))
            for formula, cached in ca.items():
                mine = cb.get(formula)
                if not mine or any(x[0] != y[0] or not same_numbers(x[1], y[1]) for x, y in zip(cached, mine)):
                    failures.append(f"{name}: chart {i + 1}: cache of {formula}: theirs {cached}, ours {mine}")

        # LibreOffice reads both alike.
        theirs_ods, ours_ods = session.convert(work, "ods", [name, stem + "_ours.xlsx"], "ods_" + stem)
        lo_theirs = lo_charts(theirs_ods)
        lo_ours = lo_charts(ours_ods)
        if len(lo_theirs) != len(lo_ours):
            failures.append(f"{name}: LibreOffice reads {len(lo_theirs)} charts, {len(lo_ours)} in our copy")
        for i, (a, b) in enumerate(zip(lo_theirs, lo_ours)):
            if a != b:
                failures.append(f"{name}: LibreOffice chart {i + 1}:\n  theirs {a}\n  ours   {b}")
        with open(os.path.join(work, stem + "_ours.json")) as f:
            model = json.load(f)["sheets"][0].get("charts", [])
        kinds = [c["kind"] for c in model]
        classes = [c["class"].split(":")[-1] for c in lo_ours]
        expected = [KIND_CLASS.get(k) for k in kinds]
        if classes != expected:
            failures.append(f"{name}: model kinds {kinds} read by LibreOffice as {classes}")
    for f in failures:
        print(f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(session.run_test(main, "chart_peers_", programs=["soffice"]))
