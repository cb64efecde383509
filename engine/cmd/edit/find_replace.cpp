/*
 * Decides whether a cell's text matches a search and builds replacement strings. Options read from
 * the parameters are compiled into a FindPattern, which FindWalker applies to one stored cell
 * after another through match_cell_for_find. Ignoring case is done by lower-casing both sides
 * before comparing, while the reported match keeps the original text. The wildcard matcher works
 * on whole characters and is reached when the search text holds "*" or "?". The replacement
 * functions work on plain strings and leave reading and writing cells to their caller.
 */
#include "engine/cmd/edit/find_replace.hpp"

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "display/text_case.hpp"
#include "engine/params.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

// One pattern character. The flag separates a literal "*" or "?", written "~*" or "~?", from the
// wildcard of the same character.
struct Token {
  char32_t ch;
  bool escaped;
};

// A tilde makes the character after it literal, so "~~" becomes one literal tilde and "a~*"
// becomes "a" followed by a literal star.
std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    char32_t c = core::decode_utf8(pattern, pos);
    if (c == U'~') {
      if (pos >= pattern.size()) break;  // a trailing tilde is dropped
      out.push_back(Token{core::decode_utf8(pattern, pos), true});
    } else {
      out.push_back(Token{c, false});
    }
  }
  return out;
}

// Decoding to code points lets "?" stand for one character, not one byte, in text with multi-byte
// characters.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(core::decode_utf8(text, pos));
  return out;
}

// Escaped wildcards count too, since "a~*" must go through the tokenizer to lose its tilde. A
// tilde alone does not switch wildcards on, so "a~b" is sought with its tilde.
bool has_wildcard(std::string_view what) {
  return what.find('*') != std::string_view::npos || what.find('?') != std::string_view::npos;
}

// UTF-8 continuation bytes have the bit form 10xxxxxx; any other byte starts a character. Both
// ends of the text count as boundaries.
bool is_char_boundary(std::string_view text, std::size_t pos) {
  return pos == 0 || pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

}  // namespace

core::Result<FindOptions, EngineError> read_find_options(const Json& params, bool replace) {
  const std::string_view command = replace ? "edit.replace" : "edit.find";
  if (!params.is_object()) return core::Err{invalid_params(command, "missing `what`")};
  ParamReader read(params);
  const auto what = read.text("what");
  FindOptions o;
  o.match_case = read.boolean("matchCase").value_or(false);
  o.whole_cell = read.boolean("wholeCell").value_or(false);
  o.within_workbook = read.choice("within", {"sheet", "workbook"}) == std::optional<std::string_view>("workbook");
  // A missing `all` means every match for a replacement but a single step for a search.
  o.all = read.boolean("all").value_or(replace);
  if (replace) {
    o.with = std::string(read.text("with").value_or(""));
  } else {
    o.look_in_values = read.choice("lookIn", {"formulas", "values"}) == std::optional<std::string_view>("values");
    o.by_columns = read.boolean("byColumns").value_or(false);
  }
  // The reader's own errors go first, so a `what` of the wrong type is reported as such and not as
  // missing.
  if (read.error()) return core::Err{*read.error()};
  if (!what || what->empty()) return core::Err{invalid_params(command, "missing `what`")};
  o.what = std::string(*what);
  return o;
}

// Matches greedily and backtracks to the latest star only: `s` is that star's token and `u` the
// text position where its stretch currently ends. On a mismatch the star takes one more character
// and matching resumes after it. For "*ab" against "aab", the star first takes nothing, "a"
// matches, "b" fails on the second "a"; the star then takes the first "a" and the rest matches.
// Earlier stars need no retry, because their shortest stretch leaves the most text for what
// follows.
bool match_wildcard_pattern(std::string_view text_utf8, std::string_view pattern) {
  const std::vector<Token> tokens = tokenize(pattern);
  const std::vector<char32_t> text = code_points(text_utf8);
  std::size_t p = 0, t = 0, u = 0;
  std::optional<std::size_t> s;
  auto is_star = [&](std::size_t i) { return !tokens[i].escaped && tokens[i].ch == U'*'; };
  while (t < text.size()) {
    if (p < tokens.size() && is_star(p)) {
      s = p;
      u = t;
      ++p;
    } else if (p < tokens.size() && ((!tokens[p].escaped && tokens[p].ch == U'?') || tokens[p].ch == text[t])) {
      ++p;
      ++t;
    } else if (s) {
      p = *s + 1;
      ++u;
      t = u;
    } else {
      return false;
    }
  }
  while (p < tokens.size() && is_star(p)) ++p;
  // Trailing stars may match nothing and were skipped above; any other token left over means the
  // text ended too early.
  return p == tokens.size();
}

FindPattern::FindPattern(std::string_view what, bool match_case, bool whole_cell)
    : what_(match_case ? std::string(what) : display::lower_case(what)),
      match_case_(match_case),
      whole_cell_(whole_cell),
      wildcard_on_(has_wildcard(what)) {
  // The matcher covers whole texts, so a search inside a cell is widened with a star on each side:
  // "a?c" becomes "*a?c*".
  if (wildcard_on_) wildcard_ = whole_cell_ ? what_ : "*" + what_ + "*";
}

