// Rows grow with their content: a large font, wrapped text or line breaks give the row an automatic
// height; a row that no longer needs one loses it. Lengths are screen points, 96 to the inch.

#include <algorithm>
#include <cmath>

#include "display/display_text.hpp"
#include "display/text_width.hpp"
#include "engine/transaction.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

constexpr float SIZE_THRESHOLD = 11.0f;
constexpr float SINGLE_LINE_FACTOR = 1.8f;
constexpr float LINE_SPACING = 1.22f;
constexpr float EXTRA_HEIGHT = 5.0f;
constexpr float CELL_MARGIN = 6.0f;
constexpr float MAX_HEIGHT = 546.0f;
constexpr float TOLERANCE = 0.5f;

// True when a row entry says nothing beyond the defaults and can be dropped from the map. A new
// field in LineInfo has to be tested here too, or its value would be lost with the entry.
bool carries_nothing(const model::LineInfo& line) {
  return !line.hidden && line.outline == 0 && !line.collapsed && !line.custom && !line.style && !line.size;
}

// The lines of a text: pieces between line feeds, a final line feed opening none, a carriage return
// before a line feed belonging to the break.
template <class F>
void for_each_line(std::string_view text, F&& visit) {
  // "a\r\nb" gives "a" and "b", "a\n" gives only "a", and "\n" gives one empty line. An empty text
  // gives no line at all, which is why callers raise their count to at least 1.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
}

// The larger of two estimates: at size 20 with a default height of 15, 1.8 * 20 = 36 beats 15 * 20
// / 11 = 27.3.
float single_line_height(float size, float default_height) {
  const float rounded = std::round(SINGLE_LINE_FACTOR * size);
  const float scaled = default_height * size / SIZE_THRESHOLD;
  if (std::isnan(rounded)) return scaled;
  return std::max(rounded, scaled);
}

float column_width_for_wrap(const model::Sheet& sheet, std::uint32_t col) {
  if (const model::LineInfo* line = sheet.cols.lookup(col)) {
    if (line->hidden) return 0.0f;
    if (line->size) return *line->size;
  }
  return sheet.default_col_width;
}

}  // namespace

// The comparison is strict, so text of exactly size 11 without wrapping does not trigger fitting.
bool style_needs_fitting(const model::Style& style) { return style.font.size > SIZE_THRESHOLD || style.align.wrap; }

bool value_needs_fitting(const core::Value& value) {
  return value.is_text() && value.as_text().find('\n') != std::string::npos;
}

bool cell_needs_fitting(const model::StyleTable& styles, const model::Cell& cell) {
  return style_needs_fitting(model::style_by_id(styles, cell.style)) || value_needs_fitting(cell.value);
}

void fit_row_height(model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row) {
  if (sheet_index >= workbook.sheets.size()) return;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  const model::LineInfo* line = sheet.rows.lookup(row);
  // A height marked custom is never overwritten by fitting.
  if (line != nullptr && line->custom) return;
  const float d = sheet.default_row_height;
  const model::RowCellsView cells = model::row_cells(sheet.cells, row, 0, core::MAX_COL);

  // A first pass looks for any cell that calls for fitting, so ordinary rows skip the costly text
  // formatting. Once one is found, all cells of the row are measured.
  bool needs = false;
  for (const auto& [col, cell] : cells) {
    if (cell_needs_fitting(workbook.styles, cell)) {
      needs = true;
      break;
    }
  }

  std::optional<float> size;
  if (needs) {
    float h = d;
    for (const auto& [col, cell] : cells) {
      const model::Style& style = model::style_by_id(workbook.styles, cell.style);
      const float s = style.font.size;
      float height = 0.0f;
      if (cell.value.is_empty() && !cell.formula) {
        // An empty cell counts only through a large font; wrapping has nothing to break there.
        if (s <= SIZE_THRESHOLD) continue;
        height = std::min(MAX_HEIGHT, std::max(std::round(SINGLE_LINE_FACTOR * s), d * s / SIZE_THRESHOLD));
      } else {
        const float l = single_line_height(s, d);
        const std::string text = display::shown_text(workbook, sheet, row, col);
        float lines = 0.0f;
        if (style.align.wrap) {
          // The floors keep the divisor positive: a hidden column gives 0, raised to 1, less the
          // margin -5, raised to 1 again.
          const float usable = std::max(std::max(column_width_for_wrap(sheet, col), 1.0f) - CELL_MARGIN, 1.0f);
          for_each_line(text, [&](std::string_view piece) {
            // An empty piece has no width but still takes up a line.
            lines += std::max(1.0f, std::ceil(display::estimate_text_width(piece, s, style.font.bold) / usable));
          });
          lines = std::max(lines, 1.0f);
        } else {
          for_each_line(text, [&](std::string_view) { lines += 1.0f; });
          lines = std::max(lines, 1.0f);
        }
        // Two lines at size 11 give 11 * 96 / 72 * 1.22 * 2 + 5 = 40.8, rounded up to 41.
        height = lines > 1.0f ? std::ceil(s * 96.0f / 72.0f * LINE_SPACING * lines + EXTRA_HEIGHT) : l;
        height = std::min(height, MAX_HEIGHT);
      }
      h = std::max(h, height);
    }
    // A result within half a point of the default leaves size empty, which also removes an earlier
    // automatic height below.
    if (std::fabs(h - d) >= TOLERANCE) size = h;
  }

  // Write only what differs, so an unchanged row copies nothing.
  if (line == nullptr) {
    if (!size) return;
  } else if (line->size == size) {
    return;
  }
  model::Sheet* target = model::sheet_mut(workbook, sheet_index);
  model::LineInfo& entry = target->rows.edit()[row];
  entry.size = size;
  // Clearing the height may leave the entry blank, so it is erased; the reference is not used
  // after that.
  if (carries_nothing(entry)) target->rows.erase(row);
}

}  // namespace quorvel::engine
