#include "engine/cmd/solver/direct_sums.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "calc/recalc.hpp"
#include "formula/expr.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::solver {

double solver_value_number(const core::Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_empty()) return 0.0;
  return std::numeric_limits<double>::quiet_NaN();
}

namespace {

constexpr double DIRECT_NAN = std::numeric_limits<double>::quiet_NaN();
// The cells of all rectangles a plan keeps, at most (32 MiB of numbers, kept twice at the most).
constexpr std::uint64_t DIRECT_MAX_CELLS = std::uint64_t{1} << 22;
// The formulas one pass over a shared operand sums side by side, each in its own order, two to a
// vector register (each lane's steps are those of one scalar sum).
constexpr std::size_t DIRECT_LANES = 16;
using DirectTwo = double __attribute__((vector_size(16)));
constexpr std::size_t DIRECT_VECTORS = DIRECT_LANES / 2;

// One rectangle's cells in row-major order: a run of consecutive variables, plain numbers, or a mix
// of both, gathered at each evaluation.
struct DirectOperand {
  enum class Kind : std::uint8_t { Run, Numbers, Mixed };
  Kind kind = Kind::Numbers;
  std::size_t start = 0;  // Run: the first variable; Numbers, Mixed: the first cell in its pool
  std::size_t length = 0;
};

// A cell of a Mixed operand: the variable (when not negative), else the number.
struct DirectMixedCell {
  std::int64_t variable = -1;
  double number = 0;
};


}  // namespace

struct DirectSums {
  std::size_t sheet = 0;
  std::vector<core::CellRef> variables;
  std::vector<calc::CellKey> output_keys;

  std::vector<DirectOperand> operands;
  std::vector<double> numbers;         // the Numbers operands' cells
  std::vector<DirectMixedCell> mixed;  // the Mixed operands' cells
  // Up to DIRECT_LANES formulas that multiply one operand (not Numbers) by Numbers operands of its
  // length; those are interleaved, cell k of lane j at offset + k * DIRECT_LANES + j (lanes past
  // `lanes` hold zeros).
  struct Block {
    std::size_t shared = 0;
    std::size_t length = 0;
    std::size_t lanes = 0;
    std::size_t offset = 0;
    std::array<std::size_t, DIRECT_LANES> formulas{};
  };
  std::vector<Block> blocks;
  std::vector<double> interleaved;
  // The other formulas, two operands each.
  struct Pair {
    std::size_t a = 0, b = 0, formula = 0;
  };
  std::vector<Pair> pairs;
  std::size_t formula_count = 0;
  // What each output reads: a variable, a formula's sum, or a number fixed for the trial.
  struct Output {
    enum class Kind : std::uint8_t { Variable, Formula, Fixed };
    Kind kind = Kind::Fixed;
    std::size_t index = 0;
    double number = 0;
  };
  std::vector<Output> outputs;
};

namespace {

using DirectKeyIndex = std::unordered_map<calc::CellKey, std::size_t, calc::CellKeyHash>;

// The rectangle a SUMPRODUCT argument names, with its sheet; none for anything but a reference to a
// rectangle of more than one cell on one sheet.
std::optional<std::pair<std::size_t, core::RangeRef>> direct_argument(const model::Workbook& base, std::size_t own_sheet,
                                                                      const formula::Expr& arg) {
  const formula::Expr::Ref* ref = arg.as<formula::Expr::Ref>();
  if (ref == nullptr || ref->ref.area.kind != formula::RefArea::Kind::Range) return std::nullopt;
  std::size_t sheet = own_sheet;
  switch (ref->ref.sheet.kind) {
    case formula::RefSheet::Kind::Current: break;
    case formula::RefSheet::Kind::One: {
      const auto s = model::sheet_index(base.sheets, ref->ref.sheet.first);
      if (!s) return std::nullopt;
      sheet = *s;
      break;
    }
    case formula::RefSheet::Kind::Span: return std::nullopt;
  }
  const core::RangeRef rect = formula::reference_bounds(ref->ref);
  if (rect.cell_count() < 2) return std::nullopt;
  return std::make_pair(sheet, rect);
}

class DirectPlanner {
 public:
  DirectPlanner(const model::Workbook& base, DirectSums& plan, const DirectKeyIndex& variable_at,
                const DirectKeyIndex& formula_at)
      : base_(base), plan_(plan), variable_at_(variable_at), formula_at_(formula_at) {}

