// Bold through the real window under the tests' Xvfb: one word typed into A1 and A2 with xdotool,
// Ctrl+B on A1, and a screenshot of the screen in which A1's word weighs a good deal more than
// A2's (its darkness summed over its pixels). In the light and the dark theme (set in the profile's ui.json); the screenshots are kept as
// bold_light.png and bold_dark.png in QUORVEL_BOLD_PNG's folder when it is set.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_bold_test {
namespace {

constexpr int W = 1440, H = 900;

using testing_x11::read_file;
using testing_x11::run_tool;

// The window's pixels, RGB, read from the screen (a GL window is not read from its own drawable).
struct Screen {
  std::string rgb;
  int r(int x, int y) const { return std::uint8_t(rgb[(std::size_t(y) * W + std::size_t(x)) * 3]); }
  int g(int x, int y) const { return std::uint8_t(rgb[(std::size_t(y) * W + std::size_t(x)) * 3 + 1]); }
  int b(int x, int y) const { return std::uint8_t(rgb[(std::size_t(y) * W + std::size_t(x)) * 3 + 2]); }
  int lo(int x, int y) const { return std::min({r(x, y), g(x, y), b(x, y)}); }
  int hi(int x, int y) const { return std::max({r(x, y), g(x, y), b(x, y)}); }
  bool white(int x, int y) const { return lo(x, y) >= 253; }
  // Text ink: black and the grey of its smoothed edges, not a coloured outline nor a gridline.
  bool ink(int x, int y) const { return hi(x, y) < 160 && hi(x, y) - lo(x, y) < 40; }
};

class BoldWindow : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("bold");
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json")
        << "{\"dark\": " << (GetParam() ? "true" : "false") << ", \"systemTheme\": false, \"autocomplete\": false}\n";
    std::ofstream(dir_ / "profile" / "prefs.json") << "{\"autocomplete\": false}\n";
    pid_ = testing_x11::start_program({.profile = dir_ / "profile",
                                       .stderr_log = dir_ / "stderr.log",
                                       .no_prefs = false,
                                       .unset_graphics = true,
                                       .lang = "C.UTF-8"});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^Book1 - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGTERM);
    fs::remove_all(dir_);
  }
  void key(const std::string& name) { testing_x11::key_alone(name); }
  // The word at xdotool's own pace: the first letter opens the editor, the rest are its.
  void type(const std::string& word) {
    testing_x11::type_text(word);
    key("Return");
  }
  Screen screenshot(const std::string& keep_as) {
    testing_x11::settle(2400);
    testing_x11::WindowBox box = testing_x11::window_box(window_);
    box.width = W;
    box.height = H;
    const fs::path shot = dir_ / "window.png";
    testing_x11::screenshot_box(box, dir_ / "root.png", shot);
    run_tool({"/usr/bin/convert", shot.string(), "-depth", "8", ("rgb:" + (dir_ / "window.rgb").string())});
    if (const char* keep = std::getenv("QUORVEL_BOLD_PNG"))
      fs::copy_file(shot, fs::path(keep) / keep_as, fs::copy_options::overwrite_existing);
    return Screen{read_file(dir_ / "window.rgb")};
  }

  fs::path dir_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_P(BoldWindow, CtrlBDrawsTheCellsWordInBoldStrokes) {
  const bool dark = GetParam();
  key("ctrl+Home");
  type("Minimum");
  type("Minimum");
  key("ctrl+Home");
  key("ctrl+b");
  // The selection away from the words, so that only their ink is near them.
  for (int i = 0; i < 6; ++i) key("Down");
  for (int i = 0; i < 3; ++i) key("Right");
  // The words' rows in a shot of the window: empty while the keys have not all been drawn yet (a
  // loaded machine takes its time), so shots are taken until both words show.
  const auto measure = [&](std::vector<std::pair<int, int>>& words) {
    words.clear();
    const Screen s = screenshot(dark ? "bold_dark.png" : "bold_light.png");
    ASSERT_EQ(s.rgb.size(), std::size_t(W) * H * 3);

    // Column A's left edge: the first white pixel right of the row headers, on a row that is no gridline.
    int x0 = -1, y_probe = -1;
    for (int y = 450; y < 470 && x0 < 0; ++y)
      for (int x = 0; x < 200; ++x)
        if (s.white(x, y)) {
          x0 = x;
          y_probe = y;
          break;
        }
    ASSERT_GE(x0, 0);
    // The cells' top: up from there over white and gridlines, to the column headers.
    int y0 = y_probe;
    while (y0 > 0 && (s.white(x0, y0 - 1) || std::abs(s.lo(x0, y0 - 1) - 0xE1) <= 8)) --y0;
    ASSERT_GT(y0, 60);

    // Rows with ink in column A's strip form the two words: A1's first, A2's second.
    // Each word's weight: the darkness summed over its pixels.
    bool in_word = false;
    for (int y = y0; y < y0 + 120 && y < H; ++y) {
      int n = 0;
      for (int x = x0; x < x0 + 200; ++x) n += s.ink(x, y) ? 255 - s.hi(x, y) : 0;
      if (n > 0 && !in_word) words.push_back({y, 0});
      if (n > 0) words.back().second += n;
      in_word = n > 0;
    }
  };
  std::vector<std::pair<int, int>> words;  // first row, weight
  for (int attempt = 0; attempt < 20; ++attempt) {
    measure(words);
    if (::testing::Test::HasFatalFailure() || words.size() == 2) break;
  }
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(words.size(), 2u);
  const int bold = words[0].second, plain = words[1].second;
  EXPECT_GT(plain, 40 * 128);
  EXPECT_GT(bold, plain * 1.25) << bold << " vs " << plain << (dark ? " dark" : " light");
}

INSTANTIATE_TEST_SUITE_P(Themes, BoldWindow, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_bold_test
