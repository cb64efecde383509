// Header and footer editing in the whole window: the Insert tab's Header & Footer opens the editor on
// the first page, the Header & Footer tab's drop-downs store a preset under the edited page's key,
// and the section being edited lies where its text prints (left, centred, right).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/ribbon.hpp"

namespace quorvel::ui::menus::header_footer_window_test {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Rect;
using platform::Vec2;

struct HfWindow {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<platform::AccessNode> nodes;
  std::vector<std::pair<std::string, Rect>> texts;
  double now = 1'000'000;

  HfWindow() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->clock = [this] { return now; };
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1600, 900});
    for (int i = 0; i < 4; ++i) frame();
    app->record_commands = true;
  }
  void frame(std::vector<InputEvent> events = {}, double advance_ms = 16) {
    for (int i = 0; i < 6; ++i) {
      now += advance_ms;
      const platform::HarnessFrame out = h->frame(i == 0 ? std::move(events) : std::vector<InputEvent>{}, advance_ms);
      nodes.assign(out.accessibility.begin(), out.accessibility.end());
      texts.clear();
      for (const platform::Shape& s : out.shapes.shapes())
        if (s.kind == platform::ShapeKind::Text && s.galley) texts.emplace_back(s.galley->text, s.rect);
      if (!nodes.empty()) return;
    }
  }
  bool run(std::string_view id, Json params = Json::object()) { return bool(execute_command(*app, id, std::move(params))); }
  const platform::AccessNode* node(std::string_view label, std::string_view kind = {}) const {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      if (it->label == label && (kind.empty() || it->kind == kind)) return &*it;
    return nullptr;
  }
  bool click(std::string_view label, std::string_view kind = {}) {
    const platform::AccessNode* n = node(label, kind);
    if (!n) return false;
    const Vec2 p = n->rect.center();
    frame({}, 1000);
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, PointerButton::Primary, true), InputEvent::button_event(p, PointerButton::Primary, false)});
    frame();
    return true;
  }
  std::optional<Rect> text(std::string_view t) const {
    for (const auto& [s, r] : texts)
      if (s == t) return r;
    return std::nullopt;
  }
  const model::Sheet& sheet() { return *app->engine.active_book()->model->sheets[0]; }
  // The page header of the first page, opened as the Insert tab's Header & Footer opens it.
  void open_header() {
    app->ui_state.ribbon_tab = "Insert";
    frame();
    ASSERT_TRUE(click("Header &\nFooter"));
    frame();
    ASSERT_TRUE(app->header_footer_edit) << "the editor did not open";
  }
};

TEST(HeaderFooterWindow, InsertHeaderAndFooterOpensTheFirstPageHeaderAndTheTab) {
  HfWindow w;
  w.app->ui_state.ribbon_tab = "Review";
  w.frame();
  w.open_header();
  EXPECT_EQ(w.sheet().view, model::SheetView::pageLayout);
  const HeaderFooterEdit& e = *w.app->header_footer_edit;
  EXPECT_FALSE(e.footer);
  EXPECT_EQ(e.section, 1);
  EXPECT_EQ(e.page_row, 0u);
  EXPECT_EQ(e.page_col, 0u);
  EXPECT_EQ(w.app->ui_state.ribbon_tab, "Header & Footer");
  EXPECT_TRUE(w.node("Header & Footer", "tab"));
  // The editor has the keyboard: typed text lands in the centre section.
  w.frame({InputEvent::text_event("Page ")});
  w.frame();
  EXPECT_FALSE(w.app->cell_editor);
  EXPECT_EQ(w.app->header_footer_edit->sections[1], "Page ");
  ASSERT_TRUE(w.click("Page\nNumber"));
  EXPECT_EQ(w.app->header_footer_edit->sections[1], "Page &[Page]");
  // After the button, the keyboard is the editor's again, its cursor after the code.
  w.frame({InputEvent::text_event(" of ")});
  w.frame();
  EXPECT_EQ(w.app->header_footer_edit->sections[1], "Page &[Page] of ");
  EXPECT_FALSE(w.app->cell_editor);
  // Escape drops the edit and the ribbon goes back to the tab it came from (Insert).
  w.frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
  w.frame();
  EXPECT_FALSE(w.app->header_footer_edit);
  EXPECT_EQ(w.app->ui_state.ribbon_tab, "Insert");
  EXPECT_FALSE(w.node("Header & Footer", "tab"));
  EXPECT_EQ(w.sheet().print.header, "");
}

