// The chart dialogs: Insert Chart (the recommended and all chart types, a preview of the chart the
// choice would insert), Select Data Source (the chart's range, series and category labels) and
// Chart Title. Insert Chart and Select Data run their commands themselves.

#include "ui/dialogs/chart_dialogs.hpp"
#include "ui/dialogs/chart_rows.hpp"
#include "ui/dialogs/dialog_rows.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "engine/dispatch.hpp"
#include "engine/sheet_reads.hpp"
#include "model/chart.hpp"
#include "ui/chartview/chart_painter.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/error_display.hpp"
#include "ui/icons/icons.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

using platform::Rect;
using platform::Vec2;

// [SECTION] Insert Chart

constexpr ChartChoiceRow ALL_CHART_CHOICES[] = {
    {"column", "", "Clustered Column"},     {"column", "stacked", "Stacked Column"},
    {"column", "stacked100", "100% Stacked Column"}, {"bar", "", "Clustered Bar"},
    {"bar", "stacked", "Stacked Bar"},      {"bar", "stacked100", "100% Stacked Bar"},
    {"line", "", "Line"},                   {"line", "markers", "Line with Markers"},
    {"line", "stacked", "Stacked Line"},    {"pie", "", "Pie"},
    {"doughnut", "", "Doughnut"},           {"area", "", "Area"},
    {"area", "stacked", "Stacked Area"},    {"scatter", "", "Scatter"},
    {"scatter", "lines", "Scatter with Lines"}, {"radar", "", "Radar"},
    {"histogram", "", "Histogram"},         {"waterfall", "", "Waterfall"},
    {"funnel", "", "Funnel"},               {"combo", "", "Combo"},
};

// These texts serve both as the captions and as the values kept in the dialog's tab state, so
// comparisons use the stored text, and translation happens only where a tab is drawn.
constexpr std::string_view ALL_CHARTS_TAB = "All Charts", RECOMMENDED_TAB = "Recommended Charts";
constexpr std::string_view CHART_TABS[] = {RECOMMENDED_TAB, ALL_CHARTS_TAB};
// Width adds up as list 190, gap 12 and preview 360, 562 in all, which has to fit the 600 that the
// dialog's row asks for.
constexpr float CHART_PREVIEW_W = 360, CHART_PREVIEW_H = 216, CHART_LIST_W = 190;

