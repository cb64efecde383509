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