  // The operand of the rectangle, made once for all formulas that name it; none when a cell is a
  // formula the variables reach, text, a logical value or an error.
  std::optional<std::size_t> operand(std::size_t sheet, const core::RangeRef& rect) {
    const auto key = std::make_tuple(sheet, rect.start.row, rect.start.col, rect.end.row, rect.end.col);
    if (auto it = made_.find(key); it != made_.end()) return it->second;
    const std::uint64_t count = rect.cell_count();
    if (count > DIRECT_MAX_CELLS - cells_) return std::nullopt;
    cells_ += count;
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<const model::Cell*> stored(n, nullptr);
    const model::Sheet& s = *base_.sheets[sheet];
    const std::uint64_t cols = rect.cols();
    for (const model::CellEntry& e : model::cells_in_range(s.cells, rect)) {
      stored[static_cast<std::size_t>((std::uint64_t(e.row) - rect.start.row) * cols + (e.col - rect.start.col))] = &e.cell;
    }
    std::vector<DirectMixedCell> cells(n);
    std::size_t variables = 0;
    bool run = true;
    for (std::size_t k = 0; k < n; ++k) {
      const calc::CellKey at{sheet, static_cast<std::uint32_t>(rect.start.row + k / cols),
                             static_cast<std::uint32_t>(rect.start.col + k % cols)};
      if (auto v = variable_at_.find(at); v != variable_at_.end()) {
        cells[k].variable = static_cast<std::int64_t>(v->second);
        ++variables;
        run = run && (k == 0 || cells[k - 1].variable == cells[k].variable - 1);
        continue;
      }
      run = false;
      const model::Cell* cell = stored[k];
      if (cell == nullptr) continue;  // blank: a factor of 0
      if (cell->formula && formula_at_.count(at) > 0) return std::nullopt;
      if (cell->value.is_empty()) continue;
      if (!cell->value.is_number() || !std::isfinite(cell->value.as_number())) return std::nullopt;
      cells[k].number = cell->value.as_number();
    }
    DirectOperand op;
    op.length = n;
    if (variables == n && run) {
      op.kind = DirectOperand::Kind::Run;
      op.start = static_cast<std::size_t>(cells[0].variable);
    } else if (variables == 0) {
      op.kind = DirectOperand::Kind::Numbers;
      op.start = plan_.numbers.size();
      for (const DirectMixedCell& c : cells) plan_.numbers.push_back(c.number);
    } else {
      op.kind = DirectOperand::Kind::Mixed;
      op.start = plan_.mixed.size();
      plan_.mixed.insert(plan_.mixed.end(), cells.begin(), cells.end());
    }
    plan_.operands.push_back(op);
    made_.emplace(key, plan_.operands.size() - 1);
    return plan_.operands.size() - 1;
  }

 private:
  const model::Workbook& base_;
  DirectSums& plan_;
  const DirectKeyIndex& variable_at_;
  const DirectKeyIndex& formula_at_;
  std::map<std::tuple<std::size_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>, std::size_t> made_;
  std::uint64_t cells_ = 0;
};

// Lays the formulas out: those that multiply one operand beside Numbers go in blocks by that
// operand, the rest in pairs.
void direct_lay_out(DirectSums& plan, const std::vector<std::pair<std::size_t, std::size_t>>& formula_operands) {
  const auto is_numbers = [&](std::size_t o) { return plan.operands[o].kind == DirectOperand::Kind::Numbers; };
  std::map<std::size_t, std::vector<std::pair<std::size_t, std::size_t>>> by_shared;  // shared -> (formula, numbers)
  for (std::size_t f = 0; f < formula_operands.size(); ++f) {
    const auto [a, b] = formula_operands[f];
    if (is_numbers(a) != is_numbers(b)) {
      by_shared[is_numbers(a) ? b : a].emplace_back(f, is_numbers(a) ? a : b);
    } else {
      plan.pairs.push_back(DirectSums::Pair{a, b, f});
    }
  }
  for (const auto& [shared, members] : by_shared) {
    const std::size_t length = plan.operands[shared].length;
    for (std::size_t first = 0; first < members.size(); first += DIRECT_LANES) {
      DirectSums::Block block;
      block.shared = shared;
      block.length = length;
      block.lanes = std::min(DIRECT_LANES, members.size() - first);
      block.offset = plan.interleaved.size();
      plan.interleaved.resize(plan.interleaved.size() + length * DIRECT_LANES, 0.0);
      for (std::size_t j = 0; j < block.lanes; ++j) {
        const auto [formula, numbers] = members[first + j];
        block.formulas[j] = formula;
        const double* from = plan.numbers.data() + plan.operands[numbers].start;
        for (std::size_t k = 0; k < length; ++k) plan.interleaved[block.offset + k * DIRECT_LANES + j] = from[k];
      }
      plan.blocks.push_back(block);
    }
  }
}

}  // namespace

