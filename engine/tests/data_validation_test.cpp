// Validation rules: the check of a typed entry, list items, rule moves and cuts, and the three
// validation commands through the dispatcher.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/data/validation.hpp"
#include "model/name_list.hpp"
#include "model/workbook.hpp"
#include "sheet_support.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::engine::data_validation_test {

using namespace quorvel::engine::testing;
using model::CompareOp;
using model::ValidationKind;

// Builds a rule over one range and leaves the other fields at their defaults. The tests rely on
// those defaults: the "blank allowed" case passes an empty entry, and every "fail" needs
// show_error to be on. Tests that need another setting change the returned value before adding it.
model::Validation rule_over(std::string_view a1, ValidationKind kind, CompareOp op, std::string f1,
                            std::optional<std::string> f2 = std::nullopt) {
  model::Validation v;
  v.ranges = {range(a1)};
  v.kind = kind;
  v.op = op;
  v.f1 = std::move(f1);
  v.f2 = std::move(f2);
  return v;
}

// Replaces the whole rule list of the first sheet instead of adding to it, so a second call in one
// test drops the earlier rules. The rules go straight into the model and not through
// data.validation, so no command cuts ranges that overlap or rewrites formula texts.
void add_rules(Engine& engine, std::vector<model::Validation> rules) {
  prepare(engine, [&](model::Workbook& wb) { model::sheet_mut(wb, 0)->validations = std::move(rules); });
}

// Turns the optional violation into a word, so that a mismatch in a table of cases reads clearly.
// The entry is the text as typed, and it is judged without being stored in the cell.
std::string verdict(const Engine& engine, std::string_view a1, std::string_view entry) {
  const core::CellRef at = cell(a1);
  return data::check_cell_validation(model_of(engine), 0, at.row, at.col, entry) ? "fail" : "pass";
}

