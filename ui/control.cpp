// The control-request executor, synthetic input, screenshots and the UI snapshot.
//
// Sections:
//   Replies and parameters
//   The engine's records as JSON
//   Queued synthetic input
//   Screenshots
//   The executor
//   Synthetic input requests
//   The window
//   Dialogs and the message box
//   The cell editor
//   Files
//   Commands and the engine's records

#include "ui/control.hpp"

#include "engine/engine_records.hpp"
#include "ui/dialogs/dialog_host.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "core/base64.hpp"
#include "core/text.hpp"
#include "engine/file_policy.hpp"
#include "ui/command_params.hpp"
#include "ui/error_display.hpp"
#include "ui/platform/png_encode.hpp"
#include "ui/prefs_files.hpp"
#include "ui/ui_app.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::ui {

using platform::InputEvent;
using platform::Key;
using platform::Modifiers;
using platform::PointerButton;

// ---- Replies and parameters ----

Json ok_reply(Json value) {
  // `result` is written even when the value is null, so a handler with nothing to report still
  // answers {"ok": true, "result": null}.
  Json r = Json::object();
  r["ok"] = true;
  r["result"] = std::move(value);
  return r;
}
Json error_reply(std::string text) {
  Json r = Json::object();
  // A failed reply carries `error` in place of `result`, so a caller has to read `ok` before it
  // picks a member.
  r["ok"] = false;
  r["error"] = std::move(text);
  return r;
}
Json reply_from_result(const Outcome& result) { return result ? ok_reply(result.value()) : error_reply(result.error()); }

namespace {

// A request without a slot gets no answer. The closed flag is read under the same lock as the
// push, so nothing is added to a slot that has already been closed; the reply is dropped without a
// word to the caller.
void send(const std::shared_ptr<ControlReplySlot>& slot, Json reply) {
  if (!slot) return;
  std::lock_guard<std::mutex> g(slot->lock);
  if (!slot->closed) slot->replies.push_back(std::move(reply));
}

// A missing member and one that is not a number both read as 0, so a handler that must tell them
// from a real 0 has to check for the member itself, as local_ai_request does for `port`.
float number_param(const Json& p, std::string_view key) {
  const Json* m = member(p, key);
  return m && m->is_number() ? float(m->get<double>()) : 0.0f;
}
// Two tests are needed because the JSON library keeps signed and unsigned integers apart: a count
// built from a signed 3 fails the first and passes the second. A negative number, a fraction such
// as 2.0 or a text gives the fallback.
std::uint64_t count_param(const Json& p, std::string_view key, std::uint64_t fallback) {
  const Json* m = member(p, key);
  if (m && m->is_number_unsigned()) return m->get<std::uint64_t>();
  if (m && m->is_number_integer() && m->get<std::int64_t>() >= 0) return std::uint64_t(m->get<std::int64_t>());
  return fallback;
}
// Has three outcomes, so that a handler can leave a setting alone when the member is absent. Only
// a JSON true or false counts; 1 or "true" reads as absent.
std::optional<bool> bool_param(const Json& p, std::string_view key) {
  const Json* m = member(p, key);
  if (!m || !m->is_boolean()) return std::nullopt;
  return m->get<bool>();
}
Modifiers modifiers_param(const Json& p) {
  Modifiers m;
  m.alt = bool_param(p, "alt").value_or(false);
  m.ctrl = bool_param(p, "ctrl").value_or(false);
  m.shift = bool_param(p, "shift").value_or(false);
  // Either `cmd` or `ctrl` sets the toolkit's command modifier, while `ctrl` alone also sets ctrl:
  // {"cmd": true} gives command without ctrl, and {"ctrl": true} gives both.
  m.command = bool_param(p, "cmd").value_or(false) || m.ctrl;
  m.mac_cmd = false;
  return m;
}
std::optional<core::CellRef> cell_param(const Json& p, std::string_view key) {
  std::optional<std::string> t = text_param(p, key);
  if (!t) return std::nullopt;
  return core::parse_cell_ref(*t);
}

// The toolkit's key names, then the aliases of lower-cased text.
std::optional<Key> key_from_name(std::string_view name) {
  // These names are matched with their exact case and come first. Spellings in other cases get
  // their chance only in the alias table below.
  static const std::pair<std::string_view, Key> names[] = {
      {"Escape", Key::Escape}, {"Tab", Key::Tab}, {"Backspace", Key::Backspace}, {"Enter", Key::Enter},
      {"Space", Key::Space}, {"Insert", Key::Insert}, {"Delete", Key::Delete}, {"Home", Key::Home},
      {"End", Key::End}, {"PageUp", Key::PageUp}, {"PageDown", Key::PageDown}, {"ArrowLeft", Key::ArrowLeft},
      {"ArrowRight", Key::ArrowRight}, {"ArrowUp", Key::ArrowUp}, {"ArrowDown", Key::ArrowDown},
      {"Minus", Key::Minus}, {"Equals", Key::Equals}, {"Comma", Key::Comma}, {"Period", Key::Period},
      {"Slash", Key::Slash}, {"Backslash", Key::Backslash}, {"Semicolon", Key::Semicolon},
      {"Quote", Key::Quote}, {"Backquote", Key::Backquote}, {"Plus", Key::Plus}, {"LeftBracket", Key::LeftBracket},
      {"RightBracket", Key::RightBracket}};
  for (const auto& [n, k] : names)
    if (n == name) return k;
  // Counts on the key enum holding A to Z in a row, as the next line does for the digits: "C" is
  // Key::A + 2. Only capitals match here, and no alias is a single letter, so "c" is not a key.
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return Key(int(Key::A) + (name[0] - 'A'));
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return Key(int(Key::Num0) + (name[0] - '0'));
  // "F" alone has been taken as the letter above, so at least one more character follows here.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    // Reads the number digit by digit, "F12" giving 1 and then 12. Any other character drops the
    // sum to -100, and later digits cannot bring it back above zero: "Fx1" ends at -999. The range
    // test then refuses it, along with "F0" and "F13".
    for (char c : name.substr(1)) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : -100;
    if (n >= 1 && n <= 12) return Key(int(Key::F1) + n - 1);
  }
  // Only the ASCII letters are folded, which is enough because the aliases are all ASCII: "PAGEUP"
  // and "PageUP" both become "pageup".
  std::string lower(name);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  static const std::pair<std::string_view, Key> aliases[] = {
      {"up", Key::ArrowUp}, {"down", Key::ArrowDown}, {"left", Key::ArrowLeft}, {"right", Key::ArrowRight},
      {"esc", Key::Escape}, {"escape", Key::Escape}, {"del", Key::Delete}, {"delete", Key::Delete},
      {"tab", Key::Tab}, {"end", Key::End}, {"home", Key::Home}, {"enter", Key::Enter}, {"return", Key::Enter},
      {"space", Key::Space}, {"pageup", Key::PageUp}, {"pagedown", Key::PageDown}, {"backspace", Key::Backspace},
      {"f2", Key::F2}, {"f4", Key::F4}, {"f9", Key::F9}};
  for (const auto& [n, k] : aliases)
    if (n == lower) return k;
  return std::nullopt;
}

