#include "display/style_overlay.hpp"

#include <gtest/gtest.h>

namespace quorvel::display {
namespace {

using model::BorderStyle;

model::BorderLine line(BorderStyle style) { return model::BorderLine{style, model::Color::automatic()}; }

// Two matching rules merge into one differential style, the diagonals included; laid over the
// cell's own style, the result replaces what it sets but leaves the cell's diagonals alone.
TEST(StyleOverlay, RulesMergeDiagonalsTheCellKeepsItsOwn) {
  model::Style first = model::default_style();
  first.borders.left = line(BorderStyle::Thick);
  first.font.color = model::Color::from_rgb(0xFF0000);
  model::Style second = model::default_style();
  second.borders.left = line(BorderStyle::Dashed);
  second.borders.diag_up = line(BorderStyle::Medium);
  second.font.color = model::Color::from_rgb(0x00FF00);
  second.font.bold = true;
  second.fill.pattern = model::PatternType::Solid;
  second.set_num_fmt("0.0");

  model::Style held = first;
  merge_differential_style(held, second);
  EXPECT_EQ(held.borders.left, line(BorderStyle::Thick));  // the first rule's part stays
  EXPECT_EQ(held.font.color, model::Color::from_rgb(0xFF0000));
  EXPECT_EQ(held.borders.diag_up, line(BorderStyle::Medium));  // unset parts come from the second
  EXPECT_TRUE(held.font.bold);
  EXPECT_EQ(held.fill.pattern, model::PatternType::Solid);
  EXPECT_EQ(held.num_fmt_code(), "0.0");

  model::Style cell = model::default_style();
  cell.borders.left = line(BorderStyle::Thin);
  cell.borders.diag_down = line(BorderStyle::Thin);
  cell.font.italic = true;
  cell.set_num_fmt("0%");
  apply_differential_style(cell, held);
  EXPECT_EQ(cell.borders.left, line(BorderStyle::Thick));
  EXPECT_EQ(cell.borders.diag_down, line(BorderStyle::Thin));
  EXPECT_EQ(cell.borders.diag_up, line(BorderStyle::None));
  EXPECT_EQ(cell.font.color, model::Color::from_rgb(0xFF0000));
  EXPECT_TRUE(cell.font.bold);
  EXPECT_TRUE(cell.font.italic);  // never switched off
  EXPECT_EQ(cell.num_fmt_code(), "0.0");

  model::Style plain = model::default_style();
  plain.set_num_fmt("0%");
  model::Style unchanged = plain;
  apply_differential_style(unchanged, model::default_style());  // nothing set: nothing changes
  EXPECT_EQ(unchanged, plain);
}

}  // namespace
}  // namespace quorvel::display
