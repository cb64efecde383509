// Margins from ruler drags: the bounds by the paired margin and by header and footer, hundredths,
// measuring from the far edge, the tip text, and the preview laid out on a copy of the sheet.
#include "ui/page_layout/margin_drag.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dispatch.hpp"
#include "engine/paper/paper_layout.hpp"
#include "model/workbook.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::page_layout::margin_drag_test {
namespace {

constexpr std::array<float, 6> DEFAULT_MARGINS{0.7f, 0.7f, 0.75f, 0.75f, 0.3f, 0.3f};

TEST(MarginDrag, NewMarginsKeepTheirBounds) {
  struct Case {
    std::uint8_t kind;
    double offset;
    std::optional<float> inches;
  };
  const Case cases[] = {
      {0, 100, 1.39f},        // 100 pt → 1.3888… → 1.39
      {0, 1000, 7.3f},        // Letter's left stops half an inch before the right margin: 7.3 in
      {0, -50, 0.0f},
      {1, 612 - 72, 1.0f},    // the right margin counts from the right edge
      {2, 10, 0.3f},          // the top stays below the header
      {4, 400, 0.75f},        // the header stays above the top
      {5, 792 - 36, 0.5f},    // dragging the footer up makes it larger
      {3, 792 - 0.36, 0.3f},  // the bottom stays above the footer
      {0, NAN, std::nullopt},
      {0, 100.3, 1.39f},      // hundredths
      {6, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<float> got = margin_from_drag(c.kind, c.offset, 612, 792, DEFAULT_MARGINS);
    ASSERT_EQ(got.has_value(), c.inches.has_value()) << int(c.kind) << " " << c.offset;
    if (got) EXPECT_FLOAT_EQ(*got, *c.inches) << int(c.kind) << " " << c.offset;
  }
  EXPECT_FALSE(margin_from_drag(0, 10, 0, 792, DEFAULT_MARGINS));
  EXPECT_FALSE(margin_from_drag(0, 10, INFINITY, 792, DEFAULT_MARGINS));
  std::array<float, 6> odd = DEFAULT_MARGINS;
  odd[1] = NAN;
  EXPECT_FALSE(margin_from_drag(0, 10, 612, 792, odd));
  EXPECT_EQ(margin_key(4), "header");
  EXPECT_EQ(margin_key(6), "");
}

TEST(MarginDrag, TipsInInchesOrCentimetres) {
  EXPECT_EQ(margin_tip_text(0, 0.7f, false, Language::English), "Left Margin: 0.70 in");
  const std::string cm = margin_tip_text(0, 0.7f, true, Language::Spanish);
  EXPECT_NE(cm.find(": 1.78 cm"), std::string::npos) << cm;
  EXPECT_EQ(margin_tip_text(5, 0.3f, false, Language::English), "Footer Margin: 0.30 in");
}

TEST(MarginDrag, PreviewOnACopyOfTheSheet) {
  engine::Engine e;
  engine::open_blank_book(e);
  UiApp app(std::move(e), HostServices{});
  const std::shared_ptr<const model::Workbook> wb = app.engine.active_book()->model;
  auto real = std::make_shared<const engine::PaperLayout>(*engine::build_paper_layout(wb->sheets, 0, 100, 20));
  EXPECT_EQ(paper_layout_of_copy(app, wb, 0, real), real);  // no drag
  app.margin_drag.kind = 0;
  app.margin_drag.sheet = 0;
  app.margin_drag.start = 0.7f;
  app.margin_drag.current = 2.0f;
  const auto preview = paper_layout_of_copy(app, wb, 0, real);
  ASSERT_NE(preview, real);
  EXPECT_NEAR(preview->margin_left, 192, 1e-3);
  EXPECT_GE(preview->row_bands.back().last, 100u);
  EXPECT_EQ(paper_layout_of_copy(app, wb, 0, real), preview);  // the same value: the same preview
  EXPECT_FLOAT_EQ(wb->sheets[0]->print.margins[0], 0.7f);       // the real sheet is untouched
  EXPECT_EQ(paper_layout_of_copy(app, wb, 1, real), real);      // another sheet
}

}  // namespace
}  // namespace quorvel::ui::page_layout::margin_drag_test
