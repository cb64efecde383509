/*
 * Turns sheets into printed pages. `paginate` chooses the sheets and hands each to
 * `paginate_sheet`, which settles paper, margins, print range, titles, headings and scale before
 * any page is cut, because the band breaking reads them all. `bands_of` cuts one axis at a time
 * into runs of lines, and `build_page_list` crosses the row and column bands into pages. When
 * fitting is wanted, the scale is first estimated from the summed line sizes and then lowered
 * until the bands fit. Page measures are in points and line sizes in pixels, at 0.75 points to a
 * pixel.
 */
#include "engine/paper/pagination.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/text.hpp"
#include "engine/header_footer_codes.hpp"
#include "engine/params.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

namespace pagination {

// Line sizes read in ascending order without a map lookup per line.
class LineWalker {
 public:
  // Starts at the first stored line at or after `from`. The walker keeps iterators into the map,
  // so the map must outlive it.
  LineWalker(const model::LineMap& lines, float default_size, std::uint32_t from)
      : it_(lines.lower_bound(from)), end_(lines.end()), default_(default_size) {}
  // Lines must be asked for in ascending order.
  float size(std::uint32_t index) {
    while (it_ != end_ && it_->first < index) ++it_;
    // The iterator stays on a match, so the same line may be asked for twice. A line without an
    // entry has the default size.
    if (it_ == end_ || it_->first != index) return default_;
    return static_cast<float>(model::effective_line_size(it_->second, default_));
  }