// The bounds are read by the kind of the rule, and the date cases are chosen to tell a date from
// arithmetic. As a formula, 1/1/2024 is about 0.0005 and 2024-01-01 is 2022, so any recent date,
// with a serial number above 45,000, would be greater and pass. 12/31/2023 and 6/1/2023 must fail,
// which holds only if the bound is read as a date. For a Whole rule the reverse holds: 1/2 stays
// 0.5, so 1 is greater and passes, while a date there would refuse it.
TEST(ValidationCheck, EntriesAgainstRules) {
  // Bounds that give no value refuse the entry instead of letting it through: Between without a
  // second bound fails 3, and so does the bare word nine as a lower bound. Bounds in the wrong
  // order still work, so 10 and 1 accept 3. Only an empty entry counts as blank; a single space is
  // text and fails a Whole rule.
  const struct {
    const char* name;
    model::Validation rule;
    // The text exactly as typed, with any leading apostrophe. For a length rule the apostrophe
    // counts, so 'abcde has six characters and breaks a limit of five. Length is counted in
    // Unicode scalars and not in bytes: the accented word in the table takes six bytes but has
    // five scalars, and passes the same limit.
    const char* entry;
    const char* want;
  } cases[] = {
      {"whole 3", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), "3", "pass"},
      {"whole 3.0", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), "3.0", "pass"},
      {"whole 3.5", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), "3.5", "fail"},
      {"whole text 3", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), "'3", "fail"},
      {"whole 11", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), "11", "fail"},
      {"no second bound", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1"), "3", "fail"},
      {"bounds reversed", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "10", "1"), "3", "pass"},
      {"absent first bound", rule_over("B2", ValidationKind::Decimal, CompareOp::Greater, "nine"), "3", "fail"},
      {"blank allowed", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), "", "pass"},
      {"a space is no blank", rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), " ", "fail"},
      {"time bound text", rule_over("B2", ValidationKind::Time, CompareOp::GreaterOrEqual, "\"9:00\""), "8:30", "fail"},
      {"time bound text passes", rule_over("B2", ValidationKind::Time, CompareOp::GreaterOrEqual, "\"9:00\""), "12:00",
       "pass"},
      {"length counts scalars", rule_over("B2", ValidationKind::TextLength, CompareOp::LessOrEqual, "5"),
       "caf\xC3\xA9s", "pass"},
      {"length six", rule_over("B2", ValidationKind::TextLength, CompareOp::LessOrEqual, "5"), "abcdef", "fail"},
      {"length counts the apostrophe", rule_over("B2", ValidationKind::TextLength, CompareOp::LessOrEqual, "5"),
       "'abcde", "fail"},
      {"list folds case", rule_over("B2", ValidationKind::List, CompareOp::Between, "Yes,No"), "NO", "pass"},
      {"list untrimmed", rule_over("B2", ValidationKind::List, CompareOp::Between, "Yes,No"), "Yes ", "fail"},
      {"list bare word naming nothing", rule_over("B2", ValidationKind::List, CompareOp::Between, "OK"), "ok", "pass"},
      {"list bare word, another entry", rule_over("B2", ValidationKind::List, CompareOp::Between, "OK"), "KO", "fail"},
      {"list name after =", rule_over("B2", ValidationKind::List, CompareOp::Between, "=Red"), "Red", "fail"},
      {"list quoted", rule_over("B2", ValidationKind::List, CompareOp::Between, "\"Red\""), "red", "pass"},
      {"date typed bound, earlier", rule_over("B2", ValidationKind::Date, CompareOp::Greater, "1/1/2024"), "12/31/2023",
       "fail"},
      {"date typed bound, later", rule_over("B2", ValidationKind::Date, CompareOp::Greater, "1/1/2024"), "1/2/2024",
       "pass"},
      {"date ISO bound, earlier", rule_over("B2", ValidationKind::Date, CompareOp::Greater, "2024-01-01"), "6/1/2023",
       "fail"},
      {"date ISO bound, later", rule_over("B2", ValidationKind::Date, CompareOp::Greater, "2024-01-01"), "3/1/2024",
       "pass"},
      {"date bounds between", rule_over("B2", ValidationKind::Date, CompareOp::Between, "1/1/2024", "12/31/2024"),
       "7/4/2024", "pass"},
      {"date bound as formula", rule_over("B2", ValidationKind::Date, CompareOp::Greater, "=DATE(2024,1,1)"),
       "6/1/2023", "fail"},
      {"date bound in a name-free formula", rule_over("B2", ValidationKind::Date, CompareOp::Greater, "DATE(2024,1,1)"),
       "1/2/2024", "pass"},
      {"time typed bound", rule_over("B2", ValidationKind::Time, CompareOp::GreaterOrEqual, "9:00"), "8:30", "fail"},
      {"time typed bound passes", rule_over("B2", ValidationKind::Time, CompareOp::GreaterOrEqual, "9:00"), "12:00",
       "pass"},
      {"whole bound stays a formula", rule_over("B2", ValidationKind::Whole, CompareOp::Greater, "1/2"), "1", "pass"},
      {"custom sees the entry", rule_over("A1:A5", ValidationKind::Custom, CompareOp::Between, "A1>0"), "5", "pass"},
      {"custom fails", rule_over("A1:A5", ValidationKind::Custom, CompareOp::Between, "A1>0"), "-5", "fail"},
  };
  for (const auto& c : cases) {
    // Each case gets a new engine, so neither rules nor cell values carry over to the next one.
    Engine engine = engine_with_blank_book();
    add_rules(engine, {c.rule});
    // Custom rules cover A1:A5 and are asked at A3, so A1>0 has to move to A3>0 and read the entry
    // there. The cells are blank, so an unmoved formula, or one that read the stored value, would
    // compare a blank with 0 and refuse the 5 that must pass.
    const std::string at = c.rule.kind == ValidationKind::Custom ? "A3" : "B2";
    EXPECT_EQ(verdict(engine, at, c.entry), c.want) << c.name;
  }
}

