// The outline gutter: its geometry at several zooms, the bars, ticks and toggles of visible groups,
// the hit test with its slack and order, the commands, the painting, and a click through the grid.
#include "ui/grid/outline_gutter.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid::outline_gutter_test {
namespace {

using platform::InputEvent;
using platform::PointerButton;

const Rect AREA{{0, 0}, {900, 600}};

model::Sheet grouped_rows(std::uint32_t first, std::uint32_t last, std::uint8_t level = 1, bool hidden = false) {
  model::Sheet s = model::new_sheet("S");
  for (std::uint32_t r = first; r <= last; ++r) {
    s.rows[r].outline = level;
    s.rows[r].hidden = hidden;
  }
  return s;
}

std::vector<OutlineButton> toggles(const OutlineGutter& g, bool rows) {
  std::vector<OutlineButton> out;
  for (const OutlineButton& b : g.buttons)
    if (b.kind == OutlineButton::Kind::Toggle && b.rows == rows) out.push_back(b);
  return out;
}
std::vector<std::string> level_labels(const OutlineGutter& g, bool rows) {
  std::vector<std::string> out;
  for (const OutlineButton& b : g.buttons)
    if (b.kind == OutlineButton::Kind::Level && b.rows == rows) out.push_back(outline_button_label(b));
  return out;
}

TEST(OutlineGutter, MetricsByZoom) {
  struct Case {
    float zoom, pitch, side, label;
  };
  for (const Case c : {Case{0.5f, 11, 7, 7.5f}, Case{1, 15, 11, 10}, Case{2, 30, 26, 14}, Case{0.1f, 11, 7, 7.5f},
                       Case{1.1f, 17, 13, 11}}) {
    const OutlineMetrics m = outline_metrics(c.zoom);
    EXPECT_EQ(m.pitch, c.pitch) << c.zoom;
    EXPECT_EQ(m.side, c.side) << c.zoom;
    EXPECT_FLOAT_EQ(m.label_px, c.label) << c.zoom;
  }
}

TEST(OutlineGutter, NoGroupsNoGutter) {
  const model::Sheet s = model::new_sheet("S");
  const GridLayout g = build_grid_layout(s, AREA, 0, 0);
  EXPECT_EQ(g.row_gutter_width, 0);
  EXPECT_EQ(g.col_gutter_height, 0);
  EXPECT_TRUE(outline_gutter_layout(g, s).buttons.empty());
  EXPECT_FALSE(outline_button_at(g, s, 3, 3));
  EXPECT_FALSE(outline_button_at(g, s, g.cells.min.x - 2, g.cells.min.y - 2));
}

TEST(OutlineGutter, OpenGroupAtFullAndHalfZoom) {
  for (const std::uint16_t zoom : {100, 50}) {
    SCOPED_TRACE(zoom);
    model::Sheet s = grouped_rows(3, 7);
    s.zoom = zoom;
    const GridLayout g = build_grid_layout(s, AREA, 0, 0);
    const OutlineMetrics m = outline_metrics(g.zoom());
    EXPECT_EQ(m.pitch, zoom == 100 ? 15 : 11);
    EXPECT_EQ(g.row_gutter_width, m.pitch * 2 + 3);
    const OutlineGutter gutter = outline_gutter_layout(g, s);
    EXPECT_EQ(level_labels(gutter, true), (std::vector<std::string>{"1", "2"}));
    const float line = g.cells.min.y - g.col_header_height / 2;
    EXPECT_EQ(gutter.buttons[0].rect.center(), (Vec2{2 + 0.5f * m.pitch, line}));
    EXPECT_EQ(gutter.buttons[1].rect.center(), (Vec2{2 + 1.5f * m.pitch, line}));
    EXPECT_EQ(gutter.buttons[0].rect.width(), m.side);

    const std::vector<OutlineButton> t = toggles(gutter, true);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(outline_button_label(t[0]), "\u2212");
    const float row_h = 20 * g.scale;
    EXPECT_FLOAT_EQ(t[0].rect.center().y, g.row_y(8) + row_h / 2);
    EXPECT_FLOAT_EQ(t[0].rect.center().x, 2 + 0.5f * m.pitch);
    const OutlineCommand c = outline_button_command(t[0]);
    EXPECT_EQ(c.id, "data.hideDetail");
    EXPECT_EQ(outline_command_params(c), (Json{{"rows", "4:8"}, {"level", 1}}));

    ASSERT_EQ(gutter.bars.size(), 1u);
    const OutlineBar& bar = gutter.bars[0];
    EXPECT_EQ(bar.a, (Vec2{2 + 0.5f * m.pitch, g.row_y(3) + 0.5f}));
    EXPECT_EQ(bar.b, (Vec2{2 + 0.5f * m.pitch, t[0].rect.center().y - m.side / 2}));
    ASSERT_TRUE(bar.has_tick);
    EXPECT_EQ(bar.tick_b, (Vec2{2 + 0.5f * m.pitch + m.side / 2, g.row_y(3) + 0.5f}));

    const OutlineCommand level2 = outline_button_command(gutter.buttons[1]);
    EXPECT_EQ(level2.id, "data.showLevels");
    EXPECT_EQ(outline_command_params(level2), (Json{{"rows", 2}}));
  }
}

TEST(OutlineGutter, CollapsedColumnsAndDeeperLevels) {
  model::Sheet s = model::new_sheet("S");
  for (std::uint32_t c = 1; c <= 3; ++c) {
    s.cols[c].outline = 2;
    s.cols[c].hidden = true;
  }
  s.rows[1].outline = 2;
  const GridLayout g = build_grid_layout(s, AREA, 0, 0);
  const OutlineGutter gutter = outline_gutter_layout(g, s);
  EXPECT_EQ(level_labels(gutter, true), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(level_labels(gutter, false), (std::vector<std::string>{"1", "2", "3"}));
  // Rows come first in the list: their level buttons, their toggles, then the columns'.
  EXPECT_TRUE(gutter.buttons.front().rows);
  EXPECT_FALSE(gutter.buttons.back().rows);
  const std::vector<OutlineButton> t = toggles(gutter, false);
  ASSERT_EQ(t.size(), 2u);  // the level-2 and the level-1 group of B:D, both on column E
  for (const OutlineButton& b : t) {
    EXPECT_EQ(outline_button_label(b), "+");
    EXPECT_FLOAT_EQ(b.rect.center().x, g.column_x(4) + 64 * g.scale / 2);
  }
  const OutlineCommand c = outline_button_command(t[0]);
  EXPECT_EQ(c.id, "data.showDetail");
  EXPECT_EQ(outline_command_params(c), (Json{{"cols", "B:D"}, {"level", 2}}));
  for (const OutlineBar& b : gutter.bars) EXPECT_EQ(b.a.x, b.b.x);  // only the rows' bar: collapsed groups have none
  // The column level buttons sit in the row header band's middle, down the column gutter.
  const OutlineButton& col1 = *std::find_if(gutter.buttons.begin(), gutter.buttons.end(), [](const OutlineButton& b) {
    return !b.rows && b.kind == OutlineButton::Kind::Level;
  });
  EXPECT_EQ(col1.rect.center(), (Vec2{g.cells.min.x - g.row_header_width / 2, 2 + 0.5f * 15}));
}

TEST(OutlineGutter, BarsOfGroupsPartlyOutOfView) {
  const float row_h = 20;  // 20 units at 100 %
  {  // Scrolled: the group's first rows are above the view; the bar starts at the first one shown.
    const model::Sheet s = grouped_rows(3, 30);
    const GridLayout g = build_grid_layout(s, AREA, 0, 10 * 20);
    const OutlineGutter gutter = outline_gutter_layout(g, s);
    ASSERT_EQ(gutter.bars.size(), 1u);
    EXPECT_FLOAT_EQ(gutter.bars[0].a.y, g.cells.min.y + 0.5f);
    EXPECT_FALSE(gutter.bars[0].has_tick);
  }
  {  // The summary row is hidden: no toggle, the bar ends at the top of the row after the group.
    model::Sheet s = grouped_rows(3, 7);
    s.rows[8].hidden = true;
    const GridLayout g = build_grid_layout(s, AREA, 0, 0);
    const OutlineGutter gutter = outline_gutter_layout(g, s);
    EXPECT_TRUE(toggles(gutter, true).empty());
    ASSERT_EQ(gutter.bars.size(), 1u);
    EXPECT_FLOAT_EQ(gutter.bars[0].b.y, g.row_y(8));
    EXPECT_FLOAT_EQ(gutter.bars[0].b.y - gutter.bars[0].a.y, 5 * row_h - 0.5f);
  }
  {  // A group running past the bottom: the bar is cut at the cells' end.
    const model::Sheet s = grouped_rows(3, 200);
    const GridLayout g = build_grid_layout(s, AREA, 0, 0);
    const OutlineGutter gutter = outline_gutter_layout(g, s);
    EXPECT_TRUE(toggles(gutter, true).empty());
    ASSERT_EQ(gutter.bars.size(), 1u);
    EXPECT_FLOAT_EQ(gutter.bars[0].b.y, g.cells.max.y);
  }
  {  // Every line of the group scrolled away: no bar, but the toggle on the summary row shows.
    const model::Sheet s = grouped_rows(3, 7);
    const GridLayout g = build_grid_layout(s, AREA, 0, 8 * 20);
    const OutlineGutter gutter = outline_gutter_layout(g, s);
    EXPECT_TRUE(gutter.bars.empty());
    EXPECT_EQ(toggles(gutter, true).size(), 1u);
  }
  {  // Frozen rows: a group that begins in them starts its bar there, with its tick.
    model::Sheet s = grouped_rows(1, 40);
    s.freeze = std::pair<std::uint32_t, std::uint32_t>{3, 0};
    const GridLayout g = build_grid_layout(s, AREA, 0, 20 * 20);
    const OutlineGutter gutter = outline_gutter_layout(g, s);
    ASSERT_EQ(gutter.bars.size(), 1u);
    EXPECT_FLOAT_EQ(gutter.bars[0].a.y, g.row_y(1) + 0.5f);
    EXPECT_TRUE(gutter.bars[0].has_tick);
  }
  {  // Column headers hidden: the row level buttons move to the middle of the column gutter band.
    model::Sheet s = grouped_rows(3, 7);
    s.show_headings = false;
    const GridLayout g = build_grid_layout(s, AREA, 0, 0);
    EXPECT_EQ(g.col_gutter_height, 18);
    const OutlineGutter gutter = outline_gutter_layout(g, s);
    EXPECT_FLOAT_EQ(gutter.buttons[0].rect.center().y, g.cells.min.y - 9);
  }
}

TEST(OutlineGutter, HitTestSlackAndOrder) {
  const model::Sheet s = grouped_rows(3, 7);
  const GridLayout g = build_grid_layout(s, AREA, 0, 0);
  const OutlineButton toggle = toggles(outline_gutter_layout(g, s), true).at(0);
  const Rect r = toggle.rect;
  EXPECT_EQ(outline_button_at(g, s, r.center().x, r.center().y), toggle);
  EXPECT_EQ(outline_button_at(g, s, r.min.x - 1.5f, r.center().y), toggle);
  EXPECT_EQ(outline_button_at(g, s, r.center().x, r.max.y + 1.5f), toggle);
  EXPECT_FALSE(outline_button_at(g, s, r.center().x, r.max.y + 1.6f));
  EXPECT_FALSE(outline_button_at(g, s, g.cells.min.x + 5, r.center().y));  // in the cells, not the gutter

  // At 10 % the toggles of two one-row groups overlap: the first listed wins.
  model::Sheet tiny = model::new_sheet("S");
  tiny.rows[1].outline = 1;
  tiny.rows[3].outline = 1;
  tiny.zoom = 10;
  const GridLayout t = build_grid_layout(tiny, AREA, 0, 0);
  const std::vector<OutlineButton> two = toggles(outline_gutter_layout(t, tiny), true);
  ASSERT_EQ(two.size(), 2u);
  const Vec2 mid = (two[0].rect.center() + two[1].rect.center()) * 0.5f;
  const std::optional<OutlineButton> hit = outline_button_at(t, tiny, mid.x, mid.y);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->first, 1u);
}

TEST(OutlineGutter, PaintsBandsSeparatorsButtonsAndLabels) {
  const model::Sheet s = grouped_rows(3, 7);
  const GridLayout g = build_grid_layout(s, AREA, 0, 0);
  platform::LambdaApp shell{[&](platform::Context& ctx) {
    platform::Painter p = ctx.painter();
    paint_outline_gutter(p, ctx.text(), g, s, theme::LIGHT_COLORS);
  }};
  platform::Harness h(shell, {900, 600});
  const platform::ShapeList& list = h.frame().shapes;
  const float a = g.row_gutter_width;
  bool band = false, separator = false;
  std::vector<std::string> labels;
  std::size_t faces = 0;
  for (const platform::Shape& sh : list.shapes()) {
    if (sh.kind == platform::ShapeKind::Rect && sh.fill == platform::Color::rgb(0xF3, 0xF3, 0xF3))
      band = band || sh.rect == Rect{{0, 0}, {a, 600}};
    if (sh.kind == platform::ShapeKind::Line && sh.stroke.color == platform::Color::rgb(0xD6, 0xD6, 0xD6))
      separator = separator || (sh.a.x == a - 0.5f && sh.b.x == a - 0.5f);
    if (sh.kind == platform::ShapeKind::Rect && sh.fill == platform::Color::rgb(0xF8, 0xF8, 0xF8)) {
      ++faces;
      EXPECT_EQ(sh.stroke.color, platform::Color::rgb(0x42, 0x42, 0x42));
      EXPECT_EQ(sh.stroke.align, platform::StrokeAlign::Inside);
    }
    if (sh.kind == platform::ShapeKind::Text && sh.galley) labels.push_back(sh.galley->text);
  }
  EXPECT_TRUE(band);
  EXPECT_TRUE(separator);
  EXPECT_EQ(faces, 3u);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "\u2212"}));
}

