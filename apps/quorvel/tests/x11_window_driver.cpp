#include "x11_window_driver.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "apps/quorvel/tests/xvfb.hpp"
#include "ui/platform/png_encode.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::testing_x11 {

namespace {

// The programs start_program started and nobody has waited for yet: what settle() watches.
std::vector<pid_t>& driver_programs() {
  static std::vector<pid_t> programs;
  return programs;
}

void driver_forget(pid_t pid) {
  std::vector<pid_t>& p = driver_programs();
  p.erase(std::remove(p.begin(), p.end(), pid), p.end());
}

// A tool's command line as a failure names it: the program and its first arguments.
std::string driver_command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (std::size_t i = 0; i < argv.size() && i < 6; ++i) {
    if (i > 0) line += ' ';
    line += argv[i].size() > 60 ? argv[i].substr(0, 60) + "..." : argv[i];
  }
  return line;
}

// Every thread of the process asleep: none running or waiting for a core, none in an
// uninterruptible wait. A process that is gone counts as asleep. Read with the system's calls into
// buffers on the stack: settle() asks a hundred times a second about each of the program's twenty
// threads, and a stream a file (with its buffer, fresh memory each time under the sanitizer's
// quarantine) was most of the test's own processor time.
bool driver_asleep(pid_t pid) {
  if (pid <= 0) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return true;
  bool asleep = true;
  alignas(8) char entries[4096];
  for (long n; asleep && (n = ::getdents64(dir, entries, sizeof entries)) > 0;) {
    for (long at = 0; asleep && at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      char stat_path[300];
      std::snprintf(stat_path, sizeof stat_path, "%s/stat", entry->d_name);
      const int fd = ::openat(dir, stat_path, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      // The state follows the name in brackets (which may hold brackets itself), and only numbers
      // come after it: the first bytes are enough.
      char stat[256];
      const ssize_t got = ::read(fd, stat, sizeof stat);
      ::close(fd);
      if (got <= 0) continue;
      const std::string_view line(stat, std::size_t(got));
      const std::size_t name_end = line.rfind(')');
      if (name_end == std::string_view::npos || name_end + 2 >= line.size()) continue;
      const char state = line[name_end + 2];
      if (state == 'R' || state == 'D') asleep = false;
    }
  }
  ::close(dir);
  return asleep;
}

// The test's own connection to the server, for settle()'s looks at the screen.
Display* driver_display() {
  static Display* const d = XOpenDisplay(nullptr);
  return d;
}

// The whole screen read into memory shared with the server (no copy through the socket), for the
// test's life.
struct DriverShot {
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  DriverShot() {
    Display* d = driver_display();
    if (!d || !XShmQueryExtension(d)) return;
    XWindowAttributes a{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    image = XShmCreateImage(d, a.visual, unsigned(a.depth), ZPixmap, nullptr, &segment, unsigned(a.width),
                            unsigned(a.height));
    if (!image) return;
    segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * std::size_t(image->height), IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    // Marked for removal at once: it goes when the test and the server have let it go.
    const bool attached = segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(d, &segment);
    XSync(d, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) image = nullptr;
  }
  std::size_t size() const { return std::size_t(image->bytes_per_line) * std::size_t(image->height); }
};

DriverShot& driver_shot() {
  static DriverShot shot;
  return shot;
}

// The whole screen's pixels as the server holds them (empty when there is no server).
std::string driver_screen() {
  Display* d = driver_display();
  if (!d) return {};
  DriverShot& shot = driver_shot();
  const ::Window root = DefaultRootWindow(d);
  if (shot.image && XShmGetImage(d, root, shot.image, 0, 0, AllPlanes)) return std::string(shot.image->data, shot.size());
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, root, &a)) return {};
  XImage* image = XGetImage(d, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::string bytes(image->data, std::size_t(image->bytes_per_line) * std::size_t(image->height));
  XDestroyImage(image);
  return bytes;
}

// Whether the screen still shows what `kept` holds; `kept` then holds the screen. Read into the
// shared image and compared in place: settle() looks twenty times a second, and a copy of the
// screen a look (megabytes, made and freed each time) was most of the test's own processor time.
bool driver_screen_unchanged(std::vector<char>& kept) {
  Display* d = driver_display();
  if (!d) return kept.empty();
  DriverShot& shot = driver_shot();
  if (shot.image && XShmGetImage(d, DefaultRootWindow(d), shot.image, 0, 0, AllPlanes)) {
    const bool same = kept.size() == shot.size() && std::memcmp(kept.data(), shot.image->data, shot.size()) == 0;
    if (!same) kept.assign(shot.image->data, shot.image->data + shot.size());
    return same;
  }
  const std::string screen = driver_screen();
  const bool same = kept.size() == screen.size() && std::equal(kept.begin(), kept.end(), screen.begin());
  if (!same) kept.assign(screen.begin(), screen.end());
  return same;
}

}  // namespace

