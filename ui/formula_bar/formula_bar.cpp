/*
 * Draws the formula bar frame by frame and installs it as a frame view. show_formula_bar paints
 * the strip, and show_formula_bar_row fills it from left to right: name box, edit buttons, content
 * and expand button. The idle texts come from a cache in the context's memory, checked at the
 * start of the row and again after the edit buttons, which may have changed the cell. While
 * app.cell_editor is set, the content box hosts that editor; otherwise it shows a label, and a
 * click on it starts an edit.
 */
#include "ui/formula_bar/formula_bar.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "display/display_text.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/formula_bar/function_help.hpp"
#include "ui/formula_bar/name_box.hpp"
#include "ui/formula_locale.hpp"
#include "ui/icons/icons.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::formula_bar {

using icons::IconKind;
using platform::Anchor;
using platform::Color;
using platform::Context;
using platform::CornerRadii;
using platform::Id;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;

namespace {

constexpr float NAME_BOX_WIDTH = 118, NAME_BOX_HEIGHT = 24, UI_PX = 13;

bool spanish(const UiApp& app) { return app.ui_state.language == Language::Spanish; }

// The texts the bar shows while nothing changes, kept with what they were made from so that an
// idle frame rebuilds nothing. The workbook version is held, so a freed one cannot come back at
// the same address and pass for it.
struct BarCache {
  // 0 together with a null model stands for no open book.
  std::uint64_t book = 0;
  engine::SharedWorkbook model;
  std::vector<core::RangeRef> selection;
  core::CellRef active;
  bool selecting = false;
  bool spanish = false;
  // A new cache looks just like one filled with no book open; this flag makes the first refresh
  // build the texts anyway.
  bool valid = false;
  std::string name_box;
  std::string content;
  std::string field;  // the name box field's buffer
};

// Lives in the context's memory under one fixed id, so it lasts from frame to frame.
BarCache& bar_cache(Context& ctx) { return ctx.memory().get_or<BarCache>(Id::fixed("quorvel.formula_bar.cache"), {}); }

void refresh_cache(BarCache& cache, const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  // With a book open, the id, model, selection and active cell must match; without one, the cache
  // must hold none either. The name box mode and the language count in both cases, since the texts
  // depend on them.
  const bool same = cache.valid && (book ? cache.book == book->id && cache.model == book->model &&
                                               cache.selection == book->selection && cache.active == book->active_cell
                                         : !cache.model && cache.book == 0) &&
                    cache.selecting == app.name_box_selecting && cache.spanish == spanish(app);
  if (same) return;
  cache.valid = true;
  cache.book = book ? book->id : 0;
  cache.model = book ? book->model : nullptr;
  if (book) cache.selection = book->selection;
  else cache.selection.clear();
  cache.active = book ? book->active_cell : core::CellRef{};
  cache.selecting = app.name_box_selecting;
  cache.spanish = spanish(app);
  cache.name_box = name_box_text(app);
  cache.content = formula_bar_content_text(app);
}

void input_frame(platform::Painter& p, Rect r, const theme::ThemeColors& c) {
  p.rect(r, CornerRadii::same(4), c.input_bg, Stroke{1, c.input_border, StrokeAlign::Inside});
}

// app.name_box_input holds the unfinished entry and is empty while nobody edits the box. The
// field's buffer is loaded again on each call, from that entry or from the cached text, so what
// was typed must be stored back before the next frame.
void show_name_box(UiApp& app, Context& ctx, widgets::Area& row, const theme::ThemeColors& c, BarCache& cache) {
  const Rect box = row.allocate({NAME_BOX_WIDTH, NAME_BOX_HEIGHT});
  platform::Painter p = row.painter();
  input_frame(p, box, c);

  const Id field_id = Id::fixed(NAME_BOX_ID);
  // 6 px on the left plus a 96 px field leave 16 px of the 118 for the drop arrow.
  const Rect field{{box.min.x + 6, box.min.y + 3}, {box.min.x + 6 + 96, box.min.y + 3 + 18}};
  // Assigning into the kept buffer reuses its storage.
  cache.field = app.name_box_input ? *app.name_box_input : cache.name_box;
  platform::TextFieldOptions options;
  options.family = widgets::ui_family(ctx);
  options.px = UI_PX;
  options.text = c.text;
  options.background = c.input_bg;
  options.border = Color::transparent();
  options.focus_border = Color::transparent();
  const platform::TextFieldResponse r = platform::text_field(ctx, field_id, field, cache.field, options);
  // A click that enters the box selects its whole text: what is typed replaces the reference shown.
  if (r.gained_focus && r.pressed) platform::set_text_field_caret(ctx, field_id, SIZE_MAX, 0);
  // Stored on gaining focus too, not only on a change, so the box keeps its text if the selection
  // moves before anything is typed.
  if (r.gained_focus || r.changed) app.name_box_input = cache.field;
  if (r.submitted) {
    // Enter ends the edit: the focus leaves the field and the entry runs.
    ctx.surrender_focus(field_id);
    // A copy, since cache.field is a buffer that gets overwritten.
    const std::string entry = cache.field;
    app.name_box_input.reset();
    run_name_box_entry(app, entry);
  } else if (!r.has_focus) {
    app.name_box_input.reset();  // Escape or a click elsewhere: the box shows the selection again
  }

  const Rect drop = Rect::from_size({box.max.x - 16, box.min.y + 4}, {14, 14});
  icons::paint_icon(p, drop, IconKind::ChevronDown, c.text_muted);
  // Cut to the row's clip, so the part of the arrow that isn't visible can't be clicked.
  const platform::Response arrow = ctx.interact(drop.intersect(row.clip()), field_id.with("drop"), platform::SenseClick);
  widgets::menu_popup(ctx, field_id.with("drop").with("popup"), arrow, false, [&](widgets::Area& menu) {
    const std::vector<std::string> names = name_list_names(app);
    name_list_menu(names, app, menu);
  });
}

void show_content(UiApp& app, Context& ctx, widgets::Area& row, const theme::ThemeColors& c, const BarCache& cache,
                  float bar_height, bool expanded) {
  // The 24 px held back leave room for the 20 px expand button drawn after the box. The height
  // loses the 3 px margin above and below the row.
  const Rect box = row.allocate({std::max(0.0f, row.available_width() - 24), bar_height - 6});
  platform::Painter p = row.painter();
  input_frame(p, box, c);
  const Rect inner{{box.min.x + 6, box.min.y + 3}, {box.max.x - 6, box.max.y - 3}};
  // The editor takes over the whole box, and the label with its click area isn't made in that
  // frame.
  if (app.cell_editor) {
    editor::EditorHost host;
    host.id = editor::FORMULA_BAR_ID;
    host.rect = inner;
    host.clip = box.intersect(row.clip());
    host.family = widgets::ui_family(ctx);
    host.px = UI_PX;
    host.expanded = expanded;
    // The same as inner's width: 6 px off on both sides.
    host.width = box.width() - 12;
    editor::show_cell_editor(app, ctx, host);
    return;
  }
  // The label starts where the editor's text would (its 4 px margin), one line high when collapsed.
  const float wrap = expanded ? std::max(1.0f, inner.width() - 8) : INFINITY;
  auto galley = ctx.text().layout_text(cache.content, widgets::ui_family(ctx), UI_PX, c.text, wrap);
  platform::Painter inside = p.with_clip(inner);
  // Expanded text starts at the top, a single line is centred.
  const float top = expanded ? inner.min.y + 2 : inner.center().y - galley->size.y / 2;
  inside.galley({inner.min.x + 4, top}, Anchor::LeftTop, galley);
  const Id click_id = Id::fixed(CONTENT_ID).with("click");
  ctx.accessible(click_id, "label", cache.content, false, inner);
  const platform::Response click = ctx.interact(box.intersect(row.clip()), click_id, platform::SenseClick);
  if (click.clicked) {
    // No text is passed, which differs from an empty string: that would open an empty entry.
    begin_cell_edit(app, std::nullopt, true);
  }
}

// The cell whose content the bar shows: the active cell, or the top-left cell of its merged area.
core::CellRef shown_cell(const model::Sheet& sheet, core::CellRef active) {
  if (const std::optional<core::RangeRef> merge = model::merge_at(sheet, active.row, active.col)) return merge->start;
  return active;
}

}  // namespace

