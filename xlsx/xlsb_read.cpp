// The XLSB reader: package, workbook part, shared strings and worksheet parts.

#include "xlsx/xlsb_read.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "model/cell_store.hpp"
#include "xlsx/binary_errors.hpp"
#include "xlsx/package.hpp"
#include "xlsx/strict.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// Reads an XLSB package into a workbook of plain values, without formulas or styles. read_xlsb
// follows the package relationships to the workbook part, then to the shared strings, then to each
// listed worksheet, because cells refer to strings by index and need the table first. Worksheet
// records come through XlsbPartRecords, which hides whether the part is held whole or arrives in
// windows, and read_worksheet_records checks their nesting and order while storing cells. One
// XlsbBudget runs through the whole import, so the text and cell limits apply to all sheets
// together. Most malformed input ends the import with an error; invalid merges only give a
// warning.
constexpr std::string_view XLSB_DATA_ONLY_NOTICE =
    "XLSB data-only import: formulas become their saved results and will not recalculate. Formatting, charts, "
    "images, macros and other features are not imported; dates, currency and percentages may display as numbers. "
    "Save a new .xlsx file; XLSB saving is not supported.";
constexpr std::string_view XLSB_INVALID_MERGE_NOTICE = "Invalid XLSB merged ranges were skipped.";

FileError xlsb_large(std::string_view message) { return FileError{FileError::TooLarge, std::string(message)}; }

// Metadata errors of the package services read after "XLSB: ".
FileError xlsb_prefixed(FileError error) {
  // Only Invalid errors get the prefix, and only once; errors of another kind keep their message
  // as it is.
  if (error.kind == FileError::Invalid && error.message.rfind("XLSB: ", 0) != 0) {
    error.message = "XLSB: " + error.message;
  }
  return error;
}

