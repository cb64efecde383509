// The what-if forms: Data Table and Advanced Filter (form dialogs over their commands' parameters),
// and the Scenario Manager, which lists the active sheet's scenarios and adds, edits, shows, deletes
// and summarises them through the scenario commands.
//
// [SECTION] Data Table and Advanced Filter
// [SECTION] Scenario values typed as text
// [SECTION] Add / Edit Scenario and Scenario Summary
// [SECTION] Scenario Manager

#include "ui/dialogs/whatif_dialogs.hpp"

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using widgets::Area;
using widgets::Rect;

// [SECTION] Data Table and Advanced Filter

// The selection when it is more than one cell (what a user selects before asking for the table or
// the list), else empty.
std::string whatif_selected_range(const DialogPreamble& p) {
  return p.selection.find(':') == std::string::npos ? std::string() : p.selection;
}

std::optional<DialogState> build_data_table(UiApp&, const Json& args, const DialogPreamble& p) {
  Json values{{"range", whatif_selected_range(p)}, {"rowInput", ""}, {"columnInput", ""}};
  for (const char* key : {"range", "rowInput", "columnInput"})
    if (const Json v = dialog_arg(args, key); v.is_string()) values[key] = v;
  return new_form_dialog_state("dataTable", "Data Table", "data.dataTable",
                               {FormField::text("range", "Table range:"), FormField::text("rowInput", "Row input cell:"),
                                FormField::text("columnInput", "Column input cell:"),
                                FormField::note("Give the row input cell, the column input cell or both.")},
                               std::move(values));
}

std::optional<DialogState> build_advanced_filter(UiApp&, const Json& args, const DialogPreamble& p) {
  Json values{{"range", whatif_selected_range(p)}, {"criteria", ""}, {"copyTo", ""}, {"unique", false}};
  for (const char* key : {"range", "criteria", "copyTo"})
    if (const Json v = dialog_arg(args, key); v.is_string()) values[key] = v;
  if (const Json v = dialog_arg(args, "unique"); v.is_boolean()) values["unique"] = v;
  return new_form_dialog_state("advancedFilter", "Advanced Filter", "data.advancedFilter",
                               {FormField::text("range", "List range:"), FormField::text("criteria", "Criteria range:"),
                                FormField::text("copyTo", "Copy to:"), FormField::check("unique", "Unique records only"),
                                FormField::note("A blank list range takes the region around the active cell; a blank "
                                                "Copy to filters the list in place.")},
                               std::move(values));
}

// [SECTION] Scenario values typed as text

