// Closing the real window under the tests' Xvfb with a change pending: the window manager's close
// (a WM_DELETE_WINDOW client message, as a window manager sends it) leaves the window open with the
// question on screen; Don't Save ends the program with the file as it was; Save writes the file,
// which openpyxl reads. A termination signal still ends the program at once.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/quorvel/tests/xvfb.hpp"
#include "plenk-libs/ui/child_process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_close_test {
namespace {

plenk::ChildResult run_child(std::vector<std::string> argv, int seconds = 60) {
  plenk::ChildRun run;
  run.argv = std::move(argv);
  run.time_limit_seconds = seconds;
  return plenk::run_child(run);
}
std::string run_tool(std::vector<std::string> argv, int seconds = 60) { return run_child(std::move(argv), seconds).out; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a window manager sends when the user closes the window: WM_PROTOCOLS / WM_DELETE_WINDOW.
void send_wm_delete_window(const std::string& window) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(std::stoul(window));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
}

// "r,g,b" of a PNG's pixel, read through ImageMagick.
std::string pixel(const fs::path& png, int x, int y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  return run_tool({"/usr/bin/convert", png.string(), "-format",
                   "%[fx:int(255*" + at + ".r)],%[fx:int(255*" + at + ".g)],%[fx:int(255*" + at + ".b)]", "info:"});
}

class CloseWindow : public testing::Test {
 protected:
  void SetUp() override { testing_x11::display(); }
  void start(bool dark) {
    std::string pattern = (fs::temp_directory_path() / "quorvel-close-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    book_ = dir_ / "book.xlsx";
    fs::copy_file("tests/fixtures/keys_fixture.xlsx", book_);
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json") << (dark ? R"({"dark": true, "systemTheme": false})"
                                                          : R"({"dark": false, "systemTheme": false})");
    pid_ = fork();
    if (pid_ == 0) {
      ::setenv("QUORVEL_LOCAL_PROFILE_DIR", (dir_ / "profile").c_str(), 1);
      ::unsetenv("QUORVEL_NO_PREFS");
      ::unsetenv("QUORVEL_GRAPHICS");
      ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      FILE* f = std::freopen((dir_ / "stderr.log").c_str(), "w", stderr);
      (void)f;
      ::execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, book_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid_, 0);
    window_ = find_window("^book.xlsx - Ombrisk Dozev$", 120);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
    run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window_});
    std::this_thread::sleep_for(1500ms);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string find_window(const std::string& name, int seconds) {
    const std::string found = run_tool({"/usr/bin/xdotool", "search", "--sync", "--name", name}, seconds);
    return found.substr(0, found.find('\n'));
  }
  void keys(std::vector<std::string> names) {
    std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--delay", "150"};
    for (std::string& n : names) argv.push_back(std::move(n));
    run_tool(std::move(argv));
    std::this_thread::sleep_for(400ms);
  }
  // A1 becomes 4 (one key a call: typed faster, characters are lost).
  void change_a1() {
    keys({"ctrl+Home", "4"});
    keys({"Return"});
    ASSERT_FALSE(find_window("^book.xlsx - Edited - Ombrisk Dozev$", 30).empty());
  }
  // The exit status once the program has ended, or none when it runs on after `seconds`.
  std::optional<int> wait_exit(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }
  // The window as the screen shows it (a GL window is read from the root window).
  fs::path screenshot(const std::string& name) {
    const std::string info = run_tool({"/usr/bin/xwininfo", "-id", window_});
    auto number_after = [&](std::string_view key) {
      const std::size_t at = info.find(key);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
    };
    const fs::path root = dir_ / "root.png", shot = dir_ / name;
    run_tool({"/usr/bin/import", "-window", "root", root.string()}, 60);
    run_tool({"/usr/bin/convert", root.string(), "-crop",
              "1440x900+" + std::to_string(number_after("Absolute upper-left X:")) + "+" +
                  std::to_string(number_after("Absolute upper-left Y:")),
              "+repage", shot.string()});
    if (const char* keep = std::getenv("QUORVEL_CLOSE_PNG_DIR")) fs::copy_file(shot, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    return shot;
  }
  // The close leaves the window open with the question drawn over the dimmed window.
  void close_and_see_the_question(const std::string& shot_name, const std::string& box_fill) {
    send_wm_delete_window(window_);
    EXPECT_EQ(wait_exit(3), std::nullopt) << "the window closed with a change pending";
    const fs::path shot = screenshot(shot_name);
    EXPECT_EQ(pixel(shot, 524, 450), box_fill);  // the margin of the question's box, left of its middle
    const std::string dimmed = pixel(shot, 200, 450);  // the grid under the dim
    EXPECT_NE(dimmed, "255,255,255");
    EXPECT_NE(dimmed, box_fill);
  }

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_F(CloseWindow, DontSaveClosesAndKeepsTheFile) {
  start(true);
  const std::string before = read_file(book_);
  change_a1();
  close_and_see_the_question("close_prompt_dark.png", "48,48,48");
  // From Save, two steps left reach Don't Save.
  keys({"Left"});
  keys({"Left"});
  keys({"Return"});
  EXPECT_EQ(wait_exit(30), 0) << read_file(dir_ / "stderr.log");
  EXPECT_EQ(read_file(book_), before);
}

TEST_F(CloseWindow, SaveWritesTheFileThenCloses) {
  start(false);
  change_a1();
  close_and_see_the_question("close_prompt_light.png", "255,255,255");
  keys({"Return"});  // Save, the default button
  EXPECT_EQ(wait_exit(60), 0) << read_file(dir_ / "stderr.log");
  const auto r = run_child({"/usr/bin/python3", "-c",
                            "import openpyxl, sys; print(openpyxl.load_workbook(sys.argv[1])['Sheet1']['A1'].value)",
                            book_.string()});
  EXPECT_EQ(r.out, "4\n") << r.err;
}

TEST_F(CloseWindow, SigtermStillEndsTheProgram) {
  start(false);
  change_a1();
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(wait_exit(30), 0);
}

}  // namespace
}  // namespace quorvel::app::x11_close_test
