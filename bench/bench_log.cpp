// The logger's two costs: a record the filter refuses (target: at most 2 ns, one comparison before
// anything is formatted) and a record accepted and written to the log file (at most 2 us).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/log.hpp"

namespace {

using quorvel::core::LogLevel;

void install_default_logger() {
  ::unsetenv(quorvel::core::LOG_FILTER_VARIABLE);
  quorvel::core::init_logging();  // "warn,quorvel*=info": the process-wide maximum is info
}

// A debug record with the default filter: refused by the process-wide maximum level.
void bm_log_refused(benchmark::State& state) {
  install_default_logger();
  int built = 0;
  for (auto _ : state) {
    QUORVEL_LOG_DEBUG("quorvel::print", (++built, std::string("never built")));
    benchmark::ClobberMemory();
  }
  if (built != 0) state.SkipWithError("a refused record was formatted");
}
BENCHMARK(bm_log_refused);

// An info record of a target outside the program: under the maximum level, refused by the filter's
// directive scan.
void bm_log_refused_by_directive(benchmark::State& state) {
  install_default_logger();
  for (auto _ : state) {
    QUORVEL_LOG_INFO("engine::paste", "refused");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(bm_log_refused_by_directive);

// An accepted record: time, thread name, formatting and one write to the open log file (standard
// error is not echoed here, so the terminal's speed does not count).
void bm_log_written_to_file(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorvel-bench-log-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    quorvel::core::LogState log(quorvel::core::parse_log_filter(""), /*echo=*/false);
    if (!log.open_file(folder).ok()) state.SkipWithError("no log file");
    const std::string message = "opened C:/Users/someone/Documents/Quarterly report.xlsx in 42 ms";
    std::size_t records = 0;
    for (auto _ : state) {
      log.write_record(LogLevel::Info, "quorvel::file", message);
      // Stay far below the 16 MiB cap, where writing stops.
      if (++records == 100'000) {
        state.PauseTiming();
        records = 0;
        if (!log.open_file(folder).ok()) state.SkipWithError("no log file");
        state.ResumeTiming();
      }
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(bm_log_written_to_file);

// The floor under the accepted record: one write call of a line of the same length to a file.
void bm_write_call_alone(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "quorvel-bench-write-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = folder + "/plain.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string line(130, 'x');
  std::size_t records = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    if (++records == 100'000) {
      state.PauseTiming();
      records = 0;
      ::ftruncate(fd, 0);
      ::lseek(fd, 0, SEEK_SET);
      state.ResumeTiming();
    }
  }
  ::close(fd);
  std::filesystem::remove_all(folder);
}
BENCHMARK(bm_write_call_alone);

}  // namespace
