// The classic chart part writer: one c:chartSpace per chart, its plot groups by kind (combination
// charts split into bar, line and secondary groups), axes, titles and legend; the c:ser elements
// with their data references, caches and literal lists; and trendlines.
//
// Everything is appended to one text buffer without indentation.
//
// Sections:
//   Small elements and literals
//   Plot groups and axis layouts
//   Colours and the sheets' used ranges
//   Cached values
//   Trend lines and series
//   Plot groups, titles and axes written
//   The chart part

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "formula/parser.hpp"
#include "model/color.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace chart_write {

using model::ChartKind;

// ---- Small elements and literals ----

// `<c:NAME val="VALUE"/>`
void chart_val(std::string& out, std::string_view name, std::string_view value) {
  // The value goes in without escaping, so callers pass fixed words or formatted numbers. Free
  // text from the model takes append_escaped_xml_text instead.
  out += "<c:";
  out += name;
  out += " val=\"";
  out += value;
  out += "\"/>";
}
void chart_val_u64(std::string& out, std::string_view name, std::uint64_t value) {
  out += "<c:";
  out += name;
  out += " val=\"";
  append_u64(out, value);
  out += "\"/>";
}

// A plain decimal number in the literal-list sense: optional sign, digits, point and exponent, or
// the words for infinity and not-a-number. Hexadecimal forms do not read.
std::optional<double> literal_number(std::string_view text) {
  text = core::trim_white_space(text);
  if (text.empty()) return std::nullopt;
  std::string_view body = text;
  bool negative = false;
  // std::from_chars takes a leading minus but refuses a plus, so the sign is read by hand and put
  // back on return: "+2.5" gives 2.5 and "-2.5" gives -2.5.
  if (body.front() == '+' || body.front() == '-') {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // A second sign is refused here. Without this test "+-5" would pass, because from_chars would
  // read the remaining "-5" by itself.
  if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  double value = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // The whole body must be used up. "0x1F" stops after its 0 and "12 kg" after its 12, so neither
  // is a number; a value too large for a double, such as 1e999, fails through the error code.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size()) return std::nullopt;
  return negative ? -value : value;
}

// The text between all leading "{" and all trailing "}".
std::string_view literal_body(std::string_view text) {
  while (!text.empty() && (text.front() == '{' || text.front() == '}')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '{' || text.back() == '}')) text.remove_suffix(1);
  // Either loop takes both kinds of brace, so "{1,2}" gives 1,2 and "{}" gives an empty view. The
  // result points into the caller's text and lives no longer than that text.
  return text;
}

// Items of a text literal: separated by "," or ";" outside double quotes, "" inside quotes one quote.
std::vector<std::string> text_literal_items(std::string_view body) {
  // For a, "b,c" ;"d""e" the items are a, then b,c and then d"e. An empty body still gives one
  // empty item, because the last item is closed without a separator; write_text_data therefore
  // tests for a blank body before calling.
  std::vector<std::string> items;
  std::string item;
  bool quoted = false;      // inside a quoted stretch
  bool had_quote = false;   // the item held a quote
  std::size_t keep = 0;     // bytes of `item` to keep when trailing white space after a quote is dropped
  const auto finish = [&] {
    // An item that held quotes is cut at `keep` and not trimmed, since blanks inside the quotes
    // belong to the text: " x " in quotes keeps both blanks. An unquoted item loses its blanks at
    // both ends.
    if (had_quote) {
      item.resize(keep);
    } else {
      item = std::string(core::trim_white_space(item));
    }
    items.push_back(std::move(item));
    // A moved-from string is valid but its content is unspecified, so it is cleared before the
    // next item is gathered in it.
    item.clear();
    had_quote = false;
    keep = 0;
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (quoted) {
      if (c == '"') {
        // A doubled quote stands for one quote character. The extra step over the second one keeps
        // it from being read as the end of the quoted stretch.
        if (i + 1 < body.size() && body[i + 1] == '"') {
          item.push_back('"');
          ++i;
        } else {
          quoted = false;
          keep = item.size();
        }
      } else {
        item.push_back(c);
      }
      continue;
    }
    if (c == ',' || c == ';') {
      finish();
      continue;
    }
    if (c == '"') {
      // Trimming is for the first quote of an item alone. At a later one the buffer already holds
      // quoted text, whose own blanks would be lost.
      if (!had_quote) {
        // White space before the opening quote is dropped.
        item = std::string(core::trim_white_space(item));
        if (!item.empty()) {
          // Text before the quote stays part of the item.
        }
      }
      had_quote = true;
      quoted = true;
      continue;
    }
    item.push_back(c);
    // Text after a closing quote joins the item, and `keep` moves up with its last non-blank byte.
    // For "a" followed by a blank, b and a blank, `keep` goes from 1 to 3 and the item becomes a
    // b.
    if (had_quote && !(c == ' ' || c == '\t' || c == '\r' || c == '\n')) keep = item.size();
  }
  // A quote left open runs to the end of the body. Without this line `keep` would still have its
  // older value, and the item "abc with no closing quote would be cut to nothing.
  if (quoted) keep = item.size();
  // The last item has no separator after it, so it is closed here. A body ending in a comma thus
  // gives a final empty item: "a," has two.
  finish();
  return items;
}

bool is_reference(std::string_view text) {
  // The root of the parsed tree decides. A formula that merely contains a reference, such as a sum
  // of two cells, has another node at its root and gives false, as does text that does not parse.
  auto tree = formula::parse_formula(text);
  return tree && *tree && (*tree)->is<formula::Expr::Ref>();
}

std::string name_text(std::string_view name) {
  const std::string_view trimmed = core::trim_white_space(name);
  // The length test keeps a lone quote mark from counting as both the opening and the closing one.
  // Quotes come off as a pair or not at all, and a name without the pair is returned as given,
  // outer blanks included.
  if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"') {
    return std::string(trimmed.substr(1, trimmed.size() - 2));
  }
  return std::string(name);
}

// The text a cached point shows.
std::string cached_text(const core::Value& value) {
  // Errors are taken out first so that a cached error shows its literal. A value that has no text
  // form gives an empty string, not a failure.
  if (value.is_error()) return std::string(core::error_literal(value.as_error()));
  auto text = core::value_to_text(value);
  return text ? std::move(*text) : std::string();
}

// One point of a text cache: <c:pt idx="i"><c:v>text</c:v></c:pt>.
void append_text_point(std::string& out, std::size_t i, const core::Value& value) {
  out += "<c:pt idx=\"";
  append_u64(out, i);
  out += "\"><c:v>";
  append_escaped_xml_text(out, cached_text(value));
  out += "</c:v></c:pt>";
}

// The colour is a finished element from chart_color_text, not a bare hex code. Callers test it for
// emptiness first, since an empty one would leave a solidFill with no colour inside.
void fill_form(std::string& out, const std::string& color) {
  out += "<c:spPr><a:solidFill>";
  out += color;
  out += "</a:solidFill></c:spPr>";
}
void line_form(std::string& out, const std::string& color) {
  // Line widths in DrawingML count 12,700 units to the point, so 28575 is a line of 2.25 points.
  out += "<c:spPr><a:ln w=\"28575\" cap=\"rnd\"><a:solidFill>";
  out += color;
  out += "</a:solidFill><a:round/></a:ln></c:spPr>";
}
// A line with noFill is present but not drawn. It states outright that there is no line, where
// leaving the properties out would let the reading program choose one.
constexpr std::string_view HIDDEN_LINE = "<c:spPr><a:ln w=\"19050\"><a:noFill/></a:ln></c:spPr>";
constexpr std::string_view NO_MARKER = "<c:marker><c:symbol val=\"none\"/></c:marker>";