// Returns a view into the element's own string, so it holds only while that Json lives unchanged.
// A non-object, a missing member or a member that is not a string gives an empty view.
std::string_view chart_member_text(const Json& element, const char* key) {
  if (!element.is_object()) return {};
  const auto it = element.find(key);
  return it != element.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

// Chart scenes measure their texts with the window's own font.
class ScreenMeasure final : public chart::TextMeasure {
 public:
  // Keeps only a reference to the context; the measure is made as a temporary for one scene build
  // and must not outlive the context.
  explicit ScreenMeasure(platform::Context& ctx) : ctx_(ctx) {}
  float text_width(std::string_view text, float size, bool bold) const override {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // sizes; sizes over 400 measure as 0 too.
    if (!(size > 0) || size > 400) return 0;
    return widgets::text_size(ctx_, text, widgets::ui_family(ctx_, bold), size).x;
  }

 private:
  platform::Context& ctx_;
};

// The preview of one choice, kept while the choice, the workbook's revision and its selection stay
// the same: the chart is built once, not every frame.
struct ChartPreviewMemo {
  std::string type, subtype;
  // Tells an absent choice from an empty one: Clustered Column has the subtype "" and is set,
  // which is not the same as having no subtype at all.
  bool type_set = false, subtype_set = false;
  std::uint64_t book = 0, revision = 0;
  std::vector<core::RangeRef> selection;
  // Set even when no scene could be made, so a choice that fails is remembered as failed and not
  // tried again each frame.
  bool built = false;
  std::optional<chart::ChartScene> scene;
};

// Whether the value under `key` is as the memo saw it: absent when it was not set, else that text.
bool same_text(const DialogValues& values, const char* key, bool set, const std::string& text) {
  // A key that is present but holds something other than text never matches, whatever the memo
  // says.
  if (!values.contains(key)) return !set;
  return set && values.kind(key) == DialogValues::Kind::Text && values.text(key) == text;
}

// Paints the preview of the current choice into the card. The memo lives in the context's memory
// under the dialog area's id; it is compared with the workbook and the dialog values first,
// rebuilt on any difference, and then its scene, if there is one, is painted.
void chart_choice_preview(DialogBody& body, platform::Rect card) {
  platform::Context& ctx = body.area.ctx();
  ChartPreviewMemo& memo = ctx.memory().get_or<ChartPreviewMemo>(body.area.id().with("chart_preview"), ChartPreviewMemo{});
  const engine::OpenWorkbook* book = body.app.engine.active_book();
  const DialogValues& values = body.state.values;
  // The history version stands for the cells' contents and the selection for the range charted, so
  // an edit, a new selection or another choice each force a rebuild. Without an open workbook this
  // is false every frame, but then the rebuild only resets the memo.
  const bool fresh = memo.built && book && memo.book == book->id && memo.revision == book->history_version &&
                     memo.selection == book->selection && same_text(values, "type", memo.type_set, memo.type) &&
                     same_text(values, "subtype", memo.subtype_set, memo.subtype);
  if (!fresh) {
    // Starting from an empty memo drops the old scene, so a choice that cannot be built shows an
    // empty card and not the previous choice's chart.
    memo = ChartPreviewMemo{};
    memo.built = true;
    memo.type_set = values.kind("type") == DialogValues::Kind::Text;
    memo.subtype_set = values.kind("subtype") == DialogValues::Kind::Text;
    if (memo.type_set) memo.type = std::string(values.text("type"));
    if (memo.subtype_set) memo.subtype = std::string(values.text("subtype"));
    if (book && book->model) {
      memo.book = book->id;
      memo.revision = book->history_version;
      memo.selection = book->selection;
      Json params = Json::object();
      // The same two values go to insert.chart on OK, which keeps the preview and the inserted
      // chart on one choice.
      params["type"] = values.get("type");
      params["subtype"] = values.get("subtype");
      // A choice that cannot be built (no data selected) leaves the card empty, silently.
      if (auto made = engine::chart_draft(body.app.engine, params)) {
        // The draft is not inserted into the workbook: its data is read from the model, bounded,
        // and laid out at 358 by 214, which leaves one unit on each side for the card's border.
        const chart::ChartData data = chart::resolve_chart_data(*book->model, made.value().sheet, made.value().chart);
        memo.scene = chart::build_chart_scene(made.value().chart, chart::bounded_chart_data(data), CHART_PREVIEW_W - 2,
                                              CHART_PREVIEW_H - 2, ScreenMeasure(ctx));
      }
    }
  }
  if (!memo.scene) return;
  platform::Painter painter = body.area.painter().with_clip(card);
  // The offset of 1 matches the 2 taken off the scene's size, so the chart sits inside the border
  // drawn earlier.
  chartview::paint_chart(painter, {card.min.x + 1, card.min.y + 1}, 1, *memo.scene);
}

// Draws tabs, list, caption and preview from the same state, in that order, so a tab or list
// choice made this frame already shows in the caption and preview below. The OK flag is looked at
// last, after both the list and the button row have had access to it.
void draw_recommended_charts(DialogBody& body) {
  widgets::Area& area = body.area;
  DialogState& state = body.state;
  platform::Context& ctx = area.ctx();
  // The tab row.
  widgets::control_row(area, 26, [&](widgets::Area& row) {
    for (std::string_view tab : {RECOMMENDED_TAB, ALL_CHARTS_TAB}) {
      const bool current = state.tab == tab;
      // A click on the current tab is ignored; otherwise it would throw the selection back to the
      // first choice.
      if (widgets::selectable(row, row.id().with(tab), widgets::tr(ctx, tab), current) && !current) {
        state.tab = std::string(tab);
        // Comes after the tab is changed, because the choice is looked up in the list of the tab
        // now in the state.
        select_chart_choice(state, 0);
      }
    }
  });
  widgets::separator(area);
  const std::size_t count = chart_choice_count(state);
  // The block is as high as the taller column: the list's 300 against the preview's 216 plus 24
  // for the caption, so 300 with these sizes.
  const Rect block = area.allocate({area.available_width(), std::max(300.0f, CHART_PREVIEW_H + 24)});
  widgets::Area list = area.child(Rect::from_size(block.min, {CHART_LIST_W, 300}), widgets::Flow::TopDown);
  chart_choice_list(list, state, body.ok);
  const float x = block.min.x + CHART_LIST_W + 12;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId bold = widgets::ui_family(ctx, true);
  // The selected index can lie past the end, for instance 0 with no recommendations; the caption
  // is then empty.
  const std::string_view caption = state.selected < count ? chart_choice_at(state, state.selected).label : std::string_view();
  area.painter().text({x, block.min.y}, platform::Anchor::LeftTop, caption, bold, 13, c.text);
  const Rect card = Rect::from_size({x, block.min.y + 22}, {CHART_PREVIEW_W, CHART_PREVIEW_H});
  platform::Painter p = area.painter();
  // The card is white in every theme; only its border follows the theme's colours.
  p.rect(card, platform::CornerRadii::same(2), platform::Color::rgb(0xFF, 0xFF, 0xFF), platform::Stroke{1, c.border, platform::StrokeAlign::Inside});
  chart_choice_preview(body, card);
  ok_cancel_row(body);
  if (!body.ok) return;
  // OK inserts the chosen chart over the selection; a failure keeps the dialog with its choice.
  body.ok = false;
  // The flag was cleared before the command runs, so a refused insertion waits for a new OK and is
  // not repeated by itself next frame.
  Json params = Json::object();
  params["type"] = state.values.get("type");
  params["subtype"] = state.values.get("subtype");
  const Outcome out = execute_command(body.app, "insert.chart", std::move(params));
  if (!out) {
    show_error_box(body.app, "Insert Chart", out.error());
    return;
  }
  const Json& result = out.value();
  // For a result that is not an object the iterator is just a placeholder; the object test below
  // has to come before any use of it.
  const auto it = result.is_object() ? result.find("chart") : result.end();
  std::optional<std::uint32_t> chart;
  if (result.is_object() && it != result.end()) {
    // The id may be stored as a signed or an unsigned number, and both are accepted only if they
    // fit 32 bits. 4294967295 passes, while 4294967296 or -1 leaves no id instead of being cut
    // down to some other chart's.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() < 4294967296ull) chart = std::uint32_t(it->get<std::uint64_t>());
    else if (it->is_number_integer() && it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() < 4294967296ll)
      chart = std::uint32_t(it->get<std::int64_t>());
  }
  // Makes the inserted chart the selected object; without a usable id the old selection is
  // cleared, so it cannot be taken for the new chart.
  if (chart) body.app.selected_object = UiApp::SelectedObject{"chart", *chart};
  else body.app.selected_object.reset();
  body.keep = false;
}

std::optional<DialogState> build_recommended_charts(UiApp& app, const Json& args, const DialogPreamble&) {
  // The recommendations are fetched once, here, and kept in the state's list. If the command
  // fails, its error is shown and no dialog state is returned.
  core::Result<Json, std::string> recs = engine::run_command_for_ui(app.engine, "insert.chartRecommendations", Json::object());
  if (!recs) {
    show_error_box(app, "Insert Chart", recs.error());
    return std::nullopt;
  }
  DialogState s = new_dialog_state("recommendedCharts", "Insert Chart", Json::object());
  declare_dialog_values(s, {{"type", DialogValues::FieldKind::Text}, {"subtype", DialogValues::FieldKind::Text}});
  const Json tab = dialog_arg(args, "tab");
  // Only the exact text "All Charts" opens that tab; a missing argument or any other value opens
  // the recommendations.
  s.tab = std::string(tab.is_string() && tab.get<std::string>() == ALL_CHARTS_TAB ? ALL_CHARTS_TAB : RECOMMENDED_TAB);
  s.list = std::move(recs.value());
  // Needs the tab and the list set above, since it reads the first choice through them and copies
  // its type and subtype into the values.
  select_chart_choice(s, 0);
  return s;
}

// [SECTION] Select Data Source

std::string select_data_text(const DialogValues& values, const char* key) { return std::string(values.text(key)); }

// Finds the chart on the active sheet and turns its source, series names and category labels into
// dialog values. Everything is copied, so the state holds no pointer into the model after this
// returns.
std::optional<DialogState> build_select_data(UiApp& app, const Json& args, const DialogPreamble&) {
  const Json id = dialog_arg(args, "chart");
  const engine::OpenWorkbook* book = app.engine.active_book();
  const model::Chart* found = nullptr;
  std::size_t sheet_index = 0;
  // A negative id is refused before it is read as unsigned, where -1 would become a huge number.
  // The sheet index is checked as well, because it is used directly below.
  if (book && book->model && book->model->active_sheet < book->model->sheets.size() &&
      (id.is_number_unsigned() || (id.is_number_integer() && id.get<std::int64_t>() >= 0))) {
    sheet_index = book->model->active_sheet;
    const std::uint64_t want = id.get<std::uint64_t>();
    for (const model::Chart& c : book->model->sheets[sheet_index]->charts)
      if (c.id == want) found = &c;
  }
  if (!found) {
    show_error_box(app, "Select Data", "Select a chart first.");
    return std::nullopt;
  }
  const chart::ChartData data = chart::resolve_chart_data(*book->model, sheet_index, *found);
  Json names = Json::array();
  // Names keep the order of the resolved series; the removal marks are positions in this list, so
  // no entry may be skipped.
  for (const chart::SeriesData& s : data.series) names.push_back(s.name);
  // Shown like a formula: a stored source Sheet1!A1:C5 becomes =Sheet1!A1:C5, while a missing or
  // empty one gives an empty field and not a lone "=".
  const std::string range = found->source && !found->source->empty() ? "=" + *found->source : std::string();
  // The labels are read from the first series alone; a chart without series has an empty field.
  const std::string categories =
      !found->series.empty() && found->series[0].categories && !found->series[0].categories->empty() ? "=" + *found->series[0].categories
                                                                                                    : std::string();
  Json values = Json::object();
  values["chart"] = id;
  values["range"] = range;
  // The copies ending in 0 stay as they were at opening; OK compares the fields with them to send
  // only what the user changed.
  values["range0"] = range;
  values["categories"] = categories;
  values["categories0"] = categories;
  values["names"] = std::move(names);
  values["remove"] = Json::array();
  DialogState s = new_dialog_state("selectData", "Select Data Source", std::move(values));
  using K = DialogValues::FieldKind;
  declare_dialog_values(s, {{"chart", K::Number}, {"range", K::Text}, {"range0", K::Text}, {"categories", K::Text},
                            {"categories0", K::Text}, {"names", K::List}, {"remove", K::List}});
  return s;
}

void labelled_text_field(DialogBody& body, std::string_view key, std::string_view label) {
  widgets::form_label(body.area, label);
  // The text edit is bound to a text value, so a value of another kind is first replaced by an
  // empty text.
  if (body.state.values.kind(key) != DialogValues::Kind::Text) (void)body.state.values.set_text(key, "");
  bound_text_edit(body, key, 420);
}

// Edits only the dialog's values: Remove and Keep change a list of marks, and the chart itself is
// untouched until OK sends one chart.selectData command. Cancelling therefore has nothing to undo.
void draw_select_data(DialogBody& body) {
  DialogState& state = body.state;
  widgets::Area& area = body.area;
  labelled_text_field(body, "range", "Chart data range:");
  area.space(6);
  widgets::form_label(area, widgets::tr(area.ctx(), "Legend Entries (Series)"), true);
  std::vector<std::string> names;
  if (const Json* list = state.values.compound("names"); list && list->is_array())
    for (const Json& n : *list) names.push_back(n.is_string() ? n.get<std::string>() : std::string());
  std::vector<std::uint64_t> remove;
  if (const Json* list = state.values.compound("remove"); list && list->is_array())
    for (const Json& n : *list)
      if (n.is_number_unsigned() || (n.is_number_integer() && n.get<std::int64_t>() >= 0)) remove.push_back(n.get<std::uint64_t>());
  // Counts the series not marked for removal. With three series and one mark, two remain and
  // Remove is still offered; after a second mark one remains and its button is disabled, so the
  // last series cannot be marked.
  const std::size_t remaining = names.size() > remove.size() ? names.size() - remove.size() : 0;
  platform::Context& ctx = area.ctx();
  const float row_h = std::max(theme::current_style(ctx).interact_min_height, 26.0f);
  // Clicks are noted while the rows are drawn and applied afterwards, so the marks and the
  // remaining count stay the same for every row of the frame.
  std::optional<std::uint64_t> keep, drop;
  widgets::scroll_rows(area, area.id().with("series"), area.available_width(), 160, names.size(), row_h,
                       [&](widgets::Area& list, std::size_t i, Rect r) {
                         widgets::Area row = list.child(r, widgets::Flow::LeftToRight, 8);
                         row.centre_cross = true;
                         const bool removed = std::find(remove.begin(), remove.end(), i) != remove.end();
                         // An unnamed series is shown by its position counted from 1: index 0
                         // reads "Series1". The name in the state stays empty.
                         const std::string caption = names[i].empty() ? "Series" + std::to_string(i + 1) : names[i];
                         const theme::ThemeColors c = theme::theme_colors(ctx);
                         const platform::FamilyId f = widgets::ui_family(ctx);
                         const Vec2 size = widgets::text_size(ctx, caption, f, 12.5f);
                         // The minimum width of 260 lines the buttons up in a column; only a
                         // longer name pushes its button further right.
                         const Rect t = row.allocate({std::max(size.x, 260.0f), size.y});
                         row.painter().text(t.min, platform::Anchor::LeftTop, caption, f, 12.5f, removed ? c.text_faint : c.text);
                         if (removed)
                           row.painter().line({t.min.x, t.center().y}, {t.min.x + size.x, t.center().y}, platform::Stroke{1, c.text_faint});
                         // Keep, Remove and the disabled Remove share this id, as they are the
                         // same button of the row in different states.
                         const platform::Id bid = row.id().with("series_button").with(std::uint64_t(i));
                         if (removed) {
                           if (widgets::push_button(row, bid, widgets::tr(row.ctx(), "Keep")).clicked) keep = i;
                         } else if (remaining >= 2) {
                           if (widgets::push_button(row, bid, widgets::tr(row.ctx(), "Remove")).clicked) drop = i;
                         } else {
                           // Painted by hand and never asked for clicks; it is still reported to
                           // accessibility, as a disabled button.
                           const Rect b = row.allocate({70, 22});
                           row.painter().text(b.center(), platform::Anchor::Center, "Remove", f, 12.5f, c.text_faint);
                           ctx.accessible(bid, "button_disabled", "Remove", false, b);
                         }
                       });
  if (keep) remove.erase(std::remove(remove.begin(), remove.end(), *keep), remove.end());
  // Cannot add a duplicate, since only an unmarked row offers Remove.
  if (drop) remove.push_back(*drop);
  // Written back before the OK handling, which takes the marks from the state; a click of this
  // frame is thus included.
  Json marks = Json::array();
  for (std::uint64_t i : remove) marks.push_back(i);
  (void)state.values.set_compound("remove", std::move(marks));
  area.space(6);
  labelled_text_field(body, "categories", "Horizontal (Category) Axis Labels:");
  ok_cancel_row(body);
  if (!body.ok) return;
  body.ok = false;
  const std::string range = select_data_text(state.values, "range"), range0 = select_data_text(state.values, "range0");
  const std::string categories = select_data_text(state.values, "categories"),
                    categories0 = select_data_text(state.values, "categories0");
  Json params = Json::object();
  params["chart"] = state.values.get("chart");
  const bool range_changed = range != range0;
  // A new range goes alone, without the removal marks: those are positions among the series of the
  // old range and need not fit the new one.
  if (range_changed) params["range"] = range;
  else if (!remove.empty()) params["removeSeries"] = state.values.get("remove");
  // Labels the user left as they were follow a new range: the engine takes them from its first
  // column (or row), so that the bars stand under their own labels.
  if (categories != categories0) params["categories"] = categories;
  // Only the chart's id is in the parameters, so nothing was changed: the dialog closes without
  // running a command.
  if (params.size() == 1) {
    body.keep = false;
    return;
  }
  // On a refusal the dialog stays open with the fields and marks as the user left them.
  const Outcome out = execute_command(body.app, "chart.selectData", std::move(params));
  if (!out) {
    show_error_box(body.app, state.title, out.error());
    return;
  }
  body.keep = false;
}

// [SECTION] Chart Title

std::optional<DialogState> build_chart_title(UiApp&, const Json& args, const DialogPreamble&) {
  // Without a chart named, the command takes its default one: a null would name none.
  Json fixed = Json::object();
  if (Json chart = dialog_arg(args, "chart"); !chart.is_null()) fixed["chart"] = std::move(chart);
  // The chart's id, if given, travels as a fixed value beside the three text fields.
  return new_form_dialog_state("chartTitle", "Chart Title", "chart.set",
                               {FormField::text("title", "Title:"), FormField::text("xTitle", "Horizontal axis title:"),
                                FormField::text("yTitle", "Vertical axis title:")},
                               std::move(fixed));
}

}  // namespace

