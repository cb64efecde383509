#!/usr/bin/env python3
"""Writes the small, valid seeds of the picture fuzz target.

Usage: make_picture_corpus.py OUT_DIR

PNGs of every colour type at every bit depth it allows, with and without a transparent colour,
interlaced or not, are assembled here; JPEGs (grey, colour at four subsamplings, RGB, progressive,
with restart markers, arithmetic-coded) come from cjpeg (libjpeg-turbo-progs) and a CMYK one from
ImageMagick's convert. Every picture is a few pixels, so that mutations reach the decoders' paths rather than
their loops.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
NAMES = {0: "grey", 2: "rgb", 3: "palette", 4: "grey_alpha", 6: "rgba"}
ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def sample(x, y, c, depth):
    return (x * 7 + y * 13 + c * 5) % (1 << depth)


def scanlines(width, height, colour, depth, filt):
    """Rows of samples, each after a filter type byte; the bytes are not filtered, which any filter
    type takes as valid input (the decoded colours differ, which does not matter here)."""
    out = bytearray()
    for y in range(height):
        out.append(filt if y % 2 == 0 else (y // 2) % 5)
        bits = []
        for x in range(width):
            for c in range(CHANNELS[colour]):
                bits.append(sample(x, y, c, depth))
        if depth >= 8:
            for v in bits:
                out += v.to_bytes(depth // 8, "big")
        else:
            acc, n = 0, 0
            for v in bits:
                acc = (acc << depth) | v
                n += depth
                if n == 8:
                    out.append(acc)
                    acc, n = 0, 0
            if n:
                out.append(acc << (8 - n))
    return bytes(out)


def png(width, height, colour, depth, trns=False, interlace=False, extra=b""):
    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0))
    out += extra
    if colour == 3:
        entries = 1 << depth
        out += chunk(b"PLTE", b"".join(bytes((i * 37 % 256, i * 91 % 256, i * 53 % 256)) for i in range(entries)))
        if trns:
            out += chunk(b"tRNS", bytes(range(0, 256, max(1, 256 // entries)))[:entries])
    elif trns and colour == 0:
        out += chunk(b"tRNS", struct.pack(">H", 1))
    elif trns and colour == 2:
        out += chunk(b"tRNS", struct.pack(">HHH", 1, 2, 3))
    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            w = (width - x0 + dx - 1) // dx if width > x0 else 0
            h = (height - y0 + dy - 1) // dy if height > y0 else 0
            if w and h:
                raw += scanlines(w, h, colour, depth, 1)
    else:
        raw = scanlines(width, height, colour, depth, 0)
    out += chunk(b"IDAT", zlib.compress(raw, 9))
    out += chunk(b"IEND", b"")
    return out


def write(out_dir, name, data):
    with open(os.path.join(out_dir, name), "wb") as f:
        f.write(data)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for colour, depths in DEPTHS.items():
        for depth in depths:
            write(out_dir, f"png_{NAMES[colour]}_{depth}.png", png(5, 3, colour, depth))
        if colour in (0, 2, 3):
            write(out_dir, f"png_{NAMES[colour]}_{depths[-1]}_trns.png", png(4, 4, colour, depths[-1], trns=True))
        write(out_dir, f"png_{NAMES[colour]}_{depths[0]}_interlaced.png", png(9, 9, colour, depths[0], interlace=True))
    # Colour space chunks the simplified reader turns into its own conversions.
    gamma = chunk(b"gAMA", struct.pack(">I", 45455))
    srgb = chunk(b"sRGB", b"\x00")
    chrm = chunk(b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000))
    sbit = chunk(b"sBIT", b"\x05\x06\x05")
    bkgd = chunk(b"bKGD", struct.pack(">HHH", 0, 0, 0))
    write(out_dir, "png_rgb_16_gamma.png", png(3, 2, 2, 16, extra=gamma + chrm))
    write(out_dir, "png_rgba_8_srgb.png", png(3, 2, 6, 8, extra=srgb + bkgd))
    write(out_dir, "png_rgb_8_sbit.png", png(3, 2, 2, 8, extra=sbit))
    write(out_dir, "png_grey_16_gamma_trns.png", png(3, 2, 0, 16, trns=True, extra=gamma))

    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source.ppm")
        w, h = 11, 7
        with open(source, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (w, h))
            f.write(bytes((x * 23 + y * 5) % 256 if c == 0 else (x * 3 + y * 31 + c * 40) % 256
                          for y in range(h) for x in range(w) for c in range(3)))
        cjpeg = {
            "jpeg_grey.jpg": ["-grayscale"],
            "jpeg_444.jpg": ["-sample", "1x1"],
            "jpeg_422.jpg": ["-sample", "2x1"],
            "jpeg_420.jpg": ["-sample", "2x2"],
            "jpeg_411.jpg": ["-sample", "4x1"],
            "jpeg_progressive.jpg": ["-progressive"],
            "jpeg_grey_progressive.jpg": ["-grayscale", "-progressive"],
            "jpeg_restart.jpg": ["-restart", "1B"],
            "jpeg_arithmetic.jpg": ["-arithmetic"],
            "jpeg_progressive_arithmetic.jpg": ["-progressive", "-arithmetic"],
            "jpeg_optimized.jpg": ["-optimize", "-quality", "30"],
            "jpeg_quality_100.jpg": ["-quality", "100"],
            "jpeg_rgb.jpg": ["-rgb"],
        }
        for name, options in cjpeg.items():
            with open(os.path.join(out_dir, name), "wb") as f:
                subprocess.run(["cjpeg", *options, source], stdout=f, check=True)
        # CMYK with its Adobe marker (inverted samples), which the decoder turns into RGB.
        subprocess.run(["/usr/bin/convert", source, "-strip", "-colorspace", "CMYK",
                        os.path.join(out_dir, "jpeg_cmyk.jpg")], check=True)

if __name__ == "__main__":
    main()