TEST(HeaderFooterWindow, ThePresetDropDownsStoreUnderTheEditedPagesKey) {
  struct Case {
    std::string_view button, row;
    bool different_first;
    std::string_view key, code;
  };
  const Case cases[] = {
      {"Header", "Page 1", false, "header", "&CPage &P"},
      {"Footer", "Page 1 of ?", false, "footer", "&CPage &P of &N"},
      {"Header", "Sheet1", false, "header", "&C&A"},
      {"Footer", "Sheet1, Page 1", false, "footer", "&C&A, Page &P"},
      {"Header", "(none)", false, "header", ""},
      // Page 1 with a first page of its own: the first page's text.
      {"Header", "Page 1", true, "firstHeader", "&CPage &P"},
  };
  for (const Case& c : cases) {
    HfWindow w;
    if (c.different_first) ASSERT_TRUE(w.run("pageLayout.headerFooter", Json{{"sheet", 0}, {"differentFirst", true}}));
    w.open_header();
    w.frame({InputEvent::text_event("typed")});
    w.app->sent_commands.clear();
    ASSERT_TRUE(w.click(c.button)) << c.button;
    ASSERT_TRUE(w.click(c.row, "menu_item")) << c.button << ": no row " << c.row;
    ASSERT_EQ(w.app->sent_commands.size(), 1u) << c.row;
    EXPECT_EQ(w.app->sent_commands[0].first, "pageLayout.headerFooter");
    Json want = Json::object();
    want["sheet"] = 0;
    want[std::string(c.key)] = std::string(c.code);
    EXPECT_EQ(w.app->sent_commands[0].second, want) << c.row;
    // The edit ended first, its typed text dropped; the tab went back.
    EXPECT_FALSE(w.app->header_footer_edit) << c.row;
    EXPECT_EQ(w.app->ui_state.ribbon_tab, "Insert") << c.row;
  }
}

TEST(HeaderFooterWindow, TheEditedSectionLiesWhereItsTextPrints) {
  HfWindow w;
  ASSERT_TRUE(w.run("pageLayout.headerFooter", Json{{"sheet", 0}, {"header", "&LLeft&CMiddle&RRight"}}));
  w.open_header();
  // Each section in turn: the field's text stands at the field's left, centre or right; the other
  // two stay in their boxes, in order across the band.
  for (std::uint8_t section : {std::uint8_t(2), std::uint8_t(0), std::uint8_t(1)}) {
    ASSERT_TRUE(page_layout::start_header_footer_edit(*w.app, 0, w.sheet(), 0, 0, section, false));
    w.frame();
    w.frame();
    const platform::AccessNode* field = w.node(section == 0 ? "Left" : section == 1 ? "Middle" : "Right", "text_field");
    ASSERT_TRUE(field) << int(section);
    const std::optional<Rect> left = w.text("Left"), middle = w.text("Middle"), right = w.text("Right");
    ASSERT_TRUE(left && middle && right) << int(section);
    EXPECT_LT(left->max.x, middle->min.x);
    EXPECT_LT(middle->max.x, right->min.x);
    const Rect own = section == 0 ? *left : section == 1 ? *middle : *right;
    const Rect f = field->rect;
    if (section == 0) EXPECT_NEAR(own.min.x, f.min.x + 4, 1.5f);
    if (section == 1) EXPECT_NEAR(own.center().x, f.center().x, 1.5f);
    if (section == 2) EXPECT_NEAR(own.max.x, f.max.x - 4, 1.5f);
  }
}

// The first page's header band: pages at 100 % are 0.8 px a layout unit, 14 units from the cell
// area's corner, 816 wide (Letter), with a top margin of 72; the cell area lies below the ruler and,
// left to right, beside it on the left, right to left on the right.
Vec2 first_header_centre(const HfWindow& w, bool rtl) {
  const Rect g = *w.app->grid_rect;
  const Rect cells = rtl ? Rect{{g.min.x, g.min.y + 18}, {g.max.x - 18, g.max.y}} : Rect{{g.min.x + 18, g.min.y + 18}, g.max};
  const float x = cells.min.x + (14 + 408) * 0.8f, y = cells.min.y + (14 + 36) * 0.8f;
  return {rtl ? cells.min.x + cells.max.x - x : x, y};
}

TEST(PageLayoutWindow, EachPageShowsItsHeadingsInItsMarginsOnTheSideTheSheetRuns) {
  HfWindow w;
  for (int r = 1; r <= 3; ++r) ASSERT_TRUE(w.run("cell.set", Json{{"cell", "A" + std::to_string(r)}, {"input", "Row " + std::to_string(r)}}));
  ASSERT_TRUE(w.run("view.pageLayout"));
  w.frame();
  w.frame();
  const auto heading_near = [&](std::string_view label, const Rect& cell, bool column) -> std::optional<Rect> {
    for (const auto& [t, r] : w.texts)
      if (t == label && (column ? std::abs(r.center().x - cell.center().x) < 30 && r.max.y <= cell.min.y + 1
                                : std::abs(r.center().y - cell.center().y) < 3))
        return r;
    return std::nullopt;
  };
  for (const bool rtl : {false, true}) {
    if (rtl) {
      ASSERT_TRUE(w.run("view.rightToLeft", Json{{"on", true}}));
      w.frame();
      w.frame();
    }
    const std::optional<Rect> row1 = w.text("Row 1");
    ASSERT_TRUE(row1) << rtl;
    const std::optional<Rect> number = heading_near("1", *row1, false);
    ASSERT_TRUE(number) << "no row number beside row 1" << (rtl ? " (right to left)" : "");
    if (rtl) EXPECT_GE(number->min.x, row1->max.x);
    else EXPECT_LE(number->max.x, row1->min.x);
    EXPECT_TRUE(heading_near("A", *row1, true)) << "no column letter above A1" << (rtl ? " (right to left)" : "");
  }
  // Headings off: none on the pages.
  ASSERT_TRUE(w.run("view.headings", Json{{"on", false}}));
  w.frame();
  w.frame();
  const std::optional<Rect> row1 = w.text("Row 1");
  ASSERT_TRUE(row1);
  EXPECT_FALSE(heading_near("1", *row1, false));
}