bool FindPattern::matches(std::string_view text) const {
  // `text` is pointed at this string below, so it must stay alive until the comparison is done.
  std::string lowered;
  if (!match_case_) {
    lowered = display::lower_case(text);
    text = lowered;
  }
  if (wildcard_on_) return match_wildcard_pattern(text, wildcard_);
  if (whole_cell_) return text == what_;
  return text.find(what_) != std::string_view::npos;
}

bool find_text_matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell) {
  return FindPattern(what, match_case, whole_cell).matches(text);
}

std::string replace_exact(std::string_view text, std::string_view what, std::string_view with) {
  // An empty search text would be found at every position without moving forward, and the loop
  // below would not end.
  if (what.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(what, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(with);
    // Continuing after the match in the source, not in the output, means inserted text is not
    // searched again: replacing "a" by "aa" ends normally.
    from = at + what.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string replace_ignoring_case(std::string_view text, std::string_view what, std::string_view with) {
  const std::string lower_text = display::lower_case(text);
  const std::string lower_what = display::lower_case(what);
  // Positions found in the lower-cased copy are used to cut the original, which needs equal byte
  // lengths. Lower-casing can change the length of some characters, and then the exact comparison
  // is used instead. For "Foo BAR foo" with "FOO" replaced by "x", the hits at 0 and 8 give "x BAR
  // x".
  if (lower_text.size() != text.size() || lower_what.empty()) return replace_exact(text, what, with);
  std::string out;
  auto piece = [&](std::size_t begin, std::size_t end) {
    // Equal total lengths can still hide shifted positions, when one character shrinks and another
    // grows, so the cut is checked to avoid splitting a character.
    if (is_char_boundary(text, begin) && is_char_boundary(text, end)) out.append(text.substr(begin, end - begin));
  };
  std::size_t from = 0;
  while (true) {
    const std::size_t at = lower_text.find(lower_what, from);
    if (at == std::string::npos) break;
    piece(from, at);
    out.append(with);
    from = at + lower_what.size();
  }
  piece(from, text.size());
  return out;
}

std::string find_text_of_cell(const model::Workbook& workbook, const model::Sheet& sheet, const model::Cell& cell,
                              std::uint32_t row, std::uint32_t col, bool look_in_values) {
  // Formulas are searched in their own text, unless protection hides them; values by what the cell shows.
  if (!look_in_values && cell.formula && !display::formula_hidden(workbook, sheet, row, col))
    return "=" + cell.formula->text;
  return display::shown_text(workbook, sheet, row, col);
}

// The pattern must be built from the same options by the caller; here the options supply only the
// choice between formulas and values.
std::optional<FindMatch> match_cell_for_find(const model::Workbook& workbook, std::size_t sheet_index,
                                             const model::Cell& cell, std::uint32_t row, std::uint32_t col,
                                             const FindOptions& options, const FindPattern& pattern) {
  if (sheet_index >= workbook.sheets.size()) return std::nullopt;
  std::string text = find_text_of_cell(workbook, *workbook.sheets[sheet_index], cell, row, col, options.look_in_values);
  if (!pattern.matches(text)) return std::nullopt;
  return FindMatch{sheet_index, row, col, std::move(text)};
}

// The walker keeps references to the workbook and the options, so both must outlive it, and the
// sheet's cells should not be changed between calls. For a sheet index out of range `it_` stays
// empty and next yields nothing.
FindWalker::FindWalker(const model::Workbook& workbook, std::size_t sheet_index, const FindOptions& options)
    : workbook_(workbook),
      sheet_index_(sheet_index),
      options_(options),
      pattern_(options.what, options.match_case, options.whole_cell) {
  if (sheet_index < workbook.sheets.size()) it_ = model::all_cells(workbook.sheets[sheet_index]->cells).begin();
}

std::optional<FindMatch> FindWalker::next() {
  if (!it_) return std::nullopt;
  const model::CellRangeIterator end;
  while (*it_ != end) {
    const model::CellEntry entry = **it_;
    // Moving on before the comparison lets the next call resume after a returned match instead of
    // finding it again.
    ++*it_;
    if (auto m = match_cell_for_find(workbook_, sheet_index_, entry.cell, entry.row, entry.col, options_, pattern_)) {
      return m;
    }
  }
  return std::nullopt;
}

Json find_results_to_json(const model::Workbook& workbook, const std::vector<FindMatch>& matches) {
  Json out = Json::array();
  for (const FindMatch& m : matches) {
    Json item = Json::object();
    // Rows are stored from zero, so row 4 prints as 5; widening first keeps the addition from
    // wrapping.
    item["cell"] = core::column_letters(m.col) + std::to_string(std::uint64_t(m.row) + 1);
    item["sheet"] = m.sheet < workbook.sheets.size() ? Json(workbook.sheets[m.sheet]->name) : Json(nullptr);
    item["value"] = m.text;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace quorvel::engine
