// The Format Chart Area pane: seven collapsible sections that edit the selected chart, each control
// one chart command. The chart is read from the model every frame; its resolved series (names and
// colours) only when the workbook record or the chart changes.

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "chart/chart_data.hpp"
#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "ui/panes/pane_widgets.hpp"
#include "ui/panes/panes.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/draft_text.hpp"
#include "ui/widgets/drag_number.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::panes {

namespace {

using platform::Anchor;
using platform::CornerRadii;

// Type and subtype go out together in one chart.set, and an empty subtype is sent as an empty
// string. Picking Column on a stacked chart therefore sends the subtype "" as well as the type
// "column".
struct ChartTypeButton {
  std::string_view label, type, subtype;
};
constexpr ChartTypeButton CHART_PANE_TYPES[] = {
    {"Column", "column", ""}, {"Stacked", "column", "stacked"}, {"Bar", "bar", ""},
    {"Line", "line", "markers"}, {"Area", "area", ""},           {"Pie", "pie", ""},
    {"Doughnut", "doughnut", ""}, {"Scatter", "scatter", ""},    {"Radar", "radar", ""},
};
// Each word is caption, control id and, lowercased, the value sent. It must equal the model's name
// for the position apart from ASCII case, or its button never shows as selected.
constexpr std::array<std::string_view, 5> CHART_PANE_LEGENDS = {"None", "Bottom", "Top", "Left", "Right"};
constexpr std::array<std::string_view, 8> CHART_PANE_PALETTES = {"colorful", "monochrome", "accent1", "accent2",
                                                                 "accent3",  "accent4",    "accent5", "accent6"};
// The order carries the layout number: the command receives the index plus one, so "Layout 3" at
// index 2 sends 3.
constexpr std::array<std::string_view, 6> CHART_PANE_LAYOUTS = {"Layout 1", "Layout 2", "Layout 3",
                                                                "Layout 4", "Layout 5", "Layout 6"};
// format_chart_pane compares these titles as strings to choose a section's body, and builds from
// them the ids that keep the open state. A title changed here alone would open onto an empty body.
constexpr std::array<std::string_view, 7> CHART_PANE_SECTIONS = {"Chart Title", "Chart Type", "Legend", "Elements",
                                                                 "Series", "Colors & Layout", "Size"};
constexpr Color CHART_PANE_MISSING = Color::rgb(0xA0, 0xA0, 0xA0), CHART_PANE_REFERENCE = Color::rgb(0x6E, 0x6E, 0x6E);
constexpr double CHART_SIZE_MIN = 40, CHART_SIZE_MAX = 4000;

// The size test comes first because std::equal gets no end for `b` and would read past a shorter
// one. Only A to Z are folded, so other bytes must match exactly.
bool same_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// The chart's series as resolved from the workbook: a name and an opaque colour each.
struct ResolvedSeries {
  // Holding the record keeps it allocated, so a new record cannot get the same address and pass
  // the pointer comparison in resolved_series by accident.
  std::shared_ptr<const model::Workbook> model;
  std::uint32_t chart = 0;
  std::vector<std::pair<std::string, Color>> series;
  std::uint64_t resolutions = 0;
};

// `wb` is what gets resolved and `ptr` what gets remembered, so both must name the same record.
// One entry serves the whole pane, and selecting another chart overwrites it.
const ResolvedSeries& resolved_series(Context& ctx, const model::Workbook& wb, const std::shared_ptr<const model::Workbook>& ptr,
                                      std::size_t sheet, const model::Chart& chart) {
  ResolvedSeries& r = ctx.memory().get_or<ResolvedSeries>(Id::fixed("format_chart").with("series"), {});
  if (r.model == ptr && r.chart == chart.id) return r;
  r.model = ptr;
  r.chart = chart.id;
  r.series.clear();
  ++r.resolutions;
  const chart::ChartData data = chart::resolve_chart_data(wb, sheet, chart);
  for (const chart::SeriesData& s : data.series) r.series.emplace_back(s.name, Color::rgb(s.color.r, s.color.g, s.color.b));
  return r;
}

void chart_set(UiApp& app, std::uint32_t chart, std::string_view key, Json value) {
  invoke_command(app, "chart.set", Json{{"chart", chart}, {key, std::move(value)}});
}

// A labelled text field that sends `key` when it is left; an empty text sends null when `null_when_empty`.
void chart_text_field(UiApp& app, Area& area, std::string_view memory_key, const model::Chart& chart,
                      const std::optional<std::string>& text, std::string_view key, bool null_when_empty) {
  // The chart id is part of the control's id, so text half typed for one chart does not turn up in
  // the field of the next one selected.
  const Id id = Id::fixed(memory_key).with(std::uint64_t(chart.id));
  const float w = std::max(60.0f, area.available_width());
  static const std::string none;
  if (std::optional<std::string> edit = widgets::draft_text_edit(area, id, text ? *text : none, w)) {
    // The axis titles pass true and so send null when emptied; the chart title passes false and
    // sends an empty string.
    if (null_when_empty && edit->empty()) chart_set(app, chart.id, key, nullptr);
    else chart_set(app, chart.id, key, std::move(*edit));
  }
}

// While a field is dragged or typed in, the new size lives in a draft in the context's memory. One
// chart.set carries the result when the edit ends, so a drag over many frames does not become a
// command per frame.
void chart_size_section(UiApp& app, Area& area, const model::Chart& chart) {
  Context& ctx = area.ctx();
  const Id draft_id = Id::fixed("quorvel.chart_size_draft").with(std::uint64_t(chart.id));
  const Id base = Id::fixed("format_chart").with("size").with(std::uint64_t(chart.id));
  const Id fields[2] = {base.with("width"), base.with("height")};
  const std::pair<float, float>* draft = ctx.memory().find<std::pair<float, float>>(draft_id);
  double values[2] = {draft ? draft->first : chart.anchor.width, draft ? draft->second : chart.anchor.height};
  constexpr std::string_view prefixes[2] = {"Width ", "Height "};
  for (int i = 0; i < 2; ++i) {
    widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
      const Rect label = row.allocate({56, widgets::CONTROL_HEIGHT});
      row.painter().text({label.min.x, label.center().y}, Anchor::LeftCenter, prefixes[i], widgets::ui_family(ctx), 13,
                         theme::theme_colors(ctx).text);
      (void)widgets::drag_number(row, fields[i], values[i], 110, 1);
      // std::clamp would hand NaN straight through, so non-finite values are replaced first: NaN
      // and infinity become 40, 5000 becomes 4000, and 12 becomes 40.
      values[i] = std::clamp(std::isfinite(values[i]) ? values[i] : CHART_SIZE_MIN, CHART_SIZE_MIN, CHART_SIZE_MAX);
    });
  }
  // Being edited: a field holds the focus (its own or its typing box's); dragged: with the button down.
  bool active = false, dragging = false;
  for (const Id& f : fields) {
    active = active || ctx.has_focus(f) || ctx.has_focus(f.with("edit"));
    dragging = dragging || (ctx.has_focus(f) && ctx.input().button_down(platform::PointerButton::Primary));
  }
  // Last frame's state: the end of an edit shows only as a change from true to false between two
  // frames.
  struct SizeEdit {
    bool active = false, dragging = false;
  };
  SizeEdit& before = ctx.memory().get_or<SizeEdit>(base.with("state"), {});
  // Releasing the button ends a drag even if the field keeps the focus. Typing ends when neither
  // field has it, since `active` covers both Width and Height.
  const bool commit = (before.dragging && !dragging) || (before.active && !active);
  // Stored before the early return below; otherwise the next frame would find the same ending
  // again and commit twice.
  before = {active, dragging};
  if (commit) {
    ctx.memory().remove(draft_id);
    const bool moved = float(values[0]) != chart.anchor.width || float(values[1]) != chart.anchor.height;
    // With Escape pressed in the ending frame nothing is sent, and as the draft is already gone,
    // the fields return to the chart's size. Otherwise both sides are sent, even when one changed.
    if (!ctx.input().key_pressed(platform::Key::Escape) && moved)
      invoke_command(app, "chart.set", Json{{"chart", chart.id}, {"width", values[0]}, {"height", values[1]}});
    return;
  }
  if (active || dragging) {
    const std::pair<float, float> now{float(values[0]), float(values[1])};
    if (!draft || *draft != now) ctx.memory().set(draft_id, now);
  } else if (draft) {
    ctx.memory().remove(draft_id);
  }
}

