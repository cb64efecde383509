/*
 * Draws the status bar each frame: the mode and the workbook's notices from the left, then zoom,
 * view buttons, the local AI button and the selection figures from the right edge inwards.
 * draw_status_bar insets the panel, and show_status_bar_row places the left side and hands the
 * rest of the width to show_status_bar_right. The zoom and view controls read the active sheet and
 * send commands rather than change the model. The figures are kept in UiApp::selection_figures
 * together with the model, sheet and selection they were worked out for.
 */
#include "ui/status_bar.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "display/display_text.hpp"
#include "engine/copy_mark.hpp"
#include "engine/range_text.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "numfmt/render.hpp"
#include "ui/ui_app.hpp"
#include "ui/validation_circles.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/chrome.hpp"

namespace quorvel::ui {

using platform::Anchor;
using platform::Color;
using platform::Context;
using platform::CornerRadii;
using platform::Id;
using platform::Rect;
using platform::Response;
using platform::Vec2;
using widgets::Area;
using widgets::IconKind;

namespace {

constexpr float LABEL_PX = 12.5f;

// A label in the "ui" family; with `clickable` it reacts to clicks.
Response label(Area& row, std::string_view text, Color colour, bool clickable = false) {
  Context& ctx = row.ctx();
  const platform::FamilyId family = widgets::ui_family(ctx);
  const Vec2 size = widgets::text_size(ctx, text, family, LABEL_PX);
  const Rect r = row.allocate({size.x, std::max(size.y, 18.0f)});
  const Response resp = ctx.interact(r, row.next_id(), clickable ? platform::SenseClick : platform::SenseHover);
  row.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, text, family, LABEL_PX, colour);
  ctx.accessible(resp.id, "label", text, false, r);
  return resp;
}

struct ViewButton {
  const char* tooltip;
  model::SheetView view;
  IconKind icon;
  const char* command;
};
// Listed from right to left, as the row that draws them fills from its right edge: Normal ends up
// leftmost.
constexpr ViewButton VIEW_BUTTONS[] = {
    {"Page Break Preview", model::SheetView::pageBreakPreview, IconKind::PageBreak, "view.pageBreakPreview"},
    {"Page Layout", model::SheetView::pageLayout, IconKind::Page, "view.pageLayout"},
    {"Normal", model::SheetView::normal, IconKind::Grid, "view.normal"},
};

// A horizontal slider over [lo, hi]; the value moves while the thumb or track is dragged or clicked.
bool zoom_slider(Area& row, float& value, float lo, float hi, const StatusBarColors& c) {
  Context& ctx = row.ctx();
  const Rect r = row.allocate({100, 18});
  const Response resp = ctx.interact(r, row.next_id(), platform::SenseClick | platform::SenseDrag);
  bool changed = false;
  if ((resp.dragged || resp.clicked || resp.pressed) && resp.interact_pos) {
    // The track is inset by 5 at both ends, the thumb's radius, so the thumb stays inside the
    // rectangle. In a rectangle 100 wide, a pointer 50 from the left gives 45 / 90 = 0.5, which
    // over [10, 400] is 205.
    const float t = std::clamp((resp.interact_pos->x - r.min.x - 5) / (r.width() - 10), 0.0f, 1.0f);
    const float v = lo + t * (hi - lo);
    if (v != value) {
      value = v;
      changed = true;
    }
  }
  // The reverse mapping. The value is clamped again because the caller's may lie outside [lo, hi],
  // which would put the thumb off the track.
  const float t = (std::clamp(value, lo, hi) - lo) / (hi - lo);
  const float x = r.min.x + 5 + t * (r.width() - 10);
  platform::Painter p = row.painter();
  p.line({r.min.x + 5, r.center().y}, {r.max.x - 5, r.center().y}, platform::Stroke{2, c.selected});
  p.circle({x, r.center().y}, 5, resp.hovered ? c.text : c.selected, platform::Stroke{1, c.text});
  ctx.accessible(resp.id, "slider", "Zoom", false, r);
  return changed;
}

}  // namespace

StatusBarColors status_bar_colors(const theme::ThemeColors& colors) {
  if (colors.is_dark)
    return {Color::rgb(0xB0, 0xB0, 0xB0), Color::rgb(0x42, 0x42, 0x42), Color::rgb(0x4D, 0x4D, 0x4D),
            Color::rgb(0xF1, 0x70, 0x5F)};
  return {Color::rgb(0x61, 0x61, 0x61), Color::rgb(0xEB, 0xEB, 0xEB), Color::rgb(0xDD, 0xDD, 0xDD),
          Color::rgb(0xC4, 0x2B, 0x1C)};
}

// Goes to the next multiple of ten rather than adding ten: 95 gives 100, 100 gives 110, and 400 is
// the ceiling.
double zoom_in_percent(double zoom) { return std::min(std::floor(zoom / 10) * 10 + 10, 400.0); }
// The mirror image: 95 gives 90, 100 gives 90, and 10 is the floor.
double zoom_out_percent(double zoom) { return std::max(std::ceil(zoom / 10) * 10 - 10, 10.0); }

