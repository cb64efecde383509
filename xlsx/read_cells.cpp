// Rows and cells of a worksheet, read one `row` element at a time as the parse reaches it: row
// records, cell values of every type, styles, pictures in cells, and normal, array, dynamic-array
// and shared formulas. A row whose markup holds anything but the plain forms is built as an element
// and read here; the others are read straight from the part's tokens (xlsx/read_cells_tokens.cpp),
// into the same fields, with the same result.
//
// Sections:
//   Array areas
//   Small readers
//   The row
//   Rows read one at a time

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/read_cells_parts.hpp"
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

}  // namespace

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

namespace {

// The powers of ten a double holds exactly, to the fifteen digits of plain_decimal.
constexpr std::array<double, 16> READ_CELLS_EXACT_TENS{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A decimal in the form writers give most numbers, an optional "-", digits and an optional point
// with digits after it, fifteen digits at most: its digits as a whole number and the power of ten
// are both exact, so one division gives the nearest double, as from_chars does. False for any other
// text.
inline bool plain_decimal(std::string_view text, double& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  std::size_t count = 0, before_point = 0;
  bool point = false;
  for (; p != end; ++p) {
    const char ch = *p;
    if (ch >= '0' && ch <= '9') {
      if (++count > 15) return false;
      digits = digits * 10 + std::uint64_t(ch - '0');
    } else if (ch == '.' && !point) {
      point = true;
      before_point = count;
    } else {
      return false;
    }
  }
  if (count == 0 || (point && (before_point == 0 || before_point == count))) return false;
  double value = double(digits);
  if (point) value /= READ_CELLS_EXACT_TENS[count - before_point];
  out = negative ? -value : value;
  return true;
}

std::optional<double> read_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (double plain = 0; plain_decimal(text, plain)) return plain == 0 ? 0.0 : plain;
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
  // A calendar year: the DATE function's rule of adding 1,900 to a smaller year is not the file's.
  if (parts[0] < (date1904 ? 1904 : 1900)) return std::nullopt;
  return core::date_to_serial(date1904, parts[0], parts[1], parts[2]);
}

// Whether the text is a date (with or without its time) in a year before the date system begins.
bool iso_year_before_epoch(std::string_view text, bool date1904) {
  const std::size_t dash = text.size() > 1 ? text.find('-', 1) : std::string_view::npos;
  if (dash == std::string_view::npos) return false;
  const auto year = read_signed(text.substr(0, dash));
  return year && *year < (date1904 ? 1904 : 1900);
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

}  // namespace

std::optional<std::uint32_t> value_u32(std::optional<std::string_view> v) {
  return v ? xml_value_u32(*v) : std::nullopt;
}

namespace {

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
      // A date the workbook's calendar cannot hold stays as the file wrote it.
      if (iso_year_before_epoch(text, context.date1904)) return core::text_value_owned(std::string(text));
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

// xml_value_u32 of the value into `out`, one to nine digits (a format record's index) read directly.
// Set in place: an optional made and returned here was put together through the stack, and read back
// whole before its two parts were written (a stall of the store's forwarding on every cell).
inline void plain_value_u32(std::optional<std::string_view> value, std::optional<std::uint32_t>& out) {
  if (!value) {
    out.reset();
    return;
  }
  const std::string_view v = *value;
  if (v.empty() || v.size() > 9) {
    out = xml_value_u32(v);
    return;
  }
  std::uint32_t n = 0;
  for (const char ch : v) {
    if (ch < '0' || ch > '9') {
      out = xml_value_u32(v);
      return;
    }
    n = n * 10 + std::uint32_t(ch - '0');
  }
  out.emplace(n);
}

}  // namespace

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
  plain_value_u32(c.s, c.xf);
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

namespace {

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

}  // namespace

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

}  // namespace quorvel::xlsx
