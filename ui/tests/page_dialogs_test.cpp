// The Page Setup and Header & Footer dialogs open with what the active sheet holds, and OK sends the
// form's values: a sheet's header and footer survive an OK the user did not type into.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/print_settings.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_state.hpp"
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
  (void)w.app->dialog->values.set("left", 1.5);
  w.key(platform::Key::Enter);
  const Json sent = w.last_params("pageLayout.margins");
  EXPECT_EQ(sent["left"], 1.5);
  EXPECT_EQ(sent["right"], 0.25);
  EXPECT_FLOAT_EQ(page_print(w).margins[0], 1.5f);
}

}  // namespace quorvel::ui::page_dialogs_test

namespace quorvel::ui::page_dialogs_test {

// The quick rule dialog asks for the inputs of the kind its arguments name; OK (Enter) sends every
// value as the rule, and the real command adds it for the selection.
TEST(QuickRuleDialog, FieldsFollowTheKindAndOkSendsEveryValue) {
  struct Case {
    Json args;
    std::string title;
    std::vector<std::string> labels;  // the rows before "with"
    std::string typed;                // typed into the first field ("" types nothing)
    Json rule;                        // what OK sends
  };
  const std::vector<Case> cases = {
      {Json::object(), "Conditional Formatting", {"Format cells that are (value):"}, "",
       Json{{"operator", nullptr}, {"period", "today"}, {"preset", "lightRedFillDarkRedText"}, {"type", "cellIs"}}},
      {Json{{"type", "cellIs"}, {"operator", "greater"}, {"title", "Greater Than\xE2\x80\xA6"}}, "Greater Than\xE2\x80\xA6",
       {"Format cells that are (value):"}, "5",
       Json{{"operator", "greater"}, {"period", "today"}, {"preset", "lightRedFillDarkRedText"}, {"type", "cellIs"}, {"value", "5"}}},
      {Json{{"type", "cellIs"}, {"operator", "between"}, {"title", "Between\xE2\x80\xA6"}}, "Between\xE2\x80\xA6",
       {"Format cells that are (value):", "and:"}, "1",
       Json{{"operator", "between"}, {"period", "today"}, {"preset", "lightRedFillDarkRedText"}, {"type", "cellIs"}, {"value", "1"}}},
      {Json{{"type", "containsText"}, {"title", "Text that Contains"}}, "Text that Contains", {"Format cells that contain the text:"}, "ab",
       Json{{"operator", nullptr}, {"period", "today"}, {"preset", "lightRedFillDarkRedText"}, {"text", "ab"}, {"type", "containsText"}}},
      {Json{{"type", "timePeriod"}, {"title", "A Date Occurring"}}, "A Date Occurring",
       {"Format cells that contain a date occurring:"}, "",
       Json{{"operator", nullptr}, {"period", "today"}, {"preset", "lightRedFillDarkRedText"}, {"type", "timePeriod"}}},
      {Json{{"type", "expression"}, {"title", "New Formatting Rule"}}, "New Formatting Rule",
       {"Format values where this formula is true:"}, "=A1>2",
       Json{{"formula", "=A1>2"}, {"operator", nullptr}, {"period", "today"}, {"preset", "lightRedFillDarkRedText"}, {"type", "expression"}}},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    ASSERT_TRUE(run_ui_command(*w.app, "selection.set", Json{{"range", "A1:A3"}}));
    w.open("cfQuick", c.args);
    ASSERT_EQ(w.name(), "cfQuick") << c.args.dump();
    EXPECT_EQ(w.app->dialog->title, c.title);
    std::vector<std::string> labels;
    for (const FormField& f : w.app->dialog->fields) labels.push_back(f.label);
    ASSERT_EQ(labels.size(), c.labels.size() + 1) << c.args.dump();
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.end() - 1), c.labels) << c.args.dump();
    EXPECT_EQ(labels.back(), "with");
    EXPECT_TRUE(w.node("radio", "Light Red Fill with Dark Red Text")) << c.args.dump();
    if (!c.typed.empty()) {
      ASSERT_NE(w.focused(), nullptr);
      w.type(c.typed);
    }
    // Enter is OK, except in the four-line text box, where Ctrl+Enter is.
    platform::Modifiers m;
    if (c.rule.contains("text")) m = platform::Modifiers{.ctrl = true, .command = true};
    w.key(platform::Key::Enter, m);
    EXPECT_EQ(w.name(), "") << c.args.dump() << " " << w.message();
    EXPECT_EQ(w.last_params("home.conditionalFormat"), (Json{{"rule", c.rule}})) << c.args.dump();
    const engine::OpenWorkbook& b = *w.app->engine.active_book();
    EXPECT_EQ(b.model->sheets[0]->cond_formats.size(), 1u) << c.args.dump() << " " << w.message();
  }
}

