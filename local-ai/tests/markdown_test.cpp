/*
 * Pins down how answer Markdown becomes display blocks: list markers and indents, inline styles,
 * tables, quotes, code, and the fallback once a limit is passed. Each test parses a literal or
 * generated text and compares the resulting blocks through two small helpers. The limit tests sit
 * directly on both sides of a boundary, so a change of one in a limit or a comparison shows up.
 */
#include "local-ai/markdown.hpp"

#include <gtest/gtest.h>

namespace quorvel::local_ai {
namespace {

// A missing index or a block of another kind throws, which fails the test at once instead of
// reading a wrong block.
const AnswerTextBlock& md_text(const std::vector<AnswerBlock>& blocks, std::size_t i) {
  return std::get<AnswerTextBlock>(blocks.at(i));
}

// Joins the spans so that a test can compare the text without depending on how the parser split
// it.
std::string md_joined(const AnswerTextBlock& b) {
  std::string out;
  for (const auto& s : b.spans) out += s.text;
  return out;
}

TEST(Markdown, ListPrefixesAndIndents) {
  // The numbering starts at 3 to show that the source number is kept. Three spaces put "- inner"
  // under the text of "4. ", which nests it one level deeper.
  const auto blocks = parse_answer_markdown("- [ ] open\n- [x] done\n\n3. three\n4. four\n   - inner\n");
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(md_text(blocks, 0).prefix, "\xE2\x98\x90");
  EXPECT_EQ(md_joined(md_text(blocks, 0)), "open");
  EXPECT_EQ(md_text(blocks, 1).prefix, "\xE2\x98\x91");
  EXPECT_EQ(md_text(blocks, 2).prefix, "3.");
  EXPECT_EQ(md_text(blocks, 3).prefix, "4.");
  EXPECT_EQ(md_text(blocks, 4).prefix, "\xE2\x80\xA2");
  EXPECT_EQ(md_text(blocks, 4).indent, 1u);
  EXPECT_EQ(md_text(blocks, 3).indent, 0u);
}

TEST(Markdown, ItemWithTwoParagraphsKeepsTheMarkerOnTheFirst) {
  // The two leading spaces keep the second paragraph inside the item; without them it would be a
  // paragraph after the list.
  const auto blocks = parse_answer_markdown("- first\n\n  second\n");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(md_text(blocks, 0).prefix, "\xE2\x80\xA2");
  EXPECT_EQ(md_joined(md_text(blocks, 0)), "first");
  EXPECT_EQ(md_text(blocks, 1).prefix, "");
  EXPECT_EQ(md_joined(md_text(blocks, 1)), "second");
  EXPECT_EQ(md_text(blocks, 1).indent, md_text(blocks, 0).indent);
}

// The flags after a span's text stand for bold, emphasis, underline, strikethrough and code, in
// that order.
TEST(Markdown, InlineContent) {
  struct Case {
    const char* markdown;
    std::vector<AnswerSpan> spans;
  };
  // An image leaves its alternative text and a link its label, without the target. The u tag is
  // honoured in either case while another tag stays as literal text. A plain line break becomes a
  // space, two trailing spaces make a real break, and an unknown entity is left as written.
  const Case cases[] = {
      {"![chart](x.png)", {{"[Image: chart]"}}},
      {"see [the site](http://example.com)", {{"see the site"}}},
      {"<u>text</u>", {{"text", false, false, true}}},
      {"<U>up</U>", {{"up", false, false, true}}},
      {"<span>x</span>", {{"<span>x</span>"}}},
      {"**bold** plain", {{"bold", true}, {" plain"}}},
      {"one\ntwo", {{"one two"}}},
      {"a  \nb", {{"a\nb"}}},
      {"*em* ~~gone~~ `code`", {{"em", false, true}, {" "}, {"gone", false, false, false, true}, {" "}, {"code", false, false, false, false, true}}},
      {"&amp; &copy; &#65; &#x42; &bogus;", {{"& \xC2\xA9 A B &bogus;"}}},
  };
  for (const auto& k : cases) {
    const auto blocks = parse_answer_markdown(k.markdown);
    ASSERT_EQ(blocks.size(), 1u) << k.markdown;
    EXPECT_EQ(md_text(blocks, 0).spans, k.spans) << k.markdown;
  }
}

TEST(Markdown, TablesKeepEveryCell) {
  const auto blocks = parse_answer_markdown("| a | b |\n|---|---|\n| 1 |  |\n| 3 | 4 |\n");
  ASSERT_EQ(blocks.size(), 1u);
  const auto& table = std::get<AnswerTable>(blocks[0]);
  // The header counts as a row and the dashed line does not: one header and two body rows.
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0][0], (AnswerCell{{"a"}}));
  EXPECT_TRUE(table.rows[1][1].empty());  // an empty cell keeps its place
  EXPECT_EQ(table.rows[2][1], (AnswerCell{{"4"}}));
  std::string wide = "|";
  std::string rule = "|";
  // Seventy columns in two rows make 140 cells, a wide table that still stays clear of the total
  // cell limit.
  for (int i = 0; i < 70; ++i) {
    wide += " c |";
    rule += "---|";
  }
  const auto many = parse_answer_markdown(wide + "\n" + rule + "\n" + wide + "\n");
  const auto& t = std::get<AnswerTable>(many.at(0));
  EXPECT_EQ(t.rows[0].size(), 70u);
  EXPECT_EQ(t.rows[1].size(), 70u);
}