 private:
  model::LineMap::const_iterator it_, end_;
  float default_;
};

float normalised_margin(float inches) {
  // `std::clamp` would let a NaN through, so NaN and infinities become half an inch first. The
  // result lies between 0 and 1440 points.
  if (!std::isfinite(inches)) inches = 0.5f;
  return std::clamp(inches, 0.0f, 20.0f) * 72.0f;
}

// Both margins of an axis shrunk together so that one inch of the page stays printable.
void keep_one_inch(float page, float& a, float& b) {
  if (page - a - b >= 72.0f) return;
  // With a 612 point page and margins of 400 each, the factor is 540 / 800 = 0.675 and both become
  // 270, which leaves 72. A page under 72 points loses both margins.
  const float factor = std::max(0.0f, page - 72.0f) / std::max(1.0f, a + b);
  a *= factor;
  b *= factor;
}

std::optional<LineSpan> title_span(const std::optional<std::pair<std::uint32_t, std::uint32_t>>& titles,
                                   std::uint32_t max_line) {
  if (!titles) return std::nullopt;
  const std::uint32_t first = std::min(titles->first, titles->second);
  if (first > max_line) return std::nullopt;
  // The two ends may come in either order, and at most 500 lines are kept: 9999 and 0 give 0 to
  // 499. The addition is done in 64 bits so that it cannot wrap.
  const std::uint64_t last =
      std::min<std::uint64_t>({std::max(titles->first, titles->second), std::uint64_t(first) + 499, max_line});
  return LineSpan{first, static_cast<std::uint32_t>(last)};
}

std::uint32_t decimal_digits(std::uint64_t n) {
  std::uint32_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// The bands of one axis.
struct Axis {
  const model::LineMap* lines;
  float default_size;
  std::uint32_t first, last;
  float available;  // pixels
  std::optional<LineSpan> titles;
  const std::vector<std::uint32_t>* breaks;  // sorted; null when breaks are not honoured
};

std::vector<PageBand> bands_of(const Axis& axis, std::size_t limit) {
  std::vector<PageBand> bands;
  if (limit == 0) return bands;
  // Title sizes: the sum of the title lines from a to min(r - 1, b), for bands starting at r > a.
  std::vector<double> title_prefix;  // title_prefix[i]: sum of lines a .. a + i - 1
  if (axis.titles) {
    LineWalker walk(*axis.lines, axis.default_size, axis.titles->first);
    // The leading zero makes entry k the sum of the first k title lines.
    title_prefix.push_back(0);
    for (std::uint32_t r = axis.titles->first;; ++r) {
      title_prefix.push_back(title_prefix.back() + walk.size(r));
      if (r == axis.titles->second) break;
    }
  }
  auto band_limit = [&](std::uint32_t start) {
    double title = 0;
    if (axis.titles && axis.titles->first < start) {
      const std::uint32_t upto = std::min(start - 1, axis.titles->second);
      title = title_prefix[upto - axis.titles->first + 1];
    }
    // Titles as tall as the page still leave one pixel, so the limit stays positive.
    return std::max(double(axis.available) - title, 1.0);
  };
  auto is_break = [&](std::uint32_t r) {
    return axis.breaks != nullptr && std::binary_search(axis.breaks->begin(), axis.breaks->end(), r);
  };
  LineWalker walk(*axis.lines, axis.default_size, axis.first);
  std::uint32_t start = axis.first;
  double sum = 0;
  double limit_now = band_limit(start);
  for (std::uint32_t r = axis.first;; ++r) {
    const float h = walk.size(r);
    if (r != start && (is_break(r) || sum + h > limit_now + 0.01)) {
      bands.push_back({start, r - 1});
      // At the limit the lines from `r` on are left without a band, so the last band may end
      // before `axis.last`.
      if (bands.size() >= limit) return bands;
      start = r;
      sum = 0;
      limit_now = band_limit(start);
    }
    sum += h;
    if (r == axis.last) break;
  }
  bands.push_back({start, axis.last});
  return bands;
}

// Both ends are included and `first` must not be above `last`, since the loop stops only on
// meeting `last`.
double summed_lines(const model::LineMap& lines, float default_size, std::uint32_t first, std::uint32_t last) {
  LineWalker walk(lines, default_size, first);
  double sum = 0;
  for (std::uint32_t r = first;; ++r) {
    sum += walk.size(r);
    if (r == last) break;
  }
  return sum;
}

// The cell rectangle an object covers from its anchor.
core::RangeRef object_cells(const model::Sheet& sheet, const model::Anchor& anchor) {
  // The far corner is found as a sheet offset and then turned back into a line index. A negative
  // height or width counts as zero.
  const double top = model::row_offset(sheet, anchor.cell.row) + anchor.dy + std::max(anchor.height, 0.0f);
  const double left = model::column_offset(sheet, anchor.cell.col) + anchor.dx + std::max(anchor.width, 0.0f);
  const std::uint32_t row = std::min(
      model::index_at_offset(top, sheet.default_row_height, sheet.rows, model::ROW_LINE_COUNT), core::MAX_ROW);
  const std::uint32_t col = std::min(
      model::index_at_offset(left, sheet.default_col_width, sheet.cols, model::COL_LINE_COUNT), core::MAX_COL);
  const core::CellRef a{std::min(anchor.cell.row, core::MAX_ROW), std::min(anchor.cell.col, core::MAX_COL)};
  // The corner can fall before the anchor cell when `dx` or `dy` is negative, so the ends are put
  // in order here.
  return core::RangeRef{{std::min(a.row, row), std::min(a.col, col)}, {std::max(a.row, row), std::max(a.col, col)}};
}

core::RangeRef range_union(const std::optional<core::RangeRef>& a, const core::RangeRef& b) {
  if (!a) return b;
  return core::RangeRef{{std::min(a->start.row, b.start.row), std::min(a->start.col, b.start.col)},
                        {std::max(a->end.row, b.end.row), std::max(a->end.col, b.end.col)}};
}

}  // namespace pagination

std::optional<PaperPoints> paper_size_points(std::string_view name) {
  const auto size = paper_size_of_name(core::trim_white_space(name));
  if (!size) return std::nullopt;
  return PaperPoints{static_cast<float>(size->width), static_cast<float>(size->height)};
}

core::RangeRef cut_to_used_range(const model::Sheet& sheet, const core::RangeRef& range) {
  if (!range.is_whole_columns() && !range.is_whole_rows()) return range;
  const auto used = model::used_range(sheet);
  // Only the end is cut and the start is kept: columns A to C with a used range ending at B40
  // become A1:B40.
  if (used && used->end.row >= range.start.row && used->end.col >= range.start.col) {
    core::RangeRef out = range;
    out.end.row = std::min(range.end.row, used->end.row);
    out.end.col = std::min(range.end.col, used->end.col);
    return out;
  }
  return core::RangeRef{range.start, range.start};
}

std::optional<core::RangeRef> sheet_print_range(const model::Sheet& sheet) {
  // A print area wins outright: charts, images and shapes outside it do not widen it.
  if (sheet.print.print_area) return cut_to_used_range(sheet, *sheet.print.print_area);
  std::optional<core::RangeRef> out = model::used_range(sheet);
  for (const model::Chart& chart : sheet.charts) out = pagination::range_union(out, pagination::object_cells(sheet, chart.anchor));
  for (const model::Image& image : sheet.images) out = pagination::range_union(out, pagination::object_cells(sheet, image.anchor));
  for (const model::Shape& shape : sheet.shapes) out = pagination::range_union(out, pagination::object_cells(sheet, shape.anchor));
  return out;
}

PageBands break_into_bands(const model::Sheet& sheet, const SheetPagination& p, std::size_t band_limit) {
  std::vector<std::uint32_t> row_breaks, col_breaks;
  if (p.honour_breaks) {
    // The breaks are copied and sorted because `bands_of` looks them up by binary search. The axes
    // point at these local copies, which live until both calls have returned.
    row_breaks = p.settings.row_breaks;
    col_breaks = p.settings.col_breaks;
    std::sort(row_breaks.begin(), row_breaks.end());
    std::sort(col_breaks.begin(), col_breaks.end());
  }
  // Points taken by one sheet pixel at this scale. A printable height of 684 points holds 912
  // pixels at scale 1 and 1824 at scale 0.5. The headings are subtracted in pixels, so they scale
  // with the cells.
  const float px = p.scale * 0.75f;
  const float avail_h = std::max(p.page_height - p.margin_top - p.margin_bottom, 36.0f) / px - p.heading_height;
  const float avail_w = std::max(p.page_width - p.margin_left - p.margin_right, 36.0f) / px - p.heading_width;
  const pagination::Axis rows{&sheet.rows, sheet.default_row_height, p.print_range.start.row, p.print_range.end.row,
                              avail_h, p.title_rows, p.honour_breaks ? &row_breaks : nullptr};
  const pagination::Axis cols{&sheet.cols, sheet.default_col_width, p.print_range.start.col, p.print_range.end.col,
                              avail_w, p.title_cols, p.honour_breaks ? &col_breaks : nullptr};
  return PageBands{pagination::bands_of(rows, band_limit), pagination::bands_of(cols, band_limit)};
}

void build_page_list(const model::Sheet& sheet, SheetPagination& p, bool honour_breaks) {
  // The flag must be set before the call, which reads it from `p`. Bands and pages are replaced
  // whole, so this can be run again after a change of scale.
  p.honour_breaks = honour_breaks;
  PageBands bands = break_into_bands(sheet, p, PRINT_PAGE_LIMIT);
  p.row_bands = std::move(bands.rows);
  p.col_bands = std::move(bands.cols);
  p.pages.clear();
  // Columns form the outer loop, so three row bands and two column bands give (0,0), (1,0), (2,0),
  // (0,1) and so on.
  for (std::uint32_t c = 0; c < p.col_bands.size() && p.pages.size() < PRINT_PAGE_LIMIT; ++c) {
    for (std::uint32_t r = 0; r < p.row_bands.size() && p.pages.size() < PRINT_PAGE_LIMIT; ++r) {
      p.pages.emplace_back(r, c);
    }
  }
}

std::optional<SheetPagination> paginate_sheet(const model::SheetList& sheets, std::size_t index,
                                              const PrintScope& scope, std::optional<core::RangeRef> range_override) {
  if (index >= sheets.size()) return std::nullopt;
  const model::Sheet& sheet = *sheets[index];
  const model::PrintSettings& s = sheet.print;
  SheetPagination p;
  p.settings = s;
  p.sheet_position = index;

  // A paper name that is not known falls back to US Letter, 612 by 792 points.
  const PaperPoints paper = paper_size_points(s.paper).value_or(PaperPoints{612, 792});
  const bool landscape = s.orientation == model::Orientation::Landscape;
  p.page_width = landscape ? paper.height : paper.width;
  p.page_height = landscape ? paper.width : paper.height;

  using model::Margin;
  p.margin_left = pagination::normalised_margin(s.margin(Margin::Left));
  p.margin_right = pagination::normalised_margin(s.margin(Margin::Right));
  p.margin_top = pagination::normalised_margin(s.margin(Margin::Top));
  p.margin_bottom = pagination::normalised_margin(s.margin(Margin::Bottom));
  p.header_distance = pagination::normalised_margin(s.margin(Margin::Header));
  p.footer_distance = pagination::normalised_margin(s.margin(Margin::Footer));
  // This needs the page size after orientation. The header and footer distances are not shrunk
  // along with the margins.
  pagination::keep_one_inch(p.page_width, p.margin_left, p.margin_right);
  pagination::keep_one_inch(p.page_height, p.margin_top, p.margin_bottom);

  if (range_override) {
    p.print_range = cut_to_used_range(sheet, *range_override);
  } else {
    // A sheet with nothing to print still gets the single cell A1, so the later steps have a range
    // to work on.
    p.print_range = sheet_print_range(sheet).value_or(core::RangeRef{{0, 0}, {0, 0}});
  }
  p.title_rows = pagination::title_span(s.title_rows, core::MAX_ROW);
  p.title_cols = pagination::title_span(s.title_cols, core::MAX_COL);

  if (s.headings) {
    p.heading_height = std::clamp(sheet.default_row_height, 10.0f, 60.0f);
    // Seven pixels for each digit of the last row number plus 10: a last row index of 999 is shown
    // as 1000, four digits, and gives 38.
    p.heading_width = 7.0f * float(pagination::decimal_digits(std::uint64_t(p.print_range.end.row) + 1)) + 10.0f;
  }
  p.scale = float(std::clamp<int>(s.scale, 10, 400)) / 100.0f;

  std::uint32_t wide = 0, tall = 0;
  bool fit = false;
  // The request goes before the sheet's own setting, so an explicit false also switches off
  // `fit_to`. A zero in `wide` or `tall` leaves that axis without a limit.
  if (scope.fit_to_page) {
    fit = *scope.fit_to_page;
    wide = tall = 1;
  } else if (s.fit_to && (s.fit_to->first != 0 || s.fit_to->second != 0)) {
    fit = true;
    wide = s.fit_to->first;
    tall = s.fit_to->second;
  }
  // Manual breaks count only at a fixed scale; the fitting below ignores them.
  if (!fit) {
    build_page_list(sheet, p, true);
    return p;
  }

  const core::RangeRef& r = p.print_range;
  const double total_w =
      p.heading_width + pagination::summed_lines(sheet.cols, sheet.default_col_width, r.start.col, r.end.col);
  // More than 200,000 rows are not summed. If the height is limited, its scale becomes 0 and the
  // clamp below raises it to 0.1.
  const bool unbounded_h = std::uint64_t(r.end.row) - r.start.row + 1 > 200'000;
  const double total_h = unbounded_h ? 0
                                     : p.heading_height + pagination::summed_lines(sheet.rows, sheet.default_row_height,
                                                                                    r.start.row, r.end.row);
  const double inf = std::numeric_limits<double>::infinity();
  // One page with 504 printable points and 960 pixels of columns, or 720 points, gives 504 / 720 =
  // 0.7.
  const double width_scale =
      wide != 0 ? wide * std::max(double(p.page_width) - p.margin_left - p.margin_right, 36.0) / std::max(total_w * 0.75, 1.0)
                : inf;
  double height_scale = inf;
  if (tall != 0) {
    height_scale = unbounded_h ? 0
                               : tall * std::max(double(p.page_height) - p.margin_top - p.margin_bottom, 36.0) /
                                     std::max(total_h * 0.75, 1.0);
  }
  // The tighter axis decides, and fitting never enlarges beyond 1.
  p.scale = static_cast<float>(std::clamp(std::min(width_scale, height_scale), 0.1, 1.0));
  // The estimate knows nothing of lines that may not be split or of repeated titles, so the bands
  // can still be too many. Each further pass takes 3% off the scale.
  for (int pass = 0; pass < 40; ++pass) {
    build_page_list(sheet, p, false);
    const bool fits = (wide == 0 || p.col_bands.size() <= wide) && (tall == 0 || p.row_bands.size() <= tall);
    // Stopping before the scale changes again keeps the bands in step with the scale they were
    // built for. At 0.1 or after 40 passes the result stands even if it has too many pages.
    if (fits || p.scale <= 0.1f || pass == 39) break;
    p.scale = std::max(p.scale * 0.97f, 0.1f);
  }
  return p;
}

core::Result<PrintScope, EngineError> parse_print_scope(const Json& params, std::string_view command) {
  // Parameters that are not an object give the default scope: each getter below then finds nothing.
  PrintScope scope;
  if (const auto sheets = get_str_param(params, "sheets")) {
    if (*sheets == "all" || *sheets == "workbook") {
      scope.all_sheets = true;
    } else if (*sheets == "active") {
      scope.all_sheets = false;
    } else {
      return core::Err{invalid_params(command, "`sheets` must be active or all, not `" + std::string(*sheets) + "`")};
    }
  }
  if (const auto range = get_str_param(params, "range")) {
    const std::string_view text = core::trim_white_space(*range);
    if (!text.empty()) {
      const SheetPrefix prefix = split_sheet_prefix(text);
      const auto parsed = core::parse_a1(prefix.rest);
      if (!parsed) return core::Err{invalid_params(command, "not a range: `" + std::string(text) + "`")};
      scope.range = *parsed;
    }
  }
  // A missing value stays empty, which leaves the choice to each sheet's settings.
  scope.fit_to_page = get_bool_param(params, "fitToPage");
  return scope;
}

std::vector<SheetPagination> paginate(const model::Workbook& workbook, const PrintScope& scope) {
  std::vector<SheetPagination> out;
  const std::size_t active = static_cast<std::size_t>(workbook.active_sheet);
  std::vector<std::size_t> candidates;
  if (scope.all_sheets) {
    for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
      if (workbook.sheets[i]->visibility == model::SheetVisibility::Visible) candidates.push_back(i);
    }
  } else {
    candidates.push_back(active);
  }
  std::size_t total = 0;
  for (const std::size_t index : candidates) {
    if (total >= PRINT_PAGE_LIMIT) break;
    // The requested range belongs to the active sheet; the others use their own print range.
    const std::optional<core::RangeRef> range = index == active ? scope.range : std::nullopt;
    if (scope.all_sheets && !range && !sheet_print_range(*workbook.sheets[index])) continue;
    auto p = paginate_sheet(workbook.sheets, index, scope, range);
    if (!p) continue;
    // With 1990 pages so far, a sheet of 30 keeps its first 10. The check at the top of the loop
    // keeps this subtraction above zero. The sheet's bands are not shortened.
    if (p->pages.size() > PRINT_PAGE_LIMIT - total) p->pages.resize(PRINT_PAGE_LIMIT - total);
    total += p->pages.size();
    out.push_back(std::move(*p));
  }
  // When no visible sheet has anything to print, the active sheet is still paginated, so the
  // result need not be empty.
  if (scope.all_sheets && out.empty()) {
    if (auto p = paginate_sheet(workbook.sheets, active, scope, std::nullopt)) out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace quorvel::engine