core::Result<double, FileError> xlsb_read_f64(XlsbCursor& cursor) {
  QUORVEL_STEP(bytes, xlsb_take(cursor, 8));
  std::uint64_t bits = 0;
  // Starts from the last byte, as the number is stored low byte first: 00 00 00 00 00 00 F0 3F
  // becomes 0x3FF0000000000000, which is 1.0. Building the integer by shifts makes the result
  // independent of the host's byte order.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | std::uint8_t((*bytes)[std::size_t(i)]);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

core::Result<core::ErrorKind, FileError> xlsb_error_code(std::uint8_t code) {
  if (const auto kind = binary_error_code(code)) return *kind;
  return Err{xlsb_error("unknown cell error code")};
}

core::Result<bool, FileError> xlsb_read_bool(XlsbCursor& cursor) {
  QUORVEL_STEP(b, xlsb_read_u8(cursor));
  if (*b > 1) return Err{xlsb_error("invalid boolean value")};
  return *b == 1;
}

core::Result<core::Unit, FileError> xlsb_charge_text(XlsbBudget& budget, std::uint64_t bytes) {
  // Compares before adding so the sum cannot wrap round to a small number; a huge charge sticks at
  // UINT64_MAX and fails the check below.
  budget.text_bytes = bytes > UINT64_MAX - budget.text_bytes ? UINT64_MAX : budget.text_bytes + bytes;
  if (budget.text_bytes > XLSB_MAX_TEXT_BYTES) return Err{xlsb_large("XLSB decoded text exceeds 64 MiB")};
  return core::Unit{};
}

// Reads just the value and leaves the cursor behind it. Types 8 to 11 hold a formula's saved
// result in the same form as types 6, 5, 4 and 3, and the caller reads the formula bytes that
// follow.
core::Result<core::Value, FileError> xlsb_cell_value(std::uint16_t type, XlsbCursor& cursor,
                                                     const XlsbSharedStrings& strings, XlsbBudget& budget) {
  switch (type) {
    case 1:
      return core::Value();
    case 2: {
      QUORVEL_STEP(rk, xlsb_read_u32(cursor));
      double v = 0;
      // Bit 1 marks a signed 30-bit integer, bit 0 a division by 100. For 0xC0E7 both are set:
      // shifting right by 2 gives 12345, and the division gives 123.45.
      if ((*rk & 0x02) != 0) {
        v = double(std::int32_t(*rk) >> 2);
      } else {
        // Without bit 1 the upper 30 bits are the top of a double whose other bits are zero. The
        // two flag bits must be masked off first: 0x3FF00001 gives 1.0 and then, through bit 0,
        // 0.01.
        const std::uint64_t bits = std::uint64_t(*rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
      }
      if ((*rk & 0x01) != 0) v /= 100.0;
      // The double form can hold an infinity or NaN pattern, for example 0x7FF00000, so the check
      // comes after decoding.
      if (!std::isfinite(v)) return Err{xlsb_error("nonfinite RK number")};
      return core::Value::number(v);
    }
    case 3:
    case 11: {
      QUORVEL_STEP(code, xlsb_read_u8(cursor));
      QUORVEL_STEP(kind, xlsb_error_code(*code));
      return core::Value::error(*kind);
    }
    case 4:
    case 10: {
      QUORVEL_STEP(b, xlsb_read_bool(cursor));
      return core::Value::boolean(*b);
    }
    case 5:
    case 9: {
      QUORVEL_STEP(v, xlsb_read_f64(cursor));
      if (!std::isfinite(*v)) return Err{xlsb_error("nonfinite numeric value")};
      return core::Value::number(*v);
    }
    case 6:
    case 8:
    case 62: {
      std::string text;
      if (type == 62) {
        QUORVEL_STEP(rich, xlsb_read_rich_string(cursor));
        text = std::move(*rich);
      } else {
        QUORVEL_STEP(wide, xlsb_read_wide_string(cursor, XLSB_MAX_RICH_CHARS, false));
        text = std::move(**wide);
      }
      // Charges the length of the decoded string, not of the record. Cells of type 7 charge
      // nothing here; the budget is also passed to the shared-string reader.
      QUORVEL_STEP(charged, xlsb_charge_text(budget, text.size()));
      return core::text_value_owned(std::move(text));
    }
    case 7: {
      QUORVEL_STEP(index, xlsb_read_u32(cursor));
      // When the workbook has no shared-string part the table is empty, so every index is refused
      // here.
      if (*index >= strings.items.size()) return Err{xlsb_error("shared-string index is out of bounds")};
      return core::Value::text(strings.items[*index]);
    }
    // Not reached from read_worksheet_records, since xlsb_is_cell_record admits just the types
    // handled above.
    default:
      return core::Value();
  }
}

bool xlsb_is_cell_record(std::uint16_t type) { return (type >= 1 && type <= 11) || type == 62; }

// A part that must be present, read into one buffer allocated once (the limits and texts of
// read_required_part; decoding into a growing string would hold the part more than twice over).
core::Result<ByteBuffer, FileError> xlsb_required_part(Package& package, std::string_view name) {
  auto bytes = read_part_buffer(package, name, PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return Err{xlsb_error("missing part " + std::string(name))};
  return std::move(**bytes);
}

// The records of one part, from its bytes whole or from a stream of windows: each window is cut
// after its last whole record, and the rest goes in front of the next window.
class XlsbPartRecords {
 public:
  // The window is the whole part and last_ keeps its initial true, so next hands on the reader's
  // results and never asks for more bytes.
  explicit XlsbPartRecords(std::string_view whole) : reader_(whole), window_(whole), prefix_(whole.size()) {}
  // Fetches the first window at once, because next expects the reader to have its data already cut
  // to whole records.
  explicit XlsbPartRecords(XmlPieces& pieces) : reader_(std::string_view()), pieces_(&pieces) {
    window_ = pieces.more({}, last_);
    cut();
  }

  core::Result<std::optional<XlsbRecord>, FileError> next(ImportWarnings& warnings) {
    for (;;) {
      // Set on every turn because last_ can change when a window is fetched below.
      reader_.more_follows = !last_;
      auto record = xlsb_next_record(reader_, warnings);
      // A record or an error is returned at once. No record means the end of the part only in the
      // last window; before that it means the cut window is used up.
      if (!record || record->has_value() || last_) return record;
      // The tail after prefix_ must be passed on before cut sets a new prefix_: with 100 bytes of
      // which 90 are whole records, the last 10 go back to the stream.
      window_ = pieces_->more(window_.substr(prefix_), last_);
      cut();
    }
  }

 private:
  // The bytes of the whole records at the front of the window (all of it in the last window).
  void cut() {
    // The last window is not cut, so an incomplete record at the end of the part reaches the
    // record reader instead of being held back for bytes that will not come.
    prefix_ = last_ ? window_.size() : whole_records(window_);
    reader_.data = window_.substr(0, prefix_);
  }
  // Walks the record headers without reading payloads and returns the end of the last complete
  // record. A record longer than the window gives 0; next then finds nothing to read and asks for
  // more with the whole window kept in front.
  static std::size_t whole_records(std::string_view bytes) {
    std::size_t end = 0;
    for (;;) {
      std::size_t p = end;
      if (p >= bytes.size()) return end;
      // A set high bit means that the record type takes a second byte.
      if ((std::uint8_t(bytes[p++]) & 0x80) != 0) {
        if (p >= bytes.size()) return end;
        ++p;
      }
      std::uint64_t size = 0;
      for (int i = 0;; ++i) {
        if (p >= bytes.size()) return end;
        const std::uint8_t b = std::uint8_t(bytes[p++]);
        // Each size byte adds seven bits, lowest first: AC 02 is 44 + 2 * 128 = 300.
        size |= std::uint64_t(b & 0x7F) << (7 * i);
        // The fourth byte ends the size whatever its high bit says, which keeps the size below
        // 2^28.
        if ((b & 0x80) == 0 || i == 3) break;
      }
      // Compared with the bytes left rather than added to p, and end moves only after the full
      // payload is known to be there.
      if (size > bytes.size() - p) return end;
      end = p + std::size_t(size);
    }
  }

  XlsbRecordReader reader_;
  XmlPieces* pieces_ = nullptr;
  std::string_view window_;
  std::size_t prefix_ = 0;
  // True until a stream says otherwise; pieces_ is null in the whole-part case, and this is what
  // keeps next from using it.
  bool last_ = true;
};

// Declared ahead because xlsb_read_worksheet_part, which stands outside the unnamed namespace,
// calls it before its definition.
core::Result<model::Sheet, FileError> read_worksheet_records(XlsbPartRecords& records, std::string_view name,
                                                             const XlsbSharedStrings& strings, XlsbBudget& budget,
                                                             ImportWarnings& warnings);

}  // namespace

core::Result<model::Sheet, FileError> xlsb_read_worksheet_part(std::string_view part, std::string_view name,
                                                              const XlsbSharedStrings& strings, XlsbBudget& budget,
                                                              ImportWarnings& warnings) {
  XlsbPartRecords records(part);
  return read_worksheet_records(records, name, strings, budget, warnings);
}

namespace {

// Runs as a small state machine: a begin record, one block of worksheet data holding rows and
// their cells, merges outside that block, and an end record with nothing after it. Record types
// that no branch names are passed over.
core::Result<model::Sheet, FileError> read_worksheet_records(XlsbPartRecords& records, std::string_view name,
                                                             const XlsbSharedStrings& strings, XlsbBudget& budget,
                                                             ImportWarnings& warnings) {
  QUORVEL_STEP(first, records.next(warnings));
  if (!first->has_value() || (*first)->record_type != 129 || !(*first)->payload.empty()) {
    return Err{xlsb_error("missing part begin record")};
  }
  model::Sheet sheet = model::new_sheet(name);
  bool data_seen = false;
  bool inside = false;
  bool row_seen = false;
  std::uint32_t row = 0;
  bool col_seen = false;
  std::uint32_t col = 0;
  bool invalid_merge_noticed = false;  // pushed once per part, not searched for per record
  for (;;) {
    QUORVEL_STEP(next, records.next(warnings));
    if (!next->has_value()) return Err{xlsb_error("missing worksheet end record")};
    const XlsbRecord record = **next;
    XlsbCursor cursor{record.payload};
    const std::uint16_t type = record.record_type;
    if (type == 145) {
      if (data_seen) return Err{xlsb_error("duplicate worksheet data")};
      QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
      // data_seen stays true after the block closes while inside falls back, which tells a second
      // block from a missing one.
      data_seen = inside = true;
    } else if (type == 146) {
      if (!inside) return Err{xlsb_error("unexpected worksheet data end")};
      QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
      inside = false;
    } else if (type == 0) {
      if (!inside) return Err{xlsb_error("row outside worksheet data")};
      QUORVEL_STEP(r, xlsb_read_u32(cursor));
      // Rows must rise strictly: after row 5, another 5 or a 4 is an error. row_seen lets row 0
      // come first, which the comparison with the initial 0 would refuse.
      if (*r > 1'048'575 || (row_seen && *r <= row)) return Err{xlsb_error("row is out of bounds or unordered")};
      QUORVEL_STEP(skipped, xlsb_take(cursor, 9));
      QUORVEL_STEP(spans, xlsb_read_u32(cursor));
      // Bounds the count before it is multiplied, so at most 128 bytes of spans are taken. They
      // are not used, only stepped over so that the record can be checked for leftover bytes.
      if (*spans > 16) return Err{xlsb_error("too many row spans")};
      QUORVEL_STEP(span_bytes, xlsb_take(cursor, std::size_t(*spans) * 8));
      QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
      row_seen = true;
      row = *r;
      // Column order starts afresh with each row.
      col_seen = false;
    } else if (xlsb_is_cell_record(type)) {
      if (!inside) return Err{xlsb_error("cell outside worksheet data")};
      if (!row_seen) return Err{xlsb_error("cell before row header")};
      QUORVEL_STEP(c, xlsb_read_u32(cursor));
      if (*c > 16'383 || (col_seen && *c <= col)) return Err{xlsb_error("column is out of bounds or unordered")};
      // These four bytes are dropped; cells are stored with style 0.
      QUORVEL_STEP(style, xlsb_take(cursor, 4));
      QUORVEL_STEP(value, xlsb_cell_value(type, cursor, strings, budget));
      // The formula tokens and their extra data are measured and skipped, leaving the saved result
      // as the cell's value.
      if (type >= 8 && type <= 11) {
        QUORVEL_STEP(flags, xlsb_take(cursor, 2));
        QUORVEL_STEP(cce, xlsb_read_u32(cursor));
        if (*cce < 1 || *cce > 16'384) return Err{xlsb_error("invalid formula token length")};
        QUORVEL_STEP(tokens, xlsb_take(cursor, *cce));
        QUORVEL_STEP(cb, xlsb_read_u32(cursor));
        QUORVEL_STEP(extra, xlsb_take(cursor, *cb));
      }
      QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
      // A blank cell is checked and takes part in the column order, but is neither stored nor
      // counted.
      if (type != 1) {
        if (++budget.cells > XLSB_MAX_CELLS) return Err{xlsb_large("XLSB exceeds 1 million imported cells")};
        model::store_set_cell(sheet.cells, row, *c, model::Cell{std::move(*value), nullptr, 0});
      }
      col_seen = true;
      col = *c;
    } else if (type == 176) {
      if (inside) return Err{xlsb_error("merge inside worksheet data")};
      // Both rows come before both columns in the record, whereas RangeRef takes two corners, each
      // a row with its column.
      QUORVEL_STEP(r1, xlsb_read_u32(cursor));
      QUORVEL_STEP(r2, xlsb_read_u32(cursor));
      QUORVEL_STEP(c1, xlsb_read_u32(cursor));
      QUORVEL_STEP(c2, xlsb_read_u32(cursor));
      QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
      if (*c2 > 16'383 || *r2 > 1'048'575 || *r1 > *r2 || *c1 > *c2) {
        if (!invalid_merge_noticed) push_warning_str(warnings, XLSB_INVALID_MERGE_NOTICE);
        invalid_merge_noticed = true;
      } else {
        if (sheet.merges.size() >= XLSB_MAX_MERGES) return Err{xlsb_large("XLSB exceeds 100000 merges")};
        sheet.merges.push_back(core::RangeRef{core::CellRef{*r1, *c1}, core::CellRef{*r2, *c2}});
      }
    } else if (type == 130) {
      // Fails when the data block is still open and also when the sheet had none at all.
      if (!data_seen || inside) return Err{xlsb_error("incomplete worksheet data")};
      // As xlsb_expect_part_end, over the rest of the stream.
      if (!record.payload.empty()) return Err{xlsb_error("records after part end")};
      QUORVEL_STEP(after, records.next(warnings));
      if (after->has_value()) return Err{xlsb_error("records after part end")};
      return sheet;
    }
  }
}

// A worksheet part read in windows, so that no more than a few windows of it are held at once. When
// the stream cannot give the part, its bytes are read again whole and nothing of the first pass stays.
core::Result<model::Sheet, FileError> read_worksheet_stream(Package& package, const std::string& part,
                                                            const PartWindows& windows, std::string_view name,
                                                            const XlsbSharedStrings& strings, XlsbBudget& budget,
                                                            ImportWarnings& warnings) {
  auto opened = open_part_stream(package, part, PART_LIMIT, windows);
  if (!opened) return Err{std::move(opened.error())};
  if (*opened == nullptr) return Err{xlsb_error("missing part " + part)};
  // Taken before the first pass, which charges the budget and may add warnings that a second pass
  // would repeat.
  const XlsbBudget before = budget;
  const std::size_t notices = warnings.size();
  XlsbPartRecords records(**opened);
  auto sheet = read_worksheet_records(records, name, strings, budget, warnings);
  // Called even if the records gave an error, because that error may come from a stream that could
  // not deliver the part. The first result counts only when finish returns no replacement bytes.
  auto end = (*opened)->finish();
  if (!end) return Err{std::move(end.error())};
  if (!*end) return sheet;
  // Without this a part of 600,000 cells read twice would count as 1,200,000 and break the limit
  // of one million.
  budget = before;
  warnings.keep_first(notices);
  return xlsb_read_worksheet_part((*end)->view(), name, strings, budget, warnings);
}

}  // namespace

// Collects the sheet list in the order of its records and sets the workbook's date system. The
// sheets themselves are not opened here; read_xlsb resolves the relationship ids afterwards.
core::Result<std::vector<XlsbSheetEntry>, FileError> xlsb_read_workbook_part(std::string_view part,
                                                                             model::Workbook& workbook,
                                                                             ImportWarnings& warnings) {
  XlsbRecordReader reader(part);
  QUORVEL_STEP(first, xlsb_next_record(reader, warnings));
  if (!first->has_value() || (*first)->record_type != 131 || !(*first)->payload.empty()) {
    return Err{xlsb_error("missing part begin record")};
  }
  std::vector<XlsbSheetEntry> entries;
  bool list_seen = false;
  bool inside = false;
  for (;;) {
    QUORVEL_STEP(next, xlsb_next_record(reader, warnings));
    if (!next->has_value()) return Err{xlsb_error("missing workbook end record")};
    const XlsbRecord record = **next;
    XlsbCursor cursor{record.payload};
    switch (record.record_type) {
      case 143: {
        if (list_seen) return Err{xlsb_error("duplicate worksheet list")};
        QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
        list_seen = inside = true;
        break;
      }
      case 144: {
        if (!inside) return Err{xlsb_error("unexpected worksheet list end")};
        QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
        inside = false;
        break;
      }
      case 156: {
        if (!inside) return Err{xlsb_error("worksheet outside the worksheet list")};
        if (entries.size() >= XLSB_MAX_SHEETS) return Err{xlsb_large("XLSB exceeds 1024 sheets")};
        QUORVEL_STEP(visibility, xlsb_read_u32(cursor));
        if (*visibility > 2) return Err{xlsb_error("invalid sheet visibility")};
        QUORVEL_STEP(id, xlsb_read_u32(cursor));
        // The ID is checked for its range and then dropped; a sheet is found through its
        // relationship id.
        if (*id == 0 || *id > 65'535) return Err{xlsb_error("invalid worksheet ID")};
        // May be null, and is kept so in the entry: read_xlsb decides from the visibility whether
        // that is allowed.
        QUORVEL_STEP(rel, xlsb_read_wide_string(cursor, 255, true));
        QUORVEL_STEP(name, xlsb_read_wide_string(cursor, 31, false));
        QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
        entries.push_back(XlsbSheetEntry{std::move(**name), std::move(*rel), std::uint8_t(*visibility)});
        break;
      }
      case 153: {
        QUORVEL_STEP(flags, xlsb_read_u32(cursor));
        // The lowest flag bit chooses between the 1904 and the 1900 date system; the other flags
        // are ignored.
        workbook.date_system = (*flags & 1) != 0 ? model::DateSystem::D1904 : model::DateSystem::D1900;
        QUORVEL_STEP(skipped, xlsb_take(cursor, 4));
        QUORVEL_STEP(code_name, xlsb_read_wide_string(cursor, 31, false));
        QUORVEL_STEP(done, xlsb_expect_consumed(cursor));
        break;
      }
      case 132: {
        // An empty list is accepted here, but one that is absent or still open is not.
        if (!list_seen || inside) return Err{xlsb_error("incomplete worksheet list")};
        QUORVEL_STEP(end, xlsb_expect_part_end(reader, record.payload.size(), warnings));
        return entries;
      }
      default:
        break;
    }
  }
}

core::Result<XlsbReadOutput, FileError> read_xlsb(std::string_view bytes) {
  auto package = open_package(bytes);
  if (!package) return Err{std::move(package.error())};
  return read_xlsb(std::move(*package));
}

core::Result<XlsbReadOutput, FileError> read_xlsb(Package package) {
  PartWindows windows;
  windows.ahead = 0;  // every part is decoded on the calling thread
  return read_xlsb(std::move(package), windows);
}

// Does the work for the other two overloads. The order matters: content types are needed to check
// each part before it is read, and relationships to find it.
core::Result<XlsbReadOutput, FileError> read_xlsb(Package package, const PartWindows& windows) {
  auto types = read_content_types(package);
  if (!types) return Err{xlsb_prefixed(std::move(types.error()))};
  auto root = read_relationships(package, "");
  if (!root) return Err{xlsb_prefixed(std::move(root.error()))};
  const Relationship* main = nullptr;
  std::size_t mains = 0;
  for (const Relationship& rel : *root) {
    if (rel.rel_type != "officeDocument") continue;
    ++mains;
    main = &rel;
  }
  // Refuses none as well as several, so main is known to be set when it is used below.
  if (mains != 1) return Err{xlsb_error("expected one workbook relationship")};
  if (main->external) return Err{xlsb_error("external workbook relationship")};
  QUORVEL_STEP(main_type, xlsb_check_content_type(*types, main->target, "application/vnd.ms-excel.main"));
  const std::string workbook_name = main->target;
  QUORVEL_STEP(workbook_part, xlsb_required_part(package, workbook_name));

  XlsbReadOutput out;
  out.workbook = model::new_workbook();
  // Leaves just the imported sheets in the workbook, which the check for an empty list near the
  // end relies on.
  out.workbook.sheets.clear();
  push_warning_str(out.warnings, XLSB_DATA_ONLY_NOTICE);
  QUORVEL_STEP(entries, xlsb_read_workbook_part(workbook_part->view(), out.workbook, out.warnings));
  auto rels_read = read_relationships(package, workbook_name);
  if (!rels_read) return Err{xlsb_prefixed(std::move(rels_read.error()))};
  const std::vector<Relationship> rels = std::move(*rels_read);

  // Shared by the string table and all worksheets; a budget made per sheet would let the limits be
  // passed many times over.
  XlsbBudget budget;
  XlsbSharedStrings strings;
  const Relationship* sst = nullptr;
  for (const Relationship& rel : rels) {
    if (rel.rel_type != "sharedStrings") continue;
    // Having no shared strings is allowed, having two relationships to them is not.
    if (sst != nullptr) return Err{xlsb_error("multiple shared-string relationships")};
    sst = &rel;
  }
  if (sst != nullptr) {
    if (sst->external) return Err{xlsb_error("external shared-string relationship")};
    QUORVEL_STEP(checked, xlsb_check_content_type(*types, sst->target, "application/vnd.ms-excel.sharedStrings"));
    QUORVEL_STEP(sst_part, xlsb_required_part(package, sst->target));
    QUORVEL_STEP(read, xlsb_read_shared_strings(sst_part->view(), budget, out.warnings));
    strings = std::move(*read);
  }

  for (const XlsbSheetEntry& entry : *entries) {
    if (!entry.rel_id) {
      // A missing relationship is accepted only with visibility 2, where the entry is taken for a
      // module sheet; otherwise it ends the import.
      if (entry.visibility == 2) {
        push_warning_str(out.warnings, "XLSB module sheets were skipped.");
        continue;
      }
      return Err{xlsb_error("worksheet relationship is null")};
    }
    const Relationship* rel = nullptr;
    for (const Relationship& r : rels) {
      if (r.id == *entry.rel_id) {
        rel = &r;
        break;
      }
    }
    if (rel == nullptr) return Err{xlsb_error("worksheet relationship is missing")};
    if (rel->external) return Err{xlsb_error("external sheet relationship")};
    // Skipped before the content type and the name are checked, so such a sheet cannot fail on
    // either, and its name is not among those compared with later sheets.
    if (rel->rel_type == "chartsheet" || rel->rel_type == "dialogsheet" || rel->rel_type == "xlMacrosheet" ||
        rel->rel_type == "xlIntlMacrosheet") {
      push_warning_str(out.warnings, "XLSB non-worksheet sheets were skipped.");
      continue;
    }
    if (rel->rel_type != "worksheet") return Err{xlsb_error("unknown sheet relationship type")};
    QUORVEL_STEP(checked, xlsb_check_content_type(*types, rel->target, "application/vnd.ms-excel.worksheet"));
    if (auto rule = model::validate_sheet_name(out.workbook.sheets, entry.name, std::nullopt)) {
      return Err{xlsb_error(*rule)};
    }
    QUORVEL_STEP(sheet, read_worksheet_stream(package, rel->target, windows, entry.name, strings, budget, out.warnings));
    // The cast relies on xlsb_read_workbook_part having refused values above 2.
    sheet->visibility = model::SheetVisibility(entry.visibility);
    out.workbook.sheets.push_back(model::share_sheet(std::move(*sheet)));
  }
  if (out.workbook.sheets.empty()) return Err{xlsb_error("no supported worksheets")};
  // The first visible sheet becomes active: with a hidden sheet followed by two visible ones,
  // index 1. If none is visible, the first sheet stays active.
  out.workbook.active_sheet = 0;
  for (std::size_t i = 0; i < out.workbook.sheets.size(); ++i) {
    if (out.workbook.sheets[i]->visibility == model::SheetVisibility::Visible) {
      out.workbook.active_sheet = i;
      break;
    }
  }
  return out;
}


}  // namespace quorvel::xlsx
