#pragma once
// Arguments written as formula text: values, array constants ({1,"a";TRUE,#N/A}, an empty place
// between separators is an empty cell), cells read through a reference and nested calls, and
// results shown the same way, so that tables of cases read like the formulas they stand for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/coerce.hpp"
#include "core/value.hpp"
#include "functions/registry.hpp"
#include "functions/tests/base_test_values.hpp"

namespace quorvel::functions::testing {

// One cell of an array constant: a number, "text", TRUE, FALSE, an error literal, or nothing.
inline Value parse_cell_text(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty()) return Value();
  if (t.front() == '"') {
    std::string out;
    for (std::size_t i = 1; i + 1 < t.size(); ++i) {
      out += t[i];
      if (t[i] == '"') ++i;  // "" inside stands for one quote
    }
    return core::text_value(out);
  }
  if (t == "TRUE") return Value::boolean(true);
  if (t == "FALSE") return Value::boolean(false);
  if (auto kind = core::parse_error_literal(t)) return Value::error(*kind);
  const std::string s(t);
  char* end = nullptr;
  const double x = std::strtod(s.c_str(), &end);
  EXPECT_EQ(end, s.c_str() + s.size()) << "bad cell text " << s;
  return Value::number(x);
}

// "{1,2;3,4}" is a 2 x 2 array; text without braces is a single value.
inline Value value_text(std::string_view text) {
  if (text.empty() || text.front() != '{') return parse_cell_text(text);
  if (text == "{}") return arr(0, 0, {});  // an array without cells
  EXPECT_EQ(text.back(), '}') << text;
  const std::string_view body = text.substr(1, text.size() - 2);
  std::vector<Value> cells;
  std::uint64_t rows = 1;
  std::uint64_t cols = 0;
  std::uint64_t in_row = 0;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= body.size(); ++i) {
    const char c = i < body.size() ? body[i] : ';';
    if (c == '"') quoted = !quoted;
    if (quoted || (c != ',' && c != ';')) continue;
    cells.push_back(parse_cell_text(body.substr(start, i - start)));
    start = i + 1;
    ++in_row;
    if (c == ';') {
      if (cols == 0) cols = in_row;
      EXPECT_EQ(in_row, cols) << "ragged array " << text;
      if (i < body.size()) ++rows;
      in_row = 0;
    }
  }
  return arr(rows, cols, std::move(cells));
}

// Every function name called through call_text, nested calls included.
inline std::set<std::string>& called_names() {
  static std::set<std::string> names;
  return names;
}

inline Value call_text(std::string_view name, const std::vector<std::string_view>& args);

// The arguments of a nested call "NAME(a, b)": split at the commas outside quotes, braces and
// parentheses.
inline std::vector<std::string_view> split_args(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ',';
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '(' || c == '{') ++depth;
    if (c == ')' || c == '}') --depth;
    if (c != ',' || depth != 0) continue;
    std::string_view part = text.substr(start, i - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (!part.empty() || i < text.size()) out.push_back(part);
    start = i + 1;
  }
  return out;
}

// An argument written in the formula ("{1;2}", "3", "\"x\"", "MUNIT(3)"), or a reference to cells
// when the text starts with "@" ("@{1;2}" cells holding 1 and 2; "@" alone a reference to an empty
// cell). The text "_" is an argument left out between commas.
inline EvalArg arg_text(std::string_view text) {
  if (text == "_") return EvalArg{Value(), false};
  if (!text.empty() && text.front() == '@') return EvalArg{value_text(text.substr(1)), true};
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos && open > 0 && text.front() >= 'A' && text.front() <= 'Z' &&
      text.back() == ')') {
    return EvalArg{call_text(text.substr(0, open), split_args(text.substr(open + 1, text.size() - open - 2))), false};
  }
  return EvalArg{value_text(text), false};
}

// Calls a registered function through the dispatcher with arguments written as text.
inline Value call_text(std::string_view name, const std::vector<std::string_view>& args) {
  called_names().insert(std::string(name));
  const FunctionEntry* def = find_function(name);
  if (def == nullptr) {
    ADD_FAILURE() << "no function " << name;
    return Value::error(ErrorKind::Name);
  }
  std::vector<EvalArg> list;
  for (auto a : args) list.push_back(arg_text(a));
  TestContext ctx;
  return call_function(*def, list, ctx);
}

inline std::string call_shown(std::string_view name, const std::vector<std::string_view>& args) {
  if (find_function(name) == nullptr) return "<no function>";
  return show(call_text(name, args));
}

// One call of a table: the formula it stands for, its arguments as written, the value shown.
struct CallCase {
  const char* label;
  std::vector<std::string_view> args;
  const char* expected;
};

inline void run(std::string_view name, const std::vector<CallCase>& cases) {
  for (const CallCase& c : cases) EXPECT_EQ(call_shown(name, c.args), c.expected) << c.label;
}

}  // namespace quorvel::functions::testing
