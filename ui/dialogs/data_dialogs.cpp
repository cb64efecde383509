// The dialogs of data: sorting, subtotals, text to columns, duplicates, validation, what-if
// analysis, forecasts and the calculated field of a pivot table.
//
// [SECTION] Shared rules (the column list, typed numbers)
// [SECTION] Sort
// [SECTION] Goal Seek
// [SECTION] The form dialogs (Subtotal, Text to Columns, Remove Duplicates, Forecast, calculated field)
// [SECTION] Data Validation
// [SECTION] OK's parameters and what follows OK

#include "ui/dialogs/data_dialogs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "model/enum_names.hpp"
#include "model/validation.hpp"
#include "engine/open_workbook.hpp"
#include "engine/range_text.hpp"
#include "engine/sheet_reads.hpp"
#include "model/workbook.hpp"
#include "ui/command_params.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/solver_dialogs.hpp"
#include "ui/dialogs/toolpak_dialogs.hpp"
#include "ui/dialogs/whatif_dialogs.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

// [SECTION] Shared rules (the column list, typed numbers)

std::optional<Json> columns_from_text(std::string_view text) {
  if (core::trim_white_space(text).empty()) return std::nullopt;
  Json list = Json::array();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view raw = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string piece(core::trim_white_space(raw));
    for (char& c : piece)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    list.push_back(std::move(piece));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return list;
}

std::optional<Json> typed_number(std::string_view text) {
  std::string_view t = core::trim_white_space(text);
  // The reader takes a minus sign; a plus sign is skipped first unless another sign follows.
  if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (end != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // A number beyond the double range reads as an infinity (the engine refuses it as no number).
    return Json(nullptr);
  }
  if (ec != std::errc()) return std::nullopt;
  if (!std::isfinite(v)) return Json(nullptr);
  return Json(v);
}

namespace {

using platform::Id;
using widgets::Area;
using widgets::Context;
using widgets::Rect;

const Json* data_value_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
std::string_view data_text_of(const Json& object, std::string_view key, std::string_view fallback = {}) {
  const Json* v = data_value_of(object, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : fallback;
}
// Writes a string only when it differs: an idle frame allocates nothing.
void data_store_text(Json& object, std::string_view key, std::string_view text) {
  const Json* v = data_value_of(object, key);
  if (v && v->is_string() && v->get_ref<const std::string&>() == text) return;
  object[std::string(key)] = std::string(text);
}

// A single-line text box editing `values[key]` (a string, else empty), its buffer in widget memory.
platform::TextFieldResponse data_text_field(Area& row, Id id, Json& values, std::string_view key, float width) {
  std::string& buffer = row.ctx().memory().get_or<std::string>(id.with("buffer"), {});
  const std::string_view now = data_text_of(values, key);
  if (buffer != now) buffer.assign(now);
  const platform::TextFieldResponse r = widgets::text_box(row, id, buffer, width);
  if (r.changed) values[std::string(key)] = buffer;
  return r;
}
// The same box over a dialog's value (a text, else empty).
platform::TextFieldResponse data_text_field(Area& row, Id id, DialogValues& values, std::string_view key, float width) {
  std::string& buffer = row.ctx().memory().get_or<std::string>(id.with("buffer"), {});
  const std::string_view now = values.text(key);
  if (buffer != now) buffer.assign(now);
  const platform::TextFieldResponse r = widgets::text_box(row, id, buffer, width);
  if (r.changed) (void)values.set_text(key, buffer);
  return r;
}

// A label of a fixed column width, so that the fields of a grid line up.
void data_grid_label(Area& row, std::string_view text, float width) {
  Context& ctx = row.ctx();
  const Rect r = row.allocate({width, widgets::TEXT_BOX_HEIGHT});
  row.painter().text({r.min.x, r.center().y}, platform::Anchor::LeftCenter, text, widgets::ui_family(ctx), widgets::LABEL_PX,
                     theme::theme_colors(ctx).text);
  ctx.accessible(row.next_id(), "label", text, false, r);
}

// Whether the dialog's window appears in this frame.
bool data_first_frame(const DialogBody& body) {
  const std::uint64_t* last = body.area.ctx().memory().find<std::uint64_t>(body.area.id().with("last_frame"));
  return !last || *last + 1 < body.area.ctx().frame_number();
}

// Runs a dialog's command with the values it built; a refusal is shown in the box titled with the
// dialog's title and the dialog stays open with what the user typed. Gives the result on success.
std::optional<Json> data_run(DialogBody& body, std::string_view command, Json params) {
  Outcome r = execute_command(body.app, command, std::move(params));
  if (!r) {
    show_error_box(body.app, body.state.title, r.error());
    return std::nullopt;
  }
  body.keep = false;
  return std::move(r.value());
}

// [SECTION] Sort

constexpr std::pair<std::string_view, std::string_view> SORT_ON[] = {
    {"values", "Cell Values"}, {"cellColor", "Cell Color"}, {"fontColor", "Font Color"}};

// The selection's last range, else the active cell; none without a workbook.
std::optional<core::RangeRef> sort_selection(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (book == nullptr) return std::nullopt;
  return book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
}

std::optional<DialogState> build_sort_warning(UiApp& app, const Json& args, const DialogPreamble&) {
  const std::optional<core::RangeRef> selection = sort_selection(app);
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!selection || book == nullptr) return std::nullopt;
  const engine::SortExtent extent = engine::sort_extent(*book->model, book->model->active_sheet, *selection);
  const std::string column = text_param(args, "column").value_or(core::column_letters(book->active_cell.col));
  DialogState s = new_dialog_state("sortWarning", "Sort Warning",
                                   Json{{"extent", "expand"},
                                        {"then", data_text_of(args, "then", "data.sortAscending")},
                                        {"region", core::range_ref_to_a1(extent.region)},
                                        {"selection", core::range_ref_to_a1(*selection)},
                                        {"column", column}});
  declare_dialog_values(s, {{"extent", DialogValues::FieldKind::Text}});
  return s;
}

bool sort_warning_needed(const UiApp& app) {
  const std::optional<core::RangeRef> selection = sort_selection(app);
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!selection || book == nullptr) return false;
  return engine::sort_extent(*book->model, book->model->active_sheet, *selection).asks;
}