// Expects a non-null `book.model` and an active sheet within range, which format_chart_pane has
// checked. Rows and reference texts come from the chart, names and colours from the resolved list
// at the same index.
void chart_series_section(UiApp& app, Area& area, const engine::OpenWorkbook& book, const model::Chart& chart) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const ResolvedSeries& resolved = resolved_series(ctx, *book.model, book.model, book.model->active_sheet, chart);
  const std::array<std::uint32_t, 12> theme_colors = menus::workbook_theme_colors(app);
  const platform::FamilyId family = widgets::ui_family(ctx);
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    // Covers a resolved list shorter than the chart's: a row beyond its end gets a grey swatch and
    // a counted name, so index 2 reads "Series 3".
    const bool known = i < resolved.series.size();
    widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
      const Rect swatch = row.allocate({14, 14});
      row.painter().rect_filled(swatch, known ? resolved.series[i].second : CHART_PANE_MISSING, CornerRadii::same(2));
      // Large enough for any index: "Series " takes 7 characters, a 64-bit number up to 20 and the
      // terminator 1, which makes 28.
      char fallback[32];
      std::snprintf(fallback, sizeof fallback, "Series %zu", i + 1);
      const std::string_view name = known ? std::string_view(resolved.series[i].first) : std::string_view(fallback);
      const float name_w = std::min(90.0f, widgets::text_size(ctx, name, family, 13).x + 2);
      const Rect nr = row.allocate({name_w, 20});
      row.painter().with_clip(nr).text({nr.min.x, nr.center().y}, Anchor::LeftCenter, name, family, 13, c.text);
      ctx.accessible(row.next_id(), "label", name, false, nr);
      // The reference takes what the Fill button leaves, less the row's gaps before each of them.
      const float fill_w = widgets::text_size(ctx, "Fill\xE2\x80\xA6", family, 13).x + 16;
      // With 200 left in the row and a Fill button 50 wide, the reference gets 200 - 50 - 16 =
      // 134. In a narrow pane it shrinks to 0 rather than going negative.
      const float ref_w = std::max(0.0f, row.available_width() - fill_w - 2 * 8.0f);  // control_row's spacing
      const Rect rr = row.allocate({ref_w, 20});
      row.painter().with_clip(rr).text({rr.min.x, rr.center().y}, Anchor::LeftCenter, chart.series[i].values, family, 12,
                                       CHART_PANE_REFERENCE);
      const Response fill =
          pane_button(row, Id::fixed("format_chart").with("fill").with(std::uint64_t(chart.id)).with(i), "Fill\xE2\x80\xA6", fill_w);
      widgets::menu_popup(ctx, fill.id.with("popup"), fill, false, [&](Area& menu) {
        menus::series_color_menu(theme_colors, app, chart.id, i, menu);
      });
    });
  }
}

}  // namespace

