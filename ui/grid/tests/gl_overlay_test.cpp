// The selection overlay on a real OpenGL 3.3 context under Xvfb with Mesa's software renderer: a
// two-range selection (tint, border, fill handle, active-cell outline), the copy marquee's dashes
// moving between shots 250 ms apart, and the reference boxes of a formula being edited. The
// pictures are kept as overlay_selection.png, overlay_marquee.png and overlay_references.png in the
// build folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/grid/grid_view.hpp"
#include "ui/platform/tests/support/screenshot_probe.hpp"
#include "ui/platform/tests/support/xvfb_server.hpp"
#include "ui/tests/support/program_window.hpp"

namespace quorvel::ui::grid::gl_overlay_test {
namespace {

using core::CellRef;
using core::RangeRef;
using platform::Color;
using platform::Rect;

struct Shot {
  platform::ScreenshotImage image;
  double time = 0;
  float phase = 0;  // the marquee phase the shot's frame drew with (set by the frame before it)
};
struct Shots {
  std::vector<Shot> shots;
  std::optional<GridLayout> layout;
};

// The program's UI object: `shots` screenshots, the first once the frames have settled, each later
// one at least `gap` seconds after the one before.
class ShotApp : public platform::App {
 public:
  ShotApp(std::unique_ptr<UiApp> ui, Shots& out, std::size_t shots, double gap)
      : ui_(std::move(ui)), out_(out), wanted_(shots), gap_(gap) {}
  void filter_raw_input(platform::Context& ctx, platform::RawInput& raw) override { ui_->filter_raw_input(ctx, raw); }
  void frame_logic(platform::Context& ctx) override { ui_->frame_logic(ctx); }
  void frame_ui(platform::Context& ctx) override {
    const float phase = ui_->marquee_phase;
    ui_->frame_ui(ctx);
    ++frames_;
    if (const platform::ScreenshotImage* img = test_support::arrived_screenshot(ctx, 4243)) {
      out_.shots.push_back(Shot{*img, asked_at_, asked_phase_});
      out_.layout = grid_view_state(ctx).frame_layout;
      waiting_ = false;
      if (out_.shots.size() == wanted_) ctx.output().close = true;
    }
    if (!waiting_ && frames_ >= 8 && (out_.shots.empty() || ctx.time() - asked_at_ >= gap_)) {
      ctx.output().screenshots.push_back(4243);
      asked_at_ = ctx.time();
      asked_phase_ = phase;
      waiting_ = true;
    }
    if (frames_ > 600) ctx.output().close = true;  // never hang
    ctx.request_repaint();
  }

 private:
  std::unique_ptr<UiApp> ui_;
  Shots& out_;
  std::size_t wanted_;
  double gap_;
  int frames_ = 0;
  bool waiting_ = false;
  double asked_at_ = 0;
  float asked_phase_ = 0;
};

Shots run_program(const std::function<void(UiApp&)>& setup, std::size_t shots = 1, double gap = 0) {
  Shots out;
  const auto error = test_support::run_program_window(test_support::test_window(), [&] {
    auto ui = test_support::blank_program();
    ui->ui_state.animations = false;
    install_grid_view(*ui);
    setup(*ui);
    return std::make_unique<ShotApp>(std::move(ui), out, shots, gap);
  });
  EXPECT_FALSE(error.has_value()) << *error;
  return out;
}

using test_support::near;
using test_support::Px;
Px at(const platform::ScreenshotImage& img, float fx, float fy) { return test_support::pixel_at(img, fx, fy); }
void keep(const platform::ScreenshotImage& img, const char* name) { test_support::keep_png(img, "QUORVEL_GRID_PNG", name); }

class GlOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<test_support::GlDisplay>();
    ASSERT_TRUE(display_->ok()) << "Xvfb did not start";
  }
  std::unique_ptr<test_support::GlDisplay> display_;
};

constexpr Color GREEN = Color::rgb(0x10, 0x7C, 0x41);
constexpr Color WHITE = Color::rgb(0xFF, 0xFF, 0xFF);

