/*
 * Composes files from the inside out, with byte strings as the common currency: integer helpers
 * make payloads, biff and xlsb_rec frame them as records, and the workbook functions join records
 * into streams or parts for the compound file or ZIP builder. Callers concatenate results in file
 * order, as the helpers keep no state between calls. Values are not validated, so a test can
 * produce broken records with the same functions as good ones.
 */
#pragma once
// Builds binary workbooks for the tests and the sample writer: BIFF8 records, Workbook streams of a
// globals substream and worksheet substreams (BOUNDSHEET positions filled in), the compound file
// around them, and XLSB records and packages.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx/tests/cfb_builder.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx::testing {

// ---- BIFF8 ----

inline std::string le16(std::uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// Low half first, each half low byte first, whatever the byte order of the host.
inline std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline std::string le_f64(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  return le32(std::uint32_t(bits)) + le32(std::uint32_t(bits >> 32));
}
// The length field has 16 bits and the body is not split into CONTINUE records, so a body must
// stay below 65,536 bytes for the two to agree.
inline std::string biff(std::uint16_t type, std::string_view body = {}) {
  return le16(type) + le16(std::uint32_t(body.size())) + std::string(body);
}
// The body is 16 bytes, which makes a BOF record 20 bytes long.
inline std::string biff_bof(std::uint16_t substream, std::uint16_t version = 0x0600) {
  return biff(0x0809, le16(version) + le16(substream) + le16(0x0DBB) + le16(0x07CC) + le32(0) + le32(0x06));
}
inline std::string biff_eof() { return biff(0x000A); }
// An XLUnicodeString's bytes: count, option byte, characters (one byte each when all are below 256).
inline std::string biff_unicode(std::string_view latin1, bool wide = false) {
  // The count is in characters in both forms: "ab" gives 02 00 00 61 62, or wide 02 00 01 61 00 62
  // 00.
  std::string out = le16(std::uint32_t(latin1.size())) + char(wide ? 1 : 0);
  for (const char c : latin1) out += wide ? le16(std::uint8_t(c)) : std::string(1, c);
  return out;
}
// The count is a single byte, so names may have at most 255 characters.
inline std::string biff_short_string(std::string_view latin1) {
  return std::string(1, char(latin1.size())) + char(0) + std::string(latin1);
}
inline std::string biff_cell(std::uint16_t row, std::uint16_t col, std::uint16_t xf = 0) {
  return le16(row) + le16(col) + le16(xf);
}
inline std::string biff_number(std::uint16_t row, std::uint16_t col, double v, std::uint16_t xf = 0) {
  return biff(0x0203, biff_cell(row, col, xf) + le_f64(v));
}
inline std::string biff_rk(std::uint16_t row, std::uint16_t col, std::uint32_t rk, std::uint16_t xf = 0) {
  return biff(0x027E, biff_cell(row, col, xf) + le32(rk));
}
inline std::string biff_labelsst(std::uint16_t row, std::uint16_t col, std::uint32_t index, std::uint16_t xf = 0) {
  return biff(0x00FD, biff_cell(row, col, xf) + le32(index));
}
// A FORMULA record with a number result (or, with `special`, the 8 result bytes given).
inline std::string biff_formula(std::uint16_t row, std::uint16_t col, std::string_view rgce, double result,
                                std::string_view extra = {}, std::uint16_t xf = 0, std::string special = {}) {
  // A non-empty `special` replaces the number as it is; it must be exactly 8 bytes or the fields
  // after it shift.
  const std::string value = special.empty() ? le_f64(result) : special;
  // The length counts the tokens only. `extra` comes after them, outside that count.
  return biff(0x0006, biff_cell(row, col, xf) + value + le16(0) + le32(0) + le16(std::uint32_t(rgce.size())) +
                          std::string(rgce) + std::string(extra));
}
// Total and unique counts are written alike, as if each string were used once.
inline std::string biff_sst(const std::vector<std::string>& strings) {
  std::string body = le32(std::uint32_t(strings.size())) + le32(std::uint32_t(strings.size()));
  for (const auto& s : strings) body += biff_unicode(s);
  return biff(0x00FC, body);
}
inline std::string biff_boundsheet(std::uint32_t position, std::string_view name, std::uint8_t state = 0,
                                   std::uint8_t kind = 0) {
  return biff(0x0085, le32(position) + char(state) + char(kind) + biff_short_string(name));
}
// Formula tokens.
inline std::string ptg_int(std::uint16_t v) { return char(0x1E) + le16(v); }
// The column field carries the relative flags in its top two bits, so the column itself must stay
// below 0x4000. With the defaults, ptg_ref(0, 0) gives 24 00 00 00 C0.
inline std::string ptg_ref(std::uint16_t row, std::uint16_t col, bool row_rel = true, bool col_rel = true,
                           char token = 0x24) {
  return char(token) + le16(row) + le16(std::uint16_t(col | (col_rel ? 0x4000 : 0) | (row_rel ? 0x8000 : 0)));
}
// Both rows come before both columns, and `rel` sets the two flags on both corners at once.
inline std::string ptg_area(std::uint16_t r1, std::uint16_t r2, std::uint16_t c1, std::uint16_t c2,
                            bool rel = false, char token = 0x25) {
  const std::uint16_t flags = rel ? 0xC000 : 0;
  return char(token) + le16(r1) + le16(r2) + le16(std::uint16_t(c1 | flags)) + le16(std::uint16_t(c2 | flags));
}
// The count is wrapped in a string because char + char would add the two as integers.
inline std::string ptg_funcvar(std::uint8_t argc, std::uint16_t number) { return char(0x22) + std::string(1, char(argc)) + le16(number); }
inline std::string ptg_func(std::uint16_t number) { return char(0x21) + le16(number); }

// One sheet of a Workbook stream. The name, state and kind go to its BOUNDSHEET record, the rest
// to its own substream.
struct BiffSheetSpec {
  std::string name;
  std::string records = {};  // everything between the sheet's BOF and EOF
  std::uint8_t state = 0;
  std::uint8_t kind = 0;
  std::uint16_t substream = 0x0010;
};

// A Workbook stream: BOF, `globals` (records of the globals substream), one BOUNDSHEET per sheet,
// EOF, then each sheet's substream.
inline std::string biff_workbook_stream(const std::string& globals, const std::vector<BiffSheetSpec>& sheets) {
  std::string head = biff_bof(0x0005) + globals;
  std::size_t bound_size = 0;
  // Only the size matters here: the position takes four bytes whatever its value, so a record with
  // position 0 is as long as the final one.
  for (const auto& s : sheets) bound_size += biff_boundsheet(0, s.name).size();
  // Offset of the first sheet's BOF. With empty globals and one sheet "S" that is 20 (BOF) + 13
  // (BOUNDSHEET) + 4 (EOF) = 37.
  std::size_t position = head.size() + bound_size + biff_eof().size();
  std::string bounds;
  std::string bodies;
  for (const auto& s : sheets) {
    bounds += biff_boundsheet(std::uint32_t(position), s.name, s.state, s.kind);
    const std::string body = biff_bof(s.substream) + s.records + biff_eof();
    bodies += body;
    // Advanced only after the sheet's BOUNDSHEET was written, so the next sheet starts where this
    // body ends.
    position += body.size();
  }
  return head + bounds + biff_eof() + bodies;
}
// Streams past a few megabytes need the 4,096-byte sectors of version 4 (their FAT fits the header).
inline std::string xls_file(const std::string& stream, const std::string& stream_name = "Workbook") {
  CfbOptions options;
  if (stream.size() > 4'000'000) {
    options.sector_shift = 12;
    options.major = 4;
  }
  return build_cfb({CfbNode{stream_name, 2, stream}}, options).bytes;
}

// ---- XLSB ----

inline std::string xlsb_rec(std::uint32_t type, std::string_view payload = {}) {
  std::string out;
  // Types from 0x80 up take two bytes, seven bits each, with the top bit of the first one set: 156
  // becomes 9C 01. That holds for types below 0x4000.
  if (type < 0x80) {
    out.push_back(char(type));
  } else {
    out.push_back(char(0x80 | (type & 0x7F)));
    out.push_back(char(type >> 7));
  }
  std::uint32_t size = std::uint32_t(payload.size());
  // The size goes out seven bits at a time, low bits first, with the top bit meaning that more
  // follows: 200 becomes C8 01. The loop runs at least once, so an empty payload still gets its
  // zero size byte.
  do {
    std::uint8_t b = size & 0x7F;
    size >>= 7;
    if (size != 0) b |= 0x80;
    out.push_back(char(b));
  } while (size != 0);
  out.append(payload);
  return out;
}
// Unlike the BIFF strings, the count has 32 bits and there is no option byte. Each input byte
// becomes one 16-bit unit.
inline std::string xlsb_wide(std::string_view ascii) {
  std::string s = le32(std::uint32_t(ascii.size()));
  for (const char c : ascii) s += le16(std::uint8_t(c));
  return s;
}
// A 17-byte payload in which only the row number is set.
inline std::string xlsb_row(std::uint32_t row) { return xlsb_rec(0, le32(row) + std::string(9, '\0') + le32(0)); }
inline std::string xlsb_cell_head(std::uint32_t col) { return le32(col) + le32(0); }
// A formula's flags, tokens (by default the number 1) and empty extra data.
inline std::string xlsb_formula_tail(const std::string& tokens = std::string("\x1E\x01\x00", 3)) {
  return le16(0) + le32(std::uint32_t(tokens.size())) + tokens + le32(0);
}

// One sheet of an XLSB package. A `rel_type` of "chartsheet" also changes the part's folder and
// content type; `null_rel` leaves out the relationship and its ID, while the sheet part is still
// written.
struct XlsbSheetSpec {
  std::string name;
  std::string data = {};        // records inside BrtBeginSheetData ... BrtEndSheetData
  std::string after_data = {};  // records after it (merges)
  std::uint32_t visibility = 0;
  std::string rel_type = "worksheet";
  bool null_rel = false;
};

// Records 145 and 146 enclose the cell data, 129 and 130 the whole sheet, so `after_data` lands
// between the two closing records.
inline std::string xlsb_sheet_part(const XlsbSheetSpec& s) {
  return xlsb_rec(129) + xlsb_rec(145) + s.data + xlsb_rec(146) + s.after_data + xlsb_rec(130);
}
inline std::string xlsb_sst_part(const std::vector<std::string>& items) {
  std::string out = xlsb_rec(159, le32(std::uint32_t(items.size())) + le32(std::uint32_t(items.size())));
  // Each item starts with a zero byte before its text.
  for (const auto& s : items) out += xlsb_rec(19, std::string(1, '\0') + xlsb_wide(s));
  return out + xlsb_rec(160);
}

// A whole package: workbook part, its relationships, optional shared strings, the sheets.
// `preamble` comes before the package, its offsets counting it.
inline std::string xlsb_package_of(const std::vector<XlsbSheetSpec>& sheets, const std::vector<std::string>& sst,
                                   bool date1904 = false, const std::string& preamble = {}) {
  const std::string ct_ns = "http://schemas.openxmlformats.org/package/2006/content-types";
  const std::string rel_ns = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + ct_ns + "\">"
                      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"bin\" ContentType=\"application/vnd.ms-excel.worksheet\"/>"
                      "<Override PartName=\"/xl/workbook.bin\" ContentType=\"application/vnd.ms-excel.sheet.binary.macroEnabled.main\"/>"
                      "<Override PartName=\"/xl/sharedStrings.bin\" ContentType=\"application/vnd.ms-excel.sharedStrings\"/>";
  // Worksheets are covered by the default for "bin" above; chart sheets need an override, whose
  // path must match the entry name built below.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].rel_type == "chartsheet") {
      types += "<Override PartName=\"/xl/chartsheets/sheet" + std::to_string(i + 1) +
               ".bin\" ContentType=\"application/vnd.ms-excel.chartsheet\"/>";
    }
  }
  types += "</Types>";
  const std::string root = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + rel_ns +
                           "\"><Relationship Id=\"rId1\" Type=\"" + office +
                           "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>";
  std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + rel_ns + "\">";
  std::string workbook = xlsb_rec(131) + xlsb_rec(153, le32(date1904 ? 1 : 0) + le32(0) + xlsb_wide("")) + xlsb_rec(143);
  std::vector<TestEntry> entries;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const auto& s = sheets[i];
    // Sheet IDs start at rId10, which leaves rId2 free for the shared strings. IDs must differ
    // within the part, as read_relationships refuses duplicates.
    const std::string id = "rId" + std::to_string(i + 10);
    const std::string folder = s.rel_type == "chartsheet" ? "chartsheets" : "worksheets";
    const std::string target = folder + "/sheet" + std::to_string(i + 1) + ".bin";
    if (!s.null_rel) {
      rels += "<Relationship Id=\"" + id + "\" Type=\"" + office + s.rel_type + "\" Target=\"" + target + "\"/>";
    }
    // The relationship ID here must equal the one written to `rels`, as it is the link from sheet
    // name to part. A null one is a count of 0xFFFFFFFF with no characters.
    workbook += xlsb_rec(156, le32(s.visibility) + le32(std::uint32_t(i + 1)) +
                                  (s.null_rel ? le32(0xFFFFFFFFu) : xlsb_wide(id)) + xlsb_wide(s.name));
    entries.emplace_back("xl/" + target, xlsb_sheet_part(s));
  }
  // With no strings, both the relationship and the part are left out, so a string index in a cell
  // has no table to refer to.
  if (!sst.empty()) {
    rels += "<Relationship Id=\"rId2\" Type=\"" + office + "sharedStrings\" Target=\"sharedStrings.bin\"/>";
    entries.emplace_back("xl/sharedStrings.bin", xlsb_sst_part(sst));
  }
  rels += "</Relationships>";
  // Closes, in reverse order, the sheet list opened by record 143 and the workbook opened by 131;
  // the loop above has to be done by then.
  workbook += xlsb_rec(144) + xlsb_rec(132);
  entries.emplace_back("[Content_Types].xml", types);
  entries.emplace_back("_rels/.rels", root);
  entries.emplace_back("xl/workbook.bin", workbook);
  entries.emplace_back("xl/_rels/workbook.bin.rels", rels);
  ZipOptions options;
  options.preamble = preamble;
  return build_zip(entries, options);
}

}  // namespace quorvel::xlsx::testing
