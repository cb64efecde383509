#pragma once
// The loop of the command benchmarks that time one command on a book: each iteration runs it and
// undoes it outside the timing, so every run starts from the same book.

#include <string>

#include <benchmark/benchmark.h>

#include "engine/dispatch.hpp"
#include "engine/json.hpp"

namespace quorvel::bench {

inline void run_then_undo(benchmark::State& state, engine::Engine& e, const std::string& id,
                          const engine::Json& params) {
  for (auto _ : state) {
    auto r = engine::run_command(e, id, params);
    if (!r.ok()) {
      state.SkipWithError(r.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    (void)engine::run_command(e, "edit.undo", engine::Json::object());
    state.ResumeTiming();
  }
}

}  // namespace quorvel::bench