// Finds the chart by the selected id in the active sheet, then goes through the section titles,
// drawing a body only for the open ones. The chart pointer leads into the workbook's record, so it
// is looked up again on every call and not kept.
void format_chart_pane(UiApp& app, Area& area) {
  if (!app.selected_object) {
    pane_message(area, "Select a chart to format it.");
    return;
  }
  const engine::OpenWorkbook* book = app.engine.active_book();
  const model::Chart* chart = nullptr;
  if (book && book->model && book->model->active_sheet < book->model->sheets.size()) {
    for (const model::Chart& ch : book->model->sheets[book->model->active_sheet]->charts)
      if (ch.id == app.selected_object->id) {
        chart = &ch;
        break;
      }
  }
  // Reached when there is no workbook, when the active sheet is out of range, and when no chart on
  // that sheet has the selected id.
  if (!chart) {
    pane_message(area, "The chart no longer exists.");
    return;
  }
  const std::uint32_t id = chart->id;
  const Id sections = Id::fixed("format_chart").with("section");
  for (std::string_view title : CHART_PANE_SECTIONS) {
    if (!pane_section(area, sections.with(title), title)) continue;
    Area body = area.child(Rect{{area.rect().min.x + 8, area.used().max.y + 4}, {area.rect().max.x, area.rect().max.y}},
                           widgets::Flow::TopDown, 6);
    if (title == "Chart Title") {
      chart_text_field(app, body, "quorvel.chart_title", *chart, chart->title, "title", false);
    } else if (title == "Chart Type") {
      std::array<std::string_view, std::size(CHART_PANE_TYPES)> captions;
      for (std::size_t i = 0; i < captions.size(); ++i) captions[i] = CHART_PANE_TYPES[i].label;
      if (const std::optional<std::size_t> k = widgets::button_choices(body, sections.with("types"), captions))
        invoke_command(app, "chart.set",
                       Json{{"chart", id}, {"type", CHART_PANE_TYPES[*k].type}, {"subtype", CHART_PANE_TYPES[*k].subtype}});
    } else if (title == "Legend") {
      const std::string_view current = model::VariantNames<model::LegendPosition>::names[std::size_t(chart->legend)];
      widgets::control_row(body, widgets::CONTROL_HEIGHT, [&](Area& row) {
        for (std::string_view l : CHART_PANE_LEGENDS) {
          if (pane_button(row, sections.with("legend").with(l), l, 0, same_ascii_case(l, current)).clicked) {
            std::string key(l);
            for (char& ch : key) ch = ch >= 'A' && ch <= 'Z' ? char(ch + 32) : ch;
            chart_set(app, id, "legend", std::move(key));
          }
        }
      }, 2);
    } else if (title == "Elements") {
      // The check boxes flip these copies, not the model; the command carries the new state, and
      // the next frame shows whatever the model then holds.
      bool labels = chart->data_labels, grid = chart->gridlines;
      if (pane_check_box(body, sections.with("labels"), "Data Labels", labels)) chart_set(app, id, "dataLabels", labels);
      if (pane_check_box(body, sections.with("grid"), "Gridlines", grid)) chart_set(app, id, "gridlines", grid);
      widgets::form_label(body, widgets::tr(body.ctx(), "Horizontal axis title:"));
      // The memory key differs from the vertical title's because both fields carry the same chart
      // id and would otherwise share one draft.
      chart_text_field(app, body, "quorvel.chart_x_title", *chart, chart->x_title, "xTitle", true);
      widgets::form_label(body, widgets::tr(body.ctx(), "Vertical axis title:"));
      chart_text_field(app, body, "quorvel.chart_y_title", *chart, chart->y_title, "yTitle", true);
    } else if (title == "Series") {
      chart_series_section(app, body, *book, *chart);
    } else if (title == "Colors & Layout") {
      if (const std::optional<std::size_t> k = widgets::button_choices(body, sections.with("palettes"), CHART_PANE_PALETTES))
        invoke_command(app, "chart.changeColors", Json{{"chart", id}, {"palette", CHART_PANE_PALETTES[*k]}});
      // The six layouts wrap at the pane's width, so that a narrow pane still shows and reaches each.
      if (const std::optional<std::size_t> n = widgets::button_choices(body, sections.with("layouts"), CHART_PANE_LAYOUTS))
        invoke_command(app, "chart.quickLayout", Json{{"chart", id}, {"layout", *n + 1}});
    } else if (title == "Size") {
      chart_size_section(app, body, *chart);
    }
    // The child area's size has to be claimed from the pane, or the next header would be drawn
    // over this body. The extra 4 is the gap left above it.
    area.allocate({body.used().width(), body.used().height() + 4});
  }
}

}  // namespace quorvel::ui::panes