// ---- The engine's records as JSON ----

Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// Only the member's text is lower-cased here, so `text` must come in lower-cased already or its
// capitals will never match. A member that is absent or not a string does not match.
bool member_contains(const Json& v, std::string_view key, std::string_view text) {
  const Json* m = member(v, key);
  return m && m->is_string() && core::ascii_lower(m->get<std::string>()).find(text) != std::string::npos;
}

// Ready is the default case, so a mode without a case of its own is also reported as Ready.
const char* mode_name(engine::EngineMode m) {
  switch (m) {
    case engine::EngineMode::Enter: return "Enter";
    case engine::EngineMode::Edit: return "Edit";
    case engine::EngineMode::Point: return "Point";
    default: return "Ready";
  }
}

}  // namespace

// Builds the whole list first, the engine's commands and then the window's own, and filters it
// afterwards. One search therefore covers both kinds, and the order stays the same with or without
// a search.
Json list_command_catalogue(const engine::Engine& engine, const Json& params) {
  Json out = Json::array();
  for (const engine::CommandSpec& command : engine::command_registry())
    out.push_back(engine::write_command_descriptor_json(engine::describe_command(command, engine)));
  for (const UiCommandSpec& row : ui_command_rows()) {
    // Rows not marked as listed are left out of the catalogue altogether, so no search can find
    // them either.
    if (!row.listed) continue;
    Json o = Json::object();
    o["id"] = std::string(row.id);
    o["label"] = std::string(row.label);
    o["params"] = std::string(row.params);
    // The window's own commands are reported as enabled without a check; `ui` tells them from the
    // engine's descriptors.
    o["enabled"] = true;
    o["ui"] = true;
    out.push_back(std::move(o));
  }
  const std::optional<std::string> search = text_param(params, "search");
  if (!search) return out;
  const std::string needle = core::ascii_lower(*search);
  Json kept = Json::array();
  for (Json& o : out) {
    bool keep = member_contains(o, "id", needle) || member_contains(o, "label", needle);
    // Reached only when neither the id nor the label matched. One matching string in the `menu`
    // array keeps the command; the window's rows have no such member and are found by id or label
    // alone.
    if (!keep)
      if (const Json* menu = member(o, "menu"); menu && menu->is_array())
        for (const Json& m : *menu)
          if (m.is_string() && core::ascii_lower(m.get<std::string>()).find(needle) != std::string::npos) keep = true;
    if (keep) kept.push_back(std::move(o));
  }
  return kept;
}

Json journal_entry_to_json(const engine::CommandRequest& entry) {
  Json o = Json::object();
  o["command"] = entry.command;
  o["params"] = entry.params;
  return o;
}

Json document_summary_to_json(const engine::OpenWorkbook& book) {
  Json o = Json::object();
  o["title"] = engine::book_display_name(book);
  o["dirty"] = book.dirty();
  return o;
}

// ---- Queued synthetic input ----

void queue_synthetic_clicks(UiApp& app, float x, float y, PointerButton button, std::uint64_t count, Modifiers mods) {
  // A count of 0 still clicks once.
  if (count == 0) count = 1;
  // Each entry of synthetic_input is a list of events. The pointer's move is an entry of its own
  // ahead of the buttons, while all presses and releases share the next one: a count of 2 queues
  // press, release, press, release together.
  app.synthetic_input.push_back({InputEvent::moved({x, y})});
  std::vector<InputEvent> clicks;
  for (std::uint64_t i = 0; i < count; ++i) {
    clicks.push_back(InputEvent::button_event({x, y}, button, true, mods));
    clicks.push_back(InputEvent::button_event({x, y}, button, false, mods));
  }
  app.synthetic_input.push_back(std::move(clicks));
}

void queue_synthetic_drag(UiApp& app, float x0, float y0, float x1, float y1, std::uint64_t steps, Modifiers mods) {
  // At least one step keeps the division below from being 0 by 0 and makes sure the pointer
  // travels to the end before the release.
  const std::uint64_t n = steps == 0 ? 1 : steps;
  app.synthetic_input.push_back({InputEvent::moved({x0, y0})});
  app.synthetic_input.push_back({InputEvent::button_event({x0, y0}, PointerButton::Primary, true, mods)});
  // Starts at 1 because the press already happened at the start point. From x 10 to 50 in 4 steps
  // the moves go to 20, 30, 40 and 50, the last landing on the target. With the first move, the
  // press and the release, n steps queue n + 3 entries, so 8 steps make 11.
  for (std::uint64_t i = 1; i <= n; ++i) {
    const float t = float(i) / float(n);
    app.synthetic_input.push_back({InputEvent::moved({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t})});
  }
  app.synthetic_input.push_back({InputEvent::button_event({x1, y1}, PointerButton::Primary, false, mods)});
}

