// Every .xlsx fixture, read and saved as a JSON workbook, reopens as the same model: the saved texts
// agree byte for byte, and the sheet objects compare equal record by record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/open_file.hpp"
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/drawing.hpp"
#include "model/pivot.hpp"
#include "model/print_settings.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"
#include "model/table.hpp"
#include "model/validation.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::engine::json_fixtures_test {
namespace {

namespace fs = std::filesystem;

// Gives the whole file as raw bytes; binary mode keeps line ends and zero bytes as they are. A
// file that can't be opened yields an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(JsonFixtures, XlsxFixturesReopenEqual) {
  std::size_t compared = 0;
  // The path is relative to the engine folder, so the tests have to run from there; a missing
  // folder throws. Subfolders are not entered.
  for (const auto& entry : fs::directory_iterator("../xlsx/tests/fixtures")) {
    if (entry.path().extension() != ".xlsx") continue;
    const std::string name = entry.path().filename().string();
    auto loaded = load_workbook_bytes(name, read_file(entry.path()), std::nullopt, false);
    if (!loaded.ok()) continue;  // a fixture that needs a password, or one made to be refused
    SCOPED_TRACE(name);
    const model::Workbook& wb = loaded->workbook;
    auto text = model::write_workbook_json(wb);
    ASSERT_TRUE(text.ok()) << text.error();
    // The .json name sends the text to the JSON reader, whatever the fixture was called.
    auto back = load_workbook_bytes("a.json", *text, std::nullopt, false);
    ASSERT_TRUE(back.ok()) << back.error();
    const model::Workbook& again = back->workbook;
    auto text_again = model::write_workbook_json(again);
    ASSERT_TRUE(text_again.ok());
    // Equal texts can't reveal a field that the writer leaves out both times, so the objects are
    // compared as well.
    EXPECT_EQ(*text_again, *text);
    // Ends the test on a mismatch, since the loop below indexes both lists by the same number.
    ASSERT_EQ(again.sheets.size(), wb.sheets.size());
    EXPECT_EQ(again.props, wb.props);
    EXPECT_EQ(again.active_sheet, wb.active_sheet);
    EXPECT_EQ(again.styles.get(), wb.styles.get());
    for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
      const model::Sheet& a = *wb.sheets[i];
      const model::Sheet& b = *again.sheets[i];
      EXPECT_EQ(b.name, a.name);
      // Only the number of cells is compared here; their contents are checked as far as the JSON
      // text holds them.
      EXPECT_EQ(b.cells.len(), a.cells.len());
      EXPECT_EQ(b.merges, a.merges);
      EXPECT_EQ(b.cond_formats, a.cond_formats);
      EXPECT_EQ(b.validations, a.validations);
      EXPECT_EQ(b.tables, a.tables);
      EXPECT_EQ(b.autofilter, a.autofilter);
      EXPECT_EQ(b.charts, a.charts);
      EXPECT_EQ(b.images, a.images);
      EXPECT_EQ(b.shapes, a.shapes);
      EXPECT_EQ(b.sparklines, a.sparklines);
      EXPECT_EQ(b.slicers, a.slicers);
      EXPECT_EQ(b.pivots, a.pivots);
      EXPECT_EQ(b.print, a.print);
      EXPECT_EQ(b.protection, a.protection);
    }
    ++compared;
  }
  // Fixtures that fail to load are skipped without a count, so at least six must get through, or
  // the test could pass with nothing compared.
  EXPECT_GT(compared, 5u);
}

}  // namespace
}  // namespace quorvel::engine::json_fixtures_test
