// The clipboard bridge over a fake host clipboard: our own copy recognised by its HTML hash, text
// from other programs, cuts the engine no longer holds, Paste Special's import and its limits, and
// the plain-text fallback of a failed HTML write.
#include <nlohmann/json.hpp>

#include "engine/engine_records.hpp"
#include "ui/clipboard_bridge.hpp"

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "engine/dispatch.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {
namespace {

// The host's clipboard: a write stores the HTML inside a page (as the desktop does), reads give
// what is stored.
struct FakeHostClipboard {
  std::optional<std::string> text, html;
  std::optional<std::string> write_error;
  int writes = 0;
};

struct ClipFixture {
  std::shared_ptr<FakeHostClipboard> clip = std::make_shared<FakeHostClipboard>();
  std::unique_ptr<UiApp> app;
  platform::LambdaApp shell{[](platform::Context&) {}};
  std::unique_ptr<platform::Harness> h;
  explicit ClipFixture(bool html_writes = true) {
    engine::Engine e;
    engine::open_blank_book(e);
    HostServices host;
    auto c = clip;
    if (html_writes) {
      host.write_clipboard = [c](std::string_view html, std::string_view text) -> std::optional<std::string> {
        if (c->write_error) return c->write_error;
        ++c->writes;
        c->html = "<html><body><!--StartFragment-->" + std::string(html) + "<!--EndFragment--></body></html>";
        c->text = std::string(text);
        return std::nullopt;
      };
    }
    host.read_clipboard_html = [c] { return c->html; };
    host.read_clipboard_text = [c] { return c->text; };
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    h = std::make_unique<platform::Harness>(shell);
  }
  void run(std::string_view id, Json params) {
    auto r = engine::run_command_for_ui(app->engine, id, std::move(params));
    ASSERT_TRUE(r) << id << ": " << r.error();
  }
  void set(std::string_view cell, std::string_view input) {
    run("cell.set", Json{{"cell", std::string(cell)}, {"input", std::string(input)}});
  }
  void select(std::string_view range) { run("selection.set", Json{{"range", std::string(range)}}); }
  Json cell(std::string_view at) {
    auto r = engine::run_command_for_ui(app->engine, "cell.get", Json{{"cell", std::string(at)}});
    return r ? r.value() : Json(nullptr);
  }
  void copy(std::string_view id = "edit.copy") { copy_to_clipboard(*app, h->ctx(), id); }
};

TEST(ClipboardText, SameTextIgnoresLineEndsAndCarriageReturns) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"1\t2\r\n", "1\t2", true}, {"1\t2\n\n", "1\t2\r", true}, {"a\rb\nc", "ab\nc", true},
      {"1\t2", "1\t3", false},    {"1\n2", "12", false},         {"", "\r\n", true},
      {"x", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_clipboard_text(c.a, c.b), c.same) << c.a << " | " << c.b;
  EXPECT_EQ(crlf_to_lf("a\r\nb\rc\r\n"), "a\nb\rc\n");
  EXPECT_EQ(html_hash("abc"), html_hash(std::string("abc")));
  EXPECT_NE(html_hash("abc"), html_hash("abd"));
}

TEST(ClipboardBridge, OwnCopyPastesTheBlockWithFormulas) {
  ClipFixture f;
  f.set("A1", "1");
  f.set("A2", "=A1*2");
  f.select("A1:A2");
  f.copy();
  EXPECT_EQ(f.clip->writes, 1);
  EXPECT_EQ(f.clip->text, "1\n2\n");
  ASSERT_TRUE(f.clip->html);
  EXPECT_NE(f.clip->html->find("<table"), std::string::npos);
  ASSERT_TRUE(f.app->clipboard_memo.copy_html_hash);
  EXPECT_EQ(*f.app->clipboard_memo.copy_html_hash, html_hash(*f.clip->html));  // of the page read back
  EXPECT_FALSE(f.app->clipboard_memo.cut_text);
  f.select("C1");
  paste_clipboard(*f.app);
  EXPECT_FALSE(f.app->message_box);
  EXPECT_EQ(f.cell("C2")["formula"], "=C1*2");
  // The paste event's text of our own copy (a line end added by the desktop) pastes the block too,
  // without the clipboard's text and HTML in the command.
  f.select("E1");
  paste_clipboard_text(*f.app, "1\n2\r\n");
  EXPECT_EQ(f.cell("E2")["formula"], "=E1*2");
  EXPECT_EQ(f.app->engine.action_log.back().command, "edit.paste");
  EXPECT_EQ(f.app->engine.action_log.back().params, Json::object());
}

TEST(ClipboardBridge, SameTextFromAnotherProgramIsPastedAsText) {
  ClipFixture f;
  f.set("A1", "1");
  f.set("A2", "=A1*2");
  f.select("A1:A2");
  f.copy();
  f.clip->html.reset();  // another program copied the same cells' text, without HTML
  f.select("C1");
  paste_clipboard(*f.app);
  EXPECT_FALSE(f.app->engine.clipboard);
  EXPECT_EQ(f.cell("C2")["formula"], nullptr);
  EXPECT_EQ(f.cell("C2")["text"], "2");
}

