// Structured references: Table1[Qty], Table1[[#Headers],[Qty]:[Price]], Table1[@Qty], [@Qty].

#include <string>
#include <vector>

#include "core/text.hpp"
#include "formula/parser.hpp"

namespace quorvel::formula {

namespace {

std::string unexpected(std::string_view text) { return "unexpected `" + std::string(text) + "` in structured reference"; }

// The byte length of the UTF-8 character starting at `pos`.
std::size_t char_length(std::string_view text, std::size_t pos) {
  // decode_utf8 moves `next` past one character, so the difference is its length; every caller
  // passes a `pos` inside the text.
  std::size_t next = pos;
  core::decode_utf8(text, next);
  return next - pos;
}

}  // namespace

// ASCII case and outer white space are ignored, so " #HEADERS " gives Headers. The nullopt for any
// other text lets callers go on to read it as a column name.
std::optional<TableSpecifier> parse_table_specifier(std::string_view text) {
  const std::string lower = core::ascii_lower(core::trim_white_space(text));
  if (lower == "#all") return TableSpecifier::All;
  if (lower == "#data") return TableSpecifier::Data;
  if (lower == "#headers") return TableSpecifier::Headers;
  if (lower == "#totals") return TableSpecifier::Totals;
  if (lower == "#this row") return TableSpecifier::ThisRow;
  return std::nullopt;
}

// An apostrophe makes the character after it literal: `a']b` becomes `a]b`. A bracket that no
// apostrophe precedes is refused, and the error quotes the whole text.
core::Result<std::string, std::string> unescape_column_name(std::string_view text) {
  std::string name;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\'') {
      ++pos;
      if (pos >= text.size()) break;  // a trailing apostrophe escapes nothing
      const std::size_t len = char_length(text, pos);
      name.append(text.substr(pos, len));
      pos += len;
      continue;
    }
    if (c == '[' || c == ']') return core::Err{unexpected(text)};
    name.push_back(c);
    ++pos;
  }
  return name;
}

core::Result<ExprPtr, std::string> parse_structured_ref(std::string_view table, std::string_view bracket_text) {
  const std::string_view s = core::trim_white_space(bracket_text);
  std::vector<TableSpecifier> specifiers;
  std::vector<std::string> columns;

  // The result is the error message, with nullopt for success, so `if (auto err = ...)` enters the
  // failure branch.
  auto add_column = [&](std::string_view raw) -> std::optional<std::string> {
    auto name = unescape_column_name(raw);
    if (!name) return name.error();
    columns.push_back(std::move(name).value());
    return std::nullopt;
  };

  if (!s.empty() && s.front() == '@') {
    specifiers.push_back(TableSpecifier::ThisRow);
    std::string_view rest = core::trim_white_space(s.substr(1));
    // A bare `@` names the row without a column. `@[Qty]` loses its inner brackets below, and
    // `@[]` counts as bare.
    bool column = !rest.empty();
    if (rest.size() > 1 && rest.front() == '[' && rest.back() == ']') {
      if (rest == "[]") {
        column = false;
      } else {
        rest = rest.substr(1, rest.size() - 2);
      }
    }
    if (column) {
      if (auto err = add_column(rest)) return core::Err{std::move(*err)};
    }
  } else if (!s.empty() && s.front() == '[') {
    // Text at depth 0 gathers in `separator` and text inside brackets in `item`.
    // `[#Headers],[Qty]:[Price]` thus ends as the three items #Headers, Qty and Price.
    std::size_t depth = 0;
    bool escape = false;
    std::string item;
    std::string separator;
    std::vector<std::string> items;
    std::size_t pos = 0;
    while (pos < s.size()) {
      const std::size_t len = char_length(s, pos);
      const std::string_view ch = s.substr(pos, len);
      pos += len;
      // An escaped character changes no depth, so `']` does not close the item. The apostrophe
      // stays in the item for unescape_column_name to remove later.
      if (escape) {
        item.append(ch);
        escape = false;
        continue;
      }
      // A multi-byte character becomes '\0' here, which matches none of the delimiters below.
      const char c = ch.size() == 1 ? ch[0] : '\0';
      if (c == '\'') {
        if (depth == 0) {
          separator.append(ch);
        } else {
          item.append(ch);
          escape = true;
        }
      } else if (c == '[') {
        if (depth == 0) {
          const std::string_view sep = core::trim_white_space(separator);
          if (!sep.empty() && sep != "," && sep != ":") return core::Err{unexpected(sep)};
          separator.clear();
          depth = 1;
        } else {
          // Nested brackets stay in the item, which makes unescape_column_name refuse it
          // afterwards.
          item.append(ch);
          ++depth;
        }
      } else if (c == ']') {
        if (depth == 0) return core::Err{std::string("unexpected `]` in structured reference")};
        if (depth == 1) {
          items.push_back(std::move(item));
          // A moved-from string has an unspecified value, so it is cleared before the next item is
          // gathered.
          item.clear();
          depth = 0;
        } else {
          item.append(ch);
          --depth;
        }
      } else if (depth == 0) {
        separator.append(ch);
      } else {
        item.append(ch);
      }
    }
    if (depth > 0) return core::Err{std::string("unclosed `[` in structured reference")};
    // Specifiers are tried on the still escaped text: `#Headers` is a specifier, while `'#Headers`
    // fails that match and becomes a column named #Headers.
    for (const std::string& it : items) {
      if (auto def = parse_table_specifier(it)) {
        specifiers.push_back(*def);
      } else if (auto err = add_column(it)) {
        return core::Err{std::move(*err)};
      }
    }
    // What is left is the text after the last `]`. It may be a comma and an unbracketed column
    // when This Row is the sole item, as in `[#This Row],Qty`; other text there is an error.
    const std::string_view tail = core::trim_white_space(separator);
    if (!tail.empty()) {
      bool this_row_column = false;
      if (tail.front() == ',') {
        const std::string_view u = core::trim_white_space(tail.substr(1));
        this_row_column = !u.empty() && u.find_first_of("#',:[]") == std::string_view::npos &&
                          specifiers.size() == 1 && specifiers[0] == TableSpecifier::ThisRow && columns.empty();
        if (this_row_column) columns.emplace_back(u);
      }
      if (!this_row_column) return core::Err{unexpected(tail)};
    }
  } else if (auto def = parse_table_specifier(s)) {
    specifiers.push_back(*def);
  } else if (!s.empty()) {
    // The untrimmed text is passed on, so blanks around a plain column name remain part of it.
    if (auto err = add_column(bracket_text)) return core::Err{std::move(*err)};
  }

  if (columns.size() > 2) return core::Err{std::string("a structured reference names at most two columns")};
  StructuredRef ref;
  ref.table = std::string(table);
  ref.specifiers = std::move(specifiers);
  if (!columns.empty()) ref.first_column = std::move(columns[0]);
  if (columns.size() > 1) ref.last_column = std::move(columns[1]);
  return make_expr(Expr::StructRef{std::move(ref)});
}

}  // namespace quorvel::formula
