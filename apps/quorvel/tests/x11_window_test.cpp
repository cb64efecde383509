// The real window under the tests' Xvfb: its name, class and size as the X server sees them, a
// screenshot of its chrome, and a SIGTERM that takes the normal close path (ui.json is written).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_window_test {
namespace {

// This test's tools get 30 seconds unless it says otherwise.
constexpr int TOOL_SECONDS = 30;

std::string run_tool(std::vector<std::string> argv, int seconds = TOOL_SECONDS) {
  return testing_x11::run_tool(std::move(argv), seconds);
}

std::string pixel(const fs::path& png, int x, int y) { return testing_x11::pixel(png, x, y, TOOL_SECONDS); }

TEST(Window, OpensNamedSizedAndClosesOnSigterm) {
  testing_x11::display();
  const fs::path temp = fs::temp_directory_path() / ("quorvel-window-" + std::to_string(::getpid()));
  fs::remove_all(temp);
  fs::create_directories(temp);
  const fs::path profile = temp / "profile";
  const pid_t pid = testing_x11::start_program(
      {.profile = profile, .stderr_log = temp / "stderr.log", .no_prefs = false, .unset_graphics = true});
  ASSERT_GT(pid, 0);

  // A search that fails at once (a child that could not start on a loaded machine) is asked again.
  std::string found;
  for (int attempt = 0; attempt < 5 && found.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    found = run_tool({"/usr/bin/xdotool", "search", "--sync", "--name", "^Book1 - Ombrisk Dozev$"}, 90);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
  }
  ASSERT_FALSE(found.empty()) << "no window named Book1 - Ombrisk Dozev";
  const std::string window = found.substr(0, found.find('\n'));
  EXPECT_NE(run_tool({"/usr/bin/xprop", "-id", window, "WM_CLASS"}).find("\"local.community.quorvel\""), std::string::npos);
  const std::string info = run_tool({"/usr/bin/xwininfo", "-id", window});
  EXPECT_NE(info.find("Width: 1440"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 900"), std::string::npos) << info;
  // The window manager hints: our own icon is set.
  EXPECT_NE(run_tool({"/usr/bin/xprop", "-id", window, "-notype", "-len", "8", "_NET_WM_ICON"}).find("Icon (256 x 256)"), std::string::npos);

  testing_x11::settle(4000);  // the first frames drawn
  const fs::path shot = temp / "window.png";
  // A GL window is read from the screen, not from its own drawable.
  testing_x11::WindowBox box = testing_x11::window_box_of(info);
  box.width = 1440;
  box.height = 900;
  testing_x11::screenshot_box(box, temp / "root.png", shot, TOOL_SECONDS);
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_EQ(pixel(shot, 700, 10), "243,243,243");   // title bar
  EXPECT_EQ(pixel(shot, 700, 450), "255,255,255");  // grid
  EXPECT_EQ(pixel(shot, 4, 860), "243,243,243");    // sheet tabs, left of the horizontal scroll bar
  EXPECT_EQ(pixel(shot, 700, 890), "243,243,243");  // status bar
  if (const char* keep = std::getenv("QUORVEL_WINDOW_PNG")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream ui(profile / "ui.json");
  std::stringstream text;
  text << ui.rdbuf();
  const std::string s = text.str();
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n') + 1, 13) << s;
  EXPECT_TRUE(fs::exists(profile / "prefs.json"));
  fs::remove_all(temp);
}

}  // namespace
}  // namespace quorvel::app::x11_window_test
