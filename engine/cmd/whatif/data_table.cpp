// Data tables: each input value substituted into the input cell on a trial copy, the formula results
// written into the table's body as static values.

#include <nlohmann/json.hpp>

#include "engine/cmd/whatif/handlers.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "engine/trial_calc.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::whatif {

namespace {

// With both inputs given each body cell costs its own trial evaluation, so this also bounds the
// number of evaluations.
constexpr std::uint64_t DATA_TABLE_MAX_BODY = 100'000;

// A computed result and its place on the sheet, held from the trial until the edit transaction
// writes it.
struct DataTableCell {
  std::uint32_t row, col;
  core::Value value;
};

// An empty text counts as not given, so a blank field chooses the one-variable form instead of
// being resolved as a cell reference.
bool data_table_input_given(const Json& params, std::string_view key) {
  const std::optional<std::string_view> text = get_str_param(params, key);
  return text && !text->empty();
}

}  // namespace

// Works in two phases: all results are computed on a trial and collected in `cells`, then written
// in one edit transaction. An error found before the transaction therefore leaves the book as it
// was.
CommandResult data_table_command(Engine& engine, const Json& params) {
  constexpr std::string_view id = "data.dataTable";
  auto table = resolve_range_param(engine, params, "range", id);
  if (!table) return core::Err{table.error()};
  std::optional<ResolvedCell> row_input, column_input;
  if (data_table_input_given(params, "rowInput")) {
    auto r = resolve_cell_param(engine, params, "rowInput", id);
    if (!r) return core::Err{r.error()};
    row_input = *r;
  }
  if (data_table_input_given(params, "columnInput")) {
    auto c = resolve_cell_param(engine, params, "columnInput", id);
    if (!c) return core::Err{c.error()};
    column_input = *c;
  }
  if (!row_input && !column_input) return core::Err{invalid_params(id, "give `rowInput`, `columnInput` or both")};
  const core::RangeRef range = table->range;
  const std::uint32_t top = range.start.row, left = range.start.col, bottom = range.end.row, right = range.end.col;
  // The top row and left column hold the inputs and formulas, so they are not part of the body:
  // B2:D5 has a body of 3 × 2 = 6 cells.
  if (bottom == top || right == left) return core::Err{invalid_params(id, "the table needs at least two rows and two columns")};
  const std::uint64_t body = std::uint64_t(bottom - top) * std::uint64_t(right - left);
  if (body > DATA_TABLE_MAX_BODY)
    return core::Err{invalid_params(id, "the table body is too large (" + std::to_string(DATA_TABLE_MAX_BODY) + " cells max)")};
  // An input cell may share an address with a table cell as long as it lies on another sheet.
  for (const std::optional<ResolvedCell>& input : {row_input, column_input}) {
    if (input && input->sheet == table->sheet && range.contains(input->cell))
      return core::Err{EngineError::message("Input cell reference is not valid.")};
  }
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr || table->sheet >= book->model->sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *book->model->sheets[table->sheet];
  const std::uint64_t s = table->sheet;
  const auto key_of = [](const ResolvedCell& c) { return calc::CellKey{c.sheet, c.cell.row, c.cell.col}; };

  std::vector<DataTableCell> cells;
  cells.reserve(static_cast<std::size_t>(body));
  std::string mode;
  {
    // The enclosing block ends the trial's lifetime before the edit transaction begins. Input
    // values are read from the book's own `sheet`, not from the trial, so earlier substitutions
    // don't affect them.
    TrialCalc trial = begin_trial_calc(*book);
    if (row_input && column_input) {
      mode = "twoVariable";
      // Both inputs share the one formula in the top left corner. For A1:C3, the result for C2 is
      // A1 evaluated with C1 in the row input and A2 in the column input.
      const std::vector<calc::CellKey> corner{{s, top, left}};
      std::vector<TrialInput> inputs(2);
      for (std::uint32_t r = top + 1; r <= bottom; ++r) {
        const core::Value column_value = model::value_at(sheet, r, left);
        for (std::uint32_t c = left + 1; c <= right; ++c) {
          inputs[0] = TrialInput{key_of(*row_input), model::value_at(sheet, top, c)};
          inputs[1] = TrialInput{key_of(*column_input), column_value};
          cells.push_back({r, c, std::move(trial_evaluate(trial, inputs, corner).front())});
        }
      }
    } else if (row_input) {
      // The formulas stand down the left column and the input values along the top row. One
      // evaluation per top value yields a whole body column, and result k belongs to row top + 1 +
      // k because `results` lists the rows in that order.
      mode = "row";
      std::vector<calc::CellKey> results;
      for (std::uint32_t r = top + 1; r <= bottom; ++r) results.push_back({s, r, left});
      std::vector<DataTableCell> by_column;
      by_column.reserve(static_cast<std::size_t>(body));
      for (std::uint32_t c = left + 1; c <= right; ++c) {
        std::vector<core::Value> got =
            trial_evaluate(trial, {TrialInput{key_of(*row_input), model::value_at(sheet, top, c)}}, results);
        for (std::size_t k = 0; k < got.size(); ++k)
          by_column.push_back({top + 1 + static_cast<std::uint32_t>(k), c, std::move(got[k])});
      }
      cells = std::move(by_column);
    } else {
      // The mirror of the row form: formulas along the top row, input values down the left column,
      // and one evaluation for each body row.
      mode = "column";
      std::vector<calc::CellKey> results;
      for (std::uint32_t c = left + 1; c <= right; ++c) results.push_back({s, top, c});
      for (std::uint32_t r = top + 1; r <= bottom; ++r) {
        std::vector<core::Value> got =
            trial_evaluate(trial, {TrialInput{key_of(*column_input), model::value_at(sheet, r, left)}}, results);
        for (std::size_t k = 0; k < got.size(); ++k)
          cells.push_back({r, left + 1 + static_cast<std::uint32_t>(k), std::move(got[k])});
      }
    }
  }
  const std::size_t sheet_index = table->sheet;
  auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The sheet is looked up again by index in the transaction's workbook, since the edits must go
    // there and not to the `sheet` read earlier.
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target) return core::Err{target.error()};
    for (DataTableCell& cell : cells) {
      model::Cell out;
      out.value = written_result_value(std::move(cell.value));
      // The style is taken before the cell is replaced, so the body keeps its formatting.
      out.style = model::effective_style_id(**target, cell.row, cell.col);
      if (model::is_blank_cell(out)) {
        model::remove_cell(**target, cell.row, cell.col);
      } else {
        model::set_cell(**target, cell.row, cell.col, std::move(out));
      }
      // Removed cells are marked as well as stored ones, since a cell that became blank has
      // changed too.
      tx.mark_changed(sheet_index, cell.row, cell.col);
    }
    return Json(nullptr);
  });
  if (!written) return core::Err{written.error()};
  Json out = Json::object();
  // Only the body is reported, without the input row and column: a table at B2:D5 gives C3:D5.
  out["range"] = core::range_ref_to_a1(core::RangeRef{{top + 1, left + 1}, {bottom, right}});
  out["cells"] = body;
  out["mode"] = mode;
  out["static"] = true;
  return out;
}

}  // namespace quorvel::engine::whatif
