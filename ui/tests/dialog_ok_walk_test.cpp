// Every dialog opened as a user opens it and confirmed with what it shows: its OK either acts or
// answers in the dialog's own words; no answer names a command's parameter ("missing `range`").
#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::dialog_ok_walk_test {
namespace {

using test_support::DialogWindow;

bool parameter_error(std::string_view text) {
  if (text.find("is not available right now") != std::string_view::npos) return false;
  static const std::regex pattern(R"((^|[^a-z])(missing|invalid|unknown|give) `|invalid parameters|` (must|is not|should) )");
  return std::regex_search(std::string(text), pattern);
}

// A list, its criteria and a data table's frame, the active cell in the list.
void user_sheet(DialogWindow& w) {
  for (const auto& [a1, input] : {std::pair{"A1", "Item"}, std::pair{"B1", "Qty"}, std::pair{"A2", "a"}, std::pair{"B2", "1"},
                                  std::pair{"A3", "b"}, std::pair{"B3", "2"}})
    (void)run_ui_command(*w.app, "cell.set", Json{{"cell", a1}, {"input", input}});
  (void)run_ui_command(*w.app, "edit.goTo", Json{{"reference", "A1"}});
}

TEST(DialogOkWalk, TheNewFormsTellAMissingFieldByItsLabel) {
  struct Case {
    std::string dialog, message;
  };
  const Case cases[] = {
      {"dataTable", "Data Table: \"Table range\" is required."},
      {"advancedFilter", "Advanced Filter: \"Criteria range\" is required."},
      {"scenarioAdd", "Add Scenario: \"Scenario name\" is required."},
  };
  for (const Case& c : cases) {
    DialogWindow w;
    user_sheet(w);
    w.open(c.dialog);
    ASSERT_EQ(w.name(), c.dialog);
    ASSERT_TRUE(w.click("button", "   OK   "));
    EXPECT_EQ(w.message(), c.message);
    EXPECT_EQ(w.name(), c.dialog) << "the form stays with what was typed";
  }
  // A table range given without either input cell names both fields.
  DialogWindow w;
  user_sheet(w);
  w.open("dataTable", Json{{"range", "D1:E3"}});
  ASSERT_TRUE(w.click("button", "   OK   "));
  EXPECT_EQ(w.message(), "Data Table: give \"Row input cell\", \"Column input cell\" or both");
}

TEST(DialogOkWalk, NoDialogsOkAnswersWithAParameterError) {
  std::vector<std::string> faults;
  int confirmed = 0;
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;  // acts elsewhere: a file picker, a pane, the File view
    DialogWindow w;
    user_sheet(w);
    w.open(std::string(row.name));
    if (w.name() != row.name || !w.node("button", "   OK   ")) continue;
    w.click("button", "   OK   ");
    ++confirmed;
    if (w.app->message_box && parameter_error(w.app->message_box->text))
      faults.push_back(std::string(row.name) + ": " + w.message());
  }
  EXPECT_GT(confirmed, 20);
  std::string text;
  for (const std::string& f : faults) text += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << text;
}

}  // namespace
}  // namespace quorvel::ui::dialog_ok_walk_test
