#!/usr/bin/env python3
"""Writes workbooks of under 200 KB that would take gigabytes if every element were kept.

Usage: make_amplification.py OUT_DIR
       make_amplification.py --seeds CORPUS_DIR   (small forms of the last three, for a fuzz corpus)

Each is a complete one-sheet package; what it amplifies is one part, repeated tags compressed about
a thousand to one:
  styles_xf.xlsx          13,000,000 empty <xf/> in cellXfs
  styles_dxf.xlsx         11,000,000 empty <dxf/> in dxfs
  styles_font.xlsx         9,500,000 empty <font/> in fonts
  row_cells.xlsx          one row of 16,500,000 empty <c/>
  styles_cell_xfs.xlsx     1,000,000 cellXfs entries with their usual attributes
  sheet_cols.xlsx          1,000,000 <col> records, each over every column
  sheet_merges.xlsx        2,500,000 <mergeCell> of the same range
  sheet_merged_rows.xlsx      40,000 <mergeCell> each over a whole row of its own
  sheet_merged_columns.xlsx   20,000 small <mergeCell> in tiles of their own, then 30,000 over
                              half a column each
  sheet_validations.xlsx     750,000 <dataValidation> with a formula each
  sheet_cond_formats.xlsx    400,000 <conditionalFormatting> of one rule each
  sheet_hyperlinks.xlsx    1,000,000 <hyperlink> to a place in the workbook
  sheet_root.xlsx         10,000,000 unknown <x/> directly in the worksheet's root
  strings_empty.xlsx      13,000,000 empty <si/> in the shared strings
  strings_runs.xlsx           40 <si> of 100,000 runs each
  rows_empty.xlsx          1,048,576 empty <row/>
  charts_one_part.xlsx        10,000 chart frames, each through a relationship of its own to one
                              chart part of 32 KB
  pivots_one_cache.xlsx        5,000 pivot table relationships to one definition of 64 KB on one
                              cache
The last two are refused once the package's budget is spent, each part counted at each use.
Every part stays within the 64 MiB that a part of its kind may hold, so the reader has to read it.
"""
import os
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/styles.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    "</Types>")
ROOT_RELS = (
    f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">'
    f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = (
    f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{MAIN}" xmlns:r="{REL}">'
    '<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = (
    f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">'
    f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
    f'<Relationship Id="rId2" Type="{REL}/styles" Target="styles.xml"/>'
    f'<Relationship Id="rId3" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/></Relationships>')
SHEET_HEAD = f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}">'
SHEET_DATA = '<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData>'
SHEET = SHEET_HEAD + SHEET_DATA + "</worksheet>"
STRINGS_HEAD = f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{MAIN}">'
# The plain shared strings: one item, which the sheet's cell does not use.
STRINGS = STRINGS_HEAD + "<si><t>x</t></si></sst>"
STYLES = (f'<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="{MAIN}">'
          '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
          '<borders count="1"><border/></borders>'
          '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
          '</styleSheet>')


def styles_with(table, count, item):
    """The styles part with `table` holding `count` copies of `item`, written as a stream of chunks."""
    head, _, tail = STYLES.partition("<" + table)
    if not tail:  # a table the plain part does not have goes before the end
        head, tail = STYLES[: -len("</styleSheet>")], "</styleSheet>"
        return [head, f"<{table}>", (item, count), f"</{table}>", tail]
    tail = tail[tail.index("</" + table + ">"):]
    return [head, f"<{table}>", (item, count), tail]


def column_name(index):
    """0 -> "A", 26 -> "AA"."""
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def info(name):
    entry = zipfile.ZipInfo(name, (1980, 1, 1, 0, 0, 0))
    entry.compress_type = zipfile.ZIP_DEFLATED
    entry._compresslevel = 9
    return entry


