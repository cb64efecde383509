#!/usr/bin/env python3
"""Writes the hostile and odd packages that the package-reader tests and the fuzz seeds use.

Usage: make_hostile.py OUT_DIR

Every file is small; the big decompression bombs are made by the tests themselves at run time.
The archives are assembled by hand so that each can break one rule on purpose.
"""
import io
import os
import struct
import sys
import zipfile
import zlib

CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE_DOC = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def build(entries, count=None, cd_offset=None, tail=b""):
    """entries: dicts with name (bytes), data (bytes) and optional method, flags, declared, crc,
    body (the stored bytes, overriding the compressed data), local_offset."""
    out = bytearray()
    central = bytearray()
    for e in entries:
        name = e["name"]
        data = e.get("data", b"")
        method = e.get("method", 8)
        body = e.get("body", deflate(data) if method == 8 else data)
        crc = e.get("crc", zlib.crc32(data) & 0xFFFFFFFF)
        declared = e.get("declared", len(data))
        flags = e.get("flags", 0)
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc, len(body), declared,
                           len(name), 0)
        out += name + body
        local_offset = e.get("local_offset", offset)
        if e.get("zip64"):  # sizes and offset saturated, the real values in the extended field
            extra = struct.pack("<HHQQQ", 1, 24, declared, len(body), local_offset)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, flags, method, 0, 0x21, crc,
                                   0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0xFFFFFFFF)
            central += name + extra
            continue
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, flags, method, 0, 0x21, crc, len(body),
                               declared, len(name), 0, 0, 0, 0, 0, local_offset)
        central += name
    start = len(out)
    out += central
    n = len(entries) if count is None else count
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(central), start if cd_offset is None else cd_offset, 0)
    return bytes(out) + tail


