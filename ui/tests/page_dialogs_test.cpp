// The Page Setup and Header & Footer dialogs open with what the active sheet holds, and OK sends the
// form's values: a sheet's header and footer survive an OK the user did not type into.
#include <gtest/gtest.h>

#include "model/print_settings.hpp"
#include "model/workbook.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::page_dialogs_test {

using test_support::DialogWindow;

const model::PrintSettings& page_print(DialogWindow& w) {
  const engine::OpenWorkbook& b = *w.app->engine.active_book();
  return b.model->sheets[b.model->active_sheet]->print;
}

TEST(HeaderFooterDialog, OpensWithTheSheetsTextsAndTheDefaultFooterOnlyWithoutEither) {
  struct Case {
    std::string header, footer;  // stored before the dialog opens
    std::string shown_header, shown_footer;
  };
  for (const Case& c : {Case{"", "", "", "&CPage &P of &N"}, Case{"&LBudget", "", "&LBudget", ""},
                        Case{"", "&RConfidential", "", "&RConfidential"}, Case{"&CTop", "&CBottom", "&CTop", "&CBottom"}}) {
    DialogWindow w;
    if (!c.header.empty() || !c.footer.empty())
      ASSERT_TRUE(run_ui_command(*w.app, "pageLayout.headerFooter", Json{{"header", c.header}, {"footer", c.footer}}));
    w.open("headerFooter");
    ASSERT_EQ(w.name(), "headerFooter");
    EXPECT_EQ(w.values()["header"], c.shown_header) << c.header << "|" << c.footer;
    EXPECT_EQ(w.values()["footer"], c.shown_footer) << c.header << "|" << c.footer;
    // OK untouched: the sheet keeps what it had (or gets the page-number footer when it had nothing).
    w.key(platform::Key::Enter);
    EXPECT_EQ(w.name(), "") << w.message();
    EXPECT_EQ(page_print(w).header, c.shown_header);
    EXPECT_EQ(page_print(w).footer, c.shown_footer);
  }
}

TEST(PageSetupDialog, OpensWithTheSheetsMarginsToFourDecimals) {
  DialogWindow w;
  w.open("pageSetup");
  ASSERT_EQ(w.name(), "pageSetup");
  EXPECT_EQ(w.values()["left"], 0.7);
  EXPECT_EQ(w.values()["top"], 0.75);
  EXPECT_EQ(w.values()["footer"], 0.3);
  w.key(platform::Key::Escape);
  ASSERT_TRUE(run_ui_command(*w.app, "pageLayout.margins", Json{{"preset", "narrow"}}));
  w.open("pageSetup");
  EXPECT_EQ(w.values()["left"], 0.25);
  EXPECT_EQ(w.values()["right"], 0.25);
  // OK sends the six values as they stand.
  w.app->dialog->values["left"] = 1.5;
  w.key(platform::Key::Enter);
  const Json sent = w.last_params("pageLayout.margins");
  EXPECT_EQ(sent["left"], 1.5);
  EXPECT_EQ(sent["right"], 0.25);
  EXPECT_FLOAT_EQ(page_print(w).margins[0], 1.5f);
}

}  // namespace quorvel::ui::page_dialogs_test

namespace quorvel::ui::page_dialogs_test {

// The Rules Manager lists the sheet's rules without running a logged command every frame; its row
// buttons run at once and the next frame shows the change.
TEST(RulesManagerDialog, ListsOncePerRevisionUnloggedAndAgainAfterARowButton) {
  DialogWindow w;
  w.open("manageRules");
  ASSERT_EQ(w.name(), "manageRules");
  bool empty_text = false;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    empty_text = empty_text || n.label == "There are no conditional formatting rules on this sheet.";
  EXPECT_TRUE(empty_text);
  w.key(platform::Key::Escape);
  ASSERT_TRUE(run_ui_command(*w.app, "home.conditionalFormat", Json{{"range", "A1:A10,C1:C10"}, {"rule", Json{{"type", "blanks"}}}}));
  ASSERT_TRUE(run_ui_command(*w.app, "home.conditionalFormat", Json{{"range", "B1:B3"}, {"rule", Json{{"style", Json{{"font", Json{{"bold", true}}}}}}}}));
  const std::size_t logged = w.journal().size();
  w.app->sent_commands.clear();
  w.open("manageRules");
  for (int i = 0; i < 5; ++i) w.frame();
  EXPECT_EQ(w.journal().size(), logged);  // drawing lists nothing into the log
  EXPECT_FALSE(w.was_sent("home.manageRules"));
  std::vector<std::string> rows;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.label.find("applies to") != std::string::npos) rows.push_back(n.label);
  // The newer rule comes first.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], "1. CellIs  applies to B1:B3");
  EXPECT_EQ(rows[1], "2. Blanks  applies to A1:A10,C1:C10");
  // Delete on the first row: sent with its index, and the next frame lists the other.
  ASSERT_TRUE(w.click("button", "Delete"));
  EXPECT_EQ(w.last_params("home.manageRules"), (Json{{"delete", 0}}));
  w.frame();
  rows.clear();
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.label.find("applies to") != std::string::npos) rows.push_back(n.label);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "1. Blanks  applies to A1:A10,C1:C10");
  EXPECT_EQ(w.name(), "manageRules");
}

}  // namespace quorvel::ui::page_dialogs_test