TEST_F(GlOverlay, TwoRangeSelectionAndMovingMarquee) {
  const RangeRef first{{1, 1}, {3, 2}}, second{{5, 4}, {7, 5}}, copied{{1, 7}, {4, 8}};  // B2:C4, E6:F8, H2:I5
  const Shots run = run_program(
      [&](UiApp& ui) {
        engine::OpenWorkbook& book = *ui.engine.active_book();
        book.selection = {first, second};
        book.active_cell = CellRef{1, 1};
        book.anchor_cell = CellRef{1, 1};
        engine::EngineClipboard clip;
        clip.book_id = book.id;
        clip.sheet = 0;
        clip.sheet_identity = book.model->sheets[0]->identity;
        clip.range = copied;
        clip.workbook = book.model;
        ui.engine.clipboard = clip;
      },
      4, 0.25);
  ASSERT_EQ(run.shots.size(), 4u);
  ASSERT_TRUE(run.layout);
  const GridLayout& g = *run.layout;
  const platform::ScreenshotImage& img = run.shots[0].image;
  ASSERT_EQ(img.rgba.size(), std::size_t(img.width) * img.height * 4);
  keep(img, "overlay_selection.png");
  keep(run.shots[1].image, "overlay_marquee.png");

  // Tint: the selected cells but the active one are white under the translucent accent.
  const Rect c3 = g.cell_rect(2, 2), b2 = g.cell_rect(1, 1);
  const Px tinted = at(img, c3.center().x, c3.center().y);
  EXPECT_TRUE(near(tinted, Color::rgb(228, 240, 234), 10)) << tinted.r << " " << tinted.g << " " << tinted.b;
  EXPECT_TRUE(near(at(img, b2.center().x, b2.center().y), WHITE, 3));
  // The active cell's 1-pixel outline inside its left edge.
  EXPECT_TRUE(near(at(img, b2.min.x + 0.5f, b2.center().y), GREEN, 40));
  // The 2-pixel border of the current range along its top edge, none round the first range.
  const Rect cur{g.cell_rect(5, 4).min, g.cell_rect(7, 5).max};
  EXPECT_TRUE(near(at(img, cur.center().x, cur.min.y - 0.5f), GREEN, 20));
  const Rect old{g.cell_rect(1, 1).min, g.cell_rect(3, 2).max};
  EXPECT_FALSE(near(at(img, old.center().x, old.max.y + 0.5f), GREEN, 40));
  // The fill handle: a 6 x 6 green square inside a white ring, at the current range's corner.
  EXPECT_TRUE(near(at(img, cur.max.x - 1, cur.max.y - 1), GREEN, 20));
  EXPECT_TRUE(near(at(img, cur.max.x + 1, cur.max.y + 1), GREEN, 20));
  EXPECT_TRUE(near(at(img, cur.max.x + 3.5f, cur.max.y + 3.5f), WHITE, 20));

  // The marquee: dashes along the top edge of H2:I5, moved in a shot 250 ms or more later. The
  // dashes advance a pixel every 120 ms and repeat every 8; a frame draws with the phase the frame
  // before it set, so shots are compared by the phases they drew with. A dash's ends have no soft
  // edge, so a shift of less than a pixel may cover the same pixel centres: only shots whose phases
  // are at least a pixel from a whole period apart must differ (a slow software renderer may
  // stretch a gap).
  const Rect m{g.cell_rect(1, 7).min, g.cell_rect(4, 8).max};
  const auto dashes = [&](const platform::ScreenshotImage& shot) {
    std::string row;
    for (float x = m.min.x + 4; x < m.max.x - 4; x += 1) row += near(at(shot, x, m.min.y + 0.5f), GREEN, 60) ? '#' : '.';
    return row;
  };
  const std::string first_row = dashes(img);
  EXPECT_GT(std::count(first_row.begin(), first_row.end(), '#'), 20) << first_row;
  std::size_t compared = 0;
  for (std::size_t i = 1; i < run.shots.size(); ++i) {
    const double gap = run.shots[i].time - run.shots[i - 1].time;
    EXPECT_GE(gap, 0.25);
    const double shift = std::fmod(double(run.shots[i].phase) - double(run.shots[i - 1].phase) + 8.0, 8.0);
    if (shift < 1 || shift > 7) continue;
    ++compared;
    EXPECT_NE(dashes(run.shots[i - 1].image), dashes(run.shots[i].image)) << "gap " << gap << ", shift " << shift;
  }
  EXPECT_GE(compared, 1u);
}

TEST_F(GlOverlay, ReferenceBoxesOfTheEditedFormula) {
  const Shots run = run_program([](UiApp& ui) {
    engine::OpenWorkbook& book = *ui.engine.active_book();
    book.selection = {RangeRef{{3, 3}, {3, 3}}};
    book.active_cell = CellRef{3, 3};
    book.anchor_cell = CellRef{3, 3};
    CellEditor editor;
    editor.text = "=A1+B2";
    editor.cursor = 6;
    editor.row = 3;
    editor.col = 3;
    ui.cell_editor = editor;
  });
  ASSERT_EQ(run.shots.size(), 1u);
  ASSERT_TRUE(run.layout);
  const GridLayout& g = *run.layout;
  const platform::ScreenshotImage& img = run.shots[0].image;
  keep(img, "overlay_references.png");
  const Color blue = Color::rgb(0x2E, 0x6F, 0xD8), red = Color::rgb(0xD0, 0x3C, 0x3C);
  const Rect a1 = g.cell_rect(0, 0), b2 = g.cell_rect(1, 1);
  // The corner squares and the edges in the full colour, the inside at 12 %.
  EXPECT_TRUE(near(at(img, a1.max.x - 1, a1.min.y + 1), blue, 30));  // (its bottom-right corner is B2's top-left)
  EXPECT_TRUE(near(at(img, a1.center().x, a1.max.y - 0.5f), blue, 60));
  EXPECT_TRUE(near(at(img, b2.min.x + 1, b2.min.y + 1), red, 30));
  EXPECT_TRUE(near(at(img, b2.max.x - 1, b2.max.y - 1), red, 30));
  const Px inside = at(img, b2.center().x, b2.center().y);
  EXPECT_TRUE(near(inside, Color::rgb(249, 232, 232), 10)) << inside.r << " " << inside.g << " " << inside.b;
  // The editor's own frame round D4.
  const Rect d4 = g.cell_rect(3, 3);
  bool framed = false;
  for (float y = d4.min.y - 3; y < d4.min.y + 1; y += 1) framed = framed || near(at(img, d4.center().x, y), Color::rgb(0x10, 0x7C, 0x41), 30);
  EXPECT_TRUE(framed);
}

}  // namespace
}  // namespace quorvel::ui::grid::gl_overlay_test