std::optional<platform::Vec2> cell_screen_center(const UiApp& app, std::uint32_t, std::uint32_t) {
  // The grid lays out cells; until it does there is no cell geometry to click.
  (void)app;
  return std::nullopt;
}

// ---- Screenshots ----

void register_screenshot(UiApp& app, std::shared_ptr<ControlReplySlot> reply, std::optional<std::string> path) {
  // One id ties the two records together. The request waits to be handed to the toolkit and is
  // then dropped; the pending entry holds the reply slot until the picture with that id arrives or
  // its deadline passes.
  const std::uint64_t id = ++app.screenshot_counter;
  const double now = app.clock();
  app.screenshot_requests.push_back(ScreenshotRequest{id, now + 100, 0});
  app.pending_screenshots.push_back(PendingScreenshot{std::move(reply), std::move(path), id, now + 8000});
}

void schedule_screenshots(UiApp& app, platform::Context& ctx) {
  const double now = app.clock();
  // Every call counts as one frame for each waiting request, and both conditions must hold. A
  // request registered at 1000 is due at 1100: calls at 1016, 1032 and 1048 bring it to three
  // frames, yet it waits for the first call at 1100 or later.
  std::erase_if(app.screenshot_requests, [&](ScreenshotRequest& r) {
    ++r.frames;
    if (r.frames >= 3 && now >= r.due) {
      // The id goes out with the frame's output and comes back in the screenshot event, where
      // collect_screenshots matches it.
      ctx.output().screenshots.push_back(r.id);
      return true;
    }
    return false;
  });
  // Keeps frames coming while anything is outstanding. In an idle window the frame count, the due
  // time and the deadline would otherwise have no call in which to be noticed.
  if (!app.screenshot_requests.empty() || !app.pending_screenshots.empty()) ctx.request_repaint_after(16);
}

void collect_screenshots(UiApp& app, platform::Context& ctx) {
  if (app.pending_screenshots.empty()) return;
  const auto& input = ctx.input();
  for (const InputEvent& e : input.events()) {
    if (e.kind != platform::EventKind::Screenshot) continue;
    auto it = std::find_if(app.pending_screenshots.begin(), app.pending_screenshots.end(),
                           [&](const PendingScreenshot& p) { return p.id == e.screenshot_id; });
    // A picture whose id nobody waits for is ignored, for example one that comes after its request
    // has timed out.
    if (it == app.pending_screenshots.end()) continue;
    // Moved out before the erase, which destroys the entry and leaves the iterator invalid; the
    // reply slot and the path are still needed below.
    PendingScreenshot p = std::move(*it);
    app.pending_screenshots.erase(it);
    const platform::ScreenshotImage* image = input.screenshot(e);
    send(p.reply, image ? save_screenshot(*image, p.path) : error_reply("bad image"));
  }
  // Deadlines are checked after the events, so a picture that arrives in the very call that passes
  // its deadline is still delivered and not answered with the timeout.
  const double now = app.clock();
  std::erase_if(app.pending_screenshots, [&](PendingScreenshot& p) {
    if (now < p.deadline) return false;
    send(p.reply, error_reply(std::string(SCREENSHOT_TIMEOUT_TEXT)));
    return true;
  });
}

