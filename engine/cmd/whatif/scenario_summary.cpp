// The scenario summary: a new sheet comparing the changing cells of the active sheet's scenarios, and
// the result cells each scenario would give, computed on a trial copy of the workbook.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "engine/cmd/sheet/sheet_insert.hpp"
#include "engine/cmd/whatif/handlers.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "engine/trial_calc.hpp"
#include "model/scenario_store.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"

namespace quorvel::engine::whatif {

namespace {

constexpr std::string_view ID = "data.scenarioSummary";
constexpr std::string_view SUMMARY_NAME = "Scenario Summary";
constexpr std::string_view NOTE =
    "Notes: Current Values column represents values of changing cells at time Scenario Summary Report was created.";

// A stored value as the summary shows it and tries it: typed input, but a leading "=" stays text.
core::Value summary_value(const std::string& stored, bool date1904) {
  // Parsing without exceptions yields a discarded value for unreadable text; it matches none of
  // the type tests and ends as a blank at the bottom.
  const Json v = Json::parse(stored, nullptr, false);
  if (v.is_boolean()) return core::Value::boolean(v.get<bool>());
  if (v.is_number()) {
    const double x = v.get<double>();
    return core::Value::number(x == 0 ? 0.0 : x);
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty()) return core::Value();
    if (s.front() == '=') return core::text_value(s);
    return core::parse_input(s, date1904).value;
  }
  if (v.is_array() || v.is_object()) return core::text_value(v.dump());
  return core::Value();  // null, or a text that does not read
}

// Filled in two steps: the command first collects the addresses with a blank value and no format,
// then reads both from the sheet.
struct SummaryCell {
  core::CellRef cell;
  core::Value current;
  model::FormatText format;
};

// The three scenario vectors run in parallel: index s means the same scenario in its name, its
// values and its results. Within one scenario, results follow the order of `results`, while values
// are looked up by cell.
struct SummaryInput {
  std::string sheet_name;
  std::vector<std::string> scenario_names;
  std::vector<SummaryCell> changing, results;
  std::vector<std::map<core::CellRef, core::Value>> scenario_values;  // per scenario
  std::vector<std::vector<core::Value>> scenario_results;             // per scenario, per result cell
};

// Rows are counted from zero inside the model, so a cell of column B with row 4 reads $B$5.
std::string absolute_address(core::CellRef c) {
  return "$" + core::column_letters(c.col) + "$" + std::to_string(c.row + 1);
}

// Rows and columns here count from zero. With two changing cells and one result cell, the title is
// in row 1, the scenario names in row 2, the changing cells in rows 4 and 5, the result heading in
// row 6, the result in row 7 and the note in row 9 after an empty row. Returns the index of the
// sheet, which is added after the existing ones.
std::size_t write_scenario_summary_sheet(model::Workbook& w, const SummaryInput& in) {
  model::StyleTable& styles = w.styles.mut();
  const std::uint32_t header = restyle_bold(styles, 0);
  // Builds on style 0 and adds the source cell's number format, so fonts and fills of the source
  // are not carried over.
  const auto value_style = [&](const SummaryCell& c) { return restyle_number_format_owned(styles, 0, c.format); };
  model::Sheet sheet = model::new_sheet(in.sheet_name);
  const auto put = [&](std::uint32_t row, std::uint32_t col, core::Value value, std::uint32_t style) {
    model::Cell cell;
    cell.value = std::move(value);
    cell.style = style;
    // Blank values leave no cell behind, so an empty current value adds nothing to the sheet.
    if (!model::is_blank_cell(cell)) model::set_cell(sheet, row, col, std::move(cell));
  };
  const auto text = [](std::string_view t) { return core::text_value(t); };
  put(1, 1, text(SUMMARY_NAME), header);
  put(2, 2, text("Current Values:"), header);
  for (std::uint32_t s = 0; s < in.scenario_names.size(); ++s) put(2, 3 + s, text(in.scenario_names[s]), header);
  put(3, 1, text("Changing Cells:"), header);
  const auto n = static_cast<std::uint32_t>(in.changing.size());
  const auto r = static_cast<std::uint32_t>(in.results.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const SummaryCell& c = in.changing[i];
    const std::uint32_t style = value_style(c);
    put(4 + i, 1, text(absolute_address(c.cell)), 0);
    put(4 + i, 2, c.current, style);
    for (std::uint32_t s = 0; s < in.scenario_values.size(); ++s) {
      const auto it = in.scenario_values[s].find(c.cell);
      // Scenarios may set different cells. One that does not set this cell leaves it alone, so its
      // column shows the current value.
      put(4 + i, 3 + s, it != in.scenario_values[s].end() ? it->second : c.current, style);
    }
  }
  if (r != 0) {
    put(4 + n, 1, text("Result Cells:"), header);
    for (std::uint32_t i = 0; i < r; ++i) {
      const SummaryCell& c = in.results[i];
      const std::uint32_t style = value_style(c);
      put(5 + n + i, 1, text(absolute_address(c.cell)), 0);
      put(5 + n + i, 2, c.current, style);
      for (std::uint32_t s = 0; s < in.scenario_results.size(); ++s) put(5 + n + i, 3 + s, in.scenario_results[s][i], style);
    }
  }
  put(r != 0 ? 6 + n + r : 5 + n, 1, text(NOTE), 0);
  model::LineInfo b, c;
  b.size = 110;
  c.size = 100;
  sheet.cols[1] = b;
  sheet.cols[2] = c;
  return sheet::insert_sheet_at(w, w.sheets.size(), std::move(sheet));
}

}  // namespace