// "Expand the selection" (the default) sorts the list around it, "Continue with the current
// selection" the selection alone; a sort button's command goes at once, the Sort dialog opens on
// the range chosen.
void sort_warning_body(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  DialogValues& values = body.state.values;
  widgets::wrapped_label(area, widgets::tr(ctx, "Data next to your selection is not sorted unless you expand the selection."));
  area.space(4);
  widgets::form_label(area, widgets::tr(ctx, "What do you want to do?"));
  bool expand = values.text("extent") != "current";
  const Id group = area.id().with("extent");
  if (const std::optional<std::size_t> to = widgets::arrow_step(ctx, group, 2)) expand = *to == 0;
  if (widgets::radio_button(area, group.with(std::size_t(0)), widgets::tr(ctx, "Expand the selection"), expand)) expand = true;
  if (widgets::radio_button(area, group.with(std::size_t(1)), widgets::tr(ctx, "Continue with the current selection"), !expand))
    expand = false;
  if ((values.text("extent") != "current") != expand) (void)values.set_text("extent", expand ? "expand" : "current");
  if (data_first_frame(body) && !body.app.message_box) ctx.request_focus(group.with(std::size_t(expand ? 0 : 1)));
  ok_cancel_row(body);
  if (!body.ok) return;
  body.ok = false;
  const std::string range(values.text(expand ? "region" : "selection"));
  const std::string then(values.text("then"));
  if (then == "dialog:sort") {
    body.keep = false;
    open_dialog(body.app, "sort", Json{{"range", range}});
    return;
  }
  (void)data_run(body, then, Json{{"range", range}, {"column", std::string(values.text("column"))}});
}

std::optional<DialogState> build_sort(UiApp& app, const Json& args, const DialogPreamble& p) {
  const std::optional<std::string> given = text_param(args, "range");
  if (!given && sort_warning_needed(app)) return build_sort_warning(app, Json{{"then", "dialog:sort"}}, p);
  // The first level on the selection's first column; the header box ticked when the first row of the
  // range sorted reads as a header.
  std::string column = "A";
  bool header = true;
  const engine::OpenWorkbook* book = app.engine.active_book();
  const std::optional<core::RangeRef> selection = sort_selection(app);
  if (book != nullptr && selection) {
    const std::size_t sheet = book->model->active_sheet;
    std::optional<core::RangeRef> range = given ? core::parse_a1(*given) : std::nullopt;
    if (!range && sheet < book->model->sheets.size()) {
      range = selection->cell_count() > 1 ? *selection
                                          : engine::current_region(*book->model->sheets[sheet], selection->start.row, selection->start.col);
    }
    column = core::column_letters(selection->start.col);
    if (range) header = engine::sort_range_has_header(*book->model, sheet, *range);
  }
  Json levels = Json::array();
  levels.push_back(Json{{"column", column}, {"order", "asc"}});
  Json first = Json{{"header", header}, {"levels", std::move(levels)}};
  if (given) first["range"] = std::string(*given);
  DialogState s = new_dialog_state("sort", "Sort", std::move(first));
  declare_dialog_values(s, {{"header", DialogValues::FieldKind::Flag}, {"levels", DialogValues::FieldKind::List}});
  return s;
}

