// Rows of a worksheet read straight from the part's bytes: a row and its cells in the plain forms
// writers give them scanned without the tokenizer, the rest from its tokens, into the fields the row
// reader stores (xlsx/read_cells.cpp); and for a large part, runs of rows parsed on several threads,
// rows made ready in the sheet's form on those threads where nothing in them needs the storing
// thread, and the settings of the runs.
//
// Sections:
//   Rows straight from the part's bytes
//   Runs of rows parsed on several threads
//   Rows made ready on the parsing threads
//   Row runs and their settings
//   Rows read from the tokens

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/dates.hpp"
#include "core/processors.hpp"
#include "core/text.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/read_rows_heap.hpp"
#include "xlsx/read_rows_pool.hpp"
#include "xlsx/read_cells_parts.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

using core::Value;

namespace {

// ---- Rows straight from the part's bytes ----

bool read_cells_is_namespace_declaration(std::string_view name) {
  return name.substr(0, 5) == "xmlns" && (name.size() == 5 || name[5] == ':');
}

// Buffers of one row read from the tokens, kept from row to row.
// Equality for the short names and markup of cells and rows, byte by byte without a call.
inline bool read_cells_same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether `text` holds `part` at `at`.
inline bool holds_at(std::string_view text, std::size_t at, std::string_view part) {
  return at <= text.size() && text.size() - at >= part.size() && read_cells_same_name(text.substr(at, part.size()), part);
}

// Whether rows and cells in the plain forms are scanned straight from the bytes (set_row_run_settings).
std::atomic<bool> row_plain_scan{true};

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

constexpr std::array<std::string_view, 8> ROW_ATTR_NAMES{"r",         "ht",           "customHeight", "hidden",
                                                         "collapsed", "outlineLevel", "customFormat", "s"};
constexpr std::array<std::string_view, 5> CELL_ATTR_NAMES{"r", "s", "t", "vm", "cm"};
constexpr std::array<std::string_view, 3> FORMULA_ATTR_NAMES{"t", "ref", "si"};

// The cells read from the tokens, in slots kept from read to read: a slot taken again is reset in
// place, so a cell's memory is gone through once per read rather than once to destroy the cell
// before and once more to build the new one. Slots past the count hold cells read before.
class CellSlots {
 public:
  std::size_t size() const { return count_; }
  CellFields* data() { return slots_.data(); }
  CellFields& operator[](std::size_t i) { return slots_[i]; }
  operator std::span<CellFields>() { return std::span<CellFields>(slots_.data(), count_); }
  CellFields& emplace_back() {
    if (count_ == slots_.size()) {
      slots_.emplace_back();
    } else {
      slots_[count_].reset();
    }
    return slots_[count_++];
  }
  void pop_back() { --count_; }
  void clear() { count_ = 0; }
  // To `count` cells, no more than there are.
  void resize(std::size_t count) { count_ = std::min(count, count_); }

 private:
  std::vector<CellFields> slots_;
  std::size_t count_ = 0;
};

struct RowTokens {
  RowFields row;
  CellSlots cells;
  std::deque<std::string> scratch;  // decoded values and texts; a deque, so views of them stay valid
  std::size_t used = 0;

  std::string& take_scratch() {
    if (used == scratch.size()) scratch.emplace_back();
    std::string& out = scratch[used++];
    out.clear();
    return out;
  }

