// The BIFF8 workbook globals and the limits of one .xls import.

#include "xlsx/xls/globals.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace quorvel::xlsx {

using core::Err;

namespace {

constexpr std::string_view XLS_SHORT_FORMAT_NOTICE =
    "Some number formats were shorter than their declared length; the characters present were kept.";
// The mended refusal: a neutral text that does not send the user to another program.
constexpr std::string_view XLS_ENCRYPTED =
    "this .xls workbook is password-protected (encrypted). Quorvel can't open encrypted .xls files; remove the password in Excel "
    "and try again.";

// Indexed by the built-in code that read_name_record takes from a name's first character, so the
// order is fixed: code 6 gives Print_Area. The 14 entries match the bound checked there; a change
// in one needs the same change in the other.
constexpr std::string_view XLS_BUILTIN_NAMES[] = {
    "Consolidate_Area", "Auto_Open",    "Auto_Close",      "Extract",         "Database",
    "Criteria",         "Print_Area",   "Print_Titles",    "Recorder",        "Data_Form",
    "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",  "_FilterDatabase",
};

core::Result<core::Unit, FileError> read_format_record(RecordCursor& cursor, XlsGlobals& globals, XlsLimits& limits,
                                                       ImportWarnings& warnings) {
  QUORVEL_STEP(id, cursor.read_u16());
  QUORVEL_STEP(count, cursor.read_u16());
  QUORVEL_STEP(option, cursor.read_u8());
  const bool high = (*option & 0x01) != 0;
  std::uint64_t available = cursor.remaining_bytes();
  if (high) available /= 2;
  std::uint32_t chars = *count;
  // The declared count is in characters, while the bytes left hold half as many when each takes
  // two. A count of 10 with the high flag and 12 bytes left gives 6 available, so 6 are read and a
  // notice is pushed instead of the import failing.
  if (available < *count) {
    push_warning_str(warnings, XLS_SHORT_FORMAT_NOTICE);
    chars = std::uint32_t(available);
  }
  QUORVEL_STEP(code, cursor.read_string_chars(chars, high));
  QUORVEL_STEP(charged, charge_xls_text(limits, code->size()));
  // A later record with the same id replaces the earlier text, though both have been charged to
  // the text limit.
  globals.formats[*id] = std::move(*code);
  return core::Unit{};
}

// Appends to sheets and name_context.sheet_names together, whatever the sheet kind, so one index
// means the same sheet in both. Skipping a chart or macro sheet here would shift the sheet numbers
// that formulas use.
core::Result<core::Unit, FileError> read_boundsheet(RecordCursor& cursor, XlsGlobals& globals,
                                                    std::set<std::uint32_t>& positions) {
  if (globals.sheets.size() >= XLS_MAX_SHEETS) return Err{xls_too_large("XLS: too many sheets")};
  QUORVEL_STEP(position, cursor.read_u32());
  if (!positions.insert(*position).second) return Err{xls_error("two sheets point at the same substream")};
  QUORVEL_STEP(state, cursor.read_u8());
  QUORVEL_STEP(kind, cursor.read_u8());
  QUORVEL_STEP(name, cursor.read_short_string());
  BoundSheet sheet;
  sheet.position = *position;
  const std::uint8_t v = *state & 0x03;
  // Only the low two bits count, and the unlisted value 3 is treated as very hidden: a state of
  // 0x03 gives 2.
  sheet.visibility = v == 0 ? 0 : v == 1 ? 1 : 2;
  sheet.kind = *kind;
  // Copied here because the next line moves the string away.
  sheet.name = *name;
  globals.name_context.sheet_names.push_back(std::move(*name));
  globals.sheets.push_back(std::move(sheet));
  return core::Unit{};
}

core::Result<core::Unit, FileError> read_globals_record(const BiffRecord& record, XlsGlobals& globals,
                                                        XlsLimits& limits, ImportWarnings& warnings,
                                                        std::set<std::uint32_t>& positions) {
  RecordCursor cursor(record);
  switch (record.record_type) {
    case 0x000E: {  // PRECISION
      QUORVEL_STEP(v, cursor.read_u16());
      globals.precision_as_displayed = *v == 0;
      break;
    }
    case 0x0017: {  // EXTERNSHEET
      QUORVEL_STEP(count, cursor.read_u16());
      // Each entry takes 6 bytes, so the declared count is cut to the whole entries present: a
      // count of 10 with 20 bytes left reads 3 and ignores the last 2 bytes.
      const std::uint64_t n = std::min<std::uint64_t>(*count, cursor.remaining_bytes() / 6);
      for (std::uint64_t i = 0; i < n; ++i) {
        QUORVEL_STEP(book, cursor.read_u16());
        QUORVEL_STEP(first, cursor.read_u16());
        QUORVEL_STEP(last, cursor.read_u16());
        globals.name_context.externsheets.push_back(XtiEntry{*book, *first, *last});
      }
      break;
    }
    case 0x0018: {  // NAME
      // Names past the cap are dropped and the import goes on, unlike too many sheets, which end
      // it.
      if (globals.names.size() >= XLS_MAX_NAMES) break;
      QUORVEL_STEP(name, read_name_record(cursor));
      // Pushed in step with names, so both lists share one index. The copy comes after
      // read_name_record has put in any built-in name, and before the move below empties it.
      globals.name_context.name_texts.push_back(name->name);
      globals.names.push_back(std::move(*name));
      break;
    }
    case 0x0022: {  // DATE1904
      QUORVEL_STEP(v, cursor.read_u16());
      globals.date1904 = *v == 1;
      break;
    }
    case 0x0023: {  // EXTERNNAME
      QUORVEL_STEP(flags, cursor.read_u16());
      QUORVEL_STEP(skipped, cursor.skip_bytes(4));
      QUORVEL_STEP(name, cursor.read_short_string());
      auto& books = globals.name_context.supbooks;
      // An external name belongs to the SUPBOOK record read last, so record order matters; with no
      // book yet, or a full one, the name is dropped.
      if (!books.empty() && books.back().external_names.size() < XLS_MAX_EXTERNAL_NAMES) {
        books.back().external_names.push_back(std::move(*name));
      }
      break;
    }
    case 0x002F:  // FILEPASS
      return Err{xls_error(XLS_ENCRYPTED)};
    case 0x0085:  // BOUNDSHEET8
      return read_boundsheet(cursor, globals, positions);
    case 0x00E0: {  // XF
      if (globals.xf_formats.size() >= XLS_MAX_XF) break;
      // The font index is read only to move the cursor on to the format id.
      QUORVEL_STEP(font, cursor.read_u16());
      QUORVEL_STEP(format, cursor.read_u16());
      globals.xf_formats.push_back(*format);
      break;
    }
    case 0x00FC: {  // SST
      QUORVEL_STEP(strings, read_shared_strings(cursor, limits));
      globals.shared_strings = std::move(*strings);
      break;
    }
    case 0x01AE: {  // SUPBOOK
      QUORVEL_STEP(first, cursor.read_u16());
      QUORVEL_STEP(v, cursor.read_u16());
      SupBook book;
      book.is_self = *v == 0x0401;
      book.is_addin = *v == 0x3A01;
      // Added even when neither flag is set, so a book's index stays equal to the position of its
      // record.
      globals.name_context.supbooks.push_back(std::move(book));
      break;
    }
    case 0x041E:  // FORMAT
      return read_format_record(cursor, globals, limits, warnings);
    default:
      break;
  }
  return core::Unit{};
}

}  // namespace

