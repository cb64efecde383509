#!/usr/bin/env python3
"""Shapes, an icon, a text box, an ink stroke, notes and links made by command, read by the peers.

quorvel-run (argument 1) puts three links on cells (a web address with a tooltip, a place in the
workbook with a display text, a mail address), two notes, a rectangle, an ellipse, a text box, an
icon and an ink stroke on the sheet, and saves the workbook as .xlsx and .json.

- openpyxl reads the notes with their authors and texts, and the links with their targets,
  locations and tooltips;
- LibreOffice opens our .xlsx and saves it again: openpyxl finds the same note texts, link targets
  and locations in its file (LibreOffice writes no note authors and no link tooltips, for openpyxl's
  own files neither);
- LibreOffice's PDF of our .xlsx (pdftoppm at 72 dpi) shows the rectangle's accent fill, the red
  ellipse, the blue ink and the green check of the icon's picture; the page is kept as
  objects_page.png in the folder of argument 2 (when
  given) for a person to look at;
- the .json save opens again and holds the five shapes.
Exit status 77 (skipped) when a peer is missing.
"""

import json
import os
import shutil
import subprocess
import sys

import office_session as session
from office_session import cmd


SCRIPT = [
    cmd("cell.set", cell="A1", input="Home page"),
    cmd("insert.link", cell="A1", target="https://example.org/", tooltip="Example site"),
    cmd("insert.link", cell="B2", target="Sheet1!D5", text="Jump", tooltip="Go to D5"),
    cmd("insert.link", cell="C3", target="mailto:someone@example.org"),
    cmd("review.newNote", cell="B5", text="Check this figure", author="Ann"),
    cmd("review.newNote", cell="D7", text="Second note"),
    cmd("insert.shape", at="E10", width=150, height=90),
    cmd("insert.shape", kind="ellipse", at="H10", fill="#FF0000", line="#800000"),
    cmd("insert.textBox", at="E16", width=180, height=60, text="Words in a box"),
    cmd("insert.icons", at="H16", name="check", size=64, color="#00A000"),
    cmd("draw.stroke", points=[[60, 420], [120, 470], [200, 430], [280, 500]], width=6),
    cmd("file.saveAs", path="objects.xlsx"),
    cmd("file.saveAs", path="objects.json"),
    cmd("file.close"),
    cmd("file.open", path="objects.json"),
    cmd("document.inspect"),
]


def main(work):
    runner = sys.argv[1]
    keep = sys.argv[2] if len(sys.argv) > 2 else None
    problems = session.command_failures(SCRIPT, session.run_script(runner, work, SCRIPT), bare=True)

    with open(os.path.join(work, "objects.json")) as f:
        saved = json.load(f)
    kinds = [s.get("kind") for s in saved["sheets"][0].get("shapes", [])]
    if kinds != ["Rectangle", "Ellipse", "TextBox", "Icon", "Ink"]:
        problems.append("the .json save holds shapes %r" % kinds)

    def read_book(path, where, authors_and_tooltips=True):
        ws = session.read_sheet(path)
        notes = {c: (ws[c].comment.author, ws[c].comment.text.strip()) if ws[c].comment else None
                 for c in ("B5", "D7")}
        expected_notes = {"B5": ("Ann", "Check this figure"), "D7": ("Quorvel User", "Second note")}
        for c, note in expected_notes.items():
            got = notes[c]
            # LibreOffice may put the author in front of the text.
            if got is None or (authors_and_tooltips and got[0] != note[0]) or not got[1].endswith(note[1]):
                problems.append("%s: note at %s is %r, expected %r" % (where, c, got, note))
        links = {c: ws[c].hyperlink for c in ("A1", "B2", "C3")}
        a1, b2, c3 = links["A1"], links["B2"], links["C3"]
        tips = (a1 and a1.tooltip, b2 and b2.tooltip) if authors_and_tooltips else ("Example site", "Go to D5")
        if a1 is None or a1.target != "https://example.org/" or tips[0] != "Example site":
            problems.append("%s: A1 link %r" % (where, a1 and (a1.target, a1.tooltip)))
        if b2 is None or (b2.location or "").lstrip("#") not in ("Sheet1!D5", "'Sheet1'!D5") or \
                tips[1] != "Go to D5":
            problems.append("%s: B2 link %r" % (where, b2 and (b2.target, b2.location, b2.tooltip)))
        if c3 is None or c3.target != "mailto:someone@example.org":
            problems.append("%s: C3 link %r" % (where, c3 and c3.target))
        texts = [ws[c].value for c in ("A1", "B2", "C3")]
        if texts != ["Home page", "Jump", "mailto:someone@example.org"]:
            problems.append("%s: linked cells show %r" % (where, texts))

    read_book(os.path.join(work, "objects.xlsx"), "our .xlsx")
    copy = session.convert(work, "xlsx", ["objects.xlsx"], "lo", timeout=180)[0]
    read_book(copy, "LibreOffice's .xlsx", authors_and_tooltips=False)

    pdf = session.convert(work, "pdf", ["objects.xlsx"], "lo", timeout=180)[0]
    page = session.pdf_page(pdf, os.path.join(work, "lo", "page"))
    if page is None:
        problems.append("LibreOffice's PDF has no page")
    else:
        if keep and shutil.which("convert"):
            os.makedirs(keep, exist_ok=True)
            subprocess.run(["convert", page, os.path.join(keep, "objects_page.png")], check=False)
        colours = pixel_colours(page)
        wanted = (("rectangle fill (accent 1)", (0x15, 0x60, 0x82)), ("red ellipse", (0xFF, 0x00, 0x00)),
                  ("ink (#1F5FC9)", (0x1F, 0x5F, 0xC9)))
        for what, colour in wanted:
            if colours.get_near(colour) < 20:
                problems.append("the PDF page shows no %s %r" % (what, colour))
        # The icon is its picture, a green check drawn with smoothed edges: its strokes' pixels
        # are green, not all of exactly the icon's colour.
        green = sum(n for (r, g, b), n in colours.items() if g > 100 and r < 90 and b < 90)
        if green < 20:
            problems.append("the PDF page shows no green icon (%d green pixels)" % green)
    return session.report(problems)


class Colours(dict):
    def get_near(self, colour, tolerance=8):
        return sum(n for seen, n in self.items() if all(abs(a - b) <= tolerance for a, b in zip(colour, seen)))


def pixel_colours(ppm):
    """How many pixels of each colour a P6 page has."""
    _, _, pixels = session.read_ppm(ppm)
    counts = Colours()
    for i in range(0, len(pixels) - 2, 3):
        key = tuple(pixels[i:i + 3])
        counts[key] = counts.get(key, 0) + 1
    return counts


if __name__ == "__main__":
    sys.exit(session.run_test(main, "insert_objects_peers_", programs=["soffice", "pdftoppm"], modules=["openpyxl"]))
