// The grid's keys and the clipboard through the real window under the tests' Xvfb: xdotool types
// through SDL's own key path, xclip reads and owns the X11 clipboard, LibreOffice reads what was
// saved and makes the HTML table that is pasted.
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
#include "apps/quorvel/x11_clipboard.hpp"
#include "plenk-libs/ui/child_process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_keys_test {
namespace {

std::string run_tool(std::vector<std::string> argv, int seconds = 60) {
  plenk::ChildRun run;
  run.argv = std::move(argv);
  run.time_limit_seconds = seconds;
  return plenk::run_child(run).out;
}

std::string xclip_out(const std::string& target) {
  return run_tool({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", target}, 20);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class KeysWindow : public testing::Test {
 protected:
  void SetUp() override {
    testing_x11::display();
    std::string pattern = (fs::temp_directory_path() / "quorvel-keys-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    book_ = dir_ / "book.xlsx";
    fs::copy_file("tests/fixtures/keys_fixture.xlsx", book_);
    pid_ = fork();
    if (pid_ == 0) {
      ::setenv("QUORVEL_LOCAL_PROFILE_DIR", (dir_ / "profile").c_str(), 1);
      ::setenv("QUORVEL_NO_PREFS", "1", 1);
      ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      FILE* f = std::freopen((dir_ / "stderr.log").c_str(), "w", stderr);
      (void)f;
      ::execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, book_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid_, 0);
    const std::string found = run_tool({"/usr/bin/xdotool", "search", "--sync", "--name", "^book.xlsx - Ombrisk Dozev$"}, 120);
    ASSERT_FALSE(found.empty()) << read_file(dir_ / "stderr.log");
    window_ = found.substr(0, found.find('\n'));
    run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window_});
    std::this_thread::sleep_for(1500ms);
  }
  void TearDown() override {
    for (pid_t pid : owners_) testing_x11::stop_background(pid);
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
  // xclip owning the clipboard with this text until the test ends.
  void xclip_owns(const std::string& text) {
    const fs::path file = dir_ / ("clip-" + std::to_string(owners_.size()));
    std::ofstream(file, std::ios::binary) << text;
    owners_.push_back(testing_x11::start_background(
        {"xclip", "-selection", "clipboard", "-quiet", "-t", "UTF8_STRING", "-i", file.string()}));
    for (int i = 0; i < 200 && xclip_out("UTF8_STRING") != text; ++i) std::this_thread::sleep_for(25ms);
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

  fs::path dir_, book_;
  pid_t pid_ = -1;
  std::string window_;
  std::vector<pid_t> owners_;
};

TEST_F(KeysWindow, CopyPutsTextAndTableThenOutsideTextPastesAndUndoes) {
  keys({"ctrl+Home", "shift+Down", "shift+Down", "ctrl+c"});
  std::string text;
  for (int i = 0; i < 40 && (text = xclip_out("UTF8_STRING")).empty(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(text, "2\n3\n6\n");
  const std::string html = xclip_out("text/html");
  EXPECT_NE(html.find("<table"), std::string::npos) << html;
  EXPECT_NE(html.find(">6<"), std::string::npos) << html;

  xclip_owns("4\t5");
  keys({"ctrl+Home", "Right", "Right", "ctrl+v"});
  EXPECT_EQ(save_and_read(), "2,,4,5\n3,,,\n6,,,\n");
  keys({"ctrl+z"});
  EXPECT_EQ(save_and_read(), "2\n3\n6\n");
}

TEST_F(KeysWindow, HtmlTableFromLibreOfficeKeepsItsNumbers) {
  const fs::path html_dir = dir_ / "html";
  run_tool({"/usr/bin/soffice", "-env:UserInstallation=file://" + (dir_ / "lo").string(), "--headless", "--convert-to",
            "html", "--outdir", html_dir.string(), fs::absolute("tests/fixtures/keys_html_source.xlsx").string()},
           180);
  const std::string page = read_file(html_dir / "keys_html_source.html");
  ASSERT_NE(page.find("<table"), std::string::npos);
  // Both flavours at once, as a spreadsheet copying the two cells offers them.
  X11Clipboard clipboard;
  ASSERT_EQ(clipboard.write(page, "12.5 kg\t1234.5"), std::nullopt);
  for (int i = 0; i < 100 && xclip_out("UTF8_STRING").empty(); ++i) std::this_thread::sleep_for(25ms);
  // Typing on the grid opens the editor; Enter commits and A3 follows. One key a call: keys typed
  // faster than about one every 400 ms lose characters in the editor.
  keys({"ctrl+Home", "1"});
  keys({"2"});
  keys({"3"});
  keys({"Return"});
  keys({"ctrl+Home", "Down", "Down", "Down", "ctrl+v"});
  // The text alone would give the text "12.5 kg"; the table's value makes it the number 12.5.
  EXPECT_EQ(save_and_read(), "123,\n3,\n369,\n12.5,1234.5\n");
}

}  // namespace
}  // namespace quorvel::app::x11_keys_test
