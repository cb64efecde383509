/*
 * Rebuilds the whole local AI window on every frame: drawing helpers come first, then the sections
 * of the body, then the function that drives them once a frame. State that has to outlive a frame
 * sits in app.local_ai or, under fixed ids, in the context's memory, which holds open sections,
 * the scroll offset, the token buffer and the focus bookkeeping. Widgets act on the panel while
 * they are drawn, so whatever is drawn later in the frame already sees the change. A preview
 * request goes the other way: its index is returned from the body and starts the worker only after
 * the window has been ended.
 */
#include "ui/local_ai/window.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "local-ai/panel.hpp"
#include "ui/local_ai/capture.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/drag_number.hpp"
#include "ui/widgets/floating_window.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/masked_field.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui::local_ai {

namespace ai = quorvel::local_ai;
using platform::Anchor;
using platform::Color;
using platform::Context;
using platform::CornerRadii;
using platform::Id;
using platform::Rect;
using platform::Response;
using platform::Stroke;
using platform::Vec2;
using platform::Painter;
using widgets::Area;
using widgets::Flow;

namespace {

constexpr float AI_PX = 13;
constexpr std::string_view AI_PRIVACY_TEXT =
    "Text only; images need readable text or OCR. No cloud fallback or document edits. Tokens and "
    "conversations stay in memory. LM Studio has its own logging and routing settings.";

// The id must stay the same from frame to frame, since the focus and the "drawn" and "question
// waits" entries are found under it.
Id ai_window_id() { return Id::fixed("plenk-local-ai-window"); }

// A text in a colour, wrapped to the area's width.
Rect ai_label(Area& area, std::string_view text, Color colour, float px = AI_PX, bool bold = false) {
  Context& ctx = area.ctx();
  const float w = area.available_width();
  // The layout wraps at the full width, but only the text's own width is allocated. A text 80 wide
  // in an area of 300 takes 80, which matters in a left-to-right row.
  const auto galley = ctx.text().layout_text(text, widgets::ui_family(ctx, bold), px, colour, w);
  const Rect r = area.allocate({std::min(w, galley->size.x), galley->size.y});
  area.painter().galley(r.min, Anchor::LeftTop, galley);
  ctx.accessible(area.next_id(), "label", text, false, r);
  return r;
}

// A button that is drawn dimmed and takes no input while disabled.
bool ai_button(Area& area, Id id, std::string_view caption, bool enabled, Vec2 min_size = {0, 0}, bool accent = false) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = widgets::ui_family(ctx);
  const Vec2 text = widgets::text_size(ctx, caption, family, AI_PX);
  // The caption gets 10 on each side unless min_size asks for more: a caption 60 wide with a
  // minimum of 90 gives a button of 90, one 84 wide gives 104.
  const Rect r = area.allocate({std::max(min_size.x, text.x + 20), std::max(min_size.y, widgets::CONTROL_HEIGHT)});
  Response resp;
  // While disabled no interaction is registered, so resp keeps its default values. That is why the
  // accessible entry below falls back to the caller's id.
  if (enabled) resp = ctx.interact(r, id, platform::SenseClick | platform::SenseFocus);
  Color fill = accent ? c.accent : c.window_bg;
  Color ink = accent ? Color::rgb(0xFF, 0xFF, 0xFF) : c.text;
  // Disabled overrides accent, so a greyed Send button looks like any other greyed button. An
  // accent button also keeps its fill under the pointer.
  if (!enabled) {
    fill = c.hover_bg;
    ink = c.text_muted;
  } else if (resp.hovered && !accent) {
    fill = c.hover_bg;
  }
  Painter p = area.painter();
  p.rect(r, CornerRadii::same(6), fill, Stroke{1, accent && enabled ? c.accent : c.input_border});
  p.text(r.center(), Anchor::Center, caption, family, AI_PX, ink);
  ctx.accessible(enabled ? resp.id : id, "button", caption, false, r);
  return enabled && resp.clicked;
}

