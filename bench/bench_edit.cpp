// Cell editing on larger blocks: pasting a copied block, reading the clipboard's HTML flavour,
// writing a range as tab-separated text, filling a range with one entry, and Replace All.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/cmd/edit/html_clipboard.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "engine/range_text.hpp"
#include "engine/selection_ops.hpp"

namespace {

namespace engine = quorvel::engine;
using engine::Json;

// A book whose A1:J10000 holds numbers and whose K column holds =A{r}*2.
engine::Engine filled_engine() {
  engine::Engine e;
  engine::open_blank_book(e);
  Json rows = Json::array();
  for (int r = 0; r < 10'000; ++r) {
    Json row = Json::array();
    for (int c = 0; c < 10; ++c) row.push_back(r * 10 + c);
    row.push_back("=A" + std::to_string(r + 1) + "*2");
    rows.push_back(std::move(row));
  }
  (void)engine::run_command(e, "range.setValues", Json{{"range", "A1"}, {"values", std::move(rows)}});
  return e;
}

void BM_PasteBlock(benchmark::State& state) {
  engine::Engine e = filled_engine();
  (void)engine::run_command(e, "edit.copy", Json{{"range", "A1:K10000"}});
  for (auto _ : state) {
    auto r = engine::run_command(e, "edit.pasteSpecial", Json{{"at", "M1"}});
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 110'000);
}
BENCHMARK(BM_PasteBlock)->Unit(benchmark::kMillisecond);

void BM_RangeToTsv(benchmark::State& state) {
  engine::Engine e = filled_engine();
  const auto& wb = *e.books[0].model;
  const quorvel::core::RangeRef range{{0, 0}, {9'999, 10}};
  for (auto _ : state) benchmark::DoNotOptimize(engine::range_to_tsv(wb, 0, range));
  state.SetItemsProcessed(state.iterations() * 110'000);
}
BENCHMARK(BM_RangeToTsv)->Unit(benchmark::kMillisecond);

void BM_ParseHtmlTable(benchmark::State& state) {
  std::string html = "<style>.n{text-align:right}</style><table>";
  for (int r = 0; r < 10'000; ++r) {
    html += "<tr>";
    for (int c = 0; c < 10; ++c) html += "<td class=n x:num=\"" + std::to_string(r * c) + ".5\">1,234.50</td>";
    html += "</tr>";
  }
  html += "</table>";
  for (auto _ : state) benchmark::DoNotOptimize(engine::parse_html_clipboard(html));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(html.size()));
}
BENCHMARK(BM_ParseHtmlTable)->Unit(benchmark::kMillisecond);

void BM_FillRange(benchmark::State& state) {
  engine::Engine e;
  engine::open_blank_book(e);
  for (auto _ : state) {
    auto r = engine::run_command(e, "range.fill", Json{{"range", "A1:J10000"}, {"input", "entry"}});
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_FillRange)->Unit(benchmark::kMillisecond);

// A selection grown row by row down a sheet of N merged areas, each two cells of a row (A1:B1,
// A2:B2, ...): each step grows the range over the next area. Goal: a step in well under a
// millisecond at 100,000 areas.
void BM_SelectionGrownOverMergedRows(benchmark::State& state) {
  quorvel::model::Sheet sheet;
  const auto n = std::uint32_t(state.range(0));
  for (std::uint32_t r = 0; r < n; ++r) sheet.merges.push_back(quorvel::core::RangeRef{{r, 0}, {r, 1}});
  std::uint32_t row = 0;
  for (auto _ : state) {
    std::vector<quorvel::core::RangeRef> selection = {quorvel::core::RangeRef{{0, 0}, {row, 0}}};
    engine::expand_to_merges(selection, sheet);
    benchmark::DoNotOptimize(selection);
    row = (row + 1) % n;
  }
}
BENCHMARK(BM_SelectionGrownOverMergedRows)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// One cell's selection grown over a ladder of N areas down two columns, each reached only through
// the one before, listed last first. Goal: linear in the areas (100,000 in well under a second).
void BM_SelectionGrownOverLadder(benchmark::State& state) {
  quorvel::model::Sheet sheet;
  const auto n = std::uint32_t(state.range(0));
  for (std::uint32_t k = 0; k < n; ++k) sheet.merges.push_back(quorvel::core::RangeRef{{k, k % 2}, {k + 1, k % 2}});
  std::reverse(sheet.merges.begin(), sheet.merges.end());
  for (auto _ : state) {
    std::vector<quorvel::core::RangeRef> selection = {quorvel::core::RangeRef{{0, 0}, {0, 1}}};
    engine::expand_to_merges(selection, sheet);
    benchmark::DoNotOptimize(selection);
  }
}
BENCHMARK(BM_SelectionGrownOverLadder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Replace All over A1:J10000, half dates with times (typed "1/15/2026 13:30") and half decimals,
// each cell searched by the text that enters it: a search that matches nothing (the walk alone), and
// one that moves every date a year, back and forth.
void BM_ReplaceOverDatesAndDecimals(benchmark::State& state) {
  engine::Engine e;
  engine::open_blank_book(e);
  Json rows = Json::array();
  for (int r = 0; r < 10'000; ++r) {
    Json row = Json::array();
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) row.push_back(std::to_string(1 + r % 12) + "/" + std::to_string(1 + c) + "/2026 13:30");
      else row.push_back(r * 10 + c + 0.25);
    }
    rows.push_back(std::move(row));
  }
  (void)engine::run_command(e, "range.setValues", Json{{"range", "A1"}, {"values", std::move(rows)}});
  const bool matching = state.range(0) != 0;
  bool forward = true;
  for (auto _ : state) {
    Json params = matching ? Json{{"what", forward ? "2026" : "2027"}, {"with", forward ? "2027" : "2026"}}
                           : Json{{"what", "zzz"}, {"with", "y"}};
    forward = !forward;
    auto r = engine::run_command(e, "edit.replace", params);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ReplaceOverDatesAndDecimals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
