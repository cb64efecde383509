// Rows of a worksheet read from the part's tokens into the fields the row reader stores
// (xlsx/read_cells.cpp): a row and its cells in the plain forms writers give them are scanned straight
// from the bytes, the rest read token by token, with the same result; and the rows without cells that
// follow, taken together.
//
// Sections:
//   Rows straight from the part's bytes
//   Rows read from the tokens

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xlsx/read_cells_parts.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

// ---- Rows straight from the part's bytes ----

// Whether rows and cells in the plain forms are scanned straight from the bytes (set_row_run_settings).
std::atomic<bool> row_plain_scan{true};

namespace {

bool read_cells_is_namespace_declaration(std::string_view name) {
  return name.substr(0, 5) == "xmlns" && (name.size() == 5 || name[5] == ':');
}

// Whether `text` holds `part` at `at`.
inline bool holds_at(std::string_view text, std::size_t at, std::string_view part) {
  return at <= text.size() && text.size() - at >= part.size() && read_cells_same_name(text.substr(at, part.size()), part);
}

inline bool plain_attr_name_byte(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

// The bytes that end an attribute value in the plain form, or take it out of that form.
constexpr std::array<bool, 256> PLAIN_VALUE_STOP = [] {
  std::array<bool, 256> stop{};
  for (const char ch : {'"', '&', '\t', '\n', '\r'}) stop[static_cast<unsigned char>(ch)] = true;
  return stop;
}();

// The index of `key` in `names`, or N. One and two letters, the usual names, are told apart by
// their letters alone.
template <std::size_t N>
inline std::size_t plain_attr_index(std::string_view key, const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view name = names[i];
    if (name.size() != key.size()) continue;
    if (key.size() == 1) {
      if (key[0] == name[0]) return i;
    } else if (key.size() == 2) {
      if (key[0] == name[0] && key[1] == name[1]) return i;
    } else if (std::memcmp(key.data(), name.data(), key.size()) == 0) {
      return i;
    }
  }
  return N;
}

// The attributes at `p` of a tag's attribute area in the form writers give them: each a space, a
// name of ASCII letters, "=" and a double-quoted value holding no reference, tab or line end. The
// first of each name in `names` goes into `fields`, as RowTokens::attrs reads the same area. Returns
// the offset of the first byte past them, or npos when one of them has another form.
template <std::size_t N>
std::size_t plain_attrs(std::string_view text, std::size_t p, const std::array<std::string_view, N>& names,
                        const std::array<std::optional<std::string_view>*, N>& fields) {
  const std::size_t n = text.size();
  const char* d = text.data();
  while (p < n && d[p] == ' ') {
    const std::size_t name = p + 1;
    std::size_t e = name;
    while (e < n && plain_attr_name_byte(d[e])) ++e;
    if (e == name || e + 1 >= n || d[e] != '=' || d[e + 1] != '"') return std::string_view::npos;
    const std::size_t value = e + 2;
    std::size_t q = value;
    while (q < n && !PLAIN_VALUE_STOP[static_cast<unsigned char>(d[q])]) ++q;
    if (q >= n || d[q] != '"') return std::string_view::npos;
    const std::size_t i = plain_attr_index(std::string_view(d + name, e - name), names);
    if (i < N && !fields[i]->has_value()) *fields[i] = std::string_view(d + value, q - value);
    p = q + 1;
  }
  return p;
}

// The first "<", "&" or carriage return in [p, end), or end: where the plain text of a leaf stops.
inline const char* find_leaf_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(unsigned(mask));
  }
#endif
  for (; p < end; ++p) {
    if (*p == '<' || *p == '&' || *p == '\r') return p;
  }
  return end;
}

// An attribute ` n="value"` at `p` named by the one letter `name`, its value in the plain form (no
// reference, tab or line end) into `field`, `p` moved past it; false, `p` kept, for anything else.
inline bool common_cell_attr(const char*& p, const char* end, char name, std::optional<std::string_view>& field) {
  if (end - p < 4 || p[0] != ' ' || p[1] != name || p[2] != '=' || p[3] != '"') return false;
  const char* const value = p + 4;
  const char* q = value;
  while (q < end && !PLAIN_VALUE_STOP[static_cast<unsigned char>(*q)]) ++q;
  if (q == end || *q != '"') return false;
  field = std::string_view(value, std::size_t(q - value));
  p = q + 1;
  return true;
}

