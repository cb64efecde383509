// A save in the .json form names the content kept from an opened .xlsx file that it leaves out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/tests/test_support.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "xlsx/passthrough/store.hpp"

namespace quorvel::engine::json_save_notices_test {

namespace fs = std::filesystem;
using testing::engine_with_blank_book;

// The short type becomes the last segment of the full relationship type, so "customXml" ends up as
// ".../relationships/customXml".
xlsx::KeptRelationship relationship_of(std::string id, std::string_view short_type, std::string target) {
  return xlsx::KeptRelationship{
      std::move(id), "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + std::string(short_type),
      std::move(target), false};
}

// Saves the engine's workbook under the given name in a folder of this process and returns the
// warnings of the reply. The folder is removed before the result is looked at, so a failed save
// leaves no files behind. An empty list means either no warnings or a failed save; the latter is
// also recorded as a test failure.
std::vector<std::string> save_notices(Engine& engine, const std::string& name) {
  const fs::path dir = fs::temp_directory_path() / ("json_save_notices_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto saved = run_command(engine, "file.saveAs", Json{{"path", (dir / name).string()}});
  fs::remove_all(dir);
  EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error().text());
  std::vector<std::string> out;
  if (saved.ok() && saved->contains("warnings")) out = (*saved)["warnings"].get<std::vector<std::string>>();
  return out;
}

TEST(JsonSaveNotices, NamesWhatTheJsonFormLeavesOut) {
  // The wanted texts fix the grammar too: kinds are joined with "and", a repeated kind is named
  // once (two customXml entries give one mention), and a single thing takes "was" and "it" where
  // several take "were" and "them".
  const struct {
    const char* what;
    bool chart_sheets;
    std::vector<std::pair<const char*, const char*>> workbook_kept;  // short type, target
    std::vector<std::pair<const char*, const char*>> sheet_kept;
    std::vector<std::string> want;
  } cases[] = {
      {"nothing kept", false, {}, {}, {}},
      {"chart sheets only",
       true,
       {{"chartsheet", "xl/chartsheets/sheet1.xml"}},
       {},
       {"Chart sheet \"Chart1\" was not saved: the .json form does not hold chart sheets.",
        "Chart sheet \"Totals\" was not saved: the .json form does not hold chart sheets."}},
      {"workbook content",
       false,
       {{"customXml", "customXml/item1.xml"}, {"externalLink", "xl/externalLinks/externalLink1.xml"},
        {"customXml", "customXml/item2.xml"}},
       {},
       {"Custom XML data and links to external workbooks were not saved: the .json form does not hold them."}},
      {"sheet content",
       false,
       {},
       {{"ctrlProp", "xl/ctrlProps/ctrlProp1.xml"}, {"printerSettings", "xl/printerSettings/printerSettings1.bin"},
        {"oleObject", "xl/embeddings/oleObject1.bin"}},
       {"Sheet \"Sheet1\": form controls, printer settings and embedded objects were not saved: the .json form "
        "does not hold them."}},
      {"one thing of an unknown kind",
       false,
       {{"thumbnail", "docProps/thumbnail.jpeg"}},
       {},
       {"Thumbnail was not saved: the .json form does not hold it."}},
  };
  for (const auto& c : cases) {
    // A new engine for each case keeps the content attached in one case out of the next.
    Engine engine = engine_with_blank_book();
    testing::prepare(engine, [&](model::Workbook& wb) {
      // With nothing to keep, no store is attached at all, so the first case covers a workbook
      // without one.
      if (c.chart_sheets || !c.workbook_kept.empty()) {
        auto store = std::make_shared<xlsx::PassthroughStore>();
        for (const auto& [type, target] : c.workbook_kept) {
          // The relationships of a case share one id; the expected notices tell them apart by type
          // alone.
          store->part_relationships.push_back(relationship_of("rId9", type, target));
        }
        if (c.chart_sheets) {
          // One notice is wanted for each of these records, with its name, although the case lists
          // a single chartsheet relationship.
          store->chart_sheets = {xlsx::KeptChartSheet{"Chart1", "rId9", 0, 0},
                                 xlsx::KeptChartSheet{"Totals", "rId10", 1, 1}};
        }
        wb.passthrough = std::move(store);
      }
      if (!c.sheet_kept.empty()) {
        auto store = std::make_shared<xlsx::PassthroughStore>();
        for (const auto& [type, target] : c.sheet_kept) {
          store->part_relationships.push_back(relationship_of("rId3", type, target));
        }
        // Content attached to a sheet is reported under that sheet's name, here the blank book's
        // "Sheet1".
        model::sheet_mut(wb, 0)->passthrough = std::move(store);
      }
    });
    // The lists are compared whole, so the order, number and wording of the notices all count.
    EXPECT_EQ(save_notices(engine, "book.json"), c.want) << c.what;
  }
}

}  // namespace quorvel::engine::json_save_notices_test