  // An attribute value as the tree holds it; false when only the tree's fallback would read it.
  bool attr_value(std::string_view raw, std::string_view& out) {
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
  bool attrs(std::string_view area, const std::array<std::string_view, N>& names,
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
  bool leaf_text(XmlTokenizer& tokens, std::string_view& out) {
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
  bool inline_string(XmlTokenizer& tokens, CellFields& cell) {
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
  std::size_t plain_leaf(std::string_view rest, std::size_t from, std::string_view close, std::string_view& text) {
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
  std::size_t plain_cell_children(std::string_view rest, std::size_t p, CellFields& cell) {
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
  std::size_t plain_cell(std::string_view rest, CellFields& cell) {
    std::size_t p = plain_attrs(rest, 2, CELL_ATTR_NAMES, {&cell.r, &cell.s, &cell.t, &cell.vm, &cell.cm});
    if (p == std::string_view::npos || p >= rest.size()) return 0;
    if (rest[p] == '/') return p + 1 < rest.size() && rest[p + 1] == '>' ? p + 2 : 0;
    if (rest[p] != '>') return 0;
    p = plain_cell_children(rest, p + 1, cell);
    return p == std::string_view::npos ? 0 : p;
  }

  // The children of a `c` element: `v`, `f` and `is`, each at most once.
  bool cell_children(XmlTokenizer& tokens, CellFields& cell) {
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

  bool read(XmlTokenizer& tokens, const XmlToken& start) {
    row = RowFields{};
    cells.clear();
    used = 0;
    return read_more(tokens, start, row);
  }

  // A row into `row` and its cells after those in `cells`, keeping the scratch texts of the rows before.
  bool read_more(XmlTokenizer& tokens, const XmlToken& start, RowFields& row) {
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
};

// ---- Runs of rows parsed on several threads ----

bool is_xml_space(std::string_view text) {
  for (const char ch : text) {
    if (!is_ascii_space(ch)) return false;
  }
  return true;
}

// The offset of the first "<" at or after `from` and before `limit` that opens a tag named `row`
// (any prefix), or npos. A guess at where a row begins: the parse of the piece before checks it.
std::size_t find_row_start(std::string_view text, std::size_t from, std::size_t limit) {
  const char* d = text.data();
  while (from < limit) {
    const void* lt = std::memchr(d + from, '<', limit - from);
    if (lt == nullptr) return std::string_view::npos;
    const std::size_t p = std::size_t(static_cast<const char*>(lt) - d);
    std::size_t e = p + 1;
    while (e < text.size() && !is_ascii_space(d[e]) && d[e] != '/' && d[e] != '>' && d[e] != '<') ++e;
    if (e < text.size() && xml_local_name(text.substr(p + 1, e - p - 1)) == "row") return p;
    from = p + 1;
  }
  return std::string_view::npos;
}

struct PreparedRow {
  RowFields fields;
  std::size_t first = 0;  // its cells in the piece's
  std::size_t count = 0;
};

// A shared-formula follower of a master in `masters` that stays on the grid: its member of the
// master's fill group, as cell_formula would build it.
void follower_ahead(CellFields& cell, const std::unordered_map<std::uint32_t, SharedMaster>& masters) {
  if (cell.f_t != std::optional<std::string_view>("shared") || !trim(cell.f_text).empty()) return;
  const auto si = value_u32(cell.f_si);
  if (!si) return;
  const auto it = masters.find(*si);
  if (it == masters.end() || !it->second.tree) return;
  const SharedMaster& master = it->second;
  const std::int64_t rows = std::int64_t(cell.at.row) - std::int64_t(master.row);
  const std::int64_t cols = std::int64_t(cell.at.col) - std::int64_t(master.col);
  std::string printed;
  if (!print_moved(master, printed, rows, cols)) return;
  if (printed == master.text) {
    cell.fill_formula = master.formula;
    return;
  }
  model::Formula member{std::move(printed), std::nullopt, master.tree};
  member.shift_rows = static_cast<std::int32_t>(rows);
  member.shift_cols = static_cast<std::int32_t>(cols);
  cell.fill_formula = model::share_formula(std::move(member));
}

// ---- Rows made ready on the parsing threads ----

// A row of a piece in the form the sheet keeps, made on the thread that parsed it, when nothing in it
// needs what the storing thread alone knows: its `r` in the grid, its cells in that row by ascending
// column, none with a picture, each a number, a truth value, a shared text or an inline text, and
// none blank (or a formula cell of such a value or none). Storing it hands over its cells. An inline
// text that was not remembered as the run began is looked up by the storing thread, in order
// (`fixes`). A formula is an ordinary one whose text was found a member of its column's formula as
// the run began: the storing thread checks that the column's formula is still that one (`formulas`).
struct ReadyPieceRow {
  model::LineInfo info;
  std::uint32_t index = 0;
  std::uint32_t first = 0, count = 0;  // its cells in the piece's `cells`
  std::uint32_t fixes_end = 0;  // its texts to look up end here in the piece's `fixes`, after the row before's
  std::uint32_t formulas_end = 0;  // its formulas end here in the piece's `formulas`, after the row before's
  bool ready = false;
  bool keep = false;
};

struct ReadyTextFix {
  std::uint32_t slot;  // in the piece's `cells`
  std::size_t hash;    // of the text
  std::string_view text;
};

// A formula cell of a ready row, its formula the member of `source`'s group made for its text.
struct ReadyFormula {
  std::uint32_t slot;  // in the piece's `cells`
  const model::FilledFormulas::Source* source;
  std::string_view text;  // the `f` element's
};

// The cells are made in one list on the parsing thread and moved into storage of their row's size by
// the storing thread, from memory the storing thread's heap gives (on large pages, faulted in ahead).
// What the storing thread reads of a ready row is here; the fields its cells were parsed into are
// not kept.
struct ReadyPiece {
  std::vector<ReadyPieceRow> rows;  // one for each row of the piece
  std::vector<model::RowCells::Slot> cells;
  std::vector<ReadyTextFix> fixes;
  std::vector<ReadyFormula> formulas;
};

// Whether a formula cell can be part of a ready row: an ordinary formula made a member of its
// column's group on the parsing thread, without the dynamic-array mark, its value as cell_value
// reads it without notice: none, a number, a truth value or a shared text.
bool ready_formula_fits(const CellFields& c, const XlsxReadContext& context) {
  if (c.f_kind != FormulaKind::Normal || !c.fill_formula || c.fill_source == nullptr || c.cm) return false;
  switch (c.kind) {
    case CellKind::Number: return c.value_ahead != Ahead::Unreadable;
    case CellKind::Bool: return true;
    case CellKind::SharedString:
      return !c.v || (c.value_ahead == Ahead::Read && c.index < context.shared_strings.size());
    default: return false;
  }
}

// Whether the cell can be part of a ready row `index`, its column after `after` (none before it: -1).
bool ready_cell_fits(const CellFields& c, std::uint32_t index, std::int64_t after, const XlsxReadContext& context) {
  if (c.at_ahead != Ahead::Read || c.at.row != index || std::int64_t(c.at.col) <= after || c.at.col >= core::COL_COUNT) {
    return false;
  }
  if (!c.xf_ahead || (c.vm && *c.vm != "0")) return false;
  if (c.has_f) return ready_formula_fits(c, context);
  switch (c.kind) {
    case CellKind::Number: return c.v && c.value_ahead == Ahead::Read;
    case CellKind::Bool: return c.v.has_value();
    case CellKind::SharedString:
      return c.v && c.value_ahead == Ahead::Read && c.index < context.shared_strings.size();
    case CellKind::InlineString: return c.text_ahead == Ahead::Read || c.text_ahead == Ahead::Unreadable;
    default: return false;
  }
}

// The row just parsed, its cells `cells`, made ready into `ready` when it can be (on the thread that
// parsed it); false, with nothing made, when it cannot. The texts of `Read` inline cells and the
// formulas made ahead move into the ready row.
bool make_ready_row(ReadyPiece& out, ReadyPieceRow& ready, const RowFields& fields, std::span<CellFields> cells,
                    const XlsxReadContext& context, float default_row_height) {
  ready.fixes_end = static_cast<std::uint32_t>(out.fixes.size());
  ready.formulas_end = static_cast<std::uint32_t>(out.formulas.size());
  const auto r = value_u32(fields.r);
  if (!r || *r < 1 || *r > core::ROW_COUNT) return false;
  const std::uint32_t index = *r - 1;
  std::int64_t after = -1;
  for (const CellFields& c : cells) {
    if (!ready_cell_fits(c, index, after, context)) return false;
    after = c.at.col;
  }
  ready.first = static_cast<std::uint32_t>(out.cells.size());
  for (CellFields& c : cells) {
    // Made in place: the cell is not moved again on this thread.
    model::RowCells::Slot& slot = out.cells.emplace_back();
    const auto at = static_cast<std::uint32_t>(out.cells.size() - 1);
    slot.first = c.at.col;
    model::Cell& cell = slot.second;
    cell.style = c.xf ? style_for_xf(context, *c.xf) : 0;
    if (c.has_f) {
      // A formula cell's value as cell_value reads it: the cell has a formula, so no value is blank.
      if (c.kind == CellKind::Number) {
        if (c.value_ahead == Ahead::Read) cell.value = Value::number(c.number);
      } else if (c.v) {
        if (c.kind == CellKind::Bool) {
          const std::string_view text = trim(*c.v);
          cell.value = Value::boolean(text == "true" || text == "TRUE" || text == "1");
        } else {
          cell.value = Value::text(context.shared_strings[c.index]);
        }
      }
      cell.formula = std::move(c.fill_formula);
      out.formulas.push_back(ReadyFormula{at, c.fill_source, c.f_text});
      continue;
    }
    switch (c.kind) {
      case CellKind::Number: cell.value = Value::number(c.number); break;
      case CellKind::Bool: {
        const std::string_view text = trim(*c.v);
        cell.value = Value::boolean(text == "true" || text == "TRUE" || text == "1");
        break;
      }
      case CellKind::SharedString: cell.value = Value::text(context.shared_strings[c.index]); break;
      default:
        if (c.text_ahead == Ahead::Read) {
          cell.value = std::move(c.text);
        } else {
          // Not blank until the storing thread puts the text in.
          cell.value = Value::boolean(false);
          out.fixes.push_back(ReadyTextFix{at, c.text_hash, *c.is_text});
        }
        break;
    }
  }
  const RowHead head = row_head(fields, context, default_row_height);
  ready.count = static_cast<std::uint32_t>(cells.size());
  ready.info = head.info;
  ready.keep = head.keep;
  ready.index = index;
  ready.fixes_end = static_cast<std::uint32_t>(out.fixes.size());
  ready.formulas_end = static_cast<std::uint32_t>(out.formulas.size());
  ready.ready = true;
  return true;
}

// The run's source of a column, its tree held through a count of holders of this piece's own: every
// member made here holds the group's tree, and the threads parsing the other pieces would otherwise
// take and drop the one count of the run's tree for each of their cells too, each taking the count's
// cache line from the others. The tree is the same (the same address, so the same group).
model::FilledFormulas::Source held_here(const model::FilledFormulas::Source& source) {
  auto holder = std::make_shared<const model::SharedExpr>(source.tree);
  model::FilledFormulas::Source own = source;
  own.tree = model::SharedExpr(holder, holder->get());
  return own;
}

// The rows starting in [begin, end) of a run's bytes, as read_row_tokens reads them.
struct RowPiece {
  // Its cells hold those of the piece's rows that were not made ready, its scratch the texts of all.
  RowTokens parser;
  std::vector<PreparedRow> rows;
  ReadyPiece ready;  // the rows made ready, one entry for each of `rows`
  // What each column's formulas are tested against: the run's source (if any), until a formula of
  // the column that is not its member is parsed here and becomes the source for the rest of the
  // piece (a deque, so that the cells' views of them stay valid).
  std::vector<const model::FilledFormulas::Source*> column_sources;
  std::deque<model::FilledFormulas::Source> piece_sources;
  std::size_t begin = 0, end = 0;
  std::size_t stop = 0;  // where the rows read end
  bool clean = false;    // they end at `end`, where the next piece begins
  std::uint64_t parse_ns = 0;  // how long the parse took

  // Over `text`, a run's bytes through the end of the window shown, `base` the offset of its first.
  // Stops before anything but white space and rows that read_row_tokens takes. Formulas are tested
  // against the `sources` of their columns as the run began. Each row is made ready as soon as it is
  // parsed, while its cells' fields are in this thread's cache; those of a row made ready are then
  // taken again by the next row's cells.
  void parse(std::string_view text, std::size_t base, bool last,
             const std::vector<model::FilledFormulas::Source>& sources,
             const std::unordered_map<std::uint32_t, SharedMaster>& masters, const RepeatedTexts& texts,
             const XlsxReadContext& context, float default_row_height) {
    const auto started = std::chrono::steady_clock::now();
    struct Timed {
      std::uint64_t& ns;
      std::chrono::steady_clock::time_point started;
      ~Timed() {
        ns = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
      }
    } timed{parse_ns, started};
    rows.clear();
    ready.rows.clear();
    ready.cells.clear();
    ready.fixes.clear();
    ready.formulas.clear();
    parser.cells.clear();
    parser.used = 0;
    clean = false;
    piece_sources.clear();
    column_sources.assign(sources.size(), nullptr);
    for (std::size_t c = 0; c < sources.size(); ++c) {
      if (sources[c].tree) column_sources[c] = &piece_sources.emplace_back(held_here(sources[c]));
    }
    XmlTokenizer tokens{std::string_view()};
    tokens.set_window(text.substr(begin), base + begin, last);
    for (;;) {
      const std::size_t at = begin + tokens.position();
      if (at >= end) {
        stop = at;
        clean = at == end;
        return;
      }
      const XmlToken t = tokens.next();
      if (t.kind == XmlTokenKind::Text && is_xml_space(t.content)) continue;
      if ((t.kind == XmlTokenKind::StartTag || t.kind == XmlTokenKind::EmptyTag) && read_cells_same_name(xml_local_name(t.name), "row")) {
        const std::size_t first = parser.cells.size();
        PreparedRow& row = rows.emplace_back();
        row.fields = RowFields{};
        if (parser.read_more(tokens, t, row.fields)) {
          row.first = first;
          row.count = parser.cells.size() - first;
          for (std::size_t i = first; i < parser.cells.size(); ++i) {
            CellFields& cell = parser.cells[i];
            read_ahead(cell, texts);
            if (cell.has_f && cell.at_ahead == Ahead::Read && !masters.empty()) follower_ahead(cell, masters);
            if (cell.has_f && cell.at_ahead == Ahead::Read) {
              const std::string_view text = trim(cell.f_text);
              const std::uint32_t col = cell.at.col;
              const model::FilledFormulas::Source* source = col < column_sources.size() ? column_sources[col] : nullptr;
              bool fills = false;
              if (source != nullptr) {
                fills = model::FilledFormulas::fills(*source, text, cell.at.row, col);
                cell.fill_ahead = fills ? Ahead::Read : Ahead::Unreadable;
                cell.fill_source = source;
                if (fills && cell.f_kind == FormulaKind::Normal && !text.empty()) {
                  cell.fill_formula = model::share_formula(model::FilledFormulas::member(*source, text, cell.at.row, col));
                }
              }
              if (!fills && cell.f_kind == FormulaKind::Normal && !text.empty()) {
                // A column's fill group starts (or starts again, as a running total from a new first
                // row): the new formula is what the column's next cells are members of.
                cell.parsed_formula = model::share_formula(formula_from_file_text(text));
                const model::SharedExpr& tree = cell.parsed_formula->tree;
                if (tree) {
                  if (col >= column_sources.size()) column_sources.resize(std::size_t(col) + 1, nullptr);
                  column_sources[col] = &piece_sources.emplace_back(model::FilledFormulas::Source{
                      tree, cell.at.row, col, std::make_shared<const formula::ShiftedPrinter>(*tree)});
                } else if (col < column_sources.size()) {
                  column_sources[col] = nullptr;
                }
              }
            }
          }
          if (make_ready_row(ready, ready.rows.emplace_back(), row.fields,
                             std::span<CellFields>(parser.cells.data() + first, row.count), context,
                             default_row_height)) {
            parser.cells.resize(first);
          }
          continue;
        }
        rows.pop_back();
        parser.cells.resize(first);
      }
      stop = at;
      return;
    }
  }
};

// A ready row into the sheet, as store_row would store the row it was made from.
void store_ready_row(const ReadyPieceRow& row, ReadyPiece& piece, std::span<const ReadyTextFix> fixes,
                     std::span<const ReadyFormula> formulas, XlsxReadContext& context, model::Sheet& sheet,
                     RowReadState& state) {
  ++state.rows_seen;
  state.next_row = row.index + 1;
  if (row.keep) sheet.rows.insert_or_assign(row.index, row.info);
  const std::span<model::RowCells::Slot> cells(piece.cells.data() + row.first, row.count);
  for (const ReadyTextFix& fix : fixes) {
    piece.cells[fix.slot].second.value = state.texts.text_value(fix.text, fix.hash, true);
  }
  for (const ReadyFormula& f : formulas) {
    model::RowCells::Slot& slot = piece.cells[f.slot];
    if (!state.filled.continue_with(*f.source, row.index, slot.first)) {
      // The column's formula changed since the run began: the formula is read as store_row reads it,
      // from the fields it had.
      CellFields c;
      c.has_f = true;
      c.f_kind = FormulaKind::Normal;
      c.f_text = f.text;
      c.at_ahead = Ahead::Read;
      c.at = core::CellRef{row.index, slot.first};
      c.fill_ahead = Ahead::Read;
      c.fill_source = f.source;
      c.fill_formula = std::move(slot.second.formula);
      slot.second.formula = cell_formula(c, row.index, slot.first, sheet.name, context, state);
    }
    context.legacy_formulas.push_back(core::CellRef{row.index, slot.first});
  }
  if (!state.array_ranges.empty()) {
    // Cells an array area covers lose their values, and one left blank clears its place, as store_row
    // clears it; a formula cell keeps its value.
    bool covered = false;
    for (const model::RowCells::Slot& slot : cells) {
      if (!slot.second.formula && state.array_ranges.covers_follower(row.index, slot.first)) {
        covered = true;
        break;
      }
    }
    if (covered) {
      thread_local std::vector<model::RowCells::Slot> pending;
      pending.clear();
      for (model::RowCells::Slot& slot : cells) {
        model::Cell cell = std::move(slot.second);
        if (!cell.formula && state.array_ranges.covers_follower(row.index, slot.first)) cell.value = Value();
        if (model::is_blank_cell(cell)) {
          model::store_set_row_cells(sheet.cells, row.index, pending);
          model::store_set_cell(sheet.cells, row.index, slot.first, std::move(cell));
        } else {
          pending.emplace_back(slot.first, std::move(cell));
        }
      }
      model::store_set_row_cells(sheet.cells, row.index, pending);
      return;
    }
  }
  model::store_put_plain_row(sheet.cells, row.index, cells);
}

// ---- Row runs and their settings ----

std::mutex settings_lock;
RowRunSettings current_settings;

// One pool kept idle between reads, with the number of helpers it was asked for: starting its
// threads again for every part cost a small part more than reading it. A read takes it when the
// number matches and no other read holds it, else starts a pool of its own; the pool a read ends
// with is kept in place of the one before. Idle helpers only wait.
std::mutex idle_row_pool_lock;
std::unique_ptr<RowPool> idle_row_pool;
unsigned idle_row_pool_helpers = 0;

std::unique_ptr<RowPool> take_row_pool(unsigned helpers) {
  {
    const std::lock_guard<std::mutex> hold(idle_row_pool_lock);
    if (idle_row_pool && idle_row_pool_helpers == helpers) return std::move(idle_row_pool);
  }
  return std::make_unique<RowPool>(helpers);
}

void keep_row_pool(std::unique_ptr<RowPool> pool, unsigned helpers) {
  std::unique_ptr<RowPool> before;  // its threads are joined outside the lock
  const std::lock_guard<std::mutex> hold(idle_row_pool_lock);
  before = std::exchange(idle_row_pool, std::move(pool));
  idle_row_pool_helpers = helpers;
}

}  // namespace

RowRunSettings row_run_settings() {
  const std::lock_guard<std::mutex> hold(settings_lock);
  return current_settings;
}

void set_row_run_settings(const RowRunSettings& settings) {
  const std::lock_guard<std::mutex> hold(settings_lock);
  current_settings = settings;
  row_plain_scan.store(settings.plain_scan, std::memory_order_relaxed);
}

struct RowRuns::Impl {
  RowRunSettings settings = row_run_settings();
  unsigned threads = settings.threads != 0 ? settings.threads : std::min(core::usable_processors(), 8u);
  std::function<void()> stored;
  bool large = false;
  std::unique_ptr<RowPool> pool;  // started by the first run
  std::unique_ptr<HeapAhead> ahead;
  std::deque<RowPiece> pieces;
  std::vector<std::size_t> bounds;
  std::vector<model::FilledFormulas::Source> sources;  // of the run being read
  // The shared-formula masters as a run began (none past MAX_MASTERS_AHEAD), copied when more have
  // been met since.
  std::unordered_map<std::uint32_t, SharedMaster> masters;
  std::uint64_t masters_given = 0;
  // The time the pieces stored so far took to parse, and to store.
  std::uint64_t parse_ns = 0, store_ns = 0, pieces_stored = 0;

  // Whether the reading thread, waiting for a piece a helper parses, should parse later pieces
  // itself. With H helpers parsing a piece in P and the reader storing one in S, the reader keeps up
  // with its storing while it parses too when (P / S)² ≥ H (P / S + 1); below that, its parsing
  // would only make it the slower side.
  bool reader_parses() const {
    if (pieces_stored < 4 || store_ns == 0) return false;
    const double ratio = double(parse_ns) / double(store_ns);
    const double helpers = double(threads - 1);
    return ratio * ratio >= helpers * (ratio + 1);
  }
};

RowRuns::RowRuns(std::function<void()> stored, bool large) : impl_(std::make_unique<Impl>()) {
  impl_->stored = std::move(stored);
  impl_->large = large;
}

RowRuns::~RowRuns() {
  if (impl_->pool) keep_row_pool(std::move(impl_->pool), impl_->threads - 1);
}

void RowRuns::read(XmlTokenizer& tokens, XlsxReadContext& context, model::Sheet& sheet, RowReadState& state) {
  Impl& m = *impl_;
  if (m.threads <= 1) return;
  const std::string_view text = tokens.unread_bytes();
  if (text.empty() || text.size() < m.settings.min_bytes) return;

  // Pieces begin where a row seems to begin; the run ends where a row begins past its size.
  const std::size_t piece = std::max<std::size_t>(m.settings.piece, 1);
  const std::size_t count = std::max<std::size_t>(m.settings.pieces, 1);
  const std::size_t limit = piece * count < text.size() ? piece * count : text.size();
  m.bounds.assign(1, 0);
  for (std::size_t nominal = piece; nominal < limit && m.bounds.size() < count; nominal += piece) {
    const std::size_t at = find_row_start(text, std::max(nominal, m.bounds.back() + 1), limit);
    if (at == std::string_view::npos) break;
    m.bounds.push_back(at);
    nominal = std::max(nominal, at);
  }
  std::size_t end = text.size();
  if (limit < text.size()) {
    end = find_row_start(text, std::max(limit, m.bounds.back() + 1), text.size());
    if (end == std::string_view::npos) end = text.size();
  }
  m.bounds.push_back(end);
  const std::size_t n = m.bounds.size() - 1;
  while (m.pieces.size() < n) m.pieces.emplace_back();
  for (std::size_t i = 0; i < n; ++i) {
    m.pieces[i].begin = m.bounds[i];
    m.pieces[i].end = m.bounds[i + 1];
  }

  if (!m.pool) {
    m.pool = take_row_pool(m.threads - 1);
    m.ahead = std::make_unique<HeapAhead>(m.large);
  }
  const std::size_t base = tokens.offset();
  const bool last = tokens.last_window();
  m.sources = state.filled.sources();
  if (m.masters_given != state.masters_given) {
    m.masters_given = state.masters_given;
    m.masters.clear();
    if (state.shared_masters.size() <= MAX_MASTERS_AHEAD) m.masters = state.shared_masters;
  }
  // The helpers look texts up in those remembered as the run began; the reading thread remembers the
  // new ones aside until they are done (the finish below, destroyed first).
  struct Thaw {
    RepeatedTexts& texts;
    ~Thaw() { texts.thaw(); }
  } thaw{state.texts};
  state.texts.freeze();
  const float default_row_height = sheet.default_row_height;
  m.pool->start(n, [&m, text, base, last, &texts = state.texts, &context, default_row_height](std::size_t i) {
    m.pieces[i].parse(text, base, last, m.sources, m.masters, texts, context, default_row_height);
  });
  struct Finish {
    RowPool& pool;
    ~Finish() { pool.finish(); }
  } finish{*m.pool};

  std::size_t stop = 0;
  const bool reader_parses = m.reader_parses();
  for (std::size_t i = 0; i < n; ++i) {
    m.pool->await(i, reader_parses);
    RowPiece& p = m.pieces[i];
    ReadyPiece& ready = p.ready;
    const auto store_start = std::chrono::steady_clock::now();
    std::uint32_t fixes_begin = 0, formulas_begin = 0;
    for (std::size_t k = 0; k < p.rows.size(); ++k) {
      ReadyPieceRow& made = ready.rows[k];
      if (made.ready) {
        store_ready_row(made, ready,
                        std::span<const ReadyTextFix>(ready.fixes.data() + fixes_begin, made.fixes_end - fixes_begin),
                        std::span<const ReadyFormula>(ready.formulas.data() + formulas_begin,
                                                      made.formulas_end - formulas_begin),
                        context, sheet, state);
      } else {
        const PreparedRow& row = p.rows[k];
        store_row(row.fields, std::span<CellFields>(p.parser.cells.data() + row.first, row.count), context,
                  sheet, state);
      }
      fixes_begin = made.fixes_end;
      formulas_begin = made.formulas_end;
    }
    if (m.stored) m.stored();
    m.ahead->grown();
    m.store_ns += std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - store_start).count());
    m.parse_ns += p.parse_ns;
    ++m.pieces_stored;
    stop = p.stop;
    if (!p.clean) break;
  }
  tokens.skip(stop);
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
