#include "local-ai/excerpts.hpp"

#include <gtest/gtest.h>

namespace quorvel::local_ai {
namespace {

TEST(Excerpts, BlankTextAppendsNothing) {
  ExtractedContent c{"scope", {}};
  EXPECT_TRUE(push_excerpt(c, "A1", " \n\t\xE3\x80\x80 "));  // U+3000 is white space too
  EXPECT_TRUE(c.excerpts.empty());
  EXPECT_FALSE(c.partial);
  EXPECT_EQ(c.total, 0u);
}

TEST(Excerpts, LongTextIsCutIntoPiecesWithTheSameLocation) {
  ExtractedContent c{"scope", {}};
  EXPECT_TRUE(push_excerpt(c, "Sheet1!A1", std::string(3300, 'a')));
  ASSERT_EQ(c.excerpts.size(), 3u);
  EXPECT_EQ(c.excerpts[0].text.size(), 1600u);
  EXPECT_EQ(c.excerpts[1].text.size(), 1600u);
  EXPECT_EQ(c.excerpts[2].text.size(), 100u);
  for (const auto& e : c.excerpts) {
    EXPECT_EQ(e.location, "Sheet1!A1");
    EXPECT_TRUE(e.id.empty());
  }
  EXPECT_EQ(c.total, 3300u);
}

TEST(Excerpts, CutsFallOnCharacterBoundaries) {
  struct Case {
    std::size_t ascii_before;  // bytes before a run of three-byte characters
    std::size_t first_piece;
  };
  // "€" is three bytes: byte 1,600 inside it moves the cut back to its start.
  for (const Case& k : {Case{1598, 1598}, Case{1599, 1599}, Case{1597, 1600}}) {
    ExtractedContent c{"s", {}};
    std::string text(k.ascii_before, 'x');
    for (int i = 0; i < 10; ++i) text += "\xE2\x82\xAC";
    ASSERT_TRUE(push_excerpt(c, "L", text));
    ASSERT_EQ(c.excerpts.size(), 2u) << k.ascii_before;
    EXPECT_EQ(c.excerpts[0].text.size(), k.first_piece) << k.ascii_before;
    EXPECT_EQ(c.excerpts[1].text.substr(0, 3), "\xE2\x82\xAC") << k.ascii_before;
    EXPECT_EQ(c.excerpts[0].text + c.excerpts[1].text, text);
  }
}

TEST(Excerpts, LocationIsCutTo180BytesAtABoundary) {
  ExtractedContent c{"s", {}};
  ASSERT_TRUE(push_excerpt(c, std::string(200, 'L'), "t"));
  EXPECT_EQ(c.excerpts[0].location.size(), 180u);
  std::string wide(179, 'L');
  wide += "\xC3\xA9";  // byte 180 is inside this character
  ASSERT_TRUE(push_excerpt(c, wide + "tail", "t"));
  EXPECT_EQ(c.excerpts[1].location, std::string(179, 'L'));
  // Locations are not trimmed.
  ASSERT_TRUE(push_excerpt(c, " A1 ", "t"));
  EXPECT_EQ(c.excerpts[2].location, " A1 ");
}

TEST(Excerpts, TotalLimitRefusesASplitCharacter) {
  ExtractedContent c{"s", {}};
  c.total = CONTENT_TEXT_LIMIT - 1;
  EXPECT_FALSE(push_excerpt(c, "L", "\xC3\xA9"));
  EXPECT_TRUE(c.excerpts.empty());
  EXPECT_TRUE(c.partial);
}

TEST(Excerpts, TotalExactlyAtTheLimitIsNotPartialUntilMoreComes) {
  ExtractedContent c{"s", {}};
  c.total = CONTENT_TEXT_LIMIT - 10;
  EXPECT_TRUE(push_excerpt(c, "L", std::string(10, 'a')));
  EXPECT_EQ(c.total, CONTENT_TEXT_LIMIT);
  EXPECT_FALSE(c.partial);
  EXPECT_FALSE(push_excerpt(c, "L", "b"));
  EXPECT_TRUE(c.partial);
  EXPECT_EQ(c.excerpts.size(), 1u);
  // Blank text after the limit still appends nothing and succeeds.
  EXPECT_TRUE(push_excerpt(c, "L", "   "));
}

TEST(Excerpts, The257thPieceIsRefused) {
  ExtractedContent c{"s", {}};
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(push_excerpt(c, "L", "x"));
  EXPECT_FALSE(push_excerpt(c, "L", "y"));
  EXPECT_EQ(c.excerpts.size(), 256u);
  EXPECT_TRUE(c.partial);
  // Pieces taken before the limit stay when one call is stopped half way.
  ExtractedContent d{"s", {}};
  for (int i = 0; i < 254; ++i) ASSERT_TRUE(push_excerpt(d, "L", "x"));
  EXPECT_FALSE(push_excerpt(d, "L", std::string(4000, 'z')));
  EXPECT_EQ(d.excerpts.size(), 256u);
  EXPECT_EQ(d.excerpts.back().text.size(), 1600u);
}

TEST(Excerpts, InnerWhiteSpaceSurvivesAtCutPoints) {
  ExtractedContent c{"s", {}};
  std::string text = "  " + std::string(1599, 'a') + "  b  ";
  ASSERT_TRUE(push_excerpt(c, "L", text));
  ASSERT_EQ(c.excerpts.size(), 2u);
  EXPECT_EQ(c.excerpts[0].text, std::string(1599, 'a') + " ");
  EXPECT_EQ(c.excerpts[1].text, " b");
}

TEST(Excerpts, JsonFormEscapes) {
  SourceExcerpt e{"S1", "Sheet1!A1", "a\"b\\c\n\x01\xC3\xA9"};
  EXPECT_EQ(excerpt_to_json(e),
            "{\n  \"id\": \"S1\",\n  \"location\": \"Sheet1!A1\",\n  \"text\": \"a\\\"b\\\\c\\n\\u0001\xC3\xA9\"\n}");
  EXPECT_EQ(excerpts_to_json({}), "[]");
}

// A cell's text may hold bytes that are not UTF-8 (a file's broken string): the request the server
// reads must still be JSON, so each such byte goes as U+FFFD.
TEST(Excerpts, JsonFormRepairsBytesThatAreNotUtf8) {
  SourceExcerpt e{"S1", "Sheet1!A1", "a\xFF" "b\xC3"};
  const std::string json = excerpt_to_json(e);
  EXPECT_NE(json.find("\"text\": \"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""), std::string::npos) << json;
}

}  // namespace
}  // namespace quorvel::local_ai