// A `c` element at the start of `rest` in the shape writers give most cells: `<c r=".."`, then
// ` s=".."` and ` t=".."` if there, in that order, `><v>`, a value holding no reference or carriage
// return, and `</v></c>`. Its fields into `cell` as plain_attrs and plain_cell_children read them, in
// one pass over the bytes. The bytes taken, or 0 for any other shape (with `cell`'s fields to be set
// again from the start).
inline std::size_t common_cell(std::string_view rest, CellFields& cell) {
  const char* const d = rest.data();
  const char* const end = d + rest.size();
  const char* p = d + 2;
  if (!common_cell_attr(p, end, 'r', cell.r)) return 0;
  common_cell_attr(p, end, 's', cell.s);
  common_cell_attr(p, end, 't', cell.t);
  if (end - p < 4 || p[0] != '>' || p[1] != '<' || p[2] != 'v' || p[3] != '>') return 0;
  const char* const value = p + 4;
  const char* q = value;
  while (q < end && *q != '<' && *q != '&' && *q != '\r') ++q;
  static constexpr std::string_view CLOSE = "</v></c>";
  if (std::size_t(end - q) < CLOSE.size() || std::memcmp(q, CLOSE.data(), CLOSE.size()) != 0) return 0;
  cell.v = q == value ? std::string_view() : std::string_view(value, std::size_t(q - value));
  return std::size_t(q - d) + CLOSE.size();
}

constexpr std::array<std::string_view, 8> ROW_ATTR_NAMES{"r",         "ht",           "customHeight", "hidden",
                                                         "collapsed", "outlineLevel", "customFormat", "s"};
constexpr std::array<std::string_view, 5> CELL_ATTR_NAMES{"r", "s", "t", "vm", "cm"};
constexpr std::array<std::string_view, 3> FORMULA_ATTR_NAMES{"t", "ref", "si"};

}  // namespace

std::string& RowTokens::take_scratch() {
  if (used == scratch.size()) scratch.emplace_back();
  std::string& out = scratch[used++];
  out.clear();
  return out;
}

// An attribute value as the tree holds it; false when only the tree's fallback would read it.
bool RowTokens::attr_value(std::string_view raw, std::string_view& out) {
  for (const char ch : raw) {
    if (ch == '&' || ch == '\t' || ch == '\n' || ch == '\r') {
      std::string& decoded = take_scratch();
      if (!unescape_xml_attr_value(raw, decoded)) return false;
      out = decoded;
      return true;
    }
  }
  out = raw;
  return true;
}

// The attributes of a tag named in `names` into `fields`, the first of each name.
template <std::size_t N>
bool RowTokens::attrs(std::string_view area, const std::array<std::string_view, N>& names,
                      const std::array<std::optional<std::string_view>*, N>& fields) {
  XmlAttributeScanner scanner(area);
  XmlRawAttribute a;
  while (scanner.next(a)) {
    if (a.malformed || read_cells_is_namespace_declaration(a.name)) continue;
    const std::string_view local = xml_local_name(a.name);
    for (std::size_t i = 0; i < N; ++i) {
      if (!read_cells_same_name(local, names[i])) continue;
      if (!fields[i]->has_value()) {
        std::string_view value;
        if (!attr_value(a.value, value)) return false;
        *fields[i] = value;
      }
      break;
    }
  }
  return true;
}

// The text of an element whose start tag was just read, through its end tag; false for anything
// but text, comments and processing instructions inside it.
bool RowTokens::leaf_text(XmlTokenizer& tokens, std::string_view& out) {
  out = {};
  bool have = false;
  for (;;) {
    const XmlToken t = tokens.next();
    switch (t.kind) {
      case XmlTokenKind::Text:
        if (have) return false;
        have = true;
        if (t.content.find_first_of("&\r") == std::string_view::npos) {
          out = t.content;
        } else {
          std::string& decoded = take_scratch();
          append_xml_text(decoded, t.content);
          out = decoded;
        }
        break;
      case XmlTokenKind::Comment:
      case XmlTokenKind::ProcessingInstruction:
      case XmlTokenKind::Doctype:
        break;
      case XmlTokenKind::EndTag:
        return true;
      default:
        return false;
    }
  }
}