// When several rules cover a cell, the first in the list decides alone. The entry a fails the
// Whole rule although the list behind it would accept it, and 5 passes although the list does not
// hold it.
TEST(ValidationCheck, FirstRuleOnlyAndSwitches) {
  Engine engine = engine_with_blank_book();
  model::Validation list = rule_over("B2", ValidationKind::List, CompareOp::Between, "a,b");
  add_rules(engine, {rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10"), list});
  EXPECT_EQ(verdict(engine, "B2", "a"), "fail");
  EXPECT_EQ(verdict(engine, "B2", "5"), "pass");

  // Replacing the rules leaves B2 with this one alone. With show_error off it lets x through, even
  // though x is no whole number.
  model::Validation off = rule_over("B2", ValidationKind::Whole, CompareOp::Between, "1", "10");
  off.show_error = false;
  model::Validation strict = rule_over("C2", ValidationKind::Whole, CompareOp::Between, "1", "10");
  strict.allow_blank = false;
  add_rules(engine, {off, strict, rule_over("D2", ValidationKind::Any, CompareOp::Between, "")});
  EXPECT_EQ(verdict(engine, "B2", "x"), "pass");
  EXPECT_EQ(verdict(engine, "C2", ""), "fail");
  EXPECT_EQ(verdict(engine, "D2", "x"), "pass");
  EXPECT_EQ(verdict(engine, "E9", "x"), "pass");

  // Row and column count from zero, so 1 and 2 mean C2, the cell of the strict rule. That rule
  // sets no message of its own, and the violation then carries the standard text.
  const auto v = data::check_cell_validation(model_of(engine), 0, 1, 2, "x");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->message, "This value doesn't match the data validation restrictions defined for this cell.");
}

// The apostrophe makes D1 hold the text 9:00 and not a time value, yet the bound still works as a
// time. The rule is added once, and the later change of D1 changes the verdict, so the bound is
// read at each check. Once D1 holds nine there is no usable bound, and 12:00, which passed before,
// is refused.
TEST(ValidationCheck, BoundFromACell) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"D1", "'9:00"}}).ok());
  add_rules(engine, {rule_over("B2", ValidationKind::Time, CompareOp::GreaterOrEqual, "$D$1")});
  EXPECT_EQ(verdict(engine, "B2", "8:30"), "fail");
  EXPECT_EQ(verdict(engine, "B2", "12:00"), "pass");
  ASSERT_TRUE(type_cells(engine, {{"D1", "nine"}}).ok());
  EXPECT_EQ(verdict(engine, "B2", "12:00"), "fail");
}

// A range gives the shown text of its cells in order, with blank cells left out: A2 is never
// filled, so A1:A4 yields three items, and the error in A4 appears as #N/A. Typed lists lose the
// spaces around each item and their empty items, but keep duplicates. A bare word that names
// nothing is a single item, while the same word after an equals sign is a formula without a value
// and yields no items. Names are found whatever their case.
TEST(ValidationListItems, Sources) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "a"}, {"A3", "5"}, {"A4", "=NA()"}, {"C1", "x"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    wb.names.push_back(model::DefinedName{"Colours", std::nullopt, "Sheet1!$A$1:$A$4", "", false});
  });
  const struct {
    const char* f1;
    std::vector<std::string> want;
  } cases[] = {
      {"$A$1:$A$4", {"a", "5", "#N/A"}},
      {"=$A$1:$A$4", {"a", "5", "#N/A"}},
      {"Sheet1!$C$1", {"x"}},
      {"Red,Green", {"Red", "Green"}},
      {" \"a, b ,,c\" ", {"a", "b", "c"}},
      {"\"Red\"", {"Red"}},
      {"Red", {"Red"}},
      {"=Red", {}},
      {"Colours", {"a", "5", "#N/A"}},
      {"colours", {"a", "5", "#N/A"}},
      {"", {}},
      {"yes,yes", {"yes", "yes"}},
  };
  for (const auto& c : cases) {
    const model::Validation rule = rule_over("B2:B9", ValidationKind::List, CompareOp::Between, c.f1);
    EXPECT_EQ(data::validation_list_items(model_of(engine), 0, rule), c.want) << c.f1;
  }
}

