// Row heights, column widths, autofit, the default width, and hiding and showing rows and columns.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "display/text_width.hpp"
#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/cmd/format/line_spans.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::format {

// The `rows` or `cols` text wins over the selection, which is read only when that text is absent.
// Spans are inclusive at both ends and keep the order given, so they may overlap or repeat. For
// example "B2:D4,F7" gives rows 1 to 3 and 6 to 6, or columns 1 to 3 and 5 to 5, counted from 0.
// An empty selection gives an empty list rather than an error.
core::Result<std::vector<LineSpan>, EngineError> resolve_line_spans(const Engine& engine, const Json& params,
                                                                    bool rows) {
  const std::string_view key = rows ? "rows" : "cols";
  std::vector<LineSpan> spans;
  if (const auto text = get_str_param(params, key)) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = text->find(',', start);
      const std::string_view piece =
          text->substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      const auto range = core::parse_a1(piece);
      if (!range) return core::Err{invalid_params(key, "not a range: `" + std::string(piece) + "`")};
      spans.push_back(rows ? LineSpan{range->start.row, range->end.row} : LineSpan{range->start.col, range->end.col});
      // This test must come before the step forward: npos + 1 wraps to 0 and would start the split
      // over without end.
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    return spans;
  }
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  for (const core::RangeRef& r : book->selection) {
    spans.push_back(rows ? LineSpan{r.start.row, r.end.row} : LineSpan{r.start.col, r.end.col});
  }
  return spans;
}

namespace {

// The end test sits after the call because `last` is inclusive: with `i <= last`, a span ending at
// the largest uint32 would never finish. Spans must have first <= last.
template <class F>
void size_for_each_line(const std::vector<LineSpan>& spans, F&& f) {
  for (const LineSpan& s : spans) {
    for (std::uint32_t i = s.first;; ++i) {
      f(i);
      if (i == s.last) break;
    }
  }
}

// Shared frame of the sizing commands: it finds the active sheet inside the transaction, hands the
// body its index and its mutable form, and turns a failing status into the command's error.
// Success gives JSON null. Parameters are checked by the callers beforehand, so bad input opens no
// transaction.
CommandResult size_on_active_sheet(Engine& engine, const Json& params,
                              const std::function<EngineStatus(EditTransaction&, std::size_t, model::Sheet&)>& body) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const std::size_t index = tx.workbook.active_sheet;
    auto sheet = sheet_mut_or_error(tx.workbook, index);
    if (!sheet.ok()) return core::Err{sheet.error()};
    EngineStatus status = body(tx, index, **sheet);
    if (!status.ok()) return core::Err{status.error()};
    return Json(nullptr);
  });
}

double round_half_away(double x) { return std::round(x); }

}  // namespace

CommandResult row_height(Engine& engine, const Json& params) {
  const auto height = get_number_param(params, "height");
  if (!height) return core::Err{invalid_params("home.rowHeight", "missing `height`")};
  // Written as a negated in-range test so that NaN, which fails both comparisons, is refused too.
  if (!(*height >= 0 && *height <= 546)) {
    return core::Err{EngineError::message("Row height must be between 0 and 409 points.")};
  }
  auto spans = resolve_line_spans(engine, params, true);
  if (!spans.ok()) return core::Err{spans.error()};
  const float size = static_cast<float>(*height);
  return size_on_active_sheet(engine, params, [&](EditTransaction& tx, std::size_t, model::Sheet& sheet) -> EngineStatus {
    size_for_each_line(*spans, [&](std::uint32_t row) {
      // Indexing creates the entry for a row that has none yet. Marking it custom records a height
      // set by hand, which autofit_row_height clears again.
      model::LineInfo& info = sheet.rows[row];
      info.size = size;
      info.custom = true;
      // Height 0 hides the row and any other height shows it, so a hidden row reappears when it is
      // given a size.
      model::set_rows_hidden(sheet, row, row, size == 0);
    });
    tx.full_recalc = true;
    return core::Unit{};
  });
}

