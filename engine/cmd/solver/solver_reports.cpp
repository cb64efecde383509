/*
 * Builds the Answer and Limits sheets as lists of positioned cells in memory, then inserts them
 * before the model's sheet in one edit transaction. Numbers come from trial calculations, so the
 * workbook's own cells are not changed to obtain them. write_solver_reports drives the order:
 * build and name each report, write them in the transaction, then add the saved selections. A
 * report that is refused while building stops the run before anything is written. Unavailable
 * numbers travel as NaN and become error values only when a cell is made.
 */
#include "engine/cmd/solver/solver_reports.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "engine/open_workbook.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "engine/trial_calc.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::solver {

namespace {

constexpr double REPORT_NAN = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint64_t REPORT_NUMBER_LIMIT = 10'000;

// NaN and infinities become an error value instead of a number cell. The comparison with 0 also
// matches -0.0, so a negative zero is stored as plain 0.
core::Value report_number(double x) {
  if (!std::isfinite(x)) return core::Value::error(core::ErrorKind::Value);
  return core::Value::number(x == 0 ? 0.0 : x);
}
core::Value report_text(std::string text) { return core::Value::text(std::make_shared<const std::string>(std::move(text))); }

// Rows are 0-based in CellRef and 1-based in the address, so row 4 is printed as 5.
std::string cell_address(core::CellRef c) { return "$" + core::column_letters(c.col) + "$" + std::to_string(c.row + 1); }

// Empty counts as 0 and booleans as 1 or 0; text and errors give NaN, which report_number turns
// into an error cell.
double as_number(const core::Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_empty()) return 0.0;
  return REPORT_NAN;
}

// Calculates the given cells as if the variables held numbers, and returns one result per cell in
// the order of cells. Callers rely on that order to pick results by position. Numbers and
// variables are paired by index up to the shorter list.
std::vector<double> trial_cell_numbers(TrialCalc& trial, const SolverModel& model, const std::vector<double>& numbers,
                                       const std::vector<core::CellRef>& cells) {
  std::vector<TrialInput> inputs;
  const std::uint64_t sheet = model.sheet;
  for (std::size_t i = 0; i < numbers.size() && i < model.variables.size(); ++i) {
    const double x = numbers[i];
    // A variable with no usable number is fed in as an error, so formulas that depend on it do not
    // quietly calculate with some other value.
    const core::Value v = std::isfinite(x) ? core::Value::number(x == 0 ? 0.0 : x) : core::Value::error(core::ErrorKind::Num);
    inputs.push_back(TrialInput{calc::CellKey{sheet, model.variables[i].row, model.variables[i].col}, v});
  }
  std::vector<calc::CellKey> keys;
  keys.reserve(cells.size());
  for (const core::CellRef& c : cells) keys.push_back(calc::CellKey{sheet, c.row, c.col});
  const std::vector<core::Value> got = trial_evaluate(trial, inputs, keys);
  // Prefilled with NaN so that a shorter result list still leaves one slot per requested cell.
  std::vector<double> out(cells.size(), REPORT_NAN);
  for (std::size_t i = 0; i < got.size() && i < out.size(); ++i) out[i] = as_number(got[i]);
  return out;
}

// Text made only of white space is no label, but a label that counts is returned untrimmed.
std::optional<std::string> text_label_at(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::Value v = model::value_at(sheet, row, col);
  if (!v.is_text() || core::trim_white_space(v.as_text()).empty()) return std::nullopt;
  return v.as_text();
}

// Joins the nearest text to the left in the row with the nearest text above in the column,
// skipping numbers and blanks on the way. With "Chairs" to the left and "Quantity" above, the name
// is "Chairs Quantity"; with neither it is empty.
std::string report_cell_name(const model::Sheet& sheet, core::CellRef c) {
  std::optional<std::string> left;
  // The test runs before the decrement, so the scan starts one column to the left, includes column
  // 0, and does not enter the body for a cell already in column 0.
  for (std::uint32_t col = c.col; col-- > 0 && !left;) left = text_label_at(sheet, c.row, col);
  std::optional<std::string> above;
  for (std::uint32_t row = c.row; row-- > 0 && !above;) above = text_label_at(sheet, row, c.col);
  if (left && above) return *left + " " + *above;
  if (left) return *left;
  if (above) return *above;
  return "";
}