// The first pair of numbers is the cell the formula was written for and the second the cell it is
// read at. Two rows down turns B1 into B3, while dollar signs and plain lists stay. A real shift
// writes references in capitals, so b1 becomes B3, but a move of zero returns the text untouched.
TEST(ValidationRules, ShiftAndRemove) {
  EXPECT_EQ(data::shift_validation_formula("=B1", 0, 0, 2, 0), "=B3");
  EXPECT_EQ(data::shift_validation_formula("$B$1", 0, 0, 2, 0), "$B$1");
  EXPECT_EQ(data::shift_validation_formula("yes,no", 0, 0, 2, 0), "yes,no");
  EXPECT_EQ(data::shift_validation_formula("b1", 0, 0, 2, 0), "B3");
  EXPECT_EQ(data::shift_validation_formula("b1", 0, 0, 0, 0), "b1");

  std::vector<model::Validation> rules{rule_over("A1:C3", ValidationKind::Whole, CompareOp::Between, "1")};
  // Cutting the middle cell out of a three by three block leaves four pieces in a fixed order: the
  // full-width strip above, the one below, then the left and right remainders of the middle row. A
  // rule that loses its last range is removed from the list.
  data::remove_validation_ranges(rules, {range("B2")});
  ASSERT_EQ(rules.size(), 1U);
  std::vector<std::string> pieces;
  for (const core::RangeRef& r : rules[0].ranges) pieces.push_back(core::range_ref_to_a1(r));
  EXPECT_EQ(pieces, (std::vector<std::string>{"A1:C1", "A3:C3", "A2", "C2"}));
  data::remove_validation_ranges(rules, {range("A1:C3")});
  EXPECT_TRUE(rules.empty());
}

TEST(ValidationCommands, SetClearAndDialog) {
  Engine engine = engine_with_blank_book();
  // With a range and no type the command only asks the interface to open the dialog, by way of a
  // queued effect, and leaves the rules alone.
  EXPECT_EQ(outcome(run(engine, "data.validation", R"({"range":"B2:B4"})")), "null");
  ASSERT_EQ(engine.ui_effects.size(), 1U);
  EXPECT_EQ(engine.ui_effects[0].name, "dataValidation");
  EXPECT_TRUE(model_of(engine).sheets[0]->validations.empty());

  // The second rule lies inside the first, so setting it must first cut B2:B4 out of A1:C5. What
  // remains is row 1, row 5 and the two side strips of rows 2 to 4, and no cell ends up under both
  // rules.
  ASSERT_TRUE(run(engine, "data.validation", R"({"range":"A1:C5","type":"whole","formula1":"1","formula2":"9"})").ok());
  ASSERT_TRUE(run(engine, "data.validation",
                  R"({"range":"B2:B4","type":"list","formula1":"==$A$1:$A$5","errorStyle":"warning"})")
                  .ok());
  const auto& rules = model_of(engine).sheets[0]->validations;
  ASSERT_EQ(rules.size(), 2U);
  std::vector<std::string> pieces;
  for (const core::RangeRef& r : rules[0].ranges) pieces.push_back(core::range_ref_to_a1(r));
  EXPECT_EQ(pieces, (std::vector<std::string>{"A1:C1", "A5:C5", "A2:A4", "C2:C4"}));
  // The parameter had two leading equals signs, and the stored formula has none.
  EXPECT_EQ(rules[1].f1, "$A$1:$A$5");
  EXPECT_EQ(rules[1].error_style, model::ErrorStyle::Warning);

  // Clearing takes precedence over the other parameters, so the unknown type is not refused. The
  // whole clear is one undo step, which brings back both rules.
  ASSERT_TRUE(run(engine, "data.validation", R"({"range":"A1:C5","clear":true,"type":"nonsense"})").ok());
  EXPECT_TRUE(model_of(engine).sheets[0]->validations.empty());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(model_of(engine).sheets[0]->validations.size(), 2U);
}

