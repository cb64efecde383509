/*
 * Reads a row's cells left to right into one entry per column, from which table_resize names its
 * columns.
 */
#include "engine/cmd/insert/table_headers.hpp"

#include "core/coerce.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

std::vector<std::optional<std::string>> row_header_texts(const model::Sheet& sheet, std::uint32_t row,
                                                         std::uint32_t first, std::uint32_t last) {
  std::vector<std::optional<std::string>> out;
  // A 64-bit counter ends the loop even if `last` is the largest 32-bit value.
  for (std::uint64_t col = first; col <= last; ++col) {
    const core::Value v = model::value_at(sheet, row, static_cast<std::uint32_t>(col));
    if (v.is_error()) {
      out.emplace_back(std::string(core::error_literal(v.as_error())));
      continue;
    }
    auto text = core::value_to_text(v);
    // A value without text still takes a place, so entry k stays column `first` + k.
    out.push_back(text.ok() ? std::optional<std::string>(std::move(text.value())) : std::nullopt);
  }
  return out;
}

}  // namespace quorvel::engine
