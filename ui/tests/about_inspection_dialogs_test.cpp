// The About dialog and the inspection dialogs in the headless harness: the tabs and their texts,
// the contributors' order on a made-up table, and the reports as the inspection commands give them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/dialogs/about_dialogs.hpp"
#include "ui/dialogs/inspection_dialogs.hpp"
#include "ui/error_display.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::about_inspection_dialogs_test {
namespace {

using test_support::DialogWindow;

const platform::AccessNode* label_starting(DialogWindow& w, std::string_view start) {
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "label" && n.label.starts_with(start)) return &n;
  return nullptr;
}

TEST(About, ThreeTabsTheProductTextsAndNoCreditsBuiltIn) {
  DialogWindow w;
  w.open("about", Json{{"tab", "models"}});  // only the exact word chooses a tab
  EXPECT_EQ(w.app->dialog->tab, "About");
  for (const char* tab : {"About", "Contributors", "Models"}) EXPECT_NE(w.node("selectable", tab), nullptr) << tab;
  EXPECT_TRUE(w.node("selectable", "About")->selected);
  for (const char* text : {"Ombrisk", "Based on the Quorvel open-source project.", "Version 0.9.6"})
    EXPECT_NE(w.node("label", text), nullptr) << text;
  const platform::AccessNode* description = label_starting(w, "Ombrisk Dozev is a clean-room, open-source spreadsheet");
  ASSERT_NE(description, nullptr);
  EXPECT_TRUE(description->label.ends_with("Part of Sevrano."));
  EXPECT_EQ(w.node("link", "Sevrano"), nullptr);

  ASSERT_TRUE(w.click("selectable", "Contributors"));
  EXPECT_EQ(w.app->dialog->tab, "Contributors");
  EXPECT_NE(w.node("label", "0 contributors \xC2\xB7 0 commits"), nullptr);
  EXPECT_NE(w.node("label", "No contributor data was built into this copy."), nullptr);
  // The sort menu sets the column's own direction; the view outlasts the dialog.
  EXPECT_NE(w.node("combo", "First commit"), nullptr);
  ASSERT_TRUE(w.click("combo", "First commit"));
  ASSERT_TRUE(w.click("menu_item", "Merged PRs"));
  EXPECT_NE(w.node("button", "\xE2\x96\xBC"), nullptr);
  ASSERT_TRUE(w.click("button", "\xE2\x96\xBC"));
  EXPECT_NE(w.node("button", "\xE2\x96\xB2"), nullptr);
  w.key(platform::Key::Escape);
  w.open("about", Json{{"tab", "Contributors"}});
  EXPECT_NE(w.node("combo", "Merged PRs"), nullptr);
  ASSERT_TRUE(w.click("combo", "Merged PRs"));
  ASSERT_TRUE(w.click("menu_item", "First commit"));
  EXPECT_NE(w.node("button", "\xE2\x96\xB2"), nullptr);

  ASSERT_TRUE(w.click("selectable", "Models"));
  for (const char* header : {"Company", "Model", "Version", "Commits", "% of all commits", "Lines +/\xE2\x88\x92"})
    EXPECT_NE(w.node("label", header), nullptr) << header;
}

ContributorRecord person(std::string user, std::optional<std::string> display, std::uint64_t commits, std::string first) {
  ContributorRecord r;
  r.user_name = std::move(user);
  r.display_name = std::move(display);
  r.commits = commits;
  r.first_commit = std::move(first);
  return r;
}

