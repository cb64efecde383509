// Rows and cells of a worksheet, read one `row` element at a time as the parse reaches it: row
// records, cell values of every type, styles, pictures in cells, and normal, array, dynamic-array
// and shared formulas. A row is read straight from the part's tokens into the cell store; one whose
// markup holds anything else is built as an element and read from that, with the same result.
//
// Sections:
//   Array areas
//   Small readers
//   The row
//   Rows straight from the part's bytes
//   Runs of rows parsed on several threads
//   Rows made ready on the parsing threads
//   Row runs and their settings
//   Rows read one at a time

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
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

using core::Err;

using core::Value;

// ---- Array areas ----

namespace {

// The cells of an area other than its first: the rest of its first row, and the rows below.
struct Rect {
  std::uint32_t top, bottom, left, right;
};

// Rebuilding the answer for rows that go back costs the number of rectangles each time; past this
// much work in one part, rows that go back no longer lose their cached values.
constexpr std::uint64_t REBUILD_BUDGET = 50'000'000;

}  // namespace

// A sweep down the rows: the rectangles that cover the current row are counted per column in a
// Fenwick tree; those starting below wait in one heap, those covering in another until they end.
struct ArrayAreaIndex::Sweep {
  using Entry = std::pair<std::uint32_t, std::size_t>;  // (row, rectangle)
  using MinHeap = std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>>;

  std::vector<Rect> rects;
  std::vector<std::int32_t> counts = std::vector<std::int32_t>(core::COL_COUNT + 2, 0);
  MinHeap pending;  // by top row
  MinHeap active;   // by bottom row
  std::uint32_t row = 0;
  bool started = false;
  std::uint64_t budget = REBUILD_BUDGET;
  bool exhausted = false;

  void add_at(std::size_t col, std::int32_t delta) {
    for (std::size_t i = col + 1; i < counts.size(); i += i & (~i + 1)) counts[i] += delta;
  }
  std::int32_t count_at(std::size_t col) const {
    std::int32_t sum = 0;
    for (std::size_t i = col + 1; i > 0; i -= i & (~i + 1)) sum += counts[i];
    return sum;
  }
  void cover(const Rect& r, std::int32_t delta) {
    add_at(r.left, delta);
    add_at(std::size_t(r.right) + 1, -delta);
  }
  void activate(std::size_t i) {
    cover(rects[i], 1);
    active.emplace(rects[i].bottom, i);
  }
  // Files the rectangle against the current row.
  void place(std::size_t i) {
    const Rect& r = rects[i];
    if (r.top > row) {
      pending.emplace(r.top, i);
    } else if (r.bottom >= row) {
      activate(i);
    }
  }
  void advance(std::uint32_t to) {
    row = to;
    while (!active.empty() && active.top().first < to) {
      cover(rects[active.top().second], -1);
      active.pop();
    }
    while (!pending.empty() && pending.top().first <= to) {
      const std::size_t i = pending.top().second;
      pending.pop();
      if (rects[i].bottom >= to) activate(i);
    }
  }
  void rebuild(std::uint32_t to) {
    if (rects.size() > budget) {
      exhausted = true;
      return;
    }
    budget -= rects.size();
    // The counts hold the covering rectangles alone: taking those out clears them, for fewer than
    // a sixteenth of the columns' worth much sooner than clearing every column.
    if (active.size() * 32 < counts.size()) {
      for (; !active.empty(); active.pop()) cover(rects[active.top().second], -1);
    } else {
      std::fill(counts.begin(), counts.end(), 0);
    }
    pending = MinHeap();
    active = MinHeap();
    row = to;
    for (std::size_t i = 0; i < rects.size(); ++i) place(i);
  }
};

ArrayAreaIndex::ArrayAreaIndex() = default;
ArrayAreaIndex::~ArrayAreaIndex() = default;
ArrayAreaIndex::ArrayAreaIndex(ArrayAreaIndex&&) noexcept = default;
ArrayAreaIndex& ArrayAreaIndex::operator=(ArrayAreaIndex&&) noexcept = default;

void ArrayAreaIndex::add(const core::RangeRef& area) {
  if (area.start == area.end) return;
  if (!sweep_) sweep_ = std::make_unique<Sweep>();
  ++count_;
  Sweep& s = *sweep_;
  auto record = [&](Rect r) {
    s.rects.push_back(r);
    if (s.started) s.place(s.rects.size() - 1);
  };
  if (area.start.col < area.end.col) record(Rect{area.start.row, area.start.row, area.start.col + 1, area.end.col});
  if (area.start.row < area.end.row) record(Rect{area.start.row + 1, area.end.row, area.start.col, area.end.col});
}

