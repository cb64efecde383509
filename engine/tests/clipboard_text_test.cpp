#include "engine/cmd/edit/clipboard.hpp"

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvel::engine {
namespace {

// The grid's fields, "|" between fields, "/" between rows.
std::string text_grid_shape(const TextGrid& grid) {
  std::string out;
  for (std::size_t r = 0; r < grid.size(); ++r) {
    if (r) out += "/";
    for (std::size_t c = 0; c < grid[r].size(); ++c) {
      if (c) out += "|";
      out += grid[r][c];
    }
  }
  return out;
}

// Puts the field budget back for the tests that follow in the same process.
struct FieldBudgetGuard {
  explicit FieldBudgetGuard(std::size_t fields) { set_clipboard_text_field_budget(fields); }
  ~FieldBudgetGuard() { set_clipboard_text_field_budget(std::numeric_limits<std::size_t>::max()); }
};

TEST(ClipboardText, SplitsFieldsAndStopsAtTheFieldBudget) {
  struct Case {
    std::size_t budget;
    const char* text;
    const char* shape;
  };
  const std::size_t all = std::numeric_limits<std::size_t>::max();
  const std::vector<Case> cases = {
      {all, "a\tb\nc\td\n", "a|b/c|d"},
      {all, "a\tb\r\nc", "a|b/c"},
      {all, "\"x\ty\n\"\tz", "x\ty\n|z"},
      {all, "\t\t\n", "||"},
      // The budget counts every field, empty ones too, across rows; the rest of the text is dropped.
      {3, "a\tb\nc\td\n", "a|b/c"},
      {2, "a\tb\tc\td", "a|b"},
      {2, "a\nb\nc\n", "a/b"},
      {3, "\t\t\t\t\t", "||"},
      {1, "\"x\ty\"\tz", "x\ty"},
      // A budget above the text's fields changes nothing.
      {64, "a\tb\nc\td\n", "a|b/c|d"},
      {4, "a\tb\nc\td", "a|b/c|d"},
  };
  for (const Case& c : cases) {
    FieldBudgetGuard guard(c.budget);
    EXPECT_EQ(text_grid_shape(split_clipboard_text(c.text)), c.shape) << c.budget << " " << c.text;
  }
  EXPECT_EQ(clipboard_text_field_budget(), all);
}

}  // namespace
}  // namespace quorvel::engine