// A section whose body shows while it is open; closed at first, its state kept under its id.
bool ai_collapsing(Area& area, Id id, std::string_view title) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // This is a reference into the context's memory, so the flip below is stored with no write-back.
  // The header interacts under a derived id, which keeps it apart from the id that holds this
  // state.
  bool& open = ctx.memory().get_or<bool>(id, false);
  const platform::FamilyId family = widgets::ui_family(ctx);
  const Vec2 size = widgets::text_size(ctx, title, family, AI_PX);
  const Rect r = area.allocate({size.x + 18, std::max(size.y, 20.0f)});
  const Response resp = ctx.interact(r, id.with("header"), platform::SenseClick);
  // Flipped before the marker is drawn and the state returned, so the caller draws or skips the
  // body in the very frame of the click.
  if (resp.clicked) open = !open;
  Painter p = area.painter();
  const Vec2 m{r.min.x + 6, r.center().y};
  // Two strokes meeting in a point: downwards while open, with the tip at (m.x, m.y + 2), and to
  // the right while closed, with the tip at (m.x + 2, m.y).
  if (open) p.line({m.x - 4, m.y - 2}, {m.x, m.y + 2}, Stroke{1.5f, c.text}), p.line({m.x, m.y + 2}, {m.x + 4, m.y - 2}, Stroke{1.5f, c.text});
  else p.line({m.x - 2, m.y - 4}, {m.x + 2, m.y}, Stroke{1.5f, c.text}), p.line({m.x + 2, m.y}, {m.x - 2, m.y + 4}, Stroke{1.5f, c.text});
  p.text({r.min.x + 16, r.center().y}, Anchor::LeftCenter, title, family, AI_PX, resp.hovered ? c.accent_text : c.text);
  ctx.accessible(resp.id, "button", title, open, r);
  return open;
}

void ai_spinner(Area& area) {
  Context& ctx = area.ctx();
  const Rect r = area.allocate({20, 20});
  const theme::ThemeColors c = theme::theme_colors(ctx);
  Painter p = area.painter();
  p.circle(r.center(), 7, Color::rgba(0, 0, 0, 0), Stroke{2, c.hover_bg});
  // One turn takes 36 drawn frames, so the speed follows the frame rate and the hand stands still
  // when nothing repaints. At frame 9 the angle is a quarter turn and the tip lies 7 below the
  // centre.
  const double t = double(ctx.frame_number() % 36) / 36.0 * 2 * std::numbers::pi;
  const Vec2 tip{r.center().x + float(std::cos(t)) * 7, r.center().y + float(std::sin(t)) * 7};
  p.line(r.center(), tip, Stroke{2, c.accent});
  ctx.accessible(area.next_id(), "progress", "Working", false, r);
}

// A combo box: its face and, while open, one row per entry; the index chosen in this frame.
std::optional<std::size_t> ai_combo(Area& area, Id id, std::string_view face, std::span<const std::string_view> entries,
                                    std::optional<std::size_t> marked, bool enabled, float width) {
  // The same width goes to the face and to the rows, so the list lines up under its box. The rows
  // report through chosen, which the lambda holds by reference; it stays empty in a frame without
  // a choice.
  const Response r = widgets::drop_down_face(area, id, face, width, enabled);
  std::optional<std::size_t> chosen;
  widgets::menu_popup(area.ctx(), id.with("list"), r, false, [&](Area& menu) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An empty marked compares unequal to every index, so no row gets the tick when the current
      // value is not in the list.
      const std::string_view mark = marked == i ? "\xE2\x9C\x93" : "";
      if (widgets::menu_row(menu, entries[i], std::nullopt, mark, width).clicked) chosen = i;
    }
  });
  return chosen;
}

// ---- Settings ----