// The children of an `is` element: at most one `t`.
bool RowTokens::inline_string(XmlTokenizer& tokens, CellFields& cell) {
  cell.is_text = std::string_view();
  bool have_t = false;
  for (;;) {
    const XmlToken t = tokens.next();
    switch (t.kind) {
      case XmlTokenKind::StartTag:
      case XmlTokenKind::EmptyTag: {
        if (have_t || xml_local_name(t.name) != "t") return false;
        have_t = true;
        if (t.kind == XmlTokenKind::StartTag) {
          std::string_view text;
          if (!leaf_text(tokens, text)) return false;
          cell.is_text = text;
        }
        break;
      }
      case XmlTokenKind::EndTag:
        return true;
      case XmlTokenKind::End:
      case XmlTokenKind::Error:
        return false;
      default:
        break;  // text and the like directly inside `is` are not part of the string
    }
  }
}

// Leaf text of `rest` from `from` up to the next "<", which must begin `close`; its text as a leaf's
// (none when empty) into `text`, decoded into the scratch where it holds a reference or a carriage
// return. The offset past `close`, or npos.
std::size_t RowTokens::plain_leaf(std::string_view rest, std::size_t from, std::string_view close,
                                  std::string_view& text) {
  const char* const d = rest.data();
  const char* const end = d + rest.size();
  const char* stop = find_leaf_stop(d + from, end);
  const bool decode = stop != end && *stop != '<';
  if (decode) {
    const void* found = std::memchr(stop, '<', std::size_t(end - stop));
    stop = found == nullptr ? end : static_cast<const char*>(found);
  }
  if (stop == end) return std::string_view::npos;
  const std::size_t lt = std::size_t(stop - d);
  if (!holds_at(rest, lt, close)) return std::string_view::npos;
  text = lt == from ? std::string_view() : rest.substr(from, lt - from);
  if (decode) {
    std::string& decoded = take_scratch();
    append_xml_text(decoded, text);
    text = decoded;
  }
  return lt + close.size();
}

// The children of a `c` element at `p` of `rest` in the plain form writers give them: `<v>`, `<f>`
// (its attributes as plain_attrs reads them) and `<is><t>` without prefixes or white space between
// them, each at most once, then `</c>`. Read straight from the bytes as cell_children would read
// them token by token; the offset past `</c>`, or npos for any other form.
std::size_t RowTokens::plain_cell_children(std::string_view rest, std::size_t p, CellFields& cell) {
  bool have_v = false, have_is = false;
  for (;;) {
    if (rest.size() - p < 4 || rest[p] != '<') return std::string_view::npos;
    const char c1 = rest[p + 1];
    if (c1 == '/') {
      if (rest[p + 2] != 'c' || rest[p + 3] != '>') return std::string_view::npos;
      return p + 4;
    }
    if (c1 == 'v' && !have_v) {
      have_v = true;
      if (rest[p + 2] == '>') {
        std::string_view text;
        p = plain_leaf(rest, p + 3, "</v>", text);
        if (p == std::string_view::npos) return p;
        cell.v = text;
      } else if (rest[p + 2] == '/' && rest[p + 3] == '>') {
        cell.v = std::string_view();
        p += 4;
      } else {
        return std::string_view::npos;
      }
    } else if (c1 == 'f' && !cell.has_f) {
      cell.has_f = true;
      const std::size_t e = plain_attrs(rest, p + 2, FORMULA_ATTR_NAMES, {&cell.f_t, &cell.f_ref, &cell.f_si});
      if (e == std::string_view::npos || e >= rest.size()) return std::string_view::npos;
      if (rest[e] == '>') {
        p = plain_leaf(rest, e + 1, "</f>", cell.f_text);
        if (p == std::string_view::npos) return p;
      } else if (rest[e] == '/' && e + 1 < rest.size() && rest[e + 1] == '>') {
        p = e + 2;
      } else {
        return std::string_view::npos;
      }
    } else if (c1 == 'i' && !have_is && rest[p + 2] == 's') {
      have_is = true;
      static constexpr std::string_view PRESERVE = "<t xml:space=\"preserve\">";
      if (holds_at(rest, p, "<is/>")) {
        cell.is_text = std::string_view();
        p += 5;
      } else if (holds_at(rest, p, "<is><t/></is>")) {
        cell.is_text = std::string_view();
        p += 13;
      } else {
        std::size_t from;
        if (holds_at(rest, p, "<is><t>")) {
          from = p + 7;
        } else if (holds_at(rest, p + 4, PRESERVE) && holds_at(rest, p, "<is>")) {
          from = p + 4 + PRESERVE.size();
        } else {
          return std::string_view::npos;
        }
        std::string_view text;
        p = plain_leaf(rest, from, "</t></is>", text);
        if (p == std::string_view::npos) return p;
        cell.is_text = text;
      }
    } else {
      return std::string_view::npos;
    }
  }
}