const Json* whatif_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
std::string whatif_text(const Json& object, std::string_view key) {
  const Json* v = whatif_member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

std::optional<Json> scenario_values_from_text(std::string_view text) {
  if (core::trim_white_space(text).empty()) return std::nullopt;
  Json values = Json::array();
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        core::trim_white_space(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    values.push_back(piece.empty() ? Json(nullptr) : Json(std::string(piece)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return values;
}

std::string scenario_values_text(const Json& values) {
  std::string out;
  if (!values.is_array()) return out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    const Json& v = values[i];
    if (v.is_null()) continue;
    if (v.is_boolean()) out += v.get<bool>() ? "TRUE" : "FALSE";
    else out += v.is_string() ? v.get<std::string>() : v.dump();
  }
  return out;
}

namespace {

// [SECTION] Add / Edit Scenario and Scenario Summary

// Opened with {} to add (the selection as the changing cells), or with {"edit": a scenario's
// {name, changing, values, comment}} to edit it (sent with "replace": true).
std::optional<DialogState> build_scenario_add(UiApp&, const Json& args, const DialogPreamble& p) {
  const Json scenario = dialog_arg(args, "edit");
  const bool edit = scenario.is_object();
  Json values{{"name", whatif_text(scenario, "name")},
              {"changing", edit ? whatif_text(scenario, "changing") : p.selection},
              {"comment", whatif_text(scenario, "comment")},
              {"valuesText", edit ? scenario_values_text(dialog_arg(scenario, "values")) : std::string()},
              {"replace", edit}};
  // An edit that renames the scenario removes the old name once the new one is stored.
  if (edit) values["oldName"] = whatif_text(scenario, "name");
  return new_form_dialog_state(
      "scenarioAdd", edit ? "Edit Scenario" : "Add Scenario", "data.scenarioAdd",
      {FormField::text("name", "Scenario name:"), FormField::text("changing", "Changing cells:"),
       FormField::text("valuesText", "Values:"),
       FormField::text("comment", "Comment:"),
       FormField::note("Values go in the order of the changing cells, separated by commas; blank values take the "
                       "cells' current values.")},
      std::move(values));
}

std::optional<DialogState> build_scenario_summary(UiApp&, const Json&, const DialogPreamble& p) {
  return new_form_dialog_state("scenarioSummary", "Scenario Summary", "data.scenarioSummary",
                               {FormField::text("resultCells", "Result cells:"),
                                FormField::note("The summary goes on a new sheet; blank result cells list the changing "
                                                "cells only.")},
                               Json{{"resultCells", p.active_cell}});
}

// [SECTION] Scenario Manager

constexpr std::string_view SCENARIOS_NONE = "No Scenarios defined. Choose Add to add scenarios.";

// What the list was read for: the workbook window, its history and its active sheet.
struct ScenarioRevision {
  std::uint64_t book = 0, version = 0;
  std::size_t sheet = 0;
  friend bool operator==(const ScenarioRevision&, const ScenarioRevision&) = default;
};
ScenarioRevision scenario_revision(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return {};
  return {book->id, book->history_version, book->model ? book->model->active_sheet : 0};
}

struct ScenarioListCache {
  bool filled = false;
  ScenarioRevision revision;
  Json scenarios;  // an array once filled
};

// The active sheet's scenarios (`data.scenarioManager`), read again when the workbook changed.
const Json& scenario_list(UiApp& app, platform::Context& ctx, Id id) {
  ScenarioListCache& cache = ctx.memory().get_or<ScenarioListCache>(id, {});
  const ScenarioRevision now = scenario_revision(app);
  if (cache.filled && cache.revision == now) return cache.scenarios;
  cache.filled = true;
  cache.revision = now;
  Outcome listed = run_engine_command(app, "data.scenarioManager", Json::object());
  const Json* list = listed ? whatif_member(listed.value(), "scenarios") : nullptr;
  cache.scenarios = list && list->is_array() ? *list : Json::array();
  return cache.scenarios;
}

std::optional<DialogState> build_scenario_manager(UiApp&, const Json&, const DialogPreamble&) {
  return new_dialog_state("scenarioManager", "Scenario Manager", Json::object());
}

// Runs a scenario command for the selected scenario; a refusal shows in the box titled with the
// dialog's title and the manager stays.
bool scenario_run(DialogBody& body, std::string_view command, Json params) {
  Outcome r = execute_command(body.app, command, std::move(params));
  if (!r) show_error_box(body.app, body.state.title, r.error());
  return bool(r);
}

void draw_scenario_manager(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  DialogState& state = body.state;
  AccessKeys keys(body);
  const Json& scenarios = scenario_list(body.app, ctx, area.id().with("scenario_list"));
  if (state.selected >= scenarios.size()) state.selected = scenarios.empty() ? 0 : scenarios.size() - 1;
  const Json* chosen = state.selected < scenarios.size() ? &scenarios[state.selected] : nullptr;

  widgets::form_label(area, widgets::tr(ctx, "Scenarios:"));
  if (scenarios.empty()) {
    widgets::wrapped_label(area, SCENARIOS_NONE, widgets::LABEL_PX, true);
  } else {
    widgets::scroll_rows(area, area.id().with("scenarios"), area.rect().width(), 160, scenarios.size(), 22,
                         [&](Area& list, std::size_t i, Rect row) {
                           Area cell = list.child(row, widgets::Flow::TopDown);
                           const Json* name = whatif_member(scenarios[i], "name");
                           const std::string_view shown = name && name->is_string()
                                                              ? std::string_view(name->get_ref<const std::string&>())
                                                              : std::string_view("(unnamed)");
                           if (widgets::selectable(cell, list.id().with(i), shown, i == state.selected, {row.width(), row.height()}))
                             state.selected = i;
                         });
  }
  area.space(4);
  if (chosen) {
    const Json* changing = whatif_member(*chosen, "changing");
    const Json* comment = whatif_member(*chosen, "comment");
    widgets::control_row(area, 18, [&](Area& row) {
      widgets::form_label(row, widgets::tr(ctx, "Changing cells:"));
      widgets::form_label(row, changing && changing->is_string() ? std::string_view(changing->get_ref<const std::string&>()) : "");
    });
    if (comment && comment->is_string() && !comment->get_ref<const std::string&>().empty())
      widgets::wrapped_label(area, comment->get_ref<const std::string&>(), widgets::LABEL_PX, true);
  }
  area.space(6);

  const std::string name = chosen ? whatif_text(*chosen, "name") : std::string();
  bool close = false;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (keys.push_button(row, area.id().with("add"), "Add\xE2\x80\xA6")) {
      open_dialog(body.app, "scenarioAdd", Json::object());
      return;
    }
    if (keys.push_button(row, area.id().with("delete"), "Delete") && chosen)
      (void)scenario_run(body, "data.scenarioDelete", Json{{"name", name}});
    if (keys.push_button(row, area.id().with("edit"), "Edit\xE2\x80\xA6") && chosen) {
      open_dialog(body.app, "scenarioAdd", Json{{"edit", *chosen}});
      return;
    }
    if (keys.push_button(row, area.id().with("show"), "Show") && chosen)
      (void)scenario_run(body, "data.scenarioShow", Json{{"name", name}});
  });
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    // The summary goes on a sheet of its own, which becomes the active one: the manager closes.
    if (keys.push_button(row, area.id().with("summary"), "Summary\xE2\x80\xA6")) {
      if (scenarios.empty()) {
        show_error_box(body.app, state.title, "There are no scenarios on this sheet.");
      } else {
        open_dialog(body.app, "scenarioSummary", Json::object());
        close = true;
      }
    }
    if (keys.push_button(row, area.id().with("close"), " Close ")) close = true;
  });
  if (close) body.keep = false;
}