struct AiTokenBuffer {
  std::string text;
  // Reserves four bytes, the longest UTF-8 sequence, for each unit of the limit and one more.
  // Growing past the reserve would move the text and leave the old block behind unwiped, so every
  // constructor starts from this one.
  AiTokenBuffer() { text.reserve(4 * ai::TOKEN_LIMIT + 1); }
  AiTokenBuffer(const AiTokenBuffer& other) : AiTokenBuffer() { text.assign(other.text); }
  // Swapping after a fresh reserve leaves both objects with a reserved block of their own, and the
  // token's bytes are not copied.
  AiTokenBuffer(AiTokenBuffer&& other) noexcept : AiTokenBuffer() { text.swap(other.text); }
  AiTokenBuffer& operator=(const AiTokenBuffer& other) {
    if (this != &other) text.assign(other.text);
    return *this;
  }
  AiTokenBuffer& operator=(AiTokenBuffer&& other) noexcept {
    // The previous text goes to the other object, whose destructor then wipes it.
    text.swap(other.text);
    return *this;
  }
  // Wipes the capacity and not just the size, because a text that got shorter leaves its old
  // characters beyond its end.
  ~AiTokenBuffer() { ai::wipe_bytes(text.data(), text.capacity()); }
};

// Only flips settings_open; opening and closing the pop-up itself is left to draw_settings_popup,
// which calls this first and so reacts in the same frame.
void draw_settings_button(Area& row, ai::LocalAiPanel& p) {
  Context& ctx = row.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const Rect r = row.allocate({106, 32});
  const Response resp = ctx.interact(r, Id::fixed("plenk-local-ai-settings"), platform::SenseClick);
  Painter paint = row.painter();
  paint.rect(r, CornerRadii::same(6), resp.hovered ? c.hover_bg : c.window_bg, Stroke{1, c.input_border});
  const Vec2 centre{r.min.x + 17, r.center().y};
  const Stroke s{1.5f, c.text};
  paint.circle(centre, 5.5f, Color::rgba(0, 0, 0, 0), s);
  paint.circle(centre, 2, Color::rgba(0, 0, 0, 0), s);
  // Eight teeth, 45 degrees apart, each from 5 to 8 off the centre. For i = 1 the direction is
  // about (0.71, 0.71), so the tooth runs from about 3.5 to 5.7 on both axes.
  for (int i = 0; i < 8; ++i) {
    const double a = i * std::numbers::pi / 4;
    const Vec2 d{float(std::cos(a)), float(std::sin(a))};
    paint.line({centre.x + d.x * 5, centre.y + d.y * 5}, {centre.x + d.x * 8, centre.y + d.y * 8}, s);
  }
  paint.text({r.min.x + 32, r.center().y}, Anchor::LeftCenter, "Settings", widgets::ui_family(ctx), AI_PX, c.text);
  ctx.tooltip(resp, "Dozev model settings");
  ctx.accessible(resp.id, "button", "Settings", p.settings_open, r);
  if (resp.clicked) p.settings_open = !p.settings_open;
}

