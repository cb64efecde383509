// The editor's text rules without a frame: formula entries, where pointing may insert, F4, the
// AutoComplete scan, function completion and context, and the reference spans with their colours.
#include <gtest/gtest.h>

#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/platform/utf8.hpp"

namespace quorvel::ui::editor {
namespace {

// Without a cursor given, it goes to the end, counted in code points and not in bytes: 3 for
// "=é+", though that text has 4 bytes.
CellEditor editor_with(std::string text, std::optional<std::size_t> cursor = std::nullopt) {
  CellEditor ed;
  ed.text = std::move(text);
  ed.cursor = cursor.value_or(platform::count_code_points(ed.text));
  return ed;
}

TEST(EditorText, FormulaEntries) {
  // "=" counts even alone, but only as the very first character. A leading "+" or "-" needs
  // something after it, and "-12" stays a negative number while "+12" is taken as a formula.
  const std::pair<const char*, bool> cases[] = {
      {"=1", true},  {"+12", true}, {"-x", true},   {"-A1", true}, {"=", true},
      {"-12", false}, {"-5", false}, {"+", false},  {"-", false},  {"", false},
      {"12", false},  {"a=1", false}, {" =1", false},
  };
  for (const auto& [text, formula] : cases) EXPECT_EQ(is_formula_entry(text), formula) << text;
}

TEST(EditorText, WhereAReferenceMayGoIn) {
  // The cursor is a count of code points, so the ideographic space in the fifth case counts as
  // one.
  struct Case {
    std::string text;
    std::size_t cursor;
    bool can;
  };
  // The last character before the cursor that isn't a space decides. Operators, opening brackets
  // and separators allow a reference; a letter, digit, quote or nothing at all doesn't.
  const Case cases[] = {
      {"=SUM(", 5, true},    {"=", 1, true},        {"=A1+", 4, true},     {"=A1 + ", 6, true},
      {"=A1+\u3000", 5, true},  // an ideographic space is skipped too
      {"=A1", 3, false},     {"=SUM(A1", 7, false}, {"=1,", 3, true},      {"={", 2, true},
      {"=A1&", 4, true},     {"=x^", 3, true},      {"=a<", 3, true},      {"=\"a\"", 4, false},
      {"abc(", 4, false},    // no formula entry
      {"=SUM(", 0, false},   {"  ", 2, false},
  };
  for (const Case& c : cases) EXPECT_EQ(can_insert_reference(editor_with(c.text, c.cursor)), c.can) << c.text << " @" << c.cursor;
  // Right after a pointed reference, pointing again replaces it.
  CellEditor ed = editor_with("=SUM(B1");
  // The pair is the start and the end, one past the last character, of the pointed text: B1 takes
  // characters 5 and 6 of "=SUM(B1".
  ed.last_insert = std::pair<std::size_t, std::size_t>{5, 7};
  EXPECT_TRUE(can_insert_reference(ed));
  // Between B and 1 the cursor is no longer at the end of the pointed text, and the character
  // before it is a letter.
  ed.cursor = 6;
  EXPECT_FALSE(can_insert_reference(ed));
}

TEST(EditorText, PointedTextReplacesTheLastWhileTheCursorStaysAtItsEnd) {
  CellEditor ed = editor_with("=SUM(");
  // The insertion records its own place in last_insert and leaves the cursor at that end, which is
  // what lets the next call replace it.
  insert_editor_text(ed, "B1");
  EXPECT_EQ(ed.text, "=SUM(B1");
  ASSERT_TRUE(ed.last_insert);
  EXPECT_EQ(*ed.last_insert, (std::pair<std::size_t, std::size_t>{5, 7}));
  EXPECT_EQ(ed.cursor, 7u);
  EXPECT_TRUE(ed.cursor_pending);
  insert_editor_text(ed, "C1:D1");
  EXPECT_EQ(ed.text, "=SUM(C1:D1");
  // The cursor moved away: the next text is inserted, not replacing.
  ed.cursor = 5;
  // The cursor at 5 no longer matches the recorded end at 10, so X goes in before C1:D1 and
  // removes nothing.
  insert_editor_text(ed, "X");
  EXPECT_EQ(ed.text, "=SUM(XC1:D1");
  // The cursor counts characters, not bytes.
  CellEditor wide = editor_with("=\u00e9+");
  // "=é+" has 3 characters in 4 bytes. A1 goes in after the third, and the cursor ends at 5;
  // counting bytes would give 6.
  insert_editor_text(wide, "A1");
  EXPECT_EQ(wide.text, "=\u00e9+A1");
  EXPECT_EQ(wide.cursor, 5u);
}

TEST(EditorText, F4CyclesEachPartOfAReference) {
  // The order is relative, both fixed, row fixed, column fixed and back to relative. What stands
  // up to the "!" is kept as it is, quotes included.
  const std::pair<const char*, const char*> parts[] = {
      {"A1", "$A$1"}, {"$A$1", "A$1"}, {"A$1", "$A1"}, {"$A1", "A1"},
      {"Sheet2!B3", "Sheet2!$B$3"}, {"'My Sheet'!$C$4", "'My Sheet'!C$4"}, {"XFD1048576", "$XFD$1048576"},
      {"name", "$name$"},  // not a cell: rebuilt by the same rule
  };
  for (const auto& [in, out] : parts) EXPECT_EQ(cycle_reference_part(in), out) << in;

  // =A1 with the cursor anywhere from before the letter to after the digit.
  for (std::size_t cursor = 1; cursor <= 3; ++cursor) {
    // Cursor 1 is right after "=", 2 between the letter and the digit, and 3 at the end.
    CellEditor ed = editor_with("=A1", cursor);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
      // The first press moves the cursor to the end of the reference, so the later ones must find
      // it again from there.
      ASSERT_TRUE(cycle_reference_at_cursor(ed));
      seen.push_back(ed.text);
      EXPECT_EQ(ed.cursor, platform::count_code_points(ed.text));
      EXPECT_TRUE(ed.cursor_pending && ed.focus_pending);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"=$A$1", "=A$1", "=$A1", "=A1"}));
  }
  // Cursor 5 is inside the sheet name, yet both ends of the range change together.
  CellEditor range = editor_with("=Sheet1!A1:B2+1", 5);
  ASSERT_TRUE(cycle_reference_at_cursor(range));
  EXPECT_EQ(range.text, "=Sheet1!$A$1:$B$2+1");
  // The cursor lands behind the reference and not at the end of the text: "=Sheet1!$A$1:$B$2" has
  // 17 characters, and "+1" follows.
  EXPECT_EQ(range.cursor, 17u);
  // Inside a function name there is no reference to cycle, so the text must stay as it was.
  CellEditor none = editor_with("=SUM(1)", 3);
  EXPECT_FALSE(cycle_reference_at_cursor(none));
  EXPECT_EQ(none.text, "=SUM(1)");
}

