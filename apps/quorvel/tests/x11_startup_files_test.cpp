// The files named on the command line, with the program's start-up run in this process under the
// tests' Xvfb and a control channel of the test's own: they open in their order while the window is
// made, one that does not open is told in a message box, and the window comes up either way.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/quorvel/startup.hpp"
#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"
#include "ui/control.hpp"
#include "ui/ui_app.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_startup_files_test {
namespace {

using engine::Json;

// The window's answer to one request, or an object with "error" when none came within a minute
// or the window ended first.
Json ask(ui::ControlChannel& channel, const std::atomic<bool>& ended, std::string method) {
  auto slot = std::make_shared<ui::ControlReplySlot>();
  channel.push({slot, std::move(method), Json::object()});
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until && !ended) {
    {
      std::lock_guard<std::mutex> g(slot->lock);
      if (!slot->replies.empty()) return slot->replies.front();
    }
    std::this_thread::sleep_for(5ms);
  }
  std::lock_guard<std::mutex> g(slot->lock);
  slot->closed = true;
  return Json{{"error", ended ? "the window ended" : "no reply within a minute"}};
}

// Waits, allocating nothing (the window system's start may fork meanwhile), until the window has
// made its frame driver, which then wakes for the channel; false when the program ended first.
bool wait_for_window(ui::ControlChannel& channel, const std::atomic<bool>& ended) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until && !ended) {
    {
      std::lock_guard<std::mutex> g(channel.lock);
      if (channel.wake != nullptr) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

struct WindowRun {
  int status = -1;
  Json inspect;  // ui.inspect at the first frames
};

// The program's start-up on the arguments, to its window; its state then, and its exit after
// app.quit.
WindowRun run_in_this_process(const std::vector<std::string>& args) {
  auto channel = std::make_shared<ui::ControlChannel>();
  std::atomic<bool> ended{false};
  WindowRun run;
  std::thread asker([&] {
    if (!wait_for_window(*channel, ended)) return;
    run.inspect = ask(*channel, ended, "ui.inspect");
    ask(*channel, ended, "app.quit");
  });
  run.status = run_app(args, channel, true);
  ended = true;
  asker.join();
  return run;
}

// run_in_this_process in a child process, as the program runs: the window system's libraries keep
// what they allocate until the process ends (no leak report then), and no start-up is left over for
// the next run. A child that has not answered within 90 s is ended.
WindowRun run_window(const std::vector<std::string>& args) {
  WindowRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const WindowRun mine = run_in_this_process(args);
    const std::string text = Json{{"status", mine.status}, {"inspect", mine.inspect}}.dump();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  pollfd p{fds[0], POLLIN, 0};
  while (pid > 0 && ::poll(&p, 1, 90'000) > 0) {
    char buffer[4096];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, std::size_t(n));
  }
  ::close(fds[0]);
  if (pid > 0) {
    if (text.empty()) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  const Json answer = Json::parse(text, nullptr, false);
  if (answer.is_object()) {
    run.status = answer.value("status", -1);
    run.inspect = answer.value("inspect", Json());
  }
  return run;
}

std::vector<std::string> document_titles(const Json& ui) {
  std::vector<std::string> titles;
  for (const Json& d : ui["documents"]) titles.push_back(d.value("title", ""));
  return titles;
}

// The names of the recent files, the newest first.
std::vector<std::string> recent_names(const Json& ui) {
  std::vector<std::string> names;
  for (const Json& path : ui["ui"]["recent"]) names.push_back(fs::path(path.get<std::string>()).filename().string());
  return names;
}

TEST(StartupFilesWindow, OpenInTheirOrderAndTellWhatDidNotOpen) {
  testing_x11::display();
  const fs::path dir = testing_x11::make_work_dir("startup-files");
  fs::copy_file("tests/fixtures/keys_fixture.xlsx", dir / "first.xlsx");
  fs::copy_file("tests/fixtures/data_fixture.xlsx", dir / "second.xlsx");
  const std::string missing = (dir / "missing.xlsx").string();
  ::setenv("QUORVEL_LOCAL_PROFILE_DIR", (dir / "profile").c_str(), 1);
  ::setenv("QUORVEL_NO_PREFS", "1", 1);
  ::unsetenv("QUORVEL_GRAPHICS");

  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> documents;  // the window's books, in order
    std::size_t active;
    std::vector<std::string> recent;
    bool message;  // the reason a missing file did not open is on screen
  };
  const std::vector<Case> cases = {
      {{(dir / "first.xlsx").string(), (dir / "second.xlsx").string()},
       {"first.xlsx", "second.xlsx"}, 1, {"second.xlsx", "first.xlsx"}, false},
      {{(dir / "second.xlsx").string(), (dir / "first.xlsx").string()},
       {"second.xlsx", "first.xlsx"}, 1, {"first.xlsx", "second.xlsx"}, false},
      {{missing}, {"Book1"}, 0, {}, true},
      {{missing, (dir / "first.xlsx").string()}, {"first.xlsx"}, 0, {"first.xlsx"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.files));
    const WindowRun run = run_window(c.files);
    EXPECT_EQ(run.status, 0);
    ASSERT_TRUE(run.inspect.contains("result")) << run.inspect.dump();
    const Json& ui = run.inspect["result"];
    EXPECT_EQ(ui["window"], Json::array({1440.0, 900.0}));
    EXPECT_EQ(document_titles(ui), c.documents);
    EXPECT_EQ(ui["activeDocument"], c.active);
    EXPECT_EQ(recent_names(ui), c.recent);
    if (c.message) {
      ASSERT_TRUE(ui["message"].is_object()) << ui.dump();
      // The reason names the file that did not open.
      EXPECT_TRUE(ui["message"]["text"].get<std::string>().ends_with("missing.xlsx: No such file or directory"))
          << ui["message"].dump();
    } else {
      EXPECT_TRUE(ui["message"].is_null()) << ui["message"].dump();
    }
  }
  ::unsetenv("QUORVEL_LOCAL_PROFILE_DIR");
  ::unsetenv("QUORVEL_NO_PREFS");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::app::x11_startup_files_test