void draw_local_model_section(Area& body, ai::LocalAiPanel& p) {
  Context& ctx = body.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  ai_label(body, "Dozev model", c.text, 15, true);
  body.space(6);
  // The check box edits a copy, so the panel's own field is changed by session_toggled and not
  // behind its back.
  bool session = p.session_enabled;
  if (widgets::check_box(body, Id::fixed("plenk-local-ai-session"), widgets::tr(body.ctx(), "Enable local AI for this session"), session))
    ai::session_toggled(p, session);
  body.space(6);
  // Read after the check box has acted, so switching the session on or off enables or freezes the
  // controls below in the same frame. A busy panel freezes them too, and the port, the check box
  // and the token are then shown as plain text.
  const bool enabled = ai::panel_idle(p) && p.session_enabled;
  // The port row.
  Area port_row = body.child(body.allocate({body.available_width(), 26}), Flow::LeftToRight, 6);
  port_row.centre_cross = true;
  widgets::form_label(port_row, widgets::tr(port_row.ctx(), "LM Studio \xC2\xB7 127.0.0.1:"));
  if (enabled) {
    double port = p.port;
    if (widgets::drag_number(port_row, Id::fixed("plenk-local-ai-port"), port, 80, 1)) {
      // Rounded and clamped before the cast, since converting a double outside the range of
      // uint16_t is undefined. 8080.6 becomes 8081, 0 becomes 1 and 70000 becomes 65535.
      port = std::clamp(std::round(port), 1.0, 65535.0);
      ai::port_changed(p, static_cast<std::uint16_t>(port));
    }
  } else {
    widgets::form_label(port_row, std::to_string(p.port));
  }
  body.space(6);
  if (enabled) {
    bool on_device = p.on_device_confirmed;
    if (widgets::check_box(body, Id::fixed("plenk-local-ai-on-device"), widgets::tr(body.ctx(), "On-device model; remote routes disabled"), on_device))
      p.on_device_confirmed = on_device;
  } else {
    ai_label(body, "\xE2\x98\x90 On-device model; remote routes disabled", c.text_muted);
  }
  body.space(6);
  Area model_row = body.child(body.allocate({body.available_width(), 28}), Flow::LeftToRight, 8);
  model_row.centre_cross = true;
  if (ai_button(model_row, Id::fixed("plenk-local-ai-list"), "List local models", enabled && p.on_device_confirmed))
    ai::list_models_clicked(p);
  static std::vector<std::string_view> names;
  // Filled again on each frame and only after the List button has acted: the views point into
  // p.models, and a changed list would leave old ones dangling. The vector is static so that its
  // storage is reused.
  names.assign(p.models.begin(), p.models.end());
  std::optional<std::size_t> marked;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == p.model) marked = i;
  if (auto chosen = ai_combo(model_row, Id::fixed("plenk-local-ai-model"), p.model.empty() ? "Choose model" : std::string_view(p.model),
                             names, marked, enabled, 160))
    ai::model_chosen(p, names[*chosen]);
  body.space(6);
  if (ai_collapsing(body, Id::fixed("plenk-local-ai-token-section"), "API token (optional)")) {
    // The field edits a buffer of the window's, large enough never to move, wiped whenever the
    // token leaves it and when the buffer goes.
    const Id buffer_id = Id::fixed("plenk-local-ai-token");
    // The buffer is made the first time the section is shown and then lives in the context's
    // memory, so closing the section or the pop-up does not end it.
    if (!ctx.memory().find<AiTokenBuffer>(buffer_id)) ctx.memory().set(buffer_id, AiTokenBuffer());
    std::string& field = ctx.memory().find_mut<AiTokenBuffer>(buffer_id)->text;
    // The panel holds the real token and the field follows it, for instance after the token was
    // changed elsewhere. The old bytes are wiped first, because assigning a shorter token would
    // leave the tail of the longer one in place.
    if (field != p.api_token.view()) {
      ai::wipe_bytes(field.data(), field.capacity());
      field.assign(p.api_token.view());
    }
    if (enabled) {
      if (widgets::masked_field(body, Id::fixed("plenk-local-ai-token-field"), field, false, 300).changed)
        ai::token_changed(p, field);
    } else {
      // Always four dots, whatever the token's length, so the label does not give the length away.
      ai_label(body, p.api_token.empty() ? "Stored only for this session" : "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2",
               c.text_muted);
    }
  }
}

// settings_open is the state that counts, and the context's pop-up is brought into line with it on
// each call: closed when the flag is off, opened when it is on.
void draw_settings_popup(Area& row, ai::LocalAiPanel& p) {
  Context& ctx = row.ctx();
  draw_settings_button(row, p);
  const Id popup = Id::fixed("plenk-local-ai-settings-popup");
  if (!p.settings_open) {
    if (ctx.is_popup_open(popup)) ctx.close_popup(popup);
    return;
  }
  if (!ctx.is_popup_open(popup)) ctx.open_popup(popup);
  // The row has just received the button, so its used rect gives the button's corner. The pop-up
  // hangs by its top right corner, 4 below that.
  const Rect button = row.used();
  const std::optional<Rect> where =
      ctx.begin_popup(popup, {button.max.x, button.max.y + 4}, Anchor::RightTop, ctx.screen_rect(), {360, 200});
  // With no rect the pop-up is not shown, and the flag has to fall with it, or the next frame
  // would open the pop-up again. end_popup is called only on the path where begin_popup gave a
  // rect.
  if (!where) {
    p.settings_open = false;
    return;
  }
  const theme::ThemeColors c = theme::theme_colors(ctx);
  ctx.painter().rect(*where, CornerRadii::same(8), c.window_bg, Stroke{1, c.border});
  Area body(ctx, popup.with("body"), where->expand(-14), Flow::TopDown, 4);
  draw_local_model_section(body, p);
  // The height comes from what was just drawn, plus the padding of 14 at the bottom. With the top
  // at 100 and the last widget ending at 380 it is 294. The background above was painted with the
  // earlier size, so an opened token section is fitted afterwards.
  ctx.set_popup_size(popup, {360, body.used().max.y - where->min.y + 14});
  // A press on the pop-up's ground keeps the keyboard from the grid behind it.
  (void)ctx.interact(*where, popup.with("ground"), platform::SenseFocus);
  ctx.end_popup();
  // show_local_ai_window tests Escape before the body is drawn and leaves it alone while
  // settings_open is set. This press therefore closes only the pop-up, and it takes another one to
  // close the window.
  if (ctx.input().key_pressed(platform::Key::Escape)) {
    p.settings_open = false;
    ctx.close_popup(popup);
  }
}

