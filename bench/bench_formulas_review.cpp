// The formulas and review commands at scale: renaming a defined name used by 1,000,000 formulas (the
// rewrite and its full recalculation), Error Checking over those formulas, and a protection password
// hashed and checked.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "model/formula.hpp"
#include "model/password_hash.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

namespace engine = quorvel::engine;
namespace model = quorvel::model;
using Json = nlohmann::json;

constexpr std::uint32_t FORMULA_ROWS = 1'000'000;

// One sheet: A1:A1000000 numbers, B1:B1000000 =A1*Rate (every hundredth =1/0*Rate, an error).
engine::Engine* formula_engine() {
  static engine::Engine* e = [] {
    auto* out = new engine::Engine();  // NOLINT: lives for the process
    engine::open_blank_book(*out);
    engine::OpenWorkbook& book = out->books[out->active];
    model::Workbook wb = *book.model;
    wb.names = std::vector<model::DefinedName>{{"Rate", std::nullopt, "2", "", false}};
    model::Sheet* sheet = model::sheet_mut(wb, 0);
    const auto plain = model::share_formula(model::formula_from_text("A1*Rate"));
    const auto failing = model::share_formula(model::formula_from_text("1/0*Rate"));
    for (std::uint32_t r = 0; r < FORMULA_ROWS; ++r) {
      model::Cell n;
      n.value = quorvel::core::Value::number(r);
      model::set_cell(*sheet, r, 0, n);
      model::Cell f;
      f.formula = r % 100 == 99 ? failing : plain;
      model::set_cell(*sheet, r, 1, f);
    }
    quorvel::calc::recalculate_all(book.calc, wb);
    book.model = std::make_shared<const model::Workbook>(std::move(wb));
    return out;
  }();
  return e;
}

void BM_DefineNameRenameOverAMillionFormulas(benchmark::State& state) {
  engine::Engine* e = formula_engine();
  bool flip = false;
  for (auto _ : state) {
    const char* from = flip ? "Growth" : "Rate";
    const char* to = flip ? "Rate" : "Growth";
    auto r = engine::run_command(*e, "formulas.defineName", Json{{"name", to}, {"oldName", from}, {"refersTo", "=2"}});
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    flip = !flip;
  }
}
BENCHMARK(BM_DefineNameRenameOverAMillionFormulas)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ErrorCheckingOverAMillionFormulas(benchmark::State& state) {
  engine::Engine* e = formula_engine();
  for (auto _ : state) {
    auto r = engine::run_command(*e, "formulas.errorChecking", Json::object());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ErrorCheckingOverAMillionFormulas)->Unit(benchmark::kMillisecond);

void BM_HashNewPassword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(model::hash_new_password("correct horse"));
}
BENCHMARK(BM_HashNewPassword)->Unit(benchmark::kMillisecond);

void BM_VerifySpinTenMillion(benchmark::State& state) {
  const model::Bytes salt = model::random_salt();
  const model::PasswordHash stored{model::PasswordHash::Iterated{
      "SHA-512",
      model::base64_encode(model::iterated_hash(model::DigestAlgorithm::Sha512, "pw", salt, model::MAX_SPIN_COUNT)),
      model::base64_encode(salt), model::MAX_SPIN_COUNT}};
  for (auto _ : state) benchmark::DoNotOptimize(model::verify_password_hash("pw", stored));
}
BENCHMARK(BM_VerifySpinTenMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