// One level: its label, the column, what it sorts on, the order and its remove button. Every key is
// written back (only when it changed), so that every level holds all three.
void sort_level_row(Area& area, std::size_t position, Json& level, std::optional<std::size_t>& remove) {
  if (!level.is_object()) level = Json::object();
  Context& ctx = area.ctx();
  const Id row_id = area.id().with("level").with(position);
  // The label column and the drop-down as wide as their longest text in the interface language (both
  // levels' labels, every choice), so that a translation runs into neither the column box nor the arrow.
  const platform::FamilyId family = widgets::ui_family(ctx);
  const auto text_width = [&](std::string_view english) { return widgets::text_size(ctx, widgets::tr(ctx, english), family, widgets::LABEL_PX).x; };
  // (The English labels fill the 54 points to within a few; they keep them.)
  const float label_needed = std::max(text_width("Sort by"), text_width("Then by")) + 4;
  const float label_width = label_needed > 58 ? std::ceil(label_needed) : 54.0f;
  float face_width = 100;
  // (The English choices fit the 100 points within a point or two of the arrow; they keep them.)
  for (const auto& choice : SORT_ON)
    if (const float needed = text_width(choice.second) + 30; needed > 103) face_width = std::max(face_width, std::ceil(needed));
  // The order and the remove button go on a line of their own, under the column, when the whole
  // level is wider than the window (a long translation).
  constexpr float gap = 4;
  const float order_width = text_width("A to Z") + text_width("Z to A") + 2 * 20 + 6 +
                            widgets::text_size(ctx, "\xE2\x9C\x95", family, widgets::LABEL_PX).x + 24 + 2 * gap;
  const bool one_line = label_width + 50 + face_width + order_width + 3 * gap <= area.available_width() + 0.5f;
  const auto order_and_remove = [&](Area& row) {
    bool desc = data_text_of(level, "order") == "desc";
    // The two orders are one radio group: the arrows move between them and choose.
    const Id order = row_id.with("order");
    if (const std::optional<std::size_t> to = widgets::arrow_step(ctx, order, 2)) desc = *to == 1;
    data_store_text(level, "order", desc ? "desc" : "asc");
    if (widgets::radio_button(row, order.with(std::size_t(0)), widgets::tr(row.ctx(), "A to Z"), !desc)) data_store_text(level, "order", "asc");
    row.space(6);  // the first label clear of the second button and of its focus ring
    if (widgets::radio_button(row, order.with(std::size_t(1)), widgets::tr(row.ctx(), "Z to A"), desc)) data_store_text(level, "order", "desc");
    if (widgets::push_button(row, row_id.with("remove"), widgets::tr(row.ctx(), "\xE2\x9C\x95")).clicked) remove = position;
  };
  widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
    data_grid_label(row, widgets::tr(ctx, position == 0 ? "Sort by" : "Then by"), label_width);
    if (!data_value_of(level, "column") || !level["column"].is_string()) level["column"] = "A";
    (void)data_text_field(row, row_id.with("column"), level, "column", 50);

    std::string_view by = data_text_of(level, "by", "values");
    if (by != "cellColor" && by != "fontColor") by = "values";
    data_store_text(level, "by", by);
    std::string_view face = SORT_ON[0].second;
    for (const auto& [value, label] : SORT_ON)
      if (value == by) face = label;
    const platform::Response combo = widgets::drop_down_face(row, row_id.with("by"), widgets::tr(ctx, face), face_width);
    widgets::menu_popup(ctx, combo.id.with("popup"), combo, false, [&](Area& menu) {
      for (const auto& [value, label] : SORT_ON)
        if (widgets::menu_button(menu, widgets::tr(ctx, label)).clicked) data_store_text(level, "by", value);
    });

    if (one_line) order_and_remove(row);
  }, gap);
  if (!one_line)
    widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
      row.allocate({label_width, 1});
      order_and_remove(row);
    }, gap);
}