std::shared_ptr<const DirectSums> plan_direct_sums(const TrialCalc& trial, std::size_t sheet,
                                                   const std::vector<core::CellRef>& variables,
                                                   const std::vector<calc::CellKey>& outputs) {
  const model::Workbook& base = trial.base;
  if (!trial.calc.graph->volatile_cells.empty() || !trial.calc.circular_cells.empty() || base.calc.iterative) return nullptr;
  if (sheet >= base.sheets.size() || variables.empty()) return nullptr;
  for (const model::SharedSheet& s : base.sheets) {
    if (!s->spill_areas.empty() || !s->spill_values.empty()) return nullptr;
  }
  auto plan = std::make_shared<DirectSums>();
  plan->sheet = sheet;
  plan->variables = variables;
  plan->output_keys = outputs;
  DirectKeyIndex variable_at;
  std::vector<calc::CellKey> seeds;
  seeds.reserve(variables.size());
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const calc::CellKey key{sheet, variables[i].row, variables[i].col};
    if (!variable_at.emplace(key, i).second) return nullptr;
    const model::Cell* cell = model::get_cell(base.sheets[sheet]->cells, key.row, key.col);
    if (cell != nullptr && cell->formula) return nullptr;
    seeds.push_back(key);
  }
  const std::vector<calc::CellKey> reached = calc::dependents_closure(trial.calc, seeds);
  DirectKeyIndex formula_at;
  for (std::size_t f = 0; f < reached.size(); ++f) formula_at.emplace(reached[f], f);
  // Only the reached formulas the outputs read are summed: no output reads another reached formula,
  // so the rest (totals shown beside the model, say) change nothing the evaluation reads.
  DirectKeyIndex summed;
  std::vector<calc::CellKey> to_sum;
  for (const calc::CellKey& key : outputs) {
    if (formula_at.count(key) > 0 && summed.emplace(key, to_sum.size()).second) to_sum.push_back(key);
  }
  DirectPlanner planner(base, *plan, variable_at, formula_at);
  std::vector<std::pair<std::size_t, std::size_t>> formula_operands;
  formula_operands.reserve(to_sum.size());
  for (const calc::CellKey& key : to_sum) {
    if (key.sheet >= base.sheets.size() || variable_at.count(key) > 0) return nullptr;
    const model::Cell* cell = model::get_cell(base.sheets[key.sheet]->cells, key.row, key.col);
    if (cell == nullptr || !cell->formula || cell->formula->array) return nullptr;
    const model::SharedExpr tree = model::formula_expr(*cell->formula);
    const formula::Expr::Call* call = tree ? tree->as<formula::Expr::Call>() : nullptr;
    if (call == nullptr || call->name != "SUMPRODUCT" || call->args.size() != 2 || !call->args[0] || !call->args[1]) {
      return nullptr;
    }
    const auto x = direct_argument(base, static_cast<std::size_t>(key.sheet), *call->args[0]);
    const auto y = direct_argument(base, static_cast<std::size_t>(key.sheet), *call->args[1]);
    if (!x || !y || x->first >= base.sheets.size() || y->first >= base.sheets.size()) return nullptr;
    if (x->second.rows() != y->second.rows() || x->second.cols() != y->second.cols()) return nullptr;
    const auto a = planner.operand(x->first, x->second);
    if (!a) return nullptr;
    const auto b = planner.operand(y->first, y->second);
    if (!b) return nullptr;
    formula_operands.emplace_back(*a, *b);
  }
  plan->formula_count = to_sum.size();
  direct_lay_out(*plan, formula_operands);
  plan->outputs.reserve(outputs.size());
  for (const calc::CellKey& key : outputs) {
    DirectSums::Output out;
    if (auto v = variable_at.find(key); v != variable_at.end()) {
      out.kind = DirectSums::Output::Kind::Variable;
      out.index = v->second;
    } else if (auto f = summed.find(key); f != summed.end()) {
      out.kind = DirectSums::Output::Kind::Formula;
      out.index = f->second;
    } else {
      out.number = key.sheet < base.sheets.size()
                       ? solver_value_number(model::value_at(*base.sheets[key.sheet], key.row, key.col))
                       : 0.0;
    }
    plan->outputs.push_back(out);
  }
  return plan;
}

