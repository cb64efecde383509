/*
 * Checks how clipboard HTML becomes a grid of cells, how a number format is worked out from a
 * displayed text, and how a cell's CSS ends up in its style. Most tests run a table of inputs with
 * expected results, and the parser tests flatten the whole grid to one string so that rows, gaps
 * and number cells compare at once. The style cases start from a fresh default style table and
 * read the result back through the style id left on the cell.
 */
#include "engine/cmd/edit/html_clipboard.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/style.hpp"

namespace quorvel::engine {
namespace {

// The grid's texts, row by row, "|" between cells, "/" between rows; number cells as "#<number>".
std::string shape(const HtmlGrid& grid) {
  std::string out;
  // The separators go before every row and cell but the first, so "a|b/" means a full row followed
  // by an empty one. A grid without rows and a grid of one empty row both give "", so this text
  // cannot tell them apart.
  for (std::size_t r = 0; r < grid.size(); ++r) {
    if (r) out += "/";
    for (std::size_t c = 0; c < grid[r].size(); ++c) {
      if (c) out += "|";
      const HtmlCell& cell = grid[r][c];
      if (cell.is_number) {
        // `%g` keeps six significant digits, enough for the numbers in the cases (1234.5, -5), and
        // its longest output for a double fits easily in 32 bytes with the "#" and ":".
        char buf[32];
        std::snprintf(buf, sizeof buf, "#%g:", cell.number);
        out += buf;
      }
      out += cell.text;
    }
  }
  return out;
}

// `expected` is in the notation of `shape`: a number cell reads "#1234.5:1,234.50", the number
// first and then the text the page showed.
struct GridCase {
  const char* name;
  std::string html;
  std::string expected;
};

TEST(HtmlClipboard, ReadsTheFirstTable) {
  // A span fills the cells it covers with empty ones, so colspan 3 gives "a|||b". A number that
  // cannot be read, such as 1e400 (past the range of a double), leaves a plain text cell. 0xD800
  // is a surrogate and 1114112 is one past the last Unicode code point, so both entities stay as
  // written.
  const std::vector<GridCase> cases = {
      {"no table", "<p>hello</p><td>x</td>", ""},
      {"header lines before the first tag", "Version:0.9\r\nStartHTML:1\r\n<table><tr><td>a</td></tr></table>", "a"},
      {"cells after a closing tr join the last row", "<table><tr><td>a</td></tr><td>b</td><tr></tr></table>", "a|b/"},
      {"colspan", "<table><tr><td colspan=\"3\">a</td><td>b</td></tr></table>", "a|||b"},
      {"colspan 0 and garbage", "<table><tr><td colspan=0>a</td><td colspan=x>b</td><td rowspan=4>c</td></tr></table>",
       "a|b|c"},
      {"x:num wins over sdval", "<table><tr><td x:num=\"1234.5\" sdval=\"9\">1,234.50</td></tr></table>",
       "#1234.5:1,234.50"},
      {"sdval alone", "<table><tr><td sdval=' -5 '>-5</td></tr></table>", "#-5:-5"},
      {"numbers that do not read",
       "<table><tr><td x:num=\"1e400\">a</td><td x:num=abc>b</td><td x:num>c</td></tr></table>", "a|b|c"},
      {"line break and white space", "<table><tr><td>\n  a<br>b \t</td></tr></table>", "a b"},
      {"no-break space stays", "<table><tr><td>a&nbsp;b</td></tr></table>",
       "a\xC2\xA0"
       "b"},
      {"entities decoded once", "<table><tr><td>&amp;lt; &#65;&#x42; &bogus; &#xD800; &#1114112;</td></tr></table>",
       "&lt; AB &bogus; &#xD800; &#1114112;"},
      {"entity too long", "<table><tr><td>&amp12345678901;</td></tr></table>", "&amp12345678901;"},
      {"second table not read", "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>", "a"},
      {"nested table ends the parse", "<table><tr><td>a</td><td><table><tr><td>b</td></tr></table></td></tr></table>",
       "a|"},
      {"comments skipped", "<table><tr><td>a<!-- <td>x</td> -->b</td></tr></table>", "ab"},
      {"unclosed comment", "<table><tr><td>a<!-- never", "a"},
      {"quoted greater-than inside a tag", "<table><tr><td title=\"a>b\">c</td></tr></table>", "c"},
      {"script skipped", "<table><tr><td>a<script>x<td>y</td></script></td></tr></table>", "a"},
      {"upper-case tags", "<TABLE><TR><TD>a</TD><TH>b</TH></TR></TABLE>", "a|b"},
  };
  for (const GridCase& c : cases) EXPECT_EQ(shape(parse_html_clipboard(c.html)), c.expected) << c.name;
}

TEST(HtmlClipboard, ClassStylesAndTheirLimits) {
  // The cell is a `td` with four classes. `td.xl65`, `.b` and `.d-1` match it; `p.c` names another
  // element and must add nothing.
  const HtmlGrid grid = parse_html_clipboard(
      "<style>td.xl65 { color:#FF0000 } .b, p.c, .d-1 {font-weight:700}</style>"
      "<table><tr><td class=\"xl65 b d-1 c\" style=\"font-size:12pt\">a</td></tr></table>");
  ASSERT_EQ(grid.size(), 1u);
  // The class rules come first and the inline style last, joined by ";", with the rule text kept
  // as written, spaces included. Two font-weight entries come from `.b` and `.d-1`; a third would
  // mean that `p.c` had matched.
  EXPECT_EQ(grid[0][0].style, " color:#FF0000 ;font-weight:700;font-weight:700;font-size:12pt");
}

TEST(HtmlClipboard, RefusesOversizedInputAndBudgets) {
  EXPECT_TRUE(parse_html_clipboard(std::string(HTML_CLIPBOARD_MAX_BYTES + 1, ' ')).empty());
  // Spans count against the budget of 100,000 cells: seven cells of 16,384 use it up.
  std::string spans = "<table><tr>";
  // Seven spans make 7 x 16,384 = 114,688 cells, past the budget, while the six below make 98,304
  // and pass. Past the budget the whole grid comes back empty, not cut short.
  for (int i = 0; i < 7; ++i) spans += "<td colspan=16384>x</td><tr>";
  EXPECT_TRUE(parse_html_clipboard(spans + "</table>").empty());
  std::string six = "<table>";
  for (int i = 0; i < 6; ++i) six += "<tr><td colspan=16384>x</td>";
  EXPECT_EQ(parse_html_clipboard(six + "</table>").size(), 6u);
  std::string rows = "<table>";
  // These rows hold no cells at all, so this shows that the number of rows is bounded too.
  for (int i = 0; i < 100'001; ++i) rows += "<tr>";
  EXPECT_TRUE(parse_html_clipboard(rows + "</table>").empty());
}

TEST(HtmlClipboard, InfersTheFormatThatReproducesTheText) {
  struct Case {
    const char* text;
    double x;
    std::optional<std::string> code;
  };
  // The digits fix the pattern (a grouping comma gives "#,##0", two decimals give ".00") and the
  // text around them becomes quoted literals. A text whose format would not show it again for the
  // given number gives no code.
  const std::vector<Case> cases = {
      {"$1,234.50", 1234.5, "\"$\"#,##0.00"},
      {"-5", -5, "0"},
      {"12.5 kg", 12.5, "0.0\" kg\""},
      {"1\xC2\xA0"
       "234",
       1234, std::nullopt},  // the core holds a space
      {"(5)", -5, std::nullopt},
      {"12%", 0.12, std::nullopt},
      {"abc", 1, std::nullopt},
      {"1,234", 99, std::nullopt},  // does not show that number
  };
  for (const Case& c : cases) EXPECT_EQ(infer_number_format(c.text, c.x), c.code) << c.text;
}

TEST(HtmlClipboard, AppliesCellCss) {
  struct Case {
    const char* css;
    std::function<bool(const model::Style&)> holds;
  };
  // A px size is three quarters of a pt size, so 16px becomes 12. Values that are out of range or
  // not understood leave the default: size 11, automatic colour, Calibri. Of two declarations of
  // the same property the later one wins.
  const std::vector<Case> cases = {
      {"font-weight:700", [](const model::Style& s) { return s.font.bold; }},
      {"font-weight:bold;font-weight:normal", [](const model::Style& s) { return !s.font.bold; }},
      {"font-weight:70000", [](const model::Style& s) { return !s.font.bold; }},
      {"font-size:16px", [](const model::Style& s) { return s.font.size == 12.0f; }},
      {"font-size:500pt", [](const model::Style& s) { return s.font.size == 11.0f; }},
      {"color:red", [](const model::Style& s) { return s.font.color.kind == model::ColorKind::Auto; }},
      {"COLOR: #00ff00", [](const model::Style& s) { return s.font.color.rgb == 0x00FF00; }},
      {"background-color:#112233",
       [](const model::Style& s) { return s.fill.pattern == model::PatternType::Solid && s.fill.fg.rgb == 0x112233; }},
      {"text-decoration:underline line-through",
       [](const model::Style& s) { return s.font.underline == model::Underline::Single && s.font.strike; }},
      {"text-align:center", [](const model::Style& s) { return s.align.h == model::HAlign::Center; }},
      {"white-space:pre-wrap", [](const model::Style& s) { return s.align.wrap; }},
      {"font-family:'Arial Black', sans-serif", [](const model::Style& s) { return s.font.name == "Arial Black"; }},
      {"font-family:a(b)", [](const model::Style& s) { return s.font.name == "Calibri"; }},
      {"font-style:oblique", [](const model::Style& s) { return s.font.italic; }},
  };
  for (const Case& c : cases) {
    model::StyleTable styles = model::default_style_table();
    HtmlCell html;
    html.text = "a b";
    html.style = c.css;
    model::Cell cell;
    // The field text " a  b " differs from the cell's "a b" only in white space, which still
    // counts as the same text, so the style applies.
    apply_html_cell_style(html, " a  b ", cell, styles);
    EXPECT_TRUE(c.holds(model::style_by_id(styles, cell.style))) << c.css;
  }
  // A text that differs from the field changes nothing.
  model::StyleTable styles = model::default_style_table();
  HtmlCell html{false, 0, "a", "font-weight:700"};
  model::Cell cell;
  apply_html_cell_style(html, "b", cell, styles);
  // Style id 0 is what the cell started with, so the bold in the CSS was not applied.
  EXPECT_EQ(cell.style, 0u);
}

}  // namespace
}  // namespace quorvel::engine
