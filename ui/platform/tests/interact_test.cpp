#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <vector>


#include "ui/platform/harness.hpp"

namespace quorvel::ui::platform {
namespace {

const Rect kButton{{100, 100}, {200, 140}};
const Id kId = Id::fixed("test.button");

InputEvent press(Vec2 p, PointerButton b = PointerButton::Primary) { return InputEvent::button_event(p, b, true); }
InputEvent release(Vec2 p, PointerButton b = PointerButton::Primary) { return InputEvent::button_event(p, b, false); }

struct Recorder {
  std::vector<Response> responses;
  std::uint8_t senses = SenseClick | SenseDrag;
  LambdaApp app{[this](Context& ctx) { responses.push_back(ctx.interact(kButton, kId, senses)); }};
  Response last() const { return responses.back(); }
};

TEST(Interact, PressAndReleaseInOneFrameIsAClick) {
  Recorder r;
  Harness h(r.app);
  h.frame({InputEvent::moved({150, 120}), press({150, 120}), release({150, 120})});
  EXPECT_TRUE(r.last().clicked);
  EXPECT_EQ(r.last().click_count, 1);
  EXPECT_TRUE(r.last().hovered);
  h.frame();
  EXPECT_FALSE(r.last().clicked);
}

TEST(Interact, PressAndReleaseOverFramesAndOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::vector<InputEvent>> frames;
    bool clicked, secondary, double_clicked, drag_started_any, drag_stopped_last;
  };
  const std::vector<Case> cases = {
      {"over two frames", {{press({150, 120})}, {release({150, 120})}}, true, false, false, false, false},
      {"secondary", {{press({150, 120}, PointerButton::Secondary), release({150, 120}, PointerButton::Secondary)}},
       false, true, false, false, false},
      {"press outside", {{press({50, 50}), release({150, 120})}}, false, false, false, false, false},
      {"two clicks in one frame", {{press({150, 120}), release({150, 120}), press({150, 120}), release({150, 120})}},
       true, false, true, false, false},
      {"click, then a click 100 ms later", {{press({150, 120}), release({150, 120})}, {press({150, 120}), release({150, 120})}},
       true, false, true, false, false},
      {"drag", {{press({150, 120})}, {InputEvent::moved({180, 130})}, {release({180, 130})}}, false, false, false, true, true},
  };
  for (const auto& c : cases) {
    Recorder r;
    Harness h(r.app);
    bool started = false;
    for (const auto& f : c.frames) {
      h.frame(f, 100);
      started = started || r.last().drag_started;
    }
    EXPECT_EQ(r.last().clicked, c.clicked) << c.name;
    EXPECT_EQ(r.last().secondary_clicked, c.secondary) << c.name;
    EXPECT_EQ(r.last().double_clicked, c.double_clicked) << c.name;
    EXPECT_EQ(started, c.drag_started_any) << c.name;
    EXPECT_EQ(r.last().drag_stopped, c.drag_stopped_last) << c.name;
  }
}

TEST(Interact, DragReportsMovementWhileHeld) {
  Recorder r;
  Harness h(r.app);
  h.frame({press({150, 120})});
  h.frame({InputEvent::moved({160, 120}), InputEvent::moved({170, 125})});
  EXPECT_TRUE(r.last().drag_started);
  EXPECT_TRUE(r.last().dragged);
  EXPECT_EQ(r.last().drag_delta, (Vec2{10, 5}));  // movement after the threshold was passed
  // One movement in a frame, as a window mostly reports it, counts from where the last frame left
  // the pointer; a frame without movement moves nothing.
  h.frame({InputEvent::moved({300, 300})});
  EXPECT_TRUE(r.last().dragged);
  EXPECT_FALSE(r.last().hovered);
  EXPECT_EQ(r.last().drag_delta, (Vec2{130, 175}));
  h.frame();
  EXPECT_TRUE(r.last().dragged);
  EXPECT_EQ(r.last().drag_delta, (Vec2{0, 0}));
  h.frame({InputEvent::moved({290, 310})});
  EXPECT_EQ(r.last().drag_delta, (Vec2{-10, 10}));
  h.frame({release({300, 300})});
  EXPECT_TRUE(r.last().drag_stopped);
  EXPECT_FALSE(r.last().clicked);
}

TEST(Interact, LongTouchAfterHoldingStill) {
  Recorder r;
  r.senses = SenseClick | SenseLongTouch;
  Harness h(r.app);
  h.frame({press({150, 120})});
  EXPECT_FALSE(r.last().long_touched);
  EXPECT_TRUE(h.scheduler().wait_timeout_ms().has_value());  // a repaint is due when the hold ends
  h.frame({}, 700);
  EXPECT_TRUE(r.last().long_touched);
  h.frame({release({150, 120})});
  EXPECT_FALSE(r.last().clicked);  // the long touch took the press
}

TEST(Interact, ImGuiButtonClicksFromOnePressAndRelease) {
  int clicks = 0;
  bool ours = false;
  LambdaApp app([&](Context& ctx) {
    ImGui::SetNextWindowPos({300, 300});
    ImGui::SetNextWindowSize({200, 100});
    ImGui::Begin("win", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos({320, 320});
    if (ImGui::Button("Press me", {100, 30})) ++clicks;
    ImGui::End();
    ours = ours || ctx.interact({{0, 0}, {50, 50}}, Id::fixed("ours"), SenseClick).clicked;
  });
  Harness h(app);
  h.frame({InputEvent::moved({350, 335})});
  h.frame({press({350, 335}), release({350, 335}), press({10, 10}), release({10, 10})});
  EXPECT_TRUE(ours);  // our regions see both transitions at once
  EXPECT_TRUE(h.scheduler().due());  // ImGui still has transitions waiting
  for (int i = 0; i < 4; ++i) h.frame();
  EXPECT_EQ(clicks, 1);
}

TEST(Interact, ModalLayerDimsAndTakesTheInput) {
  bool modal_open = true;
  Response below, inside;
  LambdaApp app([&](Context& ctx) {
    below = ctx.interact(kButton, kId, SenseClick);
    ctx.painter().rect_filled(kButton, Color::rgb(255, 255, 255));
    if (modal_open) {
      ctx.begin_modal(Id::fixed("message_box"), {{400, 400}, {600, 500}});
      ctx.painter().rect_filled({{400, 400}, {600, 500}}, Color::rgb(255, 255, 255));
      inside = ctx.interact({{420, 420}, {500, 460}}, Id::fixed("ok"), SenseClick);
      ctx.end_modal();
    }
  });
  Harness h(app);
  auto f = h.frame();
  // What lies below the modal is dimmed as black at alpha 100 over it would: its colours (and the
  // clear) keep 155/255; the modal's own are untouched.
  auto colours = [](const HarnessFrame& frame) {
    std::vector<ImU32> out;
    for (int l = 0; l < frame.draw_data->CmdListsCount; ++l)
      for (const ImDrawVert& v : frame.draw_data->CmdLists[l]->VtxBuffer) out.push_back(v.col);
    return out;
  };
  const ImU32 white = IM_COL32(255, 255, 255, 255), dimmed = IM_COL32(155, 155, 155, 255);
  std::vector<ImU32> cols = colours(f);
  EXPECT_NE(std::find(cols.begin(), cols.end(), dimmed), cols.end());
  EXPECT_NE(std::find(cols.begin(), cols.end(), white), cols.end());
  EXPECT_NEAR(h.ctx().backdrop_scale(), 155.0 / 255.0, 1e-6);
  h.frame({press({150, 120}), release({150, 120})});
  EXPECT_FALSE(below.clicked);
  EXPECT_FALSE(below.hovered);
  h.frame({press({450, 440}), release({450, 440})});
  EXPECT_TRUE(inside.clicked);
  modal_open = false;
  cols = colours(h.frame());
  EXPECT_EQ(std::find(cols.begin(), cols.end(), dimmed), cols.end());
  EXPECT_EQ(h.ctx().backdrop_scale(), 1.0f);
  h.frame({press({150, 120}), release({150, 120})});
  EXPECT_TRUE(below.clicked);
}

TEST(Interact, ModalsStackAsBegunInTheFrameWhateverTheAgeOfTheirLayers) {
  // A box shown over a dialog is above it even when the box was shown before the dialog first
  // opened (its layer is the older one): the top modal keeps its colours, the one below is dimmed.
  bool dialog = false, box = true;
  const Color dialog_fill = Color::rgb(255, 0, 0), box_fill = Color::rgb(0, 0, 255);
  LambdaApp app([&](Context& ctx) {
    if (dialog) {
      ctx.begin_modal(Id::fixed("dialog"), {{100, 100}, {500, 400}});
      ctx.painter().rect_filled({{100, 100}, {500, 400}}, dialog_fill);
      ctx.end_modal();
    }
    if (box) {
      ctx.begin_modal(Id::fixed("box"), {{200, 200}, {400, 300}});
      ctx.painter().rect_filled({{200, 200}, {400, 300}}, box_fill);
      ctx.end_modal();
    }
  });
  Harness h(app);
  const auto shows = [](const HarnessFrame& frame, ImU32 colour) {
    for (int l = 0; l < frame.draw_data->CmdListsCount; ++l)
      for (const ImDrawVert& v : frame.draw_data->CmdLists[l]->VtxBuffer)
        if (v.col == colour) return true;
    return false;
  };
  const ImU32 red = IM_COL32(255, 0, 0, 255), blue = IM_COL32(0, 0, 255, 255);
  h.frame();  // the box alone: its layer is made first
  box = false;
  dialog = true;
  h.frame();  // then the dialog alone
  box = true;
  const HarnessFrame f = h.frame();  // the dialog, and the box over it
  EXPECT_TRUE(shows(f, blue)) << "the box is dimmed: it is drawn below the dialog";
  EXPECT_FALSE(shows(f, red)) << "the dialog is not dimmed below the box";
}

TEST(Interact, PopupsAnchorByCornerAndCloseOnAPressOutside) {
  const Id popup = Id::fixed("menu");
  std::optional<Rect> shown;
  Response button, item;
  LambdaApp app([&](Context& ctx) {
    button = ctx.interact(kButton, kId, SenseClick);
    if (button.clicked) ctx.toggle_popup(popup);
    shown = ctx.begin_popup(popup, {kButton.min.x, kButton.max.y}, Anchor::LeftTop, ctx.screen_rect(), {120, 80});
    if (shown) {
      item = ctx.interact({shown->min, shown->min + Vec2{120, 20}}, popup.with("item"), SenseClick);
      ctx.end_popup();
    }
  });
  Harness h(app, {800, 600});
  h.frame({press({150, 120}), release({150, 120})});
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(*shown, (Rect{{100, 140}, {220, 220}}));
  h.frame({press({110, 150}), release({110, 150})});
  EXPECT_TRUE(item.clicked);
  EXPECT_TRUE(h.ctx().is_popup_open(popup));
  h.frame({press({700, 500}), release({700, 500})});
  EXPECT_FALSE(h.ctx().is_popup_open(popup));
  // Pressing the toggle while open closes it, and its click does not open it again.
  h.frame({press({150, 120}), release({150, 120})});
  EXPECT_TRUE(h.ctx().is_popup_open(popup));
  h.frame({press({150, 120})});
  h.frame({release({150, 120})});
  EXPECT_FALSE(h.ctx().is_popup_open(popup));

  // Closing a menu closes its sub-menus, not its parents.
  h.ctx().open_popup(Id::fixed("a"));
  h.ctx().open_popup(Id::fixed("b"));
  h.ctx().open_popup(Id::fixed("c"));
  h.ctx().close_popup(Id::fixed("b"));
  EXPECT_TRUE(h.ctx().is_popup_open(Id::fixed("a")));
  EXPECT_FALSE(h.ctx().is_popup_open(Id::fixed("c")));
  h.ctx().close_popups();

  // A pop-up near the edge is moved inside its rectangle.
  EXPECT_EQ(place_in({790, 590}, Anchor::LeftTop, {100, 50}, {{0, 0}, {800, 600}}), (Rect{{700, 550}, {800, 600}}));
  EXPECT_EQ(place_in({400, 300}, Anchor::RightBottom, {100, 50}, {{0, 0}, {800, 600}}), (Rect{{300, 250}, {400, 300}}));
}

TEST(Interact, FocusByClickTabAndEscape) {
  const Id a = Id::fixed("a"), b = Id::fixed("b");
  Response ra, rb;
  LambdaApp app([&](Context& ctx) {
    ra = ctx.interact({{0, 0}, {50, 20}}, a, SenseClick | SenseFocus | SenseDrag);
    rb = ctx.interact({{0, 30}, {50, 50}}, b, SenseClick | SenseFocus);
  });
  Harness h(app);
  h.frame({press({10, 10}), release({10, 10})});
  EXPECT_TRUE(ra.has_focus);
  EXPECT_TRUE(ra.gained_focus);
  h.frame({InputEvent::key_event(Key::Tab, true)});
  h.frame();
  EXPECT_TRUE(rb.has_focus);
  EXPECT_TRUE(ra.lost_focus || !ra.has_focus);
  h.frame({InputEvent::key_event(Key::Enter, true)});
  EXPECT_TRUE(rb.clicked);  // Enter on a focused button clicks it
  h.frame({InputEvent::key_event(Key::Escape, true)});
  h.frame();
  EXPECT_FALSE(rb.has_focus);
  h.ctx().request_focus(a);
  h.frame();
  EXPECT_TRUE(ra.has_focus);
  h.frame({press({500, 500}), release({500, 500})});
  h.frame();
  EXPECT_FALSE(ra.has_focus);  // a press elsewhere lets go
}

// Under a modal layer Tab and Shift+Tab go round the modal's regions and those drawn above it (its
// pop-up); a focus below it comes into the modal; a modal with nothing to focus keeps the Tab.
TEST(Interact, TabStaysInsideTheTopmostModal) {
  const Id below = Id::fixed("below"), first = Id::fixed("first"), second = Id::fixed("second"), popup = Id::fixed("popup");
  bool modal = true, empty_modal = false;
  LambdaApp app([&](Context& ctx) {
    ctx.interact({{0, 0}, {50, 20}}, below, SenseClick | SenseFocus);
    if (!modal) return;
    ctx.begin_modal(Id::fixed("window"), {{100, 100}, {300, 300}});
    if (!empty_modal) {
      ctx.interact({{110, 110}, {200, 130}}, first, SenseClick | SenseFocus);
      ctx.interact({{110, 140}, {200, 160}}, second, SenseClick | SenseFocus);
      ctx.begin_area(Id::fixed("list"), {{120, 170}, {220, 200}});
      ctx.interact({{120, 170}, {220, 200}}, popup, SenseClick | SenseFocus);
      ctx.end_area();
    }
    ctx.end_modal();
  });
  Harness h(app);
  const auto tab = [&](bool back) {
    Modifiers m;
    m.shift = back;
    h.frame({InputEvent::key_event(Key::Tab, true, m), InputEvent::key_event(Key::Tab, false, m)});
    return h.ctx().focused().value_or(Id());
  };
  h.frame();
  h.ctx().request_focus(below);
  h.frame();
  ASSERT_TRUE(h.ctx().has_focus(below));
  EXPECT_EQ(tab(false), first);
  EXPECT_EQ(tab(false), second);
  EXPECT_EQ(tab(false), popup);
  EXPECT_EQ(tab(false), first);
  EXPECT_EQ(tab(true), popup);
  h.ctx().request_focus(below);
  h.frame();
  EXPECT_EQ(tab(true), popup);
  empty_modal = true;
  h.frame();
  h.frame();
  EXPECT_FALSE(h.ctx().focused());
  EXPECT_FALSE(tab(false).valid());
  // Without a modal the walk takes every region again.
  modal = false;
  h.frame();
  EXPECT_EQ(tab(false), below);
}

// A button clicked with the pointer holds the focus only while it is pressed, and a focus left on a
// widget that is no longer drawn is let go: the keys go back to whoever takes them when nobody has
// them (the grid, an open editor).
TEST(Interact, ButtonsAndVanishedWidgetsGiveTheFocusBack) {
  const Id field = Id::fixed("field"), button = Id::fixed("button"), gone = Id::fixed("gone");
  bool draw_gone = true;
  Response rf, rb;
  LambdaApp app([&](Context& ctx) {
    rf = ctx.interact({{0, 0}, {50, 20}}, field, SenseClick | SenseDrag | SenseFocus | SenseText);
    rb = ctx.interact({{0, 30}, {50, 50}}, button, SenseClick | SenseFocus);
    if (draw_gone) ctx.interact({{0, 60}, {50, 80}}, gone, SenseClick | SenseFocus);
  });
  Harness h(app);
  h.frame({press({10, 10}), release({10, 10})});
  EXPECT_TRUE(rf.has_focus);  // a text field keeps what a click gave it
  h.frame({press({10, 40})});
  EXPECT_TRUE(rb.has_focus);  // held: the button has it
  h.frame({release({10, 40})});
  EXPECT_TRUE(rb.clicked);
  EXPECT_FALSE(h.ctx().focused().has_value());
  // Let go away from the button, the press gives the focus back too.
  h.frame({press({10, 40})});
  EXPECT_TRUE(rb.has_focus);
  h.frame({InputEvent::moved({300, 300}), release({300, 300})});
  EXPECT_FALSE(h.ctx().focused().has_value());
  // Enter on a button reached by Tab clicks it and keeps the focus there for the next Tab.
  h.ctx().request_focus(button);
  h.frame();
  h.frame({InputEvent::key_event(Key::Enter, true)});
  EXPECT_TRUE(rb.clicked);
  EXPECT_TRUE(rb.has_focus);

  h.ctx().request_focus(gone);
  h.frame();
  EXPECT_EQ(h.ctx().focused(), gone);
  draw_gone = false;
  h.frame();
  h.frame();
  EXPECT_FALSE(h.ctx().focused().has_value());
}

}  // namespace
}  // namespace quorvel::ui::platform

namespace quorvel::ui::platform {
namespace {

TEST(Interact, ImGuiTextFieldsPasteThroughOurClipboard) {
  char buf[64] = "";
  LambdaApp app([&](Context&) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({300, 100});
    ImGui::Begin("win", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos({10, 10});
    ImGui::SetNextItemWidth(200);
    ImGui::InputText("##t", buf, sizeof buf);
    ImGui::End();
  });
  Harness h(app);
  h.clipboard().text = "pasted";
  h.frame({InputEvent::moved({50, 18})});
  h.frame({InputEvent::button_event({50, 18}, PointerButton::Primary, true),
           InputEvent::button_event({50, 18}, PointerButton::Primary, false)});
  for (int i = 0; i < 3; ++i) h.frame();
  Modifiers ctrl;
  ctrl.ctrl = true;
  h.frame({InputEvent::key_event(Key::V, true, ctrl), InputEvent::key_event(Key::V, false, ctrl)});
  for (int i = 0; i < 3; ++i) h.frame();
  EXPECT_STREQ(buf, "pasted");
}

}  // namespace
}  // namespace quorvel::ui::platform