// ---- The window's body ----

void draw_question_area(Area& body, ai::LocalAiPanel& p) {
  Context& ctx = body.ctx();
  const bool idle = ai::panel_idle(p);
  Area scope_row = body.child(body.allocate({body.available_width(), 28}), Flow::LeftToRight, 10);
  scope_row.centre_cross = true;
  widgets::form_label(scope_row, widgets::tr(scope_row.ctx(), "Content"));
  // An index beyond the labels falls back to a fixed caption instead of reading past the array.
  const std::string_view face = p.scope_index < std::size(SCOPE_LABELS) ? SCOPE_LABELS[p.scope_index] : "Selection";
  if (auto chosen = ai_combo(scope_row, Id::fixed("plenk-local-ai-scope"), face, SCOPE_LABELS, p.scope_index, idle, 230))
    ai::scope_chosen(p, *chosen);
  widgets::form_label(body, widgets::tr(body.ctx(), "Ask a question"));
  std::string& text = p.question_text;
  // The text field exists only while the panel is idle; during a request the question is a plain
  // label and cannot be edited. The focus handling in show_local_ai_window relies on the same
  // condition.
  if (idle) {
    platform::TextFieldOptions o = widgets::text_box_options(ctx);
    o.hint = "Summarize, explain or compare\xE2\x80\xA6";
    o.char_limit = ai::QUESTION_LIMIT;
    o.rows = 2;
    o.multiline = true;
    const Rect r = body.allocate({body.available_width(), 2 * 18 + 10});
    if (platform::text_field(ctx, Id::fixed("plenk-local-ai-question"), r, text, o).changed) {
      // text is the panel's own question_text. The copy keeps question_changed from receiving an
      // argument that aliases a field of the panel it is working on.
      const std::string typed = text;
      ai::question_changed(p, typed);
    }
  } else {
    ai_label(body, text, theme::theme_colors(ctx).text_muted);
  }
}

// Needs p.prompt_preview to hold a value, as it is dereferenced without a test; draw_content_area
// checks it before calling.
void draw_excerpts(Area& area, const ai::LocalAiPanel& p) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const ai::PromptPreview& preview = *p.prompt_preview;
  ai_label(area, "Content to send", c.text, 15, true);
  ai_label(area, preview.scope, c.text_muted);
  if (p.from_context_menu) ai_label(area, "Selection captured from the right-click menu.", c.text_muted);
  if (preview.partial) ai_label(area, "Partial selection. Review the excerpts below.", c.error_text);
  for (const auto& e : preview.excerpts) {
    area.space(6);
    // Built in a buffer kept from frame to frame: an idle frame allocates nothing.
    static std::string line;
    line.clear();
    line.push_back('[');
    line.append(e.id).append("] ").append(e.location);
    ai_label(area, line, c.accent_text, AI_PX, true);
    ai_label(area, e.text, c.text);
  }
  area.space(6);
  if (ai_collapsing(area, Id::fixed("plenk-local-ai-request-details"), "Request details")) {
    ai_label(area, preview.preview, c.text_muted, 12);
    // Drawn only inside the open outer section, but its state is kept under its own id, so closing
    // and reopening the outer one brings it back as it was.
    if (ai_collapsing(area, Id::fixed("plenk-local-ai-system"), "System instruction"))
      ai_label(area, ai::SYSTEM_INSTRUCTION, c.text_muted, 12);
  }
}

