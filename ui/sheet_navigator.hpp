#pragma once
// The list behind the sheet navigator's "All sheets" button: the visible sheets in workbook order,
// each valued by its position among all sheets (hidden ones counted, so values may skip: "0", "2").

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/widgets/filter_combo.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::ui {

// ("0", "Sheet1"), ("2", "Sheet3") for Sheet1, a hidden Sheet2 and Sheet3.
std::vector<widgets::ComboItem> sheet_navigator_items(const model::Workbook& workbook);

// A picked value read as an unsigned decimal: digits with one optional leading "+"; none for anything
// else (a lone sign, other characters, a number past the 64-bit range).
std::optional<std::size_t> read_sheet_index(std::string_view value);

}  // namespace quorvel::ui
