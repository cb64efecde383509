// The dynamic-array, lambda and date functions at size: FILTER, SORT, UNIQUE and GROUPBY over a
// million rows, SEQUENCE(10000,1000) evaluated and spilled, MAP, REDUCE and BYROW over 100,000 rows,
// NETWORKDAYS lifted over 100,000 date pairs with 1,000 holidays, and a sheet of date formulas
// (the workbook dynamic_date_vs_peers.sh gives LibreOffice).

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/function_bench_support.hpp"
#include "calc/context.hpp"
#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "functions/registry.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;
using bench::BenchContext;
using bench::column;
using core::Value;
using functions::EvalArg;

constexpr std::uint64_t MILLION = 1'000'000;

// Pseudo-random whole numbers from 0 to modulo - 1. Every call starts from the same seed, so two
// columns of equal length are built from the same sequence and differ only by the modulo.
Value numbers_column(std::uint64_t n, std::uint64_t modulo) {
  std::vector<Value> cells;
  cells.reserve(n);
  std::uint64_t x = 88172645463325252ull;
  for (std::uint64_t i = 0; i < n; ++i) {
    // A xorshift step. The commas run the three shifts in order, each on the result of the one
    // before. The state must never be 0, since it would then stay 0.
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    cells.push_back(Value::number(double(x % modulo)));
  }
  return column(std::move(cells));
}

Value texts_column(std::uint64_t n) {
  std::vector<Value> cells;
  cells.reserve(n);
  std::uint64_t x = 2463534242ull;
  for (std::uint64_t i = 0; i < n; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    // About as many possible texts as rows, so many occur once and some repeat.
    cells.push_back(core::text_value("Item " + std::to_string(x % 1'000'003)));
  }
  return column(std::move(cells));
}

// The name must be a registered function, as f is dereferenced unchecked. Lookup, context and
// arguments are ready before the loop, so only the call itself is timed.
void call(benchmark::State& state, const char* name, std::vector<EvalArg> args) {
  const functions::FunctionEntry* f = functions::find_function(name);
  BenchContext ctx;
  for (auto _ : state) {
    Value v = functions::call_function(*f, args, ctx);
    benchmark::DoNotOptimize(v);
  }
}

