/*
 * Checks, against tables of messages, how an error's text is shortened for display and how the id
 * is taken from an unknown-command error.
 */
#include "ui/error_display.hpp"

#include <gtest/gtest.h>

namespace quorvel::ui {
namespace {

// The cut needs a backtick directly before the colon. The file.save message has its colon after
// "now", so it stays whole, and later matches are kept as text.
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

// The message has to be the whole text, with one non-empty id that holds no backtick; the same
// words inside a longer message give nothing.
TEST(ErrorDisplayText, FindsTheIdOfAnUnknownCommand) {
  struct Case {
    std::string text;
    std::optional<std::string_view> id;
  };
  const std::vector<Case> cases = {
      {"unknown command `data.sortAscending`", "data.sortAscending"},
      {"unknown command `x`", "x"},
      {"unknown command ``", std::nullopt},
      {"unknown command `a` b", std::nullopt},
      {"unknown command `a`b`", std::nullopt},
      {"invalid parameters for `cell.set`: unknown command `x`", std::nullopt},
      {"command `file.save` is not available right now: no workbook open", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(unknown_command_id(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace quorvel::ui
