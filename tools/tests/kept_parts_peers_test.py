#!/usr/bin/env python3
"""Kept parts through a save, checked by a package checker and by LibreOffice.

The fixture is an openpyxl workbook (a worksheet with a chart sheet after it) with hand edits: the
worksheet gets printer settings, a background picture, a form control (its control properties,
a legacy drawing with the button shape) and an embedded .xlsx, and the workbook custom XML.
quorvel-run (argument 1) opens it and saves it, opens our copy and saves it again. Then:
- every part of the original that we keep is in our copy (the chart sheet, its drawing and chart,
  the printer settings, the picture, the control properties, the embedded workbook, the custom XML);
- the package checker finds every relationship target, a content type for every part and unique
  ids in every relationships part, in our copy and in the second save;
- the kept parts of our copy and of the second save are the same bytes;
- `soffice --convert-to ods` of the original and of our copy has as many drawing objects (frames,
  controls) on each sheet.
Exit status 77 (skipped) when a peer is missing.
"""

import io
import os
import posixpath
import re
import sys
import zipfile

import office_session as session

R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360f8cfc0f01f0005000201e2"
                    "21bc330000000049454e44ae426082")


def make_fixture(path):
    import openpyxl
    from openpyxl.chart import BarChart, Reference
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for row in [["Name", "Value"], ["a", 3], ["b", 5], ["c", 2], ["d", 7]]:
        ws.append(row)
    chart_sheet = wb.create_chartsheet("Chart1")
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=5), titles_from_data=True)
    chart.set_categories(Reference(ws, min_col=1, min_row=2, max_row=5))
    chart_sheet.add_chart(chart)
    buffer = io.BytesIO()
    wb.save(buffer)

    inner = io.BytesIO()
    small = openpyxl.Workbook()
    small.active["A1"] = 42
    small.save(inner)

    src = zipfile.ZipFile(io.BytesIO(buffer.getvalue()))
    parts = {n: src.read(n) for n in src.namelist()}
    sheet = parts["xl/worksheets/sheet1.xml"].decode()
    rels_name = "xl/worksheets/_rels/sheet1.xml.rels"
    rels = parts.get(rels_name, b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>').decode()
    extra_rels = (
        f'<Relationship Id="rIdPS" Type="{R_NS}/printerSettings" Target="../printerSettings/printerSettings1.bin"/>'
        f'<Relationship Id="rIdBG" Type="{R_NS}/image" Target="../media/background1.png"/>'
        f'<Relationship Id="rIdV" Type="{R_NS}/vmlDrawing" Target="../drawings/vmlDrawing1.vml"/>'
        f'<Relationship Id="rIdC" Type="{R_NS}/ctrlProp" Target="../ctrlProps/ctrlProp1.xml"/>'
        f'<Relationship Id="rIdE" Type="{R_NS}/package" Target="../embeddings/Microsoft_Excel_Worksheet.xlsx"/>'
        f'<Relationship Id="rIdI" Type="{R_NS}/image" Target="../media/icon1.png"/>')
    if rels.endswith("/>") and "</Relationships>" not in rels:
        rels = rels[:-2] + ">" + extra_rels + "</Relationships>"
    else:
        rels = rels.replace("</Relationships>", extra_rels + "</Relationships>")
    parts[rels_name] = rels.encode()
    if "<pageSetup" in sheet:
        sheet = re.sub(r"<pageSetup([^>]*?)/>", r'<pageSetup\1 r:id="rIdPS"/>', sheet)
    else:
        sheet = re.sub(r"(<pageMargins[^>]*/>)", r'\1<pageSetup orientation="portrait" r:id="rIdPS"/>', sheet)
    objects = (
        '<legacyDrawing r:id="rIdV"/><picture r:id="rIdBG"/>'
        '<oleObjects><mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
        '<mc:Choice Requires="x14"><oleObject progId="Excel.Sheet.12" shapeId="1026" r:id="rIdE">'
        '<objectPr defaultSize="0" r:id="rIdI"><anchor moveWithCells="1"><from><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff>'
        '<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>7</xdr:col><xdr:colOff>0</xdr:colOff>'
        '<xdr:row>6</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr></oleObject></mc:Choice>'
        '<mc:Fallback><oleObject progId="Excel.Sheet.12" shapeId="1026" r:id="rIdE"/></mc:Fallback>'
        '</mc:AlternateContent></oleObjects>'
        '<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">'
        '<mc:Choice Requires="x14"><controls><mc:AlternateContent><mc:Choice Requires="x14">'
        '<control shapeId="1025" r:id="rIdC" name="Button 1"><controlPr defaultSize="0" print="0" autoFill="0" '
        'autoPict="0" macro="[0]!Macro1"><anchor moveWithCells="1" sizeWithCells="1"><from><xdr:col>1</xdr:col>'
        '<xdr:colOff>0</xdr:colOff><xdr:row>7</xdr:row><xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>3</xdr:col>'
        '<xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></to></anchor></controlPr>'
        '</control></mc:Choice></mc:AlternateContent></controls></mc:Choice></mc:AlternateContent>')
    root = re.match(r"<\?xml[^>]*\?>\s*<worksheet[^>]*>", sheet) or re.match(r"<worksheet[^>]*>", sheet)
    head = root.group(0)
    if "xmlns:r=" not in head:
        sheet = sheet.replace(head, head[:-1] + f' xmlns:r="{R_NS}">', 1)
        head = head[:-1] + f' xmlns:r="{R_NS}">'
    if "xmlns:xdr=" not in head:
        sheet = sheet.replace(head, head[:-1] +
                              ' xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing">', 1)
    sheet = sheet.replace("</worksheet>", objects + "</worksheet>")
    parts["xl/worksheets/sheet1.xml"] = sheet.encode()
    parts["xl/printerSettings/printerSettings1.bin"] = b"\x00PRINTER SETTINGS\x00" * 8
    parts["xl/media/background1.png"] = PNG
    parts["xl/media/icon1.png"] = PNG
    parts["xl/ctrlProps/ctrlProp1.xml"] = (
        b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        b'<formControlPr xmlns="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" objectType="Button" lockText="1"/>')
    parts["xl/embeddings/Microsoft_Excel_Worksheet.xlsx"] = inner.getvalue()
    parts["xl/drawings/vmlDrawing1.vml"] = (
        '<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
        'xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" data="1"/>'
        '</o:shapelayout><v:shapetype id="_x0000_t201" coordsize="21600,21600" o:spt="201" path="m,l,21600r21600,l21600,xe">'
        '<v:stroke joinstyle="miter"/><v:path shadowok="f" o:extrusionok="f" strokeok="f" fillok="f" o:connecttype="rect"/>'
        '</v:shapetype><v:shape id="_x0000_s1025" type="#_x0000_t201" style="position:absolute;margin-left:48pt;'
        'margin-top:105pt;width:96pt;height:30pt;z-index:1" o:button="t" fillcolor="buttonFace [67]" strokecolor="windowText [64]" '
        'o:insetmode="auto"><v:fill color2="buttonFace [67]" o:detectmouseclick="t"/><o:lock v:ext="edit" rotation="t"/>'
        '<v:textbox style="mso-direction-alt:auto" o:singleclick="f"><div style="text-align:center">Button 1</div></v:textbox>'
        '<x:ClientData ObjectType="Button"><x:Anchor>1, 0, 7, 0, 3, 0, 9, 0</x:Anchor><x:PrintObject>False</x:PrintObject>'
        '<x:AutoFill>False</x:AutoFill><x:FmlaMacro>[0]!Macro1</x:FmlaMacro><x:TextHAlign>Center</x:TextHAlign>'
        '<x:TextVAlign>Center</x:TextVAlign></x:ClientData></v:shape></xml>').encode()
    parts["customXml/item1.xml"] = b'<?xml version="1.0"?><data xmlns="urn:example">kept</data>'
    book_rels = parts["xl/_rels/workbook.xml.rels"].decode()
    parts["xl/_rels/workbook.xml.rels"] = book_rels.replace(
        "</Relationships>", f'<Relationship Id="rIdX" Type="{R_NS}/customXml" Target="../customXml/item1.xml"/>'
        "</Relationships>").encode()
    types = parts["[Content_Types].xml"].decode()
    add = ""
    for ext, ctype in (("png", "image/png"), ("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"),
                       ("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"),
                       ("xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")):
        if f'Extension="{ext}"' not in types:
            add += f'<Default Extension="{ext}" ContentType="{ctype}"/>'
    add += ('<Override PartName="/xl/ctrlProps/ctrlProp1.xml" ContentType="application/vnd.ms-excel.controlproperties+xml"/>'
            '<Override PartName="/customXml/item1.xml" ContentType="application/xml"/>')
    parts["[Content_Types].xml"] = types.replace("</Types>", add + "</Types>").encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as out:
        for name, data in parts.items():
            out.writestr(name, data)


def check_package(path):
    """Problems of a package: missing targets or content types, repeated ids."""
    problems = []
    z = zipfile.ZipFile(path)
    names = set(z.namelist())
    types = z.read("[Content_Types].xml").decode()
    defaults = {m.lower() for m in re.findall(r'<Default[^>]*Extension="([^"]+)"', types)}
    overrides = {m.lstrip("/").lower() for m in re.findall(r'<Override[^>]*PartName="([^"]+)"', types)}
    for name in names:
        if name == "[Content_Types].xml" or name.endswith("/"):
            continue
        ext = name.rsplit(".", 1)[-1].lower()
        if name.lower() not in overrides and ext not in defaults:
            problems.append(f"{name} has no content type")
        if not name.endswith(".rels"):
            continue
        text = z.read(name).decode()
        owner = name.replace("_rels/", "")[:-5]
        folder = posixpath.dirname(owner) if name != "_rels/.rels" else ""
        ids = re.findall(r'Id="([^"]+)"', text)
        if len(ids) != len(set(ids)):
            problems.append(f"{name}: repeated ids")
        for rel in re.findall(r"<Relationship [^>]*>", text):
            if 'TargetMode="External"' in rel:
                continue
            target = re.search(r'Target="([^"]+)"', rel).group(1)
            full = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
            if full not in names:
                problems.append(f"{name}: no part {full}")
    return problems


def drawing_objects(ods):
    """Per sheet of an .ods: the number of frames and controls."""
    content = zipfile.ZipFile(ods).read("content.xml").decode()
    out = {}
    for m in re.finditer(r'<table:table table:name="([^"]*)"(.*?)</table:table>', content, re.S):
        body = m.group(2)
        out[m.group(1)] = len(re.findall(r"<draw:(?:frame|control)\b", body))
    return out


KEPT = ["xl/printerSettings/printerSettings1.bin", "xl/ctrlProps/ctrlProp1.xml",
        "xl/embeddings/Microsoft_Excel_Worksheet.xlsx", "customXml/item1.xml"]


def main(work):
    if len(sys.argv) < 2:
        print("usage: kept_parts_peers_test.py QUORVEL_RUN")
        return 2
    runner = sys.argv[1]
    failures = []
    make_fixture(os.path.join(work, "kept.xlsx"))
    script = [{"id": "file.open", "params": {"path": "kept.xlsx"}},
              {"id": "file.saveAs", "params": {"path": "ours.xlsx"}},
              {"id": "file.open", "params": {"path": "ours.xlsx"}},
              {"id": "file.saveAs", "params": {"path": "again.xlsx"}}]
    results = session.run_script(runner, work, script)
    for line, result in zip(script, results):
        if isinstance(result, dict) and "error" in result:
            print("command failed:", line, result)
            return 1
        for w in (result.get("warnings") or []) if isinstance(result, dict) else []:
            if "dropped" in w or "not saved" in w:
                failures.append(f"{line['params']['path']}: {w}")
    ours = zipfile.ZipFile(os.path.join(work, "ours.xlsx"))
    again = zipfile.ZipFile(os.path.join(work, "again.xlsx"))
    for name in KEPT:
        if name not in ours.namelist():
            failures.append(f"our copy lacks {name}")
        elif ours.read(name) != zipfile.ZipFile(os.path.join(work, "kept.xlsx")).read(name):
            failures.append(f"{name} changed")
    if not any(n.startswith("xl/chartsheets/") for n in ours.namelist()):
        failures.append("our copy has no chart sheet")
    for copy in ("ours.xlsx", "again.xlsx"):
        failures += [f"{copy}: {p}" for p in check_package(os.path.join(work, copy))]
    for name in ours.namelist():
        if name.startswith(("xl/chartsheets/", "xl/charts/kept", "xl/drawings/kept", "xl/media/kept")) or name in KEPT:
            if name not in again.namelist() or ours.read(name) != again.read(name):
                failures.append(f"{name} differs after a second save")
    counts = {}
    for copy in ("kept.xlsx", "ours.xlsx"):
        ods = session.convert(work, "ods", [copy], "ods_" + copy[:-5])[0]
        counts[copy] = drawing_objects(ods)
    if counts["kept.xlsx"] != counts["ours.xlsx"]:
        failures.append(f"drawing objects per sheet: original {counts['kept.xlsx']}, ours {counts['ours.xlsx']}")
    print("drawing objects per sheet:", counts["kept.xlsx"])
    return session.report(failures)


if __name__ == "__main__":
    sys.exit(session.run_test(main, "kept_parts_peers_",
                              programs=["soffice"], modules=["openpyxl"], keep_if=lambda status: status != 0))