bool ArrayAreaIndex::covers_follower(std::uint32_t row, std::uint32_t col) {
  if (!sweep_) return false;
  Sweep& s = *sweep_;
  if (s.exhausted) return false;
  if (!s.started) {
    s.started = true;
    s.row = row;
    for (std::size_t i = 0; i < s.rects.size(); ++i) s.place(i);
  } else if (row > s.row) {
    s.advance(row);
  } else if (row < s.row) {
    s.rebuild(row);
    if (s.exhausted) return false;
  }
  return s.count_at(col) > 0;
}

// ---- Small readers ----

namespace {

constexpr std::string_view NOTICE_NUMBER = "some numeric cells could not be read";
constexpr std::string_view NOTICE_DATE = "some date cells could not be read";
constexpr std::string_view NOTICE_SHARED_STRING = "some cells refer to missing shared strings";
constexpr std::string_view NOTICE_PICTURE_FORMULA =
    "formula-generated cell pictures were imported as static pictures; their formulas were not retained";
constexpr std::string_view NOTICE_METADATA =
    "some cells have unsupported or missing value metadata; kept their scalar fallback (cell pictures may be missing)";
constexpr std::string_view NOTICE_DATA_TABLE = "what-if data tables are not supported; kept their values";
constexpr std::string_view NOTICE_NO_MASTER = "a shared formula refers to a missing master cell; kept the cached value";

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// White space off both ends; the ASCII test first, since nearly every text has none.
std::string_view trim(std::string_view text) {
  if (text.empty() ||
      (!is_ascii_space(text.front()) && !is_ascii_space(text.back()) &&
       static_cast<unsigned char>(text.front()) < 0x80 && static_cast<unsigned char>(text.back()) < 0x80)) {
    return text;
  }
  return core::trim_white_space(text);
}

std::optional<double> read_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ptr != text.data() + text.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    value = std::strtod(std::string(text).c_str(), nullptr);  // underflow reads as the nearest value
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value == 0 ? 0.0 : value;
}


std::optional<std::int64_t> read_signed(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> read_date_part(std::string_view text, bool date1904) {
  // Three signed integers joined by "-": the separator is the first "-" after at least one
  // character, so a sign in front of a number stays with it.
  std::int64_t parts[3];
  for (int i = 0; i < 3; ++i) {
    std::size_t end = text.size();
    if (i < 2) {
      end = text.find('-', 1);
      if (end == std::string_view::npos) return std::nullopt;
    }
    const auto n = read_signed(text.substr(0, end));
    if (!n) return std::nullopt;
    parts[i] = *n;
    text = i < 2 ? text.substr(end + 1) : std::string_view();
  }
  if (parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[2] > 31) return std::nullopt;
  return core::date_to_serial(date1904, parts[0], parts[1], parts[2]);
}

std::optional<double> read_time_part(std::string_view text) {
  text = text.substr(0, text.find('+'));
  double fields[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    const auto v = core::read_decimal(field);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    fields[i] = *v;
    if (colon == std::string_view::npos) {
      text = {};
      break;
    }
    text = text.substr(colon + 1);
    if (i == 2) return std::nullopt;  // a fourth field
  }
  const double h = fields[0], m = fields[1], s = fields[2];
  if (!(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 61)) return std::nullopt;
  return (h * 3600 + m * 60 + s) / 86400;
}

// Whether the text holds "_xlpm." in any letter case.
bool mentions_parameter_prefix(std::string_view text) {
  for (std::size_t i = text.find('_'); i != std::string_view::npos; i = text.find('_', i + 1)) {
    if (text.size() - i >= 6 && core::equals_ascii_nocase(text.substr(i, 6), "_xlpm.")) return true;
  }
  return false;
}

bool has_parameter_prefix(std::string_view name) {
  return name.size() >= 6 && core::equals_ascii_nocase(name.substr(0, 6), "_xlpm.");
}

formula::ExprPtr strip_parameter_prefixes(const formula::ExprPtr& tree) {
  return formula::rewrite_expr(tree, [](const formula::ExprPtr& node) -> formula::ExprPtr {
    if (const auto* name = node->as<formula::Expr::Name>(); name != nullptr && has_parameter_prefix(name->name)) {
      return formula::make_name(name->name.substr(6));
    }
    if (const auto* call = node->as<formula::Expr::Call>(); call != nullptr && has_parameter_prefix(call->name)) {
      return formula::make_call(call->name.substr(6), call->args);
    }
    return node;
  });
}

model::SharedFormula with_array(model::Formula formula, std::optional<core::RangeRef> array) {
  formula.array = array;
  return model::share_formula(std::move(formula));
}

}  // namespace

