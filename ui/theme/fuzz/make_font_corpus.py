#!/usr/bin/python3
"""Writes the small, valid seeds of the font file fuzz target.

Usage: make_font_corpus.py OUT_DIR

Each seed is one byte (the face index the target asks for) followed by a font file: subsets of a
few characters of the installed Debian fonts (TrueType outlines with and without hinting, CFF
outlines, a CJK font, kerning and ligature tables), a collection of two faces, the same as WOFF,
and fonts built here that no installed package has: colour layers, variation axes, a symbol
character map. Needs python3-fonttools (run by Debian's python3, which has it).
"""
import io
import os
import sys

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables.TupleVariation import TupleVariation

FONTS = "/usr/share/fonts"
TEXT = "Aa1 fi\u00e9"


def subset_font(path, text=TEXT, hinting=True, flavor=None, layout=("kern", "liga")):
    options = subset.Options()
    options.hinting = hinting
    options.layout_features = list(layout)
    options.name_IDs = [1, 2]
    options.notdef_outline = True
    font = TTFont(path)
    sub = subset.Subsetter(options)
    sub.populate(text=text)
    sub.subset(font)
    font.flavor = flavor
    return font


def to_bytes(font):
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def square(size=600):
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, size))
    pen.lineTo((100 + size, size))
    pen.lineTo((100 + size, 0))
    pen.closePath()
    return pen.glyph()


def built_font(cmap, colour=False, variable=False, symbol=False):
    names = [".notdef"] + sorted(set(cmap.values()))
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    if symbol:
        fb.setupCharacterMap({0xF000 + (c & 0xFF): g for c, g in cmap.items()})
    else:
        fb.setupCharacterMap(cmap)
    fb.setupGlyf({n: square(300 + 50 * i) for i, n in enumerate(names)})
    fb.setupHorizontalMetrics({n: (800, 100) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if colour:
        fb.setupCPAL([[(1, 0, 0, 1), (0, 0, 1, 0.5)]])
        fb.setupCOLR({names[1]: [(names[2], 0), (names[1], 1)]})
    if variable:
        fb.setupFvar(axes=[("wght", 100, 400, 900, "Weight")], instances=[])
        # The four points of the square and the four phantom points.
        delta = [(0, 0), (0, 40), (40, 40), (40, 0), (0, 0), (40, 0), (0, 0), (0, 0)]
        fb.setupGvar({n: [TupleVariation({"wght": (0, 1, 1)}, delta)] for n in names})
    if symbol:
        fb.font["cmap"].tables[0].platformID = 3
        fb.font["cmap"].tables[0].platEncID = 0
    return fb.font


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)

    def write(name, data, face=0):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(bytes([face]) + data)

    dejavu = f"{FONTS}/truetype/dejavu/DejaVuSans.ttf"
    write("dejavu_hinted.ttf", to_bytes(subset_font(dejavu)))
    write("dejavu_unhinted.ttf", to_bytes(subset_font(dejavu, hinting=False)))
    write("dejavu_unhinted.woff", to_bytes(subset_font(dejavu, hinting=False, flavor="woff")))
    carlito = f"{FONTS}/truetype/crosextra/Carlito-Regular.ttf"
    write("carlito_kern.ttf", to_bytes(subset_font(carlito, text="AVTo", hinting=False)))
    liberation = f"{FONTS}/truetype/liberation2/LiberationSans-Bold.ttf"
    write("liberation_bold.ttf", to_bytes(subset_font(liberation, hinting=True)))
    droid = f"{FONTS}/truetype/droid/DroidSansFallbackFull.ttf"
    if os.path.exists(droid):
        write("droid_cjk.ttf", to_bytes(subset_font(droid, text="\u4e00\u6587\u5b57\U00020000", hinting=False)))
    nimbus = f"{FONTS}/opentype/urw-base35/NimbusSans-Regular.otf"
    if os.path.exists(nimbus):
        write("nimbus_cff.otf", to_bytes(subset_font(nimbus)))

    # A collection: face 1 is the second font.
    collection = TTCollection()
    collection.fonts = [subset_font(dejavu, text="A", hinting=False), subset_font(carlito, text="B", hinting=False)]
    out = io.BytesIO()
    collection.save(out)
    write("collection_face1.ttc", out.getvalue(), face=1)
    write("collection_face0.ttc", out.getvalue(), face=0)

    cmap = {ord("A"): "A", ord("B"): "B", 0x1F600: "smile"}
    write("built_colour.ttf", to_bytes(built_font(cmap, colour=True)))
    write("built_variable.ttf", to_bytes(built_font(cmap, variable=True)))
    write("built_symbol.ttf", to_bytes(built_font(cmap, symbol=True)))


if __name__ == "__main__":
    main()
