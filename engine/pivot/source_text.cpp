// Quoting and splitting of sheet-qualified reference texts.

#include "engine/pivot/source_text.hpp"

#include "core/text.hpp"
#include "display/text_case.hpp"
#include "formula/printer.hpp"

namespace quorvel::engine::pivot {

std::string quote_formula_name(std::string_view name) {
  // An empty name starts as not bare, which also guards the front() call; "2024" is quoted for its
  // leading digit.
  bool bare = !name.empty() && !(name.front() >= '0' && name.front() <= '9');
  for (std::size_t pos = 0; bare && pos < name.size();) {
    // The loop has no step of its own: it relies on decode_utf8 moving pos past each character.
    const char32_t c = core::decode_utf8(name, pos);
    if (!(c == '.' || c == '_' || display::is_alphanumeric(c))) bare = false;
  }
  if (bare) return std::string(name);
  std::string out = "'";
  // Going byte by byte is enough, since no part of a multi-byte UTF-8 character equals an ASCII
  // quote.
  for (char c : name) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  out.push_back('\'');
  return out;
}

std::string absolute_source_text(std::string_view sheet_name, const core::RangeRef& range) {
  auto corner = [](core::CellRef c) {
    // Rows are zero-based, so row 0 is written as 1.
    return core::concat("$", core::column_letters(c.col), "$", std::to_string(static_cast<std::uint64_t>(c.row) + 1));
  };
  return core::concat(quote_formula_name(sheet_name), "!", corner(range.start), ":", corner(range.end));
}

std::optional<std::pair<std::string, std::string>> split_qualified_ref(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // "[Book1]Data!A1" becomes "Data!A1"; with no "]", just the "[" is dropped.
    text.remove_prefix(close == std::string_view::npos ? 1 : close + 1);
  }
  // The last "!" leaves one inside a quoted name intact: 'a!b'!C3 gives a!b and C3.
  const std::size_t bang = text.rfind('!');
  if (bang == std::string_view::npos) return std::nullopt;
  std::string_view sheet = core::trim_white_space(text.substr(0, bang));
  const std::string_view rest = core::trim_white_space(text.substr(bang + 1));
  std::string name;
  // The size test keeps a lone quote from counting as both opening and closing.
  if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
    name = formula::unquote_sheet_name(sheet.substr(1, sheet.size() - 2));
  } else {
    name = std::string(sheet);
  }
  // Tested after unquoting, so ''!A1 gives none too.
  if (name.empty() || rest.empty()) return std::nullopt;
  return std::pair{std::move(name), std::string(rest)};
}

}  // namespace quorvel::engine::pivot