// Works in three stages: collect the scenarios and cells, calculate the results on a trial, then
// add the finished sheet in one edit. Errors in the scenarios or the result cells are returned
// before the workbook is touched.
CommandResult scenario_summary_command(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  const std::size_t active = wb.active_sheet;
  const model::Sheet& sheet = *wb.sheets[active];
  std::vector<model::Scenario> scenarios;
  for (model::Scenario& s : model::load_scenarios(*wb.names))
    if (core::equals_ascii_nocase(s.sheet, sheet.name)) scenarios.push_back(std::move(s));
  if (scenarios.empty()) return core::Err{EngineError::message("There are no scenarios on this sheet.")};

  SummaryInput in;
  if (const Json* given = find_param(params, "resultCells"); given != nullptr && given->is_string()) {
    const std::string_view text = core::trim_white_space(given->get_ref<const std::string&>());
    if (!text.empty()) {
      auto cells = resolve_cell_list(wb, text, ID, 255);
      if (!cells) return core::Err{cells.error()};
      if (cells->sheet != active) return core::Err{invalid_params(ID, "result cells must be on the scenarios' sheet")};
      for (const core::CellRef& c : cells->cells) in.results.push_back({c, core::Value(), nullptr});
    }
  }
  // Forms the union of the changing cells in order of first appearance, so a cell shared by
  // several scenarios gets one row. Just the keys matter; the bool carries nothing.
  std::map<core::CellRef, bool> seen;
  for (const model::Scenario& s : scenarios) {
    auto cells = resolve_cell_list(wb, s.changing, ID, 32);
    if (!cells) return core::Err{cells.error()};
    std::map<core::CellRef, core::Value> values;
    // Guards against a stored scenario with unequal lists. With three cells and two values, the
    // third cell gets no value and shows its current one.
    const std::size_t count = std::min(cells->cells.size(), s.values.size());
    for (std::size_t i = 0; i < count; ++i) {
      const core::CellRef c = cells->cells[i];
      if (seen.emplace(c, true).second) in.changing.push_back({c, core::Value(), nullptr});
      values[c] = summary_value(s.values[i], wb.date1904());
    }
    in.scenario_names.push_back(s.name);
    in.scenario_values.push_back(std::move(values));
  }
  const model::StyleTable& table = *wb.styles;
  for (std::vector<SummaryCell>* list : {&in.changing, &in.results}) {
    for (SummaryCell& c : *list) {
      // Values and formats come from the sheet as it is now, before the summary is inserted.
      c.current = model::value_at(sheet, c.cell.row, c.cell.col);
      c.format = model::style_by_id(table, model::effective_style_id(sheet, c.cell.row, c.cell.col)).num_fmt;
    }
  }
  std::vector<calc::CellKey> outputs;
  for (const SummaryCell& c : in.results) outputs.push_back(calc::CellKey{active, c.cell.row, c.cell.col});
  {
    // One trial serves all the scenarios, and this block ends its life before the edit transaction
    // starts.
    TrialCalc trial = begin_trial_calc(*book);
    for (const auto& values : in.scenario_values) {
      std::vector<TrialInput> inputs;
      for (const auto& [cell, value] : values) inputs.push_back({calc::CellKey{active, cell.row, cell.col}, value});
      // Without result cells nothing is calculated, but an empty entry is still added so that the
      // vector keeps one entry per scenario.
      in.scenario_results.push_back(outputs.empty() ? std::vector<core::Value>() : trial_evaluate(trial, inputs, outputs));
    }
  }
  std::string name(SUMMARY_NAME);
  // Tries the plain name first, then "Scenario Summary 2", "Scenario Summary 3" and so on until no
  // sheet has it.
  for (std::uint64_t k = 2; model::sheet_index(wb.sheets, name); ++k) name = std::string(SUMMARY_NAME) + " " + std::to_string(k);
  in.sheet_name = name;

  std::size_t index = 0;
  auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    index = write_scenario_summary_sheet(tx.workbook, in);
    // The inserted cells are not reported one by one through mark_changed, so a full recalculation
    // is requested instead.
    tx.full_recalc = true;
    tx.skip_table_update = true;
    return Json(nullptr);
  });
  if (!written) return core::Err{written.error()};
  // The book is fetched again after the edit. Selection and active sheet change only when the
  // insertion succeeded, using the index set inside the transaction.
  OpenWorkbook& after = *engine.active_book();
  sheet::insert_saved_selection(after, index);
  switch_active_sheet(after, index);
  Json out = Json::object();
  out["sheet"] = name;
  out["scenarios"] = in.scenario_names.size();
  out["changingCells"] = in.changing.size();
  out["resultCells"] = in.results.size();
  return out;
}

}  // namespace quorvel::engine::whatif
