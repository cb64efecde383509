/*
 * Keeps a JSON value in the workbook's defined names as a formula that is one quoted string; the
 * writer doubles inner quotes and the reader undoes that, so both must change together.
 */
#include "engine/cmd/extra/named_store.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quorvel::engine {

std::string named_json_store_formula(const Json& value) {
  // Invalid UTF-8 becomes the replacement character here; the default handler would throw.
  const std::string compact = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(compact.size() + compact.size() / 8 + 2);
  out.push_back('"');
  for (const char c : compact) {
    out.push_back(c);
    // {"a":1} is stored as "{""a"":1}".
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

Json read_named_json_store(const std::vector<model::DefinedName>& names, std::string_view key) {
  const auto it = std::find_if(names.begin(), names.end(), [&](const model::DefinedName& n) { return n.name == key; });
  if (it == names.end()) return Json::object();
  const std::string_view formula = it->formula;
  // The size test comes first because a lone quote passes both others and would make size() - 2
  // wrap.
  if (formula.size() < 2 || formula.front() != '"' || formula.back() != '"') return Json::object();
  const std::string_view inner = formula.substr(1, formula.size() - 2);
  std::string text;
  text.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    text.push_back(inner[i]);
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return Json::object();
  return parsed;
}

void write_named_json_store(model::Workbook& workbook, std::string_view key, const Json& value) {
  std::vector<model::DefinedName>& names = workbook.names.mut();
  // Removes duplicates too, since reading stops at the first match.
  std::erase_if(names, [&](const model::DefinedName& n) { return n.name == key; });
  names.push_back(model::DefinedName{std::string(key), std::nullopt, named_json_store_formula(value), "", true});
}

}  // namespace quorvel::engine
