/*
 * Runs `edit.flashFill` with source texts in column A and examples in column B, and checks what it
 * fills, when it gives up and which style the new cells take. Cells are typed first; the command
 * then gets one anchor cell in the column to fill and finds the examples and the blanks in the
 * block around it. The last test calls the case changes and the word splitting directly.
 */
#include "engine/cmd/edit/flash_fill.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit_more_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::error_text;
using testing::prepare;
using testing::run_edit_more;
using testing::stored_at;
using testing::text_at;
using testing::type_cells;

constexpr const char* NO_PATTERN =
    "We looked at all the data next to your selection and didn't see a pattern for filling in values for you.";

TEST(FlashFill, ProgramsFromTheFirstExample) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cells;
    std::vector<std::pair<std::string, std::string>> filled;
    int count;
  };
  // Copying letters as they are wins over upper-casing: `Alpha Beta` with `AB` fits both, so
  // `gamma delta` gives `gd`, while `alpha beta` with `AB` fits upper-casing alone and gives `GD`.
  // A second example can settle a doubt: `c` from `a b c` may be the third or the last word, and
  // `e` from `d e` leaves the last.
  const std::vector<Case> cases = {
      {"words reordered",
       {{"A1", "alpha beta"}, {"A2", "gamma delta"}, {"B1", "beta, alpha"}},
       {{"B2", "delta, gamma"}},
       1},
      {"initials upper-cased", {{"A1", "alpha beta"}, {"A2", "gamma delta"}, {"B1", "AB"}}, {{"B2", "GD"}}, 1},
      {"initials as they are", {{"A1", "Alpha Beta"}, {"A2", "gamma delta"}, {"B1", "AB"}}, {{"B2", "gd"}}, 1},
      {"capitalized word", {{"A1", "ann lee"}, {"A2", "bo kim"}, {"B1", "Lee"}}, {{"B2", "Kim"}}, 1},
      {"counting from the end",
       {{"A1", "a b c"}, {"A2", "d e"}, {"A3", "f g h i"}, {"B1", "c"}, {"B2", "e"}},
       {{"B3", "i"}},
       1},
      {"digits stay text", {{"A1", "12.5"}, {"A2", "7.25"}, {"B1", "12"}}, {{"B2", "7"}}, 1},
      {"a constant", {{"A1", "abc"}, {"A2", "def"}, {"B1", "x"}}, {{"B2", "x"}}, 1},
      {"short sources stay empty",
       {{"A1", "a b"}, {"A2", "c"}, {"A3", "d e"}, {"B1", "b"}},
       {{"B2", ""}, {"B3", "e"}},
       1},
      {"a blank source bounds the block",
       {{"A1", "p q"}, {"B1", "Q"}, {"A3", "r s"}, {"A4", "t u"}, {"B3", "r"}},
       {{"B4", "t"}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    // The anchor chooses the block: with A2 blank, B4 belongs to rows 3 and 4, so the example in
    // B1 has no say.
    const std::string anchor = c.filled.back().first;
    auto r = run_edit_more(engine, "edit.flashFill", {{"range", anchor}});
    ASSERT_TRUE(r.ok()) << error_text(r);
    EXPECT_EQ(r.value(), Json({{"filled", c.count}}));
    for (const auto& [at, want] : c.filled) EXPECT_EQ(text_at(engine, at), want) << at;
    for (const auto& [at, want] : c.filled) {
      // A source that is too short may leave no stored cell, so the type is checked where one
      // exists.
      if (const model::Cell* cell = stored_at(engine, at)) EXPECT_TRUE(cell->value.is_text()) << at;
    }
  }
}

TEST(FlashFill, NoPattern) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cells;
    const char* anchor;
  };
  // In the last case the example needs a second word and `c` has one, so nothing could be filled,
  // and that is an error rather than a count of 0.
  const std::vector<Case> cases = {
      {"anchor in column A", {{"A1", "x"}}, "A2"},
      {"no example", {{"A1", "x y"}, {"A2", "z w"}}, "B2"},
      {"examples disagree", {{"A1", "a b"}, {"A2", "c d"}, {"A3", "e f"}, {"B1", "a"}, {"B2", "d"}}, "B3"},
      {"every candidate too short", {{"A1", "a b"}, {"A2", "c"}, {"B1", "b"}}, "B2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    EXPECT_EQ(error_text(run_edit_more(engine, "edit.flashFill", {{"range", c.anchor}})), NO_PATTERN);
  }
}

TEST(FlashFill, FilledCellsTakeTheStyleOfTheBlocksFirstRow) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "x y"}, {"A2", "z w"}, {"B1", "y"}}).ok());
  std::uint32_t bold = 0;
  prepare(engine, [&](model::Workbook& wb) {
    model::Style s = model::style_by_id(wb.styles, 0);
    s.font.bold = true;
    bold = model::intern_style(wb.styles.mut(), s);
    // `s` is still bold here, so `other` is bold italic. It goes on B2 itself, which shows that
    // the fill replaces the target's own style with that of B1.
    s.font.italic = true;
    const std::uint32_t other = model::intern_style(wb.styles.mut(), s);
    model::set_cell_style(*model::sheet_mut(wb, 0), 0, 1, bold);
    model::set_cell_style(*model::sheet_mut(wb, 0), 1, 1, other);
  });
  ASSERT_TRUE(run_edit_more(engine, "edit.flashFill", {{"range", "B2"}}).ok());
  EXPECT_EQ(stored_at(engine, "B2")->style, bold);
}

TEST(FlashFill, CaseTransforms) {
  // The result is longer than the input, so upper-casing cannot work letter for letter in place.
  EXPECT_EQ(apply_case("straße", FlashFillCase::Upper), "STRASSE");
  EXPECT_EQ(apply_case("mIXED words", FlashFillCase::Capitalize), "Mixed words");
  EXPECT_EQ(flash_words("it's 2nd-rate"), (std::vector<std::string>{"it's", "2nd", "rate"}));
}

}  // namespace
}  // namespace quorvel::engine
