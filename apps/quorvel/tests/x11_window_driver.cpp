#include "x11_window_driver.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::testing_x11 {

plenk::ChildResult run_child(std::vector<std::string> argv, int seconds) {
  plenk::ChildRun run;
  run.argv = std::move(argv);
  run.time_limit_seconds = seconds;
  return plenk::run_child(run);
}

std::string run_tool(std::vector<std::string> argv, int seconds) { return run_child(std::move(argv), seconds).out; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path make_work_dir(const std::string& name) {
  std::string pattern = (fs::temp_directory_path() / ("quorvel-" + name + "-XXXXXX")).string();
  return ::mkdtemp(pattern.data());
}

fs::path copy_book(const fs::path& fixture, const fs::path& dir) {
  const fs::path book = dir / "book.xlsx";
  fs::copy_file(fixture, book);
  return book;
}

pid_t start_program(const ProgramStart& start) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::setenv("QUORVEL_LOCAL_PROFILE_DIR", start.profile.c_str(), 1);
    if (start.no_prefs)
      ::setenv("QUORVEL_NO_PREFS", "1", 1);
    else
      ::unsetenv("QUORVEL_NO_PREFS");
    if (start.unset_graphics) ::unsetenv("QUORVEL_GRAPHICS");
    if (start.lang) ::setenv("LANG", start.lang->c_str(), 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    FILE* f = std::freopen(start.stderr_log.c_str(), "w", stderr);
    (void)f;
    if (start.book)
      ::execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, start.book->c_str(), static_cast<char*>(nullptr));
    else
      ::execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

void stop_program(pid_t pid, int signal) {
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

std::string find_window(const std::string& name, int seconds) {
  const std::string found = run_tool({"/usr/bin/xdotool", "search", "--sync", "--name", name}, seconds);
  return found.substr(0, found.find('\n'));
}

void focus_window(const std::string& window) {
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window});
  std::this_thread::sleep_for(1500ms);
}

std::string open_window(const std::string& name, int seconds) {
  const std::string window = find_window(name, seconds);
  if (!window.empty()) focus_window(window);
  return window;
}

void keys_in_one_call(std::vector<std::string> names) {
  std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--delay", "150"};
  for (std::string& n : names) argv.push_back(std::move(n));
  run_tool(std::move(argv));
  std::this_thread::sleep_for(400ms);
}

void key_alone(const std::string& name) {
  run_tool({"/usr/bin/xdotool", "key", name});
  std::this_thread::sleep_for(400ms);
}

void click_at(const std::string& window, int x, int y) {
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
  std::this_thread::sleep_for(800ms);
}

void type_text(const std::string& text) {
  for (const char c : text) {
    run_tool({"/usr/bin/xdotool", "type", std::string(1, c)});
    std::this_thread::sleep_for(250ms);
  }
  std::this_thread::sleep_for(200ms);
}

void close_by_window_manager(const std::string& window) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ::Window(std::stoul(window));
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
}

std::optional<int> wait_exit(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

WindowBox window_box_of(const std::string& info) {
  auto number_after = [&](std::string_view key) {
    const std::size_t at = info.find(key);
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
  };
  return {number_after("Absolute upper-left X:"), number_after("Absolute upper-left Y:"), number_after("Width:"),
          number_after("Height:")};
}

WindowBox window_box(const std::string& window, int seconds) {
  return window_box_of(run_tool({"/usr/bin/xwininfo", "-id", window}, seconds));
}

void screenshot_box(const WindowBox& box, const fs::path& root, const fs::path& shot, int seconds) {
  run_tool({"/usr/bin/import", "-window", "root", root.string()}, 60);
  run_tool({"/usr/bin/convert", root.string(), "-crop",
            std::to_string(box.width) + "x" + std::to_string(box.height) + "+" + std::to_string(box.x) + "+" +
                std::to_string(box.y),
            "+repage", shot.string()},
           seconds);
}

void soffice_convert(const fs::path& work_dir, const std::string& to, const fs::path& out_dir, const fs::path& file) {
  run_tool({"/usr/bin/soffice", "-env:UserInstallation=file://" + (work_dir / "lo").string(), "--headless",
            "--convert-to", to, "--outdir", out_dir.string(), file.string()},
           180);
}

void wait_written(const fs::path& book, fs::file_time_type before, const fs::path& log) {
  for (int i = 0; i < 100 && fs::last_write_time(book) == before; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_NE(fs::last_write_time(book), before) << read_file(log);
}

std::string save_and_read_csv(const fs::path& work_dir, const fs::path& book) {
  const auto before = fs::last_write_time(book);
  keys_in_one_call({"ctrl+s"});
  wait_written(book, before, work_dir / "stderr.log");
  const fs::path out = work_dir / "csv";
  fs::remove_all(out);
  soffice_convert(work_dir, "csv", out, book);
  return read_file(out / (book.stem().string() + ".csv"));
}

void drag_in(const std::string& window, int x0, int y0, int x1, int y1, int steps) {
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x0), std::to_string(y0), "mousedown", "1"});
  std::this_thread::sleep_for(300ms);
  for (int i = 1; i <= steps; ++i) {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x0 + (x1 - x0) * i / steps),
              std::to_string(y0 + (y1 - y0) * i / steps)});
    std::this_thread::sleep_for(60ms);
  }
  std::this_thread::sleep_for(300ms);
  run_tool({"/usr/bin/xdotool", "mouseup", "1"});
  std::this_thread::sleep_for(700ms);
}

