/*
 * Feeds typed text to parse_cell_input and checks what comes back: an error, no cell at all, or a
 * cell with its value, formula and style. The position's format before the entry matters, so tests
 * that depend on it first store a styled empty cell or a row style. The parsed cell is not written
 * to the sheet, but parsing may add styles to the workbook, which is why the table-driven tests
 * make a new workbook for each case.
 */
#include <nlohmann/json.hpp>

#include "engine/cell_input.hpp"
#include "engine/params.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

// One entry's outcome, flattened for comparison. After an error only the error is filled in, and
// when no cell results only no_cell is set; the other members keep their defaults.
struct Entered {
  bool no_cell = false;
  std::string error;
  core::Value value;
  std::string formula;  // "" for a constant
  std::string format;
  bool wrap = false;
};

// Row and column matter because the format in force at that position affects how the text is read.
// The sheet is always the first one.
Entered enter(model::Workbook& wb, std::string_view text, std::uint32_t row = 0, std::uint32_t col = 0) {
  Entered out;
  auto r = parse_cell_input(text, 0, row, col, wb);
  if (!r.ok()) {
    out.error = r.error().text();
    return out;
  }
  if (!*r) {
    out.no_cell = true;
    return out;
  }
  const model::Cell& c = **r;
  out.value = c.value;
  if (c.formula) out.formula = c.formula->text;
  const model::Style& s = model::style_by_id(wb.styles, c.style);
  out.format = s.num_fmt_code();
  out.wrap = s.align.wrap;
  return out;
}

// Starts from style 0 and changes only the number format, so any other difference seen after an
// entry comes from the entry itself.
std::uint32_t style_with_format(model::Workbook& wb, std::string_view code) {
  model::Style s = model::style_by_id(wb.styles, 0);
  s.set_num_fmt(code);
  return model::intern_style(wb.styles.mut(), std::move(s));
}

// A leading sign starts a formula only when something other than a number follows it directly:
// "-A1" and "-(1)" are formulas, while "-5", "- A1" and a lone "-" are constants. Missing closing
// brackets are added, so "=((1" is stored as "((1))".
TEST(CellInput, FormulasAndConstants) {
  struct Case {
    const char* text;
    const char* formula;   // null: a constant
    const char* error;     // null: accepted
  };
  const Case cases[] = {
      {"=1+2", "1+2", nullptr},
      {"==1", "1", nullptr},
      {"-A1", "-A1", nullptr},
      {"+SUM(B1:B3)", "+SUM(B1:B3)", nullptr},
      {"-(1)", "-(1)", nullptr},
      {"-5", nullptr, nullptr},
      {"+1e3", nullptr, nullptr},
      {"- A1", nullptr, nullptr},
      {"-", nullptr, nullptr},
      {"+", nullptr, nullptr},
      {"=SUM(1,2", "SUM(1,2)", nullptr},
      {"=((1", "((1))", nullptr},
      {"=SUM(A1:A3", "SUM(A1:A3)", nullptr},
      {"=FOO(1)", "FOO(1)", nullptr},
      {"=ROUND(1)", nullptr, "ROUND has too few arguments. Use ROUND(number, num_digits)"},
      {"=ABS(1,2)", nullptr, "ABS has too many arguments. Use ABS(number)"},
      {"=ABS(ROUND(1),2)", nullptr, "ABS has too many arguments. Use ABS(number)"},
      {"=1+", nullptr, "There's a problem with this formula: "},
      {"=(((((((((((1", nullptr, "There's a problem with this formula: "},  // more than eight to close
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    const Entered e = enter(wb, c.text);
    if (c.error != nullptr) {
      // Matches the start of the message only, since the syntax errors go on with details that the
      // table leaves out.
      EXPECT_EQ(e.error.rfind(c.error, 0), 0u) << c.text << " gave " << e.error;
      EXPECT_EQ(wb.styles->styles.size(), 1u) << c.text;  // nothing derived
      continue;
    }
    EXPECT_EQ(e.error, "") << c.text;
    if (c.formula != nullptr) {
      EXPECT_EQ(e.formula, c.formula) << c.text;
      // Parsing does not calculate, so a formula cell comes back with an empty value.
      EXPECT_TRUE(e.value.is_empty()) << c.text;
    } else {
      EXPECT_EQ(e.formula, "") << c.text;
    }
  }
}

TEST(CellInput, TooManyArgumentsForAnUnlimitedFunction) {
  model::Workbook wb = model::new_workbook();
  std::string text = "=SUM(1";
  // One argument is there already and the loop adds 255, which makes 256, one over the limit. The
  // bracket is closed so that the count is all there is to complain about.
  for (int i = 1; i < 256; ++i) text += ",1";
  text += ")";
  // The parser itself refuses a call of more than 255 arguments.
  const Entered e = enter(wb, text);
  EXPECT_NE(e.error.find("too many arguments"), std::string::npos) << e.error;
  EXPECT_EQ(e.formula, "");
}

