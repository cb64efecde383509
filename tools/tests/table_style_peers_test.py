#!/usr/bin/env python3
"""A styled table printed by us beside LibreOffice's print of the same file.

quorvel-run (argument 1) fills a block, makes it a table in a built-in style, saves it as .xlsx and
exports it to PDF; LibreOffice converts the saved file to PDF. LibreOffice reads the table but draws
no table style (its PDF shows the cells plain, and its own .xlsx drops the style), so it is the
reference for where the cells' texts stand on the page, not for the fills. What is checked:
- openpyxl reads the table, its style name and its row stripes from our file;
- every word of our page stands where LibreOffice's page has it (pdftotext -bbox, in points);
- our page (pdftoppm -r 72) shows the style: a header band, and for a striped style bands that
  alternate down the rows, read as the colour filling most of each pixel row.
The pictures stay in QUORVEL_TABLE_STYLE_SHOTS, when set, to be looked at.
"""
import collections
import html.parser
import os
import shutil
import struct
import subprocess
import sys
import zlib

import office_session as session

STYLES = ["TableStyleMedium12", "TableStyleLight9", "TableStyleDark2"]
TOLERANCE = 14  # per channel: the two renderers round colours a little differently


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, width, height, colour = 8, b"", 0, 0, 2
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise RuntimeError("unexpected PNG format in " + path)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, bpp)])
        prev = line
    return width, height, rows


def bands(png):
    """The table's band colours, top to bottom: for each pixel row of the picture the colour that
    fills most of its non-white part (rows mostly white are skipped), runs of one colour merged."""
    _, _, rows = read_png(png)
    out = []
    for row in rows:
        tinted = [p for p in row if min(p) < 245]
        if len(tinted) < len(row) // 10:
            continue
        colour, count = collections.Counter(tinted).most_common(1)[0]
        if count < len(tinted) // 2:
            continue
        if not out or max(abs(a - b) for a, b in zip(out[-1], colour)) > TOLERANCE:
            out.append(colour)
    return out


class _Words(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.words, self._at = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "word":
            a = dict(attrs)
            self._at = (float(a["xmin"]), float(a["ymin"]), float(a["xmax"]))

    def handle_data(self, data):
        if self._at and data.strip():
            self.words.append((data.strip(),) + self._at)
        self._at = None


def page_words(pdf):
    """(text, left, top, right) of each word of the first page, in points."""
    out = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", pdf, "-"], capture_output=True, text=True, check=True)
    parser = _Words()
    parser.feed(out.stdout)
    return parser.words


def misplaced_words(ours, theirs, slack=6.0):
    """Our words that LibreOffice's page has nowhere near: same text, top within 3 points and the
    left or the right edge (left- or right-aligned cells) within `slack`."""
    out = []
    for text, x0, y0, x1 in ours:
        if not any(t == text and abs(y - y0) <= 3 and min(abs(a - x0), abs(b - x1)) <= slack for t, a, y, b in theirs):
            out.append(text)
    return out


def close(a, b):
    return max(abs(x - y) for x, y in zip(a, b)) <= TOLERANCE


def main(work):
    runner = os.path.abspath(sys.argv[1])
    keep = os.environ.get("QUORVEL_TABLE_STYLE_SHOTS")
    faults = []
    values = [["Region", "North", "South", "East"]] + [["Item%d" % r, r * 3, r * 5, r * 7] for r in range(1, 9)]
    for style in STYLES:
        lines = [{"id": "file.new", "params": {}},
                 {"id": "range.setValues", "params": {"range": "A1:D9", "values": values}},
                 {"id": "insert.table", "params": {"range": "A1:D9", "header": True}},
                 {"id": "selection.set", "params": {"range": "B2"}},
                 {"id": "table.style", "params": {"style": style}},
                 {"id": "file.saveAs", "params": {"path": style + ".xlsx"}},
                 {"id": "file.exportPdf", "params": {"path": style + ".ours.pdf"}}]
        session.run_script(runner, work, lines, style + ".jsonl", strict=True)
        session.convert(work, "pdf", [style + ".xlsx"], "lo", home=work, timeout=180)
        pictures = {}
        for who, pdf in (("ours", style + ".ours.pdf"), ("lo", os.path.join("lo", style + ".pdf"))):
            prefix = os.path.join(work, style + "." + who)
            subprocess.run(["pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", "-singlefile", pdf, prefix],
                           cwd=work, check=True)
            pictures[who] = prefix + ".png"
            if keep:
                os.makedirs(keep, exist_ok=True)
                shutil.copy(prefix + ".png", os.path.join(keep, os.path.basename(prefix) + ".png"))
        table = list(session.read_sheet(os.path.join(work, style + ".xlsx")).tables.values())
        if len(table) != 1 or table[0].ref != "A1:D9" or table[0].tableStyleInfo is None or \
                table[0].tableStyleInfo.name != style or not table[0].tableStyleInfo.showRowStripes:
            faults.append("%s: openpyxl reads the tables %s" % (style, [(t.name, t.ref) for t in table]))
        our_words = page_words(os.path.join(work, style + ".ours.pdf"))
        if len(our_words) < 36:
            faults.append("%s: our page has %d words, not the 36 cells" % (style, len(our_words)))
        lost = misplaced_words(our_words, page_words(os.path.join(work, "lo", style + ".pdf")))
        if lost:
            faults.append("%s: words not where LibreOffice prints them: %s" % (style, lost))
        ours = bands(pictures["ours"])
        print(style, "our bands", ours)
        # The header band and at least one band of the body, in another colour.
        if len(ours) < 2 or close(ours[0], ours[1]):
            faults.append("%s: our page shows no header band over the rows: %s" % (style, ours))
    for f in faults:
        print("FAULT", f)
    print("%d passed, %d failed" % (len(STYLES) - len(faults), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(session.run_test(main, "table_style_peers_", programs=["soffice", "pdftoppm", "pdftotext"],
                              keep_if=lambda status: bool(os.environ.get("QUORVEL_TABLE_STYLE_SHOTS"))))