def write_part(archive, name, pieces):
    with archive.open(info(name), "w", force_zip64=False) as f:
        for piece in pieces:
            if isinstance(piece, tuple):
                item, count = piece
                block = (item * 100_000).encode()
                for _ in range(count // 100_000):
                    f.write(block)
                f.write((item * (count % 100_000)).encode())
            else:
                f.write(piece.encode())


def sheet_with(before, after):
    """The plain sheet with `before` ahead of its rows and `after` behind them, each a list of pieces."""
    return [SHEET_HEAD, *before, SHEET_DATA, *after, "</worksheet>"]


def package(path, styles, sheet, strings=(STRINGS,)):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(info("[Content_Types].xml"), CONTENT_TYPES)
        z.writestr(info("_rels/.rels"), ROOT_RELS)
        z.writestr(info("xl/workbook.xml"), WORKBOOK)
        z.writestr(info("xl/_rels/workbook.xml.rels"), WORKBOOK_RELS)
        write_part(z, "xl/styles.xml", styles)
        write_part(z, "xl/worksheets/sheet1.xml", sheet)
        write_part(z, "xl/sharedStrings.xml", strings)


def linked_package(path, sheet, sheet_rels, parts):
    """A one-sheet package whose sheet has relationships `sheet_rels` and the further `parts`."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(info("[Content_Types].xml"), CONTENT_TYPES)
        z.writestr(info("_rels/.rels"), ROOT_RELS)
        z.writestr(info("xl/workbook.xml"), WORKBOOK)
        z.writestr(info("xl/_rels/workbook.xml.rels"), WORKBOOK_RELS)
        z.writestr(info("xl/styles.xml"), STYLES)
        z.writestr(info("xl/sharedStrings.xml"), STRINGS)
        write_part(z, "xl/worksheets/sheet1.xml", sheet)
        write_part(z, "xl/worksheets/_rels/sheet1.xml.rels", sheet_rels)
        for name, pieces in parts:
            write_part(z, name, pieces)


def relationships(entries):
    """The pieces of a relationships part: (kind, target, count) each `count` relationships."""
    pieces = [f'<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{PKG_REL}">']
    n = 0
    for kind, target, count in entries:
        pieces += [f'<Relationship Id="r{n + i}" Type="{REL}/{kind}" Target="{target}"/>' for i in range(count)]
        n += count
    return pieces + ["</Relationships>"]


def linked_packages(out, frames_count=10_000, pivots_count=5_000, seed=False):
    xdr = 'xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"'
    a = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"'
    c = 'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"'
    sheet = [SHEET_HEAD.replace("<worksheet ", f'<worksheet xmlns:r="{REL}" '), SHEET_DATA, '<drawing r:id="r0"/>',
             "</worksheet>"]
    frames = [f'<xdr:twoCellAnchor><xdr:from><xdr:col>1</xdr:col><xdr:row>1</xdr:row></xdr:from><xdr:to><xdr:col>4'
              f'</xdr:col><xdr:row>9</xdr:row></xdr:to><xdr:graphicFrame><a:graphic><a:graphicData '
              f'uri="http://schemas.openxmlformats.org/drawingml/2006/chart"><c:chart r:id="r{i}"/></a:graphicData>'
              f'</a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>' for i in range(frames_count)]
    drawing = [f'<?xml version="1.0" encoding="UTF-8"?><xdr:wsDr {xdr} {a} {c} xmlns:r="{REL}">', *frames, "</xdr:wsDr>"]
    points = "".join(f'<c:pt idx="{i}"><c:v>item {i}</c:v></c:pt>' for i in range(900))
    chart = [f'<?xml version="1.0" encoding="UTF-8"?><c:chartSpace {c} {a}><c:chart><c:plotArea><c:barChart>'
             '<c:barDir val="col"/><c:ser><c:idx val="0"/><c:order val="0"/><c:cat><c:strRef><c:f>Sheet1!$A$1:$A$900'
             f'</c:f><c:strCache><c:ptCount val="900"/>{points}</c:strCache></c:strRef></c:cat><c:val><c:numRef>'
             '<c:f>Sheet1!$B$1:$B$900</c:f></c:numRef></c:val></c:ser><c:axId val="1"/><c:axId val="2"/></c:barChart>'
             '<c:catAx/><c:valAx/></c:plotArea></c:chart></c:chartSpace>']
    prefix = "hostile_" if seed else ""
    linked_package(os.path.join(out, prefix + "charts_one_part.xlsx"), sheet,
                   relationships([("drawing", "../drawings/drawing1.xml", 1)]),
                   [("xl/drawings/drawing1.xml", drawing),
                    ("xl/drawings/_rels/drawing1.xml.rels", relationships([("chart", "../charts/chart1.xml", frames_count)])),
                    ("xl/charts/chart1.xml", chart)])

    sheet = [SHEET_HEAD, SHEET_DATA, "</worksheet>"]
    items = "".join(f'<s v="key {i}"/>' for i in range(500))
    cache = [f'<?xml version="1.0" encoding="UTF-8"?><pivotCacheDefinition xmlns="{MAIN}"><cacheSource type="worksheet">'
             '<worksheetSource ref="A1:B501" sheet="Sheet1"/></cacheSource><cacheFields count="2"><cacheField name="K">'
             f'<sharedItems count="500">{items}</sharedItems></cacheField><cacheField name="V"><sharedItems/></cacheField>'
             "</cacheFields></pivotCacheDefinition>"]
    table = [f'<?xml version="1.0" encoding="UTF-8"?><pivotTableDefinition xmlns="{MAIN}" name="P" cacheId="1">'
             '<location ref="D3:E504" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/><pivotFields count="2">'
             '<pivotField axis="axisRow" showAll="0"><items count="5000">', ('<item x="0"/>', 50 if seed else 5_000),
             '</items></pivotField><pivotField dataField="1" showAll="0"/></pivotFields><rowFields count="1">'
             '<field x="0"/></rowFields><dataFields count="1"><dataField name="Sum of V" fld="1"/></dataFields>'
             "</pivotTableDefinition>"]
    linked_package(os.path.join(out, prefix + "pivots_one_cache.xlsx"), sheet,
                   relationships([("pivotTable", "../pivotTables/pivotTable1.xml", pivots_count)]),
                   [("xl/pivotTables/pivotTable1.xml", table),
                    ("xl/pivotTables/_rels/pivotTable1.xml.rels",
                     relationships([("pivotCacheDefinition", "../pivotCache/pivotCacheDefinition1.xml", 1)])),
                    ("xl/pivotCache/pivotCacheDefinition1.xml", cache)])


def main(out):
    os.makedirs(out, exist_ok=True)
    plain_sheet = [SHEET]
    package(os.path.join(out, "styles_xf.xlsx"), styles_with("cellXfs", 13_000_000, "<xf/>"), plain_sheet)
    package(os.path.join(out, "styles_dxf.xlsx"), styles_with("dxfs", 11_000_000, "<dxf/>"), plain_sheet)
    package(os.path.join(out, "styles_font.xlsx"), styles_with("fonts", 9_500_000, "<font/>"), plain_sheet)
    row = [f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}"><sheetData><row r="1">',
           ("<c/>", 16_500_000), "</row></sheetData></worksheet>"]
    package(os.path.join(out, "row_cells.xlsx"), [STYLES], row)
    xf = '<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
    package(os.path.join(out, "styles_cell_xfs.xlsx"), styles_with("cellXfs", 1_000_000, xf), plain_sheet)

    col = '<col min="1" max="16384" width="12" customWidth="1"/>'
    package(os.path.join(out, "sheet_cols.xlsx"), [STYLES], sheet_with(["<cols>", (col, 1_000_000), "</cols>"], []))
    merge = '<mergeCell ref="A1:B2"/>'
    package(os.path.join(out, "sheet_merges.xlsx"), [STYLES],
            sheet_with([], ["<mergeCells>", (merge, 2_500_000), "</mergeCells>"]))
    # Distinct ranges, none overlapping another: each is kept, and each is compared with those before.
    rows = "".join(f'<mergeCell ref="A{i}:XFD{i}"/>' for i in range(1, 40_001))
    package(os.path.join(out, "sheet_merged_rows.xlsx"), [STYLES],
            sheet_with([], ["<mergeCells>", rows, "</mergeCells>"]))
    # Small ranges in 20,000 tiles of their own (down the first columns), then tall ones beside
    # them, none overlapping another: each tall one is looked for among the small ones.
    small = "".join(f'<mergeCell ref="{column_name(2 * (i // 16_384))}{64 * (i % 16_384) + 1}:'
                    f'{column_name(2 * (i // 16_384) + 1)}{64 * (i % 16_384) + 2}"/>' for i in range(20_000))
    tall = "".join(f'<mergeCell ref="{column_name(c)}1:{column_name(c)}524288"/>'
                   f'<mergeCell ref="{column_name(c)}524289:{column_name(c)}1048576"/>' for c in range(300, 15_300))
    package(os.path.join(out, "sheet_merged_columns.xlsx"), [STYLES],
            sheet_with([], ["<mergeCells>", small, tall, "</mergeCells>"]))
    validation = '<dataValidation type="whole" sqref="A1"><formula1>1</formula1></dataValidation>'
    package(os.path.join(out, "sheet_validations.xlsx"), [STYLES],
            sheet_with([], ["<dataValidations>", (validation, 750_000), "</dataValidations>"]))
    rule = ('<conditionalFormatting sqref="A1"><cfRule type="expression" priority="1">'
            '<formula>A1&gt;0</formula></cfRule></conditionalFormatting>')
    package(os.path.join(out, "sheet_cond_formats.xlsx"), [STYLES], sheet_with([], [(rule, 400_000)]))
    link = '<hyperlink ref="A1" location="Sheet1!B2"/>'
    package(os.path.join(out, "sheet_hyperlinks.xlsx"), [STYLES],
            sheet_with([], ["<hyperlinks>", (link, 1_000_000), "</hyperlinks>"]))
    package(os.path.join(out, "sheet_root.xlsx"), [STYLES], sheet_with([], [("<x/>", 10_000_000)]))
    package(os.path.join(out, "strings_empty.xlsx"), [STYLES], plain_sheet,
            [STRINGS_HEAD, ("<si/>", 13_000_000), "</sst>"])
    runs = ["<si>", ("<r><t>a</t></r>", 100_000), "</si>"]
    package(os.path.join(out, "strings_runs.xlsx"), [STYLES], plain_sheet, [STRINGS_HEAD, *runs * 40, "</sst>"])
    rows = [f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}"><sheetData>', ("<row/>", 1_048_576),
            "</sheetData></worksheet>"]
    package(os.path.join(out, "rows_empty.xlsx"), [STYLES], rows)
    linked_packages(out)


def seeds(out):
    """Small forms of the packages that link one part many times, a row with copies of an empty
    cell past its limit, and runs of empty rows, for the reader's fuzz corpus (xlsx/fuzz/corpus/xlsx_read)."""
    linked_packages(out, frames_count=40, pivots_count=40, seed=True)
    row = [f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}"><sheetData><row r="1">',
           ('<c r="A1"><v>1</v></c>', 16_384), ("<c/>", 2_000), '<c r="B1"><v>2</v></c>', ("<c/>", 100),
           '</row><row r="2"><c r="A2"><v>3</v></c></row>', ("<row/>", 1_000), "</sheetData></worksheet>"]
    package(os.path.join(out, "hostile_row_copies.xlsx"), [STYLES], row)
    # Runs of rows without cells in the forms read as one run, broken by rows that keep a record,
    # then bare rows past the grid's last row.
    rows = [f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{MAIN}"><sheetData>', ("<row/>", 200_000),
            "".join(f'<row r="{r}" spans="1:2" ht="15"/>' for r in range(200_001, 201_001)),
            '<row r="201001" ht="30" customHeight="1"/>', ("\n<row></row>", 1_000), '<row hidden="1" outlineLevel="1"/>',
            '<row><c><v>1</v></c></row>', ('<row r="1048576"/>', 100), ("<row/>", 50_000), "</sheetData></worksheet>"]
    package(os.path.join(out, "hostile_rows_empty.xlsx"), [STYLES], rows)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        seeds(sys.argv[2])
        sys.exit(0)
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