void draw_answer(Area& area, const ai::LocalAiPanel& p) {
  const theme::ThemeColors c = theme::theme_colors(area.ctx());
  // Without an answer the panel's state picks the text: idle means nothing has been answered, busy
  // means a request is still running.
  if (!p.checked_answer) {
    ai_label(area, ai::panel_idle(p) ? "Your answer will appear here after you send." : "Waiting for the local model\xE2\x80\xA6",
             c.text_muted);
    return;
  }
  const ai::CheckedAnswer& a = *p.checked_answer;
  static std::string line;
  // Names answered_model and not p.model, the one picked in Settings, because the two can differ
  // once another model is chosen.
  line.assign(p.answered_model).append(" \xC2\xB7 Verify important claims against the sources.");
  ai_label(area, line, c.text_muted);
  // The warning and the output limit stand above the answer and do not replace it; the blocks are
  // drawn in either case.
  if (a.warning) ai_label(area, *a.warning, c.error_text);
  if (a.output_limit) ai_label(area, "Output limit reached. Try a narrower question.", c.text_muted);
  area.space(4);
  draw_answer_blocks(area, a.blocks);
}

// A scroll view made by hand: the content is laid out in a very tall area shifted up by the offset
// and clipped to the frame. Its height is known only after drawing, so the offset gets its lower
// limit before and its upper limit after.
void draw_content_area(Area& body, ai::LocalAiPanel& p) {
  Context& ctx = body.ctx();
  const float room = body.rect().max.y - (body.used().max.y + 10);
  // Fills what is left of the window within 100 to 320. With the body ending at 600 and its
  // widgets at 400, room is 190 and the height 182; a very small window still gets 100.
  const float height = std::clamp(room - 8, 100.0f, 320.0f);
  const Rect frame = body.allocate({body.available_width(), height});
  const Id id = Id::fixed("plenk-ai-content");
  float& offset = ctx.memory().get_or<float>(id.with("offset"), 0.0f);
  const Response hover = ctx.interact(frame, id, platform::SenseHover);
  if (hover.hovered) offset = std::max(0.0f, offset - ctx.input().scroll_delta().y);
  // The height of 100000 only has to exceed any real content, so that layout is not bounded by the
  // frame. Both edges move with the offset, and 8 stay free on the right.
  Area inner(ctx, id.with("inner"), Rect{{frame.min.x, frame.min.y - offset}, {frame.max.x - 8, frame.min.y - offset + 100000}},
             Flow::TopDown, 4);
  inner.set_clip(frame);
  if (!p.show_answer) {
    if (p.prompt_preview) draw_excerpts(inner, p);
    else ai_label(inner, "Your selected content will appear here.", theme::theme_colors(ctx).text_muted);
  } else {
    draw_answer(inner, p);
  }
  inner.space(12);
  if (ai_collapsing(inner, Id::fixed("plenk-local-ai-privacy"), "Privacy & help"))
    ai_label(inner, AI_PRIVACY_TEXT, theme::theme_colors(ctx).text_muted);
  // Both terms carry the same shift, so the offset cancels out and the plain content height
  // remains.
  const float content = inner.used().max.y - inner.rect().min.y;
  // Content of 500 in a frame of 320 can scroll by 180 at most, and content shorter than the frame
  // goes back to 0. This also pulls the offset in after a section closes or the view changes; the
  // new value shows from the next frame on.
  offset = std::clamp(offset, 0.0f, std::max(0.0f, content - frame.height()));
}

