// Header and footer editing: variants by page number, opening and applying (nothing for an unchanged
// edit, display codes stored as codes), Escape's drop returning the ribbon tab, elements inserted at
// the cursor, the part switch and the options that reopen the edit.
#include <nlohmann/json.hpp>

#include "ui/page_layout/header_footer_edit.hpp"

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "engine/paper/paper_layout.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::page_layout::header_footer_edit_test {
namespace {

// Runs a real app on a blank book without a window. Command recording is on so that tests can tell
// what an edit sent, and "Insert" is the tab they expect back when an edit closes.
struct HfFixture {
  std::unique_ptr<UiApp> app;
  HfFixture() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->record_commands = true;
    app->ui_state.ribbon_tab = "Insert";
    // Data over two page rows.
    (void)execute_command(*app, "cell.set", engine::Json{{"cell", "A1"}, {"input", "x"}});
    (void)execute_command(*app, "cell.set", engine::Json{{"cell", "A80"}, {"input", "x"}});
    refresh_layout();
  }
  const model::Sheet& sheet() const { return *app->engine.active_book()->model->sheets[0]; }
  // Nothing is painted here, so the layout the view would hold is built straight from the model.
  // It is a snapshot: a test that changes the sheet calls this again to renew it.
  void refresh_layout() {
    app->view_paper_layout = std::make_shared<const engine::PaperLayout>(
        *engine::build_paper_layout(app->engine.active_book()->model->sheets, 0, 0, 0));
    app->view_paper_sheet = 0;
  }
  // Copies in sending order, so back() is the latest command and an empty result means none was
  // sent.
  std::vector<std::pair<std::string, engine::Json>> sent(std::string_view id) const {
    std::vector<std::pair<std::string, engine::Json>> out;
    for (const auto& c : app->sent_commands)
      if (c.first == id) out.push_back(c);
    return out;
  }
  // Sections count from 0 at the left, so the default 1 is the centre one.
  bool open(std::size_t row, std::size_t col, std::uint8_t section = 1, bool footer = false) {
    return start_header_footer_edit(*app, 0, sheet(), row, col, section, footer);
  }
};

TEST(HeaderFooterEdit, VariantsByPageNumber) {
  model::PrintSettings s;
  EXPECT_EQ(header_footer_variant(s, 1), HeaderFooterVariant::Default);
  s.different_first = true;
  EXPECT_EQ(header_footer_variant(s, 1), HeaderFooterVariant::First);
  EXPECT_EQ(header_footer_variant(s, 2), HeaderFooterVariant::Default);
  // With both options on, page 1 keeps the first-page variant, page 2 turns even, and page 3 falls
  // back to the default, which serves the odd pages.
  s.different_odd_even = true;
  EXPECT_EQ(header_footer_variant(s, 2), HeaderFooterVariant::Even);
  EXPECT_EQ(header_footer_variant(s, 3), HeaderFooterVariant::Default);
  EXPECT_EQ(header_footer_key(HeaderFooterVariant::First, false), "firstHeader");
  EXPECT_EQ(header_footer_key(HeaderFooterVariant::Even, true), "evenFooter");
  HfFixture f;
  const engine::PaperLayout& l = *f.app->view_paper_layout;
  // The last print band is inclusive and counts from zero, so 1 means two page rows; without them
  // the numbers below would prove nothing.
  ASSERT_GE(l.print_row_bands.second, 1u);
  EXPECT_EQ(header_footer_page_number(l, 0, 0), 1u);
  EXPECT_EQ(header_footer_page_number(l, 1, 0), 2u);
  EXPECT_EQ(header_footer_page_number(l, 9, 9), 1u);  // outside the data: page 1
  EXPECT_EQ(header_footer_page_count(l), 2u);
}

// Closes an untouched edit in both ways, dropping and applying, and expects the earlier tab back
// each time.
TEST(HeaderFooterEdit, EscapeDropsAndUnchangedEditsSendNothing) {
  HfFixture f;
  ASSERT_TRUE(f.open(0, 0));
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "Header & Footer");
  end_header_footer_edit(*f.app);
  EXPECT_FALSE(f.app->header_footer_edit);
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "Insert");
  ASSERT_TRUE(f.open(0, 0));
  apply_header_footer_edit(*f.app);
  EXPECT_TRUE(f.sent("pageLayout.headerFooter").empty());
  EXPECT_EQ(f.app->ui_state.ribbon_tab, "Insert");
}

