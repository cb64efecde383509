// XMATCH, XLOOKUP, VLOOKUP and MATCH over a million candidates (linear exact, reverse, next smaller,
// binary and wildcard searches), and the refusal of a hostile element-wise broadcast: a million rows against a
// million columns must give #NUM! within 100 ms without allocating the result.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "calc/operators.hpp"
#include "core/value.hpp"
#include "functions/registry.hpp"
#include "bench/function_bench_support.hpp"

// Every allocation of this program is counted, so that a benchmark can tell how many bytes one call
// asked for. (GCC warns about the replaced pair as if malloc and delete were mixed; they are not.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {

using quorvel::bench::BenchContext;
using quorvel::bench::column;
using quorvel::bench::row;
std::atomic<std::uint64_t> allocated_bytes{0};
}  // namespace

void* operator new(std::size_t size) {
  allocated_bytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using quorvel::core::Value;
using quorvel::functions::EvalArg;

constexpr std::uint64_t ROWS = 1'000'000;

// Sorted numbers 0, 2, 4, ... and texts "item0000000", "item0000001", ...
const Value& sorted_numbers() {
  static const Value v = [] {
    std::vector<Value> cells;
    cells.reserve(ROWS);
    for (std::uint64_t i = 0; i < ROWS; ++i) cells.push_back(Value::number(2.0 * double(i)));
    return column(std::move(cells));
  }();
  return v;
}

const Value& texts() {
  static const Value v = [] {
    std::vector<Value> cells;
    cells.reserve(ROWS);
    for (std::uint64_t i = 0; i < ROWS; ++i) {
      std::string t = std::to_string(i);
      cells.push_back(quorvel::core::text_value("item" + std::string(7 - t.size(), '0') + t));
    }
    return column(std::move(cells));
  }();
  return v;
}

void run(benchmark::State& state, const char* name, std::vector<EvalArg> args) {
  const auto* def = quorvel::functions::find_function(name);
  if (def == nullptr) {
    state.SkipWithError("function not registered");
    return;
  }
  BenchContext ctx;
  for (auto _ : state) {
    Value v = quorvel::functions::call_function(*def, args, ctx);
    if (v.is_error()) state.SkipWithError("the search found nothing");
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(ROWS));
}

Value number(double x) { return Value::number(x); }

// The key sits at the end of the list: a full scan.
void BM_XmatchExactLast(benchmark::State& state) {
  run(state, "XMATCH", {{number(2.0 * double(ROWS - 1)), false}, {sorted_numbers(), true}});
}
BENCHMARK(BM_XmatchExactLast)->Unit(benchmark::kMillisecond);

void BM_XmatchReverseFirst(benchmark::State& state) {
  run(state, "XMATCH", {{number(0), false}, {sorted_numbers(), true}, {number(0), false}, {number(-1), false}});
}
BENCHMARK(BM_XmatchReverseFirst)->Unit(benchmark::kMillisecond);

// No exact match: the exact pass and then the next-smaller pass both walk the whole list.
void BM_XmatchNextSmaller(benchmark::State& state) {
  run(state, "XMATCH", {{number(1'000'001), false}, {sorted_numbers(), true}, {number(-1), false}});
}
BENCHMARK(BM_XmatchNextSmaller)->Unit(benchmark::kMillisecond);

void BM_XmatchBinary(benchmark::State& state) {
  run(state, "XMATCH", {{number(1'000'001), false}, {sorted_numbers(), true}, {number(-1), false}, {number(2), false}});
}
BENCHMARK(BM_XmatchBinary)->Unit(benchmark::kMicrosecond);

void BM_XlookupWildcard(benchmark::State& state) {
  run(state, "XLOOKUP",
      {{quorvel::core::text_value("item09999?9"), false},
       {texts(), true},
       {sorted_numbers(), true},
       {Value(), false},
       {number(2), false}});
}
BENCHMARK(BM_XlookupWildcard)->Unit(benchmark::kMillisecond);

void BM_XlookupText(benchmark::State& state) {
  run(state, "XLOOKUP", {{quorvel::core::text_value("ITEM0999999"), false}, {texts(), true}, {sorted_numbers(), true}});
}
BENCHMARK(BM_XlookupText)->Unit(benchmark::kMillisecond);

// A table of a million rows and two columns: sorted numbers beside texts.
const Value& table() {
  static const Value v = [] {
    auto a = std::make_shared<quorvel::core::Array>();
    a->rows = ROWS;
    a->cols = 2;
    a->data.reserve(2 * ROWS);
    const auto& keys = sorted_numbers().as_array().data;
    const auto& names = texts().as_array().data;
    for (std::uint64_t i = 0; i < ROWS; ++i) {
      a->data.push_back(keys[i]);
      a->data.push_back(names[i]);
    }
    return Value::array(std::move(a));
  }();
  return v;
}

// The first column is searched in place, without copying it.
void BM_VlookupApproximate(benchmark::State& state) {
  run(state, "VLOOKUP", {{number(1'000'001), false}, {table(), true}, {number(2), false}});
}
BENCHMARK(BM_VlookupApproximate)->Unit(benchmark::kMicrosecond);

void BM_VlookupExactLast(benchmark::State& state) {
  run(state, "VLOOKUP",
      {{number(2.0 * double(ROWS - 1)), false}, {table(), true}, {number(2), false}, {Value::boolean(false), false}});
}
BENCHMARK(BM_VlookupExactLast)->Unit(benchmark::kMillisecond);

void BM_MatchApproximate(benchmark::State& state) {
  run(state, "MATCH", {{number(1'000'001), false}, {sorted_numbers(), true}});
}
BENCHMARK(BM_MatchApproximate)->Unit(benchmark::kMicrosecond);

// A million rows against a million columns, element by element (POWER lifts both arguments) and
// through an operator: #NUM! before the 10^12-cell result is allocated. The counter is the bytes
// allocated per call; the run fails when the answer is not #NUM! or a call allocates more than
// 4 KiB.
template <class Call>
void hostile_broadcast(benchmark::State& state, Call call) {
  static const Value tall = column(std::vector<Value>(ROWS, Value::number(1)));
  static const Value wide = row(std::vector<Value>(ROWS, Value::number(2)));
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const std::uint64_t before = allocated_bytes.load(std::memory_order_relaxed);
    Value r = call(tall, wide);
    bytes += allocated_bytes.load(std::memory_order_relaxed) - before;
    if (!r.is_error() || r.as_error() != quorvel::core::ErrorKind::Num) {
      state.SkipWithError("broadcast was not refused");
    }
    benchmark::DoNotOptimize(r);
  }
  const double per_call = state.iterations() > 0 ? double(bytes) / double(state.iterations()) : 0;
  state.counters["bytes_allocated"] = per_call;
  if (per_call > 4096) state.SkipWithError("the refusal allocated memory");
}

void BM_HostileBroadcastPower(benchmark::State& state) {
  const auto* power = quorvel::functions::find_function("POWER");
  BenchContext ctx;
  hostile_broadcast(state, [&](const Value& a, const Value& b) {
    const std::vector<EvalArg> args{{a, false}, {b, false}};
    return quorvel::functions::call_function(*power, args, ctx);
  });
}
BENCHMARK(BM_HostileBroadcastPower)->Unit(benchmark::kMicrosecond);

void BM_HostileBroadcastOperator(benchmark::State& state) {
  hostile_broadcast(state, [](const Value& a, const Value& b) {
    return quorvel::calc::apply_binary(quorvel::formula::BinaryOp::Pow, a, b, false);
  });
}
BENCHMARK(BM_HostileBroadcastOperator)->Unit(benchmark::kMicrosecond);

}  // namespace
