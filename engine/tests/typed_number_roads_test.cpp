// Typed numbers with thousands separators read alike on every road that types text into cells: a
// command's input (cell.set, range.fill), a pasted text, Replace, Text to Columns and a CSV opened.
// A group after a separator is three digits; an exponent counted among a group's digits read
// "3,5E2" as 3500.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

struct TypedNumberCase {
  const char* typed;
  std::optional<double> number;  // none: the text as typed
};

const std::vector<TypedNumberCase>& typed_number_cases() {
  static const std::vector<TypedNumberCase> cases = {
      {"3,5E2", std::nullopt},    {"1,5E3", std::nullopt},   {"12,3E4", std::nullopt},
      {"2,000E1", 20000},         {"1,234,567.5E-3", 1234.5675},
      {"1.234", 1.234},           {"1.234,5", std::nullopt}, {"1,234", 1234},
      {"1,234,567", 1234567},     {"12,34", std::nullopt},   {"1,000.5E3", 1000500},
  };
  return cases;
}

void expect_typed_number(const Engine& engine, const std::string& a1, const TypedNumberCase& c, std::size_t sheet = 0) {
  const core::Value v = value_of(engine, a1, sheet);
  SCOPED_TRACE(std::string(c.typed) + " at " + a1);
  if (c.number) {
    ASSERT_TRUE(v.is_number());
    EXPECT_DOUBLE_EQ(v.as_number(), *c.number);
  } else {
    ASSERT_TRUE(v.is_text());
    EXPECT_EQ(v.as_text(), c.typed);
  }
}

std::string a1_of(std::uint32_t row, std::uint32_t col) { return core::cell_ref_to_a1(core::CellRef{row, col}); }

TEST(TypedNumberRoads, EveryRoadReadsTheGroupsAlike) {
  const std::vector<TypedNumberCase>& cases = typed_number_cases();
  Engine engine = engine_with_blank_book();
  std::string pasted;
  std::string csv;
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    const std::string typed = cases[i].typed;
    const std::string row = std::to_string(i + 1);
    // Column A: cell.set; B:C: range.fill; D: the pasted text; E: Replace of a placeholder number;
    // F:G: Text to Columns of "x;typed" in F.
    ASSERT_TRUE(run_command(engine, "cell.set", Json{{"cell", "A" + row}, {"input", typed}}).ok());
    ASSERT_TRUE(run_command(engine, "range.fill", Json{{"range", "B" + row + ":C" + row}, {"input", typed}}).ok());
    pasted += typed + "\n";
    ASSERT_TRUE(run_command(engine, "cell.set", Json{{"cell", "F" + row}, {"input", "x;" + typed}}).ok());
    csv += "x,\"" + typed + "\"\n";
  }
  ASSERT_TRUE(run_command(engine, "edit.paste", Json{{"text", pasted}, {"at", "D1"}}).ok());
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    // A number placeholder (a text cell stays a text under Replace), replaced by the case's text.
    ASSERT_TRUE(run_command(engine, "cell.set", Json{{"cell", a1_of(i, 4)}, {"input", std::to_string(70000 + i)}}).ok());
  }
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    const Json params{{"what", std::to_string(70000 + i)}, {"with", cases[i].typed}, {"all", true},
                      {"wholeCell", true}};
    ASSERT_TRUE(run_command(engine, "edit.replace", params).ok()) << params.dump();
  }
  ASSERT_TRUE(run(engine, "data.textToColumns",
                  R"({"range": "F1:F)" + std::to_string(cases.size()) + R"(", "delimiters": [], "other": ";"})")
                  .ok());
  for (std::uint32_t i = 0; i < cases.size(); ++i) {
    for (const std::uint32_t col : {0U, 1U, 2U, 3U, 4U, 6U}) expect_typed_number(engine, a1_of(i, col), cases[i]);
  }

  // A CSV opened: its second field.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("typed_number_roads_" + std::to_string(::getpid()) + ".csv");
  std::ofstream(file, std::ios::binary) << csv;
  const CommandResult opened = run_command(engine, "file.open", Json{{"path", file.string()}});
  std::filesystem::remove(file);
  ASSERT_TRUE(opened.ok()) << outcome(opened);
  for (std::uint32_t i = 0; i < cases.size(); ++i) expect_typed_number(engine, a1_of(i, 1), cases[i]);
}

}  // namespace
}  // namespace quorvel::engine::testing