model::Formula formula_from_file_text(std::string_view raw) {
  // Characters XML cannot hold (a carriage return in a string literal) come as _xHHHH_ escapes.
  const std::string decoded = raw.find("_x") != std::string_view::npos ? unescape_ooxml_text(std::string(raw)) : std::string();
  std::string_view text = decoded.empty() ? raw : std::string_view(decoded);
  // The file-to-engine conversion drops one "=", and the stored formula another.
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  auto parsed = formula::parse_formula(text);
  if (!parsed) {
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    return model::Formula{std::string(text), std::nullopt, nullptr};
  }
  formula::ExprPtr tree = std::move(*parsed);
  if (mentions_parameter_prefix(text)) {
    formula::ExprPtr stripped = strip_parameter_prefixes(tree);
    if (stripped != tree) return model::formula_from_text(formula::print_formula_a1(*stripped));
  }
  return model::formula_from_expr(std::move(tree));
}

std::optional<double> parse_iso_datetime(std::string_view text, bool date1904) {
  while (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
  std::string_view date, time;
  const std::size_t t = text.find('T');
  if (t != std::string_view::npos) {
    date = text.substr(0, t);
    time = text.substr(t + 1);
    const auto serial = read_date_part(date, date1904);
    const auto fraction = read_time_part(time);
    if (!serial || !fraction) return std::nullopt;
    return *serial + *fraction;
  }
  if (text.find(':') != std::string_view::npos) return read_time_part(text);
  return read_date_part(text, date1904);
}

// ---- The row ----

namespace {

// What the reader takes from a `row` element and its cells, as views of the element tree or of the
// part's bytes: the first attribute of each name, and the first child of each name.
struct RowFields {
  std::optional<std::string_view> r, ht, custom_height, hidden, collapsed, outline_level, custom_format, s;
};

enum class Ahead : std::uint8_t { Unknown, Read, Unreadable };

// A cell's `t`, and its formula's `t`, as the reader tells them apart: any other value reads as the
// default (a number; an ordinary formula).
enum class CellKind : std::uint8_t { Unknown, Number, SharedString, InlineString, Text, Bool, Date, Error };
enum class FormulaKind : std::uint8_t { Unknown, Normal, Array, Shared, DataTable };

CellKind cell_kind(std::optional<std::string_view> t) {
  if (!t) return CellKind::Number;
  const std::string_view type = *t;
  if (type.size() == 1) {
    switch (type[0]) {
      case 's': return CellKind::SharedString;
      case 'b': return CellKind::Bool;
      case 'd': return CellKind::Date;
      case 'e': return CellKind::Error;
      default: return CellKind::Number;
    }
  }
  if (type == "inlineStr") return CellKind::InlineString;
  if (type == "str") return CellKind::Text;
  return CellKind::Number;
}

FormulaKind formula_kind(std::optional<std::string_view> t) {
  if (!t) return FormulaKind::Normal;
  if (*t == "array") return FormulaKind::Array;
  if (*t == "shared") return FormulaKind::Shared;
  if (*t == "dataTable") return FormulaKind::DataTable;
  return FormulaKind::Normal;
}

struct CellFields {
  // What the storing thread reads of most cells comes first, in few cache lines: the cells of a run
  // are parsed on other threads.
  //
  // `t` and the formula's `t` told apart, by the thread that parsed the row (else when stored).
  CellKind kind = CellKind::Unknown;
  FormulaKind f_kind = FormulaKind::Unknown;
  // Read ahead by the thread that parsed the row, when it is not the one storing it: the position
  // `r` gives, and the number or the shared-string index `v` gives for the type in `t`.
  Ahead at_ahead = Ahead::Unknown;
  Ahead value_ahead = Ahead::Unknown;
  // For the text of an `is` (without _xHHHH_ escapes): Read when `text` is its value, the text
  // remembered equal to it as the run began or (a long text, or none remembered any longer) a value
  // of its own; Unreadable when no text was remembered equal to it then, `text_hash` its hash.
  Ahead text_ahead = Ahead::Unknown;
  // Whether the formula's text is its column's last remembered formula (`fill_source`, as the run
  // began) moved to the cell: Read when it is, Unreadable when it is not.
  Ahead fill_ahead = Ahead::Unknown;
  bool xf_ahead = false;  // `xf` is the format record `s` names
  bool has_f = false;
  core::CellRef at;
  std::optional<std::uint32_t> xf;
  double number = 0;
  std::uint64_t index = 0;
  Value text;
  std::optional<std::string_view> t, v, vm, cm;  // v: the text of `v`
  std::optional<std::string_view> r, s;
  const XmlElement* is = nullptr;           // `is` as an element
  std::optional<std::string_view> is_text;  // or `is` holding at most one `t`: that `t`'s text
  std::size_t text_hash = 0;
  std::string_view f_text;
  std::optional<std::string_view> f_t, f_ref, f_si;
  const model::FilledFormulas::Source* fill_source = nullptr;
  // For a formula of the ordinary kind that is Read: the group member it is while `fill_source`
  // stays its column's last, built on the parsing thread. For a shared-formula follower of a master
  // known as the run began: its member of that master's group (or that master's own formula), built
  // on the parsing thread, and its answer while that master stays its index's.
  model::SharedFormula fill_formula;
  // For a formula of the ordinary kind that is Unreadable, or whose column had no formula to test it
  // against: its text's own parse, made on the parsing thread, which the storing thread takes where
  // filled_at finds no member.
  model::SharedFormula parsed_formula;

  // Every field as a new record has it, each set in place: for a record of this size, reset for each
  // cell read, much cheaper than making a new one and moving it in.
  void reset() {
    kind = CellKind::Unknown;
    f_kind = FormulaKind::Unknown;
    at_ahead = value_ahead = text_ahead = fill_ahead = Ahead::Unknown;
    xf_ahead = has_f = false;
    at = core::CellRef{};
    xf.reset();
    number = 0;
    index = 0;
    if (!text.is_empty()) text = Value();
    t.reset();
    v.reset();
    vm.reset();
    cm.reset();
    r.reset();
    s.reset();
    is = nullptr;
    is_text.reset();
    text_hash = 0;
    f_text = {};
    f_t.reset();
    f_ref.reset();
    f_si.reset();
    fill_source = nullptr;
    fill_formula.reset();
    parsed_formula.reset();
  }
};
// reset() sets each field: a field added is to be added there too.
static_assert(sizeof(void*) != 8 || sizeof(CellFields) == 360, "CellFields::reset() sets every field");

std::optional<std::uint32_t> value_u32(std::optional<std::string_view> v) {
  return v ? xml_value_u32(*v) : std::nullopt;
}
bool value_true(std::optional<std::string_view> v) { return v && xml_value_bool(*v) == std::optional<bool>(true); }

// A text cell's value, shared with an earlier cell of the same short text.
Value repeated_text(std::string_view text, RowReadState& state) { return state.texts.text_value(text); }

// The same for text still holding _xHHHH_ escapes.
Value repeated_escaped_text(std::string_view text, RowReadState& state) {
  if (text.find("_x") == std::string_view::npos) return repeated_text(text, state);
  return repeated_text(unescape_ooxml_text(std::string(text)), state);
}

Value cell_value(CellFields& c, XlsxReadContext& context, RowReadState& state) {
  const CellKind kind = c.kind != CellKind::Unknown ? c.kind : cell_kind(c.t);
  if (kind == CellKind::InlineString) {
    if (c.text_ahead == Ahead::Read) return std::move(c.text);
    if (c.text_ahead == Ahead::Unreadable) return state.texts.text_value(*c.is_text, c.text_hash, true);
    if (c.is != nullptr) return repeated_text(string_item_text(*c.is), state);
    if (c.is_text) return repeated_escaped_text(*c.is_text, state);
    if (!c.v) return Value();
    return repeated_escaped_text(*c.v, state);
  }
  if (!c.v) return Value();
  if (kind == CellKind::Number && c.value_ahead == Ahead::Read) return Value::number(c.number);
  if (kind == CellKind::Text) return core::text_value_owned(unescape_ooxml_text(std::string(*c.v)));
  const std::string_view text = trim(*c.v);
  if (kind == CellKind::Bool) return Value::boolean(text == "true" || text == "TRUE" || text == "1");
  if (kind == CellKind::Date) {
    if (text.empty()) return Value();
    const auto serial = parse_iso_datetime(text, context.date1904);
    if (!serial) {
      push_warning_str(context.warnings, NOTICE_DATE);
      return Value();
    }
    if (!std::isfinite(*serial)) return Value::error(core::ErrorKind::Num);
    return Value::number(*serial);
  }
  if (kind == CellKind::Error) return Value::error(core::parse_error_literal(text).value_or(core::ErrorKind::Value));
  if (kind == CellKind::SharedString) {
    if (c.value_ahead != Ahead::Unknown) {
      if (c.value_ahead == Ahead::Unreadable) return Value();
      if (c.index >= context.shared_strings.size()) {
        push_warning_str(context.warnings, NOTICE_SHARED_STRING);
        return Value();
      }
      return Value::text(context.shared_strings[c.index]);
    }
    const auto index = unsigned_decimal(text);
    if (!index) return Value();
    if (*index >= context.shared_strings.size()) {
      push_warning_str(context.warnings, NOTICE_SHARED_STRING);
      return Value();
    }
    return Value::text(context.shared_strings[*index]);
  }
  if (text.empty()) return Value();
  if (c.value_ahead == Ahead::Unknown) {
    if (const auto number = read_number(text)) return Value::number(*number);
  }
  push_warning_str(context.warnings, NOTICE_NUMBER);
  return Value();
}

// A cell's `r` in the form writers give it, one to three capital letters and one to seven digits, as
// parse_cell_ref_prefix reads it with nothing after; false for any other text, which that reads.
inline bool plain_cell_ref(std::string_view r, core::CellRef& at) {
  const std::size_t n = r.size();
  std::size_t i = 0;
  std::uint32_t col = 0;
  for (; i < n && i < 3 && r[i] >= 'A' && r[i] <= 'Z'; ++i) col = col * 26 + std::uint32_t(r[i] - 'A' + 1);
  if (i == 0 || i == n || n - i > 7) return false;
  std::uint32_t row = 0;
  for (; i < n; ++i) {
    if (r[i] < '0' || r[i] > '9') return false;
    row = row * 10 + std::uint32_t(r[i] - '0');
  }
  if (row < 1 || row > core::ROW_COUNT || col > core::COL_COUNT) return false;
  at = core::CellRef{row - 1, col - 1};
  return true;
}

// xml_value_u32 of the value, one to nine digits (a format record's index) read directly.
inline std::optional<std::uint32_t> plain_value_u32(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  const std::string_view v = *value;
  if (v.empty() || v.size() > 9) return xml_value_u32(v);
  std::uint32_t out = 0;
  for (const char ch : v) {
    if (ch < '0' || ch > '9') return xml_value_u32(v);
    out = out * 10 + std::uint32_t(ch - '0');
  }
  return out;
}

// What cell_value and store_row read from the cell's own fields alone, worked out ahead, with the
// texts of `is` looked up in `texts` (frozen while the run is read).
void read_ahead(CellFields& c, const RepeatedTexts& texts) {
  if (c.r && plain_cell_ref(*c.r, c.at)) {
    c.at_ahead = Ahead::Read;
  } else if (c.r) {
    const auto prefix = core::parse_cell_ref_prefix(*c.r);
    if (!prefix || !prefix->rest.empty()) {
      c.at_ahead = Ahead::Unreadable;
    } else {
      c.at_ahead = Ahead::Read;
      c.at = core::CellRef{prefix->row, prefix->col};
    }
  }
  c.xf = plain_value_u32(c.s);
  c.xf_ahead = true;
  c.kind = cell_kind(c.t);
  if (c.has_f) c.f_kind = formula_kind(c.f_t);
  if (c.kind == CellKind::InlineString && c.is == nullptr && c.is_text && c.is_text->find("_x") == std::string_view::npos) {
    const std::string_view text = *c.is_text;
    if (text.size() > MAX_REPEATED_TEXT_BYTES) {
      c.text = core::text_value_owned(std::string(text));
      c.text_ahead = Ahead::Read;
      return;
    }
    c.text_hash = RepeatedTexts::hash(text);
    if (const core::SharedText* known = texts.find(text, c.text_hash)) {
      c.text = Value::text(*known);
      c.text_ahead = Ahead::Read;
    } else if (texts.full()) {  // nothing is remembered while the run is stored either
      c.text = core::text_value_owned(std::string(text));
      c.text_ahead = Ahead::Read;
    } else {
      c.text_ahead = Ahead::Unreadable;
    }
    return;
  }
  if (!c.v) return;
  if (c.kind != CellKind::Number && c.kind != CellKind::SharedString) return;
  const std::string_view text = trim(*c.v);
  if (c.kind == CellKind::SharedString) {
    const auto index = unsigned_decimal(text);
    c.value_ahead = index ? Ahead::Read : Ahead::Unreadable;
    c.index = index.value_or(0);
    return;
  }
  if (text.empty()) return;
  const auto number = read_number(text);
  c.value_ahead = number ? Ahead::Read : Ahead::Unreadable;
  c.number = number.value_or(0);
}

// A shared formula's tree moved to a follower, printed (from the master's printer with gaps when it
// has one); false when the move takes a reference off the grid.
bool print_moved(const SharedMaster& master, std::string& printed, std::int64_t rows, std::int64_t cols) {
  if (master.printer) return master.printer->print(printed, rows, cols);
  return formula::print_formula_shifted(*master.tree, printed, rows, cols);
}

// The cell's picture when its `vm` names one; a `vm` that names none leaves a notice.
model::SharedCellPicture cell_picture(const CellFields& c, XlsxReadContext& context) {
  const auto vm = c.vm;
  if (!vm || *vm == "0") return nullptr;
  const auto n = unsigned_decimal(trim(*vm));
  if (n && *n >= 1 && *n <= context.cell_pictures.size() && context.cell_pictures[*n - 1]) {
    return context.cell_pictures[*n - 1];
  }
  push_warning_str(context.warnings, NOTICE_METADATA);
  return nullptr;
}

// The formulas made ahead on the parsing thread are moved out of the cell's fields, which are reset
// there for the next piece.
model::SharedFormula cell_formula(CellFields& c, std::uint32_t row, std::uint32_t col,
                                  const std::string& sheet_name, XlsxReadContext& context, RowReadState& state) {
  const FormulaKind type = c.f_kind != FormulaKind::Unknown ? c.f_kind : formula_kind(c.f_t);
  // A member made on the parsing thread (of a text that is not empty) while its column's formula
  // continues: neither its text nor the member is looked at here, as the storing thread would find
  // neither in its cache.
  if (type == FormulaKind::Normal && c.fill_formula && state.filled.continue_with(*c.fill_source, row, col)) {
    return std::move(c.fill_formula);
  }
  const std::string_view text = trim(c.f_text);
  if (type == FormulaKind::Array) {
    if (text.empty()) return nullptr;
    core::RangeRef range = core::RangeRef::single(core::CellRef{row, col});
    if (c.f_ref) {
      if (const auto parsed = core::parse_a1(*c.f_ref)) range = *parsed;
    }
    if (range.start != range.end) state.array_ranges.add(range);
    const bool dynamic = c.cm.has_value();
    return with_array(formula_from_file_text(text), dynamic ? std::nullopt : std::optional<core::RangeRef>(range));
  }
  if (type == FormulaKind::Shared) {
    const auto si = value_u32(c.f_si);
    if (!si) return nullptr;
    if (!text.empty()) {
      model::SharedFormula formula = model::share_formula(formula_from_file_text(text));
      std::shared_ptr<const formula::ShiftedPrinter> printer;
      if (formula->tree) printer = std::make_shared<const formula::ShiftedPrinter>(*formula->tree);
      state.shared_masters.insert_or_assign(*si,
                                            SharedMaster{formula->tree, formula->text, row, col, formula, std::move(printer)});
      ++state.masters_given;
      return formula;
    }
    const auto it = state.shared_masters.find(*si);
    if (it == state.shared_masters.end()) {
      push_warning_str(context.warnings, NOTICE_NO_MASTER);
      return nullptr;
    }
    const SharedMaster& master = it->second;
    if (!master.tree) return master.formula;
    if (state.shared_text + master.text.size() > MAX_SHARED_FORMULA_TEXT) {
      push_warning(context.warnings, "sheet \"" + sheet_name +
                                         "\": shared formulas past 64 MiB of formula text were "
                                         "not expanded; kept their cached values");
      return nullptr;
    }
    const std::int64_t rows = std::int64_t(row) - std::int64_t(master.row);
    const std::int64_t cols = std::int64_t(col) - std::int64_t(master.col);
    if (c.fill_formula && c.at.row == row && c.at.col == col) {
      if (c.fill_formula == master.formula) return master.formula;
      // The master's tree is its own parse: a member of it with the cell's displacement is this one.
      if (c.fill_formula->tree == master.tree && c.fill_formula->shift_rows == rows && c.fill_formula->shift_cols == cols) {
        state.shared_text += c.fill_formula->text.size();
        return std::move(c.fill_formula);
      }
    }
    // A follower that stays on the grid is a member of its master's fill group: the master's tree
    // with the follower's displacement, and only the moved text printed.
    std::string printed;
    if (print_moved(master, printed, rows, cols)) {
      if (printed == master.text) return master.formula;
      state.shared_text += printed.size();
      model::Formula member{std::move(printed), std::nullopt, master.tree};
      member.shift_rows = static_cast<std::int32_t>(rows);
      member.shift_cols = static_cast<std::int32_t>(cols);
      return model::share_formula(std::move(member));
    }
    formula::ExprPtr moved = formula::shift_references(master.tree, rows, cols);
    model::Formula formula = model::formula_from_expr(std::move(moved));
    // Past this much text a follower keeps only its text, and its tree is parsed when it is needed.
    if (state.shared_text > MAX_SHARED_TREE_TEXT) formula.tree = nullptr;
    state.shared_text += formula.text.size();
    return model::share_formula(std::move(formula));
  }
  if (type == FormulaKind::DataTable) {
    push_warning_str(context.warnings, NOTICE_DATA_TABLE);
    return nullptr;
  }
  if (text.empty()) return nullptr;
  std::optional<model::Formula> formula =
      c.fill_source != nullptr ? state.filled.filled_at(text, row, col, *c.fill_source, c.fill_ahead == Ahead::Read)
                               : state.filled.filled_at(text, row, col);
  // No member of the column's last formula: the text's own parse, made on the parsing thread if it was.
  if (!formula && c.parsed_formula) {
    state.filled.remember(*c.parsed_formula, row, col);
    return std::move(c.parsed_formula);
  }
  if (!formula) formula = formula_from_file_text(text);
  state.filled.remember(*formula, row, col);
  return model::share_formula(std::move(*formula));
}

// What a row's own fields give of its record: the row's record, and whether it is kept (anything
// in it other than the defaults).
struct RowHead {
  model::LineInfo info;
  bool keep = false;
};

RowHead row_head(const RowFields& row, const XlsxReadContext& context, float default_row_height) {
  RowHead head;
  model::LineInfo& info = head.info;
  if (const auto ht = row.ht ? xml_value_f64(*row.ht) : std::nullopt) {
    const float px = *ht <= 0 ? 0.0f : static_cast<float>(std::min(*ht, 409.5) * 4.0 / 3.0);
    if (value_true(row.custom_height)) {
      info.size = px;
      info.custom = true;
    } else if (std::fabs(px - default_row_height) > 0.5f) {
      info.size = px;
    }
  }
  info.hidden = value_true(row.hidden);
  info.collapsed = value_true(row.collapsed);
  info.outline = static_cast<std::uint8_t>(std::min<std::uint32_t>(value_u32(row.outline_level).value_or(0), 7));
  head.keep = info.hidden || info.collapsed || info.outline != 0 || info.size || info.custom;
  if (value_true(row.custom_format)) {
    if (const auto s = value_u32(row.s)) {
      info.style = style_for_xf(context, *s);
      head.keep = true;
    }
  }
  return head;
}

// The index of the row a `row` element is, from its number or the row after the one before; none
// for a row outside the grid, which is counted as dropped.
std::optional<std::uint32_t> next_row_index(const RowFields& row, RowReadState& state) {
  ++state.rows_seen;
  std::uint32_t index = state.next_row;
  if (const auto r = value_u32(row.r)) {
    if (*r < 1 || *r > core::ROW_COUNT) {
      ++state.dropped;
      return std::nullopt;
    }
    index = *r - 1;
  } else if (index >= core::ROW_COUNT) {
    ++state.dropped;
    return std::nullopt;
  }
  state.next_row = index + 1;
  return index;
}

// One row into the sheet, however its fields were read.
void store_row(const RowFields& row, std::span<CellFields> cells, XlsxReadContext& context,
               model::Sheet& sheet, RowReadState& state) {
  const std::optional<std::uint32_t> at = next_row_index(row, state);
  if (!at) return;
  const std::uint32_t index = *at;

  const RowHead head = row_head(row, context, sheet.default_row_height);
  if (head.keep) sheet.rows.insert_or_assign(index, head.info);

  // The row's cells go into the store together, so the row is allocated once; a cell of another row,
  // one that goes back, a blank one and a picture put what is pending first, keeping the order of writes.
  thread_local std::vector<model::RowCells::Slot> pending;
  pending.clear();
  const auto flush = [&] { model::store_set_row_cells(sheet.cells, index, pending); };

  std::uint32_t column = 0;
  for (CellFields& c : cells) {
    core::CellRef at{index, column};
    if (c.at_ahead == Ahead::Read) {
      at = c.at;
    } else if (c.at_ahead == Ahead::Unreadable) {
      ++state.dropped;
      continue;
    } else if (c.r) {
      const auto prefix = core::parse_cell_ref_prefix(*c.r);
      if (!prefix || !prefix->rest.empty()) {
        ++state.dropped;
        continue;
      }
      at = core::CellRef{prefix->row, prefix->col};
    } else if (column >= core::COL_COUNT) {
      ++state.dropped;
      continue;
    }

    std::uint32_t style = 0;
    if (const auto s = c.xf_ahead ? c.xf : value_u32(c.s)) style = style_for_xf(context, *s);

    if (model::SharedCellPicture picture = cell_picture(c, context)) {
      flush();
      model::put_cell_picture(sheet, at.row, at.col, std::move(picture));
      model::set_cell_style(sheet, at.row, at.col, style);
      if (c.has_f) push_warning_str(context.warnings, NOTICE_PICTURE_FORMULA);
      column = at.col + 1;
      continue;
    }

    model::Cell cell;
    cell.style = style;
    cell.value = cell_value(c, context, state);
    if (c.has_f) cell.formula = cell_formula(c, at.row, at.col, sheet.name, context, state);
    // Written for implicit intersection: neither an array formula nor carrying the dynamic-array mark.
    // Only a formula of the array kind has an area, so the others' records need not be looked at.
    if (cell.formula && !c.cm &&
        ((c.f_kind != FormulaKind::Unknown ? c.f_kind : formula_kind(c.f_t)) != FormulaKind::Array ||
         !cell.formula->array)) {
      context.legacy_formulas.push_back(at);
    }
    if (!cell.formula && !state.array_ranges.empty() && state.array_ranges.covers_follower(at.row, at.col)) {
      cell.value = Value();
    }
    if (at.row == index && !model::is_blank_cell(cell) && (pending.empty() || pending.back().first < at.col)) {
      pending.emplace_back(at.col, std::move(cell));
    } else {
      flush();
      model::store_set_cell(sheet.cells, at.row, at.col, std::move(cell));
    }
    column = at.col + 1;
  }
  flush();
}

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

// ---- Rows read one at a time ----

void read_row(const XmlElement& row, XlsxReadContext& context, model::Sheet& sheet, RowReadState& state) {
  RowFields fields;
  fields.r = xml_attr(row, "r");
  fields.ht = xml_attr(row, "ht");
  fields.custom_height = xml_attr(row, "customHeight");
  fields.hidden = xml_attr(row, "hidden");
  fields.collapsed = xml_attr(row, "collapsed");
  fields.outline_level = xml_attr(row, "outlineLevel");
  fields.custom_format = xml_attr(row, "customFormat");
  fields.s = xml_attr(row, "s");
  std::vector<CellFields> cells;
  cells.reserve(row.children.size());
  for (const XmlElement& c : row.children) {
    if (c.name != "c") continue;
    CellFields& cell = cells.emplace_back();
    cell.r = xml_attr(c, "r");
    cell.s = xml_attr(c, "s");
    cell.t = xml_attr(c, "t");
    cell.vm = xml_attr(c, "vm");
    cell.cm = xml_attr(c, "cm");
    if (const XmlElement* v = xml_child(c, "v")) cell.v = v->text;
    cell.is = xml_child(c, "is");
    if (const XmlElement* f = xml_child(c, "f")) {
      cell.has_f = true;
      cell.f_text = f->text;
      cell.f_t = xml_attr(*f, "t");
      cell.f_ref = xml_attr(*f, "ref");
      cell.f_si = xml_attr(*f, "si");
    }
  }
  store_row(fields, cells, context, sheet, state);
}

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