TEST(Markdown, QuotesCodeHeadingsAndRules) {
  // The blank line after the quote matters: without it "after" would continue the quoted paragraph
  // and the third block would not exist.
  const auto blocks = parse_answer_markdown("> # Title\n> quoted\n\nafter\n\n---\n\n```\nx = 1\ny\n```\n");
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(md_text(blocks, 0).kind, BlockKind::Heading);
  EXPECT_EQ(md_text(blocks, 0).level, 1);
  EXPECT_TRUE(md_text(blocks, 0).quote);
  EXPECT_TRUE(md_text(blocks, 1).quote);
  EXPECT_FALSE(md_text(blocks, 2).quote);
  EXPECT_TRUE(std::holds_alternative<AnswerRule>(blocks[3]));
  const auto& code = md_text(blocks, 4);
  EXPECT_EQ(code.kind, BlockKind::Code);
  // An empty span list would let the loop below pass without checking anything.
  ASSERT_FALSE(code.spans.empty());
  for (const auto& s : code.spans) EXPECT_TRUE(s.code);
  EXPECT_EQ(md_joined(code), "x = 1\ny\n");
}

// The boundaries differ in kind: exactly 2,048 cells already falls back, while exactly 2,048
// blocks is still accepted. For quotes, 31 levels pass and 32 do not.
TEST(Markdown, LimitsFallBackToOnePlainParagraph) {
  std::string deep;
  for (int i = 0; i < 32; ++i) deep += "> ";
  deep += "deep";
  std::string shallow;
  for (int i = 0; i < 31; ++i) shallow += "> ";
  shallow += "ok";
  std::string cells = "|";
  std::string rule = "|";
  for (int i = 0; i < 64; ++i) {
    cells += " c |";
    rule += "---|";
  }
  std::string big_table = cells + "\n" + rule + "\n";
  for (int i = 0; i < 31; ++i) big_table += cells + "\n";  // 32 rows of 64 cells: 2,048
  std::string small_table = cells + "\n" + rule + "\n";
  for (int i = 0; i < 30; ++i) small_table += cells + "\n";  // 31 rows: 1,984
  std::string blocks_2049;
  // Each line is a rule of its own, so lines and blocks are equal in number.
  for (int i = 0; i < 2049; ++i) blocks_2049 += "---\n";
  std::string blocks_2048;
  for (int i = 0; i < 2048; ++i) blocks_2048 += "---\n";
  struct Case {
    const char* name;
    std::string text;
    bool fallback;
  };
  const Case cases[] = {
      {"32 quotes", deep, true},      {"31 quotes", shallow, false},     {"2,048 cells", big_table, true},
      {"1,984 cells", small_table, false}, {"2,049 blocks", blocks_2049, true}, {"2,048 blocks", blocks_2048, false},
  };
  for (const auto& k : cases) {
    const auto blocks = parse_answer_markdown(k.text);
    // Comparing with the raw input is what tells a fallback from a normal parse. The 31 quotes
    // also give a single text block, but its text is "ok" without the markers.
    const bool plain = blocks.size() == 1 && std::holds_alternative<AnswerTextBlock>(blocks[0]) &&
                       md_joined(md_text(blocks, 0)) == k.text && md_text(blocks, 0).spans.size() == 1;
    EXPECT_EQ(plain, k.fallback) << k.name;
  }
}

TEST(Markdown, LongAnswersAreCutAtACharacterBoundary) {
  std::string text;
  // Forty quote levels force the fallback, so the shown text is the raw input and its cut can be
  // compared byte for byte. The markers take 80 bytes and the letters 23,919, so the é starts at
  // offset 23,999; a cut at 24,000 would split it and moves back by one.
  for (int i = 0; i < 40; ++i) text += "> ";
  text += std::string(23'919, 'a');
  text += "\xC3\xA9tail";  // the é spans bytes 23,999 and 24,000
  const auto blocks = parse_answer_markdown(text);
  ASSERT_EQ(blocks.size(), 1u);
  const std::string shown = md_joined(md_text(blocks, 0));
  EXPECT_EQ(shown, text.substr(0, 23'999));
  EXPECT_EQ(markdown_entity("amp"), "&");
  // An unknown name gives an empty string.
  EXPECT_EQ(markdown_entity("nosuch"), "");
}

}  // namespace
}  // namespace quorvel::local_ai
