/*
 * Turns cell values into JSON in two forms. In the full form cell_value_to_json and array_to_json
 * call each other, so an array inside an array nests in the output too; the scalar form gives
 * neither an object nor an array.
 */
#include "engine/value_json.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

namespace quorvel::engine {

Json cell_value_to_json(const core::Value& value) {
  switch (value.type()) {
    case core::ValueType::Empty: return nullptr;
    case core::ValueType::Number: {
      const double x = value.as_number();
      // JSON has no way to write NaN or an infinity.
      return std::isfinite(x) ? Json(x) : Json(nullptr);
    }
    case core::ValueType::Text: return value.as_text();
    case core::ValueType::Bool: return value.as_bool();
    case core::ValueType::Error: {
      Json out = Json::object();
      out["error"] = std::string(core::error_literal(value.as_error()));
      return out;
    }
    case core::ValueType::Array: return array_to_json(value.as_array());
  }
  return nullptr;
}

Json array_to_json(const core::Array& array) {
  Json rows = Json::array();
  for (std::uint64_t r = 0; r < array.rows; ++r) {
    Json row = Json::array();
    for (std::uint64_t c = 0; c < array.cols; ++c) {
      // Elements lie row after row: in a 2 by 3 array, row 1 and column 2 is element 5, which
      // reads null if only five are stored.
      const std::uint64_t i = r * array.cols + c;
      row.push_back(i < array.data.size() ? cell_value_to_json(array.data[i]) : Json(nullptr));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Json cell_value_to_json_scalar(const core::Value& value) {
  switch (value.type()) {
    case core::ValueType::Empty:
      return Json(nullptr);
    case core::ValueType::Number:
      return std::isfinite(value.as_number()) ? Json(value.as_number()) : Json(nullptr);
    case core::ValueType::Text:
      return Json(value.as_text());
    case core::ValueType::Bool:
      return Json(value.as_bool());
    case core::ValueType::Error:
      return Json(std::string(core::error_literal(value.as_error())));
    case core::ValueType::Array: {
      const core::Array& a = value.as_array();
      // The first element may be an array itself, so this recurses until it meets a scalar or an
      // empty array.
      return a.data.empty() ? Json(nullptr) : cell_value_to_json_scalar(a.data.front());
    }
  }
  return Json(nullptr);
}

}  // namespace quorvel::engine