// [SECTION] OK's parameters and what follows OK

// The scenario's typed values as a list (blank: the cells' current values); the old name stays in
// the dialog, for what follows OK.
void scenario_add_params(Json& params) {
  if (const auto it = params.find("valuesText"); it != params.end()) {
    std::optional<Json> values = it->is_string() ? scenario_values_from_text(it->get_ref<const std::string&>()) : std::nullopt;
    params.erase(it);
    if (values) params["values"] = std::move(*values);
  }
  params.erase("oldName");
}

// An edit that gave the scenario another name: the scenario under the old name goes.
void drop_renamed_scenario(UiApp& app, const DialogState& state, const Json& result) {
  const auto name = result.is_object() ? result.find("name") : result.end();
  if (state.values.kind("oldName") == DialogValues::Kind::Text && name != result.end() && name->is_string() &&
      !core::equals_ascii_nocase(state.values.text("oldName"), name->get_ref<const std::string&>()))
    invoke_command(app, "data.scenarioDelete", Json{{"name", std::string(state.values.text("oldName"))}});
}

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps. A blank range field of Data
// Table or Advanced Filter is no range: a blank list range takes the current region, a blank Copy to
// filters in place, and a blank criteria or table range is asked for by its label.
std::vector<DialogRow> whatif_dialogs() {
  return {
      {"dataTable", "Data Table", nullptr, build_data_table, nullptr, "data.dataTable", {.params = drop_blank_texts}},
      {"advancedFilter", "Advanced Filter", nullptr, build_advanced_filter, nullptr, "data.advancedFilter",
       {.params = drop_blank_texts}},
      {"scenarioManager", "Scenario Manager", nullptr, build_scenario_manager, draw_scenario_manager, {}},
      {"scenarioAdd", "Add Scenario", nullptr, build_scenario_add, nullptr, "data.scenarioAdd",
       {.params = scenario_add_params, .after_ok = drop_renamed_scenario}},
      {"scenarioSummary", "Scenario Summary", nullptr, build_scenario_summary, nullptr, "data.scenarioSummary"},
  };
}

}  // namespace quorvel::ui
