#include "engine/cmd/data/set_values_form.hpp"

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "engine/value_json.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

Json cell_value_for_set_values(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::Value v = model::value_at(sheet, row, col);
  // Unlike the plain scalar form, an array gives the text of its first element.
  if (v.type() == core::ValueType::Array) return Json(core::value_to_text(v).value_or(""));
  return cell_value_to_json_scalar(v);
}

}  // namespace quorvel::engine
