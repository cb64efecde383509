#pragma once
// The workbook globals substream of a BIFF8 Workbook stream: the sheets and their stream positions,
// the shared strings, number formats and XF records, defined names and the link tables formulas
// resolve through, and the counters that bound one .xls import across the globals and every sheet.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/value.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/xls/records.hpp"

namespace quorvel::xlsx {

inline constexpr std::size_t XLS_MAX_SHEETS = 4'096;
inline constexpr std::size_t XLS_MAX_XF = 65'536;
inline constexpr std::size_t XLS_MAX_NAMES = 65'536;
inline constexpr std::size_t XLS_MAX_EXTERNAL_NAMES = 65'536;
inline constexpr std::uint64_t XLS_MAX_SHARED_STRINGS = 4'000'000;
inline constexpr std::uint64_t XLS_MAX_CELLS = 4'000'000;
inline constexpr std::uint64_t XLS_MAX_TEXT_BYTES = 268'435'456;
inline constexpr std::uint64_t XLS_MAX_RECORDS = 40'000'000;
// Formula text of all cells of one import: a shared formula's tokens are decoded again for every
// cell that uses it, so a small file could otherwise ask for gigabytes of formula text.
inline constexpr std::uint64_t XLS_MAX_FORMULA_TEXT_BYTES = 1'073'741'824;

struct BoundSheet {
  std::string name;
  std::uint32_t position = 0;  // stream offset of the sheet's BOF record
  std::uint8_t visibility = 0;  // 0 visible, 1 hidden, 2 very hidden
  std::uint8_t kind = 0;        // 0 worksheet or dialog sheet, 1 macro sheet, 2 chart, 6 VBA module
};

struct SupBook {
  std::vector<std::string> external_names;
  bool is_self = false;
  bool is_addin = false;
};

struct XtiEntry {
  std::uint16_t supbook = 0;
  std::uint16_t first_sheet = 0;
  std::uint16_t last_sheet = 0;
};

// What formulas resolve sheet numbers, names and external references through.
struct BiffNameContext {
  std::vector<std::string> sheet_names;  // every BoundSheet, worksheet or not
  std::vector<std::string> name_texts;   // one per defined name; a name token's number - 1
  std::vector<bool> name_failed;         // per name: its own formula does not decode
  std::vector<SupBook> supbooks;
  std::vector<XtiEntry> externsheets;
};

struct XlsName {
  std::string name;
  FormulaBytes formula;
  bool builtin = false;
  std::uint8_t builtin_code = 0;
  std::uint16_t sheet = 0;  // 0 the whole workbook, n the n-th BoundSheet
  bool hidden = false;
  bool macro = false;
};

struct XlsGlobals {
  std::vector<BoundSheet> sheets;
  std::vector<std::uint16_t> xf_formats;  // number-format id per XF record
  std::vector<core::SharedText> shared_strings;
  BiffNameContext name_context;
  std::vector<XlsName> names;
  std::map<std::uint16_t, std::string> formats;
  bool date1904 = false;
  bool precision_as_displayed = false;
};

struct XlsLimits {
  std::uint64_t cells = 0;
  std::uint64_t text_bytes = 0;
  std::uint64_t records = 0;
  std::uint64_t record_limit = XLS_MAX_RECORDS;
  std::uint64_t formula_text_bytes = 0;
  std::uint64_t formula_text_limit = XLS_MAX_FORMULA_TEXT_BYTES;
};

// Reads from the record after the globals BOF up to and including the globals EOF.
core::Result<XlsGlobals, FileError> read_xls_globals(BiffStream& stream, XlsLimits& limits, ImportWarnings& warnings);
core::Result<std::vector<core::SharedText>, FileError> read_shared_strings(RecordCursor& cursor, XlsLimits& limits);
core::Result<XlsName, FileError> read_name_record(RecordCursor& cursor);
core::Result<core::Unit, FileError> count_xls_cell(XlsLimits& limits);
core::Result<core::Unit, FileError> charge_xls_text(XlsLimits& limits, std::uint64_t bytes);
// Adds one record to the import's count; TooLarge past the limit.
core::Result<core::Unit, FileError> count_xls_record(XlsLimits& limits);
// Adds a stored formula's text; TooLarge "XLS: more than 1 GB of formula text" past the limit.
core::Result<core::Unit, FileError> charge_xls_formula_text(XlsLimits& limits, std::uint64_t bytes);

}  // namespace quorvel::xlsx
