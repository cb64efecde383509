#pragma once
// The cell area of one sheet for one block of rows and columns, in six layers: gridlines, fills,
// content (pictures, data bars, icons, checkboxes, text), borders and comment indicators,
// sparklines, and the filter buttons of header cells. Nothing is kept between calls except the
// scratch lists the caller lends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "chart/scene.hpp"
#include "display/conditional_format_eval.hpp"
#include "model/workbook.hpp"
#include "ui/grid/cell_pictures.hpp"
#include "ui/grid/cell_text.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::grid {

// The two theme colours of the cell area (the same in the light and the dark theme).
struct CellColors {
  platform::Color grid_background = platform::Color::rgb(0xFF, 0xFF, 0xFF);
  platform::Color gridline = platform::Color::rgb(0xE1, 0xE1, 0xE1);
};

struct VisibleColumn {
  std::uint32_t index = 0;
  float x = 0, width = 0;
  bool styled = false;  // the column has a style of its own
};

// The scenes of the sparklines drawn from one workbook record, by sparkline and box size: a steady
// frame builds none again. Used once `begin` has named the record; another record empties it.
class SparklineScenes {
 public:
  void begin(std::shared_ptr<const model::Workbook> workbook, std::size_t sheet_index);
  // The scene kept for the sheet's sparkline `index` at that box size, or null.
  const chart::ChartScene* find(const model::Workbook& workbook, std::size_t index, float width, float height) const;
  void store(const model::Workbook& workbook, std::size_t index, float width, float height, chart::ChartScene scene);

 private:
  struct Entry {
    std::size_t index = 0;
    float width = 0, height = 0;
    chart::ChartScene scene;
  };
  std::shared_ptr<const model::Workbook> workbook_;
  std::size_t sheet_ = 0;
  std::vector<Entry> entries_;
};

// Lists reused from call to call, so a steady frame allocates nothing for them.
struct CellPaintScratch {
  std::vector<VisibleColumn> columns;
  std::vector<core::RangeRef> rule_ranges;
  std::vector<PaintedCell> cells;
  std::vector<core::RangeRef> merges;
  std::vector<std::uint8_t> merge_drawn;
  DisplayTextCache texts;   // used once `texts.begin` has named the sheet record
  CfResultCache cf_results;  // used once `cf_results.begin` has named the workbook record
  SparklineScenes sparklines;  // used once `sparklines.begin` has named the workbook record
};

// Where pictures in cells come from; without a cache they show the placeholder.
struct PictureServices {
  CellPictureCache* cache = nullptr;
  PictureTextureLoader* loader = nullptr;
  std::uint64_t frame = 0;
};

struct CellBlock {
  std::uint32_t first_row = 0, last_row = 0, first_col = 0, last_col = 0;
};

void paint_cells(platform::Painter& painter, const GridLayout& layout, const model::Workbook& workbook,
                 std::size_t sheet_index, const model::Sheet& sheet, CellBlock block, display::CfStatsCache& cf_cache,
                 const CellColors& colors, const PictureServices& pictures, CellPaintScratch& scratch);

// The filter button square of a header cell (also its hit area).
platform::Rect filter_button_rect(platform::Rect cell, float s, std::uint16_t zoom);

// Small vector marks the cell area draws: a check mark, a down chevron and a funnel.
void paint_check_mark(platform::Painter& painter, platform::Rect r, platform::Color color);
void paint_chevron_down(platform::Painter& painter, platform::Rect r, platform::Color color);
void paint_funnel(platform::Painter& painter, platform::Rect r, platform::Color color);

}  // namespace quorvel::ui::grid
