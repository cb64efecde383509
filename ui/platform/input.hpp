#pragma once
// The frame's input, as an ordered list of events.
//
// The backend (or the headless harness) turns what the window system delivered since the last frame
// into `RawInput`; `InputQueue::build` orders it for the frame: real events first, then synthetic
// batches, with Ctrl+C/X/V turned into copy/cut/paste and Ctrl+wheel into a zoom factor. Widgets read
// the events in order (a press and a release inside one frame stay two events) and may `consume` an
// event so that later readers skip it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/platform/geometry.hpp"

#include "ui/platform/utf8.hpp"

namespace quorvel::ui::platform {

// Logical keys (the key the layout produces). `Unknown` carries only a scancode.
enum class Key : std::uint16_t {
  Unknown,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  ArrowLeft, ArrowRight, ArrowUp, ArrowDown,
  Minus, Equals, Comma, Period, Slash, Backslash, Semicolon, Quote, LeftBracket, RightBracket, Backquote,
  Plus,  // a key that types "+" by itself (the keypad's, or a layout's own plus key)
  Count
};

// The key at a keyboard position, named as on a US layout. Key events carry the position as a USB HID
// keyboard usage id (which is what SDL's scancodes are); 0 and positions without a name give none.
std::optional<Key> key_at_position(std::uint32_t scancode);

struct Modifiers {
  bool alt = false, ctrl = false, shift = false, mac_cmd = false;
  bool command = false;  // ctrl here (the "command" key of the platform)
  bool none() const { return !alt && !ctrl && !shift && !mac_cmd; }
  friend bool operator==(Modifiers, Modifiers) = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };

enum class EventKind : std::uint8_t {
  Key,           // key, scancode, pressed, repeat, modifiers
  Text,          // text (UTF-8)
  Preedit,       // text being composed by an input method (may be empty: composition ended)
  Copy,          // Ctrl+C
  Cut,           // Ctrl+X
  Paste,         // Ctrl+V: text holds the clipboard's text
  PointerMoved,  // pos
  PointerButton, // pos, button, pressed, modifiers
  PointerGone,   // the pointer left the window
  Wheel,         // delta in points (positive y scrolls the content down... i.e. wheel up), modifiers
  Zoom,          // factor (Ctrl+wheel, pinch)
  Touch,         // touch_id, pos, phase in `pressed` (true: start/move, false: end)
  Drop,          // text holds a dropped file's path
  Close,         // the window's close button
  Screenshot,    // screenshot_id; the image sits in InputQueue::screenshot(event)
  FocusChanged,  // pressed = window has focus now
};

struct InputEvent {
  EventKind kind = EventKind::Key;
  Key key = Key::Unknown;
  std::uint32_t scancode = 0;
  bool pressed = false;
  bool repeat = false;
  PointerButton button = PointerButton::Primary;
  Modifiers modifiers;
  Vec2 pos;
  Vec2 delta;
  float factor = 1;
  std::uint64_t touch_id = 0;
  std::uint64_t screenshot_id = 0;
  std::uint32_t screenshot_index = 0;
  bool synthetic = false;
  std::string text;

  static InputEvent key_event(Key k, bool pressed, Modifiers m = {}, bool repeat = false, std::uint32_t scancode = 0);
  static InputEvent text_event(std::string text);
  static InputEvent moved(Vec2 p);
  static InputEvent button_event(Vec2 p, PointerButton b, bool pressed, Modifiers m = {});
  static InputEvent wheel(Vec2 delta, Modifiers m = {});
  static InputEvent zoom(float factor);
  static InputEvent drop(std::string path);
  static InputEvent close();
};

// A screenshot delivered to the frame: 8-bit RGBA, rows top to bottom.
struct ScreenshotImage {
  std::uint64_t id = 0;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// What the window system delivered since the last frame.
struct RawInput {
  std::vector<InputEvent> events;
  std::vector<ScreenshotImage> screenshots;
  std::vector<std::string> dropped_files;  // also as Drop events; the app may empty both
  bool close_requested = false;
  bool maximized = false;  // the window fills the screen's work area (the window manager's state)
  Vec2 screen_size{1440, 900};
  float pixels_per_point = 1;
  double time = 0;           // seconds of the input clock
  bool has_focus = true;
  void clear();
};

// One notch of the mouse wheel scrolls this many points.
inline constexpr float kWheelNotchPoints = 50;

class InputQueue {
 public:
  // Orders the raw input for one frame. `synthetic` batches go after the real events.
  // `clipboard_text` answers Ctrl+V (called only when one occurs).
  template <typename ClipboardFn>
  void build(RawInput& raw, std::span<const std::vector<InputEvent>> synthetic, ClipboardFn&& clipboard_text);

  std::span<const InputEvent> events() const { return events_; }
  std::size_t size() const { return events_.size(); }
  const InputEvent& operator[](std::size_t i) const { return events_[i]; }
  // Marks event i as taken; `taken(i)` tells later readers to skip it.
  void consume(std::size_t i) { if (i < taken_.size()) taken_[i] = 1; }
  // The text that key press i typed (the text event right after it, input-method events looked
  // past), taken: a key that ran a command types nothing.
  void consume_typed_by(std::size_t i);
  // Zeroes the text event i carried (typed, composed or pasted), once a secret field took it.
  void wipe_event_text(std::size_t i);
  bool taken(std::size_t i) const { return i < taken_.size() && taken_[i] != 0; }
  // The first untaken press of `key` with exactly these modifiers (ignoring `command`), consumed.
  bool consume_key(Key key, Modifiers mods = {});
  // Whether an untaken press of `key` (any modifiers) is among this frame's events.
  bool key_pressed(Key key) const;