// A whole `c` element at the start of `rest` in the plain form, into `cell`: its attributes as
// plain_attrs reads them, then `/>`, or `>`, the children in the plain form and `</c>`. The bytes
// it takes, or 0 for any other form (with `cell` and the scratch to be dropped).
std::size_t RowTokens::plain_cell(std::string_view rest, CellFields& cell) {
  if (const std::size_t taken = common_cell(rest, cell)) return taken;
  cell.r.reset();
  cell.s.reset();
  cell.t.reset();
  std::size_t p = plain_attrs(rest, 2, CELL_ATTR_NAMES, {&cell.r, &cell.s, &cell.t, &cell.vm, &cell.cm});
  if (p == std::string_view::npos || p >= rest.size()) return 0;
  if (rest[p] == '/') return p + 1 < rest.size() && rest[p + 1] == '>' ? p + 2 : 0;
  if (rest[p] != '>') return 0;
  p = plain_cell_children(rest, p + 1, cell);
  return p == std::string_view::npos ? 0 : p;
}

// The children of a `c` element: `v`, `f` and `is`, each at most once.
bool RowTokens::cell_children(XmlTokenizer& tokens, CellFields& cell) {
  bool have_v = false, have_is = false;
  for (;;) {
    const XmlToken t = tokens.next();
    switch (t.kind) {
      case XmlTokenKind::StartTag:
      case XmlTokenKind::EmptyTag: {
        const std::string_view name = xml_local_name(t.name);
        const bool whole = t.kind == XmlTokenKind::EmptyTag;
        if (name == "v") {
          if (have_v) return false;
          have_v = true;
          std::string_view text;
          if (!whole && !leaf_text(tokens, text)) return false;
          cell.v = text;
        } else if (name == "f") {
          if (cell.has_f) return false;
          cell.has_f = true;
          if (!attrs(t.content, FORMULA_ATTR_NAMES, {&cell.f_t, &cell.f_ref, &cell.f_si})) return false;
          if (!whole && !leaf_text(tokens, cell.f_text)) return false;
        } else if (name == "is") {
          if (have_is) return false;
          have_is = true;
          if (whole) {
            cell.is_text = std::string_view();
          } else if (!inline_string(tokens, cell)) {
            return false;
          }
        } else {
          return false;
        }
        break;
      }
      case XmlTokenKind::EndTag:
        return true;
      case XmlTokenKind::End:
      case XmlTokenKind::Error:
        return false;
      default:
        break;  // text between the children is not read
    }
  }
}

bool RowTokens::read(XmlTokenizer& tokens, const XmlToken& start) {
  row = RowFields{};
  cells.clear();
  used = 0;
  return read_more(tokens, start, row);
}

// A row into `row` and its cells after those in `cells`, keeping the scratch texts of the rows before.
bool RowTokens::read_more(XmlTokenizer& tokens, const XmlToken& start, RowFields& row) {
  const std::size_t first = cells.size();
  const std::array<std::optional<std::string_view>*, 8> row_fields{
      &row.r, &row.ht, &row.custom_height, &row.hidden, &row.collapsed, &row.outline_level, &row.custom_format, &row.s};
  const bool plain = row_plain_scan.load(std::memory_order_relaxed);
  if (!plain || plain_attrs(start.content, 0, ROW_ATTR_NAMES, row_fields) != start.content.size()) {
    row = RowFields{};
    if (!attrs(start.content, ROW_ATTR_NAMES, row_fields)) return false;
  }
  if (start.kind == XmlTokenKind::EmptyTag) return true;
  for (;;) {
    if (plain) {
      const std::string_view rest = tokens.unread_bytes();
      if (rest.size() >= 3 && rest[0] == '<' && rest[1] == 'c' && (rest[2] == ' ' || rest[2] == '>' || rest[2] == '/')) {
        if (cells.size() - first + 1 >= core::COL_COUNT) return false;
        const std::size_t scratch_used = used;
        if (const std::size_t taken = plain_cell(rest, cells.emplace_back())) {
          tokens.skip(taken);
          continue;
        }
        cells.pop_back();
        used = scratch_used;
      } else if (holds_at(rest, 0, "</row>")) {
        tokens.skip(6);
        return true;
      }
    }
    const XmlToken t = tokens.next();
    switch (t.kind) {
      case XmlTokenKind::StartTag:
      case XmlTokenKind::EmptyTag: {
        // Past the cells a row can hold, the tree's limit decides what is dropped.
        if (!read_cells_same_name(xml_local_name(t.name), "c") || cells.size() - first + 1 >= core::COL_COUNT) return false;
        CellFields& cell = cells.emplace_back();
        if (!attrs(t.content, CELL_ATTR_NAMES, {&cell.r, &cell.s, &cell.t, &cell.vm, &cell.cm})) return false;
        if (t.kind == XmlTokenKind::StartTag && !cell_children(tokens, cell)) return false;
        break;
      }
      case XmlTokenKind::EndTag:
        return true;
      case XmlTokenKind::End:
      case XmlTokenKind::Error:
        return false;
      default:
        break;
    }
  }
}

