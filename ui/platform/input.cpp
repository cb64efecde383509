/*
 * Makes single input events and folds them into the state that widgets query. InputQueue::build,
 * in the header, starts a frame with clear_frame and then passes the events through push, which
 * updates the pointer, buttons, modifiers and wheel totals before it appends the event. Readers
 * then walk the list and mark entries in taken_, which runs parallel to events_, so that an event
 * handled once is skipped by those who check.
 */
#include "ui/platform/input.hpp"

#include <cmath>

namespace quorvel::ui::platform {

std::optional<Key> key_at_position(std::uint32_t code) {
  // USB HID usage ids of the keyboard page.
  if (code >= 4 && code <= 29) return Key(int(Key::A) + int(code - 4));
  // The digits 1 to 9 lie in a row, so 38 gives Num1 + 8 = Num9. The position of 0 follows 9,
  // while Num0 stands before Num1 in the enum, hence its own case below.
  if (code >= 30 && code <= 38) return Key(int(Key::Num1) + int(code - 30));
  if (code >= 58 && code <= 69) return Key(int(Key::F1) + int(code - 58));
  switch (code) {
    case 39: return Key::Num0;
    // 88 is the keypad's Enter and 86 its minus; both share the main block's key, so a shortcut
    // works from either.
    case 40: case 88: return Key::Enter;
    case 41: return Key::Escape;
    case 42: return Key::Backspace;
    case 43: return Key::Tab;
    case 44: return Key::Space;
    case 45: case 86: return Key::Minus;
    case 46: return Key::Equals;
    case 47: return Key::LeftBracket;
    case 48: return Key::RightBracket;
    case 49: return Key::Backslash;
    case 51: return Key::Semicolon;
    case 52: return Key::Quote;
    case 53: return Key::Backquote;
    case 54: return Key::Comma;
    case 55: return Key::Period;
    case 56: return Key::Slash;
    case 73: return Key::Insert;
    case 74: return Key::Home;
    case 75: return Key::PageUp;
    case 76: return Key::Delete;
    case 77: return Key::End;
    case 78: return Key::PageDown;
    case 79: return Key::ArrowRight;
    case 80: return Key::ArrowLeft;
    case 81: return Key::ArrowDown;
    case 82: return Key::ArrowUp;
    case 87: return Key::Plus;
    default: return std::nullopt;
  }
}

InputEvent InputEvent::key_event(Key k, bool pressed, Modifiers m, bool repeat, std::uint32_t scancode) {
  InputEvent e;
  e.kind = EventKind::Key;
  e.key = k;
  e.pressed = pressed;
  e.modifiers = m;
  e.repeat = repeat;
  e.scancode = scancode;
  return e;
}

InputEvent InputEvent::text_event(std::string text) {
  InputEvent e;
  e.kind = EventKind::Text;
  e.text = std::move(text);
  return e;
}

InputEvent InputEvent::moved(Vec2 p) {
  InputEvent e;
  e.kind = EventKind::PointerMoved;
  e.pos = p;
  return e;
}

InputEvent InputEvent::button_event(Vec2 p, PointerButton b, bool pressed, Modifiers m) {
  InputEvent e;
  e.kind = EventKind::PointerButton;
  e.pos = p;
  e.button = b;
  e.pressed = pressed;
  e.modifiers = m;
  return e;
}

InputEvent InputEvent::wheel(Vec2 delta, Modifiers m) {
  InputEvent e;
  e.kind = EventKind::Wheel;
  e.delta = delta;
  e.modifiers = m;
  return e;
}

InputEvent InputEvent::zoom(float factor) {
  InputEvent e;
  e.kind = EventKind::Zoom;
  e.factor = factor;
  return e;
}

InputEvent InputEvent::drop(std::string path) {
  InputEvent e;
  e.kind = EventKind::Drop;
  e.text = std::move(path);
  return e;
}

InputEvent InputEvent::close() {
  InputEvent e;
  e.kind = EventKind::Close;
  return e;
}

// Drops only what was delivered once. Screen size, scale, maximized state, focus and time stay, so
// a caller that sets them once keeps them over later frames.
void RawInput::clear() {
  events.clear();
  screenshots.clear();
  dropped_files.clear();
  close_requested = false;
}

// Held buttons, modifiers and the pointer carry over. The smooth scroll is zeroed, so it has to be
// set after build, which calls this first.
void InputQueue::clear_frame() {
  events_.clear();
  taken_.clear();
  screenshots_.clear();
  scroll_ = {};
  smooth_scroll_ = {};
  zoom_ = 1;
  interact_pos_ = pointer_;
  close_requested_ = false;
}

void InputQueue::push(InputEvent e) {
  switch (e.kind) {
    case EventKind::PointerMoved:
      pointer_ = e.pos;
      // While the primary button is held, a move leaves the interaction point alone: a press at
      // (10, 10) and a move to (40, 10) in one frame still interact at (10, 10), so the widget
      // under the press gets it.
      if (!interact_pos_ || !down_[0]) interact_pos_ = e.pos;
      break;
    case EventKind::PointerButton:
      pointer_ = e.pos;
      down_[int(e.button)] = e.pressed;
      modifiers_ = e.modifiers;
      // A release keeps the position of the press before it, so a quick click that ends elsewhere
      // still counts where it began.
      if (e.pressed || !interact_pos_) interact_pos_ = e.pos;
      break;
    case EventKind::PointerGone:
      pointer_.reset();
      break;
    case EventKind::Touch:
      pointer_ = e.pos;
      interact_pos_ = e.pos;
      break;
    case EventKind::Key:
      modifiers_ = e.modifiers;
      break;
    case EventKind::Wheel:
      scroll_ = scroll_ + e.delta;
      break;
    case EventKind::Zoom:
      // A NaN, infinite, zero or negative factor leaves the product as it was, though its event is
      // still queued. Two factors of 1.5 give 2.25.
      if (std::isfinite(e.factor) && e.factor > 0) zoom_ *= e.factor;
      break;
    default:
      break;
  }
  events_.push_back(std::move(e));
  // One flag for each event, pushed together, so that an index means the same event in both
  // vectors.
  taken_.push_back(0);
  wipe_text(e.text);
}

// Looks only at the first event after the press that is not a Preedit. Key, Preedit, Text takes
// the text; Key, PointerMoved, Text takes nothing. The key press itself is not marked here.
void InputQueue::consume_typed_by(std::size_t i) {
  if (i >= events_.size() || events_[i].kind != EventKind::Key || !events_[i].pressed) return;
  for (std::size_t j = i + 1; j < events_.size(); ++j) {
    if (events_[j].kind == EventKind::Preedit) continue;
    if (events_[j].kind == EventKind::Text) taken_[j] = 1;
    return;
  }
}

void InputQueue::wipe_event_text(std::size_t i) {
  if (i < events_.size()) wipe_text(events_[i].text);
}

// Takes one press per call, auto-repeats included. Plain Ctrl+C, X and V are not found here,
// because build has already turned those presses into Copy, Cut and Paste events.
bool InputQueue::consume_key(Key key, Modifiers mods) {
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const auto& e = events_[i];
    if (taken_[i] || e.kind != EventKind::Key || !e.pressed || e.key != key) continue;
    if (e.modifiers.alt != mods.alt || e.modifiers.ctrl != mods.ctrl || e.modifiers.shift != mods.shift) continue;
    taken_[i] = 1;
    return true;
  }
  return false;
}

bool InputQueue::key_pressed(Key key) const {
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const auto& e = events_[i];
    if (!taken_[i] && e.kind == EventKind::Key && e.pressed && e.key == key) return true;
  }
  return false;
}

// The pointer leads into screenshots_, so it holds only until the next build clears them.
const ScreenshotImage* InputQueue::screenshot(const InputEvent& e) const {
  if (e.kind != EventKind::Screenshot || e.screenshot_index >= screenshots_.size()) return nullptr;
  return &screenshots_[e.screenshot_index];
}

Vec2 InputQueue::dominant_scroll_delta() const {
  // Magnitudes are compared but the sign is kept: (-12, 5) gives (-12, 0).
  if (std::fabs(smooth_scroll_.x) > std::fabs(smooth_scroll_.y)) return {smooth_scroll_.x, 0};
  return {0, smooth_scroll_.y};
}

}  // namespace quorvel::ui::platform
