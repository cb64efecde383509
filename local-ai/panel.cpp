/*
 * Changes one LocalAiPanel in response to clicks, edits and worker messages. A request has two
 * stages: a capture becomes prompt_preview, and only send_clicked passes that preview on to a chat
 * job, whose reply becomes checked_answer. Jobs report back through begin_panel_frame, which
 * drains the worker and hands a message to apply_worker_message. Edits to the question or scope
 * drop the preview and answer, so what is sent matches what was shown.
 */
#include "local-ai/panel.hpp"

#include <algorithm>

namespace quorvel::local_ai {

LocalAiPanel new_local_ai_panel(std::shared_ptr<WakeHub> hub) {
  LocalAiPanel p;
  p.hub = std::move(hub);
  return p;
}

// The chosen model must be in the current list, so clearing models is enough to make the panel not
// ready.
bool model_ready(const LocalAiPanel& p) {
  return p.session_enabled && p.on_device_confirmed &&
         std::find(p.models.begin(), p.models.end(), p.model) != p.models.end();
}

std::string_view status_line(const LocalAiPanel& p) {
  if (!panel_idle(p)) return "Working locally\xE2\x80\xA6";
  if (!p.prompt_preview) return "Preview the content before sending.";
  if (model_ready(p)) return "Ready to send. Only this preview will be sent.";
  if (p.session_enabled && p.on_device_confirmed) return "Choose a model in Settings.";
  return "Connect to your model in Settings.";
}

// Drops the preview, answer and kept content and cancels the job. error_text, the question and the
// connection settings stay, so callers clear or set those themselves, after this call if they want
// to show a message.
void reset_request(LocalAiPanel& p) {
  p.prompt_preview.reset();
  p.checked_answer.reset();
  p.kept_content.reset();
  p.from_context_menu = false;
  cancel_worker(p.worker);
}

LocalModelSettings settings_snapshot(const LocalAiPanel& p) {
  LocalModelSettings s;
  s.model = p.model;
  s.api_token = p.api_token;
  s.port = p.port;
  return s;
}

void begin_panel_frame(LocalAiPanel& p, std::optional<std::string> key) {
  // Compared before draining, so a job for the old context is cancelled before its result could be
  // applied to the new one. A change between no key and some key counts too.
  if (key != p.context_key) {
    reset_request(p);
    p.context_key = std::move(key);
    p.error_text.reset();
  }
  if (!p.worker) return;
  DrainResult drained = drain_worker(p.worker);
  if (!drained.taken) return;
  if (drained.disconnected) {
    p.error_text = std::string(WORKER_GONE_TEXT);
    return;
  }
  if (drained.message) apply_worker_message(p, std::move(*drained.message));
}

void apply_worker_message(LocalAiPanel& p, WorkerMessage message) {
  if (auto* list = std::get_if<ModelListMessage>(&message)) {
    if (!list->result) {
      p.error_text = std::move(list->result.error());
      return;
    }
    auto& ids = *list->result;
    // Keeps the chosen model if it is still offered, otherwise takes the first: with "b" chosen,
    // the list "a", "b" keeps it and "a", "c" switches to "a". This must come before ids is moved
    // into the panel.
    if (std::find(ids.begin(), ids.end(), p.model) == ids.end() && !ids.empty()) p.model = ids.front();
    p.models = std::move(ids);
    p.settings_open = false;
    p.error_text.reset();
  } else if (auto* capture = std::get_if<CaptureMessage>(&message)) {
    if (!capture->result) {
      p.error_text = std::move(capture->result.error());
      return;
    }
    // Copied before the content is moved into build_prompt. With it, a changed question can be
    // previewed again without another capture.
    if (p.from_context_menu) p.kept_content = *capture->result;
    auto preview = build_prompt(std::move(*capture->result), p.question_text);
    if (preview) {
      p.prompt_preview = std::move(*preview);
      p.show_answer = false;
    } else {
      p.error_text = std::move(preview.error());
    }
  } else if (auto* answer = std::get_if<AnswerMessage>(&message)) {
    if (!answer->result) {
      p.error_text = std::move(answer->result.error());
      return;
    }
    p.checked_answer = std::move(*answer->result);
    p.show_answer = true;
  }
}

// Returns the scope the caller has to capture, or none if preview is not allowed or the prompt was
// built here from kept content. Kept content serves scope 0 only; previewing another scope
// discards it, so a later preview of scope 0 needs a new capture.
std::optional<std::size_t> preview_clicked(LocalAiPanel& p) {
  if (!preview_allowed(p)) return std::nullopt;
  p.checked_answer.reset();
  p.error_text.reset();
  p.show_answer = false;
  if (p.scope_index != 0 || !p.kept_content) {
    p.kept_content.reset();
    p.from_context_menu = false;
    return p.scope_index;
  }
  auto preview = build_prompt(*p.kept_content, p.question_text);
  if (preview) p.prompt_preview = std::move(*preview);
  else p.error_text = std::move(preview.error());
  return std::nullopt;
}

void send_clicked(LocalAiPanel& p) {
  if (!send_ready(p)) return;
  // The job gets its own copy, so the panel can go on showing the preview.
  PromptPreview copy = *p.prompt_preview;
  LocalModelSettings settings = settings_snapshot(p);
  // Remembers which model was asked, since the selection may change before the answer is read.
  p.answered_model = p.model;
  p.checked_answer.reset();
  p.error_text.reset();
  p.show_answer = true;
  if (start_chat(p.worker, p.hub, std::move(settings), std::move(copy)) == StartOutcome::SpawnFailed)
    p.error_text = std::string(SPAWN_ERROR);
}

void clear_clicked(LocalAiPanel& p) {
  reset_request(p);
  p.question_text.clear();
  p.error_text.reset();
}

void cancel_clicked(LocalAiPanel& p) {
  reset_request(p);
  // Set after the reset, which leaves error_text alone, so the notice replaces an older error.
  p.error_text = std::string(CANCELLED_TEXT);
}

void window_closed(LocalAiPanel& p) {
  reset_request(p);
  p.question_text.clear();
  p.settings_open = false;
  p.open = false;
}

void toggle_clicked(LocalAiPanel& p) {
  p.open = !p.open;
  if (!p.open) reset_request(p);
}

// Turning the session off also forgets the token, the models and the on-device confirmation, so
// turning it on again does not make the panel ready by itself. The port is kept.
void session_toggled(LocalAiPanel& p, bool enabled) {
  p.session_enabled = enabled;
  if (enabled) return;
  reset_request(p);
  p.models.clear();
  p.model.clear();
  p.api_token.clear();
  p.on_device_confirmed = false;
}

void port_changed(LocalAiPanel& p, std::uint16_t port) {
  if (port == p.port) return;
  p.port = port;
  // The list came from the server on the previous port, so a model must be listed and chosen
  // again.
  p.models.clear();
  p.model.clear();
}

void token_changed(LocalAiPanel& p, std::string_view token) {
  // An unchanged token returns early, which keeps the model list when the same text is reported
  // again.
  if (token == p.api_token.view()) return;
  p.api_token.assign(token);
  p.models.clear();
  p.model.clear();
}

void list_models_clicked(LocalAiPanel& p) {
  if (!panel_idle(p) || !p.session_enabled || !p.on_device_confirmed) return;
  p.error_text.reset();
  if (start_model_listing(p.worker, p.hub, settings_snapshot(p)) == StartOutcome::SpawnFailed)
    p.error_text = std::string(SPAWN_ERROR);
}

void model_chosen(LocalAiPanel& p, std::string_view model) { p.model = std::string(model); }

// Leaves kept_content in place: going from scope 0 to 1 and back without a preview in between can
// still use it.
void scope_chosen(LocalAiPanel& p, std::size_t index) {
  if (index == p.scope_index) return;
  p.scope_index = index;
  p.prompt_preview.reset();
  p.checked_answer.reset();
  p.error_text.reset();
}

void question_changed(LocalAiPanel& p, std::string_view text) {
  p.question_text = std::string(text);
  p.prompt_preview.reset();
  p.checked_answer.reset();
  p.error_text.reset();
}

void start_local_ai_worker(LocalAiPanel& p, CaptureBody capture) {
  p.prompt_preview.reset();
  p.checked_answer.reset();
  p.error_text.reset();
  if (start_capture(p.worker, p.hub, std::move(capture)) == StartOutcome::SpawnFailed)
    p.error_text = std::string(SPAWN_ERROR);
}

void begin_local_ai_capture(LocalAiPanel& p, std::optional<std::string> key, CaptureBody capture) {
  reset_request(p);
  // Stored now so that the next begin_panel_frame with the same key sees no change and does not
  // cancel this capture.
  p.context_key = std::move(key);
  p.open = true;
  p.scope_index = 0;
  p.show_answer = false;
  // Must follow reset_request, which clears the flag; apply_worker_message reads it to decide
  // whether to keep the captured content.
  p.from_context_menu = true;
  start_local_ai_worker(p, std::move(capture));
}

}  // namespace quorvel::local_ai