CommandResult column_width(Engine& engine, const Json& params) {
  double width = 0;
  if (const auto w = get_number_param(params, "width")) {
    width = *w;
  } else if (const auto chars = get_number_param(params, "chars")) {
    const double c = *chars;
    // Below one character the width grows by 12 per character, from there on by 7 plus a fixed 5,
    // and the two meet at 12 when c is 1. So 0.5 gives 6, and 8.43 gives 64.01, rounded to 64. NaN
    // passes through here and is refused by the range test below.
    width = c <= 0 ? 0 : round_half_away(c < 1 ? c * 12 : c * 7 + 5);
  } else {
    return core::Err{invalid_params("home.columnWidth", "missing `width`")};
  }
  if (!(width >= 0 && width <= 1800)) {
    return core::Err{EngineError::message("Column width must be between 0 and 255 characters.")};
  }
  auto spans = resolve_line_spans(engine, params, false);
  if (!spans.ok()) return core::Err{spans.error()};
  const float size = static_cast<float>(width);
  return size_on_active_sheet(engine, params, [&](EditTransaction&, std::size_t, model::Sheet& sheet) -> EngineStatus {
    size_for_each_line(*spans, [&](std::uint32_t col) {
      model::LineInfo& info = sheet.cols[col];
      info.size = size;
      // As with rows, size and visibility move together: 0 hides the column, anything else shows
      // it.
      info.hidden = size == 0;
    });
    return core::Unit{};
  });
}

CommandResult autofit_row_height(Engine& engine, const Json& params) {
  auto spans = resolve_line_spans(engine, params, true);
  if (!spans.ok()) return core::Err{spans.error()};
  return size_on_active_sheet(engine, params,
                         [&](EditTransaction& tx, std::size_t index, model::Sheet& sheet) -> EngineStatus {
                           for (const LineSpan& s : *spans) {
                             // At most 100,001 rows of a span are handled, so a whole-column
                             // selection stays bounded. The sum is taken in 64 bits because it
                             // could wrap in 32, and the minimum with `last` fits back into 32.
                             const std::uint32_t last = std::min<std::uint64_t>(s.last, std::uint64_t{s.first} + 100'000);
                             for (std::uint32_t row = s.first;; ++row) {
                               // Only rows that already have an entry are changed, so autofitting
                               // untouched rows does not fill the map with empty ones. The stored
                               // size stays as it is; what changes is the custom mark and the
                               // visibility.
                               if (sheet.rows.contains(row)) {
                                 sheet.rows[row].custom = false;
                                 model::set_rows_hidden(sheet, row, row, false);
                               }
                               // Each row of the span is handed to the transaction, with or
                               // without an entry. No height is computed here.
                               tx.rows.emplace_back(index, row);
                               if (row == last) break;
                             }
                           }
                           tx.full_recalc = true;
                           return core::Unit{};
                         });
}

// The widest line of the column's stored cells, or 0 when none shows any text.
double widest_in_column(const model::Workbook& wb, const model::Sheet& sheet, std::uint32_t col) {
  double widest = 0;
  // Zoom counts as at most 1 and at least 0.1. It serves only the filter button's share below,
  // which grows as the sheet is zoomed out: at 50% it is 16.67 / 0.5 = 33.3.
  const double zoom = std::min(1.0, std::max(0.1, sheet.zoom / 100.0));
  const core::RangeRef column{{0, col}, {core::MAX_ROW, col}};
  for (const model::CellEntry e : model::cells_in_range(sheet.cells, column)) {
    if (!sheet.merges.empty()) {
      const auto merge = model::merge_at(sheet, e.row, e.col);
      if (merge && merge->start != merge->end) continue;  // a merged area does not widen its column
    }
    const std::string text = display::shown_text(wb, sheet, e.row, e.col);
    const model::Style& style = model::style_by_id(wb.styles, e.cell.style);
    const double button = model::is_filter_button_cell(sheet, e.row, e.col) ? (50.0f / 3) / zoom : 0;
    std::size_t start = 0;
    // Each line is measured alone and the widest wins, so "ab\r\ncd" is measured as "ab" and "cd".
    // A cell showing no text skips the loop and adds nothing, even if it carries a filter button.
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      // The '\r' is dropped only when a '\n' follows it; one at the very end of the text is still
      // measured.
      if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
      // With indent 2, an estimated text width of 50 and no button, this is 18 + 50 + 6 = 74.
      const double w = style.align.indent * 9.0 + display::estimate_text_width(line, style.font.size, style.font.bold) + 6 + button;
      widest = std::max(widest, w);
      start = end + 1;
    }
  }
  return widest;
}

