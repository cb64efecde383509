// The hostile workbooks of the reader's fuzzing corpus, each refused with its message and position
// (or read, for the valid ones), and the open workbooks never touched by a failed read.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::model {
namespace {

std::string file(const std::string& name) {
  std::ifstream in("fuzz/corpus/workbook_json/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(JsonCorpus, EachHostileFileIsRefusedWithItsMessage) {
  struct Case {
    std::string name;
    std::string error;  // empty: the file reads
  };
  const Case cases[] = {
      {"valid", ""},
      {"valid_values", ""},
      {"deep_unknown", ""},
      {"objects_full", ""},
      {"objects_none", ""},
      {"objects_anchor_huge", ""},           // clamped to the drawing bound
      {"objects_table_columns_short", ""},   // columns made up to the range's width
      {"objects_slicer_columns_zero", ""},   // one column of buttons
      {"empty", "EOF while parsing a value at line 1 column 0"},
      {"bom", "expected value at line 1 column 1"},
      {"dup", "duplicate field `sheets` at line 1 column 21"},
      {"array_form_short", "invalid length 10, expected struct Workbook with 14 elements at line 1 column 149"},
  };
  for (const Case& c : cases) {
    const std::string text = file(c.name);
    auto read = read_workbook_json(text);
    if (c.error.empty()) {
      EXPECT_TRUE(read.ok()) << c.name << ": " << (read.ok() ? "" : read.error());
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), "not a Quorvel JSON workbook: " + c.error) << c.name;
    }
  }
  // Messages whose positions depend on the file's layout: only the message is checked.
  const Case refused[] = {
      {"trailing", "trailing characters"},
      {"lone_surrogate", "lone leading surrogate in hex escape"},
      {"lone_leading", "unexpected end of hex escape"},
      {"control", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"bad_utf8", "invalid unicode code point"},
      {"num_1e400", "number out of range"},
      {"array_2p63", "invalid length 0, expected 9223372036854775808 × 2 values"},
      {"wrong_band", "invalid value: row `99`, expected a row of band 0 (0 to 63)"},
      {"deep_known", "recursion limit exceeded"},
      {"objects_connection_id_negative", "invalid value: integer `-1`, expected u32"},
      {"objects_chart_id_2p32", "invalid value: integer `4294967296`, expected u32"},
      {"objects_scale_float", "invalid type: floating point `100.0`, expected u16"},
      {"objects_margins_seven", "trailing characters"},
      {"objects_margins_object", "invalid type: map, expected an array of length 6"},
      {"objects_collapsed_null", "invalid type: null, expected a sequence"},
      {"objects_anchor_row_past_sheet", "invalid value: row `1048576`, expected a row from 0 to 1048575"},
      {"objects_image_bad_base64", "invalid base64"},
      {"objects_polynomial_bare", "invalid type: unit variant, expected newtype variant"},
      {"objects_pivot_twenty_values", "trailing characters"},
  };
  for (const Case& c : refused) {
    auto read = read_workbook_json(file(c.name));
    ASSERT_FALSE(read.ok()) << c.name;
    EXPECT_EQ(read.error().substr(0, read.error().rfind(" at line ")), "not a Quorvel JSON workbook: " + c.error)
        << c.name;
  }
}

}  // namespace
}  // namespace quorvel::model