// Decides in order: a picture in the cell, then the cell's own value or formula, then a formula
// elsewhere that spills over it. With no book, no model or an active sheet index out of range, the
// text is empty.
std::string formula_bar_content_text(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return {};
  const model::Workbook& workbook = *book->model;
  const std::size_t sheet_index = workbook.active_sheet;
  if (sheet_index >= workbook.sheets.size()) return {};
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  const core::CellRef at = shown_cell(sheet, book->active_cell);

  // A picture hides whatever value the cell has. Its alt text is added if there is one; a null
  // picture entry gets the plain wording.
  if (const model::SharedCellPicture* picture = sheet.cell_pictures.lookup(at)) {
    if (*picture && !(*picture)->alt.empty()) return "Picture: " + (*picture)->alt;
    return "Picture in cell";
  }
  const bool es = spanish(app);
  if (const model::Cell* cell = model::get_cell(sheet.cells, at.row, at.col)) {
    if (!cell->formula)
      return localize_entry_text(display::cell_entry_text(workbook, *cell), es, workbook, sheet, at.row, at.col);
    // A formula marked as hidden shows as nothing, and the same check guards the spilled case
    // below.
    if (display::formula_hidden(workbook, sheet, at.row, at.col)) return {};
    std::string shown = localize_formula_text(model::cell_input_text(*cell), es, workbook, sheet_index);
    // The braces are added after translation because they mark an array formula and aren't part of
    // its text: "=B1+1" shows as "{=B1+1}".
    if (cell->formula->array) shown = "{" + shown + "}";
    return shown;
  }
  // An empty cell under the array that a formula elsewhere spills.
  for (const auto& [anchor, area] : sheet.spill_areas) {
    // If a formula in B2 spills over B2:B4, then B3 and B4 show B2's formula; the anchor itself is
    // skipped.
    if (anchor == at || !area.contains(at)) continue;
    const model::Cell* source = model::get_cell(sheet.cells, anchor.row, anchor.col);
    // The first area that covers the cell decides, so a missing source formula ends the search
    // with an empty text.
    if (!source || !source->formula) return {};
    if (display::formula_hidden(workbook, sheet, anchor.row, anchor.col)) return {};
    // The stored formula text has no "=", so it is put in front here; cell_input_text above
    // already includes it.
    return localize_formula_text("=" + source->formula->text, es, workbook, sheet_index);
  }
  return {};
}

