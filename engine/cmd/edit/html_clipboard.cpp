/*
 * Reads a table from clipboard HTML and carries its look over to model cells. A Scanner walks the
 * markup once, collecting class rules from style blocks and filling a grid whose cells hold text,
 * an optional number and raw CSS. That CSS is interpreted only in apply_html_cell_style, and only
 * if the cell's text agrees with the field it is paired with. infer_number_format works backwards
 * from a shown text to a format code and proves the code by formatting the number again. Each
 * Scanner copies the shared cell budget when it is created, so a later change affects only later
 * parses.
 */
#include "engine/cmd/edit/html_clipboard.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/text.hpp"
#include "core/value.hpp"
#include "model/color.hpp"
#include "numfmt/text_format.hpp"

namespace quorvel::engine {

namespace {

// Reaching this many rows with input still left makes the result an empty grid. Most of the limits
// below instead drop only the item that exceeds them.
constexpr std::size_t MAX_ROWS = 100'000;
constexpr std::size_t MAX_ROW_CELLS = 16'384;
// Applies to the CSS gathered for one cell, to one rule's declarations and to the text stored for
// one class.
constexpr std::size_t MAX_STYLE_BYTES = 2'048;
constexpr std::size_t MAX_CLASSES = 1'024;
constexpr std::size_t MAX_RULES = 4'096;
constexpr std::size_t MAX_SELECTORS = 16;
constexpr std::size_t MAX_CELL_CLASSES = 8;
constexpr std::size_t MAX_DECLARATIONS = 64;

// A lone number that guards no other data, so relaxed loads and stores are enough.
std::atomic<std::size_t> html_clipboard_cells_allowed{HTML_CLIPBOARD_CELL_BUDGET};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Finds `needle` in ASCII letters of any case from `from`.
std::size_t find_nocase(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    if (core::equals_ascii_nocase(hay.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// The byte length of a white-space character at the position (Unicode White_Space; with `nbsp`
// U+00A0 counts as well), or 0.
std::size_t white_space_at(std::string_view s, std::size_t i, bool nbsp) {
  // Compares raw UTF-8 bytes. A sequence cut off by the end of the text counts as no white space.
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0x80 || i + 1 >= s.size()) return 0;
  const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
  if (c == 0xC2) {
    if (c1 == 0x85) return 2;
    if (c1 == 0xA0 && nbsp) return 2;
    return 0;
  }
  if (i + 2 >= s.size()) return 0;
  const unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
  // The third byte covers U+2000 to U+200A, then U+2028, U+2029 and U+202F.
  if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

// Trimmed, inner runs of white space as one space.
std::string collapse(std::string_view s, bool nbsp) {
  std::string out;
  out.reserve(s.size());
  bool pending = false;
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = white_space_at(s, i, nbsp)) {
      pending = true;
      i += n;
      continue;
    }
    // The space is written only once a further character follows and something precedes it, which
    // is what trims both ends: "  a \n b " gives "a b".
    if (pending && !out.empty()) out += ' ';
    pending = false;
    out += s[i++];
  }
  return out;
}

// The code point of a numeric reference: "41" in base 16 gives 65. Empty digits, foreign
// characters, values past U+10FFFF and surrogates, which UTF-8 cannot encode, give none.
std::optional<std::uint32_t> numeric_entity(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * std::uint32_t(base) + std::uint32_t(d);
    // Tested after each digit, so the next multiplication by at most 16 still fits in 32 bits.
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return value;
}

// Makes one pass and does not read its own output again, so "&amp;lt;" becomes "&lt;" and not "<".
// An unknown or malformed entity stays as it was written.
std::string decode_entities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    const std::size_t semi = s.find(';', i + 1);
    // The name between "&" and ";" may have up to 10 characters; with a semicolon further away the
    // ampersand is plain text.
    if (semi != std::string_view::npos && semi - i < 12) {
      const std::string_view name = s.substr(i + 1, semi - i - 1);
      std::optional<std::uint32_t> cp;
      if (name == "lt")
        cp = '<';
      else if (name == "gt")
        cp = '>';
      else if (name == "amp")
        cp = '&';
      else if (name == "quot")
        cp = '"';
      else if (name == "apos")
        cp = '\'';
      else if (name == "nbsp")
        cp = 0xA0;
      else if (name.size() > 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X'))
        cp = numeric_entity(name.substr(2), 16);
      else if (name.size() > 1 && name[0] == '#')
        cp = numeric_entity(name.substr(1), 10);
      if (cp) {
        core::append_utf8(out, static_cast<char32_t>(*cp));
        i = semi + 1;
        continue;
      }
    }
    out += '&';
    ++i;
  }
  return out;
}

// The value of the first attribute of that name; none when missing or without "=".
std::optional<std::string_view> attribute(std::string_view attrs, std::string_view wanted) {
  std::size_t i = 0;
  const std::size_t n = attrs.size();
  while (i < n) {
    while (i < n && (is_ascii_space(attrs[i]) || attrs[i] == '/')) ++i;
    if (i >= n) break;
    const std::size_t name_start = i;
    while (i < n && !is_ascii_space(attrs[i]) && attrs[i] != '/' && attrs[i] != '=') ++i;
    const std::string_view name = attrs.substr(name_start, i - name_start);
    // Looks ahead for "=" without moving `i`. If there is none, the next word is read as an
    // attribute of its own.
    std::size_t j = i;
    while (j < n && is_ascii_space(attrs[j])) ++j;
    std::optional<std::string_view> value;
    if (j < n && attrs[j] == '=') {
      ++j;
      while (j < n && is_ascii_space(attrs[j])) ++j;
      if (j < n && (attrs[j] == '"' || attrs[j] == '\'')) {
        const char quote = attrs[j++];
        const std::size_t end = attrs.find(quote, j);
        // A value whose closing quote is missing runs to the end of the tag.
        const std::size_t stop = end == std::string_view::npos ? n : end;
        value = attrs.substr(j, stop - j);
        i = end == std::string_view::npos ? n : end + 1;
      } else {
        const std::size_t start = j;
        while (j < n && !is_ascii_space(attrs[j])) ++j;
        value = attrs.substr(start, j - start);
        i = j;
      }
    }
    // A stray "=" yields an empty name. Its value has been consumed, so the scan moves on, but it
    // matches nothing.
    if (!name.empty() && core::equals_ascii_nocase(name, wanted)) return value;
  }
  return std::nullopt;
}

// Checks the whole shape by hand first, because strtod alone would also accept "inf", hexadecimal
// numbers and trailing text. "1.", ".5" and "-2e3" pass; "." and "1e" do not.
std::optional<double> read_decimal(std::string_view text) {
  text = trim_ascii(text);
  if (text.empty()) return std::nullopt;
  std::size_t i = 0;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, digits = true;
  }
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t exp_start = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    if (j == exp_start) return std::nullopt;
    i = j;
  }
  if (i != text.size()) return std::nullopt;
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string owned(text);
  char* end = nullptr;
  const double x = std::strtod(owned.c_str(), &end);
  // Refuses numbers too large for a double, such as 1e999.
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

// Saturates instead of overflowing: anything above the cap comes back as cap + 1, so "99999" with
// a cap of 16384 gives 16385 and the caller can still see that it was too large. The cap must be
// below the largest 32-bit value.
std::optional<std::uint32_t> read_unsigned(std::string_view text, std::uint32_t cap) {
  text = trim_ascii(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + std::uint64_t(c - '0');
    if (v > cap) v = std::uint64_t(cap) + 1;
  }
  return static_cast<std::uint32_t>(v);
}

// Plain ASCII names only. A selector with a space, a colon or a second dot fails here, so its rule
// is not taken for a simple class.
bool is_class_name(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Holds the state of one parse. An instance serves for one run, since the result is moved out of
// it and the budget is used up.
class Scanner {
 public:
  HtmlGrid run(std::string_view html) {
    std::size_t pos = 0;
    const std::size_t n = html.size();
    while (pos < n) {
      // If cells or rows run out while input remains, the whole grid is given up rather than
      // returned cut short.
      if (budget_ == 0 || rows_started_ >= MAX_ROWS) return {};
      const std::size_t lt = html.find('<', pos);
      if (lt == std::string_view::npos) {
        append_text(html.substr(pos));
        break;
      }
      append_text(html.substr(pos, lt - pos));
      // Comments are skipped before tags are looked for, so markup inside them creates no cells.
      // An unclosed comment ends the scan.
      if (html.compare(lt, 4, "<!--") == 0) {
        const std::size_t end = html.find("-->", lt + 4);
        if (end == std::string_view::npos) break;
        pos = end + 3;
        continue;
      }
      std::size_t gt = lt + 1;
      // Tracks quotes so that a ">" inside an attribute value does not end the tag.
      char quote = 0;
      for (; gt < n; ++gt) {
        const char c = html[gt];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      // A tag without an end stops the scan, and the rows read so far are kept.
      if (gt >= n) break;
      std::string_view inside = html.substr(lt + 1, gt - lt - 1);
      pos = gt + 1;
      bool closing = false;
      if (!inside.empty() && inside.front() == '/') closing = true;
      while (!inside.empty() && inside.front() == '/') inside.remove_prefix(1);
      std::size_t name_end = 0;
      while (name_end < inside.size() && !is_ascii_space(inside[name_end]) && inside[name_end] != '/') ++name_end;
      const std::string name = core::ascii_lower(inside.substr(0, name_end));
      const std::string_view attrs = inside.substr(name_end);
      if (!closing && name == "table") {
        // A table that starts inside another one ends the scan, and the outer table's cells up to
        // that point are the result.
        if (in_table_) break;
        in_table_ = true;
      } else if (closing && name == "table") {
        close_cell();
        // The first table that produced rows is the result. One without rows is passed over and
        // the next is tried.
        if (!rows_.empty()) break;
        in_table_ = false;
      } else if (!closing && name == "tr") {
        if (in_table_) {
          close_cell();
          start_row();
        }
      } else if (!closing && (name == "td" || name == "th")) {
        if (in_table_) {
          // End tags may be omitted in HTML, so a new cell or row first closes the one still open.
          close_cell();
          // A cell that comes before any row tag gets a row of its own.
          if (rows_.empty()) start_row();
          open_cell(attrs);
        }
      } else if (closing && (name == "td" || name == "th" || name == "tr")) {
        close_cell();
      } else if (name == "br") {
        // A line break becomes a space, which keeps the words on either side apart.
        if (open_) raw_ += ' ';
      } else if (!closing && (name == "style" || name == "script")) {
        // The content is jumped over as a whole, because a "<" in CSS or script is not a tag.
        // Without a closing tag the scan ends.
        const std::size_t end = find_nocase(html, name == "style" ? "</style" : "</script", pos);
        if (end == std::string_view::npos) break;
        if (name == "style") read_style_sheet(html.substr(pos, end - pos));
        // Continues at the closing tag itself, which the next round reads and ignores.
        pos = end;
      }
    }
    // Stores a cell that was still open when the input or the scan ended.
    close_cell();
    return std::move(rows_);
  }

 private:
  void append_text(std::string_view text) {
    // Text between cells, such as the line breaks of the markup, is dropped.
    if (open_) raw_.append(text);
  }

  void start_row() {
    rows_.emplace_back();
    ++rows_started_;
  }

  void open_cell(std::string_view attrs) {
    cell_ = HtmlCell{};
    // `x:num` and `sdval` carry the number behind the shown text. The second is tried only when
    // the first gives no value, and one that does not parse leaves a plain text cell.
    std::optional<std::string_view> number = attribute(attrs, "x:num");
    if (!number) number = attribute(attrs, "sdval");
    if (number) {
      if (auto x = read_decimal(*number)) {
        cell_.is_number = true;
        cell_.number = *x;
      }
    }
    span_ = 1;
    if (auto span = attribute(attrs, "colspan")) {
      // A span of 0 counts as 1, and an oversized one is cut to 16,384.
      if (auto v = read_unsigned(*span, 16'384)) span_ = *v == 0 ? 1 : std::min<std::uint32_t>(*v, 16'384);
    }
    if (auto classes = attribute(attrs, "class")) {
      std::size_t taken = 0;
      std::string_view rest = *classes;
      while (taken < MAX_CELL_CLASSES) {
        while (!rest.empty() && is_ascii_space(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        std::size_t e = 0;
        while (e < rest.size() && !is_ascii_space(rest[e])) ++e;
        const std::string one(rest.substr(0, e));
        rest.remove_prefix(e);
        ++taken;
        auto it = classes_.find(one);
        if (it == classes_.end()) continue;
        // One byte is kept free for the semicolon added below. A class that does not fit is
        // skipped whole, and a later, shorter one may still fit.
        if (cell_.style.size() + it->second.size() > MAX_STYLE_BYTES - 1) continue;
        cell_.style += it->second;
        cell_.style += ';';
      }
    }
    if (auto style = attribute(attrs, "style")) {
      // The cell's own style comes after those of its classes, and declarations are applied in
      // order, so it wins as it does in CSS.
      if (cell_.style.size() + style->size() <= MAX_STYLE_BYTES) cell_.style.append(*style);
    }
    raw_.clear();
    open_ = true;
  }

  // Does nothing when no cell is open, so it can be called at every tag that might end one.
  void close_cell() {
    if (!open_) return;
    open_ = false;
    // Entities are decoded first, so white space written as an entity is collapsed too.
    // Non-breaking spaces stay in the text.
    cell_.text = collapse(decode_entities(raw_), false);
    raw_.clear();
    if (budget_ == 0) return;
    if (rows_.empty()) start_row();
    std::vector<HtmlCell>& row = rows_.back();
    row.push_back(std::move(cell_));
    --budget_;
    // Adds empty cells for a colspan so that later cells keep their column: a span of 3 stores the
    // cell and two blanks, each of them charged to the budget.
    for (std::uint32_t k = 1; k < span_ && budget_ > 0 && row.size() < MAX_ROW_CELLS; ++k) {
      row.emplace_back();
      --budget_;
    }
  }

  // Splits the text at "}" and keeps only the declarations of simple class selectors. All others,
  // such as "table" or "#id", are ignored.
  void read_style_sheet(std::string_view css) {
    std::size_t rules = 0;
    while (!css.empty() && rules < MAX_RULES) {
      const std::size_t close = css.find('}');
      const std::string_view rule = css.substr(0, close);
      css = close == std::string_view::npos ? std::string_view() : css.substr(close + 1);
      ++rules;
      const std::size_t open = rule.find('{');
      if (open == std::string_view::npos) continue;
      const std::string_view decls = rule.substr(open + 1);
      if (decls.size() > MAX_STYLE_BYTES) continue;
      std::string_view selectors = rule.substr(0, open);
      for (std::size_t k = 0; k < MAX_SELECTORS && !selectors.empty(); ++k) {
        const std::size_t comma = selectors.find(',');
        const std::string_view sel = trim_ascii(selectors.substr(0, comma));
        selectors = comma == std::string_view::npos ? std::string_view() : selectors.substr(comma + 1);
        std::string_view name;
        // Accepts ".name" and "td.name", and both are stored under the bare name.
        if (sel.size() > 1 && sel.front() == '.')
          name = sel.substr(1);
        else if (sel.size() > 3 && sel.substr(0, 3) == "td.")
          name = sel.substr(3);
        else
          continue;
        if (!is_class_name(name)) continue;
        const std::string key(name);
        auto it = classes_.find(key);
        // A repeated class adds to its earlier declarations, so the later rule wins where both set
        // a property.
        if (it != classes_.end()) {
          if (it->second.size() + decls.size() <= MAX_STYLE_BYTES - 1) {
            it->second += ';';
            it->second.append(decls);
          }
        } else if (classes_.size() < MAX_CLASSES) {
          classes_.emplace(key, std::string(decls));
        }
      }
    }
  }

  HtmlGrid rows_;
  std::size_t rows_started_ = 0;
  bool in_table_ = false;
  bool open_ = false;
  HtmlCell cell_;
  std::string raw_;
  std::uint32_t span_ = 1;
  std::map<std::string, std::string> classes_;
  // Taken at construction and counted down with each stored cell, padding included.
  std::size_t budget_ = html_clipboard_cell_budget();
};

std::string quoted_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A double quote would end the literal early, so it is left out. A text that had one then
    // fails the comparison in infer_number_format.
    if (c != '"') out += c;
  }
  out += '"';
  return out;
}

// Points from a "pt" or "px" size, a pixel being 0.75 points: "16px" gives 12. Other units and
// results outside 1 to 409 give none. The unit must already be in lower case.
std::optional<float> css_font_size(std::string_view value) {
  double factor = 1;
  if (value.size() > 2 && value.substr(value.size() - 2) == "pt") {
    value.remove_suffix(2);
  } else if (value.size() > 2 && value.substr(value.size() - 2) == "px") {
    value.remove_suffix(2);
    factor = 0.75;
  } else {
    return std::nullopt;
  }
  const auto x = read_decimal(value);
  if (!x) return std::nullopt;
  const double pt = *x * factor;
  if (!std::isfinite(pt) || pt < 1 || pt > 409) return std::nullopt;
  return static_cast<float>(pt);
}

}  // namespace

std::size_t html_clipboard_cell_budget() { return html_clipboard_cells_allowed.load(std::memory_order_relaxed); }

void set_html_clipboard_cell_budget(std::size_t cells) {
  // The budget can be lowered but not raised above the built-in one.
  html_clipboard_cells_allowed.store(std::min(cells, HTML_CLIPBOARD_CELL_BUDGET), std::memory_order_relaxed);
}

HtmlGrid parse_html_clipboard(std::string_view html) {
  // Oversized input gives the same empty grid as input without a table.
  if (html.size() > HTML_CLIPBOARD_MAX_BYTES) return {};
  return Scanner().run(html);
}

std::string normalize_spaces(std::string_view text) { return collapse(text, true); }

// Splits the text into what precedes the first digit, the digits, and what follows the last one.
// "$1,234.50" with 1234.5 becomes "$", "1,234.50" and an empty suffix, and so the code
// "$"#,##0.00.
std::optional<std::string> infer_number_format(std::string_view text, double x) {
  const std::string t = normalize_spaces(text);
  const std::size_t first = t.find_first_of("0123456789");
  if (first == std::string::npos) return std::nullopt;
  const std::size_t last = t.find_last_of("0123456789");
  std::string prefix = t.substr(0, first);
  const std::string core = t.substr(first, last - first + 1);
  const std::string suffix = t.substr(last + 1);
  // Anything else between the digits, as in a date or a time, means that this is not one plain
  // number.
  if (core.find_first_not_of("0123456789,.") != std::string::npos) return std::nullopt;
  // The format writes the minus of a negative number itself, so the sign must lead the text and is
  // removed from the prefix: "-$5" leaves "$".
  if (x < 0) {
    if (prefix.empty() || prefix.front() != '-') return std::nullopt;
    prefix.erase(0, 1);
  }
  std::string code;
  if (!prefix.empty()) code += quoted_literal(prefix);
  code += core.find(',') != std::string::npos ? "#,##0" : "0";
  if (const std::size_t dot = core.find('.'); dot != std::string::npos && dot + 1 < core.size()) {
    code += '.';
    // As many decimals as the text shows, at most 30.
    code.append(std::min<std::size_t>(core.size() - dot - 1, 30), '0');
  }
  if (!suffix.empty()) code += quoted_literal(suffix);
  // Turns a negative zero into a plain one, so that no sign can appear in the result.
  const double shown = x == 0 ? 0.0 : x;
  if (!std::isfinite(shown)) return std::nullopt;
  auto rendered = numfmt::format_text_value(core::Value::number(shown), code, false);
  if (!rendered.ok()) return std::nullopt;
  // The deciding test: the code is returned only if it turns the number back into the given text,
  // which also weeds out commas that are not thousands separators.
  if (normalize_spaces(*rendered) != t) return std::nullopt;
  return code;
}

void apply_html_cell_style(const HtmlCell& html, std::string_view field_text, model::Cell& cell,
                           model::StyleTable& styles) {
  // The style is used only when both texts agree apart from white space. Otherwise the HTML cell
  // may not describe this field, and the model cell stays as it is.
  if (html.style.empty() || normalize_spaces(html.text) != normalize_spaces(field_text)) return;
  // Starts from the cell's present style, so properties the CSS does not mention are kept.
  model::Style style = model::style_by_id(styles, cell.style);
  std::string_view rest = html.style;
  // Empty pieces between semicolons count towards the limit as well.
  for (std::size_t k = 0; k < MAX_DECLARATIONS && !rest.empty(); ++k) {
    const std::size_t semi = rest.find(';');
    const std::string_view piece = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    const std::size_t colon = piece.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string property = core::ascii_lower(trim_ascii(piece.substr(0, colon)));
    const std::string_view value = trim_ascii(piece.substr(colon + 1));
    const std::string keyword = core::ascii_lower(value);
    if (property == "color") {
      // A colour that cannot be parsed leaves the present one in place; the same holds for the
      // background and the font size.
      if (auto rgb = model::parse_hex_color(value)) style.font.color = model::Color{model::ColorKind::Rgb, *rgb};
    } else if (property == "background-color") {
      if (auto rgb = model::parse_hex_color(value)) {
        style.fill.pattern = model::PatternType::Solid;
        style.fill.fg = model::Color{model::ColorKind::Rgb, *rgb};
        style.fill.bg = model::Color{};
      }
    } else if (property == "font-size") {
      if (auto size = css_font_size(keyword)) style.font.size = *size;
    } else if (property == "font-weight") {
      const auto weight = read_unsigned(keyword, 65'535);
      // "700" is bold and "400" is not, the line being drawn at 600. Any other keyword, "normal"
      // included, switches bold off.
      style.font.bold = keyword == "bold" || (weight && *weight >= 600 && *weight <= 65'535 &&
                                              keyword.find_first_not_of("+0123456789") == std::string::npos);
    } else if (property == "font-style") {
      style.font.italic = keyword == "italic" || keyword == "oblique";
    } else if (property == "text-decoration") {
      // Both flags are set from the one value, so "none" clears underline and strike together.
      style.font.underline =
          keyword.find("underline") != std::string::npos ? model::Underline::Single : model::Underline::None;
      style.font.strike = keyword.find("line-through") != std::string::npos;
    } else if (property == "text-align") {
      // Other keywords, such as "justify", leave the alignment unchanged.
      if (keyword == "left")
        style.align.h = model::HAlign::Left;
      else if (keyword == "center")
        style.align.h = model::HAlign::Center;
      else if (keyword == "right")
        style.align.h = model::HAlign::Right;
    } else if (property == "white-space") {
      style.align.wrap = keyword == "normal" || keyword == "pre-wrap";
    } else if (property == "font-family") {
      // Only the first family of the list is used, without its quotes. Names with a backslash or
      // parentheses, which mark CSS escapes and functions, are not taken as font names.
      std::string_view family = trim_ascii(value.substr(0, value.find(',')));
      while (!family.empty() && (family.front() == '"' || family.front() == '\'')) family.remove_prefix(1);
      while (!family.empty() && (family.back() == '"' || family.back() == '\'')) family.remove_suffix(1);
      if (!family.empty() && family.size() <= 128 && family.find_first_of("\\()") == std::string_view::npos) {
        style.font.name = std::string(family);
      }
    }
  }
  // Interned once after all declarations, so the intermediate states do not end up in the style
  // table.
  cell.style = model::intern_style(styles, std::move(style));
}

}  // namespace quorvel::engine