core::Result<core::Unit, FileError> count_xls_cell(XlsLimits& limits) {
  // The count rises before the test, so exactly 4,000,000 cells pass and the next one is refused.
  if (++limits.cells > XLS_MAX_CELLS) return Err{xls_too_large("XLS: more than 4 million cells")};
  return core::Unit{};
}

core::Result<core::Unit, FileError> charge_xls_text(XlsLimits& limits, std::uint64_t bytes) {
  // The sum sticks at UINT64_MAX instead of wrapping; a wrapped total could fall back under the
  // limit and let the text through.
  limits.text_bytes = bytes > UINT64_MAX - limits.text_bytes ? UINT64_MAX : limits.text_bytes + bytes;
  if (limits.text_bytes > XLS_MAX_TEXT_BYTES) return Err{xls_too_large("XLS: more than 256 MB of text")};
  return core::Unit{};
}

core::Result<core::Unit, FileError> charge_xls_formula_text(XlsLimits& limits, std::uint64_t bytes) {
  limits.formula_text_bytes =
      bytes > UINT64_MAX - limits.formula_text_bytes ? UINT64_MAX : limits.formula_text_bytes + bytes;
  // Compared with a field of limits, not the constant, so the bound can differ from one import to
  // another.
  if (limits.formula_text_bytes > limits.formula_text_limit) {
    return Err{xls_too_large("XLS: more than 1 GB of formula text")};
  }
  return core::Unit{};
}

core::Result<core::Unit, FileError> count_xls_record(XlsLimits& limits) {
  if (limits.records != UINT64_MAX) ++limits.records;
  if (limits.records > limits.record_limit) return Err{xls_too_large("XLS: too many records")};
  return core::Unit{};
}