// The headings' labels are laid out once and kept while the sheet record stays; each is painted in
// the colour of its state (the active cell's row and column highlighted) over the kept layout.
TEST(PageLayoutWindow, HeadingLabelsAreKeptAndPaintedInTheColourOfTheirState) {
  HfWindow w;
  for (int r = 1; r <= 3; ++r) ASSERT_TRUE(w.run("cell.set", Json{{"cell", "A" + std::to_string(r)}, {"input", "Row " + std::to_string(r)}}));
  ASSERT_TRUE(w.run("view.pageLayout"));
  w.frame();
  const grid::PageHeadingLabels& labels = grid::grid_view_state(w.h->ctx()).page_headings;
  const std::uint64_t laid_out = labels.layouts;
  ASSERT_GT(laid_out, 0u);
  const auto label_colour = [&](std::string_view label, std::string_view beside) -> std::optional<platform::Color> {
    const auto frame = w.h->frame({}, 16);
    std::optional<Rect> cell;
    for (const platform::Shape& s : frame.shapes.shapes())
      if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == beside) cell = s.rect;
    if (!cell) return std::nullopt;
    for (const platform::Shape& s : frame.shapes.shapes())
      if (s.kind == platform::ShapeKind::Text && s.galley && s.galley->text == label &&
          std::abs(s.rect.center().y - cell->center().y) < 3 && s.rect.max.x <= cell->min.x)
        return s.fill.a ? s.fill : s.galley->glyphs.at(0).color;
    return std::nullopt;
  };
  const theme::ThemeColors& light = theme::LIGHT_COLORS;
  EXPECT_EQ(label_colour("1", "Row 1"), light.header_highlight_text);  // A1 is active
  EXPECT_EQ(label_colour("2", "Row 2"), light.header_text);
  EXPECT_EQ(labels.layouts, laid_out);
  // Another active cell: the same labels, other colours.
  ASSERT_TRUE(w.run("selection.set", Json{{"cell", "A2"}}));
  EXPECT_EQ(label_colour("2", "Row 2"), light.header_highlight_text);
  EXPECT_EQ(label_colour("1", "Row 1"), light.header_text);
  EXPECT_EQ(labels.layouts, laid_out);
  // An edit makes a new sheet record: the labels are laid out again for it.
  ASSERT_TRUE(w.run("cell.set", Json{{"cell", "B1"}, {"input", "x"}}));
  w.frame();
  EXPECT_GT(labels.layouts, laid_out);
  EXPECT_EQ(labels.sheet, w.app->engine.active_book()->model->sheets[0]);
  // Out of the view, the labels let the record go.
  ASSERT_TRUE(w.run("view.normal"));
  w.frame();
  EXPECT_FALSE(labels.sheet);
  EXPECT_TRUE(labels.rows.empty());
}

TEST(PageLayoutWindow, ARightToLeftSheetsHeaderOpensWhereItShows) {
  for (const bool rtl : {false, true}) {
    HfWindow w;
    ASSERT_TRUE(w.run("cell.set", Json{{"cell", "A1"}, {"input", "x"}}));
    ASSERT_TRUE(w.run("view.pageLayout"));
    if (rtl) ASSERT_TRUE(w.run("view.rightToLeft", Json{{"on", true}}));
    w.frame();
    w.frame();
    const Vec2 at = first_header_centre(w, rtl);
    w.frame({}, 1000);
    w.frame({InputEvent::moved(at)});
    w.frame({InputEvent::button_event(at, PointerButton::Primary, true), InputEvent::button_event(at, PointerButton::Primary, false)});
    w.frame();
    ASSERT_TRUE(w.app->header_footer_edit) << (rtl ? "right to left" : "left to right");
    EXPECT_EQ(w.app->header_footer_edit->page_col, 0u);
    EXPECT_FALSE(w.app->header_footer_edit->footer);
    EXPECT_EQ(w.app->header_footer_edit->section, 1);
    // The editor's field stands over the point clicked.
    const platform::AccessNode* field = w.node("", "text_field");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->rect.expand(4).contains(at)) << (rtl ? "right to left" : "left to right");
    // The vertical ruler is inside the grid, at the side the sheet starts from.
    const Rect g = *w.app->grid_rect;
    bool ruler_label = false;
    for (const auto& [t, r] : w.texts)
      if (t == "1" && r.center().y > g.min.y + 30 && (rtl ? r.min.x >= g.max.x - 18 : r.max.x <= g.min.x + 18)) ruler_label = true;
    EXPECT_TRUE(ruler_label) << "no vertical ruler label at the " << (rtl ? "right" : "left");
  }
}

}  // namespace quorvel::ui::menus::header_footer_window_test
