// The Ask local AI window through the real window under the tests' Xvfb, with real X events as a
// user makes them: the status-bar button and the cell menu's first row open it (its question box
// taking what is typed next, whichever opened it), the title bar drags
// it and the corner grip resizes it, its close button closes it and it opens again where it was;
// the settings pop-up turns the session on, takes a port and a token typed into its masked field
// (two tokens of one length draw the same field) and lists the models of a scripted stand-in server
// on 127.0.0.1; Preview, Send, "Copy answer" and Ctrl+V put the cited answer into a cell, and the
// window manager's close with Save writes it, which openpyxl reads. The screenshots of each state,
// light and dark, are kept beside the program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace quorvel::app::x11_local_ai_test {
namespace {

using testing_x11::click_at;
using testing_x11::key_alone;
using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::run_tool;

// The window first appears at (70, 60); places in it are given from there. The drag moves it by
// (AI_MOVE_X, AI_MOVE_Y) and the grip widens it by AI_GROW_X.
constexpr int AI_LEFT = 70, AI_TOP = 60, AI_WIDTH = 620, AI_HEIGHT = 600;
constexpr int AI_MOVE_X = 180, AI_MOVE_Y = 90, AI_GROW_X = 80, AI_GROW_Y = 40;
// The status bar's "Ask local AI" button and the cell the answer is pasted into (P5: right of the
// moved window).
constexpr int AI_BUTTON_X = 1108, AI_BUTTON_Y = 887;
constexpr int AI_PASTE_X = 1020, AI_PASTE_Y = 304;
constexpr const char* AI_ANSWER = "The first value is 2 [S1].";

class LocalAiWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("local-ai");
    book_ = testing_x11::copy_book("tests/fixtures/keys_fixture.xlsx", dir_);
    start_server();
    ASSERT_GT(port_, 0) << read_file(dir_ / "server.out");
    shots_ = "local_ai";
    start_themed();
  }
  void TearDown() override {
    if (server_ > 0) testing_x11::stop_program(server_, SIGTERM);
    ThemedWindow::TearDown();
  }
  // The scripted local server: two models, and an answer citing S1. Its port from its first line.
  void start_server() {
    const std::string script =
        R"({"routes": {"/v1/models": {"body": "{\"data\": [{\"id\": \"qwen-local\"}, {\"id\": \"llama-local\"}]}"},)"
        R"( "/v1/chat/completions": {"body": "{\"choices\": [{\"message\": {\"content\": \")" +
        std::string(AI_ANSWER) + R"(\"}, \"finish_reason\": \"stop\"}]}"}}})";
    const fs::path out = dir_ / "server.out";
    server_ = fork();
    if (server_ == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      const std::string server = "../../local-ai/tests/support/local_server.py";
      const std::string record = (dir_ / "record.jsonl").string();
      ::execl("/usr/bin/python3", "/usr/bin/python3", server.c_str(), "--script", script.c_str(), "--record",
              record.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && port_ <= 0; ++i) {
      const std::string text = read_file(out);
      if (text.rfind("PORT ", 0) == 0 && text.find('\n') != std::string::npos) port_ = std::atoi(text.c_str() + 5);
      else std::this_thread::sleep_for(50ms);
    }
  }
  // A point of the AI window, from its top-left corner where it stands now.
  void click_ai(int x, int y) { click_at(window_, left_ + x, top_ + y); }
  // A point of the Settings button or its pop-up, which stand at the window's right edge: places
  // as in the window of the first width.
  void click_settings(int x, int y) { click_ai(x + AI_GROW_X, y); }
  // The crop of the screen in a box of the window (x, y, width, height), as a PNG.
  fs::path crop(const std::string& name, int x, int y, int w, int h) {
    const fs::path whole = dir_ / (name + "_whole.png"), part = dir_ / (name + ".png");
    testing_x11::screenshot_box(testing_x11::window_box(window_), dir_ / "root.png", whole);
    run_tool({"/usr/bin/convert", whole.string(), "-crop",
              std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y), "+repage",
              part.string()});
    return part;
  }
  // Everything in the focused field replaced by the text.
  void keys_select_all_and_type(const std::string& text) {
    key_alone("ctrl+a");
    testing_x11::type_text(text);
  }
  // Until the scripted server has been asked for this path (and so has answered, or is about to),
  // then until the window has drawn what came back.
  void wait_asked(const std::string& path) {
    const std::string line = "\"head\": \"POST " + path, get = "\"head\": \"GET " + path;
    const auto asked = [&] {
      const std::string text = read_file(dir_ / "record.jsonl");
      return text.find(line) != std::string::npos || text.find(get) != std::string::npos;
    };
    for (int i = 0; i < 200 && !asked(); ++i) std::this_thread::sleep_for(25ms);
    EXPECT_TRUE(asked()) << "the local server was never asked for " << path << "\n" << read_file(dir_ / "record.jsonl");
    testing_x11::settle(3000);
  }
  // Pixels that differ between two PNGs of one size.
  std::string differing_pixels(const fs::path& a, const fs::path& b) {
    const auto r = run_child({"/usr/bin/compare", "-metric", "AE", a.string(), b.string(), (dir_ / "diff.png").string()});
    return r.err.empty() ? r.out : r.err;
  }

  pid_t server_ = -1;
  int port_ = 0;
  int left_ = AI_LEFT, top_ = AI_TOP;
};