ToolStuck::ToolStuck(const std::string& what) : std::runtime_error(what) {}

plenk::ChildResult run_child(std::vector<std::string> argv, int seconds) {
  plenk::ChildRun run;
  run.argv = std::move(argv);
  run.time_limit_seconds = seconds;
  plenk::ChildResult result = plenk::run_child(run);
  if (result.timed_out) {
    std::string what = driver_command_line(run.argv) + " did not end within " + std::to_string(seconds) + " s";
    for (pid_t pid : driver_programs()) what += "\n" + program_stacks(pid);
    throw ToolStuck(what);
  }
  return result;
}

std::string run_tool(std::vector<std::string> argv, int seconds) { return run_child(std::move(argv), seconds).out; }

std::string program_stacks(pid_t pid) {
  plenk::ChildRun run;
  run.argv = {"/usr/bin/gdb", "-p", std::to_string(pid), "-batch", "-nx", "-ex", "thread apply all bt 30"};
  run.time_limit_seconds = 60;
  const plenk::ChildResult r = plenk::run_child(run);
  return "the program " + std::to_string(pid) + "'s threads:\n" + (r.started ? r.out : "(gdb did not start: " + r.failure + ")");
}

bool settle(int max_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(max_ms);
  // A round trip first: the server has then taken what the last tool sent it, and the program
  // its events.
  if (Display* d = driver_display()) XSync(d, False);
  static std::vector<char> screen;
  int asleep = 0;
  while (Clock::now() < deadline) {
    bool all = driver_asleep(server_pid());
    for (pid_t pid : driver_programs()) all = all && driver_asleep(pid);
    if (!all) {
      asleep = 0;
    } else if (asleep++ == 0) {
      driver_screen_unchanged(screen);
    } else if (asleep >= 5) {
      // Asleep for 50 ms and nothing drawn meanwhile.
      if (driver_screen_unchanged(screen)) return true;
      asleep = 1;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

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
  if (pid > 0) driver_programs().push_back(pid);
  return pid;
}

void stop_program(pid_t pid, int signal, int seconds) {
  ::kill(pid, signal);
  if (testing_x11::wait_exit(pid, seconds)) return;
  // Stuck: its threads are told, then it is killed.
  const std::string stacks = program_stacks(pid);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  driver_forget(pid);
  ADD_FAILURE() << "the program did not end within " << seconds << " s of signal " << signal << "\n" << stacks;
}

std::string find_window(const std::string& name, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const std::string found = run_tool({"/usr/bin/xdotool", "search", "--name", name}, 20);
    if (!found.empty() || std::chrono::steady_clock::now() >= deadline) return found.substr(0, found.find('\n'));
    std::this_thread::sleep_for(25ms);
  }
}

void focus_window(const std::string& window) {
  run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window});
  settle(4500);
}

std::string open_window(const std::string& name, int seconds) {
  const std::string window = find_window(name, seconds);
  if (!window.empty()) {
    focus_window(window);
    return window;
  }
  // A program stuck in its start: where it waits, before the test's end stops it.
  std::string stacks;
  for (pid_t pid : driver_programs()) stacks += "\n" + program_stacks(pid);
  ADD_FAILURE() << "no window named " << name << " within " << seconds << " s" << stacks;
  return window;
}

void keys_in_one_call(std::vector<std::string> names) {
  // A key every 40 ms, a frame or two apart: what one key opens (a dialog, the editor) takes the
  // keys after it even when they share its frame, so nothing waits for the window between them.
  std::vector<std::string> argv = {"/usr/bin/xdotool", "key", "--delay", "40"};
  for (std::string& n : names) argv.push_back(std::move(n));
  run_tool(std::move(argv));
  settle(1200);
}