TEST(About, ContributorsSortByColumnThenShownNameThenUserName) {
  const std::vector<ContributorRecord> table = {
      person("zed", "Anna", 5, "2024-03-01T10:00:00Z"), person("bob", std::nullopt, 9, ""),
      person("Carl", "carl", 5, "2024-01-05"),         person("al", "Bea", 1, "2024-02-01"),
  };
  const auto order = [&](std::uint8_t column, bool ascending, std::uint8_t name_form) {
    std::vector<std::string> users;
    for (const ContributorRecord* r : sort_credit_records(table, CreditsView{name_form, column, ascending})) users.push_back(r->user_name);
    return users;
  };
  struct Case {
    std::uint8_t column;
    bool ascending;
    std::uint8_t name_form;
    std::vector<std::string> users;
  };
  const Case cases[] = {
      // First commit: no date after every date, in both directions.
      {8, true, 0, {"Carl", "al", "zed", "bob"}},
      {8, false, 0, {"bob", "zed", "al", "Carl"}},
      // Commits descending: the equal fives by shown name ascending (@carl before @zed).
      {2, false, 0, {"bob", "Carl", "zed", "al"}},
      // The same under display names: "Anna" before "carl".
      {2, false, 1, {"bob", "zed", "Carl", "al"}},
      // Names without "@" and lower-cased; bob has no display name and sorts as "bob".
      {0, true, 1, {"zed", "al", "bob", "Carl"}},
      {0, true, 0, {"al", "bob", "Carl", "zed"}},
  };
  for (const Case& c : cases) EXPECT_EQ(order(c.column, c.ascending, c.name_form), c.users) << int(c.column) << c.ascending;
  // Shown names equal after folding: the user name's bytes decide.
  const std::vector<ContributorRecord> twins = {person("b", "Same", 1, ""), person("a", "same", 1, "")};
  EXPECT_EQ(sort_credit_records(twins, CreditsView{1, 2, false})[0]->user_name, "a");
  EXPECT_EQ(credit_percent(37, 148), "25.0%");
  EXPECT_EQ(credit_percent(1, 0), "0.0%");
}

TEST(Inspection, ReportsArePrettyPrintedWithSortedKeysAndAFailureShowsItsReason) {
  const Json nested = Json::parse(R"({"b": {"d": 1, "c": [1, "x"]}, "a": "q\""})");
  EXPECT_EQ(inspection_report_text(nested, ""),
            "{\n  \"a\": \"q\\\"\",\n  \"b\": {\n    \"c\": [\n      1,\n      \"x\"\n    ],\n    \"d\": 1\n  }\n}");
  EXPECT_EQ(inspection_report_text(std::nullopt, "the active cell holds no formula"), "the active cell holds no formula");

  struct Case {
    std::string name, title, command;
  };
  for (const Case& c : std::vector<Case>{{"statistics", "Workbook Statistics", "review.workbookStatistics"},
                                         {"accessibility", "Accessibility", "review.checkAccessibility"},
                                         {"errorChecking", "Error Checking", "formulas.errorChecking"},
                                         {"evaluateFormula", "Evaluate Formula", "formulas.evaluateFormula"}}) {
    DialogWindow w;
    const auto r = run_ui_command(*w.app, "cell.set", Json{{"cell", "A1"}, {"input", "=1/0"}});
    ASSERT_TRUE(r);
    const Outcome direct = run_engine_command(*w.app, c.command, Json::object());
    const std::size_t before = w.sent().size();
    w.open(c.name);
    ASSERT_EQ(w.name(), c.name);
    EXPECT_EQ(w.app->dialog->title, c.title);
    const auto sent = w.sent();
    ASSERT_EQ(sent.size(), before + 2);  // the request, then the report it runs
    EXPECT_EQ(sent[before + 1], (std::pair<std::string, Json>{c.command, Json::object()}));
    const std::string shown = direct ? direct.value().dump(2) : error_display_text(direct.error());
    EXPECT_NE(w.node("label", shown), nullptr) << c.name << "\n" << shown;
    EXPECT_EQ(w.app->dialog->list.has_value(), bool(direct)) << c.name;
  }
  // A report that cannot be made (no formula in the active cell) says why, not "null".
  DialogWindow w;
  const Outcome direct = run_engine_command(*w.app, "formulas.evaluateFormula", Json::object());
  ASSERT_FALSE(direct);
  w.open("evaluateFormula");
  ASSERT_EQ(w.name(), "evaluateFormula");
  EXPECT_FALSE(w.app->dialog->list);
  EXPECT_EQ(w.node("label", "null"), nullptr);
  EXPECT_NE(w.node("label", error_display_text(direct.error())), nullptr) << error_display_text(direct.error());
  EXPECT_FALSE(w.app->message_box);
}

}  // namespace
}  // namespace quorvel::ui::about_inspection_dialogs_test
