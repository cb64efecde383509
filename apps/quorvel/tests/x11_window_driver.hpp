#pragma once
// Driving the real program's window under the tests' Xvfb: the program started with a profile of
// its own, its window found and focused, keys sent through xdotool, the screen read back through
// ImageMagick. Each test keeps its own pauses and time limits by passing them.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plenk-libs/ui/child_process.hpp"

namespace quorvel::app::testing_x11 {

// What a tool that runs past its time limit throws: the case ends there, the message names the
// tool and tells the stacks of the programs started here.
struct ToolStuck : std::runtime_error {
  explicit ToolStuck(const std::string& what);
};

// A tool run to its end within `seconds` (ToolStuck when it runs on): all it gave, or its standard
// output.
plenk::ChildResult run_child(std::vector<std::string> argv, int seconds = 60);
std::string run_tool(std::vector<std::string> argv, int seconds = 60);
// Every thread's stack of the process, as gdb tells it.
std::string program_stacks(pid_t pid);

// Waits until the programs started here and the X server all sleep with the screen unchanged
// over a short spell (what the last input made is drawn then), at most `max_ms`; whether they did.
bool settle(int max_ms);

std::string read_file(const std::filesystem::path& path);

// A new folder of the test's own under the temporary folder, named after `name`.
std::filesystem::path make_work_dir(const std::string& name);
// A copy of the fixture book as `dir`/book.xlsx, its path.
std::filesystem::path copy_book(const std::filesystem::path& fixture, const std::filesystem::path& dir);

// How the program is started: the profile folder, where its standard error goes, and the book it
// opens (none: a new book).
struct ProgramStart {
  std::filesystem::path profile;
  std::filesystem::path stderr_log;
  std::optional<std::filesystem::path> book;
  bool no_prefs = false;        // QUORVEL_NO_PREFS=1, else the variable is removed
  bool unset_graphics = false;  // QUORVEL_GRAPHICS removed
  std::optional<std::string> lang;
};
// The program in a child process (software GL, no leak report), its PID.
pid_t start_program(const ProgramStart& start);
// Sends `signal` to the program and waits for it: a test failure with its stacks, and the program
// killed, when it has not ended within `seconds`.
void stop_program(pid_t pid, int signal, int seconds = 30);

// The first window whose name matches, waited for up to `seconds`; empty when none came.
std::string find_window(const std::string& name, int seconds);
// Gives the window the keyboard and lets its first frames settle (settle).
void focus_window(const std::string& window);
// find_window, then focus_window when it was found; else a test failure with the stacks of the
// programs started here.
std::string open_window(const std::string& name, int seconds);

// Keys as xdotool names them in one call, one after the other at a quick hand's pace (40 ms apart),
// then settle.
void keys_in_one_call(std::vector<std::string> names);
// One key in a call of its own, then settle.
void key_alone(const std::string& name);

// A primary click at a point of the window, then settle.
void click_at(const std::string& window, int x, int y);
// Text typed by xdotool at its own pace, then settle. Its newline does not reach the program as
// the Return key: an entry ends with key_alone("Return").
void type_text(const std::string& text);
// What a window manager sends when the user closes the window: WM_PROTOCOLS / WM_DELETE_WINDOW.
void close_by_window_manager(const std::string& window);
// The exit status once the program has ended (128 + signal when a signal ended it), or none when it
// runs on after `seconds` (0: looked at once).
std::optional<int> wait_exit(pid_t pid, int seconds);

// Where the window is on the screen, as xwininfo tells it.
struct WindowBox {
  int x = 0, y = 0, width = 0, height = 0;
};
WindowBox window_box_of(const std::string& xwininfo_out);
WindowBox window_box(const std::string& window, int seconds = 60);
// The box's pixels as the server holds them now, read straight from it (no file, no tool): for a
// test that waits for a part of the screen to change. Empty when the box is off the screen.
std::string screen_pixels(const WindowBox& box);
// The screen saved as `root`, then the box of it cut out as `shot` (a GL window is read from the
// root window, not from its own drawable).
void screenshot_box(const WindowBox& box, const std::filesystem::path& root, const std::filesystem::path& shot,
                    int seconds = 60);

// LibreOffice, with a user profile under `work_dir`, converting `file` into `out_dir` (`to` as its
// --convert-to takes it).
void soffice_convert(const std::filesystem::path& work_dir, const std::string& to,
                     const std::filesystem::path& out_dir, const std::filesystem::path& file);
// Waits until `book` is written after `before` (a test failure, with the program's standard error
// from `log`, when it is not within 10 seconds).
void wait_written(const std::filesystem::path& book, std::filesystem::file_time_type before,
                  const std::filesystem::path& log);
// Ctrl+S (keys_in_one_call), then the saved book as LibreOffice reads it, as CSV. `work_dir` holds
// the program's stderr.log and takes LibreOffice's profile and output.
std::string save_and_read_csv(const std::filesystem::path& work_dir, const std::filesystem::path& book);

// A press at one point of the window, the pointer moved to another in `steps` steps, the release
// there: a drag as a hand makes it.
void drag_in(const std::string& window, int x0, int y0, int x1, int y1, int steps = 10);

// "r,g,b" of a PNG's pixel.
std::string pixel(const std::filesystem::path& png, int x, int y, int seconds = 60);

// A book of four quarters' figures for two regions, A1:C5 with its headers, written by openpyxl
// (whether it was written is for the caller to check).
plenk::ChildResult make_region_book(const std::filesystem::path& book);

// A window test run in light and dark, as its parameter says. The test's SetUp makes `dir_` and
// puts the book in `book_`, then start_themed starts the program on it with a profile of that
// theme and waits for its window. TearDown ends the program and removes the folder. Screenshots are
// kept beside the program as "<shots_>_<theme>_<name>.png".
class ThemedWindow : public testing::TestWithParam<bool> {
 protected:
  bool dark() const { return GetParam(); }
  std::string theme() const { return dark() ? "dark" : "light"; }

  void start_themed(std::optional<std::string> lang = std::nullopt);
  void TearDown() override;
  // One key a call, with time for its frames: a key that comes before the dialog or menu it is
  // meant for is the grid's.
  static void keys(const std::vector<std::string>& names);
  std::filesystem::path screenshot(const std::string& name);
  // The program's exit status once it has ended within `seconds` (it is then no longer stopped at
  // the end), or none.
  std::optional<int> wait_exit(int seconds);
  // The window manager's close with changes pending: the program stays, its question on screen (the
  // screenshot `question`, returned). Then save_on_close: Return answers Save, the program ends with 0.
  std::filesystem::path ask_to_close(const std::string& question);
  void save_on_close();
  // A primary click at a point of the window, then settle for up to three times `settle_ms`.
  void click_settled(int x, int y, int settle_ms) const;
  // type_text.
  static void type_steadily(const std::string& text);
  // The left button pressed at one point, moved to another in six steps, each drawn before the
  // next (settle), and released there.
  void drag_steadily(int x0, int y0, int x1, int y1) const;

  std::string shots_;
  std::filesystem::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
};

}  // namespace quorvel::app::testing_x11