// Appends to a cell list owned by the caller, which must outlive the builder. Nothing checks for
// two puts at the same place; the reports avoid this by starting each block at the row the
// previous table returned.
class ReportBuilder {
 public:
  explicit ReportBuilder(std::vector<ReportCell>& cells) : cells_(cells) {}
  // At a 1-based row and a 0-based column.
  void put(std::uint32_t row, std::uint32_t col, core::Value value, bool bold = false) {
    // The row must be at least 1, because the unsigned subtraction would wrap at 0.
    cells_.push_back(ReportCell{std::move(value), row - 1, col, bold});
  }
  void title(ReportKind kind, const std::string& sheet_name) {
    put(1, 0, report_text(kind == ReportKind::Answer ? "Quorvel Answer Report" : "Quorvel Limits Report"), true);
    put(2, 0, report_text("Worksheet: " + sheet_name));
  }
  // Writes bold headers at row h from column 1 on, leaving column 0 to titles and headings, with
  // the data directly below. Returns the row where the next block starts, after one blank row: h =
  // 8 with one data row ends at row 9 and returns 11. With no data rows it returns h + 2.
  std::uint32_t table(std::uint32_t h, const std::vector<std::string>& headers,
                      const std::vector<std::vector<core::Value>>& rows) {
    for (std::size_t k = 0; k < headers.size(); ++k) put(h, static_cast<std::uint32_t>(1 + k), report_text(headers[k]), true);
    std::uint32_t row = h;
    for (const auto& data : rows) {
      ++row;
      for (std::size_t k = 0; k < data.size(); ++k) put(row, static_cast<std::uint32_t>(1 + k), data[k]);
    }
    return row + 2;
  }

 private:
  std::vector<ReportCell>& cells_;
};

std::string method_name(SolverMethod m) {
  switch (m) {
    case SolverMethod::SimplexLp: return "Simplex LP";
    case SolverMethod::GrgNonlinear: return "GRG Nonlinear";
    case SolverMethod::Evolutionary: return "Evolutionary";
  }
  return "";
}

std::string goal_text(const SolverModel& model) {
  switch (model.goal) {
    case SolverGoal::Max: return "Max";
    case SolverGoal::Min: return "Min";
    case SolverGoal::Value: return "Value Of " + plain_number_text(model.target);
  }
  return "";
}

// The order of the returned values must match the five headers of the variable table in
// answer_report.
std::vector<core::Value> variable_report_row(const model::Sheet& sheet, const SolverReportInput& in, std::size_t j) {
  const core::CellRef c = in.model.variables[j];
  // Binary is looked up in the constraints because the integer flag cannot tell it from a plain
  // integer; it is tested first, so it wins when both hold.
  const bool binary = std::any_of(in.model.constraints.begin(), in.model.constraints.end(), [&](const SolverConstraint& k) {
    return k.relation == ConstraintRelation::Bin && std::find(k.lhs.begin(), k.lhs.end(), c) != k.lhs.end();
  });
  const bool integer = j < in.bounds.integer.size() && in.bounds.integer[j] == 1;
  return {report_text(cell_address(c)), report_text(report_cell_name(sheet, c)),
          report_number(j < in.original.size() ? in.original[j] : REPORT_NAN), report_number(j < in.values.size() ? in.values[j] : REPORT_NAN),
          report_text(binary ? "Binary" : integer ? "Integer" : "Contin")};
}