void sort_dialog_body(DialogBody& body) {
  Area& area = body.area;
  DialogValues& values = body.state.values;
  const std::optional<bool> header_v = values.flag("header");
  bool header = header_v.value_or(true);
  widgets::control_row(area, 22, [&](Area& row) { widgets::check_box(row, area.id().with("header"), widgets::tr(row.ctx(), "My list has headers"), header); });
  if (header_v != header) (void)values.set_flag("header", header);

  if (const Json* held = values.compound("levels"); !held || !held->is_array()) (void)values.set_compound("levels", Json::array());
  Json& levels = *values.compound("levels");
  // The first level's column takes the keyboard when the dialog appears, so that Enter is the
  // dialog's and not the sheet's.
  if (data_first_frame(body) && !body.app.message_box && !levels.empty())
    area.ctx().request_focus(area.id().with("level").with(std::size_t(0)).with("column"));
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < levels.size(); ++i) sort_level_row(area, i, levels[i], remove);
  if (remove && levels.size() >= 2 && *remove < levels.size()) levels.erase(levels.begin() + std::ptrdiff_t(*remove));
  if (widgets::push_button(area, area.id().with("add_level"), widgets::tr(area.ctx(), "+ Add Level")).clicked)
    levels.push_back(Json{{"column", "B"}, {"order", "asc"}});

  ok_cancel_row(body);
  if (!body.ok) return;
  // The dialog has no command of its own: it sends the sort itself and closes on success only.
  body.ok = false;
  Json params = Json::object();
  if (const std::string_view range = values.text("range"); !range.empty()) params["range"] = std::string(range);
  params["header"] = header;
  params["keys"] = levels;
  const std::optional<Json> result = data_run(body, "data.sort", std::move(params));
  // With no level naming a column the sort does nothing and asks for this dialog again: the one
  // open stays, with the levels as typed, instead of a fresh one, and says why nothing was sorted.
  if (result && result->is_null() && body.app.dialog && body.app.dialog->name == "sort") {
    body.app.dialog.reset();
    body.keep = true;
    const std::string_view column = levels.empty() ? std::string_view() : data_text_of(levels[0], "column");
    show_error_box(body.app, body.state.title, "\"" + std::string(column) + "\" does not name a column to sort by.");
  }
}

// [SECTION] Goal Seek

std::optional<DialogState> build_goal_seek(UiApp&, const Json&, const DialogPreamble& p) {
  DialogState s = new_dialog_state("goalSeek", "Goal Seek", Json{{"set", p.active_cell}, {"to", "0"}, {"changing", ""}});
  using K = DialogValues::FieldKind;
  declare_dialog_values(s, {{"set", K::Text}, {"to", K::Text}, {"changing", K::Text}});
  return s;
}

// The three rows of the seek: a label and a text field each.
void goal_seek_grid(DialogBody& body) {
  Area& area = body.area;
  DialogValues& values = body.state.values;
  constexpr std::pair<std::string_view, std::string_view> ROWS[] = {
      {"set", "Set cell:"}, {"to", "To value:"}, {"changing", "By changing cell:"}};
  const bool first = data_first_frame(body) && !body.app.message_box;
  const Id grid = area.id().with("gs");
  for (const auto& grid_row : ROWS) {
    const std::string_view key = grid_row.first, label = grid_row.second;
    const Id id = grid.with(key);
    if (first && key == "set") area.ctx().request_focus(id);
    widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
      data_grid_label(row, label, 120);
      (void)data_text_field(row, id, values, key, 200);
    });
    if (values.kind(key) != DialogValues::Kind::Text) (void)values.set_text(key, "");
  }
}

void goal_seek_body(DialogBody& body) {
  goal_seek_grid(body);
  ok_cancel_row(body);
  if (!body.ok) return;
  body.ok = false;
  const DialogValues& values = body.state.values;
  const std::string_view to = values.text("to");
  Json params = Json::object();
  params["set"] = std::string(values.text("set"));
  // A target that does not read as a number goes as typed, and the seek refuses it.
  std::optional<Json> number = typed_number(to);
  params["to"] = number ? std::move(*number) : Json(std::string(to));
  params["changing"] = std::string(values.text("changing"));
  Outcome r = execute_command(body.app, "data.goalSeek", std::move(params));
  if (!r) {
    // Told by the grid's labels, never by the command's parameter names.
    static const std::vector<FormField> fields{FormField::text("set", "Set cell:"), FormField::text("to", "To value:"),
                                               FormField::text("changing", "By changing cell:")};
    if (show_if_unknown_command(body.app, r.error())) return;
    body.app.message_box = MessageBox{"Goal Seek", form_refusal_text(fields, r.error())};
    return;
  }
  const Json* value = data_value_of(r.value(), "value");
  // A number keeps its fraction part: 4 reads "4.0".
  const std::string shown = !value ? "null" : value->is_number() ? Json(value->get<double>()).dump() : value->dump();
  body.app.toast = Toast{"Goal Seeking found a solution: " + shown, body.app.clock()};
  body.keep = false;
}

