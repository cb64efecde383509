/*
 * Checks X11Clipboard against other clients of the same X server, in both directions. For copies,
 * a test calls write and then reads each target back, through xclip_out or a second X11Clipboard.
 * For pastes, the fixture's xclip_in puts bytes in a file and starts an xclip that owns the
 * selection, and the test reads them through the class. The selection has one owner at a time, so
 * each new xclip_in or write displaces the one before it.
 */
#include "apps/quorvel/x11_clipboard.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/cmd/edit/html_clipboard.hpp"
#include "plenk-libs/ui/child_process.hpp"
#include "xvfb.hpp"
// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Only the standard output comes back, so a run that fails shows up as a wrong text in the
// caller's comparison.
std::string xclip_out(const std::string& target) {
  plenk::ChildRun run;
  run.argv = {"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", target};
  run.time_limit_seconds = 60;
  return plenk::run_child(run).out;
}

// A 4 MiB text of every length of line, UTF-8 included.
std::string big_text(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i) {
    // The run of x grows from 0 to 96 characters and then starts again.
    text += "row " + std::to_string(i) + "\t\xC3\xA9\t" + std::string(i % 97, 'x') + "\n";
  }
  text.resize(size);
  // Never cut inside a character.
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // The loop above drops trailing bytes, and this drops the lead byte they belonged to. A text
  // that ends in a whole é loses both its bytes, so the result can be up to two bytes shorter than
  // size.
  if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  return text;
}

class X11ClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "quorvel-clip-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  // The owners are stopped before the directory with their input files goes.
  void TearDown() override {
    for (pid_t pid : started_) testing_x11::stop_background(pid);
    fs::remove_all(dir_);
  }
  // xclip owning the clipboard with the file's bytes under the target, until the test ends.
  void xclip_in(const std::string& target, const std::string& bytes) {
    // The count of owners so far numbers the file: in-0, then in-1, so a second call leaves the
    // first one's input alone.
    const fs::path file = dir_ / ("in-" + std::to_string(started_.size()));
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // xclip starts.
    std::ofstream(file, std::ios::binary) << bytes;
    started_.push_back(testing_x11::start_background(
        {"xclip", "-selection", "clipboard", "-quiet", "-t", target, "-i", file.string()}));
    // Owned once xclip lists the target among its offers.
    for (int i = 0; i < 200 && xclip_out("TARGETS").find(target) == std::string::npos; ++i) {
      std::this_thread::sleep_for(25ms);
    }
  }
  // Reads until the value comes (xclip takes a moment to own the selection).
  template <class Read>
  std::optional<std::string> read_until(Read read, const std::optional<std::string>& expected) {
    // Tries for about five seconds plus the reads' own time, and returns the last value so that a
    // mismatch shows in the caller's EXPECT_EQ. With nullopt expected, the first empty read would
    // end it.
    std::optional<std::string> got;
    for (int i = 0; i < 100; ++i) {
      got = read();
      if (got == expected) break;
      std::this_thread::sleep_for(50ms);
    }
    return got;
  }

  fs::path dir_;
  std::vector<pid_t> started_;
};

TEST_F(X11ClipboardTest, OurCopyIsOfferedAsTextAndHtml) {
  X11Clipboard clipboard;
  const std::string html = "<table><tr><td x:num=\"1.5\">1.5</td><td>caf\xC3\xA9</td></tr></table>";
  const std::string text = "1.5\tcaf\xC3\xA9\n";
  ASSERT_EQ(clipboard.write(html, text), std::nullopt);
  // The whole list is compared, so one more target or another order fails here.
  EXPECT_EQ(xclip_out("TARGETS"), "TARGETS\nUTF8_STRING\ntext/html\n");
  EXPECT_EQ(xclip_out("text/html"), html_clipboard_page(html));
  EXPECT_EQ(xclip_out("UTF8_STRING"), text);
  // Served from memory to ourselves.
  EXPECT_EQ(clipboard.read_html(), html_clipboard_page(html));
  EXPECT_EQ(clipboard.read_text(), text);
  EXPECT_EQ(html_clipboard_page("<b>x</b>"),
            "<html>\r\n<body>\r\n<!--StartFragment-->\r\n<b>x</b>\r\n<!--EndFragment-->\r\n</body>\r\n</html>");
}

