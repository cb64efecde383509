#include "ui/error_display.hpp"

#include <gtest/gtest.h>

namespace quorvel::ui {
namespace {

TEST(ErrorDisplayText, KeepsTheReasonAfterTheFirstBacktickColon) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"invalid parameters for `cell.set`: missing `input`", "missing `input`"},
      {"unknown command `x.y`", "unknown command `x.y`"},
      {"command `file.save` is not available right now: no workbook open",
       "command `file.save` is not available right now: no workbook open"},
      {"a `b`: c `d`: e", "c `d`: e"},
      {"ends with `: ", ""},
      {"", ""},
      {"Row height must be between 0 and 409 points.", "Row height must be between 0 and 409 points."},
  };
  for (const Case& c : cases) EXPECT_EQ(error_display_text(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace quorvel::ui
