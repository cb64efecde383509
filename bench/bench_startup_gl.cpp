// The program's start-up under an Xvfb of its own with Mesa's software renderer (llvmpipe): the real
// OmbriskLocal of this build is started on a blank workbook with QUORVEL_PROFILE set, and the time
// from starting it to the line it writes once its first frame with the window's content is on
// screen is the counter "first_frame_ms" (target <= 500 ms), the median of the runs. The label is
// the program's own account of the last run's stages, in milliseconds.
//
// With QUORVEL_FORMULAS_BOOK naming the formula workbook of gen_workbooks.py, the second benchmark
// starts the program on that file: "window_open_ms" is the time to its first frame showing the cells,
// "headless_open_ms" the engine's own open of the same file in this process (file.open, as
// quorvel-run does it), and "ratio" the first over the second (target <= 1.5). Each iteration
// times one of each, so that both medians are taken under the same load.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"

extern char** environ;

namespace {

constexpr std::string_view FIRST_FRAME = "startup: first frame shown after ";

struct Start {
  double wall_ms = -1;
  std::string line;
};

// Starts the program, waits (at most 60 s) for its start-up line on standard error, then ends it.
Start start_once(const std::string& profile, const std::string& file = {}) {
  Start out;
  int fds[2];
  if (pipe(fds) != 0) return out;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.push_back("QUORVEL_PROFILE=1");
  env_text.push_back("QUORVEL_NO_PREFS=1");
  env_text.push_back("QUORVEL_LOCAL_PROFILE_DIR=" + profile);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = QUORVEL_PROGRAM;
  std::string file_arg = file;
  char* argv[] = {program.data(), file.empty() ? nullptr : file_arg.data(), nullptr};
  pid_t pid = -1;
  const auto t0 = std::chrono::steady_clock::now();
  const bool started = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data()) == 0;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string text;
  auto line_done = [&] {
    const std::size_t at = text.find(FIRST_FRAME);
    return at != std::string::npos && text.find('\n', at) != std::string::npos;
  };
  pollfd p{fds[0], POLLIN, 0};
  while (started && !line_done() && poll(&p, 1, 60'000) > 0) {
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (line_done()) {
    const std::size_t at = text.find(FIRST_FRAME);
    out.wall_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    out.line = text.substr(at, text.find('\n', at) - at);
  }
  close(fds[0]);
  if (started) {
    // A window that has not ended 5 s after the request is ended outright, so that the run goes on.
    kill(pid, SIGTERM);
    const auto asked = std::chrono::steady_clock::now();
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(5)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        break;
      }
      usleep(10'000);
    }
  }
  return out;
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::filesystem::path profile_dir() {
  return std::filesystem::temp_directory_path() / ("quorvel-bench-startup-" + std::to_string(getpid()));
}

// The display of this run's own Xvfb, with Mesa's software renderer.
bool use_xvfb(const quorvel::ui::test_support::Xvfb& x, benchmark::State& state) {
  if (x.display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return false;
  }
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  unsetenv("QUORVEL_GRAPHICS");
  return true;
}

void BM_StartupFirstFrameGl(benchmark::State& state) {
  quorvel::ui::test_support::Xvfb x("1600x1000x24");
  if (!use_xvfb(x, state)) return;
  const std::filesystem::path profile = profile_dir();
  std::vector<double> times;
  std::string last;
  start_once(profile.string());  // the system's file caches warm, as after any earlier start
  for (auto _ : state) {
    const Start s = start_once(profile.string());
    if (s.wall_ms < 0) {
      state.SkipWithError("the program wrote no start-up line");
      break;
    }
    times.push_back(s.wall_ms);
    last = s.line;
  }
  std::filesystem::remove_all(profile);
  if (times.empty()) return;
  state.counters["first_frame_ms"] = median(times);
  state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
  state.SetLabel(last.substr(FIRST_FRAME.size() - 1));
}
BENCHMARK(BM_StartupFirstFrameGl)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_StartupOpenFormulasGl(benchmark::State& state) {
  const char* book = std::getenv("QUORVEL_FORMULAS_BOOK");
  if (!book) {
    state.SkipWithError("QUORVEL_FORMULAS_BOOK is not set");
    return;
  }
  // One headless open of the file, the engine's end included; its time in milliseconds, or -1 when
  // it does not open. The first, untimed, warms this process as the window's first start warms the
  // system's caches.
  auto open_headless = [book] {
    const auto t0 = std::chrono::steady_clock::now();
    {
      quorvel::engine::Engine engine;
      if (!quorvel::engine::run_command(engine, "file.open", nlohmann::json{{"path", book}}).ok()) return -1.0;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  quorvel::ui::test_support::Xvfb x("1600x1000x24");
  if (!use_xvfb(x, state)) return;
  const std::filesystem::path profile = profile_dir();
  std::vector<double> times, headless;
  std::string last;
  if (open_headless() < 0) {
    state.SkipWithError("the workbook does not open");
    return;
  }
  start_once(profile.string(), book);
  for (auto _ : state) {
    headless.push_back(open_headless());
    const Start s = start_once(profile.string(), book);
    if (s.wall_ms < 0) {
      state.SkipWithError("the program wrote no start-up line");
      break;
    }
    times.push_back(s.wall_ms);
    last = s.line;
  }
  std::filesystem::remove_all(profile);
  if (times.empty()) return;
  state.counters["window_open_ms"] = median(times);
  state.counters["worst_ms"] = *std::max_element(times.begin(), times.end());
  state.counters["headless_open_ms"] = median(headless);
  state.counters["ratio"] = median(times) / median(headless);
  state.SetLabel(last.substr(FIRST_FRAME.size() - 1));
}
BENCHMARK(BM_StartupOpenFormulasGl)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
