#pragma once
// Control requests: an automation client drives the window as a user would (keys, pointer, dialogs,
// cell edits, files, any command), reads the catalogue, the action log, a snapshot of the UI and
// screenshots. The program attaches no request source; only the test tool quorvel-ui-run does,
// in-process.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/language.hpp"
#include "ui/platform/geometry.hpp"
#include "ui/platform/input.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::engine {
struct CommandRequest;
struct Engine;
struct OpenWorkbook;
}  // namespace quorvel::engine

namespace quorvel::ui {

namespace platform {
class Context;
class Scheduler;
}

// A one-shot reply slot of a control request, shared between the UI and whoever asked.
struct ControlReplySlot {
  std::mutex lock;
  std::vector<Json> replies;  // in arrival order
  bool closed = false;        // the asker is gone: replies are dropped
};
struct ControlRequest {
  std::shared_ptr<ControlReplySlot> reply;
  std::string method;
  Json params;
};
// The control channel: any thread pushes, the UI drains each frame.
struct ControlChannel {
  std::mutex lock;
  std::deque<ControlRequest> requests;
  platform::Scheduler* wake = nullptr;  // woken after a push, when set
  void push(ControlRequest request);
};

Json ok_reply(Json value);
Json error_reply(std::string text);
Json reply_from_result(const Outcome& result);

// A screenshot the drain step registers instead of replying at once.
struct ScreenshotAsk {
  std::optional<std::string> path;
};
using ControlResult = std::variant<Json, ScreenshotAsk>;

void drain_control_requests(UiApp& app, platform::Context& ctx);
ControlResult run_control_request(UiApp& app, platform::Context& ctx, std::string_view method, const Json& params);
// The methods answered by a row of their own, in table order (any catalogue command id is answered too).
std::vector<std::string_view> control_request_methods();

void queue_synthetic_clicks(UiApp& app, float x, float y, platform::PointerButton button, std::uint64_t count,
                            platform::Modifiers mods);
void queue_synthetic_drag(UiApp& app, float x0, float y0, float x1, float y1, std::uint64_t steps,
                          platform::Modifiers mods);
std::optional<platform::Vec2> cell_screen_center(const UiApp& app, std::uint32_t row, std::uint32_t col);

void register_screenshot(UiApp& app, std::shared_ptr<ControlReplySlot> reply, std::optional<std::string> path);
void schedule_screenshots(UiApp& app, platform::Context& ctx);
void collect_screenshots(UiApp& app, platform::Context& ctx);
Json save_screenshot(const platform::ScreenshotImage& image, const std::optional<std::string>& path);
Json inspect_ui(const UiApp& app, platform::Context& ctx);
// Fills `app.clipped_texts` from the frame's texts (the frame's end, once a script asked for them).
void collect_clipped_texts(UiApp& app, platform::Context& ctx);

// The engine.commands listing: the catalogue with its enable states, then the UI-only rows,
// narrowed by an optional "search".
Json list_command_catalogue(const engine::Engine& engine, const Json& params);
Json journal_entry_to_json(const engine::CommandRequest& entry);
Json document_summary_to_json(const engine::OpenWorkbook& book);

inline constexpr std::string_view SCREENSHOT_TIMEOUT_TEXT =
    "no frame was presented before the screenshot timeout; make the window visible, use `ui.focus`, then retry "
    "`ui.screenshot`";

void set_current_language(UiApp& app, Language language);
Language current_language(const UiApp& app);

}  // namespace quorvel::ui
