/*
 * Checks the default cell style and the table that gives each distinct style a small id. Interning
 * looks a style up by content through a hash index and appends it only when no equal one exists,
 * so equality and hashing must agree on every field; several tests compare the two directly.
 * Lookup by id goes the other way and must return something usable even for ids the table does not
 * hold. The awkward inputs are covered too: duplicates already in the list, signed zeros and sizes
 * that are not finite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/style.hpp"

namespace quorvel::model {
namespace {

TEST(DefaultStyle, Fields) {
  const Style s = default_style();
  EXPECT_EQ(s.font.name, "Calibri");
  EXPECT_EQ(s.font.size, 11.0f);
  EXPECT_FALSE(s.font.bold || s.font.italic || s.font.strike);
  EXPECT_EQ(s.font.underline, Underline::None);
  EXPECT_TRUE(s.font.color.is_auto());
  EXPECT_EQ(s.font.vert, VertAlign::Baseline);
  EXPECT_EQ(s.fill.pattern, PatternType::None);
  EXPECT_TRUE(s.fill.fg.is_auto() && s.fill.bg.is_auto());
  // Pointers avoid copying the lines, and both diagonals are checked along with the four sides.
  for (const BorderLine* line : {&s.borders.left, &s.borders.right, &s.borders.top, &s.borders.bottom,
                                 &s.borders.diag_down, &s.borders.diag_up}) {
    EXPECT_EQ(*line, BorderLine{});
    EXPECT_EQ(line->style, BorderStyle::None);
  }
  EXPECT_EQ(s.align.h, HAlign::General);
  EXPECT_EQ(s.align.v, VAlign::Bottom);
  EXPECT_FALSE(s.align.wrap || s.align.shrink);
  EXPECT_EQ(s.align.indent, 0);
  EXPECT_EQ(s.align.rotation, 0);
  EXPECT_EQ(s.num_fmt_code(), "General");
  EXPECT_TRUE(s.protection.locked);
  EXPECT_FALSE(s.protection.hidden);
  // default_style gives a style to modify, while builtin_default_style is one fixed object whose
  // address is compared further down. Their contents must stay the same.
  EXPECT_EQ(s, builtin_default_style());
}

TEST(Style, NumberFormatTextIsSharedAndComparedByContent) {
  Style a = default_style();
  Style b = a;
  EXPECT_EQ(a.num_fmt.get(), b.num_fmt.get());  // copies share the text
  a.set_num_fmt("0.00");
  // Making the string directly guarantees a separate allocation, so the equality below can only
  // come from comparing the text.
  b.num_fmt = std::make_shared<const std::string>("0.00");
  EXPECT_NE(a.num_fmt.get(), b.num_fmt.get());
  EXPECT_EQ(a, b);
  // The hash must be taken from the text and not from the pointer; otherwise equal styles would
  // land in different buckets and receive two ids.
  EXPECT_EQ(hash_style(a), hash_style(b));
  b.set_num_fmt("0.0");
  EXPECT_NE(a, b);
}

TEST(StyleById, Lookup) {
  StyleTable empty;
  // Comparing addresses shows that an empty table yields the built-in object itself, not a copy or
  // a reference to a temporary.
  for (std::uint32_t id : {0u, 1u, 4'000'000'000u}) EXPECT_EQ(&style_by_id(empty, id), &builtin_default_style());

  Style first = default_style();
  first.font.name = "Arial";
  StyleTable table = style_table_from_styles(first);
  Style second = first;
  second.font.bold = true;
  // The table now holds ids 0 and 1, which makes 2 the first id past the end.
  ASSERT_EQ(intern_style(table, second), 1u);
  EXPECT_EQ(style_by_id(table, 1), second);
  EXPECT_EQ(&style_by_id(table, 2), &table.styles[0]);  // beyond the list: entry 0, not the default style
  // The largest 32-bit id: a bounds check written as id + 1 <= size would wrap to 0 in 32 bits and
  // accept it.
  EXPECT_EQ(&style_by_id(table, 0xFFFFFFFF), &table.styles[0]);
}

TEST(InternStyle, EqualStylesShareAnId) {
  StyleTable table = default_style_table();
  ASSERT_EQ(table.styles.size(), 1u);
  EXPECT_EQ(intern_style(table, table.styles[0]), 0u);
  // A copy is needed here, since interning may grow the vector and leave a reference into it
  // dangling.
  Style bold = table.styles[0];
  bold.font.bold = true;
  EXPECT_EQ(intern_style(table, bold), 1u);
  EXPECT_EQ(intern_style(table, bold), 1u);
  EXPECT_EQ(intern_style(table, default_style()), 0u);
  EXPECT_EQ(table.styles.size(), 2u);
}

TEST(InternStyle, EmptyTableGivesIdZero) {
  // Nothing is seeded in a default-constructed table, so whatever is interned first becomes id 0.
  StyleTable table;
  EXPECT_EQ(intern_style(table, default_style()), 0u);
  EXPECT_EQ(table.styles.size(), 1u);
}

// A list read from a file may hold equal styles more than once; the index maps them to the last one.
TEST(InternStyle, TableReadWithDuplicatesMapsToLastPosition) {
  Style dup = default_style();
  dup.fill.pattern = PatternType::Solid;
  dup.fill.fg = Color::from_theme(4, -250);
  std::vector<Style> styles(7, default_style());
  // Indents 0 to 6 make the seven styles distinct before positions 2 and 5 are overwritten with
  // the duplicate.
  for (std::size_t i = 0; i < styles.size(); ++i) styles[i].align.indent = static_cast<std::uint8_t>(i);
  styles[2] = dup;
  styles[5] = dup;

  StyleTable lazy;
  lazy.styles = styles;  // index empty: built at the first intern
  // Positions 2 and 5 are equal and the later one wins. The size check that follows shows that the
  // list was indexed before the lookup, since otherwise the style would have been appended as id
  // 7.
  EXPECT_EQ(intern_style(lazy, dup), 5u);
  EXPECT_EQ(lazy.styles.size(), 7u);

  StyleTable rebuilt;
  rebuilt.styles = styles;
  // An explicit rebuild must choose the same position as the index built on first use.
  rebuild_style_index(rebuilt);
  EXPECT_EQ(intern_style(rebuilt, dup), 5u);
  Style other = default_style();
  // Position 3 kept its indent of 3, so the entry between the duplicates is still found at its own
  // place.
  other.align.indent = 3;
  EXPECT_EQ(intern_style(rebuilt, other), 3u);
}

TEST(InternStyle, ManyDistinctStylesFindTheirIds) {
  StyleTable table = default_style_table();
  std::vector<Style> made;
  for (int i = 0; i < 500; ++i) {
    Style s = default_style();
    // Halves are exact in a float, so the sizes run from 6.0 to 255.5 without a repeat. At i = 10
    // the size is the default 11.0, but the colour 9970 still sets that style apart.
    s.font.size = 6.0f + static_cast<float>(i) * 0.5f;
    s.font.color = Color::from_rgb(static_cast<std::uint32_t>(i * 997));
    s.borders.diag_up.style = static_cast<BorderStyle>(i % 14);
    made.push_back(s);
  }
  std::vector<std::uint32_t> ids;
  for (const Style& s : made) ids.push_back(intern_style(table, s));
  // A second pass after all insertions: growth of the index must not have moved any id.
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(intern_style(table, made[i]), ids[i]);
  // 11pt with colour 0 etc. is not the default (colour Rgb(0) differs from Auto), so all are new.
  EXPECT_EQ(table.styles.size(), 501u);
}

TEST(InternStyle, SignedZeroSizesAreOneStyle) {
  StyleTable table = default_style_table();
  Style pos = default_style();
  pos.font.size = 0.0f;
  Style neg = default_style();
  // Zero and minus zero compare equal but differ in their bits, so a hash over the raw bits would
  // break the agreement with equality.
  neg.font.size = -0.0f;
  ASSERT_EQ(pos, neg);
  EXPECT_EQ(hash_style(pos), hash_style(neg));
  const std::uint32_t id = intern_style(table, pos);
  EXPECT_EQ(intern_style(table, neg), id);
  EXPECT_EQ(table.styles.size(), 2u);
}

TEST(InternStyle, NonFiniteSizeNeverEntersTheTable) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    StyleTable table = default_style_table();
    Style s = default_style();
    // Bold keeps this style apart from the default once its size has been replaced, so exactly one
    // new entry is expected.
    s.font.bold = true;
    s.font.size = bad;
    const std::uint32_t id = intern_style(table, s);
    // NaN is unequal even to itself, so a stored NaN could never be found again and each call
    // would add an entry. Replacing the size with 11 before the lookup prevents that.
    EXPECT_EQ(intern_style(table, s), id);  // not a fresh entry each time
    EXPECT_EQ(table.styles.size(), 2u);
    EXPECT_EQ(table.styles[id].font.size, 11.0f);
    Style plain = default_style();
    plain.font.size = bad;
    EXPECT_EQ(intern_style(table, plain), 0u);  // the default size makes it the default style
  }
}

// Styles that differ in one field each: all distinct, and the hash agrees with equality.
TEST(StyleHash, AgreesWithEqualityFieldByField) {
  // Entry 0 is the unchanged default, and each call to vary appends a copy with one change. A new
  // field in Style needs its own line below, or nothing here notices when equality or the hash
  // leaves it out.
  std::vector<Style> variants(1, default_style());
  auto vary = [&](auto&& change) {
    Style s = default_style();
    change(s);
    variants.push_back(s);
  };
  vary([](Style& s) { s.font.name = "Arial"; });
  vary([](Style& s) { s.font.size = 12.0f; });
  vary([](Style& s) { s.font.bold = true; });
  vary([](Style& s) { s.font.italic = true; });
  vary([](Style& s) { s.font.underline = Underline::Double; });
  vary([](Style& s) { s.font.strike = true; });
  vary([](Style& s) { s.font.color = Color::from_theme(1, 0); });
  vary([](Style& s) { s.font.vert = VertAlign::Superscript; });
  vary([](Style& s) { s.fill.pattern = PatternType::Gray125; });
  vary([](Style& s) { s.fill.fg = Color::from_rgb(0xFF0000); });
  // The same colour as the line before but in the other slot, so equality has to tell foreground
  // from background.
  vary([](Style& s) { s.fill.bg = Color::from_rgb(0xFF0000); });
  vary([](Style& s) { s.borders.left.style = BorderStyle::Thin; });
  vary([](Style& s) { s.borders.right.color = Color::from_rgb(1); });
  vary([](Style& s) { s.borders.top.style = BorderStyle::Thick; });
  vary([](Style& s) { s.borders.bottom.style = BorderStyle::Double; });
  vary([](Style& s) { s.borders.diag_down.style = BorderStyle::Hair; });
  vary([](Style& s) { s.borders.diag_up.style = BorderStyle::Hair; });
  vary([](Style& s) { s.align.h = HAlign::Center; });
  vary([](Style& s) { s.align.v = VAlign::Top; });
  vary([](Style& s) { s.align.wrap = true; });
  vary([](Style& s) { s.align.shrink = true; });
  vary([](Style& s) { s.align.indent = 2; });
  vary([](Style& s) { s.align.rotation = 255; });
  vary([](Style& s) { s.set_num_fmt("0%"); });
  vary([](Style& s) { s.protection.locked = false; });
  vary([](Style& s) { s.protection.hidden = true; });

  StyleTable table;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    // The table starts empty and all variants differ, so ids come out in order. An id lower than i
    // would mean that two variants were taken as equal.
    EXPECT_EQ(intern_style(table, variants[i]), i);
    // Running over all pairs in both directions checks symmetry as well as each style's equality
    // with itself.
    for (std::size_t j = 0; j < variants.size(); ++j) {
      EXPECT_EQ(variants[i] == variants[j], i == j) << i << " vs " << j;
    }
    Style copy = variants[i];
    // Only equal styles are required to have equal hashes; different styles may collide, because
    // interning settles that by comparing content.
    EXPECT_EQ(hash_style(copy), hash_style(variants[i]));
  }
}

TEST(StyleTableFromStyles, FirstStyleIsIdZero) {
  Style first = default_style();
  first.font.name = "Aptos";
  StyleTable table = style_table_from_styles(first);
  EXPECT_EQ(intern_style(table, first), 0u);
  // The table holds only the given first style, so the ordinary default is new to it and gets id
  // 1. Id 0 therefore means the table's own first style, not necessarily the built-in default.
  EXPECT_EQ(intern_style(table, default_style()), 1u);
}

}  // namespace
}  // namespace quorvel::model