TEST(ClipboardBridge, ACutTheEngineNoLongerHoldsSaysNothingToPaste) {
  ClipFixture f;
  f.set("A1", "1");
  f.select("A1");
  f.copy("edit.cut");
  EXPECT_EQ(f.app->clipboard_memo.cut_text, "1\n");
  f.app->engine.clipboard.reset();
  f.select("B1");
  paste_clipboard(*f.app);
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->text, "Nothing to paste.");
}

TEST(ClipboardBridge, OutsideHtmlIsPastedUnlessOver16MiB) {
  ClipFixture f;
  const auto last_paste = [&] { return f.app->engine.action_log.back(); };
  f.clip->text = "7";
  f.clip->html = "<table><tr><td style=\"font-weight:bold\">7</td></tr></table>";
  f.select("A1");
  paste_clipboard(*f.app);
  EXPECT_EQ(last_paste().command, "edit.paste");
  EXPECT_TRUE(last_paste().params.contains("html"));
  EXPECT_EQ(f.cell("A1")["text"], "7");
  f.clip->html->append(CLIPBOARD_HTML_LIMIT + 1 - f.clip->html->size(), ' ');
  f.select("B1");
  paste_clipboard(*f.app);
  EXPECT_EQ(last_paste().command, "edit.paste");
  EXPECT_FALSE(last_paste().params.contains("html"));  // the HTML counts as none
  EXPECT_EQ(f.cell("B1")["text"], "7");
  // The paste event's own text goes the same way.
  f.clip->html = "<table><tr><td>5</td><td>6</td></tr></table>";
  f.select("C3");
  paste_clipboard_text(*f.app, "5\t6");
  EXPECT_EQ(f.cell("D3")["text"], "6");
  EXPECT_TRUE(last_paste().params.contains("html"));
}

TEST(ClipboardBridge, PasteSpecialImportsOutsideTextWithinTheLimit) {
  ClipFixture f;
  f.clip->text = std::string(5'000'000, 'x');
  const Outcome big = execute_command(*f.app, "edit.pasteSpecial", Json{{"what", "values"}});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), "Clipboard text is too large. Paste a smaller selection.");
  EXPECT_FALSE(f.app->engine.clipboard);
  // About 3,000,000 bytes of rows is imported and pasted.
  std::string rows;
  while (rows.size() < 3'000'000) rows += "12345678901234\t42\n";
  f.clip->text = rows;
  f.select("B2");
  const Outcome ok = execute_command(*f.app, "edit.pasteSpecial", Json{{"what", "values"}});
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_TRUE(f.app->engine.clipboard);
  EXPECT_EQ(f.cell("C2")["text"], "42");
  EXPECT_EQ(f.app->clipboard_memo.copy_html_hash, std::nullopt);
  // Our own copy is not imported again: the engine's block stays the one copied.
  f.set("A1", "=1+1");
  f.select("A1");
  f.copy();
  const auto* before = &*f.app->engine.clipboard->workbook;
  EXPECT_EQ(import_system_clipboard(*f.app), std::nullopt);
  EXPECT_EQ(&*f.app->engine.clipboard->workbook, before);
}

TEST(ClipboardBridge, FailedHtmlWriteFallsBackToPlainText) {
  (void)core::init_logging();
  ClipFixture f;
  f.clip->write_error = "The native clipboard is not accessible due to being held by another party.";
  f.set("A1", "3");
  f.select("A1");
  testing::internal::CaptureStderr();
  f.copy();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("HTML clipboard unavailable; copying plain text: The native clipboard is not accessible due to "
                     "being held by another party."),
            std::string::npos)
      << err;
  EXPECT_EQ(f.h->ctx().output().copied_text, "3\n");
  EXPECT_FALSE(f.app->message_box);  // not shown to the user
}

TEST(ClipboardBridge, WithoutAnHtmlWriterTheToolkitCarriesTheText) {
  ClipFixture f(false);
  f.set("A1", "8");
  f.select("A1");
  f.copy();
  EXPECT_EQ(f.h->ctx().output().copied_text, "8\n");
  EXPECT_EQ(f.app->clipboard_memo.copy_html_hash, std::nullopt);
  // Copies through the command road remember what the clipboard holds afterwards.
  f.clip->text = "8\r\n";
  ASSERT_TRUE(execute_command(*f.app, "edit.copy", Json::object()));
  EXPECT_EQ(f.app->clipboard_memo.last_copy_text, "8\n");
  ASSERT_TRUE(execute_command(*f.app, "edit.cut", Json::object()));
  EXPECT_EQ(f.app->clipboard_memo.cut_text, "8\n");
}

}  // namespace
}  // namespace quorvel::ui
