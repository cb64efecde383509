// The per-sheet scroll map and the small text and JSON services of the UI object.
#include "ui/view_state.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {
namespace {

// Drives the view-state functions straight on a UiApp over a blank book, with no window and no
// frames. The tests set a scroll offset or change the first sheet, call one function and read the
// result back through sheet().
struct App {
  std::unique_ptr<UiApp> app;
  App() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
  }
  const model::Sheet& sheet() { return *app->engine.active_book()->model->sheets[0]; }
  // The book's model is shared, so the change goes into a copy that becomes both the current and
  // the saved model. The reference points into that copy and is good only while the book still
  // holds it.
  model::Sheet& edit_sheet() {
    engine::OpenWorkbook& b = *app->engine.active_book();
    auto copy = std::make_shared<model::Workbook>(*b.model);
    model::Sheet& s = *model::sheet_mut(*copy, 0);
    b.model = copy;
    b.saved_model = copy;
    return s;
  }
};

TEST(ViewState, ScrollPositionsBecomeTopLeftCells) {
  struct Case {
    float y;
    std::uint32_t row;
  };
  // Rows are 20 high: 200 / 20 is row 10, 199.9 rounds down to 9, and a negative offset stops at
  // row 0.
  for (const Case c : {Case{200, 10}, Case{199.9f, 9}, Case{-50, 0}}) {
    App a;
    ASSERT_NE(sheet_scroll_offset_mut(*a.app), nullptr);
    sheet_scroll_offset_mut(*a.app)->y = c.y;
    store_scroll_positions(*a.app);
    EXPECT_EQ(a.sheet().view_top_left.row, c.row) << c.y;
  }
}

TEST(ViewState, FrozenRowsAndTheStoredTopLeftCell) {
  App a;
  model::Sheet& s = a.edit_sheet();
  s.freeze = std::pair{3u, 0u};
  s.view_top_left = core::CellRef{20, 0};
  EXPECT_FLOAT_EQ(default_scroll_offset(*a.app).y, 17 * 20.0f);  // rows 3 to 19
  EXPECT_FLOAT_EQ(sheet_scroll_offset(*a.app).y, 17 * 20.0f);
  // Row 0 lies above the three frozen rows; the offset must stop at 0, not go negative.
  s.view_top_left = core::CellRef{0, 0};
  EXPECT_FLOAT_EQ(default_scroll_offset(*a.app).y, 0);
  s.view = model::SheetView::pageLayout;
  s.view_top_left = core::CellRef{20, 0};
  EXPECT_FLOAT_EQ(default_scroll_offset(*a.app).y, 0);
  sheet_scroll_offset_mut(*a.app)->y = 400;
  store_scroll_positions(*a.app);
  EXPECT_EQ(a.sheet().view_top_left.row, 20u);  // page layout offsets are not written back
}

TEST(ViewState, TextServices) {
  EXPECT_EQ(system_clipboard_text([] { return std::optional<std::string>("a\r\nb\rc"); }), "a\nb\rc");
  // Empty clipboard text and a missing reader both count as no text.
  EXPECT_FALSE(system_clipboard_text([] { return std::optional<std::string>(""); }));
  EXPECT_FALSE(system_clipboard_text({}));
  // Carriage returns are ignored, not turned into line feeds, so the trailing one makes no
  // difference.
  EXPECT_TRUE(same_text_ignoring_cr("a\r\nb", "a\nb\r"));
  EXPECT_FALSE(same_text_ignoring_cr("ab", "a\nb"));
  EXPECT_EQ(text_fingerprint("x"), text_fingerprint("x"));
  EXPECT_NE(text_fingerprint("x"), text_fingerprint("y"));
  EXPECT_EQ(optional_text_value(std::nullopt), nlohmann::json(nullptr));
  EXPECT_EQ(text_pair_value(std::pair<std::string, std::string>{"a", "b"}), nlohmann::json::array({"a", "b"}));
  // JSON has no infinity, so such a coordinate is written as null.
  EXPECT_EQ(point_value({1.5f, std::numeric_limits<float>::infinity()}), nlohmann::json::parse("[1.5,null]"));
}

}  // namespace
}  // namespace quorvel::ui