// Draws one row of the choice list and returns the label button's response. It changes no state:
// acting on a click or on focus is left to the caller.
platform::Response chart_choice_tile(widgets::Area& row, const ChartChoiceView& choice, platform::Color icon,
                                     std::size_t index, std::size_t selected) {
  platform::Context& ctx = row.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // The kind's icon in a cell that only senses hovering.
  const Rect cell = row.allocate({22, 22});
  (void)ctx.interact(cell, row.id().with("chart_tile_icon").with(std::uint64_t(index)), platform::SenseHover);
  platform::Painter glyph = row.painter();
  // The glyph is inset by 2 on each side, so it is 18 by 18 in its cell of 22.
  icons::paint_icon(glyph, cell.expand(-2), chart_kind_icon(choice.type), icon);
  (void)row.allocate({4, 1});
  // The selectable button with the label as stored.
  const platform::FamilyId family = widgets::ui_family(ctx);
  const Vec2 ts = widgets::text_size(ctx, choice.label, family, 12.5f);
  // Fills what is left of the row after the icon, so the whole remainder takes clicks, but is
  // never narrower than the label plus 6 of padding on each side.
  const Rect r = row.allocate({std::max(ts.x + 12, row.available_width()), std::max(ts.y + 4, 22.0f)});
  const platform::Id id = row.id().with("chart_tile").with(std::uint64_t(index));
  // The response is needed before painting, since the background depends on hovering and focus.
  platform::Response resp = ctx.interact(r, id, platform::SenseClick | platform::SenseFocus);
  const bool is_selected = index == selected;
  platform::Painter p = row.painter();
  // Selection is tested first, so a selected tile keeps its accent colours while hovered or
  // focused.
  if (is_selected)
    p.rect(r, platform::CornerRadii::same(4), c.accent_soft, platform::Stroke{1, c.accent, platform::StrokeAlign::Inside});
  else if (resp.hovered || resp.has_focus)
    p.rect(r, platform::CornerRadii::same(4), c.hover_bg, platform::Stroke{1, c.border, platform::StrokeAlign::Inside});
  p.text({r.min.x + 6, r.center().y}, platform::Anchor::LeftCenter, choice.label, family, 12.5f, c.text);
  ctx.accessible(id, "option", choice.label, is_selected, r);
  return resp;
}

