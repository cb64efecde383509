#!/usr/bin/env python3
"""Writes the seed corpus of the package safety fuzz target.

Usage: make_package_safety_corpus.py OUT_DIR

Every seed but those named ok_* must be refused, quickly and with a message; the archives are
assembled by hand so that each breaks one rule, and large sizes are only declared.
"""
import os
import struct
import sys
import zlib

CT = (b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
      b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      b'<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      b'<Override PartName="/xl/workbook.xml" '
      b'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
RELS = (b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        b'<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
        b'officeDocument" Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = b'<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheets/></workbook>'


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def build(entries, preamble=b"", zip64_sizes=False):
    """entries: dicts with name (bytes), data (bytes) and optional deflate, declared, local_name."""
    out = bytearray(preamble)
    central = bytearray()
    for e in entries:
        data = e.get("data", b"")
        method = 8 if e.get("deflate") else 0
        body = deflate(data) if method == 8 else data
        crc = zlib.crc32(data) & 0xFFFFFFFF
        declared = e.get("declared", len(data))
        local_name = e.get("local_name", e["name"])
        extra = b""
        field = declared
        if declared >= 0xFFFFFFFF:
            extra = struct.pack("<HHQ", 1, 8, declared)
            field = 0xFFFFFFFF
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x21, crc, len(body),
                           min(field, 0xFFFFFFFF), len(local_name), 0)
        out += local_name + body
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, method, 0, 0x21, crc, len(body),
                               field, len(e["name"]), len(extra), 0, 0, 0, 0, offset)
        central += e["name"] + extra
    cd_offset = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), cd_offset, 0)
    return bytes(out)


def package(*extra):
    return [{"name": b"[Content_Types].xml", "data": CT, "deflate": True},
            {"name": b"_rels/.rels", "data": RELS, "deflate": True},
            {"name": b"xl/workbook.xml", "data": WORKBOOK, "deflate": True}] + list(extra)


def seeds():
    mib = 1 << 20
    yield "ok_minimal.xlsx", build(package())
    yield "ok_text.csv", b"id,name\n1,PK\n"

    # Active content and unsafe names, in the directory and only in a local header.
    yield "macro_project.xlsm", build(package({"name": b"xl/vbaProject.bin", "data": b"\xd0\xcf"}))
    yield "macro_backslash_case.xlsm", build(package({"name": b"XL\\VBAPROJECT.BIN", "data": b"x"}))
    yield "macro_sheet.xlsx", build(package({"name": b"xl/macrosheets/sheet1.xml", "data": b"<xm/>"}))
    yield "activex.xlsx", build(package({"name": b"xl\\activeX\\activeX1.xml", "data": b"<a/>"}))
    yield "ole_object.xlsx", build(package({"name": b"xl/embeddings/oleObject1.bin", "data": b"x"}))
    yield "macro_hidden_in_local_header.xlsx", build(
        package({"name": b"xl/styles.xml", "local_name": b"xl/vbaProject.bin", "data": b"x"}))
    yield "local_name_mismatch.xlsx", build(
        package({"name": b"xl/styles.xml", "local_name": b"xl/other.xml", "data": b"x"}))
    yield "name_dotdot.xlsx", build(package({"name": b"xl/../../evil.xml", "data": b"x"}))
    yield "name_backslash_dotdot.xlsx", build(package({"name": b"xl\\..\\evil.xml", "data": b"x"}))
    yield "name_colon.xlsx", build(package({"name": b"C:/evil.xml", "data": b"x"}))
    yield "name_absolute.xlsx", build(package({"name": b"/xl/workbook.xml", "data": b"x"}))
    yield "name_dotdot_local_only.xlsx", build(
        package({"name": b"xl/evil.xml", "local_name": b"../evil.xml", "data": b"x"}))
    yield "name_missing.xlsx", build(package({"name": b"", "data": b"x"}))

    # Bombs by declared size: one member, the whole tree, a ZIP64 member, metadata that inflates.
    yield "bomb_member_declared.xlsx", build(package({"name": b"xl/media/a.bin", "declared": 0xFFFFFFFE}))
    yield "bomb_member_zip64.xlsx", build(package({"name": b"xl/media/a.bin", "declared": 1 << 40}))
    yield "bomb_tree_declared.xlsx", build(package(
        *[{"name": b"xl/media/%d.bin" % i, "declared": 64 * mib} for i in range(5)]))
    yield "bomb_metadata.xlsx", build([{"name": b"[Content_Types].xml", "data": b" " * (5 * mib),
                                        "deflate": True, "declared": 100}])

    # Many entries (the names are short so the seed stays small).
    yield "many_entries.xlsx", build([{"name": b"%x" % i} for i in range(10001)])

    # Metadata refused by the scan.
    yield "doctype_content_types.xlsx", build(
        [{"name": b"[Content_Types].xml", "data": b'<!DOCTYPE Types [<!ENTITY a "aaaa">]>' + CT}])
    utf16 = "\ufeff".encode("utf-16-le") + CT.decode().encode("utf-16-le")
    yield "utf16_content_types.xlsx", build([{"name": b"[Content_Types].xml", "data": utf16, "deflate": True}])
    yield "latin1_rels.xlsx", build([{"name": b"_rels/.rels", "data": b"<Relationships a='\xe9'/>"}])
    yield "macro_enabled_type.xlsx", build([{"name": b"[Content_Types].xml",
                                             "data": CT.replace(b"sheet.main", b"sheet.macroEnabled.main")}])
    yield "external_link_rels.xlsx", build([{"name": b"xl/_rels/workbook.xml.rels", "data":
        b'<Relationships><Relationship Id="r" Type="t" Target="/xl/EXTERNALLINKS/&#x65;xternalLink1.xml"/></Relationships>'}])
    yield "deep_rels.xlsx", build([{"name": b"_rels/.rels", "data": b"<a>" * 100000, "deflate": True}])
    yield "event_flood.xlsx", build([{"name": b"_rels/.rels", "data": b"<a/>" * 200000, "deflate": True}])

    # Embedded workbooks nested too deep, and damaged ones.
    leaf = build(package())
    inner = leaf
    for depth in range(3):
        inner = build(package({"name": b"xl/embeddings/Book%d.xlsx" % depth, "data": inner, "deflate": True}))
    yield "nesting_too_deep.xlsx", inner
    yield "embedded_not_a_package.xlsx", build(package({"name": b"xl/embeddings/Book1.xlsx", "data": b"hello"}))
    yield "embedded_declared_large.xlsx", build(package({"name": b"xl/embeddings/Book1.xlsx",
                                                         "declared": 9 * mib}))

    # Broken archives, and an archive behind text that a reader finding the directory from the end opens.
    whole = build(package())
    yield "truncated_directory.xlsx", whole[:-22 - 30] + whole[-22:]
    yield "truncated_end.xlsx", whole[:-40]
    yield "pk_garbage.xlsx", b"PK\x03\x04" + b"\xff" * 64
    yield "not_pk_macro.csv", build(package({"name": b"xl/vbaProject.bin", "data": b"x"}), preamble=b"a,b\n1,2\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