// Runs two trial calculations, one with the original values for the objective alone and one with
// the final values for the objective and the constraint cells, then lays out the three tables from
// top to bottom.
ReportSheet answer_report(const OpenWorkbook& book, const SolverReportInput& in) {
  const SolverModel& model = in.model;
  const model::Sheet& sheet = *book.model->sheets[model.sheet];
  TrialCalc trial = begin_trial_calc(book);
  const double original_objective = trial_cell_numbers(trial, model, in.original, {model.objective}).front();
  // This order is a contract with take() below: objective first, then for each constraint its left
  // cells followed by its right cells. Changing one side without the other would put values
  // against the wrong constraints.
  std::vector<core::CellRef> list{model.objective};
  for (const SolverConstraint& k : model.constraints) {
    list.insert(list.end(), k.lhs.begin(), k.lhs.end());
    if (k.rhs.kind == ConstraintRhs::Kind::Cells) list.insert(list.end(), k.rhs.cells.begin(), k.rhs.cells.end());
  }
  const std::vector<double> finals = trial_cell_numbers(trial, model, in.values, list);
  // Slot 0 is the objective, which is read through front(), so the constraint values start at 1.
  std::size_t next = 1;
  const auto take = [&] { return next < finals.size() ? finals[next++] : (++next, REPORT_NAN); };

  ReportSheet out;
  ReportBuilder b(out.cells);
  b.title(ReportKind::Answer, sheet.name);
  b.put(4, 0, report_text("Result: " + in.message));
  b.put(5, 0, report_text("Engine: " + method_name(model.method)));
  b.put(7, 0, report_text("Objective Cell (" + goal_text(model) + ")"), true);
  const std::vector<std::string> value_headers{"Cell", "Name", "Original Value", "Final Value"};
  // One data row under headers at row 8 returns 11, so the variable heading lands there and its
  // headers at 12. With two variables the data ends at 14 and the constraints heading is at 16.
  std::uint32_t row = b.table(8, value_headers,
                              {{report_text(cell_address(model.objective)), report_text(report_cell_name(sheet, model.objective)),
                                report_number(original_objective), report_number(finals.front())}});
  b.put(row, 0, report_text("Variable Cells"), true);
  std::vector<std::vector<core::Value>> variable_rows;
  for (std::size_t j = 0; j < model.variables.size(); ++j) variable_rows.push_back(variable_report_row(sheet, in, j));
  row = b.table(row + 1, {"Cell", "Name", "Original Value", "Final Value", "Integer"}, variable_rows);
  b.put(row, 0, report_text("Constraints"), true);

  std::vector<std::vector<core::Value>> constraint_rows;
  for (const SolverConstraint& k : model.constraints) {
    // Both sides are taken in full before any row is made, since a constraint's right values
    // follow its whole left block in finals. Number constraints take nothing for the right side,
    // just as they added nothing to list.
    std::vector<double> lefts;
    for (std::size_t p = 0; p < k.lhs.size(); ++p) lefts.push_back(take());
    std::vector<double> rights;
    if (k.rhs.kind == ConstraintRhs::Kind::Cells) {
      for (std::size_t p = 0; p < k.rhs.cells.size(); ++p) rights.push_back(take());
    }
    for (std::size_t p = 0; p < k.lhs.size(); ++p) {
      const core::CellRef c = k.lhs[p];
      const std::string address = cell_address(c);
      const double v = lefts[p];
      std::string formula;
      std::string status = "Binding";
      double slack = 0;
      // These have no right side to compare with, so they keep the initial status and a slack of
      // 0.
      if (k.relation == ConstraintRelation::Int || k.relation == ConstraintRelation::Bin) {
        formula = address + (k.relation == ConstraintRelation::Int ? "=Integer" : "=Binary");
      } else {
        double right = REPORT_NAN;
        std::string right_text;
        if (k.rhs.kind == ConstraintRhs::Kind::Number) {
          right = k.rhs.number;
          right_text = core::number_to_text(right);
        } else if (!k.rhs.cells.empty()) {
          // Left cells pair with right cells by position. When the right side is shorter, the rest
          // use its first cell, which lets a single limit cell serve a whole range.
          const std::size_t at = p < k.rhs.cells.size() ? p : 0;
          right = at < rights.size() ? rights[at] : REPORT_NAN;
          right_text = cell_address(k.rhs.cells[at]);
        }
        // Indexed by the relation's numeric value, so the order must stay in step with the enum.
        // Int and Bin have been handled above and do not get here.
        static constexpr const char* OPS[] = {"<=", "=", ">="};
        formula = address + OPS[static_cast<std::size_t>(k.relation)] + right_text;
        const double d = std::fabs(v - right);
        // Grows with the size of the right side: 100 allows 0.000101, and 0 still allows 0.000001.
        const double tolerance = (std::fabs(right) + 1) * 1e-6;
        // A constraint the final values break by more than the tolerance is shown as broken.
        const double breach = k.relation == ConstraintRelation::Le   ? v - right
                              : k.relation == ConstraintRelation::Ge ? right - v
                                                                     : d;
        // For a limit of <=100, a value of 103 has a breach of 3 and is Violated with slack 3; 90
        // is Not Binding with slack 10; 99.99995 is within the tolerance and stays Binding with
        // slack 0.
        if (breach > tolerance) {
          status = "Violated";
          slack = d;
        } else if (k.relation != ConstraintRelation::Eq && !(tolerance >= d)) {
          status = "Not Binding";
          slack = d;
        }
      }
      constraint_rows.push_back({report_text(address), report_text(report_cell_name(sheet, c)), report_number(v),
                                 report_text(formula), report_text(status), report_number(slack)});
    }
  }
  b.table(row + 1, {"Cell", "Name", "Cell Value", "Formula", "Status", "Slack"}, constraint_rows);
  return out;
}

