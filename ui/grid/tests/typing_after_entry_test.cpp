// Letters typed right after an entry or a dialog's key, frame by frame as the real window delivers
// them: an entry that brings a new style (a percentage, a date, a currency) has its fonts installed
// in the next frame, which draws nothing; the letter that arrives in that frame still starts the next
// cell's edit. The chord that opens a dialog and the key that closes it share their frame with what
// is typed at once after them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "display/grid_cell_display.hpp"
#include "engine/dispatch.hpp"
#include "model/cell_store.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid::typing_after_entry_test {
namespace {

using platform::InputEvent;
using platform::Key;
using grid::install_grid_view;

struct Window {
  UiApp app;
  platform::Harness h;
  Window() : app(blank_engine(), HostServices{}), h(app, {1440, 900}) {
    install_grid_view(app);
    for (int i = 0; i < 5; ++i) h.frame();
  }
  static engine::Engine blank_engine() {
    engine::Engine e;
    engine::open_blank_book(e);
    return e;
  }
  const model::Workbook& book() { return *app.engine.active_book()->model; }
  std::string text_at(std::uint32_t row, std::uint32_t col) {
    const model::Sheet& sheet = *book().sheets[0];
    if (!model::get_cell(sheet.cells, row, col)) return std::string();
    return display::grid_cell_display(book(), sheet, row, col).text;
  }
  // Each frame's events, then frames until the window is idle.
  void frames(const std::vector<std::vector<InputEvent>>& batches) {
    for (const auto& b : batches) h.frame(b);
    for (int i = 0; i < 4; ++i) h.frame();
  }
};

// A letter's press with the text it typed and its release, in one frame.
std::vector<InputEvent> letter(char c) {
  const Key k = Key(int(Key::A) + (c - 'a'));
  return {InputEvent::key_event(k, true), InputEvent::text_event(std::string(1, c)), InputEvent::key_event(k, false)};
}

std::vector<InputEvent> enter() { return {InputEvent::key_event(Key::Enter, true), InputEvent::key_event(Key::Enter, false)}; }

std::vector<InputEvent> joined(std::vector<InputEvent> a, const std::vector<InputEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(TypingAfterEntry, TheFirstLetterAfterAnEntryIsKept) {
  struct Case {
    const char* entry;
    const char* shown;
  };
  const Case cases[] = {{"5%", "5%"}, {"12/30/2026", "12/30/2026"}, {"$1,200.00", "$1,200.00"}, {"=1+2", "3"}, {"plain", "plain"}};
  for (const Case& c : cases) {
    // The letter in the frame after the one that committed (where a new style's fonts go in), in the
    // committing frame itself, and a frame later.
    for (int order = 0; order < 3; ++order) {
      SCOPED_TRACE(std::string(c.entry) + " order " + std::to_string(order));
      Window w;
      w.frames({{InputEvent::text_event(c.entry)}});
      if (order == 0) w.frames({enter(), letter('m'), letter('n'), letter('o'), enter()});
      if (order == 1) w.frames({joined(enter(), letter('m')), letter('n'), letter('o'), enter()});
      if (order == 2) w.frames({enter(), {}, letter('m'), letter('n'), letter('o'), enter()});
      EXPECT_EQ(w.text_at(0, 0), c.shown);
      EXPECT_EQ(w.text_at(1, 0), "mno");
      EXPECT_EQ(w.app.engine.active_book()->active_cell, (core::CellRef{2, 0}));
    }
  }
}

// A key chord pressed in the frame that installs the fonts runs once, in the next frame: Ctrl+Z right
// after an entry takes back that entry and not the one before.
TEST(TypingAfterEntry, AChordOfTheFontFrameRunsOnceInTheNext) {
  platform::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  Window w;
  w.frames({{InputEvent::text_event("x")}, enter(), {InputEvent::text_event("5%")}, enter(),
            {InputEvent::key_event(Key::Z, true, ctrl), InputEvent::key_event(Key::Z, false, ctrl)}});
  EXPECT_EQ(w.text_at(0, 0), "x");
  EXPECT_EQ(w.text_at(1, 0), "");
}

// Typing at once after the chord that opens a dialog, and after the key that closes it: Go To takes
// the reference typed in its opening frame, and the letter typed in the frame of its Enter starts
// the edit of the cell it went to. Find and Replace take their text as they open; the letter typed
// with the Escape that closes Find is the grid's.
TEST(TypingAfterEntry, TheLettersAroundADialogAreKept) {
  platform::Modifiers ctrl;
  ctrl.ctrl = ctrl.command = true;
  const auto chord = [&](Key k) {
    return std::vector<InputEvent>{InputEvent::key_event(k, true, ctrl), InputEvent::key_event(k, false, ctrl)};
  };
  for (const Key k : {Key::G, Key::F, Key::H}) {
    SCOPED_TRACE(int(k));
    Window w;
    w.frames({joined(joined(chord(k), letter('a')), joined(letter('b'), letter('c')))});
    ASSERT_TRUE(w.app.dialog.has_value());
    const std::optional<platform::Id> f = w.h.ctx().focused();
    ASSERT_TRUE(f.has_value());
    std::string field;
    for (const platform::AccessNode& n : w.h.ctx().accessibility())
      if (n.id == *f) field = n.label;
    EXPECT_EQ(field, "abc");
  }
  // A platform that also types the chord's character: it does not reach the field.
  {
    Window w;
    w.frames({joined(joined({InputEvent::key_event(Key::G, true, ctrl), InputEvent::text_event("g")}, letter('a')), letter('b'))});
    const std::optional<platform::Id> f = w.h.ctx().focused();
    ASSERT_TRUE(f.has_value());
    std::string field;
    for (const platform::AccessNode& n : w.h.ctx().accessibility())
      if (n.id == *f) field = n.label;
    EXPECT_EQ(field, "ab");
  }
  Window w;
  std::vector<InputEvent> c5 = joined(chord(Key::G), {InputEvent::text_event("C"), InputEvent::text_event("5")});
  w.frames({c5, joined(enter(), letter('h')), letter('e'), letter('l'), letter('l'), letter('o'), enter()});
  EXPECT_FALSE(w.app.dialog.has_value());
  EXPECT_EQ(w.text_at(4, 2), "hello");
  // Escape closes Find, and the letter in its frame is the next entry's.
  w.frames({chord(Key::F), letter('a'), joined({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)},
                                             letter('x')),
            enter()});
  EXPECT_FALSE(w.app.dialog.has_value());
  EXPECT_EQ(w.text_at(5, 2), "x");
}

}  // namespace
}  // namespace quorvel::ui::grid::typing_after_entry_test