CommandResult autofit_column_width(Engine& engine, const Json& params) {
  auto spans = resolve_line_spans(engine, params, false);
  if (!spans.ok()) return core::Err{spans.error()};
  return size_on_active_sheet(engine, params, [&](EditTransaction& tx, std::size_t, model::Sheet& sheet) -> EngineStatus {
    for (const LineSpan& s : *spans) {
      // Caps a span at 16,384 columns, again adding in 64 bits so the sum cannot wrap.
      const std::uint32_t last = std::min<std::uint64_t>(s.last, std::uint64_t{s.first} + 16'383);
      for (std::uint32_t col = s.first;; ++col) {
        const double widest = widest_in_column(tx.workbook, sheet, col);
        // A column with nothing to measure keeps its size and its hidden state.
        if (widest > 0) {
          model::LineInfo& info = sheet.cols[col];
          // The width is held between 8 and 1785 and then rounded up, so 73.2 becomes 74.
          info.size = static_cast<float>(std::ceil(std::min(1785.0, std::max(8.0, widest))));
          info.hidden = false;
        }
        if (col == last) break;
      }
    }
    return core::Unit{};
  });
}

CommandResult default_width(Engine& engine, const Json& params) {
  const auto width = get_number_param(params, "width");
  if (!width) return core::Err{invalid_params("home.defaultWidth", "missing `width`")};
  // NaN is handled apart because clamp would pass it through. Other values are pulled into range
  // rather than refused as in column_width: 2500 becomes 1800 and -5 becomes 0.
  const double w = std::isnan(*width) ? 0 : std::clamp(*width, 0.0, 1800.0);
  return size_on_active_sheet(engine, params, [&](EditTransaction&, std::size_t, model::Sheet& sheet) -> EngineStatus {
    sheet.default_col_width = static_cast<float>(w);
    return core::Unit{};
  });
}

CommandResult set_lines_hidden(Engine& engine, const Json& params, bool rows, bool hide) {
  auto spans = resolve_line_spans(engine, params, rows);
  if (!spans.ok()) return core::Err{spans.error()};
  const std::uint32_t last_line = rows ? core::MAX_ROW : core::MAX_COL;
  return size_on_active_sheet(engine, params, [&](EditTransaction& tx, std::size_t, model::Sheet& sheet) -> EngineStatus {
    model::LineMap& lines = rows ? sheet.rows : sheet.cols;
    for (LineSpan s : *spans) {
      if (!hide && s.first == s.last) {
        s.first = s.first == 0 ? 0 : s.first - 1;
        s.last = std::min(last_line, s.last + 1);
      }
      size_for_each_line({s}, [&](std::uint32_t i) {
        if (hide) {
          // Hiding sets only the flag, so the stored size survives and returns when the line is
          // shown.
          lines[i].hidden = true;
        } else if (lines.contains(i)) {
          model::LineInfo& info = lines[i];
          info.hidden = false;
          // A line hidden by being sized to 0 would still take no space once the flag is cleared,
          // so the zero size is dropped.
          if (info.size && *info.size == 0) info.size.reset();
        }
      });
    }
    tx.full_recalc = true;
    return core::Unit{};
  });
}

}  // namespace quorvel::engine::format