// For each variable, finds the smallest and largest value it can take while the other variables
// stay at their final values, along with the model's objective at both ends. Integer models and
// the Evolutionary method are refused before any trial calculation starts.
core::Result<ReportSheet, EngineError> limits_report(const OpenWorkbook& book, const SolverReportInput& in) {
  const SolverModel& model = in.model;
  if (std::any_of(in.bounds.integer.begin(), in.bounds.integer.end(), [](std::uint8_t f) { return f == 1; })) {
    return core::Err{EngineError::message("The Limits report doesn't apply to models with integer or binary constraints.")};
  }
  if (model.method == SolverMethod::Evolutionary) {
    return core::Err{EngineError::message("The Limits report is available for Simplex LP and GRG Nonlinear.")};
  }
  const model::Sheet& sheet = *book.model->sheets[model.sheet];
  const std::size_t n = model.variables.size();
  // Shares the evaluation limit among two solves per variable, with a floor of n + 3. For a limit
  // of 20,000, 5 variables get 2,000 per solve, while 200 variables would get only 50 and so get
  // 203. The floor can take the total above the limit.
  const std::uint64_t per_solve = std::max<std::uint64_t>(in.max_evaluations / std::max<std::uint64_t>(2 * n, 1), n + 3);
  SolverProblem problem{begin_trial_calc(book), std::nullopt, model.variables, in.bounds.general, model.sheet,
                        model.objective, 0, 1};
  // Every variable's two solves measure the linear model at the same points: each is calculated once.
  remember_evaluations(problem);
  // Must come before the loop sets objective_variable, because this needs the model's own
  // objective.
  const auto at_values = evaluate_model(problem, in.values);
  const double objective_value = at_values ? at_values->objective : REPORT_NAN;

  std::vector<std::vector<core::Value>> rows;
  for (std::size_t i = 0; i < n; ++i) {
    SolveInputs solve_in;
    solve_in.target = model.target;
    solve_in.start = in.values;
    // Equal lower and upper bounds pin the variables at their final values; the two lines below
    // then open only variable i to its real bounds.
    solve_in.lower = in.values;
    solve_in.upper = in.values;
    if (i < solve_in.lower.size()) solve_in.lower[i] = in.bounds.lower[i];
    if (i < solve_in.upper.size()) solve_in.upper[i] = in.bounds.upper[i];
    solve_in.integer = in.bounds.integer;
    std::vector<core::Value> row{report_text(cell_address(model.variables[i])),
                                 report_text(report_cell_name(sheet, model.variables[i])),
                                 report_number(i < in.values.size() ? in.values[i] : REPORT_NAN)};
    for (const SolverGoal goal : {SolverGoal::Min, SolverGoal::Max}) {
      solve_in.goal = goal;
      problem.objective_variable = i;
      // The counter is shared through problem, so without the reset a solve would start with the
      // evaluations of the one before already used up.
      problem.evaluations = 0;
      problem.evaluation_budget = per_solve;
      const SolveResult r = solve(problem, model, solve_in);
      if (r.outcome == SolveOutcome::Found) {
        row.push_back(report_number(i < r.values.size() ? r.values[i] : REPORT_NAN));
        // The solve aimed at the variable itself; clearing this makes the next evaluation return
        // the model's objective at the point found. The next pass sets it again.
        problem.objective_variable.reset();
        // Leaves room for exactly one more evaluation even when the solve used up its budget; the
        // test keeps the sum from wrapping at the largest value.
        problem.evaluation_budget = problem.evaluations == UINT64_MAX ? UINT64_MAX : problem.evaluations + 1;
        const auto at = evaluate_model(problem, r.values);
        row.push_back(report_number(at ? at->objective : REPORT_NAN));
      } else if (r.outcome == SolveOutcome::Unbounded) {
        row.push_back(report_text("Unbounded"));
        // An empty value fills the objective column, so the Upper Limit pair keeps its place in
        // the row.
        row.emplace_back();
      } else {
        // Outcomes other than Found and Unbounded, such as a solve that finds no point, are shown
        // as not available.
        row.push_back(core::Value::error(core::ErrorKind::NA));
        row.emplace_back();
      }
    }
    rows.push_back(std::move(row));
  }
  ReportSheet out;
  ReportBuilder b(out.cells);
  b.title(ReportKind::Limits, sheet.name);
  const std::uint32_t next = b.table(4, {"Objective Cell", "Name", "Value"},
                                     {{report_text(cell_address(model.objective)),
                                       report_text(report_cell_name(sheet, model.objective)), report_number(objective_value)}});
  b.table(next, {"Variable Cell", "Name", "Value", "Lower Limit", "Objective Result", "Upper Limit", "Objective Result"}, rows);
  return out;
}

}  // namespace

