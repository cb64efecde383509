// The workbook document: reading, the finishing steps, writing, and the refusals of a save that could
// not be opened again.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/json_records.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::model {
namespace {

std::string text_of(const Workbook& wb) {
  auto text = write_workbook_json(wb);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
  return text.ok() ? text.value() : std::string();
}

TEST(JsonWorkbook, NewWorkbookRoundTrips) {
  const std::string a = text_of(new_workbook());
  auto read = read_workbook_json(a);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(text_of(read.value()), a);
  std::printf("%s\n", a.c_str());
}

}  // namespace
}  // namespace quorvel::model