def content_types(extra=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<Types xmlns="{CT_NS}"><Default Extension="rels" '
            'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            f'{extra}</Types>').encode()


def root_rels(target="xl/workbook.xml", extra=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<Relationships xmlns="{REL_NS}">'
            f'<Relationship Id="rId1" Type="{OFFICE_DOC}" Target="{target}"/>{extra}</Relationships>').encode()


WORKBOOK = (b'<?xml version="1.0" encoding="UTF-8"?>\n<workbook xmlns="http://schemas.openxmlformats.org/'
            b'spreadsheetml/2006/main"><sheets><sheet name="Sheet1" sheetId="1"/></sheets></workbook>')


def minimal():
    return [
        {"name": b"[Content_Types].xml", "data": content_types()},
        {"name": b"_rels/.rels", "data": root_rels()},
        {"name": b"xl/workbook.xml", "data": WORKBOOK},
    ]


LAUGHS = ('<!DOCTYPE lolz [<!ENTITY lol "lol">' + "".join(
    f'<!ENTITY lol{i} "{("&lol%s;" % (i - 1 if i > 1 else "")) * 10}">' for i in range(1, 10)) + ']>')


def files():
    good = build(minimal())
    yield "truncated.xlsx", good[: len(good) // 2]
    yield "directory_past_end.xlsx", build(minimal(), cd_offset=0x7FFFFFF0)
    yield "count_too_high.xlsx", build(minimal(), count=0xFFFF)
    yield "count_high.xlsx", build(minimal() + [{"name": b"x" * 100, "data": b""}], count=5)
    yield "count_low.xlsx", build(minimal(), count=2)
    yield "duplicate_names.xlsx", build(minimal() + [
        {"name": b"XL\\Workbook.xml", "data": b"<second/>"},
        {"name": b"/xl/workbook.xml", "data": b"<third/>"},
    ])
    yield "dtd_entity.xlsx", build([
        {"name": b"[Content_Types].xml", "data": content_types().replace(b"<Types", LAUGHS.encode() + b"<Types", 1)},
        {"name": b"_rels/.rels", "data": root_rels()},
        {"name": b"xl/workbook.xml", "data": (LAUGHS + "<workbook>&lol9;</workbook>").encode()},
    ])
    xxe = '<!DOCTYPE r [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>'
    yield "external_entity.xlsx", build([
        {"name": b"[Content_Types].xml", "data": content_types()},
        {"name": b"_rels/.rels", "data": root_rels().replace(b"<Relationships", xxe.encode() + b"<Relationships", 1)},
        {"name": b"xl/workbook.xml", "data": (xxe + "<workbook>&xxe;</workbook>").encode()},
    ])
    # A part that declares 1,024 bytes and expands to 2 MiB (small enough to keep; the tests make
    # the one that crosses the 64 MiB part limit themselves).
    yield "deflate_bomb.xlsx", build(minimal() + [
        {"name": b"xl/worksheets/sheet1.xml", "data": b"\0" * (2 << 20), "declared": 1024},
    ])
    yield "unsupported_method.xlsx", build(minimal()[:2] + [
        {"name": b"xl/workbook.xml", "data": WORKBOOK, "method": 12, "body": b"BZh9"},
    ])
    yield "encrypted_entry.xlsx", build(minimal()[:2] + [{"name": b"xl/workbook.xml", "data": WORKBOOK, "flags": 1}])
    yield "bad_crc.xlsx", build(minimal()[:2] + [{"name": b"xl/workbook.xml", "data": WORKBOOK, "crc": 0x12345678}])
    yield "corrupt_deflate.xlsx", build(minimal()[:2] + [
        {"name": b"xl/workbook.xml", "data": WORKBOOK, "body": b"\xff" * 40}])
    yield "truncated_deflate.xlsx", build(minimal()[:2] + [
        {"name": b"xl/workbook.xml", "data": WORKBOOK, "body": deflate(WORKBOOK)[:20]}])
    yield "local_header_past_end.xlsx", build(minimal()[:2] + [
        {"name": b"xl/workbook.xml", "data": WORKBOOK, "local_offset": 0x00FFFFFF}])
    yield "nested_deep.xlsx", build(minimal()[:2] + [
        {"name": b"xl/workbook.xml", "data": b"<a>" * 300 + b"</a>" * 300}])
    yield "path_traversal.xlsx", build(minimal() + [
        {"name": b"xl/drawings/_rels/drawing1.xml.rels", "data": (
            f'<Relationships xmlns="{REL_NS}"><Relationship Id="rId1" Type="x/image" '
            'Target="../../../../etc/passwd"/><Relationship Id="rId2" Type="x/image" '
            'Target="..\\..\\media\\image1.png"/></Relationships>').encode()},
    ])
    yield "cp437_name.xlsx", build(minimal() + [{"name": b"xl/media/caf\x82.png", "data": b"png"}])
    bin_types = content_types('<Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.main"/>')
    yield "binary_workbook.xlsx", build([
        {"name": b"[Content_Types].xml", "data": bin_types},
        {"name": b"_rels/.rels", "data": root_rels("xl/workbook.bin")},
        {"name": b"xl/workbook.bin", "data": b"\x83\x01\x00"},
    ])
    second = f'<Relationship Id="rId2" Type="{OFFICE_DOC}" Target="xl/workbook.bin"/>'
    yield "binary_workbook_two_main.xlsx", build([
        {"name": b"[Content_Types].xml", "data": bin_types},
        {"name": b"_rels/.rels", "data": root_rels("xl/workbook.bin", second)},
        {"name": b"xl/workbook.bin", "data": b"\x83\x01\x00"},
    ])
    ods = b"application/vnd.oasis.opendocument.spreadsheet"
    yield "opendocument.ods", build([{"name": b"mimetype", "data": ods, "method": 0},
                                     {"name": b"content.xml", "data": b"<office:document-content/>"}])
    yield "opendocument_wrong_case.ods", build([{"name": b"MimeType", "data": ods, "method": 0}])
    yield "empty_archive.zip", build([])
    # A well-formed archive in ZIP64 form, as some writers make even for small files.
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for e in minimal():
            info = zipfile.ZipInfo(e["name"].decode(), date_time=(1980, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=True) as f:
                f.write(e["data"])
    data = buf.getvalue()
    if b"PK\x06\x06" not in data:  # make sure the ZIP64 end records are there
        eocd = data.rfind(b"PK\x05\x06")
        count, size, offset = struct.unpack("<HII", data[eocd + 10: eocd + 20])
        record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, size, offset)
        locator = struct.pack("<IIQI", 0x07064B50, 0, eocd, 1)
        data = data[:eocd] + record + locator + data[eocd:]
    yield "zip64.xlsx", data
    yield "zip64_extra.xlsx", build([dict(e, zip64=True) for e in minimal()])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "hostile")
    os.makedirs(out, exist_ok=True)
    for name, data in files():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
