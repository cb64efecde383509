// A value a command cannot apply is refused and changes nothing, where the same command with a good
// value does its work; and texts of refusals name what was wrong.

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::value_refusals_test {

using namespace quorvel::engine::testing;

// A list in A1:C6 with a line chart and a PivotTable of it, and a table in E1:F3.
Engine value_refusals_book() {
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Units"}, {"C1", "Price"}, {"A2", "North"}, {"B2", "3"},
                                  {"C2", "1.5"}, {"A3", "South"}, {"B3", "4"}, {"C3", "2"}, {"A4", "North"}, {"B4", "5"},
                                  {"C4", "2.5"}, {"A5", "East"}, {"B5", "6"}, {"C5", "3"}, {"A6", "South"}, {"B6", "7"},
                                  {"C6", "3.5"}, {"E1", "Name"}, {"F1", "Size"}, {"E2", "a"}, {"F2", "1"}, {"E3", "b"},
                                  {"F3", "2"}})
                  .ok());
  // Made over E1:F3, beside the A1:C6 list, so the insert.table case can still put a table on
  // A1:C6; the table.style case refers to this one as Table1.
  EXPECT_TRUE(run(engine, "insert.table", R"({"range": "E1:F3"})").ok());
  EXPECT_TRUE(run(engine, "insert.chart", R"({"range": "A1:C6", "type": "line"})").ok());
  // rfind with position 0 looks only at the start of the text: it gives 0 for a text that begins
  // with `invalid` and npos for any other.
  EXPECT_EQ(outcome(run(engine, "insert.pivotTable",
                        R"({"source": "A1:C6", "destination": "Sheet1!J3", "rows": ["Region"], "values": ["Units"]})"))
                .rfind("invalid", 0),
            std::string::npos);
  // Cases such as sheet.tabColor and pageLayout.size name no sheet, so the starting sheet and
  // selection are set here instead of being left to whatever the inserts activated.
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": "Sheet1"})").ok());
  EXPECT_TRUE(run(engine, "selection.set", R"({"range": "A1"})").ok());
  return engine;
}

TEST(ValueRefusals, AValueTheCommandCannotApplyIsRefusedBesideTheGoodOne) {
  // The process id keeps two test runs on one machine from sharing a folder. The folder must exist
  // before file.saveAs writes into it.
  const std::string folder = (std::filesystem::temp_directory_path() / ("quorvel-refusals-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  // `bad` and `good` are JSON parameter texts for the same command, and `error` is the whole
  // expected text, compared for equality.
  struct Case {
    const char* command;
    std::string bad;
    std::string error;
    std::string good;
  };
  // The file.saveAs row must stay ahead of file.open, whose good value opens the kept.json that
  // the good save wrote. Some pairs sit right at a limit: `Column` fails where `column` works, and
  // TableStyleMedium29 fails where 28 works. The formula row uses the raw string delimiter x
  // because `)"` inside the formula would end a plain raw string.
  const std::vector<Case> cases = {
      {"insert.chart", R"({"range": "A1:C6", "type": "pyramid"})", "invalid parameters for `type`: unknown chart type `pyramid`",
       R"({"range": "A1:C6", "type": "bar"})"},
      {"insert.recommendedCharts", R"({"range": "A1:C6", "type": "Column"})",
       "invalid parameters for `type`: unknown chart type `Column`", R"({"range": "A1:C6", "type": "column"})"},
      {"chart.changeType", R"({"type": "pyramid"})", "invalid parameters for `type`: unknown chart type `pyramid`",
       R"({"type": "area"})"},
      {"chart.set", R"({"type": "nope", "title": "T"})", "invalid parameters for `type`: unknown chart type `nope`",
       R"({"type": "pie", "title": "T"})"},
      {"home.borders", R"({"range": "A1:B2", "preset": "diagonal"})",
       "invalid parameters for `home.borders`: unknown border preset `diagonal`", R"({"range": "A1:B2", "preset": "outside"})"},
      {"sheet.tabColor", R"({"color": "#GGG"})", "invalid parameters for `sheet.tabColor`: invalid `color`",
       R"({"color": "#FF0000"})"},
      {"pageLayout.size", R"({"paper": "A9"})", "invalid parameters for `pageLayout.size`: unknown paper size `A9`",
       R"({"paper": "A4"})"},
      {"table.style", R"({"table": "Table1", "style": "TableStyleMedium29"})",
       "invalid parameters for `style`: unknown table style `TableStyleMedium29`",
       R"({"table": "Table1", "style": "TableStyleMedium28"})"},
      {"insert.table", R"({"range": "A1:C6", "style": "Fancy"})", "invalid parameters for `style`: unknown table style `Fancy`",
       R"({"range": "A1:C6", "style": "TableStyleLight9"})"},
      {"pivot.changeSource", R"({"pivot": "PivotTable1", "source": " "})",
       "invalid parameters for `pivot.changeSource`: `source` is empty", R"({"pivot": "PivotTable1", "source": "A1:B6"})"},
      {"formulas.evaluate", R"({"formula": ""})", "invalid parameters for `formulas.evaluate`: `formula` is empty",
       R"x({"formula": "=SUM(B2:B6)"})x"},
      {"file.saveAs", R"({"path": ""})", "invalid parameters for `path`: `path` is empty",
       R"({"path": ")" + folder + R"(/kept.json"})"},
      {"file.open", R"({"path": ")" + folder + R"(/missing.xlsx"})", folder + "/missing.xlsx: No such file or directory",
       R"({"path": ")" + folder + R"(/kept.json"})"},
  };
  const Engine fixture = value_refusals_book();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.bad);
    // A fresh copy for each case, so what a good command changes does not reach the next row; what
    // passes between rows is the files on disk.
    Engine engine = fixture;
    // Read before the bad command, so the checks below catch a command that reports an error after
    // it has already changed something.
    const SharedWorkbook before = engine.active_book()->model;
    const std::size_t books = engine.books.size();
    EXPECT_EQ(outcome(run(engine, c.command, c.bad)), c.error);
    // Matters most for file.open: a failed open must not leave an extra book behind.
    EXPECT_EQ(engine.books.size(), books);
    EXPECT_EQ(engine.active_book()->model, before);
    // Runs on the engine the bad value has just been refused on. Successful results differ by
    // command, so the check is that the text is no parameter refusal.
    const std::string good = outcome(run(engine, c.command, c.good));
    EXPECT_EQ(good.rfind("invalid", 0), std::string::npos) << good;
    EXPECT_EQ(good.find("unknown"), std::string::npos) << good;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace quorvel::engine::value_refusals_test