core::Result<std::vector<core::SharedText>, FileError> read_shared_strings(RecordCursor& cursor, XlsLimits& limits) {
  QUORVEL_STEP(total, cursor.read_u32());
  QUORVEL_STEP(unique, cursor.read_u32());
  if (*unique > XLS_MAX_SHARED_STRINGS) return Err{xls_too_large("XLS: too many shared strings")};
  std::vector<core::SharedText> strings;
  // The declared count is not enough to size the allocation. At three bytes or more per string,
  // 300 bytes left reserve at most 100 slots even if a million strings are declared.
  strings.reserve(std::size_t(std::min<std::uint64_t>(*unique, cursor.remaining_bytes() / 3)));
  for (std::uint32_t i = 0; i < *unique; ++i) {
    // Data that ends between two strings gives a shorter table, not an error.
    if (cursor.remaining_bytes() == 0) break;
    QUORVEL_STEP(text, cursor.read_rich_string());
    QUORVEL_STEP(charged, charge_xls_text(limits, text->size()));
    strings.push_back(std::make_shared<const std::string>(std::move(*text)));
  }
  return strings;
}

// The fields are read in stored order, skipped ones included, since each read starts where the
// last one stopped. Whatever follows the name's characters is formula data.
core::Result<XlsName, FileError> read_name_record(RecordCursor& cursor) {
  QUORVEL_STEP(flags, cursor.read_u16());
  QUORVEL_STEP(shortcut, cursor.read_u8());
  QUORVEL_STEP(name_length, cursor.read_u8());
  QUORVEL_STEP(formula_length, cursor.read_u16());
  QUORVEL_STEP(reserved, cursor.skip_bytes(2));
  QUORVEL_STEP(sheet, cursor.read_u16());
  QUORVEL_STEP(reserved2, cursor.skip_bytes(4));
  QUORVEL_STEP(option, cursor.read_u8());
  QUORVEL_STEP(chars, cursor.read_string_chars(*name_length, (*option & 0x01) != 0));
  XlsName name;
  name.hidden = (*flags & 0x0001) != 0;
  name.macro = (*flags & 0x0002) != 0 || (*flags & 0x0008) != 0;
  name.builtin = (*flags & 0x0020) != 0;
  name.sheet = *sheet;
  name.name = std::move(*chars);
  if (name.builtin) {
    // The first character's code point, capped at 255.
    std::uint32_t code = 0;
    if (!name.name.empty()) {
      const auto* s = reinterpret_cast<const unsigned char*>(name.name.data());
      if (s[0] < 0x80) {
        code = s[0];
      } else if ((s[0] & 0xE0) == 0xC0 && name.name.size() >= 2) {
        // Joins a two-byte UTF-8 sequence: 0xC3 0xA9 gives (3 << 6) | 0x29 = 233. Results above
        // 255 are capped below.
        code = (std::uint32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
      } else {
        code = 255;
      }
    }
    name.builtin_code = std::uint8_t(std::min<std::uint32_t>(code, 255));
    // Codes from 14 up have no table entry and keep the stored characters as their name.
    if (name.builtin_code < 14) name.name = std::string(XLS_BUILTIN_NAMES[name.builtin_code]);
  }
  std::string rest = cursor.read_rest();
  // The first formula_length bytes are the tokens and the remainder is their extra data: length 20
  // with 30 bytes left splits into 20 and 10. With only 12 left, all 12 become tokens and extra is
  // empty.
  const std::size_t take = std::min<std::size_t>(*formula_length, rest.size());
  name.formula.rgce = rest.substr(0, take);
  name.formula.extra = rest.substr(take);
  return name;
}

// Expects the stream to stand just after the globals BOF. The counters in limits carry on from
// their current values, so passing the same object to later reads makes the bounds cover the whole
// import.
core::Result<XlsGlobals, FileError> read_xls_globals(BiffStream& stream, XlsLimits& limits, ImportWarnings& warnings) {
  XlsGlobals globals;
  std::set<std::uint32_t> positions;
  BiffRecord record;
  for (;;) {
    QUORVEL_STEP(more, read_biff_record_into(stream, record));
    if (!*more) break;
    QUORVEL_STEP(counted, count_xls_record(limits));
    // Tested before the record is handled, so reading stops at the end of the globals and does not
    // run on into the substreams behind them. A stream that ends without this record is accepted
    // too.
    if (record.record_type == 0x000A) break;  // EOF
    QUORVEL_STEP(handled, read_globals_record(record, globals, limits, warnings, positions));
  }
  return globals;
}


}  // namespace quorvel::xlsx
