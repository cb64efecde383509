// The HTML page and clipboard fragment: escapes, merges with hidden rows, directions, limits.

#include "engine/cmd/file/html_writer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "engine/tests/test_support.hpp"
#include "model/style.hpp"

namespace quorvel::engine {
namespace {

using testing::cell;

// The end of the page's head up to and including the opening table tag. It matches only a table
// tag without attributes, so a right-to-left sheet, whose tag carries `dir`, must be checked on
// the whole page instead.
constexpr std::string_view PAGE_HEAD_END = "font-size:11pt}td{border:1px solid #d4d4d4;padding:2px 4px;white-space:nowrap}</style></head><body><table>";

// Puts values straight into the first sheet of a new workbook, with no command and no
// recalculation. The list is taken by value so that each value can be moved into its cell.
model::Workbook book_with(std::vector<std::pair<std::string, core::Value>> cells) {
  model::Workbook wb = model::new_workbook();
  model::Sheet* sheet = model::sheet_mut(wb, 0);
  for (auto& [a1, value] : cells) {
    const core::CellRef at = cell(a1);
    model::set_cell_value(*sheet, at.row, at.col, std::move(value));
  }
  return wb;
}

// Returns what follows the fixed head, so that tests can compare the rows exactly without
// repeating the CSS.
std::string page_body(const model::Workbook& wb) {
  auto page = html_table_page(wb, 0);
  EXPECT_TRUE(page.ok());
  // An ASSERT cannot be used in a function that returns a value, so a failed page is reported
  // above and an empty text goes back instead of reading the error as a page.
  if (!page.ok()) return {};
  const std::size_t at = page->find(PAGE_HEAD_END);
  EXPECT_NE(at, std::string::npos) << *page;
  return page->substr(at + PAGE_HEAD_END.size());
}

TEST(HtmlWriter, EscapesInOrderAndLeavesTheApostrophe) {
  // The ampersand has to be replaced first. If it came after "<", the "&lt;" just written would
  // itself turn into "&amp;lt;".
  EXPECT_EQ(escape_html("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
  EXPECT_EQ(escape_html("&lt;"), "&amp;lt;");
}

TEST(HtmlWriter, EmptySheetAndEscapedTitle) {
  model::Workbook wb = model::new_workbook();
  model::sheet_mut(wb, 0)->name = "Q&A <1>";
  auto page = html_table_page(wb, 0);
  ASSERT_TRUE(page.ok());
  EXPECT_NE(page->find("<title>Q&amp;A &lt;1&gt;</title>"), std::string::npos);
  EXPECT_TRUE(page->ends_with("<body><table></table></body></html>")) << *page;
  // No such sheet: an empty page text, not an error.
  auto none = html_table_page(wb, 7);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "");
}

TEST(HtmlWriter, CellTextAlignmentAndDirection) {
  model::Workbook wb = book_with({{"A1", core::Value::number(12)},
                                  {"B1", core::text_value("x<y")},
                                  {"C1", core::text_value("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85")}});
  // Without an alignment of its own a number goes right and a text left. The Arabic text gets no
  // alignment but `dir="auto"`, which leaves its side to the browser.
  EXPECT_EQ(page_body(wb),
            "<tr><td style=\"text-align:right;\">12</td><td style=\"text-align:left;\">x&lt;y</td>"
            "<td style=\"\" dir=\"auto\">\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85</td></tr></table></body></html>");

  // On a right-to-left sheet the sides swap: the same number is now aligned left, and it carries
  // `dir="ltr"` so that its digits and sign keep their order.
  model::sheet_mut(wb, 0)->right_to_left = true;
  auto page = html_table_page(wb, 0);
  ASSERT_TRUE(page.ok());
  EXPECT_NE(page->find("<table dir=\"rtl\">"), std::string::npos);
  EXPECT_NE(page->find("<td style=\"text-align:left;\" dir=\"ltr\">12</td>"), std::string::npos) << *page;
}

TEST(HtmlWriter, StyledCellCss) {
  model::Workbook wb = book_with({{"A1", core::text_value("t")}});
  model::Style style = model::default_style();
  style.font.bold = true;
  style.font.italic = true;
  style.font.color = model::Color::from_rgb(0xFF0000);
  style.fill.pattern = model::PatternType::Solid;
  style.fill.fg = model::Color::from_rgb(0x00FF0A);
  style.align.h = model::HAlign::Center;
  // A cell stores only a style id, so the style is interned in the workbook's table first and the
  // id is then set on the cell.
  const std::uint32_t id = model::intern_style(wb.styles.mut(), style);
  model::set_cell_style(*model::sheet_mut(wb, 0), 0, 0, id);
  // The declarations come in a fixed order, and colours are written as six upper-case digits with
  // leading zeros, so 0x00FF0A reads #00FF0A. The centre alignment replaces the left one that a
  // text gets by default.
  EXPECT_EQ(page_body(wb),
            "<tr><td style=\"font-weight:bold;font-style:italic;color:#FF0000;background:#00FF0A;"
            "text-align:center;\">t</td></tr></table></body></html>");
}

TEST(HtmlWriter, MergesWithAHiddenRow) {
  model::Workbook wb = book_with({{"B2", core::text_value("m")}, {"D3", core::Value::number(1)}});
  model::Sheet* sheet = model::sheet_mut(wb, 0);
  sheet->merges.push_back(*core::parse_a1("B2:C3"));
  model::LineInfo hidden;
  hidden.hidden = true;
  // Row keys count from 0, so key 2 is row 3. That row holds the lower half of the merge and D3,
  // whose number 1 serves below to show that the row is left out.
  sheet->rows.edit()[2] = hidden;  // row 3

  // The page keeps the merge's full height; the hidden row is not written.
  const std::string body = page_body(wb);
  EXPECT_NE(body.find("rowspan=\"2\" colspan=\"2\">m</td>"), std::string::npos) << body;
  EXPECT_EQ(body.find("<td style=\"text-align:right;\">1</td>"), std::string::npos) << body;

  // The fragment counts only visible rows.
  auto fragment = range_to_html_table(wb, 0, *core::parse_a1("B2:C3"), 1);
  ASSERT_TRUE(fragment.has_value());
  EXPECT_NE(fragment->find("rowspan=\"1\" colspan=\"2\">m</td>"), std::string::npos) << *fragment;
  // Searching on from the first closing tag finds no second cell: the merge is the only cell
  // written for the range.
  EXPECT_EQ(fragment->find("<td", fragment->find("</td>")), std::string::npos) << *fragment;
}

TEST(HtmlWriter, FragmentClipsAMergeToTheCopiedRange) {
  model::Workbook wb = book_with({{"B2", core::text_value("m")}});
  model::sheet_mut(wb, 0)->merges.push_back(*core::parse_a1("B2:D3"));
  // The copy starts at C2, inside the merge B2:D3, so the part left is C2:D3, two rows by two
  // columns.
  auto fragment = range_to_html_table(wb, 0, *core::parse_a1("C2:D3"), 1);
  ASSERT_TRUE(fragment.has_value());
  // The text "m" belongs to B2, which is not copied, so the clipped cell is empty. The second row
  // is still written, without cells, because the rowspan covers it.
  EXPECT_EQ(*fragment,
            "<table style=\"border-collapse:collapse;font-family:Calibri,Carlito,Arial,sans-serif;font-size:11pt\">"
            "<tr><td style=\"border:1px solid #d4d4d4;padding:2px 4px;white-space:pre-wrap;text-align:left;\" "
            "rowspan=\"2\" colspan=\"2\"></td></tr><tr></tr></table>");
}

TEST(HtmlWriter, LineBreaksBecomeBreaksInTheFragmentOnly) {
  model::Workbook wb = book_with({{"A1", core::text_value("a\r\nb\rc")}});
  auto fragment = range_to_html_table(wb, 0, *core::parse_a1("A1"), 5);
  ASSERT_TRUE(fragment.has_value());
  // A carriage return with its line feed makes one break and a lone carriage return makes one too,
  // so the text gives exactly two.
  EXPECT_NE(fragment->find(">a<br>b<br>c</td>"), std::string::npos) << *fragment;
  EXPECT_NE(page_body(wb).find(">a\r\nb\rc</td>"), std::string::npos);
}

TEST(HtmlWriter, Limits) {
  // The last used row decides the height, however few cells are filled: a value in A100001 still
  // passes and one in A100002 does not.
  model::Workbook wb = book_with({{"A1", core::Value::number(1)}, {"A100001", core::Value::number(2)}});
  EXPECT_TRUE(html_table_page(wb, 0).ok());
  wb = book_with({{"A1", core::Value::number(1)}, {"A100002", core::Value::number(2)}});
  auto too_tall = html_table_page(wb, 0);
  ASSERT_FALSE(too_tall.ok());
  const auto* message = too_tall.error().as<EngineError::Message>();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text,
            "the sheet is too tall for a web page (100002 rows, at most 100001). Save as .xlsx or CSV instead.");

  struct Case {
    const char* range;
    std::size_t plain_length;
    bool present;
  };
  // Column CV is the 100th and CW the 101st, so the first two cases stand on either side of 10,000
  // cells. The last two stand on either side of 4 MiB of plain text, whose length the caller
  // passes in and which need not match the cells.
  const Case cases[] = {
      {"A1:CV100", 10, true},        // 10,000 cells
      {"A1:CW100", 10, false},       // 10,100 cells
      {"A1", 4'194'304, true},       // plain text at the limit
      {"A1", 4'194'305, false},      // plain text past it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(range_to_html_table(wb, 0, *core::parse_a1(c.range), c.plain_length).has_value(), c.present)
        << c.range << " " << c.plain_length;
  }
  EXPECT_FALSE(range_to_html_table(wb, 3, *core::parse_a1("A1"), 1).has_value());

  // A fragment that would pass 4 MiB is dropped whole: 20 cells of 300,000 characters each.
  std::vector<std::pair<std::string, core::Value>> big;
  // Twenty cells make 6,000,000 characters, past 4,194,304, and the first ten make 3,000,000,
  // which fits. The plain length passed is 1, so only the size of the fragment itself can refuse
  // it.
  for (int r = 1; r <= 20; ++r) big.emplace_back("A" + std::to_string(r), core::text_value(std::string(300'000, 'x')));
  wb = book_with(big);
  EXPECT_FALSE(range_to_html_table(wb, 0, *core::parse_a1("A1:A20"), 1).has_value());
  EXPECT_TRUE(range_to_html_table(wb, 0, *core::parse_a1("A1:A10"), 1).has_value());
}


// LibreOffice reads the page back with the same values: numbers as numbers, escaped text as written.
TEST(HtmlWriter, LibreOfficeReadsThePage) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice is not installed";
  model::Workbook wb = book_with({{"A1", core::Value::number(12)},
                                  {"B1", core::text_value("x<y & \"z\"")},
                                  {"A2", core::Value::number(-1.25)},
                                  {"B2", core::text_value("caf\xC3\xA9")},
                                  {"C3", core::Value::boolean(true)}});
  auto page = html_table_page(wb, 0);
  ASSERT_TRUE(page.ok());
  // The process id in the name keeps test runs that go on at the same time out of each other's
  // folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quorvel-html-peer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "page.html", std::ios::binary) << *page; }
  // The command changes into the folder first, so that "page.html" and "out" are found there. The
  // profile lies in the same folder, which keeps the run apart from the user's own LibreOffice
  // settings and goes away with it.
  const std::string command = "cd '" + dir.string() +
                              "' && soffice -env:UserInstallation=file://" + dir.string() +
                              "/profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --infilter='HTML (StarCalc)' page.html"
                              " --outdir out >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream csv(dir / "out" / "page.csv", std::ios::binary);
  std::stringstream read;
  read << csv.rdbuf();
  // The result has been read into `read` by now, so the folder can go before the comparison.
  std::filesystem::remove_all(dir);
  // CSV doubles the quotes inside a quoted field. Each line has three fields because C3 makes the
  // used block three columns wide, so the first two lines end in an empty field.
  EXPECT_EQ(read.str(), "12,\"x<y & \"\"z\"\"\",\n-1.25,caf\xC3\xA9,\n,,TRUE\n");
}

}  // namespace
}  // namespace quorvel::engine