// Tells an absent parameter (success without a list) from an empty array (success with an empty
// list), leaving the caller to decide what each means. Words match regardless of ASCII case and
// surrounding white space, and repeats are dropped: ["Limits", " answer ", "limits"] gives Limits,
// then Answer.
core::Result<std::optional<std::vector<ReportKind>>, EngineError> parse_report_kinds(const Json& params,
                                                                                    std::string_view command) {
  if (!params.is_object() || !params.contains("reports")) return std::optional<std::vector<ReportKind>>{};
  const Json& list = params["reports"];
  if (!list.is_array()) return core::Err{invalid_params(command, "`reports` must be an array of answer and limits")};
  std::vector<ReportKind> kinds;
  for (const Json& element : list) {
    std::optional<ReportKind> kind;
    if (element.is_string()) {
      const std::string word = core::ascii_lower(core::trim_white_space(element.get_ref<const std::string&>()));
      if (word == "answer") kind = ReportKind::Answer;
      if (word == "limits") kind = ReportKind::Limits;
    }
    // Covers elements that are not strings as well as unknown words; one bad element refuses the
    // whole list.
    if (!kind) {
      return core::Err{invalid_params_owned(std::string(command), "unknown report " + compact_json_text(element) +
                                                                     " (answer or limits)")};
    }
    if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) kinds.push_back(*kind);
  }
  return std::optional<std::vector<ReportKind>>{std::move(kinds)};
}

core::Result<std::vector<ReportSheet>, EngineError> build_solver_reports(const Engine& engine,
                                                                         const std::vector<ReportKind>& kinds,
                                                                         const SolverReportInput& input) {
  std::vector<ReportSheet> out;
  if (kinds.empty()) return out;
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.protected_structure) return core::Err{EngineError::message("The workbook is protected and cannot be changed.")};
  if (input.model.sheet >= wb.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  // Holds lower-cased names, so a new name cannot differ from an existing one by ASCII case alone.
  // Names chosen below are added as well.
  std::unordered_set<std::string> taken;
  for (const model::SharedSheet& s : wb.sheets) taken.insert(core::ascii_lower(s->name));
  for (const ReportKind kind : kinds) {
    ReportSheet sheet;
    if (kind == ReportKind::Answer) {
      sheet = answer_report(*book, input);
    } else {
      auto limits = limits_report(*book, input);
      if (!limits) return core::Err{limits.error()};
      sheet = std::move(*limits);
    }
    const std::string stem = kind == ReportKind::Answer ? "Answer Report " : "Limits Report ";
    for (std::uint64_t n = 1;; ++n) {
      if (n > REPORT_NUMBER_LIMIT) return core::Err{EngineError::message("Too many report sheets.")};
      std::string candidate = stem + std::to_string(n);
      // The insert both tests and reserves the name. If "answer report 1" exists, the first try
      // fails and the sheet becomes "Answer Report 2".
      if (taken.insert(core::ascii_lower(candidate)).second) {
        sheet.name = std::move(candidate);
        break;
      }
    }
    out.push_back(std::move(sheet));
  }
  return out;
}