TEST(HeaderFooterEdit, ElementsGoInAtTheCursorAndAreStoredAsCodes) {
  HfFixture f;
  ASSERT_TRUE(f.open(0, 0, 1));
  // Refers into the app's own edit, so it is not used once the edit has been applied; later checks
  // go through the app again.
  HeaderFooterEdit& e = *f.app->header_footer_edit;
  e.sections[1] = "Page  of ";
  // Position 5 lies between the two spaces. The inserted text has 7 characters, which puts the
  // cursor at 12, behind it.
  e.cursor = 5;
  insert_header_footer_text(*f.app, "&[Page]");
  EXPECT_EQ(e.sections[1], "Page &[Page] of ");
  EXPECT_EQ(e.cursor, 12u);
  EXPECT_EQ(e.pending_cursor, 12u);
  e.cursor = 1000;  // beyond the end: the end
  insert_header_footer_text(*f.app, "&[Pages]");
  apply_header_footer_edit(*f.app);
  const auto sent = f.sent("pageLayout.headerFooter");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].second["sheet"], 0);
  // The centre section gets the prefix &C, and the bracketed display codes become &P and &N. The
  // next check shows that the command also reached the model.
  EXPECT_EQ(sent[0].second["header"], "&CPage &P of &N");
  EXPECT_EQ(f.sheet().print.header, "&CPage &P of &N");
  // Opening it again shows the display codes.
  ASSERT_TRUE(f.open(0, 0, 1));
  EXPECT_EQ(f.app->header_footer_edit->sections[1], "Page &[Page] of &[Pages]");
  insert_header_footer_text(*f.app, "é");  // characters, not bytes
  // The reopened text has 24 characters with the cursor at its end, so one more makes 25; counting
  // UTF-8 bytes would give 26.
  EXPECT_EQ(f.app->header_footer_edit->cursor, 25u);
}

// The steps build on one another: each open starts from the edit and the print settings the
// previous step left.
TEST(HeaderFooterEdit, SectionsPartsAndOptions) {
  HfFixture f;
  ASSERT_TRUE(f.open(1, 0, 7));  // above 2 counts as 2
  EXPECT_EQ(f.app->header_footer_edit->section, 2);
  ASSERT_TRUE(f.open(1, 0, 0));  // the same band: only the section moves
  EXPECT_EQ(f.app->header_footer_edit->section, 0);
  f.app->header_footer_edit->sections[0] = "Left";
  // Switching stores the pending header before it opens the footer, which the model's "&LLeft"
  // below confirms, and the section stays the same.
  switch_header_footer_part(*f.app, true);
  ASSERT_TRUE(f.app->header_footer_edit);
  EXPECT_TRUE(f.app->header_footer_edit->footer);
  EXPECT_EQ(f.app->header_footer_edit->section, 0);
  EXPECT_EQ(f.sheet().print.header, "&LLeft");
  // Different first page while editing page 1's header: the option is sent and the edit shows the
  // (empty) first-page header.
  ASSERT_TRUE(f.open(0, 0, 1));
  set_header_footer_option(*f.app, "differentFirst", true);
  const auto sent = f.sent("pageLayout.headerFooter");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().second["differentFirst"], true);
  ASSERT_TRUE(f.app->header_footer_edit);
  f.refresh_layout();
  // Goes to another page's footer first: opening the band already being edited would merely move
  // the section, whereas the next line has to open page 1's header anew.
  ASSERT_TRUE(f.open(1, 0, 1, true));
  ASSERT_TRUE(f.open(0, 0, 1));
  EXPECT_EQ(f.app->header_footer_edit->variant, HeaderFooterVariant::First);
  EXPECT_EQ(f.app->header_footer_edit->sections[0], "");
  // The second page is untouched by the first-page option.
  ASSERT_TRUE(f.open(1, 0, 1));
  EXPECT_EQ(f.app->header_footer_edit->variant, HeaderFooterVariant::Default);
  // Without an edit the tab's operations do nothing.
  end_header_footer_edit(*f.app);
  // Earlier steps have already recorded commands, so the count is compared rather than expected to
  // be zero.
  const std::size_t before = f.app->sent_commands.size();
  insert_header_footer_text(*f.app, "&[Page]");
  switch_header_footer_part(*f.app, true);
  set_header_footer_option(*f.app, "differentOddEven", true);
  EXPECT_EQ(f.app->sent_commands.size(), before);
  EXPECT_FALSE(f.app->header_footer_edit);
}

}  // namespace
}  // namespace quorvel::ui::page_layout::header_footer_edit_test