std::string format_stat_value(const engine::OpenWorkbook& book, const model::Sheet& sheet, double number) {
  const model::Workbook& wb = *book.model;
  const core::CellRef at = book.active_cell;
  std::uint32_t style = 0;
  // Figures take the number format of the active cell. A stored cell's style wins over its row's,
  // and the row's over the column's; with none of them, style 0 is used. The model and its styles
  // must be set.
  if (const model::Cell* cell = model::get_cell(sheet.cells, at.row, at.col)) {
    style = cell->style;
  } else if (auto row = sheet.rows.find(at.row); row != sheet.rows.end() && row->second.style) {
    style = *row->second.style;
  } else if (auto col = sheet.cols.find(at.col); col != sheet.cols.end() && col->second.style) {
    style = *col->second.style;
  }
  const auto& styles = wb.styles->styles;
  // A named local because `s` may refer to it until the function returns.
  const model::Style fallback;
  // An index past the table falls back to the first style, and an empty table to a default one.
  const model::Style& s = styles.empty() ? fallback : style < styles.size() ? styles[style] : styles.front();
  std::string_view code = s.num_fmt_code();
  // Groups thousands and shows up to ten decimals: 1234.5 reads "1,234.5". The format's point
  // stays even without decimals, so 1234 comes out as "1,234." and the loop below drops the point.
  if (code == "General") code = "#,##0.##########";
  const numfmt::SharedNumberFormat format = display::lookup_number_format(code);
  std::string text = format ? numfmt::render_number_format(core::Value::number(number), *format, wb.date1904()).text
                            : std::string();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void show_status_bar_row(UiApp& app, Area& row, const StatusBarColors& c) {
  Context& ctx = row.ctx();
  static constexpr std::string_view MODES[] = {"Ready", "Enter", "Edit", "Point"};
  // The mode's numeric value picks the text, so the order of MODES must follow it; a value above 3
  // shows "Point".
  label(row, widgets::tr(ctx, MODES[std::min<std::size_t>(std::size_t(app.edit_mode), 3)]), c.text);
  if (const engine::OpenWorkbook* book = app.engine.active_book(); book && book->model) {
    const model::Workbook& wb = *book->model;
    if (wb.vba_project) {
      row.space(12);
      label(row, "Macros preserved (not executed)", c.warning);
    }
    if (wb.calc.mode == model::CalcMode::Manual) {
      row.space(12);
      label(row, widgets::tr(ctx, "Calculate"), c.text);
    }
    // Circle Invalid Data found nothing on this sheet.
    if (const UiApp::ValidationCircles* circles = active_validation_circles(app); circles && circles->cells.empty()) {
      row.space(12);
      label(row, widgets::tr(ctx, "No invalid data on this sheet"), c.text);
    }
    if (!book->calc.circular_cells.empty()) {
      // Names the first circular cell only. The key's row counts from 0, so row 4 is shown as 5; a
      // sheet index past the list leaves the name empty.
      const calc::CellKey& k = book->calc.circular_cells.front();
      const std::string sheet = k.sheet < wb.sheets.size() ? wb.sheets[k.sheet]->name : std::string();
      row.space(12);
      label(row, "Circular References: " + sheet + "!" + core::column_letters(k.col) + std::to_string(k.row + 1),
            c.warning);
    }
    if (engine::copy_marked(app.engine) && !app.cell_editor) {
      row.space(12);
      label(row, widgets::tr(ctx, "Select destination and press Enter or choose Paste"), c.text);
    }
  }
  // The right part begins where the left labels end, or at the row's left edge when nothing was
  // placed.
  const float left = row.used().width() > 0 ? row.used().max.x : row.rect().min.x;
  Area right = row.child(Rect{{left, row.rect().min.y}, row.rect().max}, widgets::Flow::RightToLeft);
  right.centre_cross = true;
  show_status_bar_right(app, right, c);
}

void show_status_bar_right(UiApp& app, Area& row, const StatusBarColors& c) {
  Context& ctx = row.ctx();
  const engine::OpenWorkbook* book = app.engine.active_book();
  // Null without an active workbook or model, or when the active index is out of range. The
  // controls are still drawn then, showing 100% and Normal.
  const model::Sheet* sheet = book && book->model && book->model->active_sheet < book->model->sheets.size()
                                  ? book->model->sheets[book->model->active_sheet].get()
                                  : nullptr;
  const double zoom = sheet ? double(sheet->zoom) : 100.0;
  auto zoom_to = [&](double percent) {
    engine::Json params = engine::Json::object();
    params["percent"] = percent;
    return params;
  };
  if (label(row, std::to_string(int(zoom)) + "%", c.text, true).clicked) open_dialog(app, "zoom", engine::Json::object());
  row.space(4);
  // The row fills from the right, so Plus comes before the slider and Minus after it to read
  // minus, slider, plus on screen.
  if (widgets::icon_button(row, IconKind::Plus, c.text, "Zoom In", 18, 18).clicked)
    invoke_command(app, "view.zoom", zoom_to(zoom_in_percent(zoom)));
  // The slider moves this copy; the sheet's zoom changes through the command, which gets a whole
  // percentage (137.4 is sent as 137).
  float slider = float(zoom);
  if (zoom_slider(row, slider, 10, 400, c))
    (void)run_engine_command(app, "view.zoom", zoom_to(double(std::round(slider))));
  if (widgets::icon_button(row, IconKind::Minus, c.text, "Zoom Out", 18, 18).clicked)
    invoke_command(app, "view.zoom", zoom_to(zoom_out_percent(zoom)));
  row.space(10);
  const model::SheetView view = sheet ? sheet->view : model::SheetView::normal;
  for (const ViewButton& b : VIEW_BUTTONS) {
    const Rect r = row.allocate({26, 20});
    const Response resp = ctx.interact(r, row.next_id(), platform::SenseClick);
    platform::Painter p = row.painter();
    if (b.view == view) p.rect_filled(r, c.selected, CornerRadii::same(3));
    else if (resp.hovered) p.rect_filled(r, c.hover, CornerRadii::same(3));
    const Vec2 m = r.center();
    icons::paint_icon(p, Rect{{m.x - 7, m.y - 7}, {m.x + 7, m.y + 7}}, b.icon, c.text);
    ctx.tooltip(resp, b.tooltip);
    ctx.accessible(resp.id, "button", b.tooltip, b.view == view, r);
    if (resp.clicked) invoke_command(app, b.command, engine::Json::object());
  }
  row.space(12);
  local_ai_toggle_button(app, row, widgets::tr(ctx, "Ask local AI"), c);
  row.space(16);
  UiApp::SelectionFigures& f = app.selection_figures;
  // A single cell has no figures to show. `sheet` is tested first: it is set only when `book` is,
  // so the reads of `book` after it are valid.
  if (!sheet || book->selection.empty() ||
      (book->selection.size() == 1 && book->selection[0].start == book->selection[0].end)) {
    f.model.reset();  // nothing shown: no record kept alive for it
    return;
  }
  const std::vector<core::RangeRef>& ranges = book->selection;
  // A difference in any of the three means a new walk. After the reset above the model here is
  // null, so it cannot match the live one.
  if (f.model != book->model || f.sheet != book->model->active_sheet || f.selection != ranges) {
    // A selection of a million cells is walked once, not every frame.
    const engine::SelectionStats stats = engine::selection_stats(*sheet, ranges);
    f.model = book->model;
    f.sheet = book->model->active_sheet;
    f.selection = ranges;
    // An empty text means the figure is not shown: a selection holding no numbers can still have a
    // count, but gets no sum or average.
    f.sum = stats.numeric > 0 ? "Sum: " + format_stat_value(*book, *sheet, stats.sum) : std::string();
    f.count = stats.count > 0 ? "Count: " + std::to_string(stats.count) : std::string();
    // numeric is above zero here, so the fallback division is defined: a sum of 30 over 4 numbers
    // gives 7.5.
    f.average = stats.numeric > 0
                    ? "Average: " + format_stat_value(*book, *sheet, stats.average.value_or(stats.sum / double(stats.numeric)))
                    : std::string();
  }
  // Sum is placed first and so stands furthest right, with Count and Average to its left.
  for (const std::string* text : {&f.sum, &f.count, &f.average}) {
    if (text->empty()) continue;
    label(row, *text, c.text);
    row.space(10);
  }
}

bool local_ai_toggle_button(UiApp& app, Area& row, std::string_view label, const StatusBarColors& c) {
  Context& ctx = row.ctx();
  const platform::FamilyId family = widgets::ui_family(ctx);
  const Vec2 size = widgets::text_size(ctx, label, family, LABEL_PX);
  const Rect r = row.allocate({size.x + 16, 20});
  // A fixed id does not depend on the items before it in the row, but it allows just one such
  // button per frame.
  const Response resp = ctx.interact(r, Id::fixed("status_bar.local_ai"), platform::SenseClick);
  platform::Painter p = row.painter();
  // Read before the click is handled, so a click changes the highlight in the next frame.
  const bool on = app.local_ai.open;
  if (on || resp.hovered) p.rect_filled(r, on ? c.selected : c.hover, CornerRadii::same(4));
  p.text(r.center(), Anchor::Center, label, family, LABEL_PX, c.text);
  ctx.tooltip(resp, label);
  ctx.accessible(resp.id, "button", label, on, r);
  // The click acts directly on app.local_ai, without a command.
  if (resp.clicked) quorvel::local_ai::toggle_clicked(app.local_ai);
  return resp.clicked;
}

void draw_status_bar(UiApp& app, Context& ctx, Rect panel) {
  widgets::chrome_panel(ctx, panel);
  // The background fills the whole panel, while the contents keep 12 clear at each side.
  const Rect content{{panel.min.x + 12, panel.min.y}, {panel.max.x - 12, panel.max.y}};
  const StatusBarColors c = status_bar_colors(theme::theme_colors(ctx));
  widgets::status_bar_row(ctx, Id::fixed("status_bar"), content, [&](Area& row) { show_status_bar_row(app, row, c); });
}

}  // namespace quorvel::ui
