/*
 * Walks the parsed rows once and moves those that pass into a new list. The category test compares
 * the whole text, while the search looks for a substring in either of two members. Only the rows'
 * texts are lowered here, so an upper-case letter in a filter matches nothing.
 */
#include "model/function_filter.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace quorvel::model {

namespace {

// The member's text, or nullptr when the row is no object or the member no text.
const std::string* text_member(const JsonValue& row, const char* key) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return nullptr;
  // The pointer refers into the row itself, so it must not be used once the row has been moved.
  return it->get_ptr<const std::string*>();
}

bool lowered_contains(const std::string* text, const std::string& needle) {
  return text != nullptr && core::ascii_lower(*text).find(needle) != std::string::npos;
}

}  // namespace

std::vector<JsonValue> filter_function_rows(std::vector<JsonValue> rows, const std::optional<std::string>& category,
                                            const std::optional<std::string>& search) {
  std::vector<JsonValue> kept;
  for (JsonValue& row : rows) {
    if (category) {
      const std::string* c = text_member(row, "category");
      if (c == nullptr || core::ascii_lower(*c) != *category) continue;
    }
    if (search && !lowered_contains(text_member(row, "name"), *search) &&
        !lowered_contains(text_member(row, "description"), *search)) {
      continue;
    }
    kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace quorvel::model
