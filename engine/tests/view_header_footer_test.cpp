// Headers and footers: the code conversions and section splitting, and the command's whole-text and
// section forms.

#include <string>

#include <gtest/gtest.h>

#include "engine/header_footer_codes.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// These tests check the header and footer text functions on their own and then the
// `pageLayout.headerFooter` command that stores such texts. Display codes such as `&[Page]` are
// encoded to short ones such as `&P`, and a stored text splits into left, center and right parts
// that join back in that order. The command sets whole texts as given, then applies a section edit
// to the named part, and reports eight keys whether or not anything changed. Refused calls must
// leave both the texts and the undo list alone.
TEST(HeaderFooterCodes, EncodeDisplayCodes) {
  struct Case {
    const char* text;
    const char* stored;
  };
  // A doubled ampersand is read as a pair, so the bracket after `&&` is plain text and stays. A
  // lone ampersand at the end is doubled because a section code may follow once the parts are
  // joined: `Tom &` before `&R` would read as `&&R`, an escaped ampersand and a letter, and the
  // right section would be lost.
  const Case cases[] = {
      {"Page &[Page] of &[Pages]", "Page &P of &N"},
      {"&[Date] &[Time] &[Path]&[File] &[Tab] &[Picture]", "&D &T &Z&F &A &G"},
      {"&[page]", "&[page]"},  // exact case only
      {"A && B", "A && B"},
      {"&&[Page]", "&&[Page]"},
      {"Tom &", "Tom &&"},
      {"&", "&&"},
      {"&C&P", "&C&P"},  // stored codes pass
      {"&[Pages", "&[Pages"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_header_footer_codes(c.text), c.stored) << c.text;
  // The output is capped at a limit of its own, apart from the 255 characters the command keeps
  // for a stored text.
  EXPECT_EQ(encode_header_footer_codes(std::string(20'000, 'x')).size(), HEADER_FOOTER_READ_LIMIT);
}

TEST(HeaderFooterCodes, SplitAndJoin) {
  struct Case {
    const char* text;
    HeaderFooterSections sections;
    const char* joined;
  };
  // Text before the first section code belongs to the center, and later center text is appended,
  // so `x` and `mid` give `xmid`. Section letters match in either case, while joining writes
  // capitals, skips empty parts and puts left, center and right in order; splitting and joining
  // therefore normalizes a text instead of repeating it. A quoted font code is passed over whole,
  // so an `&R` inside the quotes starts no section.
  const Case cases[] = {
      {"&L&A&RPage &P of &N", {"&A", "", "Page &P of &N"}, "&L&A&RPage &P of &N"},
      {"&P", {"", "&P", ""}, "&C&P"},
      {"x&lleft&rright&cmid", {"left", "xmid", "right"}, "&Lleft&Cxmid&Rright"},
      {"&\"Arial,Bold\"&Lbold", {"bold", "&\"Arial,Bold\"", ""}, "&Lbold&C&\"Arial,Bold\""},
      {"&\"&R\"tail", {"", "&\"&R\"tail", ""}, "&C&\"&R\"tail"},  // a section code inside a font code
      {"a&&Lb", {"", "a&&Lb", ""}, "&Ca&&Lb"},
      {"&\"unclosed", {"", "&\"unclosed", ""}, "&C&\"unclosed"},
      {"end&", {"", "end&", ""}, "&Cend&"},
      {"", {"", "", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_header_footer_sections(c.text), c.sections) << c.text;
    // Joins the expected parts, not the ones just split, so a fault in one function does not hide
    // or cause a failure in the other.
    EXPECT_EQ(join_header_footer_sections(c.sections), c.joined) << c.text;
  }
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own blank
// book.
class ViewHeaderFooter : public ::testing::Test {
 protected:
  Engine engine = engine_with_blank_book();
  // Refers into the current model; copy the settings, as `before` does below, to compare them
  // across a command.
  const model::PrintSettings& print() const { return model_of(engine).sheets[0]->print; }
};

TEST_F(ViewHeaderFooter, WholeTextsAndFlagsWithTheEightKeys) {
  // Values of the wrong type are ignored, not refused: the footer 3 leaves the text empty and
  // "yes" leaves the flag false.
  const CommandResult r = run(engine, "pageLayout.headerFooter", R"({"header": "&C&P", "differentFirst": true,
      "footer": 3, "differentOddEven": "yes", "evenHeader": "&[Page]"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value(), Json::parse(R"({"header": "&C&P", "footer": "", "differentFirst": true,
      "differentOddEven": false, "firstHeader": "", "firstFooter": "", "evenHeader": "&[Page]", "evenFooter": ""})"));
  EXPECT_EQ(print().header, "&C&P");
  EXPECT_TRUE(print().different_first);
  EXPECT_EQ(print().even_header, "&[Page]");  // whole texts are not converted

  const std::string long_header(300, 'h');
  ASSERT_TRUE(run(engine, "pageLayout.headerFooter", Json{{"header", long_header}}.dump()).ok());
  EXPECT_EQ(print().header, std::string(255, 'h'));
  // 255 characters, not bytes.
  std::string wide;
  // Each character here takes two bytes, so 255 of them are 510 bytes. A cap of 255 bytes would
  // also cut a character in half.
  for (int i = 0; i < 300; ++i) wide += "\xC3\xA9";
  ASSERT_TRUE(run(engine, "pageLayout.headerFooter", Json{{"footer", wide}}.dump()).ok());
  EXPECT_EQ(print().footer, wide.substr(0, 510));

  const model::PrintSettings before = print();
  // The bad page name passes because pages are checked only when a part or section asks for a
  // section edit. Such a call works as a plain report of the current texts.
  const CommandResult report = run(engine, "pageLayout.headerFooter", R"({"page": "every"})");
  ASSERT_TRUE(report.ok()) << outcome(report);  // no part or section: no check, no change
  EXPECT_EQ(print(), before);
  EXPECT_EQ(report.value()["footer"], wide.substr(0, 510));
}

TEST_F(ViewHeaderFooter, SectionEdits) {
  struct Case {
    const char* start;   // the whole-text parameters set first
    const char* params;  // the section edit
    const char* field;   // the result key that changes
    const char* stored;
  };
  // Missing choices default to header, center and the odd pages; `all` also means odd, and
  // `centre` is accepted. A missing text clears the section. Unlike whole texts, section texts are
  // encoded, so `&[Page]` is stored as `&P`. The parts not named keep their text but are rewritten
  // in normal form: `&P` becomes `&C&P` even when only the empty right section is edited.
  const Case cases[] = {
      {R"({})", R"({"part": "footer", "section": "right", "text": "Page &[Page] of &[Pages]"})", "footer",
       "&RPage &P of &N"},
      {R"({"header": "&LLeft&CMid"})", R"({"section": "right", "text": "&[Page]"})", "header", "&LLeft&CMid&R&P"},
      {R"({"header": "&L&A&RPage &P of &N"})", R"({"part": "header", "section": "left"})", "header",
       "&RPage &P of &N"},
      {R"({"header": "&L&A&RPage &P of &N"})", R"({"part": "header", "section": "left", "text": "&[Tab]"})",
       "header", "&L&A&RPage &P of &N"},
      {R"({"header": "&P"})", R"({"section": "right", "text": ""})", "header", "&C&P"},
      {R"({"footer": "&Lx&Cy"})", R"({"page": "all", "part": "footer"})", "footer", "&Lx"},
      {R"({})", R"({"section": "centre", "text": "T &"})", "header", "&CT &&"},
      {R"({})", R"({"section": "left", "text": "a"})", "header", "&La"},
      {R"({})", R"({"part": "footer", "text": "b"})", "footer", "&Cb"},
      {R"({})", R"({"page": "first", "part": "header", "text": "1st"})", "firstHeader", "&C1st"},
      {R"({})", R"({"page": "even", "part": "footer", "section": "left", "text": "ev"})", "evenFooter", "&Lev"},
      {R"({"header": "&Lold"})", R"({"header": "&Lnew&Rkeep", "section": "left", "text": "edit"})", "header",
       "&Ledit&Rkeep"},  // whole texts first, then the section
      {R"({})", R"({"part": "header", "page": 7, "text": "x"})", "header", "&Cx"},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    ASSERT_TRUE(run(e, "pageLayout.headerFooter", c.start).ok());
    const CommandResult r = run(e, "pageLayout.headerFooter", c.params);
    ASSERT_TRUE(r.ok()) << c.params << ": " << outcome(r);
    EXPECT_EQ(r.value()[c.field], c.stored) << c.params;
    // Writing a first-page or even-page text does not switch on the flag that goes with it.
    EXPECT_FALSE(r.value()["differentFirst"].get<bool>()) << c.params;
    EXPECT_FALSE(r.value()["differentOddEven"].get<bool>()) << c.params;
    EXPECT_EQ(r.value().size(), 8U);
  }
  const std::string long_text(300, 'z');
  ASSERT_TRUE(run(engine, "pageLayout.headerFooter", Json{{"section", "left"}, {"text", long_text}}.dump()).ok());
  // The cap applies to the joined text, so the two characters of `&L` leave room for 253 of the
  // 300.
  EXPECT_EQ(print().header, "&L" + std::string(253, 'z'));
}

TEST_F(ViewHeaderFooter, RefusedChoicesInOrderAndNothingChanges) {
  struct Case {
    const char* params;
    const char* message;
  };
  // Checks run in the order part, section, page, and the first failure is reported, as the second
  // row shows with three bad values at once. Choices are matched with exact case, so `All` is
  // refused although `all` is accepted.
  const Case cases[] = {
      {R"({"part": "Header"})", "`part` must be header or footer, not `Header`"},
      {R"({"part": "body", "section": "middle", "page": "every"})", "`part` must be header or footer, not `body`"},
      {R"({"section": "middle", "page": "every"})", "`section` must be left, center or right, not `middle`"},
      {R"({"part": "footer", "page": "every"})", "`page` must be odd, even or first, not `every`"},
      {R"({"part": "footer", "page": "All"})", "`page` must be odd, even or first, not `All`"},
      {R"({"sheet": "Nowhere", "header": "x"})", "no sheet named `Nowhere`"},
  };
  ASSERT_TRUE(run(engine, "pageLayout.headerFooter", R"({"header": "&Ckeep"})").ok());
  const std::size_t steps = engine.books[0].undo.size();
  for (const Case& c : cases) {
    const CommandResult r = run(engine, "pageLayout.headerFooter",
                                std::string(c.params).insert(1, R"("footer": "changed", )"));
    ASSERT_FALSE(r.ok()) << c.params;
    EXPECT_NE(r.error().text().find(c.message), std::string::npos) << r.error().text();
    EXPECT_EQ(print().header, "&Ckeep");
    EXPECT_EQ(print().footer, "");
  }
  EXPECT_EQ(engine.books[0].undo.size(), steps);
}

TEST_F(ViewHeaderFooter, NamedSheet) {
  ASSERT_TRUE(run(engine, "home.insertSheet", R"({"name": "Two"})").ok());
  // Read after the insertion, which may itself change the active sheet; the command under test
  // must not.
  const std::size_t active = model_of(engine).active_sheet;
  // The sheet is named `Two`, so finding it as `two` shows that the lookup ignores case.
  const CommandResult r = run(engine, "pageLayout.headerFooter", R"({"sheet": "two", "footer": "&CTwo"})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  const model::Workbook& wb = model_of(engine);
  // Makes no assumption about where the new sheet was inserted; with two sheets, `1 - two` is the
  // other one.
  const std::size_t two = wb.sheets[0]->name == "Two" ? 0 : 1;
  EXPECT_EQ(wb.sheets[two]->print.footer, "&CTwo");
  EXPECT_EQ(wb.sheets[1 - two]->print.footer, "");
  EXPECT_EQ(wb.active_sheet, active);
}

}  // namespace
}  // namespace quorvel::engine::testing
