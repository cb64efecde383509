// The Formulas and Review tabs through the real window under the tests' Xvfb, with real X events, as
// a user works them: Rate defined in New Name by its key tips (Alt, M, M; a name it refuses first,
// "1A", in a box answered by Enter), edited in the Name Manager (Alt, M, N; Edit… clicked) and put
// into B1 from the Use in Formula drop-down by the arrows and Enter; =SUM( from the Formula Builder
// (Alt, M, F; the search typed, Enter) finished in the editor; the sheet protected with a password by
// a click on Protect Sheet and saved (openpyxl reads the protection), a wrong password refused in a
// box, then the right one; "teh" changed to "the" by Change All in Spelling (Alt, R, S); manual
// calculation picked in its drop-down by the arrows and Enter; a New Name cancelled by Escape. Then
// the window manager's close with the changes pending, and Save: openpyxl reads the name, the
// formulas, the words, the protection lifted and the calculation mode. The screenshots of every tab,
// drop-down, dialog and box, light and dark, are kept beside the program.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/quorvel/tests/x11_window_driver.hpp"
#include "apps/quorvel/tests/xvfb.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_formulas_review_test {
namespace {

using testing_x11::click_at;
using testing_x11::read_file;
using testing_x11::run_child;
using testing_x11::type_text;

// Places in the 1440 x 900 window.
struct FormulasSpot {
  int x, y;
};
constexpr FormulasSpot FORMULAS_TAB{395, 53}, FORMULAS_REVIEW_TAB{530, 53};
constexpr FormulasSpot FORMULAS_EDIT_NAME{577, 398}, FORMULAS_USE_IN_FORMULA{767, 112}, FORMULAS_CALCULATION{1275, 114};
constexpr FormulasSpot FORMULAS_CELL_B1{104, 221};
constexpr FormulasSpot FORMULAS_PROTECT_SHEET{617, 109}, FORMULAS_FIRST_SUGGESTION{560, 463}, FORMULAS_CHANGE_ALL{672, 666};

class FormulasReviewWindow : public testing_x11::ThemedWindow {
 protected:
  void SetUp() override {
    testing_x11::display();
    dir_ = testing_x11::make_work_dir("formulas_review");
    book_ = testing_x11::copy_book("tests/fixtures/formulas_fixture.xlsx", dir_);
    shots_ = "formulas";
    start_themed("C.UTF-8");
  }
  void click(FormulasSpot at) { click_at(window_, at.x, at.y); }
  // After a pause for the frames of the last key (a loaded machine draws late).
  // Time for the last key's frames first.
  void screenshot(const std::string& name) {
    testing_x11::settle(1200);
    ThemedWindow::screenshot(name);
  }
  // The saved book as openpyxl reads it: the names, B1, B2, A5, A6, the sheet's protection and the
  // calculation mode.
  std::string read_book() {
    const auto r = run_child({"/usr/bin/python3", "-c",
                              "import openpyxl, sys\n"
                              "wb = openpyxl.load_workbook(sys.argv[1])\n"
                              "ws = wb.active\n"
                              "listed = getattr(wb.defined_names, 'definedName', None)\n"
                              "names = sorted((d.name, d.attr_text) for d in listed) if listed is not None else \\\n"
                              "    sorted((n, wb.defined_names[n].attr_text) for n in wb.defined_names)\n"
                              "guard = ws.protection\n"
                              "print('names', names)\n"
                              "print('cells', ws['B1'].value, ws['B2'].value, ws['A5'].value, '/', ws['A6'].value)\n"
                              "print('protected', bool(guard.sheet), bool(guard.password or guard.hashValue))\n"
                              "print('calculation', wb.calculation.calcMode)\n",
                              book_.string()});
    return r.out + r.err;
  }

};

TEST_P(FormulasReviewWindow, NamesFormulasProtectionAndSpellingByKeysAndClicksThenSavedOnClose) {
  // New Name by its key tips: "1A" is refused in a box over the dialog, which keeps it; then Rate.
  keys({"alt", "m"});
  screenshot("formulas_keytips");
  keys({"m"});
  screenshot("new_name");
  type_text("1A");
  keys({"Return"});
  screenshot("new_name_refused");
  keys({"Return", "ctrl+a"});
  type_text("Rate");
  keys({"Tab", "Tab", "Tab", "ctrl+a"});
  type_text("=0.05");
  keys({"Return"});
  // The Name Manager by its key tips; Edit… clicked; Refers to changed.
  keys({"alt", "m", "n"});
  screenshot("name_manager");
  click(FORMULAS_EDIT_NAME);
  keys({"Tab", "Tab", "Tab", "ctrl+a"});
  type_text("=0.07");
  screenshot("edit_name");
  keys({"Return"});
  screenshot("name_manager_after_edit");
  keys({"Escape"});
  // Use in Formula in B1: its drop-down by a click, its row by the arrows and Enter; Enter commits.
  click(FORMULAS_CELL_B1);
  click(FORMULAS_USE_IN_FORMULA);
  keys({"Down"});
  screenshot("use_in_formula_menu");
  keys({"Return"});
  screenshot("use_in_formula_editor");
  keys({"Return"});
  // B2: the Formula Builder takes the search as it opens; Enter puts =SUM( into the editor.
  keys({"alt", "m", "f"});
  type_text("adds all");
  screenshot("formula_builder");
  keys({"Return"});
  type_text("1,2)");
  keys({"Return"});

  // Protect Sheet by a click, with a password; the saved book is protected.
  click(FORMULAS_REVIEW_TAB);
  screenshot("review_tab");
  click(FORMULAS_PROTECT_SHEET);
  screenshot("protect_sheet");
  type_text("pw");
  keys({"Return"});
  const auto before = fs::last_write_time(book_);
  keys({"ctrl+s"});
  testing_x11::wait_written(book_, before, dir_ / "stderr.log");
  EXPECT_NE(read_book().find("protected True True\n"), std::string::npos) << read_book();
  // Unprotect: a wrong password is refused in a box drawn over the dialog; then the right one.
  click(FORMULAS_PROTECT_SHEET);
  screenshot("unprotect_sheet");
  type_text("bad");
  keys({"Return"});
  screenshot("unprotect_refused");
  keys({"Return", "ctrl+a"});
  type_text("pw");
  keys({"Return"});

  // Spelling by its key tips: the first suggestion, the, picked; Change All; Enter closes the end.
  keys({"alt", "r"});
  screenshot("review_keytips");
  keys({"s"});
  screenshot("spelling");
  click(FORMULAS_FIRST_SUGGESTION);
  screenshot("spelling_pick");
  click(FORMULAS_CHANGE_ALL);
  screenshot("spelling_done");
  keys({"Return"});

  // Manual calculation: the drop-down by a click, the third row by the arrows, Enter.
  click(FORMULAS_TAB);
  click(FORMULAS_CALCULATION);
  keys({"Down", "Down", "Down"});
  screenshot("calculation_menu");
  keys({"Return"});
  // A New Name cancelled by Escape leaves no name.
  keys({"alt", "m", "m"});
  type_text("Gone");
  keys({"Escape"});
  screenshot("new_name_cancelled");

  // The window manager's close with the changes pending asks; Save (the default) writes and ends.
  ASSERT_FALSE(testing_x11::find_window("^book.xlsx - Edited - Ombrisk Dozev$", 30).empty());
  ask_to_close("close_question");
  save_on_close();
  EXPECT_EQ(read_book(),
            "names [('Rate', '0.07')]\n"
            "cells =Rate =SUM(1,2) the end / the cat\n"
            "protected False False\n"
            "calculation manual\n");
}

INSTANTIATE_TEST_SUITE_P(Themes, FormulasReviewWindow, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace quorvel::app::x11_formulas_review_test