// A sheet whose first column surrounds the row being edited, which itself stays unset. Both lists
// start at the nearest cell: with row 10, above[0] goes to row 9 and below[0] to row 11. The row
// must be at least above.size(), or the unsigned index would wrap.
struct Column {
  model::Sheet sheet;
  explicit Column(std::vector<core::Value> above, std::vector<core::Value> below = {}, std::uint32_t row = 10) {
    for (std::size_t i = 0; i < above.size(); ++i) model::set_cell_value(sheet, row - 1 - std::uint32_t(i), 0, above[i]);
    for (std::size_t i = 0; i < below.size(); ++i) model::set_cell_value(sheet, row + 1 + std::uint32_t(i), 0, below[i]);
  }
};
core::Value text(const char* t) { return core::Value::text(std::make_shared<const std::string>(t)); }

TEST(EditorText, AutoCompleteFromTheColumn) {
  const Column fruit({text("Apple"), text("apple pie"), text("Apricot")});
  struct Case {
    const char* typed;
    std::optional<std::string> suggestion;
  };
  // Matching ignores case, but the suggestion keeps the candidate's own spelling. The space in
  // "apple " rules out Apple and leaves one candidate.
  const Case cases[] = {
      {"ap", std::nullopt},  {"app", std::nullopt},  // Apple and apple pie differ
      {"apr", "Apricot"},    {"APR", "Apricot"},     {"apple ", "apple pie"},
      {"apricot", std::nullopt},  // a candidate must be longer
      {"", std::nullopt},    {"=a", std::nullopt},   {"x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(autocomplete_from_column(fruit.sheet, 10, 0, c.typed), c.suggestion) << c.typed;

  // Case-only differences are no conflict; numbers neither stop the scan nor count.
  const Column same({text("apple"), core::Value::number(3), text("APPLE")});
  // Of spellings that differ only in case, the nearest wins: apple is one row up and APPLE three.
  EXPECT_EQ(autocomplete_from_column(same.sheet, 10, 0, "ap"), "apple");
  // Below counts too, after above.
  const Column below({}, {text("Banana")});
  EXPECT_EQ(autocomplete_from_column(below.sheet, 10, 0, "b"), "Banana");
  // An empty cell next to the edited one ends the scan in that direction.
  Column gap({core::Value::empty(), text("Apricot")}, {core::Value::empty(), text("Apricot")});
  // Apricot is two rows away on both sides, behind an empty cell each time, so neither scan
  // reaches it.
  EXPECT_EQ(autocomplete_from_column(gap.sheet, 10, 0, "apr"), std::nullopt);
  // Texts of digits, "-" and "." never complete.
  const Column digits({text("123 Main St")});
  // "12" does begin "123 Main St", so only the rule about digits holds the suggestion back.
  EXPECT_EQ(autocomplete_from_column(digits.sheet, 10, 0, "12"), std::nullopt);
  EXPECT_EQ(autocomplete_from_column(digits.sheet, 10, 0, "-1."), std::nullopt);
  // Unicode lower case.
  const Column greek({text("\u0394\u0395\u039b\u03a4\u0391")});
  EXPECT_EQ(autocomplete_from_column(greek.sheet, 10, 0, "\u03b4\u03b5"), "\u0394\u0395\u039b\u03a4\u0391");

  // At most 5,000 cells up: a candidate 5,001 cells away is not seen.
  model::Sheet far;
  // Fills rows 5999 down to 999. The last pass, r = 5000, puts zebra in row 999, which is 5,001
  // rows above row 6000.
  for (std::uint32_t r = 0; r < 5001; ++r) model::set_cell_value(far, 6000 - 1 - r, 0, text(r == 5000 ? "zebra" : "x"));
  EXPECT_EQ(autocomplete_from_column(far, 6000, 0, "ze"), std::nullopt);
  // Row 1000 is exactly 5,000 rows up, the last one the scan still reads.
  model::set_cell_value(far, 6000 - 5000, 0, text("zebra"));
  EXPECT_EQ(autocomplete_from_column(far, 6000, 0, "ze"), "zebra");

  EXPECT_EQ(autocomplete_tail("Apricot", "apr"), "icot");
  // The typed part is cut off by characters, so the one typed "é" removes the whole two-byte "É".
  EXPECT_EQ(autocomplete_tail("\u00c9t\u00e9", "\u00e9"), "t\u00e9");
  // A candidate no longer than the typed text has no tail, and the answer is none instead of an
  // empty string.
  EXPECT_EQ(autocomplete_tail("Apr", "apr"), std::nullopt);
}

TEST(EditorText, FunctionCompletion) {
  const std::span<const std::string> names = catalogue_function_names();
  ASSERT_GT(names.size(), 300u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  CellEditor ed = editor_with("=su");
  update_function_list(ed, names);
  ASSERT_FALSE(ed.function_list.empty());
  // "SU" may begin more names, but the list stops at 12.
  EXPECT_LE(ed.function_list.size(), 12u);
  EXPECT_TRUE(std::is_sorted(ed.function_list.begin(), ed.function_list.end()));
  for (const std::string& n : ed.function_list) EXPECT_TRUE(n.starts_with("SU")) << n;
  // The complete name alone keeps the longer names.
  CellEditor sum = editor_with("=SUM");
  update_function_list(sum, names);
  EXPECT_NE(std::find(sum.function_list.begin(), sum.function_list.end(), "SUMIF"), sum.function_list.end());
  // A name that is the only match and complete gives no list.
  const std::vector<std::string> few = {"ABS", "SUM", "SUMIF"};
  CellEditor abs = editor_with("=ABS");
  update_function_list(abs, few);
  EXPECT_TRUE(abs.function_list.empty());
  // No list without "=", for digits, after an opening bracket, or where the letters follow a
  // digit, as in "=1SU".
  for (const char* none : {"SU", "=1", "=A1+2", "=SUM(", "=1SU"}) {
    CellEditor e = editor_with(none);
    update_function_list(e, few);
    EXPECT_TRUE(e.function_list.empty()) << none;
  }
  // The highlight stays inside a shorter list.
  CellEditor keep = editor_with("=SU");
  keep.function_index = 7;
  // Only two names match, so the highlight at 7 is pulled back to the last index, 1.
  update_function_list(keep, few);
  EXPECT_EQ(keep.function_list, (std::vector<std::string>{"SUM", "SUMIF"}));
  EXPECT_EQ(keep.function_index, 1u);

  // Tab with SUM highlighted.
  CellEditor tab = editor_with("=sum+1", 4);
  // The name is read up to the cursor at 4, so the list is made for "sum" and the "+1" behind it
  // plays no part.
  update_function_list(tab, few);
  tab.function_index = 0;
  ASSERT_TRUE(accept_function(tab));
  // The typed "sum" is replaced by SUM with its bracket, "+1" stays behind it, and the cursor goes
  // to 5, between the two.
  EXPECT_EQ(tab.text, "=SUM(+1");
  EXPECT_EQ(tab.cursor, 5u);
  EXPECT_TRUE(tab.function_list.empty());
  EXPECT_TRUE(tab.cursor_pending);
  // Accepting emptied the list, so a second call finds nothing to take and says so.
  EXPECT_FALSE(accept_function(tab));
}

TEST(EditorText, SpanishNamesUnlessTheWorkbookUsesThem) {
  CellEditor ed = editor_with("=su");
  ed.localized = true;
  model::Workbook wb;
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet1")));
  std::vector<std::string> names = completion_names(&wb, ed);
  EXPECT_NE(std::find(names.begin(), names.end(), "SUMA"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "SUM"), names.end());
  // The names are copied out, extended and assigned back as a whole.
  std::vector<model::DefinedName> defined = wb.names.get();
  model::DefinedName suma;
  suma.name = "SUMA";
  suma.formula = "Sheet1!$A$1";
  defined.push_back(suma);
  wb.names = defined;
  // SUMA now means the workbook's own name, so the English SUM is offered in its place.
  names = completion_names(&wb, ed);
  EXPECT_NE(std::find(names.begin(), names.end(), "SUM"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "SUMA"), names.end());
}

TEST(EditorText, FunctionContext) {
  // The context is the function around the cursor, in capitals, with the index of the argument
  // counted from 0.
  struct Case {
    std::string text;
    bool localized;
    std::optional<FunctionContext> context;
  };
  // Only separators of the innermost open call count: the commas inside a quoted text or the
  // closed MAX(1,2) don't move IF past argument 2. Localized entries separate with ";", so the
  // comma in "1,5" is part of a number.
  const Case cases[] = {
      {"=SUM(1,2", false, FunctionContext{"SUM", 1}},
      {"=SUMA(1;2", true, FunctionContext{"SUMA", 1}},
      {"=SUMA(1,5;2", true, FunctionContext{"SUMA", 1}},  // a Spanish decimal comma
      {"=sum(", false, FunctionContext{"SUM", 0}},
      {"=IF(A1,\"a,b\",", false, FunctionContext{"IF", 2}},
      {"=IF(A1,MAX(1,2),", false, FunctionContext{"IF", 2}},
      {"=vlookup(A1,", false, FunctionContext{"VLOOKUP", 1}},
      {"=SUM(1,MAX(2,", false, FunctionContext{"MAX", 1}},
      {"=_xlfn.X_Y.Z(1,", false, FunctionContext{"_XLFN.X_Y.Z", 1}},
      {"=SUM({1,2", false, std::nullopt},  // an unclosed "{"
      {"=(1,", false, std::nullopt},
      {"=SUM(1)", false, std::nullopt},
      {"SUM(1", false, std::nullopt},
      {"=1+2", false, std::nullopt},
  };
  for (const Case& c : cases) {
    CellEditor ed = editor_with(c.text);
    ed.localized = c.localized;
    EXPECT_EQ(function_context(ed), c.context) << c.text;
  }
}

TEST(EditorText, ReferenceSpansAndColours) {
  struct Span {
    std::string text;
    std::uint8_t colour;
  };
  const auto spans = [](std::string_view t) {
    std::vector<Span> out;
    // start and end are used as byte offsets into the text.
    for (const EditorReference& r : editor_references(t)) out.push_back({std::string(t.substr(r.start, r.end - r.start)), r.colour});
    return out;
  };
  const auto check = [&](std::string_view t, std::vector<Span> want) {
    const std::vector<Span> got = spans(t);
    // The loop below indexes want by got's length, so unequal sizes must stop here. The ASSERT
    // leaves only this lambda, and the later checks still run.
    ASSERT_EQ(got.size(), want.size()) << t;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, want[i].text) << t;
      // Cast to int so that a failure prints numbers and not characters.
      EXPECT_EQ(int(got[i].colour), int(want[i].colour)) << t << " " << got[i].text;
    }
  };
  check("=A1+B2", {{"A1", 0}, {"B2", 1}});
  // Dollar signs and case don't make a new reference, so $a$1 shares colour 0 with A1. The same
  // cell on another sheet gets the next colour.
  check("=A1+$a$1+Sheet2!A1", {{"A1", 0}, {"$a$1", 0}, {"Sheet2!A1", 1}});
  check("=SUM(B1:C1)", {{"B1:C1", 0}});
  check("+A1", {{"A1", 0}});
  check("-A1", {{"A1", 0}});  // "-" is not skipped, but lexed
  // Whole columns, whole rows and names give no span, and spaces round the colon leave A1 and B2
  // as two separate references.
  check("=A:B+1:2+Name+A1 : B2", {{"A1", 0}, {"B2", 1}});
  check("=\"A1\"", {});
  // There are eight colours: H1 takes 7, and the ninth reference starts again at 0.
  check("=A1+B1+C1+D1+E1+F1+G1+H1+I1", {{"A1", 0}, {"B1", 1}, {"C1", 2}, {"D1", 3}, {"E1", 4}, {"F1", 5}, {"G1", 6}, {"H1", 7}, {"I1", 0}});

  const platform::LayoutJob job = layout_reference_colours("=A1+B2", 3, 12, platform::Color::rgb(0, 0, 0), INFINITY);
  // The text is cut into "=", "A1", "+" and "B2", so what lies between references has sections of
  // its own.
  ASSERT_EQ(job.sections.size(), 4u);
  EXPECT_EQ(job.sections[0].text, "=");
  EXPECT_EQ(job.sections[1].text, "A1");
  EXPECT_EQ(job.sections[1].color, platform::Color::rgb(0x2E, 0x6F, 0xD8));
  EXPECT_EQ(job.sections[2].text, "+");
  EXPECT_EQ(job.sections[3].color, platform::Color::rgb(0xD0, 0x3C, 0x3C));
  EXPECT_EQ(job.sections[3].family, 3);
  EXPECT_EQ(layout_reference_colours("", 0, 12, platform::Color::rgb(0, 0, 0), INFINITY).sections.size(), 1u);
}

}  // namespace
}  // namespace quorvel::ui::editor
