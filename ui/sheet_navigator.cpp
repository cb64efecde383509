/*
 * Lists the visible sheets as combo items whose value is the sheet's decimal position in the
 * workbook, and parses such a value back into a position.
 */
#include "ui/sheet_navigator.hpp"

#include <limits>
#include <string>

#include "model/workbook.hpp"

namespace quorvel::ui {

std::vector<widgets::ComboItem> sheet_navigator_items(const model::Workbook& workbook) {
  std::vector<widgets::ComboItem> items;
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    const model::Sheet& sheet = *workbook.sheets[i];
    if (sheet.visibility != model::SheetVisibility::Visible) continue;
    items.push_back({std::to_string(i), sheet.name});
  }
  return items;
}

std::optional<std::size_t> read_sheet_index(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::size_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = std::size_t(c - '0');
    // Checked before the multiply: n * 10 + digit fits exactly when n is at most (max - digit) /
    // 10.
    if (n > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

}  // namespace quorvel::ui
