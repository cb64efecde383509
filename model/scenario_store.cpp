/*
 * Turns a list of scenarios into JSON text, wraps that text in a formula of string literals and
 * keeps it as a defined name, then reverses the steps to load it. store_scenarios writes through
 * write_scenario_list_json and encode_scenario_store; load_scenarios goes back through
 * decode_scenario_store and read_scenario_list_json. Each encoder must stay in step with its
 * decoder. is_store decides for both directions which names count.
 */
#include "model/scenario_store.hpp"

#include "core/text.hpp"
#include "model/json_reader.hpp"
#include "model/json_writer.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

namespace {

// A name with a scope does not count even when its text matches: loading passes over it and
// storing leaves it in place.
bool is_store(const DefinedName& name) {
  return !name.scope && core::equals_ascii_nocase(name.name, SCENARIO_NAME);
}

// The value's text without the white space between its tokens.
std::string compact(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      // The character after a backslash is copied unexamined, so an escaped quote does not end the
      // string and the spaces after it survive.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
      out += c;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      out += c;
    }
  }
  return out;
}

bool read_scenario(JsonReader& r, Scenario& out) {
  // The case numbers below are positions in this table, so the two must be changed together.
  static constexpr FieldSpec FIELDS[] = {
      {"name"}, {"sheet"}, {"changing"}, {"values"}, {"comment", FieldKind::Default}};
  return read_record(r, "Scenario", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(out.name);
      case 1: return r.read_string(out.sheet);
      case 2: return r.read_string(out.changing);
      case 3:
        out.values.clear();
        return read_list(r, [&] {
          if (r.peek() == -2) return false;
          // The value is skipped rather than parsed and its source slice kept, so 5.0 does not
          // turn into 5.
          const std::size_t start = r.position();
          if (!r.skip_value()) return false;
          out.values.push_back(compact(r.text().substr(start, r.position() - start)));
          return true;
        });
      default: return r.read_string(out.comment);
    }
  });
}

}  // namespace

std::string write_scenario_list_json(const std::vector<Scenario>& scenarios) {
  std::string out = "[";
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const Scenario& s = scenarios[i];
    if (i > 0) out += ',';
    out += "{\"name\":";
    append_json_string(out, s.name);
    out += ",\"sheet\":";
    append_json_string(out, s.sheet);
    out += ",\"changing\":";
    append_json_string(out, s.changing);
    out += ",\"values\":[";
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      if (k > 0) out += ',';
      // An empty text would leave nothing between two commas and break the array. Other texts go
      // in unescaped, so each must already be valid JSON.
      out += s.values[k].empty() ? std::string_view("null") : std::string_view(s.values[k]);
    }
    out += "],\"comment\":";
    append_json_string(out, s.comment);
    out += '}';
  }
  out += ']';
  return out;
}

core::Result<std::vector<Scenario>, std::string> read_scenario_list_json(std::string_view text) {
  JsonReader r(text);
  std::vector<Scenario> list;
  const bool ok = read_list(r, [&] {
    list.emplace_back();
    return read_scenario(r, list.back());
  });
  if (!ok || !r.finish()) return core::Err{r.error().text()};
  return list;
}

std::string encode_scenario_store(std::string_view json) {
  std::string formula;
  std::size_t pos = 0;
  // The body runs once even for empty text, which gives one empty literal instead of an empty
  // formula.
  do {
    // One piece: up to 250 characters (code points), cut before its quotes are doubled.
    std::size_t end = pos;
    // Stepping by code point keeps a multi-byte character whole. 600 ASCII characters give pieces
    // of 250, 250 and 100.
    for (std::size_t n = 0; n < SCENARIO_PIECE_CHARS && end < json.size(); ++n) (void)core::decode_utf8(json, end);
    if (!formula.empty()) formula += '&';
    formula += '"';
    for (std::size_t i = pos; i < end; ++i) {
      if (json[i] == '"') formula += '"';
      formula += json[i];
    }
    formula += '"';
    pos = end;
  } while (pos < json.size());
  return formula;
}

std::string decode_scenario_store(std::string_view formula) {
  std::string out;
  bool in_literal = false;
  for (std::size_t i = 0; i < formula.size(); ++i) {
    const char c = formula[i];
    // Whatever stands outside the quotes, such as the joining ampersand, is dropped.
    if (!in_literal) {
      if (c == '"') in_literal = true;
      continue;
    }
    if (c == '"') {
      // Two quotes inside a literal stand for one, and the second is stepped over so that it
      // cannot close the literal: "a""b"&"c" gives a"bc.
      if (i + 1 < formula.size() && formula[i + 1] == '"') {
        out += '"';
        ++i;
      } else {
        in_literal = false;
      }
      continue;
    }
    out += c;
  }
  return out;
}

std::vector<Scenario> load_scenarios(const NameList& names) {
  for (const DefinedName& name : names) {
    if (!is_store(name)) continue;
    auto list = read_scenario_list_json(decode_scenario_store(name.formula));
    return list.ok() ? std::move(list.value()) : std::vector<Scenario>{};
  }
  return {};
}

void store_scenarios(Workbook& workbook, const std::vector<Scenario>& scenarios) {
  NameList& names = workbook.names;
  DefinedName store{std::string(SCENARIO_NAME), std::nullopt, encode_scenario_store(write_scenario_list_json(scenarios)),
                    std::string(SCENARIO_STORE_COMMENT), true};
  // The store is the last name once it has been written: it is replaced where it stands, which is
  // where removing it and adding it again would put it.
  if (!scenarios.empty() && !names.empty() && is_store(names.back())) {
    // An earlier store name rules out replacing in place, since load_scenarios takes the first one
    // and would go on reading the old list.
    bool only = true;
    for (std::size_t i = 0; i + 1 < names.size() && only; ++i) only = !is_store(names[i]);
    if (only) {
      names.set(names.size() - 1, std::move(store));
      return;
    }
  }
  names.erase_if(is_store);
  if (scenarios.empty()) return;
  names.push_back(std::move(store));
}

}  // namespace quorvel::model