// Maps a chart type to one of five icons by family, ignoring the subtype. An unknown or empty type
// gets the general chart icon, so a type the tables lack still draws.
icons::IconKind chart_kind_icon(std::string_view type) {
  constexpr std::string_view COLUMNS[] = {"bar", "column", "combo", "funnel", "histogram", "waterfall"};
  constexpr std::string_view LINES[] = {"line", "area", "radar"};
  if (std::find(std::begin(COLUMNS), std::end(COLUMNS), type) != std::end(COLUMNS)) return icons::IconKind::ColumnChart;
  if (std::find(std::begin(LINES), std::end(LINES), type) != std::end(LINES)) return icons::IconKind::LineChart;
  if (type == "pie" || type == "doughnut") return icons::IconKind::PieChart;
  if (type == "scatter" || type == "bubble") return icons::IconKind::Scatter;
  return icons::IconKind::Chart;
}

std::span<const ChartChoiceRow> all_chart_choices() { return ALL_CHART_CHOICES; }

// The count depends on the tab, so an index is valid only for the tab it was taken under. A
// missing list, or one that is not an array, counts as empty.
std::size_t chart_choice_count(const DialogState& state) {
  if (state.tab == ALL_CHARTS_TAB) return std::size(ALL_CHART_CHOICES);
  return state.list && state.list->is_array() ? state.list->size() : 0;
}

