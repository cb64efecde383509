// Rows read straight from the tokens end exactly as rows built as elements and read by read_row:
// the same cells, formulas, styles, row records, notices and counts, whatever the markup; rows the
// token reader declines are built as elements instead.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace {

// Holds all that one pass reads from and leaves behind, so that `dump` can turn two passes into
// comparable text. `by_tokens` stays out of that text: the pass without the token reader has 0
// there, and the dumps must still be equal.
struct SheetRead {
  XlsxReadContext context;
  model::Sheet sheet = new_sheet_named("S");
  RowReadState state;
  std::uint64_t cut = 0;
  std::string outcome;        // "ok" or the parse error
  std::size_t by_tokens = 0;  // rows the token reader took
};

// Rows and cells in the plain forms scanned from the bytes, or every one token by token, while it lives.
class PlainScan {
 public:
  // Copies the settings in force and changes only `plain_scan`, so the other settings act on the
  // read as they did before.
  explicit PlainScan(bool on) : before_(row_run_settings()) {
    RowRunSettings settings = before_;
    settings.plain_scan = on;
    set_row_run_settings(settings);
  }
  // Puts the whole saved copy back, also when a scope is left early, so one read's choice does not
  // reach the next read in the same process.
  ~PlainScan() { set_row_run_settings(before_); }
  // A copy would put the settings back a second time, at its own end, and could undo a change made
  // in between.
  PlainScan(const PlainScan&) = delete;
  PlainScan& operator=(const PlainScan&) = delete;

 private:
  RowRunSettings before_;
};

// The worksheet's streaming pass over `sheet_data`, with or without the token reader (scanning the
// plain forms from the bytes or not).
std::unique_ptr<SheetRead> read_sheet_data(const std::string& sheet_data, bool tokens, bool plain = true) {
  // The guard needs a name: an unnamed temporary would end with this statement and restore the
  // settings before the parse below has begun.
  const PlainScan scan(plain);
  auto r = std::make_unique<SheetRead>();
  // Three strings make 0 to 2 the indexes with an entry. The cases use 9 and -1 to point outside
  // the table.
  for (const char* s : {"zero", "one", "two"}) r->context.shared_strings.push_back(std::make_shared<const std::string>(s));
  // Entries 1 and 2 hold 7 and 9, values unlike their positions, so the dump can tell a stored
  // position from a stored entry.
  r->context.xf_style_ids = {0, 7, 9};
  // The end tags are added whatever the fragment holds. A case that stops in the middle of a row
  // therefore runs on into `</sheetData>`, and not straight into the end of the input.
  const std::string xml = "<worksheet><sheetData>" + sheet_data + "</sheetData></worksheet>";
  static const std::vector<std::string_view> streamed{"row"};
  // Takes the rows that were built as elements: every row when no token reader is set, and
  // otherwise those it declined. It reports success whatever `read_row` met, so this callback
  // never makes the parse fail.
  const XmlElementCallback on_row = [&](XmlElement&& row) -> core::Result<core::Unit, FileError> {
    read_row(row, r->context, r->sheet, r->state);
    return core::Unit{};
  };
  // Stays empty for the reference pass. No row can then be counted in `by_tokens`, and all of them
  // go through `on_row`.
  XmlElementReader reader;
  if (tokens) {
    // Works on the same context, sheet and state as `on_row`, so a sheet may mix taken and
    // declined rows and still carry on from one row position and one set of shared formulas. Both
    // callbacks hold `r` by reference and are used only while it is alive, during the parse below.
    reader = [&](XmlTokenizer& t, const XmlToken& start, std::string_view) {
      // False hands the row back to be built as an element and read by `on_row`. Anything a
      // declined attempt had already written to the sheet, state or notices would then stand
      // beside the second reading and show up as a difference in the dump.
      const bool taken = read_row_tokens(t, start, r->context, r->sheet, r->state);
      r->by_tokens += taken ? 1 : 0;
      return taken;
    };
  }
  XmlTreeLimits limits;
  // Allows a row as many children as the grid has columns. Those beyond that are left out and
  // counted in `cut`: a row of COL_COUNT + 3 cells gives 3.
  limits.children_of = {{"row", core::COL_COUNT}};
  auto parsed = parse_xml_tree(xml, limits, r->cut, streamed, on_row, reader);
  // The message goes into the dump, so two passes that fail must also fail with the same words.
  r->outcome = parsed ? "ok" : parsed.error().message;
  return r;
}

