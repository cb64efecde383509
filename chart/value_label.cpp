/*
 * Turns cell values into label text, either plainly by type or through the number format of the
 * cell a number came from. format_category_labels works out that cell from the value's place in
 * the list, and falls back to value_label_text for values that are not numbers and for numbers
 * without a usable cell or a special format.
 */
#include "chart/value_label.hpp"

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "numfmt/render.hpp"
#include "numfmt/text_format.hpp"

namespace quorvel::chart {

std::string value_label_text(const core::Value& value) {
  switch (value.type()) {
    case core::ValueType::Empty: return {};
    case core::ValueType::Number: return core::number_to_text(value.as_number());
    case core::ValueType::Text: return value.as_text();
    case core::ValueType::Bool: return value.as_bool() ? "TRUE" : "FALSE";
    case core::ValueType::Error: return std::string(core::error_literal(value.as_error()));
    case core::ValueType::Array: {
      const core::Array& a = value.as_array();
      // An array without elements gives an empty label, and the check keeps front() from being
      // called on empty data.
      if (a.rows == 0 || a.cols == 0 || a.data.empty()) return {};
      const core::Value& first = a.data.front();
      // An element is never itself an array; guard anyway against a nested one.
      return first.is_array() ? std::string() : value_label_text(first);
    }
  }
  return {};
}

std::vector<std::string> format_category_labels(const std::vector<core::Value>& values,
                                                const std::optional<ValueContext>& context,
                                                const model::Workbook& workbook) {
  std::vector<std::string> labels;
  labels.reserve(values.size());
  // A missing context or a sheet index beyond the workbook leaves this null, which sends every
  // value to plain text.
  const model::Sheet* sheet =
      context && context->sheet < workbook.sheets.size() ? workbook.sheets[context->sheet].get() : nullptr;
  const std::uint64_t ncols = context ? context->range.cols() : 1;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const core::Value& v = values[k];
    if (sheet == nullptr || !v.is_number()) {
      labels.push_back(value_label_text(v));
      continue;
    }
    // For a range three columns wide starting at row 4, column 2, k = 5 gives row 5, column 4. The
    // 64-bit sums are checked against the sheet limits before they are narrowed.
    const std::uint64_t row = context->range.start.row + k / ncols;
    const std::uint64_t col = context->range.start.col + k % ncols;
    if (row > core::MAX_ROW || col > core::MAX_COL) {
      labels.push_back(value_label_text(v));
      continue;
    }
    const std::uint32_t id = model::effective_style_id(*sheet, std::uint32_t(row), std::uint32_t(col));
    const std::string& code = model::style_by_id(workbook.styles.get(), id).num_fmt_code();
    if (core::equals_ascii_nocase(code, "General")) {
      labels.push_back(value_label_text(v));
      continue;
    }
    const numfmt::SharedNumberFormat format = numfmt::cached_number_format(code);
    // The date system is passed along because the same serial number means different days under
    // the 1900 and 1904 systems.
    labels.push_back(numfmt::render_number_format(v, *format, workbook.date1904()).text);
  }
  return labels;
}

}  // namespace quorvel::chart