TEST_F(X11ClipboardTest, FourMebibytesBothWays) {
  X11Clipboard clipboard;
  const std::string text = big_text(4u << 20);
  const std::string html = "<table><tr><td>" + big_text(4u << 20) + "</td></tr></table>";
  ASSERT_EQ(clipboard.write(html, text), std::nullopt);
  EXPECT_EQ(xclip_out("UTF8_STRING"), text);
  EXPECT_EQ(xclip_out("text/html"), html_clipboard_page(html));
  // Another program of ours reads it over X, in pieces.
  X11Clipboard second;
  EXPECT_EQ(second.read_text(), text);
  EXPECT_EQ(second.read_html(), html_clipboard_page(html));

  // The prefix makes this differ from the text clipboard wrote itself. That copy offered
  // UTF8_STRING too, so xclip_in's wait can end early, and only the new value ends read_until.
  const std::string other = "other " + big_text(4u << 20);
  xclip_in("UTF8_STRING", other);
  EXPECT_EQ(read_until([&] { return clipboard.read_text(); }, other), other);
  xclip_in("text/html", html);
  // The bare html is expected, without the page lines that write adds, so a stale answer from our
  // own copy cannot match.
  EXPECT_EQ(read_until([&] { return clipboard.read_html(); }, html), html);
}

TEST_F(X11ClipboardTest, HtmlOfOtherProgramsAsStored) {
  X11Clipboard clipboard;
  // UTF-16 with a byte-order mark, as some browsers store it.
  const std::u16string page = u"<table><tr><td>\u00e9\U0001D11E</td></tr></table>";
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : page) {
    // Low byte first, as the mark FF FE announces: é (00E9) becomes E9 00, and U+1D11E goes out as
    // the pair D834 DD1E.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  const std::string utf8 = "<table><tr><td>\xC3\xA9\xF0\x9D\x84\x9E</td></tr></table>";
  xclip_in("text/html", bytes);
  EXPECT_EQ(read_until([&] { return clipboard.read_html(); }, utf8), utf8);
  // The paste reads the same table from the page with or without the offset lines.
  const std::string page_text = html_clipboard_page(utf8);
  const std::string with_header =
      "Version:0.9\r\nStartHTML:0000000105\r\nEndHTML:0000000210\r\nStartFragment:0000000141\r\n"
      "EndFragment:0000000174\r\n" + page_text;
  const auto plain = engine::parse_html_clipboard(page_text);
  const auto headed = engine::parse_html_clipboard(with_header);
  // Asserted, not expected, because the lines below index the first table.
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(headed.size(), 1u);
  EXPECT_EQ(plain[0][0].text, "\xC3\xA9\xF0\x9D\x84\x9E");
  EXPECT_EQ(headed[0][0].text, plain[0][0].text);
}

TEST_F(X11ClipboardTest, RefusedReads) {
  X11Clipboard clipboard;
  xclip_in("UTF8_STRING", "not \xFF UTF-8");
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
  // The length 4 keeps the zero byte, at which a plain C string would end.
  xclip_in("text/html", std::string("\xFF\xFE\x00\xD8", 4));  // a lone surrogate
  EXPECT_EQ(clipboard.read_html(), std::nullopt);
}

TEST_F(X11ClipboardTest, MoreThan64MebibytesIsNone) {
  X11Clipboard clipboard;
  // One byte past the limit, the smallest size that must be refused.
  std::string huge(CLIPBOARD_READ_LIMIT + 1, 'a');
  xclip_in("UTF8_STRING", huge);
  huge.clear();
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
}

TEST_F(X11ClipboardTest, SilentOwnerGivesNoneAfterASecond) {
  X11Clipboard clipboard;
  // This connection takes the selection but never handles an event, so the request for its text
  // stays unanswered.
  Display* silent = XOpenDisplay(testing_x11::display().c_str());
  ASSERT_NE(silent, nullptr);
  const Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
  // Waits until the server has handled the requests, so the silent window is the owner before the
  // clock starts.
  XSync(silent, False);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(clipboard.read_text(), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - start;
  // An immediate refusal would give nullopt as well; the time shows that the read did wait.
  EXPECT_GE(waited, 900ms);
  XCloseDisplay(silent);
}

TEST_F(X11ClipboardTest, FailureTexts) {
  X11Clipboard nowhere(":987");
  EXPECT_EQ(nowhere.write("<b>x</b>", "x"), std::string(CLIPBOARD_UNSUPPORTED));
  EXPECT_EQ(nowhere.read_text(), std::nullopt);
  EXPECT_EQ(nowhere.read_html(), std::nullopt);
  X11Clipboard clipboard;
  // C3 opens a two-byte character that never ends, so the text is not valid UTF-8.
  EXPECT_EQ(clipboard.write("<b>x</b>", "bad \xC3"), std::string(CLIPBOARD_CONVERSION));
  EXPECT_NE(CLIPBOARD_CONVERSION.find("about the be transferred"), std::string_view::npos);
}

}  // namespace
}  // namespace quorvel::app
