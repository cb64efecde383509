// Keys that ask for what the build cannot show yet, through the real window under the tests' Xvfb:
// the dialog keys and Ctrl+P show a toast and leave the keyboard on the grid, so that Escape, typing
// and Ctrl+S still work. Screenshots of each state, light and dark, are kept beside the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/quorvel/tests/xvfb.hpp"
#include "plenk-libs/ui/child_process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_unavailable_test {
namespace {

plenk::ChildResult run_tool(std::vector<std::string> argv, int seconds = 60) {
  plenk::ChildRun run;
  run.argv = std::move(argv);
  run.time_limit_seconds = seconds;
  return plenk::run_child(run);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The screenshots stay beside the program in the build tree.
fs::path kept_shot(const std::string& name) { return fs::path(QUORVEL_PROGRAM).parent_path() / name; }

class UnavailableWindow : public testing::TestWithParam<bool> {
 protected:
  bool dark() const { return GetParam(); }
  std::string theme() const { return dark() ? "dark" : "light"; }

  void SetUp() override {
    testing_x11::display();
    std::string pattern = (fs::temp_directory_path() / "quorvel-unavailable-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    book_ = dir_ / "book.xlsx";
    fs::copy_file("tests/fixtures/keys_fixture.xlsx", book_);
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json")
        << "{\"dark\": " << (dark() ? "true" : "false") << ", \"systemTheme\": false}\n";
    pid_ = fork();
    if (pid_ == 0) {
      ::setenv("QUORVEL_LOCAL_PROFILE_DIR", (dir_ / "profile").c_str(), 1);
      ::unsetenv("QUORVEL_NO_PREFS");
      ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      FILE* f = std::freopen((dir_ / "stderr.log").c_str(), "w", stderr);
      (void)f;
      ::execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, book_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid_, 0);
    const std::string found =
        run_tool({"/usr/bin/xdotool", "search", "--sync", "--name", "^book.xlsx - Ombrisk Dozev$"}, 120).out;
    ASSERT_FALSE(found.empty()) << read_file(dir_ / "stderr.log");
    window_ = found.substr(0, found.find('\n'));
    run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window_});
    std::this_thread::sleep_for(1500ms);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    fs::remove_all(dir_);
  }
  // Keys as xdotool names them, one after the other, with time for a frame between them.
  void keys(std::vector<std::string> names) {
    std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--delay", "150"};
    for (std::string& n : names) argv.push_back(std::move(n));
    run_tool(std::move(argv));
    std::this_thread::sleep_for(400ms);
  }
  // The window as it is on the screen (a GL window is read from the root window), kept as `name`.
  fs::path screenshot(const std::string& name) {
    const std::string info = run_tool({"/usr/bin/xwininfo", "-id", window_}).out;
    auto number_after = [&](std::string_view key) {
      const std::size_t at = info.find(key);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
    };
    const int x = number_after("Absolute upper-left X:"), y = number_after("Absolute upper-left Y:");
    const int w = number_after("Width:"), h = number_after("Height:");
    const fs::path root = dir_ / "root.png", shot = kept_shot("unavailable_" + theme() + "_" + name + ".png");
    run_tool({"/usr/bin/import", "-window", "root", root.string()});
    run_tool({"/usr/bin/convert", root.string(), "-crop",
              std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y), "+repage",
              shot.string()});
    EXPECT_TRUE(fs::exists(shot)) << shot;
    return shot;
  }
  // How many pixels of the rectangle differ between two screenshots.
  long changed_pixels(const fs::path& a, const fs::path& b, const std::string& crop) {
    const fs::path ca = dir_ / "a.png", cb = dir_ / "b.png";
    run_tool({"/usr/bin/convert", a.string(), "-crop", crop, "+repage", ca.string()});
    run_tool({"/usr/bin/convert", b.string(), "-crop", crop, "+repage", cb.string()});
    const plenk::ChildResult r = run_tool({"/usr/bin/compare", "-metric", "AE", ca.string(), cb.string(), "null:"});
    return std::atol(r.err.c_str());
  }
  // "r,g,b" of one pixel.
  std::string pixel(const fs::path& png, int x, int y) {
    const std::string at = std::to_string(x) + "," + std::to_string(y);
    return run_tool({"/usr/bin/convert", png.string(), "-format",
                     "%[fx:int(255*p{" + at + "}.r)],%[fx:int(255*p{" + at + "}.g)],%[fx:int(255*p{" + at + "}.b)]",
                     "info:"})
        .out;
  }
  // Ctrl+S, then the saved book as LibreOffice reads it, as CSV.
  std::string save_and_read() {
    const auto before = fs::last_write_time(book_);
    keys({"ctrl+s"});
    for (int i = 0; i < 100 && fs::last_write_time(book_) == before; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_NE(fs::last_write_time(book_), before) << read_file(dir_ / "stderr.log");
    const fs::path out = dir_ / "csv";
    fs::remove_all(out);
    run_tool({"/usr/bin/soffice", "-env:UserInstallation=file://" + (dir_ / "lo").string(), "--headless",
              "--convert-to", "csv", "--outdir", out.string(), book_.string()},
             180);
    return read_file(out / "book.csv");
  }
  // Types one character into the active cell and enters it (one key a call: faster typing loses
  // characters in the editor).
  void type_entry(const std::string& key) {
    keys({key});
    keys({"Return"});
  }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

// The toast sits 48 points above the bottom of the cells, 320 wide, in the middle of the window.
constexpr const char* TOAST_BAND = "360x44+540+790";

TEST_P(UnavailableWindow, DialogKeysAndCtrlPThenEscapeTypingAndSave) {
  const fs::path before = screenshot("grid");
  keys({"ctrl+1"});
  const fs::path toast = screenshot("format_cells_toast");
  EXPECT_GT(changed_pixels(before, toast, TOAST_BAND), 500) << "no toast drawn";
  // The other dialog keys, then Escape: the keyboard is still the grid's.
  keys({"ctrl+f"});
  keys({"ctrl+h"});
  keys({"ctrl+g"});
  keys({"F5"});
  keys({"Escape"});
  keys({"ctrl+Home", "Down", "Down", "Down"});
  type_entry("7");
  screenshot("typed");
  // Ctrl+P: the grid stays drawn (no blank File view), with the toast over it.
  keys({"ctrl+p"});
  const fs::path print = screenshot("print_toast");
  EXPECT_EQ(pixel(print, 700, 450), pixel(before, 700, 450));
  EXPECT_EQ(pixel(print, 4, 860), pixel(before, 4, 860));  // the sheet tab strip
  EXPECT_GT(changed_pixels(before, print, TOAST_BAND), 500) << "no toast drawn";
  keys({"Escape"});
  type_entry("8");
  EXPECT_EQ(save_and_read(), "2\n3\n6\n7\n8\n");
  // Once the toast has gone that band of the grid is as it was.
  std::this_thread::sleep_for(2600ms);
  EXPECT_LT(changed_pixels(before, screenshot("after_toast"), TOAST_BAND), 50);
}

INSTANTIATE_TEST_SUITE_P(Themes, UnavailableWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_unavailable_test