TEST(QuickRuleDialog, APeriodAndAPresetArePickedFromTheKeyboardAndCancelSendsNothing) {
  DialogWindow w;
  w.open("cfQuick", Json{{"type", "timePeriod"}, {"title", "A Date Occurring"}});
  ASSERT_EQ(w.name(), "cfQuick");
  ASSERT_TRUE(w.click("radio", "Last week"));
  ASSERT_TRUE(w.click("radio", "Red Border"));
  EXPECT_EQ(w.values()["period"], "lastWeek");
  EXPECT_EQ(w.values()["preset"], "redBorder");
  w.key(platform::Key::Escape);
  EXPECT_EQ(w.name(), "");
  EXPECT_FALSE(w.was_sent("home.conditionalFormat"));
}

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

namespace quorvel::ui::page_dialogs_test {

// A deferred chooser's picture: exactly 16 MiB is taken as bytes, one byte more is refused in a box
// and the earlier choice stays.
TEST(InsertPictureDialog, ADeliveredPictureOf16MiBPassesAndOneByteMoreIsRefused) {
  std::shared_ptr<PendingPicture> slot;
  HostServices host;
  host.request_picture = [&](std::shared_ptr<PendingPicture> s) { slot = std::move(s); };
  DialogWindow w(std::move(host));
  w.open("insertPicture");
  ASSERT_EQ(w.name(), "insertPicture");
  EXPECT_TRUE(w.node("label", "No picture selected"));
  EXPECT_FALSE(w.node("label", "Picture file path (PNG or JPEG):"));  // no path field with a deferred chooser
  struct Case {
    std::size_t bytes;
    bool taken;
  };
  for (const Case& c : {Case{16'777'216, true}, Case{16'777'217, false}}) {
    w.app->message_box.reset();
    ASSERT_TRUE(w.click("button", "Browse\xE2\x80\xA6"));
    ASSERT_TRUE(slot);
    {
      std::lock_guard<std::mutex> g(slot->lock);
      slot->entries.push_back({c.taken ? "big.png" : "bigger.png", std::vector<std::uint8_t>(c.bytes, 0x89)});
    }
    w.frame();
    w.frame();
    ASSERT_EQ(w.name(), "insertPicture") << c.bytes;
    // The earlier choice stays when the second is refused.
    EXPECT_EQ(w.values()["alt"], "big.png") << c.bytes;
    EXPECT_TRUE(w.values().contains("base64")) << c.bytes;
    EXPECT_FALSE(w.values().contains("path")) << c.bytes;
    if (c.taken) {
      EXPECT_FALSE(w.app->message_box);
      EXPECT_EQ(w.values()["base64"].get_ref<const std::string&>().size(), (16'777'216 + 2) / 3 * 4);
    } else {
      ASSERT_TRUE(w.app->message_box);
      EXPECT_EQ(w.app->message_box->title, w.app->dialog->title);
      EXPECT_EQ(w.app->message_box->text, "Choose a PNG or JPEG no larger than 16 MB.");
    }
  }
}

}  // namespace quorvel::ui::page_dialogs_test

namespace quorvel::ui::page_dialogs_test {

TEST(ZoomDialog, OpensWithTheSheetsZoomAndAPresetSetsTheCustomValue) {
  DialogWindow w;
  ASSERT_TRUE(run_ui_command(*w.app, "view.zoom", Json{{"percent", 85}}));
  w.open("zoom");
  ASSERT_EQ(w.name(), "zoom");
  EXPECT_EQ(w.values(), (Json{{"percent", 85}}));  // no preset chosen
  ASSERT_TRUE(w.click("radio", "50%"));
  EXPECT_EQ(w.values()["preset"], "50");
  EXPECT_EQ(w.values()["percent"], 50);
  (void)w.app->dialog->values.set("percent", 60);
  w.key(platform::Key::Enter);
  EXPECT_EQ(w.last_params("view.zoom"), (Json{{"percent", 60}, {"preset", "50"}}));
  const engine::OpenWorkbook& b = *w.app->engine.active_book();
  EXPECT_EQ(b.model->sheets[b.model->active_sheet]->zoom, 60);
}

TEST(InsertLinkDialog, OpensOnHttpsAndSendsOnlyWhatWasTyped) {
  DialogWindow w;
  w.open("insertLink");
  ASSERT_EQ(w.name(), "insertLink");
  EXPECT_EQ(w.values(), (Json{{"target", "https://"}}));
  (void)w.app->dialog->values.set("target", "https://example.test/");
  ASSERT_TRUE(w.click("button", "   OK   "));  // Enter in the four-line Display box is a new line
  EXPECT_EQ(w.last_params("insert.link"), (Json{{"target", "https://example.test/"}})) << w.message();
}

}  // namespace quorvel::ui::page_dialogs_test