// [SECTION] The form dialogs (Subtotal, Text to Columns, Remove Duplicates, Forecast, calculated field)

std::optional<DialogState> build_subtotal(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("subtotal", "Subtotal", "data.subtotal",
                               {FormField::text("groupBy", "At each change in (column letter):"),
                                FormField::choice("function", "Use function",
                                                  {{"sum", "Sum"}, {"count", "Count"}, {"average", "Average"},
                                                   {"max", "Max"}, {"min", "Min"}, {"product", "Product"}}),
                                FormField::text("columns", "Add subtotal to (columns, e.g. C,D):")},
                               Json{{"groupBy", "A"}, {"function", "sum"}});
}

std::optional<DialogState> build_text_to_columns(UiApp&, const Json&, const DialogPreamble& p) {
  return new_form_dialog_state("textToColumns", "Convert Text to Columns", "data.textToColumns",
                               {FormField::check("tab", "Tab"), FormField::check("semicolon", "Semicolon"),
                                FormField::check("comma", "Comma"), FormField::check("space", "Space"),
                                FormField::text("other", "Other:"),
                                FormField::check("treatConsecutive", "Treat consecutive delimiters as one"),
                                FormField::text("destination", "Destination:")},
                               Json{{"tab", true}, {"comma", true}, {"destination", p.active_cell}});
}

std::optional<DialogState> build_remove_duplicates(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("removeDuplicates", "Remove Duplicates", "data.removeDuplicates",
                               {FormField::check("header", "My data has headers"),
                                FormField::text("columnsText", "Columns (blank = all, e.g. A,C):")},
                               Json{{"header", true}});
}

std::optional<DialogState> build_forecast_sheet(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state(
      "forecastSheet", "Create Forecast Worksheet", "data.forecastSheet",
      {FormField::text("timeline", "Timeline range (blank: first column of the selection):"),
       FormField::text("values", "Values range (blank: second column of the selection):"),
       FormField::text("end", "Forecast end (date or number; blank: a third of the history):"),
       FormField::text("forecastStart", "Forecast start (a date or number in the history; blank: after the last point):"),
       FormField::check("confidenceInterval", "Confidence interval"),
       FormField::text("confidence", "Confidence level (%):"),
       FormField::text("seasonality", "Seasonality (auto, 0 for none, or a season length):"),
       FormField::choice("fillMissing", "Fill missing points using", {{"interpolate", "Interpolation"}, {"zeros", "Zeros"}}),
       FormField::choice("aggregate", "Aggregate duplicates using",
                         {{"average", "Average"}, {"count", "Count"}, {"counta", "CountA"}, {"max", "Max"},
                          {"median", "Median"}, {"min", "Min"}, {"sum", "Sum"}}),
       FormField::check("statistics", "Include forecast statistics"),
       FormField::choice("chart", "Chart", {{"line", "Line chart"}, {"column", "Column chart"}})},
      Json{{"confidenceInterval", true}, {"confidence", "95"}, {"seasonality", "auto"}, {"fillMissing", "interpolate"},
           {"aggregate", "average"}, {"chart", "line"}});
}

std::optional<DialogState> build_calculated_field(UiApp&, const Json& args, const DialogPreamble&) {
  return new_form_dialog_state("pivotCalculatedField", "Insert Calculated Field", "pivot.calculatedField",
                               {FormField::text("name", "Name:"), FormField::text("formula", "Formula:")},
                               Json{{"name", dialog_arg(args, "name")}, {"formula", dialog_arg(args, "formula")},
                                    {"pivot", dialog_arg(args, "pivot")}});
}

// [SECTION] Data Validation
// [SECTION] OK's parameters and what follows OK

using ValidationChoices = std::vector<std::pair<std::string, std::string>>;

