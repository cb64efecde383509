#pragma once
// Sheets divided into printed pages: the scope of one print request, the paper and margins in points,
// the cells a sheet prints, its repeated titles and headings, the print scale (fixed or found by
// fitting to pages), and the row and column bands whose crossings are the pages, in print order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/print_settings.hpp"
#include "model/sheet_list.hpp"

namespace quorvel::model {
struct Sheet;
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::engine {

// At most this many pages in one print run, in one sheet and bands on one axis.
inline constexpr std::size_t PRINT_PAGE_LIMIT = 2000;

// What one export, print or preview request covers.
struct PrintScope {
  bool all_sheets = false;               // every visible sheet, else the active one
  std::optional<core::RangeRef> range;   // of the active sheet, instead of its print range
  std::optional<bool> fit_to_page;       // true: one page each way; false: never fit; none: the sheet's
};

// A run of rows (or columns) printed on one page height (width); inclusive, 0-based.
struct PageBand {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  friend bool operator==(const PageBand&, const PageBand&) = default;
};

using LineSpan = std::pair<std::uint32_t, std::uint32_t>;

// One sheet's pages. A plain value: later changes to the sheet do not reach it.
struct SheetPagination {
  model::PrintSettings settings;
  std::size_t sheet_position = 0;
  float page_width = 612, page_height = 792;  // points, after orientation
  float margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
  float header_distance = 0, footer_distance = 0;
  core::RangeRef print_range;
  std::optional<LineSpan> title_rows, title_cols;
  float scale = 1;           // 0.1 .. 4
  float heading_width = 0;   // pixels; 0 without headings
  float heading_height = 0;  // pixels
  bool honour_breaks = true;
  std::vector<PageBand> row_bands, col_bands;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pages;  // (row band, column band), down then across
};

// The portrait size of a paper name in points; none for a name outside the table.
struct PaperPoints {
  float width = 0, height = 0;
};
std::optional<PaperPoints> paper_size_points(std::string_view name);

// The range a sheet prints when no range is given: its print area (cut to the used range), else its
// used range widened by its charts, pictures and shapes; none when it has none of them.
std::optional<core::RangeRef> sheet_print_range(const model::Sheet& sheet);

// A range of whole columns or rows cut to the used range (its start cell when the used range does not
// reach it); any other range unchanged.
core::RangeRef cut_to_used_range(const model::Sheet& sheet, const core::RangeRef& range);

// The pagination of one sheet; none for an index outside the list.
std::optional<SheetPagination> paginate_sheet(const model::SheetList& sheets, std::size_t index,
                                              const PrintScope& scope, std::optional<core::RangeRef> range_override);

struct PageBands {
  std::vector<PageBand> rows, cols;
};
PageBands break_into_bands(const model::Sheet& sheet, const SheetPagination& pagination, std::size_t band_limit);
void build_page_list(const model::Sheet& sheet, SheetPagination& pagination, bool honour_breaks);

// The scope a command's parameters ask for; `command` names the command in the error.
core::Result<PrintScope, EngineError> parse_print_scope(const Json& params, std::string_view command);
// The paginations of the scope's sheets, in workbook order, at most PRINT_PAGE_LIMIT pages in all.
std::vector<SheetPagination> paginate(const model::Workbook& workbook, const PrintScope& scope);

}  // namespace quorvel::engine
