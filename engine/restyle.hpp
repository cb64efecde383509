#pragma once
// Style derivation: a new style from a source style id with one attribute changed, interned in the
// workbook's style table. Styles in the table are never changed in place.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "model/style.hpp"

namespace quorvel::engine {

// Copies the source style (an id beyond the table reads as entry 0, an empty table as the built-in
// default), lets `change` edit the copy and interns it.
template <class F>
std::uint32_t derive_style(model::StyleTable& table, std::uint32_t source, F&& change) {
  model::Style copy = model::style_by_id(table, source);
  std::forward<F>(change)(copy);
  return model::intern_style(table, std::move(copy));
}

// The number format set to a new shared text copied from the code (typed cell input).
std::uint32_t restyle_number_format(model::StyleTable& table, std::uint32_t source, std::string_view code);
// The same from an owned text (the edit commands).
std::uint32_t restyle_number_format_string(model::StyleTable& table, std::uint32_t source, std::string code);
// The number format replaced by the given shared text, taken over (paste).
std::uint32_t restyle_number_format_owned(model::StyleTable& table, std::uint32_t source, model::FormatText code);
// The number format set to the given shared text, shared (report sheets).
std::uint32_t restyle_number_format_shared(model::StyleTable& table, std::uint32_t source,
                                           const model::FormatText& code);
// The number format set to "General" (the clear commands).
std::uint32_t restyle_general_format(model::StyleTable& table, std::uint32_t source);
// Wrapping turned on (typed cell input with a line break).
std::uint32_t restyle_wrap_text(model::StyleTable& table, std::uint32_t source);
// All six border lines replaced (paste that keeps the destination's borders).
std::uint32_t restyle_borders(model::StyleTable& table, std::uint32_t source, const model::Borders& borders);

}  // namespace quorvel::engine
