#pragma once
// The clipboard's HTML flavour as a grid of cells: a small, tolerant scanner that reads the first
// table of a fragment, the numbers the source recorded beside the shown texts, and the CSS of each
// cell; plus the helpers a paste uses to restore numbers, number formats and formatting from it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clipboard_budgets.hpp"
#include "model/cell_store.hpp"
#include "model/style.hpp"

namespace quorvel::engine {

inline constexpr std::size_t HTML_CLIPBOARD_MAX_BYTES = 16u * 1024 * 1024;
inline constexpr std::size_t HTML_CLIPBOARD_CELL_BUDGET = 100'000;
// The cell budget in force (html_clipboard_cell_budget) is HTML_CLIPBOARD_CELL_BUDGET unless a fuzz
// harness lowered it (engine/clipboard_budgets.hpp).

struct HtmlCell {
  bool is_number = false;  // the source recorded the cell as a number (x:num or sdval)
  double number = 0;
  std::string text;   // inner text, tags removed, entities decoded, white space collapsed
  std::string style;  // the CSS declarations of its classes, then its own style attribute
};

using HtmlGrid = std::vector<std::vector<HtmlCell>>;

// The rows of the first table of the fragment; empty when there is nothing to use (no table, input
// over 16 MiB, or more than 100,000 cells or rows).
HtmlGrid parse_html_clipboard(std::string_view html);

// No-break spaces as spaces, white space trimmed and every run of it one space.
std::string normalize_spaces(std::string_view text);

// A number format that shows the number exactly as the text (after normalize_spaces), or none.
std::optional<std::string> infer_number_format(std::string_view text, double number);

// Gives the cell the style its HTML cell's CSS describes, when the HTML text matches the field text.
void apply_html_cell_style(const HtmlCell& html, std::string_view field_text, model::Cell& cell,
                           model::StyleTable& styles);

}  // namespace quorvel::engine
