/*
 * Checks how the file dialogs are prepared and how zenity's answer becomes a path. The first two
 * tests compare plain values: suggested name, filter order and argument list. The FakeZenity tests
 * point the program path at a shell script in a temporary folder, so a pick runs a child process
 * whose output and exit status the test sets and whose arguments it reads back. The last test
 * points that path at a file that does not exist and reads the log from stderr. The path is shared
 * by the whole process, so whoever changes it must put it back.
 */
#include "apps/quorvel/file_dialogs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log.hpp"
#include "core/tests/support/test_files.hpp"

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using core::test_support::read_file;

TEST(SaveDialog, DefaultNameAndFilterOrder) {
  struct Case {
    std::string suggested;
    std::string name;
    std::string first_filter;
  };
  // Only the last extension is replaced: "archive.tar.gz" loses ".gz" and keeps ".tar". A
  // supported extension is matched in any case and written back in lower case, and it also picks
  // the first filter. A leading dot starts no extension, so ".hidden" stays whole. Where no usable
  // file name is left (empty, a trailing slash, bytes that are not UTF-8), the name falls back to
  // Book1.
  const std::vector<Case> cases = {
      {"Report.CSV", "Report.csv", "CSV UTF-8 (.csv)"},
      {"Book1", "Book1.xlsx", "Excel Workbook (.xlsx)"},
      {"notes.txt", "notes.xlsx", "Excel Workbook (.xlsx)"},
      {"archive.tar.gz", "archive.tar.xlsx", "Excel Workbook (.xlsx)"},
      {"", "Book1.xlsx", "Excel Workbook (.xlsx)"},
      {"/home/u/Sales.Pdf", "Sales.pdf", "PDF (.pdf)"},
      {"page.html", "page.html", "Web Page (.html)"},
      {".hidden", ".hidden.xlsx", "Excel Workbook (.xlsx)"},
      {"..", "...xlsx", "Excel Workbook (.xlsx)"},
      {"folder/", "Book1.xlsx", "Excel Workbook (.xlsx)"},
      {"bad\xff.csv", "Book1.xlsx", "Excel Workbook (.xlsx)"},
  };
  for (const Case& c : cases) {
    const SaveChoice choice = save_dialog_choice(c.suggested);
    EXPECT_EQ(choice.default_name, c.name) << c.suggested;
    ASSERT_EQ(choice.filters.size(), 4u);
    EXPECT_EQ(choice.filters[0].name, c.first_filter) << c.suggested;
  }
  // The dialog starts in the folder of the book's own file, else in the home folder.
  struct Start {
    std::string suggested, home, start;
  };
  // The home folder counts only when it is an absolute path: with "" or "relative" the start path
  // is the bare file name.
  const std::vector<Start> starts = {
      {"/data/q/Sales.xlsx", "/home/u", "/data/q/Sales.xlsx"},
      {"/Sales.csv", "/home/u", "/Sales.csv"},
      {"Book1", "/home/u", "/home/u/Book1.xlsx"},
      {"Book1", "/home/u/", "/home/u/Book1.xlsx"},
      {"sub/Book2.xlsx", "/home/u", "/home/u/Book2.xlsx"},  // a relative path is no folder of its own
      {"Book1", "", "Book1.xlsx"},
      {"Book1", "relative", "Book1.xlsx"},
  };
  for (const Start& c : starts) EXPECT_EQ(save_dialog_choice(c.suggested, c.home).start_path(), c.start) << c.suggested;
  // The filter that matches the suggestion moves to the front and the others follow in their usual
  // order, so none is lost or listed twice.
  const SaveChoice csv = save_dialog_choice("a.csv");
  std::vector<std::string> order;
  for (const auto& f : csv.filters) order.push_back(f.name);
  EXPECT_EQ(order, (std::vector<std::string>{"CSV UTF-8 (.csv)", "Excel Workbook (.xlsx)", "Web Page (.html)",
                                             "PDF (.pdf)"}));
}

TEST(ZenityArguments, OneElementPerFilter) {
  // Each pattern is given in lower and upper case because glob matching tells them apart. An empty
  // suggestion adds no --filename argument.
  EXPECT_EQ(zenity_arguments(DialogKind::Open, picture_dialog_filters(), ""),
            (std::vector<std::string>{"--file-selection", "--title=Open",
                                      "--file-filter=Pictures (PNG, JPEG) | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG"}));
  const auto open = zenity_arguments(DialogKind::Open, open_dialog_filters(), "");
  // Two fixed arguments and six filters: index 2 is the first filter, which joins all the
  // spreadsheet types, and index 7 is the last.
  ASSERT_EQ(open.size(), 8u);
  EXPECT_EQ(open[2],
            "--file-filter=Spreadsheets | *.xlsx *.XLSX *.xlsm *.XLSM *.xls *.XLS *.xlsb *.XLSB *.ods *.ODS "
            "*.csv *.CSV *.tsv *.TSV *.txt *.TXT *.json *.JSON");
  EXPECT_EQ(open[7], "--file-filter=CSV | *.csv *.CSV");
  const auto save = zenity_arguments(DialogKind::Save, save_dialog_choice("x.pdf").filters, "x.pdf");
  EXPECT_EQ(std::vector<std::string>(save.begin(), save.begin() + 5),
            (std::vector<std::string>{"--file-selection", "--title=Save As", "--save", "--filename=x.pdf",
                                      "--file-filter=PDF (.pdf) | *.pdf *.PDF"}));
}

