// A saved Solver model as a workbook file may hold it: lines of "name=formula" become sheet-local
// names of a small workbook, read back as a model, parsed, and solved by each method on a small
// evaluation budget. Any names, however malformed, must give a model, an error or a result, never a
// crash or a long run.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/fuzz/fuzz_flags.hpp"
#include "engine/cmd/solver/saved_model.hpp"
#include "engine/cmd/solver/solve_driver.hpp"
#include "engine/cmd/solver/solver_model.hpp"
#include "engine/cell_input.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

// Each input builds an engine and runs three methods' trials: twenty thousand features a run, whose
// look-ups in libFuzzer's list of rare ones took most of the time.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_few_rare_features(argc, argv, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using namespace quorvel::engine::solver;
  if (size > 16384) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  engine::Engine e;
  engine::open_blank_book(e);
  model::Workbook wb = *e.books[0].model;
  auto put = [&](std::uint32_t row, std::uint32_t col, std::string_view text) {
    auto cell = engine::parse_cell_input(text, 0, row, col, wb);
    if (cell.ok() && *cell) model::set_cell(*model::sheet_mut(wb, 0), row, col, std::move(**cell));
  };
  put(1, 1, "1");
  put(2, 1, "2");
  put(9, 1, "=B2*B3+B2");
  put(4, 1, "=B2+B3");
  std::size_t start = 0;
  std::vector<model::DefinedName> names = wb.names.to_vector();
  while (start < bytes.size() && names.size() < 64) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    names.push_back(model::DefinedName{std::string(line.substr(0, eq)), 0, std::string(line.substr(eq + 1)), "", true});
  }
  wb.names = std::move(names);
  e.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
  const auto saved = read_solver_model(*e.books[0].model, 0);
  if (!saved) return 0;
  auto parsed = parse_solver_model(e, saved->params);
  if (!parsed) return 0;
  // Every trial writes each variable cell: past a few dozen variables a model only repeats the same
  // steps for longer (seconds under the sanitizers), so larger ones stop at parsing here.
  if (parsed->variables.size() > 32) return 0;
  const VariableBounds bounds = derive_bounds(*parsed);
  std::vector<double> start_values(parsed->variables.size(), 1.0);
  for (SolverMethod method : {SolverMethod::SimplexLp, SolverMethod::GrgNonlinear, SolverMethod::Evolutionary}) {
    SolverModel m = *parsed;
    m.method = method;
    // The evolutionary search spends its whole budget: at the default population of a hundred, two
    // hundred trials were half of each input's time and ended in the second generation. Twenty at a
    // time and 120 trials pass the five generations after which it looks for convergence.
    std::uint64_t budget = 200;
    if (method == SolverMethod::Evolutionary) {
      m.evolutionary.population_size = std::min<std::uint64_t>(m.evolutionary.population_size, 20);
      budget = 120;
    }
    SolverProblem problem{engine::begin_trial_calc(e.books[0]), std::nullopt, m.variables, bounds.general, m.sheet,
                          m.objective, 0, budget};
    SolveInputs in{m.goal, m.target, start_values, bounds.lower, bounds.upper, bounds.integer, 0};
    (void)solve(problem, m, in);
  }
  model::Workbook out = *e.books[0].model;
  write_solver_model(out, *parsed);
  return 0;
}