bool direct_sums_fit(const DirectSums& plan, std::size_t sheet, const std::vector<core::CellRef>& variables,
                     const std::vector<calc::CellKey>& outputs) {
  return plan.sheet == sheet && plan.variables == variables && plan.output_keys == outputs;
}

bool evaluate_direct_sums(const DirectSums& plan, const std::vector<double>& x, std::vector<double>& numbers) {
  const std::size_t n = plan.variables.size();
  if (x.size() < n) return false;
  // The values the variable cells would hold: finite numbers, -0 written as 0.
  std::vector<double> xs(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) return false;
    xs[i] = x[i] == 0 ? 0.0 : x[i];
  }
  std::vector<double> gathered(plan.mixed.size());
  for (std::size_t k = 0; k < gathered.size(); ++k) {
    const DirectMixedCell& c = plan.mixed[k];
    gathered[k] = c.variable >= 0 ? xs[static_cast<std::size_t>(c.variable)] : c.number;
  }
  const auto data = [&](const DirectOperand& o) -> const double* {
    switch (o.kind) {
      case DirectOperand::Kind::Run: return xs.data() + o.start;
      case DirectOperand::Kind::Numbers: return plan.numbers.data() + o.start;
      case DirectOperand::Kind::Mixed: return gathered.data() + o.start;
    }
    return nullptr;
  };
  // Each sum starts at +0 and adds its products in the cells' order. A blank cell stands as 0: every
  // factor is finite, so its product is a zero, which leaves the sum as it is (a sum of finite
  // products starting at +0 is never -0), as the recalculation leaves it by adding nothing.
  std::vector<double> sums(plan.formula_count, 0.0);
  for (const DirectSums::Block& block : plan.blocks) {
    const double* shared = data(plan.operands[block.shared]);
    const double* lanes = plan.interleaved.data() + block.offset;
    DirectTwo acc[DIRECT_VECTORS] = {};
    for (std::size_t k = 0; k < block.length; ++k) {
      const DirectTwo v = {shared[k], shared[k]};
      const double* c = lanes + k * DIRECT_LANES;
      for (std::size_t q = 0; q < DIRECT_VECTORS; ++q) {
        DirectTwo factor;
        std::memcpy(&factor, c + 2 * q, sizeof factor);
        acc[q] += v * factor;
      }
    }
    for (std::size_t j = 0; j < block.lanes; ++j) sums[block.formulas[j]] = acc[j / 2][j % 2];
  }
  for (const DirectSums::Pair& pair : plan.pairs) {
    const DirectOperand& oa = plan.operands[pair.a];
    const double* a = data(oa);
    const double* b = data(plan.operands[pair.b]);
    double acc = 0;
    for (std::size_t k = 0; k < oa.length; ++k) acc += a[k] * b[k];
    sums[pair.formula] = acc;
  }
  numbers.resize(plan.outputs.size());
  for (std::size_t i = 0; i < plan.outputs.size(); ++i) {
    const DirectSums::Output& out = plan.outputs[i];
    switch (out.kind) {
      case DirectSums::Output::Kind::Variable: numbers[i] = xs[out.index]; break;
      case DirectSums::Output::Kind::Formula: {
        // The cell's value: #NUM! (read as NaN) when the sum is not finite.
        const double s = sums[out.index];
        numbers[i] = std::isfinite(s) ? (s == 0 ? 0.0 : s) : DIRECT_NAN;
        break;
      }
      case DirectSums::Output::Kind::Fixed: numbers[i] = out.number; break;
    }
  }
  return true;
}

std::size_t direct_sum_count(const DirectSums& plan) { return plan.formula_count; }

}  // namespace quorvel::engine::solver
