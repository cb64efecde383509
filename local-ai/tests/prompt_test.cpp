/*
 * Checks how captured excerpts and a question become a prompt preview. build_prompt refuses a bad
 * question first and then content without excerpts; after that it ranks the excerpts by the
 * question's terms, takes the best until one does not fit, and numbers the chosen ones in capture
 * order. The term and scoring steps are also called alone, and limits are pinned by values on
 * either side of them. No server or worker takes part.
 */
#include "local-ai/prompt.hpp"

#include <gtest/gtest.h>

namespace quorvel::local_ai {
namespace {

// The ids stay empty because numbering is the work of build_prompt. The partial flag stands for a
// capture that was already cut short.
ExtractedContent prompt_content(std::initializer_list<std::string> texts, bool partial = false) {
  ExtractedContent c{"Sheet1 / selected cells snapshot", {}};
  int row = 1;
  for (const auto& t : texts) c.excerpts.push_back({"", "Sheet1!A" + std::to_string(row++), t});
  c.partial = partial;
  return c;
}

// An edit that changes the instruction's length must change this number too.
TEST(Prompt, SystemInstructionIs644Bytes) { EXPECT_EQ(SYSTEM_INSTRUCTION.size(), 644u); }

TEST(Prompt, QuestionChecksComeFirst) {
  struct Case {
    std::string question;
    bool ok;
  };
  std::string three_byte;
  // One three-byte UTF-8 character per round. The limit counts bytes, so 667 characters are
  // already too many.
  for (int i = 0; i < 667; ++i) three_byte += "\xE2\x82\xAC";
  const Case cases[] = {
      {"   \n ", false},
      {std::string(2001, 'a'), false},
      {three_byte, false},  // 2,001 bytes in 667 characters
      {std::string(2000, 'a'), true},
      {"  " + std::string(2000, 'a') + "  ", true},  // counted after trimming
  };
  for (const auto& k : cases) {
    auto r = build_prompt(prompt_content({"text"}), k.question);
    EXPECT_EQ(r.ok(), k.ok) << k.question.size();
    if (!r.ok()) EXPECT_EQ(r.error(), QUESTION_ERROR);
    // Both checks must agree, or a question accepted by one could be refused by the other.
    EXPECT_EQ(question_is_valid(k.question), k.ok);
  }
  EXPECT_EQ(build_prompt(ExtractedContent{"s", {}}, "why").error(), NO_TEXT_ERROR);
  // It tells of the workbook's cells, not of scanned pages.
  EXPECT_NE(NO_TEXT_ERROR.find("cells"), std::string_view::npos);
  EXPECT_EQ(NO_TEXT_ERROR.find("OCR"), std::string_view::npos);
  // Both inputs are bad here and the question's error wins, which fixes the order of the checks.
  EXPECT_EQ(build_prompt(ExtractedContent{"s", {}}, "  ").error(), QUESTION_ERROR);
}

TEST(Prompt, TermsAreWordsThenCjkCharacters) {
  // Single ASCII letters do not qualify as words, so this question has no terms at all.
  EXPECT_EQ(question_terms("a b c I x"), std::set<std::string>{});
  EXPECT_EQ(question_terms("Sum the SALES, q3!"), (std::set<std::string>{"sum", "the", "sales", "q3"}));
  // A run of CJK characters counts as a whole and also character by character, so an excerpt can
  // match on one of them alone.
  EXPECT_EQ(question_terms("\xE6\x97\xA5\xE6\x9C\xAC"),
            (std::set<std::string>{"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5", "\xE6\x9C\xAC"}));
  // Only the first 128 qualifying words count, repeats included.
  std::string q;
  // 127 times aa plus bb makes 128 words, so cc is the 129th and is left out although the set
  // holds only two terms.
  for (int i = 0; i < 127; ++i) q += "aa ";
  q += "bb cc";
  EXPECT_EQ(question_terms(q), (std::set<std::string>{"aa", "bb"}));
}

TEST(Prompt, TermsMatchInsideWordsIgnoringCase) {
  const auto scores = score_excerpts(question_terms("sum"), {{"", "", "Summary of it"}, {"", "", "other"}});
  EXPECT_EQ(scores, (std::vector<std::size_t>{1, 0}));
}

TEST(Prompt, ChoiceStopsAtTheFirstMisfit) {
  ExtractedContent c{"s", {}};
  for (int i = 0; i < 10; ++i) c.excerpts.push_back({"", "L" + std::to_string(i), std::string(1600, char('a' + i))});
  // The question yields no terms, so the scores are equal and capture order decides. Seven
  // excerpts hold 11,200 bytes of text; an eighth would make 12,800 and does not fit.
  auto r = build_prompt(std::move(c), "x y");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->excerpts.size(), 7u);
  // The capture was complete, but leaving excerpts out also makes the preview partial.
  EXPECT_TRUE(r->partial);
  EXPECT_NE(r->preview.find("\"coverage\": \"partial excerpts only\""), std::string::npos);
  // A small excerpt after the misfit is not tried.
  ExtractedContent d{"s", {}};
  for (int i = 0; i < 7; ++i) d.excerpts.push_back({"", "L", std::string(1600, 'a')});
  d.excerpts.push_back({"", "L", std::string(1601, 'b')});
  d.excerpts.push_back({"", "L", "tiny"});
  EXPECT_EQ(build_prompt(std::move(d), "q?")->excerpts.size(), 7u);
  // At most eight.
  ExtractedContent e{"s", {}};
  for (int i = 0; i < 12; ++i) e.excerpts.push_back({"", "L", "short"});
  EXPECT_EQ(build_prompt(std::move(e), "q?")->excerpts.size(), 8u);
}

TEST(Prompt, IdsFollowCaptureOrderNotRank) {
  ExtractedContent c{"s", {}};
  for (int i = 0; i < 9; ++i) c.excerpts.push_back({"", "L" + std::to_string(i), "filler"});
  c.excerpts.push_back({"", "L9", "revenue"});
  auto r = build_prompt(std::move(c), "revenue");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->excerpts.size(), 8u);
  // The best match is chosen first but numbered last: L0..L6 then L9.
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(r->excerpts[i].id, "S" + std::to_string(i + 1));
  EXPECT_EQ(r->excerpts[6].location, "L6");
  EXPECT_EQ(r->excerpts[7].location, "L9");
}

TEST(Prompt, PreviewTextIsThePrettyPrintedObject) {
  auto r = build_prompt(prompt_content({"one", "t\"wo"}), "  What is it?  ");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->partial);
  EXPECT_EQ(r->question, "What is it?");
  EXPECT_EQ(r->scope, "Sheet1 / selected cells snapshot");
  // Compared exactly because this text is both shown and sent. Keys are in alphabetical order, the
  // quote is escaped, and the scope is kept beside the text, not in it.
  EXPECT_EQ(r->preview,
            "{\n"
            "  \"coverage\": \"all extracted text in the chosen scope\",\n"
            "  \"excerpts\": [\n"
            "    {\n"
            "      \"id\": \"S1\",\n"
            "      \"location\": \"Sheet1!A1\",\n"
            "      \"text\": \"one\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"S2\",\n"
            "      \"location\": \"Sheet1!A2\",\n"
            "      \"text\": \"t\\\"wo\"\n"
            "    }\n"
            "  ],\n"
            "  \"question\": \"What is it?\"\n"
            "}");
  // The one excerpt was chosen, yet a capture that was cut short stays partial.
  EXPECT_TRUE(build_prompt(prompt_content({"a"}, true), "q?")->partial);
}

}  // namespace
}  // namespace quorvel::local_ai