// Type names must match exactly, case included, so Whole is refused where whole works. For the
// broken range the test asks only that the message quotes the text A1: back. None of the refused
// calls may leave a rule behind.
TEST(ValidationCommands, RefusedParameters) {
  Engine engine = engine_with_blank_book();
  const struct {
    const char* params;
    const char* want;
  } cases[] = {
      {R"({"range":"B2","type":"Whole"})", "invalid parameters for `data.validation`: unknown `type` `Whole`"},
      {R"({"range":"B2","type":"whole","operator":"between!"})",
       "invalid parameters for `data.validation`: unknown `operator` `between!`"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(run(engine, "data.validation", c.params)), c.want) << c.params;
  EXPECT_NE(outcome(run(engine, "data.validation", R"({"range":"A1:","type":"whole"})")).find("A1:"), std::string::npos);
  EXPECT_TRUE(model_of(engine).sheets[0]->validations.empty());
}

TEST(ValidationCommands, ValidateAndCircle) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "data.validation",
                  R"({"range":"B1:B9","type":"whole","formula1":"1","formula2":"10","errorStyle":"warning",)"
                  R"("errorTitle":"Range"})")
                  .ok());
  // A call without input answers ok, as does a cell that no rule covers. A refusal also carries
  // the style, title and message the interface needs to show it; here the title comes from the
  // rule and the message is the standard one.
  EXPECT_EQ(outcome(run(engine, "data.validate", R"({"cell":"B2","input":"3"})")), R"({"ok":true})");
  EXPECT_EQ(outcome(run(engine, "data.validate", R"({"cell":"B2"})")), R"({"ok":true})");
  EXPECT_EQ(outcome(run(engine, "data.validate", R"({"cell":"B2","input":"3.5"})")),
            R"({"message":"This value doesn't match the data validation restrictions defined for this cell.",)"
            R"("ok":false,"style":"Warning","title":"Range"})");
  EXPECT_EQ(outcome(run(engine, "data.validate", R"({"cell":"Z9","input":"x"})")), R"({"ok":true})");

  // Typing through this helper is not stopped by the rule, which is how invalid values get into
  // the cells. Formulas are judged by their results: B4 gives 4 and passes, B5 gives 0.25 and is
  // listed. Blank cells such as B1 are not listed.
  ASSERT_TRUE(type_cells(engine, {{"B2", "3.5"}, {"B3", "4"}, {"B4", "=2*2"}, {"B5", "=1/4"}, {"B6", "x"}}).ok());
  EXPECT_EQ(outcome(run(engine, "data.circleInvalid")), R"({"invalid":["B2","B5","B6"]})");
}

// Another sheet's rules are asked by its index, as the cell editor does while pointing shows another
// sheet; the active sheet's rules do not answer for it.
TEST(ValidationCommands, ValidateOnAnotherSheet) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "data.validation", R"({"range":"B1:B9","type":"whole","formula1":"1","formula2":"10"})").ok());
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  const auto& sheets = model_of(engine).sheets;
  ASSERT_EQ(sheets.size(), 2u);
  // Finds the sheet that holds the rule by looking, so the test does not depend on where the new
  // sheet was inserted. The next check makes sure the active sheet is the other one; otherwise a
  // lookup that ignored the index would pass as well.
  const std::size_t ruled = sheets[0]->validations.empty() ? 1 : 0;
  ASSERT_NE(model_of(engine).active_sheet, ruled);
  const auto ask = [&](std::size_t sheet) {
    return outcome(run(engine, "data.validate", R"({"cell":"B2","input":"3.5","sheet":)" + std::to_string(sheet) + "}"));
  };
  EXPECT_NE(ask(ruled).find("\"ok\":false"), std::string::npos);
  EXPECT_EQ(ask(1 - ruled), R"({"ok":true})");
  EXPECT_EQ(ask(7), "invalid parameters for `sheet`: no such sheet");
}

