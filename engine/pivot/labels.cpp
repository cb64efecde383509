/*
 * Turns pivot report rows into readable labels and matches typed field names to stored ones; the
 * two functions are independent and keep no state.
 */
#include "engine/pivot/labels.hpp"

#include "core/text.hpp"

namespace quorvel::engine {

std::vector<std::pair<std::size_t, std::string>> pivot_row_label(
    const std::vector<PivotReportRow>& rows, const std::vector<std::vector<std::string>>& row_fields,
    const std::vector<std::string>& value_fields, std::size_t offset) {
  std::vector<std::pair<std::size_t, std::string>> out;
  if (value_fields.empty()) return out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PivotReportRow& row = rows[i];
    if (!row.has_key || row.unlabelled) continue;
    std::vector<std::string> parts;
    // Items are paired with fields by position, and the shorter list ends the loop.
    for (std::size_t f = 0; f < row.items.size() && f < row_fields.size(); ++f) {
      const std::uint32_t item = row.items[f];
      // An unknown item index adds an empty part, so the separators still show its level.
      parts.push_back(item < row_fields[f].size() ? row_fields[f][item] : std::string());
    }
    if (row.value_field) {
      // A lone value field is named only when the row has no items. With two value fields, items
      // East and Pens give "East - Pens - Sales".
      if ((value_fields.size() > 1 || row.items.empty()) && *row.value_field < value_fields.size()) {
        parts.push_back(value_fields[*row.value_field]);
      }
    } else if (row.items.empty()) {
      parts.emplace_back("Total");
    }
    std::string label;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (p > 0) label += " - ";
      label += parts[p];
    }
    // Skipped rows still count in the position.
    out.emplace_back(i + offset, std::move(label));
  }
  return out;
}

std::optional<std::string> resolve_field_name(std::string_view typed, const std::vector<std::string>& first,
                                              const std::vector<std::string>& second) {
  const std::string_view name = core::trim_white_space(typed);
  // The first list wins when both hold the name.
  for (const auto* list : {&first, &second}) {
    for (const std::string& entry : *list) {
      if (core::equals_ascii_nocase(core::trim_white_space(entry), name)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