// The result only views its texts: constants on the All Charts tab, strings inside the state's
// list otherwise. The latter must not be used once that list is replaced. An index past the end
// gives empty texts.
ChartChoiceView chart_choice_at(const DialogState& state, std::size_t i) {
  if (state.tab == ALL_CHARTS_TAB)
    return i < std::size(ALL_CHART_CHOICES) ? ChartChoiceView{ALL_CHART_CHOICES[i].type, ALL_CHART_CHOICES[i].subtype, ALL_CHART_CHOICES[i].label}
                                            : ChartChoiceView{};
  if (!state.list || !state.list->is_array() || i >= state.list->size()) return {};
  const Json& e = (*state.list)[i];
  return {chart_member_text(e, "type"), chart_member_text(e, "subtype"), chart_member_text(e, "label")};
}

// Copies every choice of the current tab into owned strings, so the result stays valid when the
// state changes.
std::vector<ChartChoice> chart_choices(const DialogState& state) {
  std::vector<ChartChoice> out;
  for (std::size_t i = 0, n = chart_choice_count(state); i < n; ++i) {
    const ChartChoiceView v = chart_choice_at(state, i);
    out.push_back({std::string(v.type), std::string(v.subtype), std::string(v.label)});
  }
  return out;
}

// Sets the index and the type and subtype together; the list shows the first and the preview and
// OK use the others, so they must not be changed separately. On All Charts, 1 gives "column" and
// "stacked". An index past the end, as with any index on an empty list, leaves the state as it
// was.
void select_chart_choice(DialogState& state, std::size_t n) {
  if (n >= chart_choice_count(state)) return;
  const ChartChoiceView v = chart_choice_at(state, n);
  state.selected = n;
  // Copied first: the values may hold what the view reads.
  std::string type(v.type), subtype(v.subtype);
  (void)state.values.set_text("type", std::move(type));
  (void)state.values.set_text("subtype", std::move(subtype));
}

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> chart_dialogs() {
  // Chart Title names an OK command and needs no draw function, being a plain form; the other two
  // leave the command empty because their draw functions handle OK.
  return {
      {"recommendedCharts", "Insert Chart", nullptr, build_recommended_charts, draw_recommended_charts, {},
       {.width = 600, .pages = CHART_TABS}},
      {"chartTitle", "Chart Title", nullptr, build_chart_title, nullptr, "chart.set"},
      {"selectData", "Select Data Source", nullptr, build_select_data, draw_select_data, {}},
  };
}

}  // namespace quorvel::ui
