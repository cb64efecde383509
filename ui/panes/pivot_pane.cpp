// The PivotTable Fields pane: docked at the window's right edge while the active cell lies on a pivot
// table. It lists the source fields as check boxes and the four areas' entries as buttons that open
// the field menu; every change is a pivot command. The field list is asked of the engine again only
// when the workbook record or the active cell changes.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "model/pivot.hpp"
#include "model/workbook.hpp"
#include "ui/panes/pane_cache.hpp"
#include "ui/panes/pane_widgets.hpp"
#include "ui/panes/panes.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::panes {

namespace {

using platform::Anchor;
using platform::CornerRadii;

struct PivotAreaRow {
  std::string_view key, label;
};
constexpr PivotAreaRow PIVOT_PANE_AREAS[] = {
    {"filters", "Filters"}, {"columns", "Columns"}, {"rows", "Rows"}, {"values", "Values"}};
constexpr std::string_view PIVOT_VALUES_MARKER = "\xCE\xA3 Values";
struct PivotLayoutRow {
  std::string_view label, key;
};
constexpr PivotLayoutRow PIVOT_PANE_LAYOUTS[] = {{"Compact", "compact"}, {"Outline", "outline"}, {"Tabular", "tabular"}};
constexpr float PIVOT_FIELD_ROW = 22, PIVOT_FIELDS_MAX = 220, PIVOT_ENTRY = 20;

// What the pane draws, made from one answer of pivot.fields.
struct PivotPaneView {
  std::string pivot;
  struct Field {
    std::string name, samples;
    bool ticked = false, numeric = false;
  };
  std::vector<Field> fields;
  struct Entry {
    std::string name, label;  // label: "{name} ▾"
    bool values_group = false;
  };
  std::array<std::vector<Entry>, 4> areas;  // in PIVOT_PANE_AREAS' order
};

struct PivotPaneState {
  std::optional<PaneCacheKey> key;
  bool shown = false;
  PivotPaneView view;
  std::uint64_t fetches = 0;
};

const Json* pivot_area_array(const Json& result, std::string_view key) {
  if (const auto p = result.find("pivot"); p != result.end() && p->is_object())
    if (const auto a = p->find(key); a != p->end() && a->is_array()) return &*a;
  if (const auto a = result.find(key); a != result.end() && a->is_array()) return &*a;
  return nullptr;
}

std::optional<std::string> pivot_entry_name(const Json& e) {
  if (e.is_string()) return e.get<std::string>();
  if (!e.is_object()) return std::nullopt;
  for (const char* k : {"name", "field", "sourceCol"})
    if (const auto it = e.find(k); it != e.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

PivotPaneView pivot_pane_view(std::string pivot, const Json& r) {
  PivotPaneView v;
  v.pivot = std::move(pivot);
  if (const auto f = r.find("fields"); f != r.end() && f->is_array()) {
    for (const Json& e : *f) {
      PivotPaneView::Field field;
      if (const auto n = e.find("name"); n != e.end() && n->is_string()) field.name = n->get<std::string>();
      if (const auto a = e.find("areas"); a != e.end() && a->is_array()) field.ticked = !a->empty();
      if (const auto n = e.find("numeric"); n != e.end() && n->is_boolean()) field.numeric = n->get<bool>();
      if (const auto s = e.find("samples"); s != e.end() && s->is_array())
        for (const Json& sample : *s) {
          if (!field.samples.empty()) field.samples += ", ";
          field.samples += sample.is_string() ? sample.get<std::string>() : sample.dump();
        }
      v.fields.push_back(std::move(field));
    }
  }
  std::size_t value_count = 0;
  if (const Json* values = pivot_area_array(r, "values")) value_count = values->size();
  const auto on_rows = r.find("valuesOnRows");
  const std::string_view marker_area = on_rows != r.end() && on_rows->is_boolean() && on_rows->get<bool>() ? "rows" : "columns";
  std::optional<std::uint64_t> position;
  if (const auto p = r.find("valuesPosition"); p != r.end() && p->is_number_unsigned()) position = p->get<std::uint64_t>();
  else if (p != r.end() && p->is_number_integer() && p->get<std::int64_t>() >= 0) position = std::uint64_t(p->get<std::int64_t>());
  for (std::size_t k = 0; k < std::size(PIVOT_PANE_AREAS); ++k) {
    std::vector<PivotPaneView::Entry>& entries = v.areas[k];
    if (const Json* a = pivot_area_array(r, PIVOT_PANE_AREAS[k].key))
      for (const Json& e : *a)
        if (std::optional<std::string> name = pivot_entry_name(e)) entries.push_back({*name, *name + " \xE2\x96\xBE", false});
    if (PIVOT_PANE_AREAS[k].key == marker_area && value_count > 1) {
      const std::size_t at = position && *position <= entries.size() ? std::size_t(*position) : entries.size();
      entries.insert(entries.begin() + std::ptrdiff_t(at),
                     {std::string(PIVOT_VALUES_MARKER), std::string(PIVOT_VALUES_MARKER) + " \xE2\x96\xBE", true});
    }
  }
  return v;
}

// The first pivot table of the active sheet whose last range holds the active cell, or whose anchor is it.
const model::PivotTable* pivot_under_cursor(const engine::OpenWorkbook& book) {
  const model::Workbook& wb = *book.model;
  if (wb.active_sheet >= wb.sheets.size()) return nullptr;
  const core::CellRef c = book.active_cell;
  for (const model::PivotTable& p : wb.sheets[wb.active_sheet]->pivots) {
    if (p.last_range && c.row >= p.last_range->start.row && c.row <= p.last_range->end.row &&
        c.col >= p.last_range->start.col && c.col <= p.last_range->end.col)
      return &p;
    if (p.anchor == c) return &p;
  }
  return nullptr;
}

// Asks for the field list when the record or the active cell changed; whether the pane shows.
const PivotPaneState& pivot_pane_state(UiApp& app, Context& ctx) {
  PivotPaneState& st = ctx.memory().get_or<PivotPaneState>(Id::fixed("pivot_pane").with("state"), {});
  const std::optional<PaneCacheKey> key = pane_cache_key(app, true);
  if (st.key == key) return st;
  st.key = key;
  st.shown = false;
  const engine::OpenWorkbook* book = app.engine.active_book();
  const model::PivotTable* pivot = key && book ? pivot_under_cursor(*book) : nullptr;
  if (!pivot) return st;
  ++st.fetches;
  const Outcome r = run_engine_command(app, "pivot.fields", Json{{"pivot", pivot->name}});
  if (!r || !r->is_object()) return st;
  st.view = pivot_pane_view(pivot->name, *r);
  st.shown = true;
  return st;
}

// A field of the list being dragged: which, and where the press was.
struct PivotFieldDrag {
  std::optional<std::size_t> field;
  Vec2 from;
};
PivotFieldDrag& pivot_field_drag(Context& ctx) { return ctx.memory().get_or<PivotFieldDrag>(Id::fixed("pv_fields").with("drag"), {}); }

// The release of a field dragged in this frame (moved further than a click's wobble), or none.
std::optional<Vec2> pivot_field_dropped(Context& ctx) {
  const PivotFieldDrag& drag = pivot_field_drag(ctx);
  if (!drag.field) return std::nullopt;
  for (const platform::InputEvent& e : ctx.input().events())
    if (e.kind == platform::EventKind::PointerButton && !e.pressed && e.button == platform::PointerButton::Primary) {
      const Vec2 d{e.pos.x - drag.from.x, e.pos.y - drag.from.y};
      if (d.x * d.x + d.y * d.y > 36) return e.pos;
    }
  return std::nullopt;
}

void pivot_field_list(UiApp& app, Area& area, const PivotPaneView& view) {
  Context& ctx = area.ctx();
  const Id id = Id::fixed("pv_fields");
  PivotFieldDrag& drag = pivot_field_drag(ctx);
  const float height = std::min(PIVOT_FIELDS_MAX, std::max(PIVOT_FIELD_ROW, float(view.fields.size()) * PIVOT_FIELD_ROW));
  const Rect box = area.allocate({area.available_width(), height});
  std::optional<std::pair<std::size_t, bool>> toggled;
  scroll_area(ctx, id, box, [&](Area& list) {
    for (std::size_t i = 0; i < view.fields.size(); ++i) {
      const PivotPaneView::Field& f = view.fields[i];
      const Rect row = list.allocate({list.available_width(), PIVOT_FIELD_ROW - 4});
      if (outside_view(row, box)) continue;
      // The box stands 3 in from the list's edge, and its cell lets the focus ring (1.5 wide, 1 out
      // from the 20-high box in an 18-high row) show whole, at the list's edges too.
      Area cell = list.child(Rect{{row.min.x + 3, row.min.y}, row.max}, widgets::Flow::LeftToRight);
      cell.set_clip(Rect{{row.min.x, row.min.y - 3}, {row.max.x, row.max.y + 5}}.intersect(box.expand(3)));
      bool ticked = f.ticked;
      if (pane_check_box(cell, id.with(i), f.name, ticked)) toggled = {i, ticked};
      Response hover;
      hover.id = id.with(i);
      hover.rect = row;
      hover.hovered = ctx.is_pointer_over(row.intersect(box));
      ctx.tooltip(hover, f.samples);
      // A press on the field's row may begin a drag to an area below.
      for (const platform::InputEvent& e : ctx.input().events())
        if (e.kind == platform::EventKind::PointerButton && e.pressed && e.button == platform::PointerButton::Primary &&
            row.intersect(box).contains(e.pos))
          drag = PivotFieldDrag{i, e.pos};
    }
  });
  // A field dragged away is dropped where it was let go (or nowhere), never ticked into its area.
  if (!toggled || pivot_field_dropped(ctx)) return;
  const PivotPaneView::Field& f = view.fields[toggled->first];
  const Outcome r = toggled->second
                        ? run_ui_command(app, "pivot.addField",
                                         Json{{"pivot", view.pivot}, {"field", f.name}, {"area", f.numeric ? "values" : "rows"}})
                        : run_ui_command(app, "pivot.removeField", Json{{"pivot", view.pivot}, {"field", f.name}});
  if (!r) show_error_box(app, "PivotTable", r.error());
}

// A field of the list dropped on an area's box joins that area: added when the report has it in no
// area, else moved from the area that has it.
void pivot_field_drop(UiApp& app, Context& ctx, const PivotPaneView& view, std::span<const Rect> boxes) {
  PivotFieldDrag& drag = pivot_field_drag(ctx);
  const std::optional<Vec2> at = pivot_field_dropped(ctx);
  bool released = false;
  for (const platform::InputEvent& e : ctx.input().events())
    released = released || (e.kind == platform::EventKind::PointerButton && !e.pressed);
  if (!at || !drag.field || *drag.field >= view.fields.size()) {
    if (released) drag.field.reset();
    return;
  }
  const std::string name = view.fields[*drag.field].name;
  drag.field.reset();
  for (std::size_t k = 0; k < boxes.size() && k < std::size(PIVOT_PANE_AREAS); ++k) {
    if (!boxes[k].contains(*at)) continue;
    const std::string_view to = PIVOT_PANE_AREAS[k].key;
    std::optional<std::string_view> from;
    for (std::size_t a = 0; a < std::size(PIVOT_PANE_AREAS); ++a)
      for (const PivotPaneView::Entry& e : view.areas[a])
        if (!e.values_group && e.name == name && PIVOT_PANE_AREAS[a].key != std::string_view("values")) from = PIVOT_PANE_AREAS[a].key;
    if (from == to) return;
    const Outcome r = from ? run_ui_command(app, "pivot.moveField", Json{{"pivot", view.pivot}, {"field", name}, {"from", *from}, {"to", to}})
                           : run_ui_command(app, "pivot.addField", Json{{"pivot", view.pivot}, {"field", name}, {"area", to}});
    if (!r) show_error_box(app, "PivotTable", r.error());
    return;
  }
}

// One area: its label, then the box of its entries, each opening the field menu; the box's rectangle.
Rect pivot_area_box(UiApp& app, Area& column, std::size_t k, const PivotPaneView& view) {
  Context& ctx = column.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  widgets::form_label(column, widgets::tr(ctx, PIVOT_PANE_AREAS[k].label), true);
  const std::vector<PivotPaneView::Entry>& entries = view.areas[k];
  const float inner_h = entries.empty() ? 0 : float(entries.size()) * (PIVOT_ENTRY + 2) - 2;
  const Rect box = column.allocate({column.available_width(), std::max(60.0f, inner_h + 8)});
  column.painter().rect_filled(box, c.app_bg, CornerRadii::same(4));
  Area list = column.child(Rect{{box.min.x + 4, box.min.y + 4}, {box.max.x - 4, box.max.y - 4}}, widgets::Flow::TopDown, 2);
  const Id id = Id::fixed("pivot_pane").with(PIVOT_PANE_AREAS[k].key);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const PivotPaneView::Entry& e = entries[i];
    const Response r = pane_button(list, id.with(i), e.label, list.available_width(), false, true, 12, PIVOT_ENTRY);
    widgets::menu_popup(ctx, r.id.with("menu"), r, false, [&](Area& menu) {
      menus::pivot_field_menu(menus::PivotFieldMenu{PIVOT_PANE_AREAS[k].key, e.values_group, app.ui_state.language, view.pivot, e.name},
                              app, menu);
    });
  }
  return box;
}

}  // namespace

Vec2 show_pivot_pane(UiApp& app, Context& ctx, Rect rest) {
  const PivotPaneState& st = pivot_pane_state(app, ctx);
  if (!st.shown) return {};
  const PivotPaneView& view = st.view;
  const Rect panel = side_panel(ctx, Id::fixed("pivot_pane"), rest, PIVOT_PANE_WIDTH, PANE_MIN_WIDTH,
                                std::max(PANE_MIN_WIDTH, rest.width()), ctx.clear_colour());
  const Rect inner{{panel.min.x + 10, panel.min.y + 10}, {panel.max.x - 10, panel.max.y - 10}};
  const theme::ThemeColors c = theme::theme_colors(ctx);
  Area area(ctx, Id::fixed("pivot_pane").with("body"), inner, widgets::Flow::TopDown, 6);
  pane_label(area, widgets::tr(ctx, "PivotTable Fields"), c.text, 15, widgets::ui_family(ctx, true));
  pane_label(area, widgets::tr(ctx, "Choose fields to add to report:"), c.text_muted);
  area.space(4);
  pivot_field_list(app, area, view);
  widgets::separator(area);
  pane_label(area, widgets::tr(ctx, "Use a field's menu to move it between areas:"), c.text_muted);

  // Filters and Rows on the left, Columns and Values on the right.
  const float top = area.used().max.y + 6;
  const float half = (inner.width() - 8) / 2;
  Area columns[2] = {area.child(Rect{{inner.min.x, top}, {inner.min.x + half, inner.max.y}}, widgets::Flow::TopDown, 4),
                     area.child(Rect{{inner.max.x - half, top}, {inner.max.x, inner.max.y}}, widgets::Flow::TopDown, 4)};
  Rect boxes[std::size(PIVOT_PANE_AREAS)];
  for (std::size_t k = 0; k < std::size(PIVOT_PANE_AREAS); ++k) {
    boxes[k] = pivot_area_box(app, columns[k % 2], k, view);
    columns[k % 2].space(6);
  }
  pivot_field_drop(app, ctx, view, boxes);
  const float bottom = std::max(columns[0].used().max.y, columns[1].used().max.y);
  area.allocate({inner.width(), bottom - top});
  widgets::separator(area);

  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (pane_button(row, Id::fixed("pivot_pane").with("refresh"), widgets::tr(ctx, "Refresh")).clicked)
      invoke_command(app, "pivot.refresh", Json{{"pivot", view.pivot}});
    if (pane_button(row, Id::fixed("pivot_pane").with("calculated"), widgets::tr(ctx, "Calculated Field\xE2\x80\xA6")).clicked)
      invoke_command(app, "pivot.calculatedField", Json{{"pivot", view.pivot}});
  }, 6);
  // The report layouts under the buttons: the pane's default width holds no third control in their row.
  const Response combo = widgets::drop_down_face(area, Id::fixed("pv_layout"), widgets::tr(ctx, "Report Layout"),
                                                 std::min(180.0f, area.available_width()));
  widgets::menu_popup(ctx, Id::fixed("pv_layout").with("popup"), combo, false, [&](Area& menu) {
    for (const PivotLayoutRow& l : PIVOT_PANE_LAYOUTS)
      if (widgets::menu_button(menu, widgets::tr(ctx, l.label)).clicked)
        invoke_command(app, "pivot.layout", Json{{"pivot", view.pivot}, {"layout", l.key}});
  });
  return {panel.width(), 0};
}

}  // namespace quorvel::ui::panes
