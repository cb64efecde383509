#pragma once
// Named cell styles: the built-in presets and how a named style is laid onto a cell's style.

#include <optional>
#include <string_view>

#include "model/color.hpp"
#include "model/style.hpp"

namespace quorvel::engine::format {

struct NamedCellStyle {
  model::Style style;
  // Comma, Currency, Percent and their [0] forms set the number format only.
  bool number_only = false;
};

// The preset's style (exact names; "20% - Accent1" and the like), none for any other name.
std::optional<model::Style> cell_style_presets(std::string_view name, const model::Theme& theme);

// Copies the named style over the cell's, keeping the cell's number format when the named one is
// "General"; a number-only style sets the number format alone.
void apply_cell_style(const NamedCellStyle& named, model::Style& style);

}  // namespace quorvel::engine::format
