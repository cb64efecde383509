#pragma once
// One worksheet substream of a BIFF8 Workbook stream read into a new sheet: values, saved formula
// results and formulas (shared and array formulas attached when the substream ends), row heights,
// column widths, merged ranges, display flags and the calculation settings stored with the sheet.

#include <cstdint>
#include <variant>
#include <vector>

#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/xls/globals.hpp"
#include "xlsx/xls/records.hpp"

namespace quorvel::xlsx {

inline constexpr std::size_t XLS_MAX_MERGES = 100'000;

struct XlsSheetRead {
  model::Sheet sheet;
  model::CalcSettings calc;
};
// Skip: a dialog sheet or a substream that is not a BIFF8 worksheet.
struct XlsSheetSkip {};
using XlsSheetResult = std::variant<XlsSheetRead, XlsSheetSkip, FileError>;

XlsSheetResult read_xls_sheet(std::string_view stream, const BoundSheet& bound, const XlsGlobals& globals,
                              const std::vector<std::uint32_t>& xf_styles, XlsLimits& limits,
                              ImportWarnings& warnings);

core::Value decode_rk_value(std::uint32_t rk);

}  // namespace quorvel::xlsx
