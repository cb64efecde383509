// The panel's state through a user's steps: defaults, the capture, preview, send, cancel, settings.
#include "local-ai/panel.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "local-ai/tests/support/local_server.hpp"

namespace quorvel::local_ai {
namespace {

using nlohmann::json;
using test_support::ScriptedServer;
using namespace std::chrono_literals;

// Wraps fixed texts as a capture job that ignores its cancel flag and labels them Sheet1!A1,
// Sheet1!A2 and so on. The closure owns the texts, so it can run on the worker after the caller's
// temporaries are gone.
CaptureBody panel_capture(std::vector<std::string> texts, std::string scope = "Sheet1 / selected cells snapshot") {
  return [texts = std::move(texts), scope](const std::atomic<bool>&) -> core::Result<ExtractedContent, std::string> {
    ExtractedContent c{scope, {}};
    int row = 1;
    for (const auto& t : texts) push_excerpt(c, "Sheet1!A" + std::to_string(row++), t);
    return c;
  };
}

// Runs frames until the panel is idle again.
void panel_settle(LocalAiPanel& p, const std::optional<std::string>& key) {
  // At most 2000 rounds with 5 ms sleeps, so a stuck job fails the test after about ten seconds
  // instead of hanging it. The key must be the one the job started under, since a frame with
  // another key cancels the job.
  for (int i = 0; i < 2000 && p.worker; ++i) {
    begin_panel_frame(p, key);
    if (p.worker) std::this_thread::sleep_for(5ms);
  }
  // A fatal assertion leaves only this helper and the calling test carries on, so tests that
  // dereference a result assert it themselves first.
  ASSERT_FALSE(p.worker);
}

TEST(PanelTest, Defaults) {
  const LocalAiPanel p = new_local_ai_panel();
  EXPECT_EQ(p.question_text, "Summarize the main points.");
  EXPECT_EQ(p.port, 1234);
  EXPECT_FALSE(p.open);
  EXPECT_FALSE(p.session_enabled);
  EXPECT_FALSE(p.on_device_confirmed);
  EXPECT_TRUE(p.api_token.empty());
  EXPECT_EQ(status_line(p), "Preview the content before sending.");
  // No workbook: no preview.
  EXPECT_FALSE(preview_allowed(p));
}

TEST(PanelTest, UserTurnsOnPicksAModelPreviewsAsksAndReadsACitedAnswer) {
  ScriptedServer models(
      json::object({{"body", json{{"data", json::array({json{{"id", "qwen"}}, json{{"id", "llama"}}})}}.dump()}}));
  const std::optional<std::string> key = "1:1";
  LocalAiPanel p = new_local_ai_panel();
  toggle_clicked(p);
  EXPECT_TRUE(p.open);
  // Gives the panel its workbook key before any job starts. The frames in panel_settle pass the
  // same key, so they do not count as an edit.
  begin_panel_frame(p, key);
  session_toggled(p, true);
  p.on_device_confirmed = true;
  port_changed(p, models.port());
  p.settings_open = true;
  list_models_clicked(p);
  EXPECT_EQ(status_line(p), "Working locally\xE2\x80\xA6");
  panel_settle(p, key);
  // The list is sorted and its first entry becomes the choice: qwen came first in the reply, yet
  // llama is picked.
  EXPECT_EQ(p.models, (std::vector<std::string>{"llama", "qwen"}));
  EXPECT_EQ(p.model, "llama");
  // A successful listing closes the settings; a failed one leaves them open.
  EXPECT_FALSE(p.settings_open);
  EXPECT_FALSE(p.error_text);

  // The click starts no capture itself. It returns the index of the scope to read, and the caller
  // then starts the worker; nullopt means a kept copy was enough.
  const auto scope = preview_clicked(p);
  ASSERT_EQ(scope, std::optional<std::size_t>(0));
  start_local_ai_worker(p, panel_capture({"Revenue rose 4%.", "Costs fell."}));
  panel_settle(p, key);
  ASSERT_TRUE(p.prompt_preview) << p.error_text.value_or("");
  EXPECT_EQ(p.prompt_preview->excerpts.size(), 2u);
  EXPECT_EQ(status_line(p), "Ready to send. Only this preview will be sent.");

  // The first server's script holds a model list, so the chat answer needs a server of its own,
  // and with it a port change.
  ScriptedServer chat(
      json::object({{"body", json{{"choices", json::array({json{{"message", {{"content", "Revenue rose **4%** [S1]."}}}}})}}.dump()}}));
  port_changed(p, chat.port());
  // A port change empties the model list: Send is off until it is listed again.
  EXPECT_FALSE(send_ready(p));
  EXPECT_EQ(status_line(p), "Choose a model in Settings.");
  // Filled in by hand in place of a second listing, which this server cannot serve because its
  // scripted body is a chat reply.
  p.models = {"llama"};
  p.model = "llama";
  send_clicked(p);
  // The answer view opens on the click, before the frames that take in the result.
  EXPECT_TRUE(p.show_answer);
  panel_settle(p, key);
  ASSERT_TRUE(p.checked_answer) << p.error_text.value_or("");
  EXPECT_EQ(p.checked_answer->answer, "Revenue rose **4%** [S1].");
  // [S1] names one of the two excerpts in the preview, so the answer carries no warning.
  EXPECT_FALSE(p.checked_answer->warning);
  EXPECT_EQ(p.answered_model, "llama");
  // The preview stays for another send.
  EXPECT_TRUE(p.prompt_preview);
  const json sent = json::parse(std::string(chat.records().at(0)["body"]));
  // The user message must equal the previewed text exactly, as the status line promised.
  EXPECT_EQ(sent["messages"][1]["content"], p.prompt_preview->preview);
}

TEST(PanelTest, ContextMenuKeepsTheContentForTheNextPreview) {
  const std::optional<std::string> key = "3:1";
  LocalAiPanel p = new_local_ai_panel();
  // The capture opens the panel and, once done, goes on to build the preview with the default
  // question, without a preview click.
  begin_local_ai_capture(p, key, panel_capture({"alpha", "beta"}));
  EXPECT_TRUE(p.open);
  EXPECT_TRUE(p.from_context_menu);
  panel_settle(p, key);
  ASSERT_TRUE(p.prompt_preview);
  ASSERT_TRUE(p.kept_content);
  question_changed(p, "What about beta?");
  // The question is part of the preview text, so a new question makes the old preview stale.
  EXPECT_FALSE(p.prompt_preview);
  // Preview rebuilds from the kept copy without a capture.
  EXPECT_EQ(preview_clicked(p), std::nullopt);
  // Built within the click itself: no frame has run since.
  ASSERT_TRUE(p.prompt_preview);
  EXPECT_EQ(p.prompt_preview->question, "What about beta?");
  // Another scope asks for a capture and drops the copy.
  scope_chosen(p, 1);
  EXPECT_EQ(preview_clicked(p), std::optional<std::size_t>(1));
  EXPECT_FALSE(p.kept_content);
  EXPECT_FALSE(p.from_context_menu);
}

TEST(PanelTest, EmptyQuestionFromTheContextMenuShowsTheQuestionText) {
  const std::optional<std::string> key = "3:1";
  LocalAiPanel p = new_local_ai_panel();
  window_closed(p);  // the close button empties the question
  EXPECT_EQ(p.question_text, "");
  begin_local_ai_capture(p, key, panel_capture({"alpha"}));
  panel_settle(p, key);
  // The capture succeeds here. The failure comes when the prompt is built, where an empty question
  // is refused.
  EXPECT_FALSE(p.prompt_preview);
  EXPECT_EQ(p.error_text, std::string(QUESTION_ERROR));
}

TEST(PanelTest, AnEditCancelsTheRunningJob) {
  std::optional<std::string> key = "1:1";
  LocalAiPanel p = new_local_ai_panel();
  // The job may outlive the test's frame: it holds its own reference to the flag.
  auto release = std::make_shared<std::atomic<bool>>(false);
  begin_local_ai_capture(p, key, [release](const std::atomic<bool>& cancel) -> core::Result<ExtractedContent, std::string> {
    while (!*release && !cancel) std::this_thread::sleep_for(1ms);
    return core::Err{std::string("Preview cancelled.")};
  });
  ASSERT_TRUE(p.worker);
  // Copied first, because the frame below drops the worker and the flag could no longer be reached
  // through it.
  const auto cancel = p.worker->cancel;
  // A changed key, 1:1 to 1:2, is how an edit reaches the panel.
  begin_panel_frame(p, std::string("1:2"));
  EXPECT_TRUE(cancel->load());
  EXPECT_FALSE(p.worker);
  // The job's own error text must not show up for a job the panel has already let go.
  EXPECT_FALSE(p.error_text);
  *release = true;
}

TEST(PanelTest, CancelClearAndClose) {
  std::optional<std::string> key = "1:1";
  LocalAiPanel p = new_local_ai_panel();
  p.open = true;
  begin_panel_frame(p, key);
  auto release = std::make_shared<std::atomic<bool>>(false);
  // This body ignores its cancel flag, so it is still running when cancel_clicked returns. The
  // panel must be idle all the same: cancelling lets go of the worker and does not wait for it.
  start_local_ai_worker(p, [release](const std::atomic<bool>&) -> core::Result<ExtractedContent, std::string> {
    while (!*release) std::this_thread::sleep_for(1ms);
    return ExtractedContent{"x", {}};
  });
  cancel_clicked(p);
  // Unlike an edit, a cancel by the user leaves a message.
  EXPECT_EQ(p.error_text, std::string("Cancelled."));
  EXPECT_TRUE(panel_idle(p));
  *release = true;
  clear_clicked(p);
  EXPECT_EQ(p.question_text, "");
  EXPECT_FALSE(p.error_text);
  p.question_text = "kept";
  toggle_clicked(p);  // closes, keeps the question
  EXPECT_FALSE(p.open);
  EXPECT_EQ(p.question_text, "kept");
  toggle_clicked(p);
  p.settings_open = true;
  // The close button drops more than the toggle does: the question goes too.
  window_closed(p);
  EXPECT_EQ(p.question_text, "");
  EXPECT_FALSE(p.settings_open);
}

TEST(PanelTest, SessionOffWipesTheTokenAndTheModels) {
  LocalAiPanel p = new_local_ai_panel();
  session_toggled(p, true);
  p.on_device_confirmed = true;
  p.models = {"m"};
  p.model = "m";
  token_changed(p, "secret-token");
  EXPECT_TRUE(p.models.empty());  // a token change empties the list
  // Filled again so that turning the session off has something to empty.
  p.models = {"m"};
  p.model = "m";
  session_toggled(p, false);
  EXPECT_TRUE(p.api_token.empty());
  EXPECT_TRUE(p.models.empty());
  EXPECT_EQ(p.model, "");
  EXPECT_FALSE(p.on_device_confirmed);
  session_toggled(p, true);
  // A new session does not bring the confirmation back; it has to be given again.
  EXPECT_FALSE(p.on_device_confirmed);
  EXPECT_EQ(status_line(p), "Preview the content before sending.");
}

TEST(PanelTest, ListingFailureKeepsTheEarlierModels) {
  // An empty data array is a well-formed reply that lists nothing, which counts as a failed
  // listing.
  ScriptedServer server(json::object({{"body", json{{"data", json::array()}}.dump()}}));
  std::optional<std::string> key = "1:1";
  LocalAiPanel p = new_local_ai_panel();
  begin_panel_frame(p, key);
  session_toggled(p, true);
  p.on_device_confirmed = true;
  port_changed(p, server.port());
  // Set after port_changed, which would empty the list.
  p.models = {"old"};
  p.model = "old";
  p.settings_open = true;
  list_models_clicked(p);
  panel_settle(p, key);
  EXPECT_EQ(p.error_text, std::string(NO_MODELS_ERROR));
  EXPECT_EQ(p.models, std::vector<std::string>{"old"});
  EXPECT_TRUE(p.settings_open);
}

TEST(PanelTest, ScopeAndQuestionChangesDropThePreview) {
  LocalAiPanel p = new_local_ai_panel();
  p.prompt_preview = PromptPreview{};
  scope_chosen(p, 0);  // the same scope keeps it
  EXPECT_TRUE(p.prompt_preview);
  scope_chosen(p, 2);
  EXPECT_FALSE(p.prompt_preview);
  // Without a key no preview is allowed whatever the question, and the length check below would
  // prove nothing.
  p.context_key = "1:1";
  question_changed(p, std::string(2001, 'a'));
  EXPECT_FALSE(preview_allowed(p));
  // 2,003 bytes as typed but 2,000 after trimming, so it is just within the limit.
  question_changed(p, "  " + std::string(2000, 'a') + " ");
  EXPECT_TRUE(preview_allowed(p));
}

TEST(PanelTest, SpawnFailureIsReported) {
  LocalAiPanel p = new_local_ai_panel();
  // Applies to the next thread start, so it must come right before the start it is meant for.
  fail_next_spawn_for_testing();
  start_local_ai_worker(p, panel_capture({"a"}));
  EXPECT_TRUE(panel_idle(p));
  EXPECT_EQ(p.error_text, std::string(SPAWN_ERROR));
}

}  // namespace
}  // namespace quorvel::local_ai