// Expects sheets that are already named and a model_sheet index taken before the insert. It shifts
// name scopes and the active sheet itself; saved selections are left to insert_report_selections.
void write_report_sheets(EditTransaction& tx, const std::vector<ReportSheet>& sheets, std::size_t model_sheet) {
  if (sheets.empty()) return;
  model::Workbook& w = tx.workbook;
  const std::uint32_t bold = restyle_bold(w.styles.mut(), 0);
  // Pairs of 0-based column and width. Column 7 is the last one used, by the seven-column Limits
  // table that starts at column 1.
  static constexpr std::pair<std::uint32_t, float> WIDTHS[] = {{0, 14},  {1, 110}, {2, 140}, {3, 120}, {4, 120},
                                                               {5, 120}, {6, 120}, {7, 120}};
  const std::size_t at = std::min(model_sheet, w.sheets.size());
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    model::Sheet sheet = model::new_sheet(sheets[k].name);
    for (const ReportCell& rc : sheets[k].cells) {
      model::Cell cell;
      cell.value = rc.value;
      cell.style = rc.bold ? bold : 0;
      model::store_set_cell(sheet.cells, rc.row, rc.col, std::move(cell));
    }
    auto& cols = sheet.cols.edit();
    for (const auto& [col, width] : WIDTHS) {
      model::LineInfo info;
      info.size = width;
      cols[col] = info;
    }
    // Adding k keeps the reports in the requested order: with at = 2, two reports land at 2 and 3
    // and the model's sheet moves to 4.
    w.sheets.insert(w.sheets.begin() + static_cast<std::ptrdiff_t>(at + k), model::share_sheet(std::move(sheet)));
  }
  // The sheet insert: every record that names a sheet at or after the place by index moves along.
  const std::size_t count = sheets.size();
  // The list of names is copied and replaced only if at least one scope has to move. Names without
  // a scope belong to no sheet and stay as they are.
  if (std::any_of(w.names->begin(), w.names->end(), [&](const model::DefinedName& n) { return n.scope && *n.scope >= at; })) {
    std::vector<model::DefinedName> names = w.names.to_vector();
    for (model::DefinedName& n : names) {
      if (n.scope && *n.scope >= at) *n.scope += count;
    }
    w.names = std::move(names);
  }
  // Keeps the same sheet active: with at = 2 and two reports, active sheet 2 becomes 4, while
  // sheet 1 stays 1.
  if (w.active_sheet >= at) w.active_sheet += count;
  // Calculation keys hold a sheet index, as in trial_cell_numbers, and the insert has just shifted
  // the indexes from at on.
  tx.full_recalc = true;
  tx.skip_table_update = true;
}

// Repeats the sheet insert on the selection list, which runs parallel to the sheets, so later
// sheets keep their own selections. If the list is shorter than the position, the new entry goes
// at its end.
void insert_report_selections(OpenWorkbook& book, std::size_t count, std::size_t model_sheet) {
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = std::min(book.sheet_selections.size(), model_sheet + k);
    book.sheet_selections.insert(book.sheet_selections.begin() + static_cast<std::ptrdiff_t>(at),
                                 Selection::at(core::CellRef{0, 0}));
  }
}

// The order matters: building comes first, so a refusal leaves no edit behind, and selections are
// added only once the transaction has succeeded, since they sit on the open book and outside the
// transaction's workbook. An empty list of kinds returns no names and makes no edit.
core::Result<std::vector<std::string>, EngineError> write_solver_reports(Engine& engine, const Json& params,
                                                                         const std::vector<ReportKind>& kinds,
                                                                         const SolverReportInput& input) {
  auto built = build_solver_reports(engine, kinds, input);
  if (!built) return core::Err{built.error()};
  std::vector<std::string> names;
  for (const ReportSheet& s : *built) names.push_back(s.name);
  if (built->empty()) return names;
  const std::size_t model_sheet = input.model.sheet;
  auto written = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    write_report_sheets(tx, *built, model_sheet);
    return Json(nullptr);
  });
  if (!written) return core::Err{written.error()};
  insert_report_selections(*engine.active_book(), built->size(), model_sheet);
  return names;
}

}  // namespace quorvel::engine::solver
