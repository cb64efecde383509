#pragma once
// The XLSB reader: a binary workbook package imported as data. The workbook part gives the sheet
// list and the date system, the shared-string part the texts, and each worksheet part its cell
// values (a formula cell its saved result) and merged ranges. Formatting and every other feature
// stay behind; the first notice of every import says so.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/xlsb_records.hpp"

namespace quorvel::xlsx {

class Package;
struct PartWindows;

inline constexpr std::size_t XLSB_MAX_SHEETS = 1'024;
inline constexpr std::uint64_t XLSB_MAX_CELLS = 1'000'000;
inline constexpr std::size_t XLSB_MAX_MERGES = 100'000;

struct XlsbReadOutput {
  model::Workbook workbook;
  ImportWarnings warnings;  // begins with the data-only notice
};

struct XlsbSheetEntry {
  std::string name;
  std::optional<std::string> rel_id;
  std::uint8_t visibility = 0;  // 0 visible, 1 hidden, 2 very hidden
};

core::Result<XlsbReadOutput, FileError> read_xlsb(std::string_view bytes);
// The same over a package opened already; its bytes must stay alive for the call. `windows` sets
// how worksheet parts are read (the result never depends on it).
core::Result<XlsbReadOutput, FileError> read_xlsb(Package package, const PartWindows& windows);
core::Result<XlsbReadOutput, FileError> read_xlsb(Package package);

// The sheet list of the workbook part; BrtWbProp sets the workbook's date system.
core::Result<std::vector<XlsbSheetEntry>, FileError> xlsb_read_workbook_part(std::string_view part,
                                                                             model::Workbook& workbook,
                                                                             ImportWarnings& warnings);
// One worksheet part: its cell values and merged ranges.
core::Result<model::Sheet, FileError> xlsb_read_worksheet_part(std::string_view part, std::string_view name,
                                                              const XlsbSharedStrings& strings, XlsbBudget& budget,
                                                              ImportWarnings& warnings);

}  // namespace quorvel::xlsx
