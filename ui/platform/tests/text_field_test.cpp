/*
 * Drives text_field through a Harness one frame at a time and checks the string, caret, events,
 * clipboard and shapes that result. A test sets up the text and options, builds a Harness over an
 * app that draws the field, gives the field focus, then hands each frame a list of input events.
 * The field edits the caller's string in place, while caret and anchor are looked up by Id in the
 * context and count code points. Results describe the latest frame, so each check must come before
 * the next frame call.
 */
#include <gtest/gtest.h>

#include "ui/platform/harness.hpp"
#include "ui/platform/text_field.hpp"
#include "ui/platform/utf8.hpp"

namespace quorvel::ui::platform::text_field_test {
namespace {

const Rect kField{{10, 10}, {310, 40}};
const Id kId = Id::fixed("field");

// The lambda holds this and reads text and options anew each frame, so a test can change them
// between frames, but the object must stay where it was built for as long as a Harness uses app.
struct FieldApp {
  std::string text;
  TextFieldOptions options;
  TextFieldResponse last;
  LambdaApp app{[this](Context& ctx) { last = text_field(ctx, kId, kField, text, options); }};
};

InputEvent key(Key k, Modifiers m = {}) { return InputEvent::key_event(k, true, m); }
Modifiers ctrl() {
  Modifiers m;
  m.ctrl = true;
  return m;
}
Modifiers shift() {
  Modifiers m;
  m.shift = true;
  return m;
}

// Hands the pasted text straight to the field, without the clipboard that Ctrl+V goes through.
InputEvent paste(std::string text) {
  InputEvent e;
  e.kind = EventKind::Paste;
  e.text = std::move(text);
  return e;
}

// Press and release share one frame, at a point near the right edge. With short left-aligned text
// that point lies past the last character.
void focus(Harness& h) {
  h.frame({InputEvent::button_event({300, 20}, PointerButton::Primary, true),
           InputEvent::button_event({300, 20}, PointerButton::Primary, false)});
}

TEST(TextField, MathematicalBoldSurvivesAnEditAndBackspaceRemovesItWhole) {
  FieldApp f;
  Harness h(f.app);
  focus(h);
  ASSERT_TRUE(f.last.has_focus);
  h.frame({InputEvent::text_event("x\xF0\x9D\x90\x80y")});
  EXPECT_EQ(f.text, "x\xF0\x9D\x90\x80y");
  EXPECT_EQ(text_field_state(h.ctx(), kId)->caret, 3u);  // characters, not bytes
  // The caret goes from 3 to 2, between the bold letter and y; Backspace then has to remove all
  // four bytes of U+1D400 as one character, leaving the caret at 1.
  h.frame({key(Key::ArrowLeft), key(Key::Backspace)});
  EXPECT_EQ(f.text, "xy");
  EXPECT_TRUE(f.last.changed);
  EXPECT_EQ(text_field_state(h.ctx(), kId)->caret, 1u);
}

// The bytes of a buffer beyond its text, up to its capacity: none of an earlier text may stay.
bool spare_bytes_zero(const std::string& s) {
  const char* d = s.data();
  // Starts past the terminator at size(), which is zero in any string and would prove nothing.
  for (std::size_t i = s.size() + 1; i <= s.capacity(); ++i)
    if (d[i] != 0) return false;
  return true;
}

TEST(TextField, ASecretLeavesNoCopyInTheEventsItTookNorInItsSpareBytes) {
  const std::string token = "sk-0123456789abcdefghijklmnopqrstuvwxyz";
  // The run with secret off is the control: it expects the copies to be found, which shows that
  // the checks can see one.
  for (const bool secret : {true, false}) {
    FieldApp f;
    f.options.masked = true;
    f.options.secret = secret;
    Harness h(f.app);
    focus(h);
    ASSERT_TRUE(f.last.has_focus);
    // Typed in pieces (the field grows several times), then pasted through the clipboard.
    h.frame({InputEvent::text_event(token.substr(0, 5)), InputEvent::text_event(token.substr(5))});
    ASSERT_EQ(f.text, token);
    const InputQueue& typed = h.ctx().input();
    // Both events must still be in the queue; for a secret only their text is emptied.
    ASSERT_EQ(typed.size(), 2u);
    for (std::size_t i = 0; i < typed.size(); ++i)
      EXPECT_EQ(typed[i].text.empty(), secret) << "event " << i << (secret ? " kept the typed text" : "");
    // Erasing shortens the string but leaves its buffer in place, so the bytes of the old token
    // can still be looked at.
    h.frame({key(Key::A, ctrl()), key(Key::Backspace)});
    ASSERT_EQ(f.text, "");
    EXPECT_EQ(spare_bytes_zero(f.text), secret) << "the erased token stays past the text's end";
    h.clipboard().text = token;
    h.frame({key(Key::V, ctrl())});
    ASSERT_EQ(f.text, token);
    // Stays false when the queue holds no Paste event, so it is the run with secret off that
    // proves Ctrl+V puts one there.
    bool pasted_kept = false;
    for (std::size_t i = 0; i < h.ctx().input().size(); ++i)
      if (h.ctx().input()[i].kind == EventKind::Paste) pasted_kept = !h.ctx().input()[i].text.empty();
    EXPECT_EQ(pasted_kept, !secret);
    // A field that is no secret keeps its events for the readers after it, as every field does.
  }
}

// A single line set to the left, the middle or the right of the field: drawn there, and a click
// finds the characters where they are drawn.
TEST(TextField, AlignmentPlacesTheLineAndTheCaretFollowsIt) {
  for (const float align : {0.0f, 0.5f, 1.0f}) {
    FieldApp f;
    f.text = "abcdef";
    f.options.align = align;
    Harness h(f.app);
    const HarnessFrame out = h.frame({});
    std::optional<Rect> drawn;
    for (const Shape& s : out.shapes.shapes())
      if (s.kind == ShapeKind::Text && s.galley && s.galley->text == "abcdef") drawn = s.rect;
    ASSERT_TRUE(drawn) << align;
    const float room = kField.width() - 8 - drawn->width();
    EXPECT_NEAR(drawn->min.x, kField.min.x + 4 + room * align, 0.5f) << align;
    // A click just right of the drawn text puts the caret at the end; just left of it, at the start.
    h.frame({InputEvent::button_event({drawn->max.x + 1, 25}, PointerButton::Primary, true),
             InputEvent::button_event({drawn->max.x + 1, 25}, PointerButton::Primary, false)});
    EXPECT_EQ(text_field_state(h.ctx(), kId)->caret, 6u) << align;
    h.frame({}, 1000);  // no double click with the click before
    h.frame({InputEvent::button_event({drawn->min.x + 1, 25}, PointerButton::Primary, true),
             InputEvent::button_event({drawn->min.x + 1, 25}, PointerButton::Primary, false)});
    EXPECT_EQ(text_field_state(h.ctx(), kId)->caret, 0u) << align;
    // Typed text keeps the line where it leans: at the right, its right edge stays.
    h.frame({InputEvent::text_event("gh")});
    const HarnessFrame typed = h.frame({});
    for (const Shape& s : typed.shapes.shapes())
      if (s.kind == ShapeKind::Text && s.galley && s.galley->text == "ghabcdef") {
        // The spare room is worked out again for the wider line. At align 1 the left edge is 306
        // minus the width, which keeps the right edge at 306.
        const float r = kField.width() - 8 - s.rect.width();
        EXPECT_NEAR(s.rect.min.x, kField.min.x + 4 + r * align, 0.5f) << align;
      }
  }
}

TEST(TextField, EditingKeys) {
  // All events of a case go into one frame, so each must act on the result of the one before it;
  // caret is the position after the last.
  struct Case {
    const char* name;
    std::string start;
    std::vector<InputEvent> events;
    std::string expect;
    std::size_t caret;
  };
  // In the shift-select case the caret goes from 5 to 3 with the anchor left at 5, so Backspace
  // removes "lo". The last literal is split because b is a hex digit and would otherwise be read
  // as part of the \x01 escape.
  const std::vector<Case> cases = {
      {"type at the end", "ab", {InputEvent::text_event("c")}, "abc", 3},
      {"home then type", "ab", {key(Key::Home), InputEvent::text_event("_")}, "_ab", 1},
      {"delete at home", "ab", {key(Key::Home), key(Key::Delete)}, "b", 0},
      {"select all and type", "hello", {key(Key::A, ctrl()), InputEvent::text_event("x")}, "x", 1},
      {"shift-select and backspace", "hello", {key(Key::ArrowLeft, shift()), key(Key::ArrowLeft, shift()), key(Key::Backspace)}, "hel", 3},
      {"single line turns a pasted line feed into a space", "", {paste("a\nb")}, "a b", 3},
      {"control characters are dropped", "", {InputEvent::text_event("a\x01" "b")}, "ab", 2},
  };
  for (const auto& c : cases) {
    FieldApp f;
    f.text = c.start;
    Harness h(f.app);
    focus(h);
    // Sets the caret outright, so the expected results don't depend on where the focusing click
    // put it.
    set_text_field_caret(h.ctx(), kId, count_code_points(c.start));
    h.frame(c.events);
    EXPECT_EQ(f.text, c.expect) << c.name;
    EXPECT_EQ(text_field_state(h.ctx(), kId)->caret, c.caret) << c.name;
  }
}

TEST(TextField, ClipboardLimitAndHint) {
  FieldApp f;
  // The limit counts code points: the paste accepted below is five of them but eight bytes.
  f.options.char_limit = 5;
  f.options.hint = "Search";
  Harness h(f.app);
  auto frame = h.frame();
  EXPECT_EQ(frame.accessibility[0].kind, "text_field");
  EXPECT_EQ(frame.accessibility[0].label, "Search");
  bool hint_drawn = false;
  for (const auto& s : frame.shapes.shapes()) hint_drawn = hint_drawn || (s.kind == ShapeKind::Text && s.galley->text == "Search");
  EXPECT_TRUE(hint_drawn);
  focus(h);
  // An over-long paste is cut at a character boundary: four ASCII letters and the 4-byte U+1D400 fit.
  h.clipboard().text = "abcd\xF0\x9D\x90\x80" "efgh";
  h.frame({key(Key::V, ctrl())});
  EXPECT_EQ(f.text, "abcd\xF0\x9D\x90\x80");
  // The clipboard still holds the uncut paste here, so finding the shortened text there shows that
  // the copy replaced it.
  h.frame({key(Key::A, ctrl()), key(Key::C, ctrl())});
  EXPECT_EQ(h.clipboard().text, "abcd\xF0\x9D\x90\x80");
  // Home drops the selection left by Ctrl+A; without that, the cut would take more than the "a"
  // that Shift+Right selects.
  h.frame({key(Key::Home), key(Key::ArrowRight, shift()), key(Key::X, ctrl())});
  EXPECT_EQ(h.clipboard().text, "a");
  EXPECT_EQ(f.text, "bcd\xF0\x9D\x90\x80");
}

TEST(TextField, CallerPlacesTheCaretAndFocusQueries) {
  FieldApp f;
  f.text = "0123456789";
  Harness h(f.app);
  h.ctx().request_focus(kId);
  // Caret 4 with anchor 2 selects "23", which the typed "-" below replaces. Both this and the
  // focus request come before the field is first drawn.
  set_text_field_caret(h.ctx(), kId, 4, 2);
  h.frame();
  EXPECT_TRUE(f.last.has_focus);
  EXPECT_TRUE(h.ctx().has_focus(kId));
  h.frame({InputEvent::text_event("-")});
  EXPECT_EQ(f.text, "01-456789");
  EXPECT_TRUE(h.ctx().output().ime_rect.has_value());
  // On a single line Enter submits; with several rows, as in MultiLineRowsAndPreedit, it inserts a
  // line feed.
  h.frame({key(Key::Enter)});
  EXPECT_TRUE(f.last.submitted);
}

TEST(TextField, FocusLockKeepsTabArrowsAndEscape) {
  FieldApp f;
  f.options.lock_focus = true;
  bool saw_tab = false, saw_escape = false;
  LambdaApp other([&](Context& ctx) {
    f.last = text_field(ctx, kId, kField, f.text, f.options);
    // A second focusable widget, so that Tab has somewhere to go once the lock is off.
    ctx.interact({{0, 100}, {50, 120}}, Id::fixed("next"), SenseClick | SenseFocus);
    // Read after the field has run, to show that it leaves the keys for later readers. The flag is
    // kept once set, since a later frame without the key would clear it.
    saw_tab = saw_tab || ctx.input().key_pressed(Key::Tab);
    saw_escape = saw_escape || ctx.input().key_pressed(Key::Escape);
  });
  Harness h(other);
  focus(h);
  h.frame({key(Key::Tab), key(Key::Escape)});
  h.frame();
  EXPECT_TRUE(f.last.has_focus);
  EXPECT_TRUE(saw_tab);
  EXPECT_TRUE(saw_escape);
  f.options.lock_focus = false;
  // Draws the field once with the lock off before Tab arrives.
  h.frame();
  h.frame({key(Key::Tab)});
  h.frame();
  EXPECT_FALSE(f.last.has_focus);
}

TEST(TextField, MultiLineRowsAndPreedit) {
  FieldApp f;
  f.options.rows = 3;
  Harness h(f.app);
  focus(h);
  h.frame({InputEvent::text_event("one"), key(Key::Enter), InputEvent::text_event("two")});
  EXPECT_EQ(f.text, "one\ntwo");
  h.frame({key(Key::ArrowUp)});
  // Positions 0 to 3 belong to "one" and 4 onwards to "two", so this shows the row changed without
  // fixing the column, which depends on glyph widths.
  EXPECT_LE(text_field_state(h.ctx(), kId)->caret, 3u);
  InputEvent pre;
  pre.kind = EventKind::Preedit;
  pre.text = "\xE3\x81\x8B";
  auto frame = h.frame({pre});
  EXPECT_EQ(f.text, "one\ntwo");  // composition is not text yet
  bool shown = false;
  // Matches a shape holding the composed character alone, so the preedit must be drawn apart from
  // the field's text.
  for (const auto& s : frame.shapes.shapes()) shown = shown || (s.kind == ShapeKind::Text && s.galley->text == "\xE3\x81\x8B");
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace quorvel::ui::platform::text_field_test

namespace quorvel::ui::platform::text_field_test {
namespace {

TEST(TextField, PressPlacesTheCaretAndDragSelects) {
  std::string text = "abcdefghij";
  LambdaApp app([&](Context& ctx) { text_field(ctx, Id::fixed("f"), {{10, 10}, {310, 40}}, text); });
  Harness h(app);
  // x = 14 is where the text begins, 4 inside the field's left edge at 10, so the press sets caret
  // and anchor to 0.
  h.frame({InputEvent::button_event({14, 20}, PointerButton::Primary, true)});
  EXPECT_EQ(text_field_state(h.ctx(), Id::fixed("f"))->caret, 0u);
  // The button is still down, so the move extends the selection; x = 300 lies beyond the ten
  // letters and takes the caret to 10 while the anchor stays.
  h.frame({InputEvent::moved({300, 20})});
  h.frame({InputEvent::button_event({300, 20}, PointerButton::Primary, false)});
  const auto st = *text_field_state(h.ctx(), Id::fixed("f"));
  EXPECT_EQ(st.anchor, 0u);
  EXPECT_EQ(st.caret, 10u);
}

}  // namespace
}  // namespace quorvel::ui::platform::text_field_test
