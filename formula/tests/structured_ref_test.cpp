/*
 * Checks how the text between the brackets of a structured reference is parsed, by comparing a
 * short dump of the result, or the error text, with an expected string. The case table and the
 * bare-reference test go through struct_dump, which joins the parser with the shared tree dumper.
 * The last test calls the specifier parser and the column-name unescaper directly. The tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "formula/parser.hpp"
#include "formula/tests/tree_dump.hpp"

namespace quorvel::formula {
namespace {

// Folds success and failure into one string, so a single table can hold both kinds of case.
std::string struct_dump(std::string_view table, std::string_view bracket) {
  auto r = parse_structured_ref(table, bracket);
  if (!r) return "error: " + r.error();
  return testing::dump(*r);
}

// A dump reads Struct(table|specifiers|first column|last column), with "-" for an absent part.
struct StructCase {
  const char* bracket;
  const char* result;
};

TEST(StructuredRef, BracketTexts) {
  // Spaces around a specifier are dropped but those in a plain column name are kept, so " Qty "
  // stays padded while "@ Qty" does not. "[#ThisRow]" is a column, because the specifier is
  // spelled with a space.
  const StructCase cases[] = {
      {"Qty", "Struct(T|-|Qty|-)"},
      {" Qty ", "Struct(T|-| Qty |-)"},
      {"Unit Price", "Struct(T|-|Unit Price|-)"},
      {"#Totals", "Struct(T|Totals|-|-)"},
      {" #HEADERS ", "Struct(T|Headers|-|-)"},
      {"#this row", "Struct(T|ThisRow|-|-)"},
      {"", "Struct(T|-|-|-)"},
      {"@Qty", "Struct(T|ThisRow|Qty|-)"},
      {"@[Qty]", "Struct(T|ThisRow|Qty|-)"},
      {"@ Qty", "Struct(T|ThisRow|Qty|-)"},
      {"@", "Struct(T|ThisRow|-|-)"},
      {"@[]", "Struct(T|ThisRow|-|-)"},
      {"@[Unit Price]", "Struct(T|ThisRow|Unit Price|-)"},
      {"[#Headers],[Qty]", "Struct(T|Headers|Qty|-)"},
      {"[#Headers],[#Data],[Qty]", "Struct(T|Headers,Data|Qty|-)"},
      {"[#Headers],[#Headers]", "Struct(T|Headers,Headers|-|-)"},
      {"[Qty]:[Price]", "Struct(T|-|Qty|Price)"},
      {"[Qty],[Price]", "Struct(T|-|Qty|Price)"},
      {"[#All],[Qty]:[Price]", "Struct(T|All|Qty|Price)"},
      {"[#This Row],[Qty]", "Struct(T|ThisRow|Qty|-)"},
      {"[#This Row], Qty", "Struct(T|ThisRow|Qty|-)"},
      {"[ Qty ]", "Struct(T|-| Qty |-)"},
      {"a']b", "Struct(T|-|a]b|-)"},
      {"a''b", "Struct(T|-|a'b|-)"},
      {"'#Total", "Struct(T|-|#Total|-)"},
      {"ab'", "Struct(T|-|ab|-)"},
      {"[Col'[1']]", "Struct(T|-|Col[1]|-)"},
      {"[#ThisRow]", "Struct(T|-|#ThisRow|-)"},
      // Errors.
      {"[#Headers], Qty", "error: unexpected `, Qty` in structured reference"},
      {"[A],[B],[C]", "error: a structured reference names at most two columns"},
      {"[Qty] x [Price]", "error: unexpected `x` in structured reference"},
      {"[Qty]]", "error: unexpected `]` in structured reference"},
      {"[[Qty]", "error: unclosed `[` in structured reference"},
      {"@[a]b", "error: unexpected `[a]b` in structured reference"},
      {"[Col[1]]", "error: unexpected `Col[1]` in structured reference"},
      {"[Qty] junk", "error: unexpected `junk` in structured reference"},
  };
  for (const auto& c : cases) EXPECT_EQ(struct_dump("T", c.bracket), c.result) << c.bracket;
}

TEST(StructuredRef, BareReferenceHasNoTable) {
  // An empty table name prints as nothing, not as "-".
  EXPECT_EQ(struct_dump("", "@Qty"), "Struct(|ThisRow|Qty|-)");
}

TEST(StructuredRef, SpecifiersAndColumnNames) {
  EXPECT_EQ(parse_table_specifier("#All"), TableSpecifier::All);
  EXPECT_EQ(parse_table_specifier(" #data "), TableSpecifier::Data);
  EXPECT_EQ(parse_table_specifier("#This Row"), TableSpecifier::ThisRow);
  // Spaces around a specifier are accepted, but the single space inside it must match exactly, and
  // the "#" is required.
  EXPECT_FALSE(parse_table_specifier("#This  Row"));
  EXPECT_FALSE(parse_table_specifier("#ThisRow"));
  EXPECT_FALSE(parse_table_specifier("All"));

  EXPECT_EQ(*unescape_column_name("a'[b']"), "a[b]");
  // Reads as an escaped #, an x, an escaped apostrophe and a lone trailing apostrophe, which is
  // dropped; that leaves #x'.
  EXPECT_EQ(*unescape_column_name("'#x'''"), "#x'");
  EXPECT_EQ(*unescape_column_name("'\xc3\xa9"), "\xc3\xa9");  // an escaped character is a whole character
  EXPECT_EQ(unescape_column_name("a[b").error(), "unexpected `a[b` in structured reference");
}

}  // namespace
}  // namespace quorvel::formula