// Writes a pass as text, one line for each row record, cell, legacy formula and notice, so a
// failed comparison shows the lines that differ. The first line carries the outcome and the
// running state, which catches passes that agree on the cells but not on the counts.
std::string dump(const SheetRead& r) {
  std::ostringstream out;
  out << r.outcome << " cut=" << r.cut << " seen=" << r.state.rows_seen << " dropped=" << r.state.dropped
      << " next=" << r.state.next_row << " shared_text=" << r.state.shared_text << "\n";
  for (const auto& [row, info] : r.sheet.rows) {
    // A row without a size prints -1 and one without a style prints 0. The outline level is cast
    // so that it prints as a number even if it is held in a type as small as a char.
    out << "row " << row << " size=" << info.size.value_or(-1) << " custom=" << info.custom
        << " hidden=" << info.hidden << " collapsed=" << info.collapsed << " outline=" << int(info.outline)
        << " style=" << info.style.value_or(0) << "\n";
  }
  for (const auto& e : model::all_cells(r.sheet.cells)) {
    out << core::cell_ref_to_a1(core::CellRef{e.row, e.col}) << " style=" << e.cell.style << " ";
    core::PrintTo(e.cell.value, &out);
    // Cells without a formula hold a null pointer here. Of the parsed tree only its presence is
    // written: the text shows what was read, and the flag shows whether it was parsed.
    if (e.cell.formula) {
      out << " f=" << e.cell.formula->text << " tree=" << (e.cell.formula->tree != nullptr);
      if (e.cell.formula->array) out << " array=" << core::range_ref_to_a1(*e.cell.formula->array);
    }
    out << "\n";
  }
  for (const auto& at : r.context.legacy_formulas) out << "legacy " << core::cell_ref_to_a1(at) << "\n";
  for (const auto& w : r.context.warnings) out << "notice " << w << "\n";
  return out.str();
}

// The expected count is needed beside the dumps, because a token reader that declined every row
// would still give equal dumps, with all the work done by `on_row`.
struct Case {
  const char* what;
  std::string sheet_data;
  std::size_t by_tokens;  // rows the token reader is expected to take
};

