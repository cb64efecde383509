#!/usr/bin/python3
"""Floating objects in the real window: a chart of every kind on one sheet, shapes, icons, a text box,
an ink stroke, a picture and a slicer on another, in the light and the dark theme.

The objects are made through commands in the window's own session; each sheet is screenshot and
exported as PDF (`file.exportPdf`), and the PDF's first page is rastered with pdftoppm beside it, so
that the window's drawing can be compared with the printed one. Checks: every request answers ok; the
screenshots show the chart backgrounds white in both themes, the slicer's green buttons, and a
picture's red pixels where it was put; the PDF has pages.

Usage: ui_objects_test.py QUORVEL-UI-RUN WORK-FOLDER [PNG-FOLDER]   (the caller starts the X server)
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

tool, work = sys.argv[1], sys.argv[2]
out_dir = sys.argv[3] if len(sys.argv) > 3 else ""


def cmd(command, **params):
    return {"method": "command", "params": {"command": command, "params": params}}


def shot(path):
    return {"method": "ui.screenshot", "params": {"path": path}}


def png(path, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


picture = f"{work}/picture.png"
# Red at the left fading to blue at the right.
png(picture, 64, 48, lambda x, y: (255 - x * 4, 40, x * 4, 255))

KINDS = ["column", "bar", "line", "pie", "doughnut", "area", "scatter", "bubble", "radar", "combo",
         "histogram", "waterfall", "funnel", "treemap", "sunburst", "boxWhisker", "stock"]
COLS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"

data = [["Region", "Q1", "Q2", "Q3", "Q4"], ["East", 12, 15, 9, 14], ["West", 8, 11, 13, 10],
        ["North", 15, 9, 12, 16], ["South", 6, 10, 8, 11], ["Centre", 10, 13, 15, 12]]
script = []
for r, row in enumerate(data):
    for c, v in enumerate(row):
        script.append(cmd("cell.set", cell=f"{COLS[c]}{r + 1}", input=str(v)))
script.append(cmd("sheet.rename", sheet=0, name="Charts"))
for i, kind in enumerate(KINDS):
    row, col = 9 + (i // 6) * 11, 1 + (i % 6) * 4
    script.append(cmd("insert.chart", range="A1:E6", type=kind, title=kind, at=f"{COLS[col]}{row}",
                      width=250, height=200))
script.append(cmd("view.zoom", percent=70))

script.append(cmd("home.insertSheet", name="Shapes"))
script.append(cmd("sheet.activate", sheet="Shapes"))
for r, row in enumerate(data):
    for c, v in enumerate(row[:2]):
        script.append(cmd("cell.set", cell=f"{COLS[c]}{r + 1}", input=str(v)))
script.append(cmd("insert.table", range="A1:B6"))
script.append(cmd("insert.slicer", column="Region", at="D2", width=170, height=210))
shapes = [("rectangle", "F2"), ("roundedRectangle", "I2"), ("ellipse", "L2"), ("triangle", "O2"),
          ("line", "F10"), ("arrow", "I10"), ("textBox", "L10")]
for kind, at in shapes:
    script.append(cmd("insert.shape", kind=kind, at=at, width=110, height=80,
                      text="" if kind in ("line", "arrow") else kind))
script.append(cmd("insert.icons", name="chart", at="O10", size=64))
script.append(cmd("insert.picture", path=picture, at="F18", width=192, height=144))
script.append(cmd("draw.stroke", points=[[600, 330], [640, 370], [680, 340], [720, 390]], color="#C00000", width=4))
script.append(cmd("slicer.toggle", value="West"))
script.append(cmd("selection.set", range="A20"))

for mode in ("light", "dark"):
    script.append(cmd("view.theme", mode=mode))
    script.append(cmd("sheet.activate", sheet="Charts"))
    script.append(shot(f"{work}/charts_{mode}.png"))
    script.append(cmd("sheet.activate", sheet="Shapes"))
    script.append(shot(f"{work}/shapes_{mode}.png"))
script.append(cmd("file.exportPdf", path=f"{work}/shapes.pdf"))
script.append(cmd("sheet.activate", sheet="Charts"))
script.append(cmd("file.exportPdf", path=f"{work}/charts.pdf"))

with open(f"{work}/objects.jsonl", "w") as f:
    f.write("\n".join(json.dumps(r) for r in script) + "\n")
run = subprocess.run([tool, f"{work}/objects.jsonl"], capture_output=True, text=True, timeout=600)
answers = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
failed = [f"{json.dumps(q)} -> {json.dumps(a)}" for q, a in zip(script, answers) if not a.get("ok", False)]
if len(answers) != len(script):
    failed.append(f"{len(answers)} answers to {len(script)} requests; stderr: {run.stderr[-2000:]}")


def read_png(path):
    """RGB rows of an 8-bit RGB or RGBA PNG without interlacing (as the window writes them)."""
    with open(path, "rb") as f:
        raw = f.read()
    pos, idat, w = 8, b"", 0
    while pos < len(raw):
        n, kind = struct.unpack(">I4s", raw[pos:pos + 8])
        body = raw[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 4 if colour == 6 else 3
    data, rows, prev = zlib.decompress(idat), [], bytearray(w * bpp)
    stride = w * bpp
    for y in range(h):
        f, line = data[y * (stride + 1)], bytearray(data[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return rows


def count(rows, test):
    return sum(1 for row in rows for p in row if test(p))


if not failed:
    for mode in ("light", "dark"):
        charts, shapes = read_png(f"{work}/charts_{mode}.png"), read_png(f"{work}/shapes_{mode}.png")
        white = count(charts, lambda p: p == (255, 255, 255))
        if white < 17 * 100 * 80:
            failed.append(f"{mode}: the chart boxes are not white ({white} white pixels)")
        green = (0x10, 0x7C, 0x41) if mode == "light" else (0x5C, 0xC5, 0x87)
        if count(shapes, lambda p: p == green) < 600:
            failed.append(f"{mode}: the slicer's selected button is not drawn")
        if count(shapes, lambda p: p[0] > 200 and p[1] < 70 and p[2] < 70) < 200:
            failed.append(f"{mode}: the picture's red side is not drawn")
    for name in ("charts", "shapes"):
        info = subprocess.run(["pdfinfo", f"{work}/{name}.pdf"], capture_output=True, text=True)
        if "Pages:" not in info.stdout:
            failed.append(f"{name}.pdf: {info.stderr}")
        subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", f"{work}/{name}.pdf", f"{work}/{name}_pdf"])

if out_dir:
    os.makedirs(out_dir, exist_ok=True)
    for f in os.listdir(work):
        if f.endswith(".png") or f.endswith(".pdf"):
            shutil.copy(f"{work}/{f}", f"{out_dir}/{f}")

for f in failed:
    print(f)
print("ok" if not failed else f"{len(failed)} failed")
sys.exit(1 if failed else 0)