// ---- Rows read from the tokens ----

// The rows without cells that follow in the plain form (`<row/>`, `<row r="9" spans="1:3"/>`,
// `<row r="9"></row>`, white space between them) as long as their fields give them no record: each
// only moves the row number on or is dropped, as store_row takes it; a run of bare `<row/>` is
// counted as one. Stops before any other row, which is left to the tokens.
void skip_empty_rows(XmlTokenizer& tokens, const XlsxReadContext& context, const model::Sheet& sheet,
                     RowReadState& state) {
  if (!row_plain_scan.load(std::memory_order_relaxed)) return;
  const std::string_view rest = tokens.unread_bytes();
  static constexpr std::string_view BARE = "<row/>";
  std::uint64_t bare = 0;
  const auto take_bare = [&] {
    const std::uint64_t room = core::ROW_COUNT - std::min<std::uint64_t>(state.next_row, core::ROW_COUNT);
    const std::uint64_t kept = std::min(bare, room);
    state.rows_seen += bare;
    state.next_row += std::uint32_t(kept);
    state.dropped += bare - kept;
    bare = 0;
  };
  // The fields but the number of the last row found to keep nothing: the same fields keep nothing.
  std::optional<std::array<std::optional<std::string_view>, 7>> idle;
  std::size_t p = 0, taken = 0;
  for (;;) {
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\n' || rest[p] == '\r' || rest[p] == '\t')) ++p;
    if (rest.size() - p >= BARE.size() && std::memcmp(rest.data() + p, BARE.data(), BARE.size()) == 0) {
      ++bare;
      p = taken = p + BARE.size();
      continue;
    }
    if (!holds_at(rest, p, "<row")) break;
    RowFields row;
    const std::size_t e = plain_attrs(rest, p + 4, ROW_ATTR_NAMES,
                                      {&row.r, &row.ht, &row.custom_height, &row.hidden, &row.collapsed,
                                       &row.outline_level, &row.custom_format, &row.s});
    std::size_t end = std::string_view::npos;
    if (holds_at(rest, e, "/>")) {
      end = e + 2;
    } else if (holds_at(rest, e, "></row>")) {
      end = e + 7;
    }
    if (end == std::string_view::npos) break;
    const std::array<std::optional<std::string_view>, 7> fields{
        row.ht, row.custom_height, row.hidden, row.collapsed, row.outline_level, row.custom_format, row.s};
    if (idle != fields) {
      if (row_head(row, context, sheet.default_row_height).keep) break;
      idle = fields;
    }
    if (e == p + 4) {
      ++bare;
    } else {
      take_bare();
      (void)next_row_index(row, state);
    }
    p = taken = end;
  }
  take_bare();
  tokens.skip(taken);
}

bool read_row_tokens(XmlTokenizer& tokens, const XmlToken& start, XlsxReadContext& context, model::Sheet& sheet,
                     RowReadState& state, RowRuns* runs) {
  thread_local RowTokens buffers;
  if (!buffers.read(tokens, start)) return false;
  store_row(buffers.row, buffers.cells, context, sheet, state);
  if (runs != nullptr) {
    if (buffers.cells.size() == 0) skip_empty_rows(tokens, context, sheet, state);
    runs->read(tokens, context, sheet, state);
  }
  return true;
}

}  // namespace quorvel::xlsx
