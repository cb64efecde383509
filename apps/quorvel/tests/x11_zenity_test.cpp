// The real zenity under the tests' Xvfb: a dialog cancelled with the Escape key gives no path.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "apps/quorvel/file_dialogs.hpp"
#include "plenk-libs/ui/child_process.hpp"
#include "xvfb.hpp"

namespace quorvel::app {
namespace {

using namespace std::chrono_literals;

plenk::ChildResult xdotool(std::vector<std::string> args) {
  plenk::ChildRun run;
  run.argv = {"/usr/bin/xdotool"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.time_limit_seconds = 20;
  return plenk::run_child(run);
}

TEST(RealZenity, EscapeCancelsTheOpenDialog) {
  ASSERT_FALSE(testing_x11::display().empty());
  std::atomic<bool> done{false};
  std::atomic<bool> seen{false};
  std::thread presser([&] {
    // Wait for the dialog's window, give it the focus and press Escape until the dialog is gone.
    for (int i = 0; i < 600 && !done; ++i) {
      const auto found = xdotool({"search", "--onlyvisible", "--class", "zenity"});
      if (found.exit_status == 0 && !found.out.empty()) {
        seen = true;
        const std::string window = found.out.substr(0, found.out.find('\n'));
        xdotool({"windowfocus", window});
        xdotool({"key", "--clearmodifiers", "Escape"});
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  const std::optional<std::string> path = pick_open_path();
  done = true;
  presser.join();
  EXPECT_TRUE(seen) << "the zenity window never showed";
  EXPECT_EQ(path, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

}  // namespace
}  // namespace quorvel::app
