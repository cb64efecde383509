#include "engine/named_store.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel::engine {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string named_json_store_formula(const Json& value) {
  const std::string compact = compact_json_text(value);
  std::string out;
  out.reserve(compact.size() + compact.size() / 8 + 2);
  // Formula texts longer than a piece are written as pieces joined by "&": a single literal of more
  // than 255 characters is not kept whole by other programs.
  std::size_t chars = 0;
  out.push_back('"');
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(compact[i]);
    const bool starts_char = (c & 0xC0) != 0x80;
    if (starts_char && chars == STORE_PIECE_CHARS && compact.size() > STORE_PIECE_CHARS) {
      out += "\"&\"";
      chars = 0;
    }
    if (starts_char) ++chars;
    out.push_back(compact[i]);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

namespace {

// The text of a formula made of text literals joined by "&"; none when it is not one.
std::optional<std::string> named_store_joined_literals(std::string_view formula) {
  std::string text;
  std::size_t i = 0;
  while (true) {
    if (i >= formula.size() || formula[i] != '"') return std::nullopt;
    ++i;
    while (true) {
      if (i >= formula.size()) return std::nullopt;
      if (formula[i] == '"') {
        if (i + 1 < formula.size() && formula[i + 1] == '"') {
          text.push_back('"');
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      text.push_back(formula[i++]);
    }
    if (i == formula.size()) return text;
    if (formula[i] != '&') return std::nullopt;
    ++i;
  }
}

}  // namespace

Json read_named_json_store(const model::NameList& names, std::string_view key) {
  const auto it = std::find_if(names.begin(), names.end(), [&](const model::DefinedName& n) { return n.name == key; });
  if (it == names.end()) return Json::object();
  const std::string_view formula = it->formula;
  if (formula.size() < 2 || formula.front() != '"' || formula.back() != '"') return Json::object();
  std::string text;
  if (std::optional<std::string> pieces = named_store_joined_literals(formula)) {
    text = std::move(*pieces);
  } else {
    // Not a clean literal: the characters between the outer quotes, quote pairs halved.
    const std::string_view inner = formula.substr(1, formula.size() - 2);
    text.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
      text.push_back(inner[i]);
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
  }
  if (json_nests_deeper_than(text, STORED_JSON_DEPTH_LIMIT)) return Json::object();
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return Json::object();
  return parsed;
}

void write_named_json_store(model::Workbook& workbook, std::string_view key, const Json& value) {
  model::NameList& names = workbook.names;
  model::DefinedName store{std::string(key), std::nullopt, named_json_store_formula(value), "", true};
  // A store written before is the last name and the only one of its text: it is replaced where it
  // stands, which is where removing it and adding it again would put it.
  if (!names.empty() && names.back().name == key && !names.back().scope &&
      names.find(key, std::nullopt) == names.size() - 1) {
    bool alone = true;
    for (std::size_t s = 0; s < workbook.sheets.size() && alone; ++s) alone = names.find(key, s) == model::NameList::npos;
    if (alone) {
      names.set(names.size() - 1, std::move(store));
      return;
    }
  }
  names.erase_if([&](const model::DefinedName& n) { return n.name == key; });
  names.push_back(std::move(store));
}

}  // namespace quorvel::engine
