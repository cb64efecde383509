// Every dialog opened as a user opens it, with nothing typed: the parameters its OK would send, byte
// for byte (keys in byte order, whole numbers as integers), against the list written down here.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog_host.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::dialog_defaults_test {
namespace {

using test_support::DialogWindow;

// A short list and a number, the active cell in the list.
void user_sheet(DialogWindow& w) {
  // Fills A1:B3 as a table of a header row (Item, Qty) over two data rows, then makes B2 the
  // active cell. The expected parameters depend on this: "at" of insertPicture is B2, defineName
  // refers to =Sheet1!$B$2, and sort proposes column B with a header. The results are discarded,
  // so a refused command shows up only as differing parameters later on.
  for (const auto& [a1, input] : {std::pair{"A1", "Item"}, std::pair{"B1", "Qty"}, std::pair{"A2", "a"}, std::pair{"B2", "1"},
                                  std::pair{"A3", "b"}, std::pair{"B3", "2.5"}})
    (void)run_ui_command(*w.app, "cell.set", Json{{"cell", a1}, {"input", input}});
  (void)run_ui_command(*w.app, "edit.goTo", Json{{"reference", "B2"}});
}

// Dialog name → the parameters of OK as dumped; "-" for a name that opens no dialog of its own.
const std::map<std::string, std::string, std::less<>> EXPECTED = {
    {"start", R"({})"},
    {"saveCopy", R"({"format":null})"},
    {"openPassword", R"({"password":""})"},
    {"saveChanges", R"({})"},
    {"saveConflict", R"({})"},
    {"pageSetup", R"({"bottom":0.75,"footer":0.3,"header":0.3,"left":0.7,"right":0.7,"top":0.75})"},
    {"headerFooter", R"({"footer":"&CPage &P of &N","header":""})"},
    {"statistics", R"({})"},
    {"find", R"({"what":"","with":"","within":"sheet"})"},
    {"goTo", R"({"reference":""})"},
    {"goToSpecial", R"({"kind":"blanks"})"},
    {"pasteSpecial", R"({"operation":"none","what":"all"})"},
    {"series", R"({"dateUnit":"day","direction":"columns","step":1,"type":"linear"})"},
    {"commandSearch", R"({})"},
    {"formatCells", R"({"style":{"align":{"h":"General","indent":0,"rotation":0,"shrink":false,"v":"Bottom","wrap":false},"borders":{"bottom":{"color":"Auto","style":"None"},"diag_down":{"color":"Auto","style":"None"},"diag_up":{"color":"Auto","style":"None"},"left":{"color":"Auto","style":"None"},"right":{"color":"Auto","style":"None"},"top":{"color":"Auto","style":"None"}},"fill":{"bg":"Auto","fg":"Auto","pattern":"None"},"font":{"bold":false,"color":"Auto","italic":false,"name":"Calibri","size":11.0,"strike":false,"underline":"None","vert":"Baseline"},"num_fmt":"General","protection":{"hidden":false,"locked":true}}})"},
    {"rowHeight", R"({"height":20.0})"},
    {"columnWidth", R"({"chars":8.43})"},
    {"defaultWidth", R"({"width":64})"},
    {"cfQuick", R"({"rule":{"operator":null,"period":"today","preset":"lightRedFillDarkRedText","type":"cellIs"}})"},
    {"manageRules", R"({})"},
    {"newCellStyle", R"({"name":"Style 1"})"},
    {"insertCells", R"({"shift":"down"})"},
    {"insertPaste", R"({"shift":"down"})"},
    {"deleteCells", R"({"shift":"up"})"},
    {"moveSheet", R"({"copy":false,"to":0})"},
    {"renameSheet", R"({"name":"Sheet1"})"},
    {"unhideSheet", R"({"sheet":""})"},
    {"insertLink", R"({"target":"https://"})"},
    {"insertPicture", R"({"at":"B2","path":"","placement":"overCells"})"},
    {"sparkline", R"({"location":"B2","range":"B2","type":null})"},
    {"evaluateFormula", R"({})"},
    {"errorChecking", R"({})"},
    {"recommendedCharts", R"({"subtype":"","type":"column"})"},
    {"chartTitle", R"({})"},
    {"selectData", R"(-)"},
    {"sort", R"({"header":true,"levels":[{"by":"values","column":"B","order":"asc"}]})"},
    {"sortWarning", R"({"column":"B","extent":"expand","region":"B2","selection":"B2","then":"data.sortAscending"})"},
    {"subtotal", R"({"function":"sum","groupBy":"A"})"},
    {"textToColumns", R"({"comma":true,"delimiters":["\t",","],"destination":"B2","tab":true})"},
    {"removeDuplicates", R"({"header":true})"},
    {"dataValidation", R"({"dropdown":true,"errorStyle":"stop","ignoreBlank":true,"type":"list"})"},
    {"goalSeek", R"({"changing":"","set":"B2","to":"0"})"},
    {"solver", R"({"constraints":[],"goal":"max","method":"grg","newOp":"<=","nonNegative":true,"objective":"B2","value":"0","variables":""})"},
    {"solverResults", R"({})"},
    {"forecastSheet", R"({"aggregate":"average","chart":"line","confidence":"95","confidenceInterval":true,"fillMissing":"interpolate","seasonality":"auto"})"},
    {"analysisToolPak", R"({"pick":"","tool":""})"},
    {"pivotCalculatedField", R"({"formula":null,"name":null,"pivot":null})"},
    {"dataTable", R"({})"},
    {"advancedFilter", R"({"unique":false})"},
    {"scenarioManager", R"({})"},
    {"scenarioAdd", R"({"changing":"B2","comment":"","name":"","replace":false})"},
    {"scenarioSummary", R"({"resultCells":"B2"})"},
    {"accessibility", R"({})"},
    {"about", R"({})"},
    {"zoom", R"({"percent":100})"},
    {"protectSheet", R"({})"},
    {"unprotectSheet", R"({})"},
    {"protectWorkbook", R"({"on":true})"},
    {"unprotectWorkbook", R"({"on":false})"},
    {"allowEditRanges", R"({"action":"add","range":"B2"})"},
    {"defineName", R"({"refersTo":"=Sheet1!$B$2"})"},
    {"nameManager", R"({})"},
    {"insertFunction", R"({})"},
    {"spelling", R"({})"},
    {"macros", R"({})"},
    {"scriptRun", R"({})"},
    {"journal", R"({})"},
    {"agents", R"({})"},
    {"pickList", R"({})"},
    {"comment", R"({"text":""})"},
    {"openLink", R"({"url":""})"},
};

// Checks the dialog table and EXPECTED against each other in both directions: a row without an
// entry is gathered in missing, and an entry that no row reaches leaves compared short of the
// list's size. Mismatches are non-fatal, so one run reports all the dialogs that differ.
TEST(DialogDefaults, OkParametersOfEveryDialogOpenedWithItsDefaults) {
  std::string missing;
  std::size_t compared = 0;
  for (const DialogRow& row : dialog_rows()) {
    if (row.open) continue;  // acts elsewhere: a file picker, a pane, the File view
    // A new window for each row, so that values, an open dialog or a moved active cell left by one
    // row cannot change the defaults of the next.
    DialogWindow w;
    // The sheet has to be filled before the dialog opens, since several defaults are taken from
    // the cells and the selection at that moment.
    user_sheet(w);
    w.open(std::string(row.name));
    // The dialog is tested first because it is dereferenced after. The name must match too: if
    // nothing opened, or another dialog came up instead, the result is "-", as listed for
    // selectData. The dumped text is compared rather than the Json values, because Json holds 20
    // and 20.0 equal while their texts differ, as in rowHeight's 20.0 against defaultWidth's 64.
    const std::string got = w.app->dialog && w.name() == row.name ? dialog_ok_params(*w.app->dialog).dump() : "-";
    // The map's transparent std::less<> lets the row's name be looked up as it is, without a
    // std::string made for it.
    const auto it = EXPECTED.find(row.name);
    if (it == EXPECTED.end()) {
      // Written in the syntax of EXPECTED, so the failure message can be pasted there once the
      // values are checked; zoom would give {"zoom", R"({"percent":100})"}, on a line of its own.
      missing += "    {\"" + std::string(row.name) + "\", R\"(" + got + ")\"},\n";
      continue;
    }
    // Counts rows that have an entry, whether or not the parameters match.
    ++compared;
    EXPECT_EQ(got, it->second) << row.name;
  }
  EXPECT_TRUE(missing.empty()) << "dialogs not in the list:\n" << missing;
  // Fails for a stale entry: one whose dialog has left the table, or whose row now has an open
  // function and is skipped above.
  EXPECT_EQ(compared, EXPECTED.size());
}

}  // namespace
}  // namespace quorvel::ui::dialog_defaults_test
