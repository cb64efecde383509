// Fixtures with styles, conditional formats and validations go from a workbook package through the
// workbook's JSON text and back to a package; openpyxl must read the same formats, rules and
// validations from the package written straight from the fixture and from the one that went
// through the JSON text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/pivot.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Drops the sheet objects whose JSON form is written elsewhere (tables, filters, drawings, pivots):
// both packages are written from the workbook without them.
model::Workbook without_sheet_objects(const model::Workbook& wb) {
  model::Workbook out = wb;
  for (std::size_t i = 0; i < out.sheets.size(); ++i) {
    auto sheet = model::clone_sheet(*out.sheets[i]);
    sheet->tables.clear();
    sheet->autofilter.reset();
    sheet->charts.clear();
    sheet->images.clear();
    sheet->shapes.clear();
    sheet->sparklines.clear();
    sheet->slicers.clear();
    sheet->pivots.clear();
    out.sheets.set(i, std::move(sheet));
  }
  out.vba_project.reset();
  return out;
}

bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

class JsonRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(JsonRoundTrip, FormatsRulesAndValidationsSurvive) {
  const std::string name = GetParam();
  auto read = read_xlsx(read_file("tests/fixtures/" + name));
  ASSERT_TRUE(read.ok()) << name;
  const model::Workbook original = without_sheet_objects(read->workbook);

  auto text = model::write_workbook_json(original);
  ASSERT_TRUE(text.ok()) << name << ": " << text.error();
  auto back = model::read_workbook_json(*text);
  ASSERT_TRUE(back.ok()) << name << ": " << back.error();
  EXPECT_EQ(back->styles->styles, original.styles->styles) << name;
  EXPECT_EQ(*back->theme, *original.theme) << name;
  ASSERT_EQ(back->sheets.size(), original.sheets.size());
  for (std::size_t i = 0; i < original.sheets.size(); ++i) {
    EXPECT_EQ(back->sheets[i]->cond_formats, original.sheets[i]->cond_formats) << name << " sheet " << i;
    EXPECT_EQ(back->sheets[i]->validations, original.sheets[i]->validations) << name << " sheet " << i;
  }
  // Written again, the JSON text is the same.
  auto again = model::write_workbook_json(*back);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *text) << name;

  auto direct = write_xlsx(original, XlsxKind::Xlsx);
  auto via_json = write_xlsx(*back, XlsxKind::Xlsx);
  ASSERT_TRUE(direct.ok() && via_json.ok()) << name;
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel_json_roundtrip_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto expected = dir / ("direct_" + name);
  const auto actual = dir / ("json_" + name);
  ASSERT_TRUE(write_file(expected, *direct) && write_file(actual, *via_json));
  const std::string command = "/usr/bin/python3 tests/json_roundtrip_compare.py '" + expected.string() + "' '" +
                              actual.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << name;
  if (std::getenv("QUORVEL_KEEP_ROUNDTRIP") == nullptr) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JsonRoundTrip,
                         ::testing::Values("objects_lo.xlsx", "objects_lo_shapes.xlsx", "objects_openpyxl.xlsx",
                                           "reader_gnumeric_styles.xlsx", "reader_lo.xlsx", "reader_openpyxl.xlsx",
                                           "reader_gnumeric.xlsx"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n) {
                             if (c == '.') c = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace quorvel::xlsx
