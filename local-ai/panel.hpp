#pragma once
// The state of the local AI panel and what its actions do to it, apart from drawing: the window
// draws from this record and calls these functions for its buttons, fields and frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local-ai/excerpts.hpp"
#include "local-ai/prompt.hpp"
#include "local-ai/reply.hpp"
#include "local-ai/secret.hpp"
#include "local-ai/worker.hpp"

namespace quorvel::local_ai {

inline constexpr std::string_view DEFAULT_QUESTION = "Summarize the main points.";
inline constexpr std::uint16_t DEFAULT_PORT = 1234;

struct LocalAiPanel {
  std::optional<WorkerHandle> worker;
  SecretText api_token;
  std::vector<std::string> models;
  std::string model;
  std::string question_text{DEFAULT_QUESTION};
  std::string answered_model;
  std::optional<std::string> context_key;
  std::optional<PromptPreview> prompt_preview;
  std::optional<CheckedAnswer> checked_answer;
  std::optional<std::string> error_text;
  std::optional<ExtractedContent> kept_content;
  std::size_t scope_index = 0;
  std::uint16_t port = DEFAULT_PORT;
  bool open = false;
  bool session_enabled = false;
  bool on_device_confirmed = false;
  bool from_context_menu = false;
  bool settings_open = false;
  bool show_answer = false;
  // Where the panel's jobs ask for a repaint.
  std::shared_ptr<WakeHub> hub;
};

LocalAiPanel new_local_ai_panel(std::shared_ptr<WakeHub> hub = nullptr);

// Conditions of a frame.
inline bool panel_idle(const LocalAiPanel& p) { return !p.worker; }
bool model_ready(const LocalAiPanel& p);
inline bool preview_allowed(const LocalAiPanel& p) {
  return p.context_key.has_value() && question_is_valid(p.question_text) && panel_idle(p);
}
inline bool send_ready(const LocalAiPanel& p) { return model_ready(p) && p.prompt_preview && panel_idle(p); }
std::string_view status_line(const LocalAiPanel& p);

void reset_request(LocalAiPanel& p);
LocalModelSettings settings_snapshot(const LocalAiPanel& p);

// The frame's work before drawing: the context check and the drain.
void begin_panel_frame(LocalAiPanel& p, std::optional<std::string> key);
void apply_worker_message(LocalAiPanel& p, WorkerMessage message);

// Actions. preview_clicked answers the capture request (a scope index) or none.
std::optional<std::size_t> preview_clicked(LocalAiPanel& p);
void send_clicked(LocalAiPanel& p);
void clear_clicked(LocalAiPanel& p);
void cancel_clicked(LocalAiPanel& p);
void window_closed(LocalAiPanel& p);  // its close button
void toggle_clicked(LocalAiPanel& p);  // the status-bar button
void session_toggled(LocalAiPanel& p, bool enabled);
void port_changed(LocalAiPanel& p, std::uint16_t port);
void token_changed(LocalAiPanel& p, std::string_view token);
void list_models_clicked(LocalAiPanel& p);
void model_chosen(LocalAiPanel& p, std::string_view model);
void scope_chosen(LocalAiPanel& p, std::size_t index);
void question_changed(LocalAiPanel& p, std::string_view text);

// The capture side: a capture job for the content the user chose.
using CaptureBody = std::function<core::Result<ExtractedContent, std::string>(const std::atomic<bool>&)>;
void start_local_ai_worker(LocalAiPanel& p, CaptureBody capture);
// The context menu's "Ask local AI": the panel opens on the selection.
void begin_local_ai_capture(LocalAiPanel& p, std::optional<std::string> key, CaptureBody capture);

}  // namespace quorvel::local_ai