const ValidationChoices& validation_kinds() {
  static const ValidationChoices kinds{{"any", "Any value"}, {"whole", "Whole number"}, {"decimal", "Decimal"},
                                       {"list", "List"},     {"date", "Date"},           {"time", "Time"},
                                       {"textLength", "Text length"}, {"custom", "Custom"}};
  return kinds;
}
const ValidationChoices& validation_operators() {
  static const ValidationChoices ops{{"between", "between"},
                                     {"notBetween", "not between"},
                                     {"equal", "equal to"},
                                     {"notEqual", "not equal to"},
                                     {"greater", "greater than"},
                                     {"less", "less than"},
                                     {"greaterOrEqual", "greater than or equal to"},
                                     {"lessOrEqual", "less than or equal to"}};
  return ops;
}
const ValidationChoices& validation_styles() {
  static const ValidationChoices styles{{"stop", "Stop"}, {"warning", "Warning"}, {"information", "Information"}};
  return styles;
}

bool validation_two_bounds(std::string_view op) { return op == "between" || op == "notBetween"; }
bool validation_compares(std::string_view kind) {
  return kind == "whole" || kind == "decimal" || kind == "textLength" || kind == "date" || kind == "time";
}

// The labels of the two value rows by kind and operator (the second empty when there is none).
std::pair<std::string_view, std::string_view> validation_bound_labels(std::string_view kind, std::string_view op) {
  struct Words {
    std::string_view low, high, one;
  };
  const Words words = kind == "date"   ? Words{"Start date:", "End date:", "Date:"}
                      : kind == "time" ? Words{"Start time:", "End time:", "Time:"}
                                       : Words{"Minimum:", "Maximum:", "Value:"};
  if (validation_two_bounds(op)) return {words.low, words.high};
  if (op == "greater" || op == "greaterOrEqual") return {words.low, {}};
  if (op == "less" || op == "lessOrEqual") return {words.high, {}};
  return {words.one, {}};
}

// The kind and operator the dialog's fields were last built for.
struct ValidationBuilt {
  std::string kind, op;
  bool built = false;
};

// A choice of this dialog: its label, then a drop-down list 300 wide showing the chosen label.
void validation_choice_field(DialogBody& body, const FormField& field, float column) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  const std::string_view current = body.state.values.text(field.key);
  std::string_view face;
  for (const auto& [value, label] : field.choices)
    if (value == current) face = label;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    data_grid_label(row, field.label, column);
    const Id id = Id::fixed("dataValidation").with(field.key);
    // As wide as the text fields below it, which end at the window's edge: a wider face is cut there,
    // its arrow with it.
    const float width = std::max(24.0f, std::min(FORM_CHOICE_LIST_WIDTH, row.available_width()));
    const platform::Response face_r = widgets::drop_down_face(row, id, widgets::tr(ctx, face), width);
    const bool keyboard = ctx.has_focus(face_r.id) && ctx.input().consume_key(platform::Key::ArrowDown);
    const std::pair<std::string, std::string>* picked = nullptr;
    widgets::menu_popup(ctx, face_r.id.with("popup"), face_r, keyboard, [&](Area& menu) {
      // As it opens, the list has the keys on the current choice, where the arrows start from.
      std::uint64_t& shown = ctx.memory().get_or<std::uint64_t>(face_r.id.with("popup_shown"), 0);
      const bool opening = shown + 1 != ctx.frame_number();
      shown = ctx.frame_number();
      for (const auto& choice : field.choices) {
        const Id row_id = menu.id().with(choice.first);
        if (opening && choice.first == current) ctx.request_focus(row_id);
        if (widgets::selectable(menu, row_id, widgets::tr(ctx, choice.second), choice.first == current, {FORM_CHOICE_LIST_WIDTH, 22}))
          picked = &choice;
      }
    });
    if (picked) {
      (void)set_dialog_field(body.state, field.key, Json(picked->first));
      widgets::request_menu_close(ctx);
    }
  });
}

