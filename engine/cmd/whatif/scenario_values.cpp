#include "engine/cmd/whatif/scenario_values.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/value_json.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

std::vector<Json> scenario_cell_values(const model::Sheet& sheet, const std::vector<core::CellRef>& cells) {
  std::vector<Json> out;
  for (const core::CellRef& c : cells) out.push_back(cell_value_to_json_scalar(model::value_at(sheet, c.row, c.col)));
  return out;
}

std::vector<std::string> quoted_text_chunks(const std::vector<char32_t>& text, std::size_t chunk) {
  std::vector<std::string> out;
  if (chunk == 0) return out;
  for (std::size_t start = 0; start < text.size(); start += chunk) {
    std::string literal = "\"";
    for (std::size_t i = start; i < std::min(text.size(), start + chunk); ++i) {
      if (text[i] == U'"') literal += '"';
      core::append_utf8(literal, text[i]);
    }
    literal += '"';
    out.push_back(std::move(literal));
  }
  return out;
}

}  // namespace quorvel::engine