void key_alone(const std::string& name) {
  run_tool({"/usr/bin/xdotool", "key", name});
  settle(1200);
}

void click_at(const std::string& window, int x, int y) {
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
  settle(2400);
}

void type_text(const std::string& text) {
  run_tool({"/usr/bin/xdotool", "type", text});
  settle(1000 + 750 * int(text.size()));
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
  for (int i = 0;; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      driver_forget(pid);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (i >= seconds * 100) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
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

std::string screen_pixels(const WindowBox& box) {
  Display* d = driver_display();
  if (!d || box.width <= 0 || box.height <= 0) return {};
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d, DefaultRootWindow(d), &a)) return {};
  if (box.x < 0 || box.y < 0 || box.x + box.width > a.width || box.y + box.height > a.height) return {};
  XImage* image = XGetImage(d, DefaultRootWindow(d), box.x, box.y, unsigned(box.width), unsigned(box.height), AllPlanes, ZPixmap);
  if (!image) return {};
  std::string bytes(image->data, std::size_t(image->bytes_per_line) * std::size_t(image->height));
  XDestroyImage(image);
  return bytes;
}

void screenshot_box(const WindowBox& box, const fs::path& root, const fs::path& shot, int seconds) {
  // The box read from the server and written as a PNG here (a converting program a shot was a
  // tenth of a window suite's processor time).
  Display* d = driver_display();
  XImage* image = nullptr;
  if (d && box.width > 0 && box.height > 0) {
    XWindowAttributes a{};
    XGetWindowAttributes(d, DefaultRootWindow(d), &a);
    const int x0 = std::clamp(box.x, 0, a.width), y0 = std::clamp(box.y, 0, a.height);
    const int w = std::min(box.width, a.width - x0), h = std::min(box.height, a.height - y0);
    if (w > 0 && h > 0)
      image = XGetImage(d, DefaultRootWindow(d), x0, y0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  }
  if (image && image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
      image->blue_mask == 0xFF) {
    std::vector<std::uint8_t> rgba(std::size_t(image->width) * std::size_t(image->height) * 4);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < image->height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) + std::size_t(y) * std::size_t(image->bytes_per_line);
      for (int x = 0; x < image->width; ++x, out += 4) {
        // Blue, green, red, unused in memory.
        out[0] = row[4 * x + 2];
        out[1] = row[4 * x + 1];
        out[2] = row[4 * x];
        out[3] = 0xFF;
      }
    }
    const int width = image->width, height = image->height;
    XDestroyImage(image);
    std::string error;
    EXPECT_TRUE(ui::platform::write_png_file(shot.string(), rgba.data(), width, height, error)) << shot << ": " << error;
    return;
  }
  if (image) XDestroyImage(image);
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
  settle(900);
  for (int i = 1; i <= steps; ++i) {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window, std::to_string(x0 + (x1 - x0) * i / steps),
              std::to_string(y0 + (y1 - y0) * i / steps)});
    std::this_thread::sleep_for(60ms);
  }
  settle(900);
  run_tool({"/usr/bin/xdotool", "mouseup", "1"});
  settle(2100);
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
  window_ = open_window("^book.xlsx - Ombrisk Dozev$", 60);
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
  // Once the program sleeps with its window drawn it is not on its way out.
  settle(9000);
  EXPECT_EQ(wait_exit(0), std::nullopt) << "the window closed with changes pending";
  return screenshot(question);
}

void ThemedWindow::save_on_close() {
  key_alone("Return");
  EXPECT_EQ(wait_exit(60), 0) << read_file(dir_ / "stderr.log");
}

void ThemedWindow::click_settled(int x, int y, int settle_ms) const {
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1"});
  settle(3 * settle_ms);
}

void ThemedWindow::type_steadily(const std::string& text) {
  type_text(text);
}

void ThemedWindow::drag_steadily(int x0, int y0, int x1, int y1) const {
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x0), std::to_string(y0), "mousedown", "1"});
  settle(900);
  for (int i = 1; i <= 6; ++i) {
    run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, std::to_string(x0 + (x1 - x0) * i / 6),
              std::to_string(y0 + (y1 - y0) * i / 6)});
    settle(450);
  }
  run_tool({"/usr/bin/xdotool", "mouseup", "1"});
  settle(3600);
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