void validation_dialog_body(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  DialogState& state = body.state;
  const std::string_view kind = state.values.text("type", "any");
  const std::string_view op = state.values.text("operator", "between");
  ValidationBuilt& built = ctx.memory().get_or<ValidationBuilt>(area.id().with("validation_built"), {});
  if (!built.built || built.kind != kind || built.op != op) {
    built.kind.assign(kind);
    built.op.assign(op);
    built.built = true;
    state.fields = validation_form_fields(kind, op);
    declare_form_fields(state);
  }
  float column = 0;
  for (const FormField& f : state.fields)
    if (f.kind != FormField::Kind::Check)
      column = std::max(column, widgets::text_size(ctx, f.label, widgets::ui_family(ctx), widgets::LABEL_PX).x + 8);
  const bool first = data_first_frame(body) && !body.app.message_box;
  bool focus_given = false;
  // By position: a choice made in this frame rebuilds the list only on the next one.
  for (std::size_t i = 0; i < state.fields.size(); ++i) {
    const FormField& f = state.fields[i];
    const Id id = area.id().with("field").with(f.key);
    switch (f.kind) {
      case FormField::Kind::Choice: validation_choice_field(body, f, column); break;
      case FormField::Kind::Check: {
        bool checked = state.values.flag(f.key).value_or(false);
        widgets::control_row(area, 22, [&](Area& row) {
          if (widgets::check_box(row, id, widgets::tr(row.ctx(), f.label), checked)) (void)state.values.set_flag(f.key, checked);
        });
        break;
      }
      default: {
        if (first && !focus_given) {
          ctx.request_focus(id);
          focus_given = true;
        }
        widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
          data_grid_label(row, f.label, column);
          (void)data_text_field(row, id, state.values, f.key, FORM_TEXT_WIDTH - 20);
        });
        break;
      }
    }
  }
  ok_cancel_row(body);
}

}  // namespace

std::string lower_first_letter(const Json& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return {};
  const std::string& text = value.get_ref<const std::string&>();
  std::size_t next = 0;
  (void)core::decode_utf8(text, next);
  return core::fold_case(std::string_view(text).substr(0, next)) + text.substr(next);
}

std::vector<FormField> validation_form_fields(std::string_view kind, std::string_view op) {
  std::vector<FormField> fields;
  fields.push_back(FormField::choice("type", "Allow", validation_kinds()));
  if (kind == "list") {
    fields.push_back(FormField::text("formula1", "Source:"));
    fields.push_back(FormField::check("ignoreBlank", "Ignore blank"));
    fields.push_back(FormField::check("dropdown", "In-cell dropdown"));
  } else if (kind == "custom") {
    fields.push_back(FormField::text("formula1", "Formula:"));
    fields.push_back(FormField::check("ignoreBlank", "Ignore blank"));
  } else if (validation_compares(kind)) {
    fields.push_back(FormField::choice("operator", "Data", validation_operators()));
    const auto [low, high] = validation_bound_labels(kind, op);
    fields.push_back(FormField::text("formula1", std::string(low)));
    if (!high.empty()) fields.push_back(FormField::text("formula2", std::string(high)));
    fields.push_back(FormField::check("ignoreBlank", "Ignore blank"));
  }
  fields.push_back(FormField::text("inputMessage", "Input message:"));
  fields.push_back(FormField::choice("errorStyle", "Error style", validation_styles()));
  fields.push_back(FormField::text("errorMessage", "Error message:"));
  return fields;
}

Json validation_dialog_values(const UiApp& app) {
  Json values{{"type", "list"}, {"operator", "between"}, {"ignoreBlank", true}, {"dropdown", true}, {"errorStyle", "stop"}};
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return values;
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const core::CellRef cell = book->active_cell;
  for (const model::Validation& rule : sheet.validations) {
    bool covers = false;
    for (const core::RangeRef& range : rule.ranges)
      covers = covers || (cell.row >= range.start.row && cell.row <= range.end.row && cell.col >= range.start.col &&
                          cell.col <= range.end.col);
    if (!covers) continue;
    values["type"] = lower_first_letter(std::string(model::name_of(rule.kind)));
    values["operator"] = lower_first_letter(std::string(model::name_of(rule.op)));
    values["errorStyle"] = lower_first_letter(std::string(model::name_of(rule.error_style)));
    values["formula1"] = rule.f1;
    if (rule.f2) values["formula2"] = *rule.f2;
    values["ignoreBlank"] = rule.allow_blank;
    values["dropdown"] = rule.in_cell_dropdown;
    values["inputTitle"] = rule.input_title;
    values["inputMessage"] = rule.input_message;
    values["errorTitle"] = rule.error_title;
    values["errorMessage"] = rule.error_message;
    break;
  }
  return values;
}