  const ScreenshotImage* screenshot(const InputEvent& e) const;

  // Pointer position after the last event, or none when the pointer is outside.
  std::optional<Vec2> pointer_pos() const { return pointer_; }
  // Position of the last press or of the pointer (the interaction position of this frame).
  std::optional<Vec2> interact_pos() const { return interact_pos_; }
  bool button_down(PointerButton b) const { return down_[int(b)]; }
  Modifiers modifiers() const { return modifiers_; }
  // Sum of this frame's wheel deltas without Ctrl, in points.
  Vec2 scroll_delta() const { return scroll_; }
  // The part of the wheel's movement that this frame shows: the context spreads each notch over a
  // few frames (all of it arrives; the sum over the frames is the raw sum).
  Vec2 smooth_scroll_delta() const { return smooth_scroll_; }
  void set_smooth_scroll_delta(Vec2 v) { smooth_scroll_ = v; }
  // Component of the smooth scroll delta with the larger absolute value (the vertical one on a tie).
  Vec2 dominant_scroll_delta() const;
  // Product of this frame's zoom factors (1: no zoom).
  float zoom_factor() const { return zoom_; }
  double time() const { return time_; }
  float predicted_dt() const { return predicted_dt_; }
  void set_predicted_dt(float dt) { predicted_dt_ = dt; }
  Vec2 screen_size() const { return screen_size_; }
  float pixels_per_point() const { return pixels_per_point_; }
  bool close_requested() const { return close_requested_; }
  bool window_maximized() const { return maximized_; }
  bool has_focus() const { return has_focus_; }

  // The scale k of a zoom notch: ln(factor) / k is 1 per notch.
  float zoom_scale() const { return pixels_per_point_; }

  // State carried between frames (pointer position, held buttons and modifiers).
  void clear_frame();

 private:
  void push(InputEvent e);
  std::vector<InputEvent> events_;
  std::vector<std::uint8_t> taken_;
  std::vector<ScreenshotImage> screenshots_;
  std::optional<Vec2> pointer_;
  std::optional<Vec2> interact_pos_;
  bool down_[3] = {false, false, false};
  Modifiers modifiers_;
  Vec2 scroll_;
  Vec2 smooth_scroll_;
  float zoom_ = 1;
  double time_ = 0;
  float predicted_dt_ = 1.0f / 60.0f;
  Vec2 screen_size_{1440, 900};
  float pixels_per_point_ = 1;
  bool close_requested_ = false;
  bool maximized_ = false;
  bool has_focus_ = true;
};

template <typename ClipboardFn>
void InputQueue::build(RawInput& raw, std::span<const std::vector<InputEvent>> synthetic,
                       ClipboardFn&& clipboard_text) {
  clear_frame();
  time_ = raw.time;
  screen_size_ = raw.screen_size;
  pixels_per_point_ = raw.pixels_per_point > 0 ? raw.pixels_per_point : 1;
  close_requested_ = raw.close_requested;
  maximized_ = raw.maximized;
  has_focus_ = raw.has_focus;
  screenshots_.swap(raw.screenshots);
  raw.screenshots.clear();
  auto add = [&](InputEvent& e, bool is_synthetic) {
    e.synthetic = is_synthetic;
    if (e.kind == EventKind::Key && e.pressed && e.modifiers.ctrl && !e.modifiers.alt && !e.modifiers.shift &&
        (e.key == Key::C || e.key == Key::X || e.key == Key::V)) {
      InputEvent c;
      c.kind = e.key == Key::C ? EventKind::Copy : e.key == Key::X ? EventKind::Cut : EventKind::Paste;
      c.modifiers = e.modifiers;
      c.synthetic = is_synthetic;
      if (c.kind == EventKind::Paste) c.text = clipboard_text();
      push(std::move(c));
      return;
    }
    if (e.kind == EventKind::Wheel && e.modifiers.ctrl) {
      // A notch of the wheel with Ctrl is one zoom step: ln(factor) / zoom_scale() == 1.
      InputEvent z;
      z.kind = EventKind::Zoom;
      z.pos = e.pos;
      z.synthetic = is_synthetic;
      // Held to e^±80 so that a wheel turned absurdly far still zooms all the way, not not at all.
      const float amount = e.delta.y / kWheelNotchPoints * zoom_scale();
      z.factor = std::isnan(amount) ? 1.0f : std::exp(std::clamp(amount, -80.0f, 80.0f));
      push(std::move(z));
      return;
    }
    if (e.kind == EventKind::Close) close_requested_ = true;
    push(std::move(e));
    // What the move left in the window system's event (a short text stays in its own buffer).
    wipe_text(e.text);
  };
  for (auto& e : raw.events) add(e, false);
  for (const auto& batch : synthetic) {
    for (InputEvent e : batch) add(e, true);
  }
  raw.events.clear();
  for (std::uint32_t i = 0; i < screenshots_.size(); ++i) {
    InputEvent e;
    e.kind = EventKind::Screenshot;
    e.screenshot_id = screenshots_[i].id;
    e.screenshot_index = i;
    push(std::move(e));
  }
}

}  // namespace quorvel::ui::platform