TEST(ReaderRowTokens, SameSheetAsTheElementTree) {
  // The number closing each case counts rows taken by tokens, not rows kept. The case with
  // positions outside the grid has six rows and expects 6, though row 1048577 lies one past the
  // last row. The inline string case has three rows and expects 1, so two of them are built as
  // elements. Line ends stand in ordinary literals, since a raw string would take `\r\n` as four
  // plain characters.
  const std::vector<Case> cases = {
      {"values of every type",
       R"(<row r="1"><c r="A1"><v>1.5</v></c><c r="B1" t="s"><v>2</v></c><c r="C1" t="b"><v>1</v></c>)"
       R"(<c r="D1" t="e"><v>#N/A</v></c><c r="E1" t="str"><v>a_x000D_b</v></c><c r="F1" t="d"><v>2024-03-01</v></c>)"
       R"(<c r="G1" t="inlineStr"><is><t>x&#26481;&amp;y</t></is></c><c r="H1" t="n"><v> 7 </v></c></row>)",
       1},
      {"bad values and their notices",
       R"(<row><c><v>abc</v></c><c t="s"><v>9</v></c><c t="d"><v>x</v></c><c t="s"><v>-1</v></c><c><v/></c></row>)", 1},
      {"inline strings: empty, plain, in `v`, rich runs, escapes",
       R"(<row r="2"><c r="A2" t="inlineStr"><is/></c><c r="B2" t="inlineStr"><is><t/></is></c>)"
       R"(<c r="C2" t="inlineStr"><v>in v</v></c><c r="D2" t="inlineStr"><is><t>_x0041_</t></is></c>)"
       R"(<c r="E2" t="inlineStr"><is>loose<t>t</t></is></c></row>)"
       R"(<row r="3"><c r="A3" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)"
       R"(<row r="4"><c r="A4" t="inlineStr"><is><t>a</t><t>b</t></is></c></row>)",
       1},
      {"rows and cells without positions, out of order, outside the grid",
       R"(<row><c><v>1</v></c><c><v>2</v></c></row><row r="9"><c r="C9"><v>3</v></c><c r="A9"><v>4</v></c>)"
       R"(<c r="XFE9"><v>5</v></c><c r="B1"><v>6</v></c><c r="junk"><v>7</v></c></row><row r="0"><c><v>8</v></c></row>)"
       R"(<row r="1048577"/><row r="1048576"><c><v>9</v></c></row><row/>)",
       6},
      {"row records",
       R"(<row r="1" ht="30" customHeight="1" hidden="true" collapsed="1" outlineLevel="9"/>)"
       R"(<row r="2" ht="15"/><row r="3" ht=" 45 "/><row r="4" s="2" customFormat="1"><c s="1"/></row>)"
       R"(<row r="5" ht="-1" customHeight="on"/><row r="6" s="1"/><row r="7" hidden="off" outlineLevel="+2"/>)",
       7},
      {"attributes: prefixes, repeats, references, white space, malformed ones, declarations",
       R"(<x:row xmlns:x="urn:x" x:r="3" r="4"><x:c x:r="B3" r="C3" s=" 1 " t="n"><x:v>1</x:v></x:c>)"
       R"(<c r="D&#51;" s="2"><v>2</v></c><c r="E3" t="&#115;"><v>1</v></c><c r="F3" bogus t='s'><v>0</v></c>)"
       R"(<c r="G3" "x" t="b"><v>1</v></c><c xmlns:t="urn:t" r="H3" t="str"><v>s</v></c>)"
       R"(<c r="I3&#9;"><v>1</v></c><c r="J3" s="&bogus;"><v>1</v></c></x:row>)",
       0},
      {"a tab in a value is read as a space",
       R"(<row r="1"><c r="A1" t="str"><v>a&#9;b&#13;&#10;c</v></c><c r="B1" t="str"><v>a)"
       "\r\n"
       R"(b</v></c><c r="C1" s="1	"><v>1</v></c></row>)",
       1},
      {"formulas of every kind",
       R"(<row r="1"><c r="A1"><f>SUM(B1:B3)</f><v>6</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">C1*2</f><v>2</v></c>)"
       R"(<c r="C1"><f t="array" ref="C1:C2">{1;2}</f><v>1</v></c><c r="D1" cm="1"><f t="array" ref="D1:D2">SEQUENCE(2)</f></c>)"
       R"(<c r="E1"><f t="dataTable" ref="E1:E2"/></c><c r="F1"><f t="shared" si="5"/><v>3</v></c>)"
       R"(<c r="G1"><f>_xlfn._xlpm.x</f></c><c r="H1"><f>=1=1</f></c><c r="I1"><f>1+</f><v>0</v></c></row>)"
       R"(<row r="2"><c r="B2"><f t="shared" si="0"/><v>4</v></c><c r="C2"><v>9</v></c><c r="D2"><v>2</v></c></row>)"
       R"(<row r="3"><c r="B3"><f t="shared" si=" 0 "/><v>6</v></c><c r="C3"><f t="shared" si="x"/></c></row>)",
       3},
      {"children in the plain form in any order, empty, and forms just off it",
       R"(<row r="1"><c r="A1"><v></v></c><c r="B1"><f></f><v></v></c><c r="C1"><v>2</v><f>1+1</f></c>)"
       R"(<c r="D1" t="inlineStr"><is><t></t></is></c><c r="E1" t="inlineStr"><is><t xml:space="preserve"> a </t></is></c>)"
       R"(<c r="F1" t="str"><f>"x"</f><v>x</v><is><t>y</t></is></c><c r="G1"><v>3</v ></c><c r="H1"><v>4</v></c >)"
       R"(<c r="I1" t="inlineStr"><is><t>a&amp;b</t></is></c><c r="J1"><f>A1&gt;0</f><v>1</v></c></row>)",
       1},
      {"pictures in cells",
       R"(<row r="1"><c r="A1" vm="1"><v>1</v></c><c r="B1" vm="0"><v>2</v></c><c r="C1" vm="7"><f>1</f></c></row>)",
       1},
      {"comments, processing instructions, text and CDATA between and inside",
       R"(<row r="1"> <!-- c --> <c r="A1"> <v>1<!--x--></v> <?pi?></c><c r="B1"><v><!--x-->2</v></c>)"
       R"(<c r="C1"><![CDATA[loose]]><v>3</v></c></row>)"
       R"(<row r="2"><c r="A2"><v>1<!--x-->2</v></c></row><row r="3"><c r="A3"><v><![CDATA[4]]></v></c></row>)",
       1},
      {"markup the token reader declines",
       R"(<row r="1"><c r="A1"><v>1</v><v>2</v></c></row><row r="2"><c r="A2"><f>1</f><f>2</f></c></row>)"
       R"(<row r="3"><c r="A3"><v>1<b/></v></c></row><row r="4"><c r="A4"><extLst/><v>1</v></c></row>)"
       R"(<row r="5"><extLst/><c r="A5"><v>1</v></c></row><row r="6"><c r="A6"><is/><is><t>x</t></is></c></row>)"
       R"(<row r="7"><row r="8"><c><v>8</v></c></row><c><v>7</v></c></row>)",
       1},
      {"end tags that do not match",
       R"(<row r="1"><c r="A1"><v>1</c></v><c r="B1"><v>2</v></x></row><row r="2"><c r="A2"><v>3</v></c></row>)", 2},
      {"a row closed by the end tags around it", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v>)", 2},
      {"a damaged row", R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c><!-- </row>)", 1},
  };
  for (const Case& c : cases) {
    // Names the case in every failure below. The checks do not stop the test, so one run reports
    // all the cases that differ.
    SCOPED_TRACE(c.what);
    // The element tree is the reference: both token passes are compared with it.
    const auto tree = read_sheet_data(c.sheet_data, false);
    const auto tokens = read_sheet_data(c.sheet_data, true);
    const auto general = read_sheet_data(c.sheet_data, true, false);
    EXPECT_EQ(dump(*tokens), dump(*tree));
    EXPECT_EQ(dump(*general), dump(*tree));
    EXPECT_EQ(tokens->by_tokens, c.by_tokens);
    // The same count is expected with the scan off, since the scan may change how a row is read
    // but not whether the token reader takes it.
    EXPECT_EQ(general->by_tokens, c.by_tokens);
  }
}