namespace {
// The fields are those of the kind and operator it opens on (the cell's rule, else a list), so the
// first frame shows them whatever an earlier opening left in the body's memory.
std::optional<DialogState> build_data_validation(UiApp& app, const Json&, const DialogPreamble&) {
  Json values = validation_dialog_values(app);
  const std::string kind = values.value("type", "any"), op = values.value("operator", "between");
  return new_form_dialog_state("dataValidation", "Data Validation", "data.validation", validation_form_fields(kind, op),
                               std::move(values));
}

// [SECTION] OK's parameters and what follows OK

// The typed column list of Subtotal (`columns`, converted in place) and Remove Duplicates
// (`columnsText`, kept, with `columns` added): a blank text sends no `columns`.
void convert_column_list(Json& params, std::string_view source) {
  const auto it = params.find(source);
  if (it == params.end() || !it->is_string()) return;
  std::optional<Json> columns = columns_from_text(it->get_ref<const std::string&>());
  if (columns) params["columns"] = std::move(*columns);
  else if (source == "columns") params.erase(it);
}
void subtotal_params(Json& params) { convert_column_list(params, "columns"); }
void remove_duplicates_params(Json& params) { convert_column_list(params, "columnsText"); }

// What the validation rule of the kind does not use is not sent.
void validation_params(Json& params) {
  const std::string kind = text_param(params, "type").value_or("any"), op = text_param(params, "operator").value_or("between");
  const bool plain = kind == "any" || kind == "list" || kind == "custom";
  if (plain || (op != "between" && op != "notBetween")) params.erase("formula2");
  if (plain) params.erase("operator");
  if (kind == "any") params.erase("formula1");
  if (kind != "list") params.erase("dropdown");
}

// The delimiter boxes checked, as the characters they stand for.
void text_to_columns_params(Json& params) {
  constexpr std::pair<const char*, const char*> DELIMITERS[] = {{"tab", "\t"}, {"semicolon", ";"}, {"comma", ","}, {"space", " "}};
  Json delimiters = Json::array();
  for (const auto& [key, character] : DELIMITERS)
    if (const auto it = params.find(key); it != params.end() && *it == true) delimiters.push_back(character);
  params["delimiters"] = std::move(delimiters);
}

// The model solved (or not): its results and what to keep are the next dialog's.
void show_solver_results(UiApp& app, const DialogState&, const Json& result) { open_dialog(app, "solverResults", result); }

// An output range that holds data asks whether to overwrite it, in the dialog itself.
bool ask_tool_pak_overwrite(DialogState& state, const std::string& error) {
  if (error.find("already holds data") == std::string::npos) return false;
  (void)state.values.set_flag("askOverwrite", true);
  return true;
}

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> data_dialogs() {
  std::vector<DialogRow> rows = {
      {"sort", "Sort", nullptr, build_sort, sort_dialog_body, {}, {.width = 440}},
      {"sortWarning", "Sort Warning", nullptr, build_sort_warning, sort_warning_body, {}, {.width = 420, .stays_behind = false}},
      {"subtotal", "Subtotal", nullptr, build_subtotal, nullptr, "data.subtotal", {.params = subtotal_params}},
      {"textToColumns", "Convert Text to Columns", nullptr, build_text_to_columns, nullptr, "data.textToColumns",
       {.params = text_to_columns_params}},
      {"removeDuplicates", "Remove Duplicates", nullptr, build_remove_duplicates, nullptr, "data.removeDuplicates",
       {.params = remove_duplicates_params}},
      {"dataValidation", "Data Validation", nullptr, build_data_validation, validation_dialog_body, "data.validation",
       {.params = validation_params}},
      {"goalSeek", "Goal Seek", nullptr, build_goal_seek, goal_seek_body, {}},
      {"solver", "Solver Parameters", nullptr, build_solver, draw_solver, "data.solver",
       {.width = 460, .after_ok = show_solver_results}},
      {"solverResults", "Solver Results", nullptr, build_solver_results, solver_results_body, {}},
      {"forecastSheet", "Create Forecast Worksheet", nullptr, build_forecast_sheet, nullptr, "data.forecastSheet"},
      {"analysisToolPak", "Data Analysis", nullptr, build_analysis_tool_pak, draw_analysis_tool_pak,
       "data.analysisToolPak", {.width = 420, .refused = ask_tool_pak_overwrite}},
      {"pivotCalculatedField", "Insert Calculated Field", nullptr, build_calculated_field, nullptr, "pivot.calculatedField"},
  };
  for (DialogRow& row : whatif_dialogs()) rows.push_back(row);
  return rows;
}

bool ask_sort_extent(UiApp& app, std::string_view then, const Json& args) {
  if (!sort_warning_needed(app)) return false;
  Json opening{{"then", std::string(then)}};
  if (std::optional<std::string> column = text_param(args, "column")) opening["column"] = std::move(*column);
  open_dialog(app, "sortWarning", opening);
  return true;
}

}  // namespace quorvel::ui