// The same entry meets a bound that moves with its cell and a plain one: each cell gets its own
// verdict where the bound moves, and every cell the same one where it does not.
TEST(ValidationCommands, CircleSameEntriesUnderMovingAndPlainBounds) {
  // The bound =C1 is written for D1, so D1 is held against C1 and accepts 3 within 1 to 5, while
  // D2 is held against C2 and refuses 3 because its upper bound is 1. A verdict reused for equal
  // entries would get one of them wrong. Column E has fixed bounds, so both cells with 30 fail and
  // both with 3 pass.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "data.validation", R"({"range":"D1:D4","type":"whole","formula1":"1","formula2":"=C1"})").ok());
  ASSERT_TRUE(run(engine, "data.validation", R"({"range":"E1:E4","type":"whole","formula1":"=1","formula2":"10"})").ok());
  ASSERT_TRUE(type_cells(engine, {{"C1", "5"}, {"C2", "1"}, {"D1", "3"}, {"D2", "3"}, {"E1", "3"}, {"E2", "3"},
                                  {"E3", "30"}, {"E4", "30"}})
                  .ok());
  EXPECT_EQ(outcome(run(engine, "data.circleInvalid")), R"({"invalid":["D2","E3","E4"]})");
}

// Rules set by the command mean the same after an .xlsx save and a new read: a typed list stays a list
// of items (not a formula of names), a one-word list stays one item, typed date bounds stay dates,
// and a list that names a range still reads the range.
TEST(ValidationCommands, RulesKeepTheirMeaningThroughAnXlsxSave) {
  // The names and cells come first because the Paints rule takes its items from them. The name
  // itself is no item, so Blue passes and Paints fails.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"F1", "Red"}, {"F2", "Blue"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    wb.names.push_back(model::DefinedName{"Paints", std::nullopt, "Sheet1!$F$1:$F$2", "", false});
  });
  const char* rules[] = {
      R"({"range":"A1:A9","type":"list","formula1":"East,West,North,South"})",
      R"({"range":"B1:B9","type":"list","formula1":"OK"})",
      R"({"range":"C1:C9","type":"date","operator":"greater","formula1":"1/1/2024"})",
      R"({"range":"D1:D9","type":"date","operator":"greater","formula1":"2024-01-01"})",
      R"({"range":"E1:E9","type":"list","formula1":"Paints"})",
      R"({"range":"G1:G9","type":"time","operator":"between","formula1":"9:00","formula2":"17:30"})",
  };
  for (const char* params : rules) ASSERT_TRUE(run(engine, "data.validation", params).ok()) << params;
  auto bytes = xlsx::write_xlsx(model_of(engine), xlsx::XlsxKind::Xlsx);
  ASSERT_TRUE(bytes.ok());
  auto reopened = xlsx::read_xlsx(*bytes);
  ASSERT_TRUE(reopened.ok());
  const struct {
    const char* cell;
    const char* entry;
    bool ok;
  } cases[] = {
      {"A2", "East", true},  {"A2", "south", true}, {"A2", "Mars", false},    {"A2", "=East", false},
      {"B2", "OK", true},    {"B2", "KO", false},   {"C2", "12/31/2023", false}, {"C2", "1/2/2024", true},
      {"D2", "6/1/2023", false}, {"D2", "3/1/2024", true}, {"E2", "Blue", true}, {"E2", "Paints", false},
      {"G2", "8:59", false}, {"G2", "12:00", true}, {"G2", "18:00", false},
  };
  const model::Workbook& reread = reopened->workbook;
  // The same cases run on the live model and on the one read back, so a failure shows whether the
  // rule was already wrong or lost its meaning in the file.
  for (const model::Workbook* wb : {&model_of(engine), &reread}) {
    const char* when = wb == &model_of(engine) ? "before the save" : "after the save";
    for (const auto& c : cases) {
      const core::CellRef at = cell(c.cell);
      EXPECT_EQ(!data::check_cell_validation(*wb, 0, at.row, at.col, c.entry).has_value(), c.ok)
          << when << ": " << c.cell << " " << c.entry;
    }
  }
}