Json save_screenshot(const platform::ScreenshotImage& image, const std::optional<std::string>& path) {
  // The signs are tested first because a negative size turned into size_t would become a huge
  // number. Each pixel takes four bytes, so 800 by 600 needs at least 1,920,000; a longer buffer
  // is accepted.
  if (image.width < 0 || image.height < 0 ||
      image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
    return error_reply("bad image");
  std::string error;
  const std::vector<std::uint8_t> png = platform::encode_png(image.rgba.data(), image.width, image.height, error);
  // An empty result is the sign of failure; the encoder's own text is preferred, with a general
  // one when it gave none.
  if (png.empty()) return error_reply(error.empty() ? "the picture could not be encoded" : error);
  // A view over the encoder's bytes, not a copy, so `png` has to stay alive until the file is
  // written or the text is encoded.
  const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
  Json result = Json::object();
  if (path) {
    // Through the local file policy: a temporary file renamed over the target, never a write
    // straight over whatever the path names.
    if (auto saved = engine::save_file_atomically(*path, bytes); !saved) return error_reply(saved.error());
    result["path"] = *path;
  } else {
    // Without a path the picture travels inside the reply. With one, the reply names only the
    // file, so the two members never appear together.
    result["base64"] = core::base64_encode(bytes);
  }
  result["width"] = image.width;
  result["height"] = image.height;
  return ok_reply(std::move(result));
}

// The local AI panel as a test sees it; the token only as whether one is set.
static Json local_ai_to_json(const quorvel::local_ai::LocalAiPanel& p) {
  Json o = Json::object();
  o["open"] = p.open;
  o["sessionEnabled"] = p.session_enabled;
  o["onDevice"] = p.on_device_confirmed;
  o["port"] = p.port;
  o["tokenSet"] = !p.api_token.empty();
  o["models"] = p.models;
  o["model"] = p.model;
  o["question"] = p.question_text;
  o["scope"] = p.scope_index;
  // Reported the other way round from panel_idle: busy is true whenever the panel is not idle.
  o["busy"] = !quorvel::local_ai::panel_idle(p);
  o["status"] = std::string(quorvel::local_ai::status_line(p));
  o["error"] = p.error_text ? Json(*p.error_text) : Json(nullptr);
  o["settingsOpen"] = p.settings_open;
  o["showAnswer"] = p.show_answer;
  o["preview"] = p.prompt_preview ? Json(p.prompt_preview->preview) : Json(nullptr);
  // `answer` is always present, null until the panel holds a checked answer, so a test can poll
  // the same member throughout.
  if (p.checked_answer) {
    Json a = Json::object();
    a["text"] = p.checked_answer->answer;
    a["warning"] = p.checked_answer->warning ? Json(*p.checked_answer->warning) : Json(nullptr);
    a["outputLimit"] = p.checked_answer->output_limit;
    o["answer"] = std::move(a);
  } else {
    o["answer"] = nullptr;
  }
  return o;
}

Json inspect_ui(const UiApp& app, platform::Context& ctx) {
  Json o = Json::object();
  // Sections that do not apply are written as null and not left out, so a reader finds the same
  // members whatever is open.
  o["ui"] = ui_state_to_json(app.ui_state);
  const platform::Rect screen = ctx.screen_rect();
  // Sizes go through finite_or_null because JSON has no number for infinity or NaN.
  o["window"] = Json::array({finite_or_null(screen.width()), finite_or_null(screen.height())});
  if (app.grid_rect)
    o["grid"] = Json::array({finite_or_null(app.grid_rect->min.x), finite_or_null(app.grid_rect->min.y),
                             finite_or_null(app.grid_rect->width()), finite_or_null(app.grid_rect->height())});
  else
    o["grid"] = nullptr;
  o["scroll"] = Json::array({0.0, 0.0});
  if (app.cell_editor) {
    Json e = Json::object();
    e["cell"] = core::cell_ref_to_a1(app.cell_editor->cell());
    e["text"] = app.cell_editor->text;
    e["formulaBar"] = app.cell_editor->in_formula_bar;
    e["point"] = false;
    o["editor"] = std::move(e);
  } else {
    o["editor"] = nullptr;
  }
  if (app.dialog) {
    Json d = Json::object();
    d["name"] = app.dialog->name;
    d["title"] = app.dialog->title;
    // Passwords never leave the dialog: they show masked.
    d["values"] = masked_dialog_values(*app.dialog);
    d["tab"] = app.dialog->tab;
    d["query"] = app.dialog->query;
    d["selected"] = app.dialog->selected;
    d["command"] = app.dialog->command ? Json(*app.dialog->command) : Json(nullptr);
    d["parent"] = app.dialog->parent ? Json(app.dialog->parent->name) : Json(nullptr);
    o["dialog"] = std::move(d);
  } else {
    o["dialog"] = nullptr;
  }
  // The page is an index into BACKSTAGE_PAGES, so both must be changed together when a page is
  // added or moved.
  o["backstage"] = app.backstage ? Json(std::string(BACKSTAGE_PAGES[app.backstage->page])) : Json(nullptr);
  if (app.message_box) {
    Json m = Json::object();
    m["title"] = app.message_box->title;
    m["text"] = app.message_box->text;
    o["message"] = std::move(m);
  } else {
    o["message"] = nullptr;
  }
  // Repeats the id from `selectedObject`, but only for charts; a selected object of another kind
  // leaves this null.
  o["selectedChart"] =
      app.selected_object && app.selected_object->kind == "chart" ? Json(app.selected_object->id) : Json(nullptr);
  if (app.selected_object) {
    Json sel = Json::object();
    sel["kind"] = app.selected_object->kind;
    sel["id"] = app.selected_object->id;
    o["selectedObject"] = std::move(sel);
  } else {
    o["selectedObject"] = nullptr;
  }
  o["localAi"] = local_ai_to_json(app.local_ai);
  // An open cell editor decides the answer before the engine's mode does: while it is open this
  // says "Edit", even if the engine is in Enter or Point.
  o["mode"] = app.cell_editor ? "Edit" : mode_name(app.engine.mode);
  Json docs = Json::array();
  for (const engine::OpenWorkbook& book : app.engine.books) docs.push_back(document_summary_to_json(book));
  o["documents"] = std::move(docs);
  o["activeDocument"] = app.engine.active;
  Json perf = Json::object();
  perf["frameMs"] = finite_or_null(app.frame_ms);
  perf["gridMs"] = finite_or_null(app.grid_ms);
  perf["fps"] = finite_or_null(app.fps);
  o["perf"] = std::move(perf);
  return o;
}

// ---- The executor ----

void drain_control_requests(UiApp& app, platform::Context& ctx) {
  // The local copy of the shared pointer keeps the channel alive for the whole loop.
  std::shared_ptr<ControlChannel> channel = app.control_requests;
  if (!channel) return;
  for (;;) {
    std::optional<ControlRequest> request;
    {
      // The lock is held only while one request is taken off the front. The handler runs without
      // it, so other threads can queue more meanwhile, and the loop serves those too before it
      // ends.
      std::lock_guard<std::mutex> g(channel->lock);
      if (channel->requests.empty()) break;
      request = std::move(channel->requests.front());
      channel->requests.pop_front();
    }
    ControlResult result = run_control_request(app, ctx, request->method, request->params);
    // A screenshot cannot be answered yet, as its picture comes with a later frame. The reply slot
    // moves on to the pending list, and collect_screenshots answers it; every other result is sent
    // at once.
    if (auto* ask = std::get_if<ScreenshotAsk>(&result)) register_screenshot(app, request->reply, std::move(ask->path));
    else send(request->reply, std::move(std::get<Json>(result)));
  }
  // Queued input needs a further frame to be played in, whatever the handlers decided about their
  // own repaint.
  if (!app.synthetic_input.empty()) ctx.request_repaint();
}

namespace {

// What a request's handler is given: the window, the frame, the parameters, and whether the frame
// is repainted after it (a refused request and a screenshot turn it off).
struct ControlCall {
  // Only references are held, so a call is good for the length of one run_control_request and must
  // not be kept.
  UiApp& app;
  platform::Context& ctx;
  const Json& params;
  bool repaint = true;

  // For requests turned down before they changed the window. A handler that returns error_reply
  // itself, as dialog_set does when no dialog is open, leaves the repaint on.
  ControlResult refuse(std::string text) {
    repaint = false;
    return ControlResult(error_reply(std::move(text)));
  }
};
using ControlHandler = ControlResult (*)(ControlCall&);

ControlResult null_result() { return ok_reply(nullptr); }

// ---- Synthetic input requests ----

ControlResult key(ControlCall& c) {
  const std::optional<std::string> name = text_param(c.params, "key");
  // The left Alt key by itself (its press and release), which turns key tips on and off.
  if (name == "Alt") {
    // The press carries alt as held and the release carries no modifiers. The key itself is sent
    // as Unknown, so only the physical code says which key it was.
    Modifiers held;
    held.alt = true;
    constexpr std::uint32_t LEFT_ALT = 226;
    c.app.synthetic_input.push_back({InputEvent::key_event(Key::Unknown, true, held, false, LEFT_ALT),
                                     InputEvent::key_event(Key::Unknown, false, Modifiers{}, false, LEFT_ALT)});
    return null_result();
  }
  const std::optional<Key> key = name ? key_from_name(*name) : std::nullopt;
  if (!key) return c.refuse("unknown or missing `key`");
  const Modifiers m = modifiers_param(c.params);
  // Press and release share one entry and the same modifiers, so the key does not stay down
  // between entries.
  c.app.synthetic_input.push_back({InputEvent::key_event(*key, true, m), InputEvent::key_event(*key, false, m)});
  return null_result();
}

ControlResult text(ControlCall& c) {
  // A missing `text` still queues a text event, with nothing in it.
  c.app.synthetic_input.push_back({InputEvent::text_event(text_param(c.params, "text").value_or(""))});
  return null_result();
}

// A wheel turn at a point: {x, y, dx?, dy (points, 50 a notch), ctrl?}; with Ctrl it zooms.
ControlResult wheel(ControlCall& c) {
  const platform::Vec2 at{number_param(c.params, "x"), number_param(c.params, "y")};
  // The move comes first in the same entry, so the pointer is already at the point when the wheel
  // turns.
  c.app.synthetic_input.push_back({InputEvent::moved(at),
                                   InputEvent::wheel({number_param(c.params, "dx"), number_param(c.params, "dy")},
                                                     modifiers_param(c.params))});
  return null_result();
}

ControlResult move(ControlCall& c) {
  c.app.synthetic_input.push_back({InputEvent::moved({number_param(c.params, "x"), number_param(c.params, "y")})});
  return null_result();
}

PointerButton button_param(const Json& params) {
  // Anything but "right", a missing member included, means the primary button.
  return text_param(params, "button") == "right" ? PointerButton::Secondary : PointerButton::Primary;
}

// At {x, y}, or with `label` at the centre of the control of that accessible label drawn last in
// the frame before (a line break in a label reads as a blank); gives where it clicked.
ControlResult click(ControlCall& c) {
  float x = number_param(c.params, "x"), y = number_param(c.params, "y");
  if (const std::optional<std::string> label = text_param(c.params, "label")) {
    std::optional<platform::Vec2> at;
    // The loop runs on after a match, so a later node replaces an earlier one: with two controls
    // labelled "OK", the click goes to the second. A given label also overrides `x` and `y`.
    for (const platform::AccessNode& n : c.ctx.previous_accessibility()) {
      std::string shown = n.label;
      std::replace(shown.begin(), shown.end(), '\n', ' ');
      if (n.label == *label || shown == *label) at = n.rect.center();
    }
    // Refused before anything is queued, so a wrong label never turns into a click at 0, 0.
    if (!at) return c.refuse("no control `" + *label + "`");
    x = at->x;
    y = at->y;
  }
  queue_synthetic_clicks(c.app, x, y, button_param(c.params), count_param(c.params, "count", 1), modifiers_param(c.params));
  Json r = Json::object();
  r["x"] = finite_or_null(x);
  r["y"] = finite_or_null(y);
  return ok_reply(std::move(r));
}

ControlResult drag(ControlCall& c) {
  queue_synthetic_drag(c.app, number_param(c.params, "x"), number_param(c.params, "y"), number_param(c.params, "toX"),
                       number_param(c.params, "toY"), count_param(c.params, "steps", 8), modifiers_param(c.params));
  return null_result();
}

ControlResult cell_click(ControlCall& c) {
  const std::optional<core::CellRef> cell = cell_param(c.params, "cell");
  if (!cell) return c.refuse("missing `cell`");
  const std::optional<platform::Vec2> at = cell_screen_center(c.app, cell->row, cell->col);
  if (!at) return c.refuse("no grid yet");
  queue_synthetic_clicks(c.app, at->x, at->y, button_param(c.params), count_param(c.params, "count", 1),
                         modifiers_param(c.params));
  Json r = Json::object();
  r["x"] = finite_or_null(at->x);
  r["y"] = finite_or_null(at->y);
  return ok_reply(std::move(r));
}

ControlResult cell_drag(ControlCall& c) {
  const std::optional<core::CellRef> from = cell_param(c.params, "from"), to = cell_param(c.params, "to");
  if (!from || !to) return c.refuse("missing `from`/`to`");
  const auto a = cell_screen_center(c.app, from->row, from->col), b = cell_screen_center(c.app, to->row, to->col);
  if (!a || !b) return c.refuse("no grid yet");
  queue_synthetic_drag(c.app, a->x, a->y, b->x, b->y, 8, modifiers_param(c.params));
  return null_result();
}

// ---- The window ----

ControlResult resize(ControlCall& c) {
  const float w = number_param(c.params, "width"), h = number_param(c.params, "height");
  // The window is never asked to go below 400 by 300. A missing side reads as 0 and so gets the
  // minimum: 1200 by 200 becomes 1200 by 300.
  c.ctx.output().inner_size = platform::Vec2{w > 400 ? w : 400, h > 300 ? h : 300};
  return null_result();
}

ControlResult focus(ControlCall& c) {
  c.ctx.output().focus = true;
  return null_result();
}

ControlResult quit(ControlCall& c) {
  c.app.window_close.quit_asked = true;  // the window's own close: unsaved changes are asked about
  return null_result();
}

ControlResult screenshot(ControlCall& c) {
  // schedule_screenshots asks for the frames it needs itself, so no repaint is requested here. The
  // ScreenshotAsk result tells drain_control_requests to hold back the reply.
  c.repaint = false;
  return ScreenshotAsk{text_param(c.params, "path")};
}

ControlResult inspect(ControlCall& c) { return ok_reply(inspect_ui(c.app, c.ctx)); }

}  // namespace

void collect_clipped_texts(UiApp& app, platform::Context& ctx) {
  // The optional must already hold a list, which the first ui.clippedTexts request creates;
  // calling this without it is not allowed. Each call replaces the list from the call before.
  std::vector<UiApp::ClippedText>& out = *app.clipped_texts;
  out.clear();
  const platform::Rect screen = ctx.screen_rect();
  for (const platform::Shape& s : ctx.shapes().shapes()) {
    if (s.kind != platform::ShapeKind::Text || !s.galley || s.galley->text.empty()) continue;
    // The clip is cut to the screen first, so a text running off the window's edge counts as
    // clipped even when its own clip reaches further.
    const platform::Rect clip = s.clip.intersect(screen);
    const platform::Rect r = s.rect;
    // Half a point of overhang is tolerated. With a clip ending at 90, a text ending at 90.4
    // passes and one ending at 90.6 is reported. Only the sides are compared, so a text cut at the
    // top or bottom alone is not listed.
    if (r.max.x <= clip.max.x + 0.5f && r.min.x >= clip.min.x - 0.5f) continue;
    if (r.max.y <= clip.min.y || r.min.y >= clip.max.y) continue;  // not on the frame at all
    out.push_back({s.galley->text, r, clip, app.grid_rect.has_value() && app.grid_rect->contains(r.center())});
  }
}

namespace {

// The texts of the last frame that their clip (a control, a group, the window) cuts on the left or
// right: a label wider than its place. `inGrid` marks the sheet's own cell texts, which a neighbouring
// cell cuts by design. The first request starts the collection and answers an empty list.
ControlResult clipped_texts(ControlCall& c) {
  Json out = Json::array();
  // Creating the list is what switches the collection on. The repaint brings a frame to collect
  // from, so a caller should ask again after it; nothing in this handler switches it off.
  if (!c.app.clipped_texts) {
    c.app.clipped_texts.emplace();
    c.ctx.request_repaint();
    return ok_reply(std::move(out));
  }
  // Boxes are given as left, top, width and height, not as two corners.
  const auto box = [](platform::Rect r) {
    return Json::array({finite_or_null(r.min.x), finite_or_null(r.min.y), finite_or_null(r.width()),
                        finite_or_null(r.height())});
  };
  for (const UiApp::ClippedText& t : *c.app.clipped_texts) {
    Json o = Json::object();
    o["text"] = t.text;
    o["box"] = box(t.box);
    o["clip"] = box(t.clip);
    o["inGrid"] = t.in_grid;
    out.push_back(std::move(o));
  }
  return ok_reply(std::move(out));
}

ControlResult set(ControlCall& c) {
  UiApp& app = c.app;
  // Only the members present in the request change anything. Choosing dark or light also stops
  // following the system theme, which could otherwise override the choice.
  if (auto v = bool_param(c.params, "dark")) {
    app.ui_state.dark = *v;
    app.ui_state.system_theme = false;
  }
  if (auto v = bool_param(c.params, "formulaBar")) {
    // The formula bar belongs to the engine's preferences and not to ui_state, so it is changed
    // through its command.
    Json p = Json::object();
    p["on"] = *v;
    (void)execute_command(app, "view.formulaBar", std::move(p));
  }
  if (auto v = bool_param(c.params, "ribbonCollapsed")) app.ui_state.ribbon_collapsed = *v;
  if (auto v = bool_param(c.params, "animations")) app.ui_state.animations = *v;
  // The reply is read back from the state after the changes. The command's result is dropped, so
  // `formulaBar` here is what shows whether it took effect.
  Json s = ui_state_to_json(app.ui_state);
  s["formulaBar"] = app.engine.prefs.formula_bar;
  return ok_reply(std::move(s));
}

// The local AI panel's controls as a user sets them; the buttons named by "click" are pressed in the
// window's next frame.
ControlResult local_ai_request(ControlCall& c) {
  quorvel::local_ai::LocalAiPanel& p = c.app.local_ai;
  // Members are applied one after another, so `open`, `session` and `onDevice` have already taken
  // effect when a bad port refuses the request.
  if (auto v = bool_param(c.params, "open")) p.open = *v;
  if (auto v = bool_param(c.params, "session")) quorvel::local_ai::session_toggled(p, *v);
  if (auto v = bool_param(c.params, "onDevice")) p.on_device_confirmed = *v;
  if (c.params.contains("port")) {
    const double port = number_param(c.params, "port");
    // A port that is not a number reads as 0 and is refused here. The range also has to hold
    // before the cast, as a 16-bit number cannot carry more than 65535; a fraction is cut off,
    // 8080.7 becoming 8080.
    if (!(port >= 1 && port <= 65535)) return c.refuse("`port` must be 1 to 65535");
    quorvel::local_ai::port_changed(p, static_cast<std::uint16_t>(port));
  }
  if (auto v = text_param(c.params, "question")) quorvel::local_ai::question_changed(p, *v);
  if (c.params.contains("scope")) quorvel::local_ai::scope_chosen(p, static_cast<std::size_t>(number_param(c.params, "scope")));
  if (auto v = bool_param(c.params, "settings")) p.settings_open = *v;
  if (auto v = text_param(c.params, "click")) c.app.local_ai_clicks.push_back(*v);
  return ok_reply(local_ai_to_json(p));
}

ControlResult ribbon(ControlCall& c) {
  // Without a `tab` this goes to Home. The ribbon is unfolded as well, since a collapsed one would
  // hide the tab just chosen.
  c.app.ui_state.ribbon_tab = text_param(c.params, "tab").value_or("Home");
  c.app.ui_state.ribbon_collapsed = false;
  return null_result();
}

// ---- Dialogs and the message box ----

ControlResult dialog(ControlCall& c) {
  // The other members are the dialog's arguments.
  Json args = c.params.is_object() ? c.params : Json::object();
  // The name is taken out of the copy, so the dialog does not see it among its own arguments.
  args.erase("name");
  open_dialog(c.app, text_param(c.params, "name").value_or(""), args);
  Json r = Json::object();
  // Reports the dialog that is open after the call, not the name asked for, so null shows that
  // none opened.
  r["dialog"] = c.app.dialog ? Json(c.app.dialog->name) : Json(nullptr);
  return ok_reply(std::move(r));
}

// Sets a field of the open dialog as its control would: `tab`, `query` (or `search`) and `selected`
// are the state's own members, any other name a value (the zoom preset sets its percent too).
ControlResult dialog_set(ControlCall& c) {
  UiApp& app = c.app;
  if (!app.dialog) return ControlResult(error_reply("no dialog is open"));
  const std::optional<std::string> field = text_param(c.params, "field");
  if (!field) return c.refuse("missing `field`");
  const Json* value = member(c.params, "value");
  // For these three members a missing value or one of the wrong type resets the field, to an empty
  // text or to 0, and is not refused. Other names go to set_dialog_field, whose text, if it gives
  // one, is the reason for refusing.
  if (*field == "tab") app.dialog->tab = value && value->is_string() ? value->get<std::string>() : "";
  else if (*field == "query" || *field == "search") app.dialog->query = value && value->is_string() ? value->get<std::string>() : "";
  else if (*field == "selected") app.dialog->selected = value && value->is_number_unsigned() ? value->get<std::size_t>() : 0;
  else if (const std::optional<std::string> refused = set_dialog_field(*app.dialog, *field, value ? *value : Json(nullptr)))
    return c.refuse(*refused);
  // Answers with all the values and not just the one set, since one field may change another; they
  // are masked as in inspect_ui.
  return ok_reply(masked_dialog_values(*app.dialog));
}

// OK, as the dialog's OK button: a dialog with a command runs it now (a failure keeps it open with
// its box); any other dialog stays open and is driven by its own commands.
ControlResult dialog_confirm(ControlCall& c) {
  UiApp& app = c.app;
  if (!app.dialog) return ControlResult(error_reply("no dialog is open"));
  if (!app.dialog->command)
    return ControlResult(error_reply("this dialog has no OK command; drive it with its own commands"));
  // The state is taken out and the window's dialog cleared before the command runs. A dialog found
  // open afterwards was therefore opened by the command, and both branches below leave it in
  // place.
  DialogState d = std::move(*app.dialog);
  app.dialog.reset();
  core::Result<Json, std::string> r = run_dialog_command(app, d);
  if (!r) {
    if (!app.dialog) app.dialog = std::move(d);
  } else {
    // On success the parent comes back first, so after_dialog_command sees the window as it will
    // stay. By then the contents of `d.parent` have been moved away, and only the rest of `d` can
    // still be relied on.
    if (!app.dialog && d.parent) app.dialog = std::move(*d.parent);
    after_dialog_command(app, d, r.value());
  }
  return reply_from_result(r);
}

ControlResult dialog_cancel(ControlCall& c) {
  UiApp& app = c.app;
  if (app.dialog && app.dialog->parent) {
    // The parent is moved to a local first because the open dialog owns it: assigning it straight
    // over its owner could destroy the source halfway through.
    DialogState parent = std::move(*app.dialog->parent);
    app.dialog = std::move(parent);
  } else {
    app.dialog.reset();
  }
  return null_result();
}

ControlResult message_dismiss(ControlCall& c) {
  c.app.message_box.reset();
  return null_result();
}

// ---- The cell editor ----

ControlResult edit_begin(ControlCall& c) {
  // The text is passed on as an optional, so a request without `text` stays different from one
  // with an empty text.
  begin_cell_edit(c.app, text_param(c.params, "text"));
  return null_result();
}

ControlResult edit_text(ControlCall& c) {
  if (!c.app.cell_editor) return ControlResult(error_reply("not editing"));
  // Replaces the whole text and puts the cursor at its end. The cursor counts code points and not
  // bytes: "é1" takes three bytes in UTF-8, but the cursor goes to 2.
  c.app.cell_editor->text = text_param(c.params, "text").value_or("");
  c.app.cell_editor->cursor = platform::count_code_points(c.app.cell_editor->text);
  return null_result();
}

ControlResult edit_commit(ControlCall& c) {
  const std::optional<std::string> m = text_param(c.params, "move");
  // A missing or unknown `move` goes down, the same as "down".
  const MoveAfterEntry move = m == "up" ? MoveAfterEntry::Up : m == "left" ? MoveAfterEntry::Left
                              : m == "right" ? MoveAfterEntry::Right : m == "none" ? MoveAfterEntry::None
                                             : MoveAfterEntry::Down;
  if (commit_cell_edit(c.app, move)) return null_result();
  // The message box gives the reason if there is one. It is only read here and stays open, so the
  // caller still has to dismiss it.
  return ControlResult(error_reply(c.app.message_box ? c.app.message_box->text : "could not commit"));
}

ControlResult edit_cancel(ControlCall& c) {
  // Drops the typed text without committing it. The engine's mode is set back along with it, or
  // inspect_ui would go on reporting the old mode with no editor open.
  c.app.cell_editor.reset();
  c.app.engine.mode = engine::EngineMode::Ready;
  return null_result();
}

// ---- Files ----

ControlResult open_file(ControlCall& c) {
  UiApp& app = c.app;
  const std::optional<std::string> path = text_param(c.params, "path");
  if (!path) return c.refuse("missing `path`");
  Json p = Json::object();
  p["path"] = *path;
  const Json* password = member(c.params, "password");
  // The command gets an explicit null when there is no password or it is not a text.
  p["password"] = password && password->is_string() ? *password : Json(nullptr);
  Outcome r = execute_command(app, "file.open", std::move(p));
  // Only a file that really opened joins the recent ones; the effects on the next line are applied
  // either way.
  if (r) remember_recent_file(app, *path, r.value());
  apply_ui_effects(app);
  // The box is taken away from the window and its text goes into the reply instead. The reset is
  // needed because an optional that was moved from still holds a value.
  std::optional<MessageBox> shown = std::move(app.message_box);
  app.message_box.reset();
  // The command's own failure comes before the box. A box left by a command that succeeded still
  // makes the reply an error.
  if (!r) return ControlResult(error_reply(error_display_text(r.error())));
  if (shown) return ControlResult(error_reply(shown->text));
  Json t = Json::object();
  const engine::OpenWorkbook* book = app.engine.active_book();
  t["title"] = book ? Json(engine::book_display_name(*book)) : Json(nullptr);
  return ok_reply(std::move(t));
}

ControlResult save_file(ControlCall& c) {
  Json p = Json::object();
  const std::optional<std::string> path = text_param(c.params, "path");
  // A request without a path passes null, leaving it to file.save what to do without one.
  p["path"] = path ? Json(*path) : Json(nullptr);
  return reply_from_result(execute_command(c.app, "file.save", std::move(p)));
}

// ---- Commands and the engine's records ----

ControlResult command(ControlCall& c) {
  // `command` wins when both it and `id` are given.
  std::optional<std::string> id = text_param(c.params, "command");
  if (!id) id = text_param(c.params, "id");
  if (!c.params.is_object() || !id) return c.refuse("missing `command`");
  const Json* p = member(c.params, "params");
  // Missing and null parameters both become an empty object; any other value is handed over as it
  // is.
  Json args = !p || p->is_null() ? Json::object() : *p;
  return reply_from_result(execute_command(c.app, *id, std::move(args)));
}

template <const std::string_view& Id>
ControlResult engine_read(ControlCall& c) {
  // The request's parameters are the command's own here, not nested under `params` as in a
  // `command` request.
  return reply_from_result(engine::run_command_for_ui(c.app.engine, Id, c.params));
}
// These must be objects with static storage, as a string literal cannot serve as the reference
// parameter of engine_read. Each constant gives a separate plain function for the table.
constexpr std::string_view CELL_GET = "cell.get", SHEET_READ = "sheet.read", SELECTION_STATS = "selection.stats",
                           DOCUMENT_INSPECT = "document.inspect";

ControlResult commands(ControlCall& c) { return ok_reply(list_command_catalogue(c.app.engine, c.params)); }

ControlResult journal(ControlCall& c) {
  Json out = Json::array();
  for (const engine::CommandRequest& entry : c.app.engine.action_log) out.push_back(journal_entry_to_json(entry));
  return ok_reply(std::move(out));
}

struct ControlRow {
  std::string_view method;
  // A plain function pointer, which lets the table be built at compile time; a handler therefore
  // cannot carry state and gets everything through its ControlCall.
  ControlHandler handler;
};

// Every control request by method; a method not here that names a catalogue command runs it.
constexpr ControlRow CONTROL_REQUESTS[] = {
    {"ui.key", key},
    {"ui.text", text},
    {"ui.move", move},
    {"ui.wheel", wheel},
    {"ui.click", click},
    {"ui.drag", drag},
    {"ui.cell.click", cell_click},
    {"ui.cell.drag", cell_drag},
    {"ui.resize", resize},
    {"ui.focus", focus},
    {"app.quit", quit},
    {"ui.screenshot", screenshot},
    {"ui.inspect", inspect},
    {"ui.clippedTexts", clipped_texts},
    {"ui.set", set},
    {"ui.ribbon", ribbon},
    {"ui.localAi", local_ai_request},
    {"ui.dialog", dialog},
    {"ui.dialog.set", dialog_set},
    {"ui.dialog.confirm", dialog_confirm},
    {"ui.dialog.cancel", dialog_cancel},
    {"ui.message.dismiss", message_dismiss},
    {"ui.edit.begin", edit_begin},
    {"ui.edit.text", edit_text},
    {"ui.edit.commit", edit_commit},
    {"ui.edit.cancel", edit_cancel},
    {"app.open", open_file},
    {"app.save", save_file},
    {"command", command},
    {"engine.execute", command},
    {"ui.menu.invoke", command},
    {"cell.get", engine_read<CELL_GET>},
    {"sheet.read", engine_read<SHEET_READ>},
    {"selection.stats", engine_read<SELECTION_STATS>},
    {"document.inspect", engine_read<DOCUMENT_INSPECT>},
    {"engine.commands", commands},
    {"engine.journal", journal},
};

}  // namespace

std::vector<std::string_view> control_request_methods() {
  // Lists the table's methods in the table's order and leaves out catalogue commands. The views
  // point at string literals, so they outlive the returned vector.
  std::vector<std::string_view> out;
  out.reserve(std::size(CONTROL_REQUESTS));
  for (const ControlRow& row : CONTROL_REQUESTS) out.push_back(row.method);
  return out;
}

ControlResult run_control_request(UiApp& app, platform::Context& ctx, std::string_view method, const Json& params) {
  ControlCall call{app, ctx, params};
  // Stays the answer when neither the table nor the catalogue knows the method.
  ControlResult r = ControlResult(error_reply("unknown method `" + std::string(method) + "`"));
  const auto row = std::find_if(std::begin(CONTROL_REQUESTS), std::end(CONTROL_REQUESTS),
                                [&](const ControlRow& candidate) { return candidate.method == method; });
  // The table is asked first, so a name in both goes to its handler: "cell.get" runs through
  // engine_read and not execute_command. A catalogue command called by its own name gets the whole
  // `params` as its parameters.
  if (row != std::end(CONTROL_REQUESTS)) r = row->handler(call);
  else if (engine::find_command(method)) r = reply_from_result(execute_command(app, method, params));
  // Read only after the handler has run, since the handler may have turned it off.
  if (call.repaint) ctx.request_repaint();
  return r;
}

}  // namespace quorvel::ui
