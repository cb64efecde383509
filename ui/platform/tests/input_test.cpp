/*
 * Checks how an input queue turns one frame's raw input into an ordered event list, and how widget
 * memory keeps typed values by id. Each queue test fills a RawInput, hands it to build together
 * with synthetic batches and a callback that supplies clipboard text, then reads back events and
 * totals. The memory test needs no frame and works on ids and stored values directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/platform/input.hpp"
#include "ui/platform/widget_memory.hpp"

namespace quorvel::ui::platform {
namespace {

std::vector<EventKind> kinds(const InputQueue& q) {
  std::vector<EventKind> out;
  for (const auto& e : q.events()) out.push_back(e.kind);
  return out;
}

TEST(InputQueue, KeepsOrderAndRepeatsAndPutsSyntheticBatchesLast) {
  RawInput raw;
  Modifiers shift;
  shift.shift = true;
  raw.events.push_back(InputEvent::key_event(Key::A, true, shift, false, 4));
  raw.events.push_back(InputEvent::key_event(Key::A, true, shift, true, 4));
  raw.events.push_back(InputEvent::text_event("A"));
  raw.events.push_back(InputEvent::key_event(Key::A, false, shift));
  // The outer vector holds batches, the inner one a batch's events. This move is the only pointer
  // event in the test, so the position checked at the end can come only from it.
  std::vector<std::vector<InputEvent>> synthetic{{InputEvent::moved({5, 6})}};
  InputQueue q;
  q.build(raw, synthetic, [] { return std::string(); });
  // Fatal on a mismatch, because the indexing below would run past the end of a shorter queue.
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(kinds(q), (std::vector<EventKind>{EventKind::Key, EventKind::Key, EventKind::Text, EventKind::Key,
                                              EventKind::PointerMoved}));
  EXPECT_FALSE(q[0].repeat);
  EXPECT_TRUE(q[1].repeat);
  EXPECT_EQ(q[0].scancode, 4u);
  EXPECT_TRUE(q[0].modifiers.shift);
  EXPECT_FALSE(q[3].pressed);
  EXPECT_TRUE(q[4].synthetic);
  EXPECT_FALSE(q[0].synthetic);
  EXPECT_EQ(q.pointer_pos(), (Vec2{5, 6}));
}

TEST(InputQueue, CtrlShortcutsBecomeClipboardEvents) {
  RawInput raw;
  Modifiers ctrl;
  ctrl.ctrl = true;
  raw.events.push_back(InputEvent::key_event(Key::C, true, ctrl));
  raw.events.push_back(InputEvent::key_event(Key::X, true, ctrl));
  raw.events.push_back(InputEvent::key_event(Key::V, true, ctrl));
  raw.events.push_back(InputEvent::key_event(Key::V, true));  // no Ctrl: an ordinary key
  // Counts clipboard reads: of the four key presses only Ctrl+V may ask for the text, so copy, cut
  // and a plain V leave the count at 1.
  int asked = 0;
  InputQueue q;
  q.build(raw, {}, [&] {
    ++asked;
    return std::string("pasted");
  });
  EXPECT_EQ(kinds(q), (std::vector<EventKind>{EventKind::Copy, EventKind::Cut, EventKind::Paste, EventKind::Key}));
  EXPECT_EQ(q[2].text, "pasted");
  EXPECT_EQ(asked, 1);
}

// Zoom presets as the grid steps through them: a notch must move ln(f)/k into [0.6, 1.6).
TEST(InputQueue, CtrlWheelNotchIsOneZoomStep) {
  for (float ppp : {1.0f, 1.25f, 2.0f}) {
    RawInput raw;
    raw.pixels_per_point = ppp;
    Modifiers ctrl;
    ctrl.ctrl = true;
    raw.events.push_back(InputEvent::wheel({0, kWheelNotchPoints}, ctrl));
    InputQueue q;
    q.build(raw, {}, [] { return std::string(); });
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, EventKind::Zoom);
    // The zoom factor is exponential in steps, so its logarithm divided by the scale gives the
    // number of steps, which must stay in the band at each pixel density.
    const float steps = std::log(q.zoom_factor()) / q.zoom_scale();
    EXPECT_GE(steps, 0.6f) << ppp;
    EXPECT_LT(steps, 1.6f) << ppp;
    EXPECT_EQ(q.scroll_delta(), (Vec2{0, 0}));
  }
  RawInput raw;
  raw.events.push_back(InputEvent::wheel({0, -kWheelNotchPoints}));
  raw.events.push_back(InputEvent::wheel({120, -kWheelNotchPoints}));
  InputQueue q;
  q.build(raw, {}, [] { return std::string(); });
  EXPECT_EQ(q.zoom_factor(), 1.0f);
  // Wheel events add up per axis: 0 + 120 across, and two notches of -50 down make -100.
  EXPECT_EQ(q.scroll_delta(), (Vec2{120, -100}));
  q.set_smooth_scroll_delta(q.scroll_delta());
  // Only the axis with the larger magnitude survives: 120 beats 100, so the vertical part becomes
  // 0.
  EXPECT_EQ(q.dominant_scroll_delta(), (Vec2{120, 0}));
}

TEST(InputQueue, AFarTurnedCtrlWheelStillZooms) {
  for (const float dy : {1e9f, -1e9f, INFINITY}) {
    RawInput raw;
    Modifiers ctrl;
    ctrl.ctrl = true;
    raw.events.push_back(InputEvent::wheel({0, dy}, ctrl));
    InputQueue q;
    q.build(raw, {}, [] { return std::string(); });
    // An unbounded exponent would overflow a float just past e^88, so a huge or infinite turn has
    // to be limited before the factor is computed.
    EXPECT_TRUE(std::isfinite(q.zoom_factor())) << dy;
    EXPECT_GE(std::fabs(std::log(q.zoom_factor())), 32.0f) << dy;  // past every preset
  }
}

TEST(InputQueue, ConsumedKeysAreSkipped) {
  RawInput raw;
  raw.events.push_back(InputEvent::key_event(Key::Enter, true));
  raw.events.push_back(InputEvent::key_event(Key::Enter, true));
  InputQueue q;
  q.build(raw, {}, [] { return std::string(); });
  EXPECT_TRUE(q.consume_key(Key::Enter));
  // Consuming takes one press, the earliest left, and marks it without removing it. The second
  // Enter still counts as pressed until the next call takes it, after which both queries fail.
  EXPECT_TRUE(q.taken(0));
  EXPECT_TRUE(q.key_pressed(Key::Enter));
  EXPECT_TRUE(q.consume_key(Key::Enter));
  EXPECT_FALSE(q.consume_key(Key::Enter));
  EXPECT_FALSE(q.key_pressed(Key::Enter));
}

TEST(InputQueue, ScreenshotsArriveAsEvents) {
  RawInput raw;
  // Id 7, then 2 by 1 pixels at four bytes each, hence 8 bytes.
  raw.screenshots.push_back({7, 2, 1, std::vector<std::uint8_t>(8, 255)});
  InputQueue q;
  q.build(raw, {}, [] { return std::string(); });
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].screenshot_id, 7u);
  const ScreenshotImage* img = q.screenshot(q[0]);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 2);
}

TEST(WidgetMemory, TypedValuesByIdFromParentAndText) {
  const Id dialog = Id::fixed("dialog");
  EXPECT_EQ(dialog.with("ok"), Id::fixed("dialog").with("ok"));
  EXPECT_NE(dialog.with("ok"), Id::fixed("other").with("ok"));
  EXPECT_NE(dialog.with("ok"), dialog.with("cancel"));
  EXPECT_EQ(Id::fixed("quorvel.language"), Id::fixed("quorvel.language"));

  WidgetMemory m;
  m.set<int>(dialog, 3);
  EXPECT_EQ(m.get<int>(dialog), 3);
  EXPECT_FALSE(m.get<float>(dialog).has_value());  // another type gives none
  EXPECT_FALSE(m.get<int>(dialog.with("x")).has_value());
  // An id holds one value whatever its type, so storing the string displaces the int 3.
  m.set<std::string>(dialog, "now a text");
  EXPECT_FALSE(m.get<int>(dialog).has_value());
  EXPECT_EQ(m.get<std::string>(dialog), "now a text");
  // Returns true when the value differs from the remembered one or none was there, and stores it:
  // 1 is new, 1 again is not, 2 is.
  EXPECT_TRUE(m.remember_changed<int>(Id::fixed("z"), 1));
  EXPECT_FALSE(m.remember_changed<int>(Id::fixed("z"), 1));
  EXPECT_TRUE(m.remember_changed<int>(Id::fixed("z"), 2));
}

}  // namespace
}  // namespace quorvel::ui::platform