void BM_Filter(benchmark::State& state) {
  // The library may call this function several times to settle the iteration count, and static
  // builds the column only once.
  static const Value data = numbers_column(MILLION, 1000);
  std::vector<Value> flags;
  flags.reserve(MILLION);
  // The data runs from 0 to 999, so the test against 500 keeps about half. Taking the flags from
  // the data also gives both columns the same length.
  for (const Value& v : data.as_array().data) flags.push_back(Value::boolean(v.as_number() < 500));
  call(state, "FILTER", {{data, true}, {column(std::move(flags)), false}});
  state.SetLabel("1,000,000 rows, half kept");
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_SortNumbers(benchmark::State& state) {
  // The modulo is far above the row count, so nearly all the numbers differ and ties are rare.
  call(state, "SORT", {{numbers_column(MILLION, 1'000'000'007), true}});
  state.SetLabel("1,000,000 numbers");
}
BENCHMARK(BM_SortNumbers)->Unit(benchmark::kMillisecond);

void BM_SortTexts(benchmark::State& state) {
  call(state, "SORT", {{texts_column(MILLION), true}});
  state.SetLabel("1,000,000 texts");
}
BENCHMARK(BM_SortTexts)->Unit(benchmark::kMillisecond);

void BM_Unique(benchmark::State& state) {
  // Each value occurs about ten times.
  call(state, "UNIQUE", {{numbers_column(MILLION, 100'000), true}});
  state.SetLabel("1,000,000 numbers, 100,000 distinct");
}
BENCHMARK(BM_Unique)->Unit(benchmark::kMillisecond);

void BM_Groupby(benchmark::State& state) {
  // Key and value of a row come from the same random number: 12,345 would give key 345 and value
  // 26.
  call(state, "GROUPBY", {{numbers_column(MILLION, 1000), true}, {numbers_column(MILLION, 97), true},
                          {core::text_value("SUM"), false}});
  state.SetLabel("1,000,000 rows, 1,000 groups");
}
BENCHMARK(BM_Groupby)->Unit(benchmark::kMillisecond);

void BM_NetworkdaysLifted(benchmark::State& state) {
  std::vector<Value> starts;
  std::vector<Value> ends;
  for (std::uint64_t i = 0; i < 100'000; ++i) {
    starts.push_back(Value::number(double(40'000 + i % 5000)));
    // Some pairs run backwards: at i = 7000 the start is 42,000 and the end 41,000. Both
    // directions are thus measured.
    ends.push_back(Value::number(double(41'000 + i % 7000)));
  }
  std::vector<Value> holidays;
  // Steps of 7 days put every holiday on the same weekday, a Monday in the 1900 date system, so
  // each is a day that would otherwise count as a working day.
  for (std::uint64_t i = 0; i < 1000; ++i) holidays.push_back(Value::number(double(40'000 + 7 * i)));
  call(state, "NETWORKDAYS", {{column(std::move(starts)), true}, {column(std::move(ends)), true},
                              {column(std::move(holidays)), true}});
  state.SetLabel("100,000 pairs, 1,000 holidays");
}
BENCHMARK(BM_NetworkdaysLifted)->Unit(benchmark::kMillisecond);

// The text comes without a leading equals sign. The cell gets no value here; that is left to the
// recalculation.
void put_formula(model::Sheet& sheet, std::uint32_t row, std::uint32_t col, const std::string& text) {
  model::Cell cell;
  cell.formula = model::share_formula(model::formula_from_text(text));
  model::set_cell(sheet, row, col, std::move(cell));
}

model::Workbook data_sheet(std::uint32_t rows, std::uint32_t cols) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    // Values stay within 0 to 100: row index 15 in the first column gives 105 % 101 = 4.
    for (std::uint32_t c = 0; c < cols; ++c) model::set_cell_value(sheet, r, c, Value::number(double((r * 7 + c) % 101)));
  }
  return wb;
}

void evaluate(benchmark::State& state, const model::Workbook& wb, const char* formula) {
  for (auto _ : state) {
    // The formula is placed at column index 20, clear of the data, which is at most ten columns
    // wide. It is passed as text, so reading it is part of the time.
    Value v = calc::evaluate_formula_text(wb, 0, 0, 20, formula);
    benchmark::DoNotOptimize(v);
  }
}

void BM_Map(benchmark::State& state) {
  static const model::Workbook wb = data_sheet(100'000, 1);
  evaluate(state, wb, "MAP(A1:A100000,LAMBDA(x,x*2+1))");
  state.SetLabel("100,000 cells");
}
BENCHMARK(BM_Map)->Unit(benchmark::kMillisecond);

void BM_Reduce(benchmark::State& state) {
  static const model::Workbook wb = data_sheet(100'000, 1);
  // Each call needs the sum returned by the one before, so the 100,000 calls form one chain,
  // unlike those of MAP.
  evaluate(state, wb, "REDUCE(0,A1:A100000,LAMBDA(a,x,a+x))");
  state.SetLabel("100,000 cells");
}
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);

void BM_ByRow(benchmark::State& state) {
  static const model::Workbook wb = data_sheet(100'000, 10);
  // One lambda call for each row, with ten cells in each. The range must match the size given to
  // data_sheet.
  evaluate(state, wb, "BYROW(A1:J100000,LAMBDA(r,SUM(r)))");
  state.SetLabel("100,000 x 10");
}
BENCHMARK(BM_ByRow)->Unit(benchmark::kMillisecond);

void BM_SequenceSpilled(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A new book each time, so that the array really has to be spilled. It is destroyed at the end
    // of the loop body, with the timer running, so freeing the spilled cells is counted too.
    model::Workbook wb = model::new_workbook();
    put_formula(*model::sheet_mut(wb, 0), 0, 0, "SEQUENCE(10000,1000)");
    calc::CalcState calc;
    state.ResumeTiming();
    calc::recalculate_all(calc, wb);
    benchmark::DoNotOptimize(calc.evaluated_count);
  }
  state.SetLabel("10,000,000 cells spilled");
}
BENCHMARK(BM_SequenceSpilled)->Unit(benchmark::kMillisecond)->Iterations(1);

// The date sheet of dynamic_date_vs_peers.sh: 20,000 rows of eight date formulas over a start date
// in column A and a day count in column B.
const char* const DATE_FORMULAS[] = {
    "YEAR(A{r})+MONTH(A{r})+DAY(A{r})", "WEEKDAY(A{r},2)",     "WEEKNUM(A{r})",          "EOMONTH(A{r},B{r})",
    "NETWORKDAYS(A{r},A{r}+B{r})",       "WORKDAY(A{r},B{r})", "YEARFRAC(A{r},A{r}+B{r},1)", "DATEDIF(A{r},A{r}+B{r},\"md\")"};
constexpr std::uint32_t DATE_ROWS = 20'000;

std::string with_row(std::string text, std::uint32_t row) {
  const std::string r = std::to_string(row);
  // The search goes on from the digits just put in, which cannot contain the mark, so the loop
  // ends. For row 3, "EOMONTH(A{r},B{r})" becomes "EOMONTH(A3,B3)".
  for (std::size_t at = text.find("{r}"); at != std::string::npos; at = text.find("{r}", at)) text.replace(at, 3, r);
  return text;
}

void BM_DateSheet(benchmark::State& state) {
  model::Workbook base = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(base, 0);
  for (std::uint32_t r = 0; r < DATE_ROWS; ++r) {
    // Start dates repeat only after 9,000 rows, as 37 and 9000 share no factor. The day counts in
    // B run from 0 to 399, so empty spans occur too.
    model::set_cell_value(sheet, r, 0, Value::number(double(40'000 + (r * 37) % 9000)));
    model::set_cell_value(sheet, r, 1, Value::number(double(r % 400)));
    // The formulas fill columns C to J. The limit 8 must match the length of DATE_FORMULAS, and r
    // + 1 turns the index into the row number used in the text.
    for (std::uint32_t k = 0; k < 8; ++k) put_formula(sheet, r, 2 + k, with_row(DATE_FORMULAS[k], r + 1));
  }
  for (auto _ : state) {
    state.PauseTiming();
    // Recalculating a fresh copy with a fresh state makes every iteration start from formulas not
    // yet evaluated, with base left untouched.
    model::Workbook wb = base;
    calc::CalcState calc;
    state.ResumeTiming();
    calc::recalculate_all(calc, wb);
    benchmark::DoNotOptimize(calc.evaluated_count);
  }
  state.SetLabel("160,000 date formulas");
}
BENCHMARK(BM_DateSheet)->Unit(benchmark::kMillisecond);

}  // namespace