TEST_P(LocalAiWindow, OpenMoveResizeSetUpAskAndInsertTheAnswer) {
  // The status-bar button opens the window at its first place.
  click_at(window_, AI_BUTTON_X, AI_BUTTON_Y);
  screenshot("open");
  // The question box has the keys as the window opens: what is typed replaces the suggested
  // question and never reaches the cell under the window; Escape closes the window and the status
  // bar's button opens it again with the question kept.
  testing_x11::type_text("xyz");
  screenshot("typed_at_once");
  key_alone("Escape");
  screenshot("escaped");
  click_at(window_, AI_BUTTON_X, AI_BUTTON_Y);
  // Dragged by its title, then wider and taller from its grip.
  testing_x11::drag_in(window_, AI_LEFT + 200, AI_TOP + 17, AI_LEFT + 200 + AI_MOVE_X, AI_TOP + 17 + AI_MOVE_Y);
  left_ += AI_MOVE_X;
  top_ += AI_MOVE_Y;
  testing_x11::drag_in(window_, left_ + AI_WIDTH - 7, top_ + AI_HEIGHT - 7, left_ + AI_WIDTH - 7 + AI_GROW_X,
                       top_ + AI_HEIGHT - 7 + AI_GROW_Y);
  screenshot("moved_resized");
  // Its close button, at the right of the wider title bar, closes it; the cell menu's first row,
  // reached by the keys, opens it again where it was and as large.
  click_ai(AI_WIDTH + AI_GROW_X - 20, 17);
  screenshot("closed");
  run_tool({"/usr/bin/xdotool", "mousemove", "--window", window_, "50", "221", "click", "3"});  // A1
  testing_x11::settle(2400);
  key_alone("Down");
  key_alone("Return");
  testing_x11::settle(2400);
  screenshot("reopened");
  // Opened from the cell menu, its question box has the keys too: neither the typing nor Enter
  // reaches A1 under the window (the saved book below shows A1 as it was).
  testing_x11::type_text("Sum it up");
  key_alone("Return");
  testing_x11::settle(1200);
  screenshot("typed_after_menu");

  // Settings: the session on, the port typed into its box, the remote routes confirmed.
  click_settings(553, 65);
  click_settings(369, 136);
  click_settings(448, 169);
  testing_x11::type_text(std::to_string(port_));
  click_settings(405, 202);
  // The token section opens; a token typed into the masked field draws as dots: another token of
  // the same length draws the same field.
  click_settings(333, 270);
  click_settings(410, 296);
  testing_x11::type_text("abcdefgh");
  click_settings(313, 107);  // the pop-up's heading takes the focus away from the field (no caret)
  screenshot("token");
  const fs::path first = crop("token_a", left_ + AI_GROW_X + 250, top_ + 282, 300, 28);
  click_settings(410, 296);
  keys_select_all_and_type("WXYZ1234");
  click_settings(313, 107);
  const fs::path second = crop("token_b", left_ + AI_GROW_X + 250, top_ + 282, 300, 28);
  EXPECT_EQ(differing_pixels(first, second), "0") << "the token field shows what was typed";
  // Escape closes the pop-up; Settings opens it again.
  key_alone("Escape");
  screenshot("settings_escaped");
  click_settings(553, 65);
  // List local models: the first id of the byte-sorted list is chosen and the pop-up closes.
  click_settings(324, 236);
  wait_asked("/v1/models");
  screenshot("models_listed");

  // The question, typed over the default one; keys in the box never reach the grid behind.
  click_ai(127, 181);
  keys_select_all_and_type("What is the first value?");
  click_ai(59, 228);  // Preview
  testing_x11::settle(3000);
  screenshot("preview");
  click_ai(186, 227);  // Send to local AI
  wait_asked("/v1/chat/completions");
  screenshot("answer");
  click_ai(216, 300);  // Copy answer
  // Into P5 of the grid, right of the window.
  click_at(window_, AI_PASTE_X, AI_PASTE_Y);
  const testing_x11::WindowBox window = testing_x11::window_box(window_);
  const testing_x11::WindowBox z5{window.x + AI_PASTE_X - 20, window.y + AI_PASTE_Y - 6, 100, 12};
  const std::string empty = testing_x11::screen_pixels(z5);
  testing_x11::keys_in_one_call({"ctrl+v"});
  // The paste lands a little after the key (the clipboard is read on its own): until the cell shows it.
  for (int i = 0; i < 250 && testing_x11::screen_pixels(z5) == empty; ++i) std::this_thread::sleep_for(20ms);
  testing_x11::settle(3000);
  screenshot("pasted");

  // The window manager's close with the change pending asks; Save writes the book and ends.
  ask_to_close("close_prompt");
  save_on_close();
  const auto got = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys\n"
                              "ws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                              "print(sorted((c.coordinate, c.value) for row in ws.iter_rows() for c in row "
                              "if c.value is not None))\n",
                              book_.string()});
  EXPECT_EQ(got.out, "[('A1', 2), ('A2', 3), ('A3', '=A1*A2'), ('P5', '" + std::string(AI_ANSWER) + "')]\n")
      << got.err;
  // The server saw one chat request, with the chosen model, the typed question and the token.
  const std::string record = read_file(dir_ / "record.jsonl");
  EXPECT_NE(record.find("Authorization: Bearer WXYZ1234"), std::string::npos) << record;
  EXPECT_NE(record.find("What is the first value?"), std::string::npos) << record;
  EXPECT_NE(record.find("llama-local"), std::string::npos) << record;
}

INSTANTIATE_TEST_SUITE_P(Themes, LocalAiWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_local_ai_test