// A click on the "−" of rows 4-8 in the grid sends data.hideDetail, also on a right-to-left sheet
// where the gutter is drawn mirrored.
TEST(OutlineGutter, ClickInTheGridSendsTheCommand) {
  for (const bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    engine::Engine e;
    engine::open_blank_book(e);
    auto app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->record_commands = true;
    {
      engine::OpenWorkbook& book = *app->engine.active_book();
      model::Workbook wb = *book.model;
      model::Sheet* sheet = model::sheet_mut(wb, 0);
      for (std::uint32_t r = 3; r <= 7; ++r) sheet->rows[r].outline = 1;
      sheet->right_to_left = rtl;
      book.model = std::make_shared<const model::Workbook>(std::move(wb));
    }
    const Rect panel{{0, 40}, {1000, 640}};
    platform::LambdaApp shell{[&](platform::Context& ctx) { show_grid(*app, ctx, panel); }};
    platform::Harness h(shell, {1000, 700});
    h.frame();
    const GridLayout& g = *grid_view_state(h.ctx()).frame_layout;
    const model::Sheet& sheet = *app->engine.active_book()->model->sheets[0];
    const OutlineButton toggle = toggles(outline_gutter_layout(g, sheet), true).at(0);
    Vec2 p = toggle.rect.center();
    if (rtl) p.x = g.area.min.x + g.area.max.x - p.x;
    h.frame({InputEvent::moved(p), InputEvent::button_event(p, PointerButton::Primary, true),
             InputEvent::button_event(p, PointerButton::Primary, false)});
    ASSERT_FALSE(app->sent_commands.empty());
    EXPECT_EQ(app->sent_commands.back().first, "data.hideDetail");
    EXPECT_EQ(app->sent_commands.back().second, (Json{{"rows", "4:8"}, {"level", 1}}));
    // Enter on the focused grid is no click on the gutter.
    const std::size_t sent = app->sent_commands.size();
    h.frame({InputEvent::key_event(platform::Key::Enter, true), InputEvent::key_event(platform::Key::Enter, false)});
    for (std::size_t i = sent; i < app->sent_commands.size(); ++i)
      EXPECT_NE(app->sent_commands[i].first, "data.hideDetail");
  }
}

}  // namespace
}  // namespace quorvel::ui::grid::outline_gutter_test