// Returns the index that preview_clicked gave, or nothing in a frame without such a click. The
// order of drawing matters: Settings comes before the buttons whose readiness it affects, and the
// content area last, as it takes the height that remains.
std::optional<std::size_t> draw_window_body(UiApp& app, Area& body) {
  Context& ctx = body.ctx();
  ai::LocalAiPanel& p = app.local_ai;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  std::optional<std::size_t> request;

  Area header = body.child(body.allocate({body.available_width(), 34}), Flow::LeftToRight, 10);
  header.centre_cross = true;
  if (ai::model_ready(p)) {
    static std::string text;
    text.assign("Dozev \xC2\xB7 ").append(p.model);
    widgets::form_label(header, text, true);
  } else {
    const Vec2 size = widgets::text_size(ctx, "Set up a local model in Settings", widgets::ui_family(ctx), AI_PX);
    const Rect r = header.allocate({size.x, 20});
    header.painter().text({r.min.x, r.center().y}, Anchor::LeftCenter, "Set up a local model in Settings",
                          widgets::ui_family(ctx), AI_PX, c.text_muted);
    ctx.accessible(header.next_id(), "label", "Set up a local model in Settings", false, r);
  }
  // Spans from the end of the title to the header's right edge and fills from the right, so the
  // Settings button stays at the edge whatever the length of the model's name.
  Area right = header.child(Rect{{header.used().max.x, header.rect().min.y}, header.rect().max}, Flow::RightToLeft, 0);
  right.centre_cross = true;
  draw_settings_popup(right, p);
  widgets::separator(body);

  draw_question_area(body, p);

  Area actions = body.child(body.allocate({body.available_width(), 32}), Flow::LeftToRight, 10);
  actions.centre_cross = true;
  if (ai_button(actions, Id::fixed("plenk-local-ai-preview"), "Preview", ai::preview_allowed(p), {90, 30}))
    request = ai::preview_clicked(p);
  if (ai_button(actions, Id::fixed("plenk-local-ai-send"), "Send to local AI", ai::send_ready(p), {145, 30}, true))
    ai::send_clicked(p);
  // Asked again after Send, so a click that makes the panel busy replaces Clear with the spinner
  // and Cancel in the same frame.
  if (ai::panel_idle(p)) {
    if (ai_button(actions, Id::fixed("plenk-local-ai-clear"), "Clear", true)) ai::clear_clicked(p);
  } else {
    ai_spinner(actions);
    if (ai_button(actions, Id::fixed("plenk-local-ai-cancel"), "Cancel", true)) ai::cancel_clicked(p);
  }
  ai_label(body, ai::status_line(p), c.text);
  if (p.error_text) ai_label(body, *p.error_text, c.error_text);
  widgets::separator(body);

  Area views = body.child(body.allocate({body.available_width(), 28}), Flow::LeftToRight, 6);
  views.centre_cross = true;
  // show_answer is the one state behind both tabs, and draw_content_area reads it further down, so
  // a click changes the content at once.
  if (widgets::selectable(views, Id::fixed("plenk-local-ai-sources"), widgets::tr(views.ctx(), "Sources"), !p.show_answer, {70, 24}) && p.show_answer)
    p.show_answer = false;
  if (widgets::selectable(views, Id::fixed("plenk-local-ai-answer"), widgets::tr(views.ctx(), "Answer"), p.show_answer, {70, 24}) && !p.show_answer)
    p.show_answer = true;
  // The button is drawn only while an answer is on view. It copies the answer's whole text, not
  // the blocks it is drawn from.
  if (p.show_answer && p.checked_answer &&
      ai_button(views, Id::fixed("plenk-local-ai-copy"), "Copy answer", true))
    ctx.output().copied_text = p.checked_answer->answer;

  draw_content_area(body, p);
  return request;
}

}  // namespace