std::string_view dash_name(model::LineDash dash) {
  // The table is searched from style to name. A style it does not list is written as solid, so the
  // attribute has a usable word in either case.
  for (const auto& [name, d] : LINE_DASH_NAMES) {
    if (d == dash) return name;
  }
  return "solid";
}

// ---- Plot groups and axis layouts ----

PlotGroup bar_group(bool horizontal, std::string_view grouping) {
  // The second member, `variant`, changes its meaning with the family: horizontal for bars,
  // stacked for lines and areas, lines drawn for scatter, three-dimensional for pies. Code that
  // reads it must look at the family first.
  return PlotGroup{PlotFamily::Bar, horizontal, false, grouping};
}
PlotGroup line_group(bool stacked, bool markers) { return PlotGroup{PlotFamily::Line, stacked, markers, {}}; }

// The single plot group of a kind other than Combo.
PlotGroup group_of_kind(ChartKind kind, std::size_t series_count) {
  switch (kind) {
    case ChartKind::ColumnClustered: return bar_group(false, "clustered");
    case ChartKind::ColumnStacked: return bar_group(false, "stacked");
    case ChartKind::ColumnStacked100: return bar_group(false, "percentStacked");
    case ChartKind::BarClustered: return bar_group(true, "clustered");
    case ChartKind::BarStacked: return bar_group(true, "stacked");
    case ChartKind::BarStacked100: return bar_group(true, "percentStacked");
    case ChartKind::Line: return line_group(false, false);
    case ChartKind::LineMarkers: return line_group(false, true);
    case ChartKind::LineStacked: return line_group(true, false);
    case ChartKind::Pie: return PlotGroup{PlotFamily::Pie, false, false, {}};
    case ChartKind::Doughnut: return PlotGroup{PlotFamily::Doughnut, false, false, {}};
    case ChartKind::Area: return PlotGroup{PlotFamily::Area, false, false, {}};
    case ChartKind::AreaStacked: return PlotGroup{PlotFamily::Area, true, false, {}};
    case ChartKind::Scatter: return PlotGroup{PlotFamily::Scatter, false, false, {}};
    case ChartKind::ScatterLines: return PlotGroup{PlotFamily::Scatter, true, false, {}};
    case ChartKind::Bubble: return PlotGroup{PlotFamily::Bubble, false, false, {}};
    case ChartKind::Radar: return PlotGroup{PlotFamily::Radar, false, false, {}};
    // The format's stock chart takes three or four series. With another count the same data is
    // drawn as plain lines, so the part stays valid.
    case ChartKind::Stock:
      if (series_count == 3 || series_count == 4) return PlotGroup{PlotFamily::Stock, false, false, {}};
      return line_group(false, false);
    // Clustered columns are the fallback for a kind not listed above. Combo has no case here
    // because write_chart_into splits it by series before this function is reached.
    default: return bar_group(false, "clustered");
  }
}

// The group of a combination chart's secondary series, by the own kind of the first of them.
PlotGroup secondary_group(std::optional<ChartKind> kind) {
  // A secondary series with no kind of its own becomes a line, which suits the usual picture of
  // columns with a line on a second axis.
  if (!kind) return line_group(false, false);
  switch (*kind) {
    case ChartKind::ColumnStacked: return bar_group(false, "stacked");
    case ChartKind::ColumnStacked100: return bar_group(false, "percentStacked");
    case ChartKind::BarClustered: return bar_group(true, "clustered");
    case ChartKind::BarStacked: return bar_group(true, "stacked");
    case ChartKind::BarStacked100: return bar_group(true, "percentStacked");
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Pie:
    case ChartKind::Doughnut:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble:
    case ChartKind::Radar:
    // The kinds listed here share one plain line group, stacked lines included. Pies have no axes
    // and scatter charts need two value axes, so neither would fit the category and value pair
    // that write_chart_into adds for the secondary group.
    case ChartKind::Stock: return line_group(false, false);
    default: return bar_group(false, "clustered");
  }
}

// The grouping of a line or area group: stacked groups may stack to 100%.
std::string_view stacking_of(const PlotGroup& group) {
  // `grouping` is looked at once the group is known to be stacked. For LineStacked and AreaStacked
  // it starts empty, which gives "stacked"; write_chart_into sets it to "percentStacked" when the
  // chart asks for that.
  if (!group.variant) return "standard";
  return group.grouping == "percentStacked" ? "percentStacked" : "stacked";
}

// This sorts the primary series of a combination chart: true sends a series to the line group,
// false to the column group. Pie, doughnut, bubble and stock kinds return false and so end up as
// columns.
bool draws_as_line(ChartKind kind) {
  switch (kind) {
    case ChartKind::Line:
    case ChartKind::LineMarkers:
    case ChartKind::LineStacked:
    case ChartKind::Area:
    case ChartKind::AreaStacked:
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Radar: return true;
    default: return false;
  }
}

// The value says where the first axis stands and whether it is a category axis. write_chart_into
// turns it into axis positions and element kinds; None means that no axes are written.
enum class AxisLayout { CategoryBottom, CategoryLeft, ValueValue, None };

AxisLayout axis_layout(ChartKind kind) {
  switch (kind) {
    case ChartKind::BarClustered:
    case ChartKind::BarStacked:
    case ChartKind::BarStacked100: return AxisLayout::CategoryLeft;
    case ChartKind::Scatter:
    case ChartKind::ScatterLines:
    case ChartKind::Bubble: return AxisLayout::ValueValue;
    case ChartKind::Pie:
    case ChartKind::Doughnut: return AxisLayout::None;
    default: return AxisLayout::CategoryBottom;
  }
}

}  // namespace chart_write

using namespace chart_write;

// ---- Colours and the sheets' used ranges ----

std::string chart_color_text(const std::optional<model::Color>& color, const model::Theme& theme) {
  // An empty result means that there is no colour to write, whether none was set or it could not
  // be resolved against the theme. Callers test for emptiness and then leave out the colour
  // element.
  if (!color) return {};
  const auto rgb = model::resolve_color(*color, theme);
  if (!rgb) return {};
  std::string out = "<a:srgbClr val=\"";
  append_hex_upper(out, model::rgb_value(*rgb), 6);
  out += "\"/>";
  return out;
}

// Both vectors are indexed by sheet. A once_flag can be neither copied nor moved, so the vector of
// flags gets its final length on construction and must not be resized later.
struct ChartSheetRanges::Memo {
  explicit Memo(std::size_t sheets) : once(sheets), ranges(sheets) {}
  std::vector<std::once_flag> once;
  std::vector<std::optional<core::RangeRef>> ranges;
};

// The memo is sized to the sheets present now. It is filled on demand and not refreshed, so an
// object of this class should not be carried across changes to the workbook's cells or sheet list.
ChartSheetRanges::ChartSheetRanges(const model::Workbook& workbook)
    : workbook_(workbook), memo_(std::make_unique<Memo>(workbook.sheets.size())) {}
// The destructor is defined here, where Memo is a complete type, because the unique_ptr needs the
// full type to delete it.
ChartSheetRanges::~ChartSheetRanges() = default;

