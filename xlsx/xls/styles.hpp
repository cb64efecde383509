#pragma once
// What the .xls import keeps of an XF record (its number format, as a style of the new workbook),
// the state of one worksheet being read, and the two operations that put a value or a formula read
// from a worksheet record into a cell.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"
#include "xlsx/xls/formula.hpp"
#include "xlsx/xls/globals.hpp"

namespace quorvel::xlsx {

struct XlsPendingString {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::uint32_t style = 0;
};

struct XlsExpCell {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::uint32_t master_row = 0;
  std::uint32_t master_col = 0;
};

struct XlsArrayRange {
  std::uint32_t first_row = 0;
  std::uint32_t first_col = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_col = 0;
};

using XlsCellKey = std::pair<std::uint32_t, std::uint32_t>;

// The state while one worksheet substream is read.
struct XlsSheetBuilder {
  model::Sheet sheet;
  const XlsGlobals* globals = nullptr;
  const std::vector<std::uint32_t>* xf_styles = nullptr;
  std::uint64_t depth = 1;
  std::optional<XlsPendingString> pending_string;
  std::optional<XlsCellKey> last_formula_cell;
  std::vector<XlsExpCell> exp_cells;
  std::map<XlsCellKey, std::pair<XlsArrayRange, FormulaBytes>> array_formulas;
  std::map<XlsCellKey, FormulaBytes> shared_formulas;
  std::uint64_t outside = 0;
  std::vector<std::string> formula_reasons;  // each once, in order of first appearance
  model::CalcSettings calc;
  model::FilledFormulas filled;  // formulas filled down a column share one parsed tree
  XlsLimits* limits = nullptr;   // charged with the text of every formula stored
  std::optional<FileError> failure;  // the limit error that ends the import, once met

  std::uint32_t style_of(std::uint16_t xf) const {
    return xf < xf_styles->size() ? (*xf_styles)[xf] : 0;
  }
  void add_reason(std::string_view reason);
};

// One style id per XF record; styles are interned into `styles`.
std::vector<std::uint32_t> xf_style_ids(const std::vector<std::uint16_t>& xf_formats,
                                        const std::map<std::uint16_t, std::string>& formats,
                                        model::StyleTable& styles);
std::uint32_t style_for_number_format(std::uint16_t id, const std::map<std::uint16_t, std::string>& formats,
                                      model::StyleTable& styles);

// The position reached, none beyond the BIFF8 grid (counted as outside); or the cell-limit error.
core::Result<std::optional<XlsCellKey>, FileError> store_xls_value(XlsSheetBuilder& builder, XlsLimits& limits,
                                                                   std::uint16_t row, std::uint16_t col,
                                                                   std::uint16_t xf, core::Value value);
// Decodes, prints and attaches a formula; a failure only records its reason. Past the import's
// formula-text limit nothing is stored and `builder.failure` holds the error. False when the tokens
// do not decode (the reason never depends on the cell, so the caller may skip the other cells of a
// shared formula that fails).
bool store_xls_formula(XlsSheetBuilder& builder, std::uint32_t row, std::uint32_t col, const FormulaBytes& bytes,
                       BiffFormulaKind kind, std::optional<XlsArrayRange> array);

}  // namespace quorvel::xlsx