// A stand-in for zenity: records its arguments one a line and answers as told by a file.
class FakeZenity : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's final name over the X characters, so the pattern must be a
    // modifiable string.
    std::string pattern = (fs::temp_directory_path() / "quorvel-zenity-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    program_ = dir_ / "zenity";
    // The arguments are saved before the answer is sourced, so they are recorded even when the
    // answer ends the script with `exit`. The temporary stream closes at the end of the statement,
    // which completes the file before it is run.
    std::ofstream(program_) << "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                               ". \"$(dirname \"$0\")/answer\"\n";
    ::chmod(program_.c_str(), 0755);
    // `zenity_program()` returns a reference, so the assignment below changes the program for
    // later picks too.
    saved_ = detail::zenity_program();
    detail::zenity_program() = program_.string();
  }
  void TearDown() override {
    detail::zenity_program() = saved_;
    fs::remove_all(dir_);
  }
  // Opening the file truncates it, so a test can set one answer after another; it must do so
  // before the pick that uses it.
  void answer(const std::string& shell) { std::ofstream(dir_ / "answer") << shell << "\n"; }
  std::string args() const { return read_file(dir_ / "args"); }

  fs::path dir_;
  fs::path program_;
  std::string saved_;
};

TEST_F(FakeZenity, ChosenPathCancelAndUnusablePaths) {
  struct Case {
    std::string answer;
    std::optional<std::string> path;
  };
  // A path is taken only when the exit status is 0 and what remains after dropping one line feed
  // is non-empty UTF-8. A file name may itself end in a line feed, so "two\n\n" gives "two\n",
  // while a lone "\n" leaves nothing.
  const std::vector<Case> cases = {
      {"printf '/home/u/Q1 report.xlsx\\n'", "/home/u/Q1 report.xlsx"},
      {"printf '/home/u/two\\n\\n'", "/home/u/two\n"},  // only one final line feed goes
      {"printf '/home/u/no-newline'", "/home/u/no-newline"},
      {"exit 1", std::nullopt},                           // cancelled
      {"printf '/home/u/x.xlsx\\n'; exit 5", std::nullopt},  // failed
      {"printf '/home/u/\\377.xlsx\\n'", std::nullopt},     // not UTF-8
      {"printf '\\n'", std::nullopt},
  };
  for (const Case& c : cases) {
    answer(c.answer);
    EXPECT_EQ(pick_open_path(), c.path) << c.answer;
  }
}

TEST_F(FakeZenity, SuggestedNameTravelsAsOneArgument) {
  answer("printf '/tmp/x.csv\\n'");
  // A shell would expand or split this name at its quotes, `$(id)`, backticks and semicolon. It
  // must reach the program unchanged, as one argument.
  const std::string hostile = "it's \"$(id)\" `id`; rm -rf x.csv";
  const char* home = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards `home`
  // only tells whether the variable was set.
  const std::string saved_home = home ? home : "";
  ::setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(pick_save_path(hostile), "/tmp/x.csv");
  if (home) ::setenv("HOME", saved_home.c_str(), 1);
  else ::unsetenv("HOME");
  const std::string expected_name = "--filename=" + dir_.string() + "/it's \"$(id)\" `id`; rm -rf x.csv";
  // Comparing the whole record also shows that no further argument was passed. The name ends in
  // .csv, so the CSV filter leads.
  EXPECT_EQ(args(), "--file-selection\n--title=Save As\n--save\n" + expected_name +
                        "\n--file-filter=CSV UTF-8 (.csv) | *.csv *.CSV\n"
                        "--file-filter=Excel Workbook (.xlsx) | *.xlsx *.XLSX\n"
                        "--file-filter=Web Page (.html) | *.html *.HTML\n"
                        "--file-filter=PDF (.pdf) | *.pdf *.PDF\n");

  answer("printf '/tmp/p.png\\n'");
  EXPECT_EQ(pick_picture_path(), "/tmp/p.png");
  EXPECT_EQ(args(),
            "--file-selection\n--title=Open\n--file-filter=Pictures (PNG, JPEG) | *.png *.PNG *.jpg *.JPG *.jpeg *.JPEG\n");
}

TEST(MissingZenity, NoPathAndOneWarning) {
  ::setenv(core::LOG_FILTER_VARIABLE, "info", 1);
  core::init_logging();
  core::disable_log_file();
  const std::string saved = detail::zenity_program();
  detail::zenity_program() = "/nonexistent/zenity";
  // Capture starts after logging is set up, so `err` covers just the two picks.
  testing::internal::CaptureStderr();
  EXPECT_EQ(pick_open_path(), std::nullopt);
  EXPECT_EQ(pick_save_path("a.xlsx"), std::nullopt);
  const std::string err = testing::internal::GetCapturedStderr();
  detail::zenity_program() = saved;
  EXPECT_NE(err.find(" WARN  [main] quorvel: file dialogs are not available: /nonexistent/zenity: No such file or "
                     "directory\n"),
            std::string::npos)
      << err;
  // The first and last occurrence are the same one: two failed picks, a single warning.
  EXPECT_EQ(err.find("file dialogs"), err.rfind("file dialogs")) << err;
}

}  // namespace
}  // namespace quorvel::app
