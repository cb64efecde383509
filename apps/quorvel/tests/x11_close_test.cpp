// Closing the real window under the tests' Xvfb with a change pending: the window manager's close
// (a WM_DELETE_WINDOW client message, as a window manager sends it) leaves the window open with the
// question on screen; Don't Save ends the program with the file as it was; Save writes the file,
// which openpyxl reads. A termination signal still ends the program at once.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_close_test {
namespace {

using testing_x11::find_window;
using testing_x11::pixel;
using testing_x11::read_file;
using testing_x11::run_child;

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

class CloseWindow : public testing::Test {
 protected:
  void SetUp() override { testing_x11::display(); }
  void start(bool dark) {
    dir_ = testing_x11::make_work_dir("close");
    book_ = testing_x11::copy_book("tests/fixtures/keys_fixture.xlsx", dir_);
    fs::create_directories(dir_ / "profile");
    std::ofstream(dir_ / "profile" / "ui.json") << (dark ? R"({"dark": true, "systemTheme": false})"
                                                          : R"({"dark": false, "systemTheme": false})");
    pid_ = testing_x11::start_program({.profile = dir_ / "profile",
                                       .stderr_log = dir_ / "stderr.log",
                                       .book = book_,
                                       .no_prefs = false,
                                       .unset_graphics = true});
    ASSERT_GT(pid_, 0);
    window_ = testing_x11::open_window("^book.xlsx - Ombrisk Dozev$", 60);
    ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
  }
  void TearDown() override {
    if (pid_ > 0) testing_x11::stop_program(pid_, SIGKILL);
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void keys(std::vector<std::string> names) { testing_x11::keys_in_one_call(std::move(names)); }
  // A1 becomes 4 (one key a call: typed faster, characters are lost).
  void change_a1() {
    keys({"ctrl+Home", "4"});
    keys({"Return"});
    ASSERT_FALSE(find_window("^book.xlsx - Edited - Ombrisk Dozev$", 30).empty());
  }
  // The exit status once the program has ended, or none when it runs on after `seconds`.
  std::optional<int> wait_exit(int seconds) {
    const std::optional<int> status = testing_x11::wait_exit(pid_, seconds);
    if (status) pid_ = -1;
    return status;
  }
  // The window as the screen shows it (a GL window is read from the root window).
  fs::path screenshot(const std::string& name) {
    testing_x11::WindowBox box = testing_x11::window_box(window_);
    box.width = 1440;
    box.height = 900;
    const fs::path shot = dir_ / name;
    testing_x11::screenshot_box(box, dir_ / "root.png", shot);
    if (const char* keep = std::getenv("QUORVEL_CLOSE_PNG_DIR")) fs::copy_file(shot, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    return shot;
  }
  // The close leaves the window open with the question drawn over the dimmed window.
  void close_and_see_the_question(const std::string& shot_name, const std::string& box_fill) {
    send_wm_delete_window(window_);
    // Once the program sleeps with its window drawn it is not on its way out.
    testing_x11::settle(9000);
    EXPECT_EQ(wait_exit(0), std::nullopt) << "the window closed with a change pending";
    const fs::path shot = screenshot(shot_name);
    EXPECT_EQ(pixel(shot, 536, 450), box_fill);  // the margin of the question's box (380 wide), left of its middle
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

// The kernel hands a process's signal to any of its threads: one that lands on a thread other than
// the window's, while the window waits for input with nothing due, still ends the program.
TEST_F(CloseWindow, SigtermTakenByAnotherThreadEndsTheIdleProgram) {
  start(false);
  testing_x11::settle(5000);
  // A thread of its own that takes the signal (one that does not block it).
  pid_t other = -1;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid_) / "task")) {
    const pid_t tid = std::stoi(task.path().filename().string());
    const std::string status = read_file(task.path() / "status");
    const std::size_t at = status.find("SigBlk:");
    if (tid == pid_ || at == std::string::npos) continue;
    const unsigned long long blocked = std::stoull(status.substr(at + 7), nullptr, 16);
    if ((blocked & (1ull << (SIGTERM - 1))) == 0) other = tid;
  }
  ASSERT_GT(other, 0) << "every other thread blocks SIGTERM";
  ASSERT_EQ(::syscall(SYS_tgkill, pid_, other, SIGTERM), 0);
  EXPECT_EQ(wait_exit(10), 0) << read_file(dir_ / "stderr.log");
}

}  // namespace
}  // namespace quorvel::app::x11_close_test