std::optional<core::RangeRef> ChartSheetRanges::used(std::size_t sheet) const {
  if (sheet >= memo_->ranges.size()) return std::nullopt;
  // The first caller for a sheet works out its range and later ones read the stored result, also
  // when several threads share the object. If the computation throws, the flag stays unset and the
  // next caller tries again.
  std::call_once(memo_->once[sheet], [&] { memo_->ranges[sheet] = model::used_range(*workbook_.sheets[sheet]); });
  return memo_->ranges[sheet];
}

namespace chart_write {

// ---- Cached values ----

// The rectangle of a reference's values: the reference cut to its sheet's used range.
struct ChartValueBlock {
  // Both corners belong to the block, so a single cell has r0 equal to r1 and c0 equal to c1.
  const model::Sheet* sheet = nullptr;
  std::uint32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0;
  // The two sides are widened to 64 bits before they are multiplied: 1,048,576 rows by 16,384
  // columns make 17,179,869,184 cells, too many for 32 bits. The corners must be in order, or the
  // unsigned subtraction wraps.
  std::uint64_t cells() const { return std::uint64_t(r1 - r0 + 1) * std::uint64_t(c1 - c0 + 1); }
};

std::optional<ChartValueBlock> chart_value_block(const ChartSheetRanges& ranges, std::size_t sheet_index,
                                                 std::string_view reference) {
  const model::Workbook& workbook = ranges.workbook();
  const auto bounds = sheet_ref_bounds(workbook.sheets, sheet_index, reference);
  if (!bounds) return std::nullopt;
  // The sheet comes from the parsed bounds and not from `sheet_index`, because the reference may
  // name another sheet than the one holding the chart.
  ChartValueBlock block{workbook.sheets[bounds->sheet].get(), bounds->first_row, bounds->first_col,
                        bounds->last_row, bounds->last_col};
  // Cutting makes whole-column references workable: column A on a sheet used from A1 to C10
  // shrinks to the ten cells A1 to A10. With no used range the rectangle stays as written and only
  // the size limit below applies.
  if (const auto used = ranges.used(bounds->sheet)) {
    block.r0 = std::max(block.r0, used->start.row);
    block.c0 = std::max(block.c0, used->start.col);
    block.r1 = std::min(block.r1, used->end.row);
    block.c1 = std::min(block.c1, used->end.col);
    // A reference wholly outside the used range ends with crossed corners. This has to be caught
    // before cells() is called, since its subtraction would wrap.
    if (block.r0 > block.r1 || block.c0 > block.c1) return std::nullopt;
  }
  // Past the limit there is no block, so the writers put out the reference without a cache and the
  // file stays of moderate size.
  if (block.cells() > CHART_CACHE_CELLS) return std::nullopt;
  return block;
}

// Room for most points of a number cache.
constexpr std::size_t CACHED_POINT_BYTES = 40;

// `<c:pt idx="i"><c:v>value</c:v></c:pt>`, the value as append_xml_number writes it, built in place
// for the numbers of its plain forms.
void append_cached_number(std::string& out, std::size_t i, double value) {
  constexpr std::string_view open = "<c:pt idx=\"";
  constexpr std::string_view middle = "\"><c:v>";
  constexpr std::string_view close = "</c:v></c:pt>";
  char buf[128];
  char* p = std::copy(open.begin(), open.end(), buf);
  // The opening text takes 11 bytes and a 64-bit index at most 20, so the index ends by byte 31
  // and the limit of 40 is not reached. With 7 bytes in the middle and 13 at the close, 77 of the
  // 128 are left for the number.
  p = std::to_chars(p, buf + 40, i).ptr;
  p = std::copy(middle.begin(), middle.end(), p);
  // A null result means that the number is not one of the plain forms. The text before `p` is
  // still good, so it is appended as it stands and format_xml_number supplies the value.
  if (char* end = put_plain_xml_number(p, value)) {
    p = std::copy(close.begin(), close.end(), end);
    out.append(buf, static_cast<std::size_t>(p - buf));
    return;
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
  out += format_xml_number(value);
  out += close;
}

// Calls `each(i, value)` for the values of the block row by row, i counted from 0; an array
// value gives its first element. The cells are looked up a run at a time before any is handed on:
// down a column each lookup reaches memory of its own row, and lookups that do not wait on each
// other overlap.
template <typename Each>
void for_each_block_value(const ChartValueBlock& block, Each&& each) {
  // Cells without a stored or spilled value are handed on as this one empty value, so `each` gets
  // a reference in every case and need not deal with a null pointer.
  static const core::Value chart_write_no_value;
  constexpr std::size_t RUN = 32;
  const core::Value* run[RUN];
  const std::uint64_t total = block.cells();
  std::uint32_t r = block.r0;
  std::uint32_t c = block.c0;
  // The band of the row looked at last: the rows of a band share it.
  const model::Band* band = nullptr;
  // The index starts one off the first row's band on purpose. The first comparison then differs
  // and the band is looked up; with the true index `band` would stay null until the next band
  // began.
  std::uint32_t band_index = model::band_of_row(r) + 1;
  for (std::uint64_t start = 0; start < total; start += RUN) {
    // The last run may be short: 70 cells are handled as runs of 32, 32 and 6.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(RUN, total - start));
    for (std::size_t k = 0; k < n; ++k) {
      if (model::band_of_row(r) != band_index) {
        band_index = model::band_of_row(r);
        band = block.sheet->cells.bands().lookup(band_index);
      }
      // What cell_or_spill_value gives: a stored cell with a value or a formula, else a spilled value.
      const model::Cell* cell = band != nullptr ? band->row(r).find(c) : nullptr;
      // A stored cell that has neither value nor formula, for example one with only a format, does
      // not hide a spilled value. A cell with a formula does hide it, even while its own value is
      // empty.
      run[k] = cell != nullptr && (!cell->value.is_empty() || cell->formula)
                   ? &cell->value
                   : block.sheet->spill_values.lookup(core::CellRef{r, c});
      // The position runs across the row and then wraps to the first column of the next. `r` and
      // `c` carry over from one run to the next, so they must move once per cell and only here.
      if (c == block.c1) {
        c = block.c0;
        ++r;
      } else {
        ++c;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      // The pointers in `run` refer to values held by the sheet, so `each` must not change the
      // sheet's cells while the walk goes on.
      const core::Value* v = run[k] != nullptr ? run[k] : &chart_write_no_value;
      const std::size_t i = static_cast<std::size_t>(start + k);
      if (v->is_array()) {
        // The first element is wrapped in a temporary that ends with the call. A callback that
        // wants to keep the value must copy it, as chart_reference_values does.
        each(i, core::Value(v->as_array().at(0, 0)));
      } else {
        each(i, *v);
      }
    }
  }
}

}  // namespace chart_write

std::optional<std::vector<core::Value>> chart_reference_values(const model::Workbook& workbook,
                                                               std::size_t sheet_index, std::string_view reference) {
  // The used ranges are worked out for this call alone. Code that reads many references of one
  // workbook does better with a shared ChartSheetRanges.
  const ChartSheetRanges ranges(workbook);
  const auto block = chart_value_block(ranges, sheet_index, reference);
  if (!block) return std::nullopt;
  std::vector<core::Value> values;
  values.reserve(static_cast<std::size_t>(block->cells()));
  // Empty cells are pushed as well, so a value's place in the list gives its cell: in a block of
  // two rows by three columns, index 3 is the first cell of the second row.
  for_each_block_value(*block, [&values](std::size_t, const core::Value& v) { values.push_back(v); });
  return values;
}

std::optional<SheetRefBounds> sheet_ref_bounds(const model::SheetList& sheets, std::size_t sheet_index,
                                               std::string_view text) {
  auto tree = formula::parse_formula(text);
  // No result is the answer for text that does not parse and for a formula that is more than one
  // reference. chart_value_block passes it on, and its callers then write no cache from cells.
  if (!tree || !*tree) return std::nullopt;
  const auto* ref = (*tree)->as<formula::Expr::Ref>();
  if (ref == nullptr) return std::nullopt;
  SheetRefBounds b;
  switch (ref->ref.sheet.kind) {
    case formula::RefSheet::Kind::Current:
      // A reference without a sheet name belongs to the caller's sheet, so that index is checked
      // before it is used. A named sheet is looked up instead and may be missing.
      if (sheet_index >= sheets.size()) return std::nullopt;
      b.sheet = sheet_index;
      break;
    case formula::RefSheet::Kind::One: {
      const auto found = model::sheet_index(sheets, ref->ref.sheet.first);
      if (!found) return std::nullopt;
      b.sheet = *found;
      break;
    }
    // A reference across several sheets has no single rectangle, which is what the result
    // describes, so it is refused.
    case formula::RefSheet::Kind::Span: return std::nullopt;
  }
  const formula::RefArea& area = ref->ref.area;
  switch (area.kind) {
    case formula::RefArea::Kind::Cell:
      b.first_row = b.last_row = area.cell.row;
      b.first_col = b.last_col = area.cell.col;
      break;
    case formula::RefArea::Kind::Range:
      // The two corners may be given in either order, so rows and columns are sorted separately:
      // B10:A2 and A10:B2 both come out with A2 as the first corner and B10 as the last.
      b.first_row = std::min(area.cell.row, area.cell2.row);
      b.last_row = std::max(area.cell.row, area.cell2.row);
      b.first_col = std::min(area.cell.col, area.cell2.col);
      b.last_col = std::max(area.cell.col, area.cell2.col);
      break;
    case formula::RefArea::Kind::Rows:
      b.first_row = std::min(area.first, area.last);
      b.last_row = std::max(area.first, area.last);
      // Whole rows span the full width of the sheet here. Cutting them to the cells in use is left
      // to chart_value_block, so these bounds stay those of the reference itself.
      b.first_col = 0;
      b.last_col = core::MAX_COL;
      break;
    case formula::RefArea::Kind::Cols:
      b.first_col = std::min(area.first, area.last);
      b.last_col = std::max(area.first, area.last);
      b.first_row = 0;
      b.last_row = core::MAX_ROW;
      break;
  }
  return b;
}

void write_number_data(std::string& out, std::string_view element, std::string_view source,
                       const ChartSheetRanges& ranges, std::size_t sheet_index,
                       const std::optional<model::CachedPoints>& kept) {
  const std::string_view text = core::trim_white_space(source);
  out += "<c:";
  out += element;
  out += '>';
  // A blank source still gets its element, with a literal list of no points, since callers such as
  // write_chart_series count on the element being written.
  if (text.empty()) {
    out += "<c:numLit><c:ptCount val=\"0\"/></c:numLit>";
  } else if (text.front() == '{') {
    const std::string_view body = literal_body(text);
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // A literal of no points ("{}", as a series with none reads back) stays one of none.
    for (std::size_t i = 0; i <= body.size() && !core::trim_white_space(body).empty(); ++i) {
      // The loop goes one step past the end so that the last item is closed like the others.
      // "1,,3" gives three items, the middle one empty.
      if (i == body.size() || body[i] == ',' || body[i] == ';') {
        items.push_back(body.substr(start, i - start));
        start = i + 1;
      }
    }
    out += "<c:numLit><c:formatCode>General</c:formatCode>";
    chart_val_u64(out, "ptCount", items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto number = literal_number(items[i]);
      // An item that is not a number loses its point but keeps its number in the count: "1,,3" has
      // a ptCount of 3 and points 0 and 2, so the 3 stays in third place.
      if (!number) continue;
      out += "<c:pt idx=\"";
      append_u64(out, i);
      out += "\"><c:v>";
      out += format_xml_number(*number);
      out += "</c:v></c:pt>";
    }
    out += "</c:numLit>";
  } else {
    out += "<c:numRef><c:f>";
    // Conversion comes first and escaping last, since a sheet name may hold characters that XML
    // reserves: an ampersand in it must reach the file as an entity.
    append_escaped_xml_text(out, formula_to_ooxml(text));
    out += "</c:f>";
    if (const auto block = chart_value_block(ranges, sheet_index, text)) {
      out += "<c:numCache><c:formatCode>General</c:formatCode>";
      chart_val_u64(out, "ptCount", block->cells());
      // A point has 31 fixed bytes, which leaves nine of the 40 for its index and value. Longer
      // points just make the buffer grow; the block's size limit bounds what is reserved.
      out.reserve(out.size() + static_cast<std::size_t>(block->cells()) * CACHED_POINT_BYTES);
      for_each_block_value(*block, [&out](std::size_t i, const core::Value& v) {
        // Text, errors and empty cells get no point, yet they count in ptCount. The points after
        // them keep their own index and line up with the categories.
        if (v.is_number()) append_cached_number(out, i, v.as_number());
      });
      out += "</c:numCache>";
    } else if (kept && model::reference_is_lost(text)) {
      // The reference has lost its cells (#REF!): the values it showed last stay with it.
      out += "<c:numCache><c:formatCode>General</c:formatCode>";
      chart_val_u64(out, "ptCount", kept->count);
      for (const auto& [i, v] : kept->points) {
        // Kept points come from the model and not from a walk over cells, so their index is
        // checked against the count; a point at or past ptCount would contradict the cache that
        // holds it.
        if (i < kept->count && v.is_number()) append_cached_number(out, i, v.as_number());
      }
      out += "</c:numCache>";
    }
    out += "</c:numRef>";
  }
  out += "</c:";
  out += element;
  out += '>';
}

void write_text_data(std::string& out, std::string_view element, std::string_view source,
                     const ChartSheetRanges& ranges, std::size_t sheet_index,
                     const std::optional<model::CachedPoints>& kept) {
  const std::string_view text = core::trim_white_space(source);
  out += "<c:";
  out += element;
  out += '>';
  if (!text.empty() && text.front() == '{') {
    const std::string_view body = literal_body(text);
    // A blank body is answered here with no items, because text_literal_items would return one
    // empty item for it and the list would gain a point.
    const std::vector<std::string> items =
        core::trim_white_space(body).empty() ? std::vector<std::string>{} : text_literal_items(body);
    out += "<c:strLit>";
    chart_val_u64(out, "ptCount", items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      out += "<c:pt idx=\"";
      append_u64(out, i);
      out += "\"><c:v>";
      append_escaped_xml_text(out, items[i]);
      out += "</c:v></c:pt>";
    }
    out += "</c:strLit>";
  } else {
    out += "<c:strRef><c:f>";
    append_escaped_xml_text(out, formula_to_ooxml(text));
    out += "</c:f>";
    // A blank source is not looked up. Otherwise the steps match write_number_data: a cache from
    // the cells if there is a block, else the kept points if the reference has lost its cells.
    if (const auto block = text.empty() ? std::nullopt : chart_value_block(ranges, sheet_index, text)) {
      out += "<c:strCache>";
      chart_val_u64(out, "ptCount", block->cells());
      for_each_block_value(*block, [&out](std::size_t i, const core::Value& v) {
        // Unlike the number cache, this one takes numbers and errors too, since cached_text gives
        // both a text. Empty cells are left out but stay in the count.
        if (!v.is_empty()) append_text_point(out, i, v);
      });
      out += "</c:strCache>";
    } else if (kept && model::reference_is_lost(text)) {
      out += "<c:strCache>";
      chart_val_u64(out, "ptCount", kept->count);
      for (const auto& [i, v] : kept->points) {
        if (i < kept->count && !v.is_empty()) append_text_point(out, i, v);
      }
      out += "</c:strCache>";
    }
    out += "</c:strRef>";
  }
  out += "</c:";
  out += element;
  out += '>';
}

// ---- Trend lines and series ----

std::string write_trendline(const model::Trendline& trendline, const model::Workbook& workbook) {
  std::string out = "<c:trendline>";
  if (trendline.name) {
    out += "<c:name>";
    append_escaped_xml_text(out, *trendline.name);
    out += "</c:name>";
  }
  const std::string color = chart_color_text(trendline.color, *workbook.theme);
  // The line properties are written if at least one of the three is set, so a trend line with none
  // of them keeps the look the reading program gives it.
  if (trendline.width || !color.empty() || trendline.dash) {
    out += "<c:spPr><a:ln";
    if (trendline.width && std::isfinite(*trendline.width)) {
      // Points become whole units at 12,700 each, so 1.5 points give 19050. The upper bound equals
      // 1584 points. Clamping has to come before the cast, because turning a negative double into
      // an unsigned integer is undefined, and the finite test keeps out NaN, which clamp would let
      // through.
      const double emu = std::round(double(*trendline.width) * 12'700.0);
      append_attr_u64(out, "w", static_cast<std::uint64_t>(std::clamp(emu, 0.0, 20'116'800.0)));
    }
    out += " cap=\"rnd\">";
    if (!color.empty()) {
      out += "<a:solidFill>";
      out += color;
      out += "</a:solidFill>";
    }
    if (trendline.dash) {
      out += "<a:prstDash val=\"";
      out += dash_name(*trendline.dash);
      out += "\"/>";
    }
    out += "</a:ln></c:spPr>";
  }
  // The elements from here on follow the order that the schema fixes for a trend line: type, order
  // or period, forecasts, intercept, the two display flags and then the label.
  std::visit(
      [&out](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, model::TrendLinear>) {
          chart_val(out, "trendlineType", "linear");
        } else if constexpr (std::is_same_v<K, model::TrendExponential>) {
          chart_val(out, "trendlineType", "exp");
        } else if constexpr (std::is_same_v<K, model::TrendLogarithmic>) {
          chart_val(out, "trendlineType", "log");
        } else if constexpr (std::is_same_v<K, model::TrendPolynomial>) {
          chart_val(out, "trendlineType", "poly");
          // The format allows orders from 2 to 6, so a 9 is written as 6 and a 1 as 2.
          chart_val_u64(out, "order", std::clamp<unsigned>(kind.order, 2, 6));
        } else if constexpr (std::is_same_v<K, model::TrendPower>) {
          chart_val(out, "trendlineType", "power");
        } else {
          // The last branch has no type test and takes whatever the others leave. A new kind in
          // the variant needs its own branch above, or it would be handled as a moving average.
          chart_val(out, "trendlineType", "movingAvg");
          chart_val_u64(out, "period", std::clamp<std::uint32_t>(kind.period, 2, 255));
        }
      },
      trendline.kind);
  // A forecast of zero is the same as none and is left out, as are negative and non-finite
  // lengths.
  if (std::isfinite(trendline.forward) && trendline.forward > 0) chart_val(out, "forward", format_xml_number(trendline.forward));
  if (std::isfinite(trendline.backward) && trendline.backward > 0)
    chart_val(out, "backward", format_xml_number(trendline.backward));
  // Zero is a real setting here, a line forced through the origin, so being set is what counts and
  // not the size of the value.
  if (trendline.intercept && std::isfinite(*trendline.intercept))
    chart_val(out, "intercept", format_xml_number(*trendline.intercept));
  chart_val(out, "dispRSqr", trendline.display_r_squared ? "1" : "0");
  chart_val(out, "dispEq", trendline.display_equation ? "1" : "0");
  // The label carries the equation and the R-squared value, so it is written when at least one of
  // them is shown.
  if (trendline.display_equation || trendline.display_r_squared) {
    out += "<c:trendlineLbl><c:numFmt formatCode=\"General\" sourceLinked=\"0\"/></c:trendlineLbl>";
  }
  out += "</c:trendline>";
  return out;
}

void write_chart_series(std::string& out, std::size_t position, const model::Series& series, const PlotGroup& group,
                        const ChartSheetRanges& ranges, std::size_t sheet_index) {
  const model::Workbook& workbook = ranges.workbook();
  out += "<c:ser>";
  // The position is the series' place in the whole chart, not in its plot group. In a combination
  // of column, line, column the column group holds 0 and 2 and the line group 1, so numbers do not
  // repeat between groups.
  chart_val_u64(out, "idx", position);
  chart_val_u64(out, "order", position);
  if (series.name) {
    // A name that was a reference and lost its cells stays a reference, with the text it showed.
    if (is_reference(*series.name) || (series.name_cache && model::reference_is_lost(*series.name))) {
      write_text_data(out, "tx", *series.name, ranges, sheet_index, series.name_cache);
    } else {
      out += "<c:tx><c:v>";
      // A name that is plain text is written as a direct value, without the pair of quotes it may
      // have been stored with.
      append_escaped_xml_text(out, name_text(*series.name));
      out += "</c:v></c:tx>";
    }
  }
  const std::string color = chart_color_text(series.color, *workbook.theme);
  const bool colored = !color.empty();
  // The schema fixes the order inside a series: shape properties and markers come here, then trend
  // lines and error bars, then the data. Moving one of these steps can make the part unreadable to
  // strict programs.
  switch (group.family) {
    case PlotFamily::Bar:
    case PlotFamily::Bubble:
      if (colored) fill_form(out, color);
      chart_val(out, "invertIfNegative", "0");
      break;
    case PlotFamily::Pie:
    case PlotFamily::Doughnut:
    case PlotFamily::Area:
      if (colored) fill_form(out, color);
      break;
    case PlotFamily::Line:
      if (colored) line_form(out, color);
      // Markers are switched off outright when not wanted. When they are wanted nothing is
      // written, and the reading program picks a symbol for the series.
      if (!group.markers) out += NO_MARKER;
      break;
    case PlotFamily::Radar:
      if (colored) line_form(out, color);
      break;
    case PlotFamily::Scatter:
      // A scatter series always has a line in the format, so the two scatter kinds differ in what
      // they hide: one drops the markers, the other makes the line invisible. In the second case
      // the series colour goes to the marker, as the line cannot show it.
      if (group.variant) {
        if (colored) line_form(out, color);
        out += NO_MARKER;
      } else {
        out += HIDDEN_LINE;
        if (colored) {
          out += "<c:marker><c:symbol val=\"circle\"/><c:size val=\"5\"/><c:spPr><a:solidFill>";
          out += color;
          out += "</a:solidFill></c:spPr></c:marker>";
        }
      }
      break;
    case PlotFamily::Stock:
      if (colored) {
        fill_form(out, color);
      } else {
        out += HIDDEN_LINE;
      }
      out += NO_MARKER;
      break;
  }
  // Pie, doughnut and radar series have no place for trend lines or error bars in the schema, so
  // those held by the model are passed over.
  switch (group.family) {
    case PlotFamily::Pie:
    case PlotFamily::Doughnut:
    case PlotFamily::Radar: break;
    default:
      for (const model::Trendline& t : series.trendlines) out += write_trendline(t, workbook);
      // A bar or line series holds one set of error bars, a scatter, bubble or area series two.
      const bool two = group.family == PlotFamily::Scatter || group.family == PlotFamily::Bubble ||
                       group.family == PlotFamily::Area;
      // Sets beyond the limit are left out in list order: a bar series with two sets writes the
      // first.
      const std::size_t bars = std::min<std::size_t>(series.error_bars.size(), two ? 2 : 1);
      for (std::size_t i = 0; i < bars; ++i) write_error_bars(out, series.error_bars[i], ranges, sheet_index);
  }
  if (group.family == PlotFamily::Scatter || group.family == PlotFamily::Bubble) {
    // For scatter and bubble charts the categories are the x values and go out as numbers; the
    // other families write them as text further down. Without categories the element is left out.
    if (series.categories)
      write_number_data(out, "xVal", *series.categories, ranges, sheet_index, series.categories_cache);
    write_number_data(out, "yVal", series.values, ranges, sheet_index, series.values_cache);
    if (group.family == PlotFamily::Scatter) {
      chart_val(out, "smooth", series.smooth ? "1" : "0");
    } else {
      if (series.bubble_sizes) {
        write_number_data(out, "bubbleSize", *series.bubble_sizes, ranges, sheet_index, series.bubble_sizes_cache);
      } else {
        // A bubble series without sizes of its own uses its y values as sizes, and with them the
        // kept points of those values, so reference and cache still belong together.
        write_number_data(out, "bubbleSize", series.values, ranges, sheet_index, series.values_cache);
      }
      chart_val(out, "bubble3D", "0");
    }
  } else {
    if (series.categories) write_text_data(out, "cat", *series.categories, ranges, sheet_index, series.categories_cache);
    write_number_data(out, "val", series.values, ranges, sheet_index, series.values_cache);
    if (group.family == PlotFamily::Line) chart_val(out, "smooth", series.smooth ? "1" : "0");
  }
  out += "</c:ser>";
}

// ---- Plot groups, titles and axes written ----

void write_plot_group(std::string& out, const PlotGroup& group, const std::vector<PlacedSeries>& series,
                      bool data_labels, std::pair<std::uint32_t, std::uint32_t> axis_ids,
                      const ChartSheetRanges& ranges, std::size_t sheet_index) {
  // The series go in the middle of each chart element, after its settings and before the labels,
  // so they are written through this call at the right place in each case.
  const auto series_text = [&] {
    for (const auto& [position, s] : series) write_chart_series(out, position, *s, group, ranges, sheet_index);
  };
  // Labels and axis ids are prepared once and dropped in where a family needs them. Pies and
  // doughnuts take the labels but not the ids, as they have no axes.
  std::string labels = "<c:dLbls>";
  chart_val(labels, "showLegendKey", "0");
  chart_val(labels, "showVal", data_labels ? "1" : "0");
  chart_val(labels, "showCatName", "0");
  chart_val(labels, "showSerName", "0");
  chart_val(labels, "showPercent", "0");
  chart_val(labels, "showBubbleSize", "0");
  labels += "</c:dLbls>";
  std::string ids;
  chart_val_u64(ids, "axId", axis_ids.first);
  chart_val_u64(ids, "axId", axis_ids.second);

  switch (group.family) {
    case PlotFamily::Bar:
      out += "<c:barChart>";
      chart_val(out, "barDir", group.variant ? "bar" : "col");
      chart_val(out, "grouping", group.grouping);
      chart_val(out, "varyColors", "0");
      series_text();
      out += labels;
      chart_val(out, "gapWidth", "150");
      // Stacked columns need a full overlap. Without it the parts of one stack would stand side by
      // side instead of on top of each other.
      if (group.grouping != "clustered") chart_val(out, "overlap", "100");
      out += ids;
      out += "</c:barChart>";
      break;
    case PlotFamily::Line:
      out += "<c:lineChart>";
      chart_val(out, "grouping", stacking_of(group));
      chart_val(out, "varyColors", "0");
      series_text();
      out += labels;
      chart_val(out, "marker", "1");
      out += ids;
      out += "</c:lineChart>";
      break;
    case PlotFamily::Pie:
      out += group.variant ? "<c:pie3DChart>" : "<c:pieChart>";
      chart_val(out, "varyColors", "1");
      series_text();
      out += labels;
      // The start angle belongs to the flat pie alone; the element for the 3D pie has no such
      // child. Its view is set by the view3D element that write_chart_into puts before the plot
      // area.
      if (!group.variant) chart_val(out, "firstSliceAng", "0");
      out += group.variant ? "</c:pie3DChart>" : "</c:pieChart>";
      break;
    case PlotFamily::Doughnut:
      out += "<c:doughnutChart>";
      chart_val(out, "varyColors", "1");
      series_text();
      out += labels;
      chart_val(out, "firstSliceAng", "0");
      chart_val(out, "holeSize", "50");
      out += "</c:doughnutChart>";
      break;
    case PlotFamily::Area:
      out += "<c:areaChart>";
      chart_val(out, "grouping", stacking_of(group));
      chart_val(out, "varyColors", "0");
      series_text();
      out += labels;
      out += ids;
      out += "</c:areaChart>";
      break;
    case PlotFamily::Scatter:
      out += "<c:scatterChart>";
      // The style is the same for both scatter kinds. Whether lines show is settled in
      // write_chart_series, series by series.
      chart_val(out, "scatterStyle", "lineMarker");
      chart_val(out, "varyColors", "0");
      series_text();
      out += labels;
      out += ids;
      out += "</c:scatterChart>";
      break;
    case PlotFamily::Bubble:
      out += "<c:bubbleChart>";
      chart_val(out, "varyColors", "0");
      series_text();
      out += labels;
      chart_val(out, "bubbleScale", "100");
      chart_val(out, "showNegBubbles", "0");
      out += ids;
      out += "</c:bubbleChart>";
      break;
    case PlotFamily::Radar:
      out += "<c:radarChart>";
      chart_val(out, "radarStyle", "marker");
      chart_val(out, "varyColors", "0");
      series_text();
      out += labels;
      out += ids;
      out += "</c:radarChart>";
      break;
    case PlotFamily::Stock:
      out += "<c:stockChart>";
      // A stock chart has no grouping or varyColors child in the schema, so the series come first.
      // Their order carries the meaning, as with high, low, close.
      series_text();
      out += labels;
      out += "<c:hiLowLines/>";
      // Open-high-low-close: without up and down bars other programs take the first series for
      // nothing and show the chart as high-low-close.
      if (series.size() == 4) out += "<c:upDownBars><c:gapWidth val=\"150\"/><c:upBars/><c:downBars/></c:upDownBars>";
      out += ids;
      out += "</c:stockChart>";
      break;
  }
}

std::string write_chart_title(std::string_view text) {
  std::string out = "<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/>";
  std::size_t start = 0;
  while (true) {
    // Each line break starts a new paragraph: two lines give two a:p elements. Empty text gives
    // one empty paragraph, and a break at the very end adds an empty one after it.
    const std::size_t lf = text.find('\n', start);
    const std::string_view piece = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    out += "<a:p><a:pPr><a:defRPr/></a:pPr><a:r><a:t>";
    append_escaped_xml_text(out, piece);
    out += "</a:t></a:r></a:p>";
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  out += "</c:rich></c:tx>";
  chart_val(out, "overlay", "0");
  out += "</c:title>";
  return out;
}

std::string write_chart_title_reference(std::string_view reference, std::string_view text) {
  std::string out = "<c:title><c:tx><c:strRef><c:f>";
  append_escaped_xml_text(out, formula_to_ooxml(core::trim_white_space(reference)));
  out += "</c:f><c:strCache>";
  // The cache holds a single point with the full title text, even when the reference covers
  // several cells. The caller joins those cells beforehand through chart_title_reference_text.
  chart_val_u64(out, "ptCount", 1);
  out += "<c:pt idx=\"0\"><c:v>";
  append_escaped_xml_text(out, text);
  out += "</c:v></c:pt></c:strCache></c:strRef></c:tx>";
  chart_val(out, "overlay", "0");
  out += "</c:title>";
  return out;
}

std::optional<std::string> chart_title_reference_text(const ChartSheetRanges& ranges, std::size_t sheet_index,
                                                      std::string_view reference) {
  const auto block = chart_value_block(ranges, sheet_index, core::trim_white_space(reference));
  // No result and an empty text differ: the first means that the cells cannot be read and makes
  // the caller keep the stored title, the second that the cells are there but show nothing.
  if (!block) return std::nullopt;
  std::string text;
  for_each_block_value(*block, [&text](std::size_t, const core::Value& v) {
    if (v.is_empty()) return;
    const std::string piece = cached_text(v);
    if (piece.empty()) return;
    // The blank goes in only between pieces that have text, so cells with Q1, nothing and Sales
    // give "Q1 Sales" with a single blank.
    if (!text.empty()) text += ' ';
    text += piece;
  });
  return text;
}

void write_error_bars(std::string& out, const model::ErrorBars& bars, const ChartSheetRanges& ranges,
                      std::size_t sheet_index) {
  out += "<c:errBars>";
  // The direction is written only if the model has one; otherwise the reading program goes by the
  // chart type.
  if (bars.direction) chart_val(out, "errDir", *bars.direction == model::ErrorBarDirection::X ? "x" : "y");
  switch (bars.type) {
    case model::ErrorBarType::Both: chart_val(out, "errBarType", "both"); break;
    case model::ErrorBarType::Plus: chart_val(out, "errBarType", "plus"); break;
    case model::ErrorBarType::Minus: chart_val(out, "errBarType", "minus"); break;
  }
  switch (bars.amount) {
    case model::ErrorBarAmount::Custom: chart_val(out, "errValType", "cust"); break;
    case model::ErrorBarAmount::Fixed: chart_val(out, "errValType", "fixedVal"); break;
    case model::ErrorBarAmount::Percentage: chart_val(out, "errValType", "percentage"); break;
    case model::ErrorBarAmount::StandardDeviation: chart_val(out, "errValType", "stdDev"); break;
    case model::ErrorBarAmount::StandardError: chart_val(out, "errValType", "stdErr"); break;
  }
  chart_val(out, "noEndCap", bars.no_end_cap ? "1" : "0");
  // Custom bars take their lengths from data, and either side may be missing. The other types take
  // one number, except the standard error, which is worked out from the series and needs none.
  if (bars.amount == model::ErrorBarAmount::Custom) {
    if (bars.plus) write_number_data(out, "plus", *bars.plus, ranges, sheet_index, bars.plus_cache);
    if (bars.minus) write_number_data(out, "minus", *bars.minus, ranges, sheet_index, bars.minus_cache);
  } else if (bars.amount != model::ErrorBarAmount::StandardError && std::isfinite(bars.value)) {
    out += "<c:val val=\"";
    out += format_xml_number(bars.value);
    out += "\"/>";
  }
  out += "</c:errBars>";
}

std::string write_chart_axis(const ChartAxis& axis) {
  std::string out = axis.category ? "<c:catAx>" : "<c:valAx>";
  chart_val_u64(out, "axId", axis.id);
  out += "<c:scaling><c:orientation val=\"minMax\"/></c:scaling>";
  chart_val(out, "delete", axis.deleted ? "1" : "0");
  // The position is one character with no terminator after it, so the view is given its length of
  // 1 explicitly.
  chart_val(out, "axPos", std::string_view(&axis.position, 1));
  if (axis.major_gridlines) out += "<c:majorGridlines/>";
  // The title reference counts only together with a title text, because that text fills the
  // reference's cache.
  if (axis.title) out += axis.title_ref ? write_chart_title_reference(*axis.title_ref, *axis.title)
                                        : write_chart_title(*axis.title);
  out += "<c:numFmt formatCode=\"General\" sourceLinked=\"1\"/>";
  chart_val(out, "majorTickMark", "out");
  chart_val(out, "minorTickMark", "none");
  chart_val(out, "tickLblPos", "nextTo");
  // The two axes of a pair name each other: axis 1 crosses 2 and axis 2 crosses 1. Both must be
  // written, even when one of them is marked as deleted.
  chart_val_u64(out, "crossAx", axis.cross_id);
  // With "max" this axis stands at the far end of the one it crosses, which is how the secondary
  // value axis gets to the right-hand side.
  chart_val(out, "crosses", axis.crosses_max ? "max" : "autoZero");
  if (axis.category) {
    chart_val(out, "auto", "1");
    chart_val(out, "lblAlgn", "ctr");
    chart_val(out, "lblOffset", "100");
    chart_val(out, "noMultiLvlLbl", "0");
    out += "</c:catAx>";
  } else {
    chart_val(out, "crossBetween", "between");
    out += "</c:valAx>";
  }
  return out;
}

// ---- The chart part ----

std::string write_chart(const model::Workbook& workbook, std::size_t sheet_index, const model::Chart& chart,
                        const ChartSheetRanges* shared_ranges) {
  // Ranges are built here only if the caller shares none, and they live until the chart is
  // written. Passing shared ones lets the charts of a workbook work out the used range of a sheet
  // once.
  std::optional<ChartSheetRanges> own_ranges;
  if (shared_ranges == nullptr) own_ranges.emplace(workbook);
  std::string out;
  out.reserve(1024);
  write_chart_into(out, sheet_index, chart, shared_ranges != nullptr ? *shared_ranges : *own_ranges);
  return out;
}

void write_chart_into(std::string& out, std::size_t sheet_index, const model::Chart& chart,
                      const ChartSheetRanges& ranges) {
  // The buffer is emptied first, so earlier content is replaced and not added to. Its reserved
  // memory can then serve the next chart.
  out.clear();
  // A chart that goes out as its kept part is finished here; none of the elements below are built
  // for it.
  if (writes_kept_part(chart)) {
    write_kept_chart_part(out, chart);
    return;
  }
  out += XML_DECLARATION;
  out += "<c:chartSpace xmlns:c=\"";
  out += ns::CHARTNS;
  out += "\" xmlns:a=\"";
  out += ns::DMLNS;
  out += "\" xmlns:r=\"";
  out += ns::REL;
  out += "\">";
  chart_val(out, "roundedCorners", "0");
  // Style numbers run from 1 to 48 in the format. Another number, such as 0, leaves the element
  // out.
  if (chart.style >= 1 && chart.style <= 48) chart_val_u64(out, "style", chart.style);
  if (chart.pivot) {
    const std::string_view pivot = core::trim_white_space(*chart.pivot);
    if (!pivot.empty()) {
      out += "<c:pivotSource><c:name>";
      append_escaped_xml_text(out, pivot);
      out += "</c:name>";
      chart_val(out, "fmtId", "0");
      out += "</c:pivotSource>";
    }
  }
  out += "<c:chart>";
  // A title read from cells shows what they hold now; one whose cells are gone keeps its last text.
  const auto title_text = [&](const std::optional<std::string>& title,
                              const std::optional<std::string>& ref) -> std::optional<std::string> {
    // The cells are read only when there is a stored text as well as a reference. An absent or
    // empty title is returned as it is, whatever the reference says.
    if (!title || title->empty() || !ref) return title;
    return chart_title_reference_text(ranges, sheet_index, *ref).value_or(*title);
  };
  const std::optional<std::string> title = title_text(chart.title, chart.title_ref);
  // The stored title decides whether the reference is written, not the text just read. Cells that
  // are blank now give an empty cache but keep the link, so the title can return. The dereference
  // holds because `title` is set only when chart.title is.
  if (title && !chart.title->empty() && chart.title_ref) {
    out += write_chart_title_reference(*chart.title_ref, *title);
    chart_val(out, "autoTitleDeleted", "0");
  } else if (title && !title->empty()) {
    out += write_chart_title(*title);
    chart_val(out, "autoTitleDeleted", "0");
  } else if (chart.auto_title) {
    // A title element without text asks the reading program to make up the title itself. The last
    // branch instead sets autoTitleDeleted to 1, which stops it from doing so.
    out += "<c:title>";
    chart_val(out, "overlay", "0");
    out += "</c:title>";
    chart_val(out, "autoTitleDeleted", "0");
  } else {
    chart_val(out, "autoTitleDeleted", "1");
  }
  // This flag steers two places that must agree: the view3D element here and the group's `variant`
  // below, which picks pie3DChart.
  const bool pie_3d = chart.three_d && chart.kind == ChartKind::Pie;
  if (pie_3d) {
    out += "<c:view3D>";
    chart_val(out, "rotX", "30");
    chart_val(out, "rotY", "0");
    chart_val(out, "rAngAx", "0");
    out += "</c:view3D>";
  }
  out += "<c:plotArea><c:layout/>";

  bool secondary_written = false;
  if (chart.kind == ChartKind::Combo) {
    // The series are sorted into three lists with their place in the chart kept, and written as
    // columns, then lines, then secondary.
    std::vector<PlacedSeries> secondary, lines, bars;
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
      const model::Series& s = chart.series[i];
      const PlacedSeries placed{i, &s};
      if (s.secondary) {
        secondary.push_back(placed);
      } else if (s.kind && *s.kind != ChartKind::Combo ? draws_as_line(*s.kind) : i != 0) {
        lines.push_back(placed);
      } else {
        bars.push_back(placed);
      }
    }
    // A combination with no series at all still gets an empty column group, since a plot area must
    // hold at least one chart.
    if (!bars.empty() || (lines.empty() && secondary.empty())) {
      write_plot_group(out, bar_group(false, "clustered"), bars, chart.data_labels, {1, 2}, ranges, sheet_index);
    }
    if (!lines.empty()) {
      write_plot_group(out, line_group(false, false), lines, chart.data_labels, {1, 2}, ranges, sheet_index);
    }
    if (!secondary.empty()) {
      // The first secondary series picks the kind for the whole group, so a later one with another
      // kind is drawn like the first.
      write_plot_group(out, secondary_group(secondary.front().second->kind), secondary, chart.data_labels, {3, 4},
                       ranges, sheet_index);
      secondary_written = true;
    }
  } else {
    std::vector<PlacedSeries> all;
    all.reserve(chart.series.size());
    for (std::size_t i = 0; i < chart.series.size(); ++i) all.emplace_back(i, &chart.series[i]);
    PlotGroup group = group_of_kind(chart.kind, chart.series.size());
    // Only stacked lines and areas take the 100% flag. Stacked columns and bars have kinds of
    // their own for it, already settled in group_of_kind.
    if (chart.percent_stacked && (chart.kind == ChartKind::LineStacked || chart.kind == ChartKind::AreaStacked)) {
      group.grouping = "percentStacked";
    }
    if (pie_3d) group.variant = true;
    write_plot_group(out, group, all, chart.data_labels, {1, 2}, ranges, sheet_index);
  }

  const AxisLayout layout = axis_layout(chart.kind);
  if (layout != AxisLayout::None) {
    ChartAxis first;
    // These ids must match the pair {1, 2} handed to write_plot_group above, as the plot groups
    // find their axes by them. The secondary pair is 3 and 4.
    first.id = 1;
    first.cross_id = 2;
    first.title = title_text(chart.x_title, chart.x_title_ref);
    // The reference is copied under the same condition that title_text uses, so an axis with an
    // empty stored title gets no linked title.
    if (chart.x_title && !chart.x_title->empty()) first.title_ref = chart.x_title_ref;
    ChartAxis second;
    second.id = 2;
    second.cross_id = 1;
    second.category = false;
    second.title = title_text(chart.y_title, chart.y_title_ref);
    if (chart.y_title && !chart.y_title->empty()) second.title_ref = chart.y_title_ref;
    second.major_gridlines = chart.gridlines;
    // Horizontal bars swap the two sides: categories stand on the left and values at the bottom.
    // The x title stays with the first axis, so there it appears on the left.
    switch (layout) {
      case AxisLayout::CategoryBottom:
        first.position = 'b';
        second.position = 'l';
        break;
      case AxisLayout::CategoryLeft:
        first.position = 'l';
        second.position = 'b';
        break;
      case AxisLayout::ValueValue:
        first.category = false;
        first.position = 'b';
        second.position = 'l';
        break;
      case AxisLayout::None: break;
    }
    out += write_chart_axis(first);
    out += write_chart_axis(second);
  }
  if (secondary_written) {
    ChartAxis cat;
    cat.id = 3;
    cat.cross_id = 4;
    cat.position = 'b';
    // The second category axis would only repeat the first, so it is hidden. It is still written,
    // because the value axis on the right needs a partner to cross.
    cat.deleted = true;
    ChartAxis value;
    value.id = 4;
    value.cross_id = 3;
    value.category = false;
    value.position = 'r';
    value.crosses_max = true;
    out += write_chart_axis(cat);
    out += write_chart_axis(value);
  }
  out += "</c:plotArea>";
  if (chart.legend != model::LegendPosition::None) {
    out += "<c:legend>";
    switch (chart.legend) {
      case model::LegendPosition::Bottom: chart_val(out, "legendPos", "b"); break;
      case model::LegendPosition::Top: chart_val(out, "legendPos", "t"); break;
      case model::LegendPosition::Left: chart_val(out, "legendPos", "l"); break;
      // Right is the fallback, so a position not named above still yields a legend; None was ruled
      // out before.
      default: chart_val(out, "legendPos", "r"); break;
    }
    chart_val(out, "overlay", "0");
    out += "</c:legend>";
  }
  chart_val(out, "plotVisOnly", chart.plot_visible_only ? "1" : "0");
  // Cells for which the caches hold no point show as gaps, not as zeros or a line drawn across.
  chart_val(out, "dispBlanksAs", "gap");
  out += "</c:chart></c:chartSpace>";
}

}  // namespace quorvel::xlsx
