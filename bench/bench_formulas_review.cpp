// The formulas and review commands at scale: renaming a defined name used by 1,000,000 formulas (the
// rewrite and its full recalculation), Error Checking over those formulas, a protection password
// hashed and checked, and spelling: the system word list read, a check of 100,000 text cells and one
// word's suggestions.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "core/value.hpp"
#include "engine/cmd/spelling/spell_checker.hpp"
#include "engine/cmd/spelling/word_list.hpp"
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

// The whole read of the system word list: the file, its lines and the set.
void BM_LoadWordList(benchmark::State& state) {
  for (auto _ : state) {
    const engine::spelling::WordList list = engine::spelling::load_word_list(engine::spelling::system_word_source());
    if (list.empty()) state.SkipWithError("no word list under /usr/share/dict");
    benchmark::DoNotOptimize(list.size());
  }
}
BENCHMARK(BM_LoadWordList)->Unit(benchmark::kMillisecond);

constexpr std::uint32_t TEXT_CELLS = 100'000;

// One sheet of 100,000 text cells, a short phrase each; every thousandth holds a misspelled word, so
// the check runs to the end and makes 100 suggestion lists.
engine::Engine* text_engine() {
  static engine::Engine* e = [] {
    auto* out = new engine::Engine();  // NOLINT: lives for the process
    engine::open_blank_book(*out);
    engine::OpenWorkbook& book = out->books[out->active];
    model::Workbook wb = *book.model;
    model::Sheet* sheet = model::sheet_mut(wb, 0);
    const char* phrases[] = {"Quarterly sales for the northern region", "Invoices received in March",
                             "Shipping costs, don't forget the boxes", "Notes on the cities we visited"};
    for (std::uint32_t r = 0; r < TEXT_CELLS; ++r) {
      model::Cell c;
      c.value = r % 1000 == 999 ? quorvel::core::text_value("Invoices recieved in March")
                                : quorvel::core::text_value(phrases[r % 4]);
      model::set_cell(*sheet, r, 0, c);
    }
    book.model = std::make_shared<const model::Workbook>(std::move(wb));
    return out;
  }();
  return e;
}

void BM_SpellingOverHundredThousandTextCells(benchmark::State& state) {
  engine::Engine* e = text_engine();
  if (engine::spelling::word_list().empty()) state.SkipWithError("no word list under /usr/share/dict");
  for (auto _ : state) {
    auto r = engine::run_command(*e, "review.spelling", Json::object());
    if (!r.ok()) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SpellingOverHundredThousandTextCells)->Unit(benchmark::kMillisecond);

// One suggestion list: every candidate one edit from a twelve-letter word looked up.
void BM_SuggestCorrections(benchmark::State& state) {
  const engine::spelling::WordList& list = engine::spelling::word_list();
  if (list.empty()) state.SkipWithError("no word list under /usr/share/dict");
  for (auto _ : state) benchmark::DoNotOptimize(engine::spelling::suggest_corrections(list, "Accomodation"));
}
BENCHMARK(BM_SuggestCorrections)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
