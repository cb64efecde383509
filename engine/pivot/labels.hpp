#pragma once
// The row labels of a pivot report and the field names its commands accept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::engine {

struct PivotReportRow {
  bool has_key = true;
  bool unlabelled = false;
  std::vector<std::uint32_t> items;        // one item index per row field the row shows
  std::optional<std::size_t> value_field;  // the value field the row shows
};
// (position, label) per labelled row; `row_fields` holds each field's item names.
std::vector<std::pair<std::size_t, std::string>> pivot_row_label(
    const std::vector<PivotReportRow>& rows, const std::vector<std::vector<std::string>>& row_fields,
    const std::vector<std::string>& value_fields, std::size_t offset);

std::optional<std::string> resolve_field_name(std::string_view typed, const std::vector<std::string>& first,
                                              const std::vector<std::string>& second);

}  // namespace quorvel::engine