// Each shape of cell or row read by the scan of the plain forms, by the tokens alone and as elements,
// with the same sheet: the plain forms, and those just off them that the scan leaves to the tokens.
TEST(ReaderRowTokens, PlainScanReadsAsTheTokens) {
  // The last cases stop in the middle of markup and meet the end tags added by `read_sheet_data`.
  // In the final one the value of `r` is still open, so `B1` is followed by
  // `</sheetData></worksheet>` with no closing quote before the input ends. In the one before it,
  // the text `2` is ended by `</sheetData>` instead of `</v>`.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"plain cells", R"(<row r="1"><c r="A1" s="1" t="n"><v>1.5</v></c><c r="B1" t="s"><v>2</v></c></row>)"},
      {"attributes in other orders and repeated",
       R"(<row s="2" customFormat="1" r="1"><c t="s" s="2" r="A1"><v>1</v></c><c r="B1" r="C1" s="1" s="2"><v>3</v></c></row>)"},
      {"unknown attributes and values with markup", R"(<row r="1" spans="1:3" x14ac:dyDescent="0.25">)"
                                                    R"(<c r="A1" ph="1" t="str"><v>a</v></c><c r="B1" x="a>b'"><v>2</v></c></row>)"},
      {"prefixed names", R"(<x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c><c r="B1"><x:v>2</x:v></c>)"
                         R"(<c r="C1" x:s="1"><v>3</v></c><c r="D1"><x:f>1+1</x:f></c></x:row>)"},
      {"namespace declarations", R"(<row xmlns="urn:a" r="1"><c xmlns:q="urn:q" r="A1" q:t="s"><v>1</v></c></row>)"},
      {"references in values and texts",
       R"(<row r="&#49;"><c r="A&#49;"><v>1</v></c><c r="B1" t="inlineStr"><is><t>&#26481;&amp;&lt;&bogus;</t></is></c>)"
       R"(<c r="C1"><f>IF(A1&gt;0,"a&quot;","")</f><v>&#50;</v></c><c r="D1" t="str"><v>a&#13;b</v></c></row>)"},
      {"tabs and line ends", "<row r=\"1\"><c r=\"A1\" s=\"1\t\"><v>1</v></c><c r=\"B1\" t=\"str\"><v>a\r\nb</v></c>"
                             "<c\nr=\"C1\"><v>3</v></c><c r=\"D1\"\n><v>4</v></c></row>"},
      {"odd spacing", R"(<row  r="1"><c r = "A1"><v>1</v></c><c r="B1" ><v>2</v></c><c r="C1"/ ><c r="D1" />)"
                      R"(<c r="E1"><v >5</v></c><c r="F1"><v>6</v ></c><c r="G1"><v>7</v></c ><c r="H1"s="1"><v>8</v></c></row >)"
                      R"(<row r="2" ><c r='A2'><v>1</v></c> <c r="B2"> <v>2</v> </c>)"
                      "\n</row>"},
      {"empty elements", R"(<row r="1"><c/><c r="B1"/><c r="C1"><v/></c><c r="D1"><f/><v>1</v></c><c r="E1" t="inlineStr"><is/></c>)"
                         R"(<c r="F1" t="inlineStr"><is><t/></is></c><c r="G1"></c><c r="H1"><v></v></c></row><row r="2"/><row/>)"},
      {"inline strings kept as spaces", R"(<row r="1"><c r="A1" t="inlineStr"><is><t xml:space="preserve"> a </t></is></c>)"
                                        R"(<c r="B1" t="inlineStr"><is><t xml:space='preserve'> b </t></is></c>)"
                                        R"(<c r="C1" t="inlineStr"><is><t  xml:space="preserve">c</t></is></c></row>)"},
      {"shared formulas", R"(<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2</f><v>2</v></c></row>)"
                          R"(<row r="2"><c r="A2"><f t="shared" si="0"/><v>4</v></c></row>)"
                          R"(<row r="3"><c r="A3"><f si="0" t="shared"></f></c><c r="B3"><f t="shared" si="&#48;"/></c></row>)"},
      {"children repeated, unknown or out of their places",
       R"(<row r="1"><c r="A1"><v>1</v><v>2</v></c></row><row r="2"><c r="A2"><f>1</f><f>2</f></c></row>)"
       R"(<row r="3"><c r="A3"><is><t>a</t></is><is><t>b</t></is></c></row><row r="4"><c r="A4"><vm>1</vm></c></row>)"
       R"(<row r="5"><c r="A5"><v>1</v><extLst/></c></row><row r="6"><cx r="A6"/><c r="B6"><v>1</v></c></row>)"
       R"(<row r="7"><c r="A7"><is><t>a</t><t>b</t></is></c></row><row r="8"><c r="A8"><is><r><t>a</t></r></is></c></row>)"},
      {"end tags that do not match", R"(<row r="1"><c r="A1"><v>1</w></c><c r="B1"><v>2</v></d><c r="C1"><v>3</v></c></x>)"
                                     R"(<row r="2"><c r="A2"><is><t>x</t></i></c></row>)"},
      {"comments and CDATA", R"(<row r="1"><c r="A1"><!--x--><v>1</v></c><c r="B1"><v><![CDATA[2]]></v></c></row>)"},
      {"the common cell shape and shapes just past it",
       R"(<row r="1"><c r="A1" s="1" t="s"><v>0</v></c><c r="B1" t="s" s="1"><v>1</v></c><c r="C1" s="1" vm="1"><v>2</v></c>)"
       R"(<c r="D1" s="&#49;"><v>3</v></c><c r="E1"><v>4&#48;</v></c><c r="F1"><v>5</v><f>1</f></c><c r="G1" s="1"><v></v></c>)"
       R"(<c r="H1" t="n"><v>6</v></c ><c r="I1" s=""><v>7</v></c><c r="J1" s="1" r="K1"><v>8</v></c><c rr="L1"><v>9</v></c></row>)"
       "<row r=\"2\"><c r=\"A2\"><v>1\r\n</v></c><c r=\"B2\" t=\"s\"><v>2</v></c></row>"},
      {"a common cell cut short after its value", R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" s="1"><v>2</v></c)"},
      {"a common cell cut short in its value", R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" s="1"><v>2)"},
      {"a row cut short", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2)"},
      {"a cell cut short in its tag", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1)"},
  };
  for (const auto& [what, sheet_data] : cases) {
    SCOPED_TRACE(what);
    const auto tree = read_sheet_data(sheet_data, false);
    const auto plain = read_sheet_data(sheet_data, true);
    const auto general = read_sheet_data(sheet_data, true, false);
    EXPECT_EQ(dump(*plain), dump(*tree));
    // Together with the check above, this also ties the pass without the scan to the element tree.
    EXPECT_EQ(dump(*plain), dump(*general));
    // No fixed number is given here. The two token passes need only agree with each other, and the
    // cases of the first test pin the numbers down.
    EXPECT_EQ(plain->by_tokens, general->by_tokens);
  }
}

TEST(ReaderRowTokens, RowsPastTheCellLimitAreCutAsBefore) {
  std::string cells;
  // The cells carry no `r`, so each takes the column after the one before it, and the last three
  // fall past the end of the grid.
  for (std::uint32_t i = 0; i < core::COL_COUNT + 3; ++i) cells += "<c><v>1</v></c>";
  // The second row shows that reading goes on correctly after a row that was cut.
  const std::string sheet_data = "<row r=\"1\">" + cells + "</row><row r=\"2\"><c><v>2</v></c></row>";
  const auto tree = read_sheet_data(sheet_data, false);
  const auto tokens = read_sheet_data(sheet_data, true);
  // Checked on the reference only; the dumps contain `cut`, so the comparison below holds the
  // token pass to the same 3.
  EXPECT_EQ(tree->cut, 3u);
  EXPECT_EQ(dump(*tokens), dump(*tree));
  // Of the two rows one is taken by tokens and the other is built as an element, so this sheet
  // also covers a change from one path to the other.
  EXPECT_EQ(tokens->by_tokens, 1u);
}

TEST(ReaderRowTokens, DeepNestingFailsAsBefore) {
  // The `g` elements stand inside `worksheet` and `sheetData`, so the row lies at level depth + 3:
  // 251 at the start of the loop and 257 at its end. Going one level at a time compares the passes
  // just before, at and just after the point where nesting becomes too deep.
  for (int depth = 248; depth <= 254; ++depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += "<g>";
      close += "</g>";
    }
    // The two bodies differ in height: `v` lies at depth + 5, but `t` inside `is` at depth + 6.
    // With depth 250 that is 255 and 256, so a limit can fall inside a cell at a different element
    // for each body.
    for (const std::string body : {"<row><c><v>1</v></c></row>", "<row><c><is><t>x</t></is></c></row>"}) {
      SCOPED_TRACE(std::to_string(depth) + " " + body);
      const std::string sheet_data = open + body + close;
      const auto tree = read_sheet_data(sheet_data, false);
      const auto tokens = read_sheet_data(sheet_data, true);
      // Compares the error text as well as whatever was read before the failure, so the token pass
      // may neither get further nor stop sooner in a way that shows in the sheet.
      EXPECT_EQ(dump(*tokens), dump(*tree));
    }
  }
}

}  // namespace
}  // namespace quorvel::xlsx::testing