// Inserted rows, and a copy of a ruled cell pasted elsewhere, move the references of a rule's formulas;
// a list of items and a bound typed as a time or a date hold none and stay as typed (9:30 is no range
// of rows 9 to 30, A1,B2 no pair of cells).
TEST(ValidationRules, TypedTextsStayWhenCellsMove) {
  Engine engine = engine_with_blank_book();
  const char* rules[] = {
      R"({"range":"B5:B9","type":"time","operator":"greaterOrEqual","formula1":"9:30"})",
      R"({"range":"C5:C9","type":"list","formula1":"A1,B2"})",
      R"({"range":"D5:D9","type":"date","operator":"between","formula1":"1/1/2024","formula2":"D1"})",
      R"({"range":"E5:E9","type":"list","formula1":"$F$1:$F$3"})",
  };
  for (const char* params : rules) ASSERT_TRUE(run(engine, "data.validation", params).ok()) << params;
  // Three rows go in above the rules, so the rule of B5:B9 now starts at B8. References follow the
  // cells they point to, dollar signs or not: D1 becomes D4 and $F$1:$F$3 becomes $F$4:$F$6.
  ASSERT_TRUE(run(engine, "home.insertRows", R"({"range":"A1:A3"})").ok());
  ASSERT_TRUE(run(engine, "edit.copy", R"({"range":"B8:E8"})").ok());
  // The paste lands twelve rows below the copied row, and here only relative references move: D4
  // becomes D16, while $F$4:$F$6 stays. Pasting and inserting thus treat dollar signs differently,
  // and the table checks both.
  ASSERT_TRUE(run(engine, "edit.pasteSpecial", R"({"at":"B20"})").ok());
  const struct {
    const char* cell;
    const char* f1;
    std::optional<std::string> f2;
  } cases[] = {
      {"B8", "9:30", std::nullopt}, {"C8", "A1,B2", std::nullopt}, {"D8", "1/1/2024", "D4"}, {"E8", "$F$4:$F$6", std::nullopt},
      {"B20", "9:30", std::nullopt}, {"C20", "A1,B2", std::nullopt}, {"D20", "1/1/2024", "D16"},
      {"E20", "$F$4:$F$6", std::nullopt},
  };
  const model::Sheet& sheet = *model_of(engine).sheets[0];
  for (const auto& c : cases) {
    const core::CellRef at = cell(c.cell);
    const model::Validation* rule = data::validation_rule_at(sheet, at.row, at.col);
    ASSERT_NE(rule, nullptr) << c.cell;
    EXPECT_EQ(rule->f1, c.f1) << c.cell;
    EXPECT_EQ(rule->f2, c.f2) << c.cell;
  }
  // The pasted rule must also work, not just read right: with 9:30 still a time, 9:00 is refused
  // and 10:00 accepted.
  EXPECT_NE(outcome(run(engine, "data.validate", R"({"cell":"B20","input":"9:00"})")).find("\"ok\":false"),
            std::string::npos);
  EXPECT_EQ(outcome(run(engine, "data.validate", R"({"cell":"B20","input":"10:00"})")), R"({"ok":true})");
}

}  // namespace quorvel::engine::data_validation_test