std::string pixel(const fs::path& png, int x, int y, int seconds) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  return run_tool({"/usr/bin/convert", png.string(), "-format",
                   "%[fx:int(255*" + at + ".r)],%[fx:int(255*" + at + ".g)],%[fx:int(255*" + at + ".b)]", "info:"},
                  seconds);
}

void ThemedWindow::start_themed(std::optional<std::string> lang) {
  fs::create_directories(dir_ / "profile");
  std::ofstream(dir_ / "profile" / "ui.json") << "{\"dark\": " << (dark() ? "true" : "false") << ", \"systemTheme\": false}\n";
  pid_ = start_program(
      {.profile = dir_ / "profile", .stderr_log = dir_ / "stderr.log", .book = book_, .no_prefs = false, .lang = lang});
  ASSERT_GT(pid_, 0);
  window_ = open_window("^book.xlsx - Ombrisk Dozev$", 120);
  ASSERT_FALSE(window_.empty()) << read_file(dir_ / "stderr.log");
}

void ThemedWindow::TearDown() {
  if (pid_ > 0) stop_program(pid_, SIGKILL);
  fs::remove_all(dir_);
}

void ThemedWindow::keys(const std::vector<std::string>& names) {
  for (const std::string& name : names) key_alone(name);
}

fs::path ThemedWindow::screenshot(const std::string& name) {
  const fs::path shot = fs::path(QUORVEL_PROGRAM).parent_path() / (shots_ + "_" + theme() + "_" + name + ".png");
  screenshot_box(window_box(window_), dir_ / "root.png", shot);
  EXPECT_TRUE(fs::exists(shot)) << shot;
  return shot;
}

std::optional<int> ThemedWindow::wait_exit(int seconds) {
  const std::optional<int> status = testing_x11::wait_exit(pid_, seconds);
  if (status) pid_ = -1;
  return status;
}

fs::path ThemedWindow::ask_to_close(const std::string& question) {
  close_by_window_manager(window_);
  EXPECT_EQ(wait_exit(3), std::nullopt) << "the window closed with changes pending";
  return screenshot(question);
}

void ThemedWindow::save_on_close() {
  key_alone("Return");
  EXPECT_EQ(wait_exit(60), 0) << read_file(dir_ / "stderr.log");
}

void ThemedWindow::click_settled(int x, int y, int settle_ms) const {
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
}

void ThemedWindow::type_steadily(const std::string& text) {
  run_tool({"/usr/bin/xdotool", "type", "--delay", "120", text});
  std::this_thread::sleep_for(500ms);
}

void ThemedWindow::drag_steadily(int x0, int y0, int x1, int y1) const {
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x0), std::to_string(y0), "mousedown", "1"});
  std::this_thread::sleep_for(300ms);
  for (int i = 1; i <= 6; ++i) {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x0 + (x1 - x0) * i / 6),
              std::to_string(y0 + (y1 - y0) * i / 6)});
    std::this_thread::sleep_for(150ms);
  }
  run_tool({"/usr/bin/xdotool", "mouseup", "1"});
  std::this_thread::sleep_for(1200ms);
}

plenk::ChildResult make_region_book(const fs::path& book) {
  return run_child({"/usr/bin/python3", "-c",
                    "import openpyxl, sys\n"
                    "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
                    "rows = [['Region', 'North', 'South'], ['Q1', 12, 9], ['Q2', 15, 11], ['Q3', 10, 14], ['Q4', 13, 8]]\n"
                    "for r, row in enumerate(rows, 1):\n"
                    "    for c, v in enumerate(row, 1): ws.cell(r, c, v)\n"
                    "wb.save(sys.argv[1])\n",
                    book.string()});
}

}  // namespace quorvel::app::testing_x11