float show_formula_bar(UiApp& app, Context& ctx, Rect area) {
  // Read once, before the row is drawn: a click on the expand button changes the height from the
  // next frame on.
  const bool expanded = app.ui_state.formula_bar_expanded;
  const float height = expanded ? EXPANDED_BAR_HEIGHT : BAR_HEIGHT;
  const theme::ThemeColors colours = theme::theme_colors(ctx);
  const Rect panel{area.min, {area.max.x, area.min.y + height}};
  ctx.painter().rect_filled(panel, colours.chrome_bg);
  const Rect row{{panel.min.x + 8, panel.min.y + 3}, {panel.max.x - 8, panel.max.y - 3}};
  show_formula_bar_row(app, ctx, colours, row, height, expanded);
  return height;
}

void show_formula_bar_row(UiApp& app, Context& ctx, const theme::ThemeColors& c, Rect rect, float height,
                          bool expanded) {
  // A reference into the context's memory, so the refreshes below write straight to the kept
  // texts.
  BarCache& cache = bar_cache(ctx);
  refresh_cache(cache, app);
  widgets::Area row(ctx, Id::fixed("formula_bar"), rect, widgets::Flow::LeftToRight, 4);

  show_name_box(app, ctx, row, c, cache);
  row.space(4);

  const bool editing = app.cell_editor.has_value();
  const Color edit_colour = editing ? c.text : c.text_faint;
  // The button is drawn without an edit too, only fainter, so the click must check that an editor
  // is open. Cancelling drops the editor and resets the mode together, and sends no command.
  if (widgets::icon_button(row, IconKind::Close, edit_colour, "Cancel", 22, 22).clicked && app.cell_editor) {
    app.cell_editor.reset();
    app.edit_mode = EditMode::Ready;
  }
  // The editor is checked again instead of using editing, which was read before Cancel could have
  // closed it.
  if (widgets::icon_button(row, IconKind::Check, edit_colour, "Enter", 22, 22).clicked && app.cell_editor) {
    (void)commit_cell_edit(app, 0, 0, false, false);
  }
  if (widgets::icon_button(row, IconKind::Fx, c.text, "Insert Function", 26, 22).clicked) {
    open_dialog(app, "insertFunction", Json::object());
  }
  row.space(4);

  // A commit or cancel above may have changed what the box shows.
  refresh_cache(cache, app);
  show_content(app, ctx, row, c, cache, height, expanded);

  if (widgets::icon_button(row, expanded ? IconKind::ChevronUp : IconKind::ChevronDown, c.text_muted,
                           "Expand formula bar", 20, 22)
          .clicked) {
    // Kept in ui_state, where show_formula_bar reads it.
    app.ui_state.formula_bar_expanded = !app.ui_state.formula_bar_expanded;
  }
}

void install_formula_bar(UiApp& app) {
  // The bar edits the cell through the cell editor.
  editor::install_cell_editor(app);
  // The bar unless the View tab turned it off.
  install_frame_view(app, "formula_bar", [](UiApp& a, Context& ctx, Rect rest) {
    // The preference is read whenever the view runs, so switching it needs no new installation.
    // The zero size gives the bar no room.
    if (!a.engine.prefs.formula_bar) return Vec2{};
    return Vec2{rest.width(), show_formula_bar(a, ctx, rest)};
  });
  // The pop-up under the open cell editor.
  install_frame_view(app, "function_help", [](UiApp& a, Context& ctx, Rect rect) {
    // Without an open editor there is nothing to explain, and the pop-up takes no space.
    if (!a.cell_editor) return Vec2{};
    widgets::Area area(ctx, Id::fixed("quorvel.function_help"), rect);
    show_function_help_popup(*a.cell_editor, area);
    // The size is what the pop-up really filled, not the rectangle it was offered.
    return area.used().size();
  });
}

}  // namespace quorvel::ui::formula_bar