// An empty entry gives no cell where the position has no style of its own, but a cell without a
// value where a style is in force, so that the style is kept.
TEST(CellInput, EmptyEntryAndTextFormat) {
  model::Workbook wb = model::new_workbook();
  EXPECT_TRUE(enter(wb, "").no_cell);
  // A row style is the style in force of an empty position.
  model::LineInfo row;
  row.style = style_with_format(wb, "0.00");
  model::sheet_mut(wb, 0)->rows.insert_or_assign(3u, row);
  auto r = parse_cell_input("", 0, 3, 4, wb);
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_EQ((*r)->style, *row.style);
  EXPECT_TRUE((*r)->value.is_empty());
  // A text-formatted position stores the entry as it is.
  const std::uint32_t text_style = style_with_format(wb, "@");
  model::set_cell(*model::sheet_mut(wb, 0), 1, 1, model::Cell{{}, nullptr, text_style});
  const Entered e = enter(wb, "=1+2", 1, 1);
  EXPECT_EQ(e.formula, "");
  ASSERT_TRUE(e.value.is_text());
  EXPECT_EQ(e.value.as_text(), "=1+2");
  // In a text-formatted position a line break does not turn on wrapping, though it does in a
  // General one.
  EXPECT_FALSE(enter(wb, "a\nb", 1, 1).wrap);
}

// An entry's implied format replaces General only; a position already set to "0.00" keeps it even
// for "=today()". The formula's shape counts too: "=TODAY()+7" implies a date, while "=A1+TODAY()"
// does not.
TEST(CellInput, ImpliedFormats) {
  struct Case {
    const char* text;
    const char* existing;  // the position's format before
    const char* format;    // after
    bool wrap;
  };
  const Case cases[] = {
      {"=today()", "General", "m/d/yyyy", false},
      {"=TODAY()+7", "General", "m/d/yyyy", false},
      {"=A1+TODAY()", "General", "General", false},
      {"=DATEVALUE(A1)", "General", "General", false},
      {"=NOW()", "General", "m/d/yyyy h:mm", false},
      {"=TIME(1,2,3)", "General", "h:mm AM/PM", false},
      {"=today()", "0.00", "0.00", false},
      {"12%", "General", "0%", false},
      {"12%", "0.000", "0.000", false},
      {"a\nb", "General", "General", true},
  };
  for (const Case& c : cases) {
    model::Workbook wb = model::new_workbook();
    const std::uint32_t id = style_with_format(wb, c.existing);
    // Style 0 is what an empty position has anyway, so no cell needs to be stored for it.
    if (id != 0) model::set_cell(*model::sheet_mut(wb, 0), 0, 0, model::Cell{{}, nullptr, id});
    const Entered e = enter(wb, c.text);
    EXPECT_EQ(e.error, "") << c.text;
    EXPECT_EQ(e.format, c.format) << c.text;
    EXPECT_EQ(e.wrap, c.wrap) << c.text;
  }
  model::Workbook wb = model::new_workbook();
  // The percent sign scales the number as well as setting the format: 12% is held as 0.12.
  const Entered pct = enter(wb, "12%");
  ASSERT_TRUE(pct.value.is_number());
  EXPECT_DOUBLE_EQ(pct.value.as_number(), 0.12);
}

// JSON values become text first and are then read like typing, so true turns into a boolean and
// 1.0 into a number, while an array has no typed form and stays as its compact JSON text.
TEST(CellInput, JsonValuesEnterAsTyped) {
  model::Workbook wb = model::new_workbook();
  const Entered t = enter(wb, input_text_from_json(Json(true)));
  ASSERT_TRUE(t.value.is_bool());
  EXPECT_TRUE(t.value.as_bool());
  const Entered arr = enter(wb, input_text_from_json(Json::array({1, 2})));
  ASSERT_TRUE(arr.value.is_text());
  EXPECT_EQ(arr.value.as_text(), "[1,2]");
  const Entered one = enter(wb, input_text_from_json(Json(1.0)));
  ASSERT_TRUE(one.value.is_number());
  EXPECT_EQ(one.value.as_number(), 1.0);
}

// The name is found whatever its case, and the formula is stored with the spelling of the
// definition: "addone" becomes "AddOne".
TEST(CellInput, DefinedLambdaNamesKeepTheirSpelling) {
  model::Workbook wb = model::new_workbook();
  wb.names.push_back(model::DefinedName{"AddOne", std::nullopt, "LAMBDA(x,x+1)", "", false});
  EXPECT_EQ(enter(wb, "=addone(2)").formula, "AddOne(2)");
}

}  // namespace
}  // namespace quorvel::engine