void show_local_ai_window(UiApp& app, Context& ctx) {
  ai::LocalAiPanel& p = app.local_ai;
  // Made once, on the first call. The callback holds only the wake handle, with no reference to
  // the app or the context, so it does not depend on their lifetime.
  if (!p.hub) p.hub = std::make_shared<ai::WakeHub>([handle = ctx.scheduler().wake_handle()] { handle->wake(); });
  // Runs before the test of p.open, so the panel is kept in step with the workbook key while the
  // window is closed as well.
  ai::begin_panel_frame(p, local_ai_workbook_key(app));
  if (!p.open) return;
  // A busy panel needs frames even without input, or the spinner, which counts frames, would stand
  // still.
  if (!ai::panel_idle(p)) ctx.request_repaint_after(100);
  widgets::FloatingWindowOptions o;
  o.width = 620;
  o.height = 600 - widgets::FLOATING_TITLE_HEIGHT - 2 * widgets::FLOATING_PADDING;
  o.modal = false;
  // It first appears at (70, 60); where the user moves it and the size given stay with its id.
  o.movable = true;
  o.resizable = true;
  o.min_width = 400;
  o.position = Vec2{70, 60};
  // The keyboard: the window takes it as it appears, however it was opened; the question box has it
  // as soon as it is drawn (at once, or once the capture that the shortcut menu started is in, the
  // keyboard still the window's). Escape closes the window while the keyboard is in it (an open
  // Settings pop-up closes first), and the grid under it sees no key.
  const Id question = Id::fixed("plenk-local-ai-question");
  std::uint64_t& drawn = ctx.memory().get_or<std::uint64_t>(ai_window_id().with("drawn"), 0);
  bool& question_waits = ctx.memory().get_or<bool>(ai_window_id().with("question waits"), false);
  const std::optional<Id> holder = ctx.focused();
  // True when the window was not drawn in the frame before. With drawn at 41, frame 42 gives 42 <
  // 42 and the window is simply still there; frame 45 gives 42 < 45, so it has appeared anew and
  // takes the keyboard.
  if (drawn == 0 || drawn + 1 < ctx.frame_number()) {
    question_waits = true;
    ctx.request_focus(ai_window_id());
  } else if (question_waits && holder && *holder != ai_window_id() && *holder != question) {
    question_waits = false;  // the user put the keyboard elsewhere meanwhile
  }
  // Waits for idle because the question field is not drawn before that. Clearing the flag makes
  // this happen once per appearance, so the user's later choice of focus is respected.
  if (question_waits && ai::panel_idle(p)) {
    question_waits = false;
    ctx.request_focus(question);
    platform::set_text_field_caret(ctx, question, SIZE_MAX, 0);  // what is typed replaces the suggestion
  }
  drawn = ctx.frame_number();
  // Read again, since the requests above may have changed the holder.
  const std::optional<Id> focused = ctx.focused();
  const bool ours = focused && (*focused == question || *focused == ai_window_id());
  // consume_key stands last so that Escape is taken from the input only when this window will use
  // it; otherwise the key is left for others.
  if (ours && !p.settings_open && ctx.input().consume_key(platform::Key::Escape)) {
    ai::toggle_clicked(p);
    ctx.surrender_focus(*focused);
    ctx.request_repaint();
    // Leaves before begin_floating_window, so no window is begun without its end.
    return;
  }
  Area body = widgets::begin_floating_window(ctx, ai_window_id(), widgets::tr(ctx, "Ask local AI"), o);
  std::optional<std::size_t> request = draw_window_body(app, body);
  // Queued names run the same actions as the buttons, after the body is drawn, so their effect
  // shows in the next frame. Unknown names are ignored, and a queued preview replaces the index
  // from a click.
  for (const std::string& click : app.local_ai_clicks) {
    if (click == "listModels") ai::list_models_clicked(p);
    else if (click == "preview") request = ai::preview_clicked(p);
    else if (click == "send") ai::send_clicked(p);
    else if (click == "sources") p.show_answer = false;
    else if (click == "answer") p.show_answer = true;
  }
  // Emptied so that each name runs once. The early returns above skip this, so names queued while
  // the window is closed are still there when it next gets this far.
  app.local_ai_clicks.clear();
  const bool closed = widgets::end_floating_window(ctx, ai_window_id(), body);
  // Closing wins over a preview asked for in the same frame: the return drops the request and no
  // worker starts.
  if (closed) {
    ai::window_closed(p);
    widgets::forget_floating_window(ctx, ai_window_id());
    return;
  }
  // Started only after the window has ended, with a snapshot taken now, so the worker is handed
  // its content up front.
  if (request) start_local_ai_worker(app, local_ai_snapshot(app, *request));
}

void install_local_ai_window(UiApp& app) { app.show_local_ai_window = show_local_ai_window; }

}  // namespace quorvel::ui::local_ai
