/*
 * Checks wildcard matching, literal replacement and the `edit.find` and `edit.replace` commands on
 * an engine holding one blank workbook. The first tests call the text functions directly; the
 * others type cells, run a command by its id with JSON parameters through `run_edit_more`, and
 * compare the JSON result, the error text or the stored cells. The workbook model is a shared
 * const object, so set-up that goes round the commands copies it, changes the copy and puts that
 * back.
 */
#include "engine/cmd/edit/find_replace.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit_more_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::error_text;
using testing::model_of;
using testing::run_edit_more;
using testing::stored_at;
using testing::text_at;
using testing::type_cells;

// Adds sheets after the first one (set-up, not a command).
void add_sheets(Engine& engine, std::initializer_list<const char*> names) {
  OpenWorkbook& book = engine.books[engine.active];
  model::Workbook wb = *book.model;
  for (const char* name : names) wb.sheets.push_back(model::share_sheet(model::new_sheet(name)));
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  book.saved_model = book.model;
}

// A pattern has to cover the text from end to end: `*` takes any run, even an empty one, `?` takes
// exactly one character, and `~` makes the next sign literal. So `*5~**` reads as any run, `5`, a
// real `*`, any run, which fits `x5*y` but not `55`. A `~` at the very end has nothing to escape
// and is dropped, so `ab~` fits `ab`.
TEST(Wildcards, WholeTextMatching) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"xabcx", "*a*c*", true}, {"abc", "a*c", true},
      {"abx", "a*c", false},    {"ac", "a*c", true},
      {"abc", "a?c", true},     {"ac", "a?c", false},
      {"", "**", true},         {"", "", true},
      {"a", "", false},         {"x5*y", "*5~**", true},
      {"55", "*5~**", false},   {"a?c", "a~?c", true},
      {"abc", "a~?c", false},   {"a~b", "a~~b", true},
      {"ab", "ab~", true},      {"\xC3\xA9t\xC3\xA9", "?t?", true},  // one character each, not one byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_wildcard_pattern(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
  }
}

// A hit inside the text is enough unless `whole_cell` is set: `a*c` finds `xabcx` as a part but
// not as the whole cell. In a search text without `*` or `?` the `~` is an ordinary character, so
// `a~b` finds `xa~bx` and not `ab`.
TEST(Wildcards, SearchTextRules) {
  struct Case {
    const char* text;
    const char* what;
    bool match_case, whole_cell, matches;
  };
  const std::vector<Case> cases = {
      {"xABy", "ab", false, false, true},
      {"xABy", "ab", true, false, false},
      {"xABy", "ab", false, true, false},
      {"xab", "XAB", false, true, true},
      {"xabcx", "a*c", false, false, true},
      {"xabcx", "a*c", false, true, false},
      {"abbc", "a*c", false, true, true},
      {"xa~bx", "a~b", false, false, true},
      {"ab", "a~b", false, false, false},
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", false, true, true},  // Greek capitals found by small letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_text_matches(c.text, c.what, c.match_case, c.whole_cell), c.matches)
        << c.text << " / " << c.what << " case " << c.match_case << " whole " << c.whole_cell;
  }
}

// The stretches around a match keep their capitals: `ABCabc` with `bc` replaced by `-` becomes
// `A-a-`, while the exact form passes over `BC` and gives `ABCa-`.
TEST(Wildcards, ReplaceIgnoringCaseKeepsTheRestOfTheText) {
  EXPECT_EQ(replace_ignoring_case("Banana", "a", "b"), "Bbnbnb");
  EXPECT_EQ(replace_ignoring_case("ABCabc", "bc", "-"), "A-a-");
  EXPECT_EQ(replace_exact("ABCabc", "bc", "-"), "ABCa-");
  EXPECT_EQ(replace_ignoring_case("no match", "zz", "y"), "no match");
}

TEST(Find, CellsAreSearchedByTheirFormulaOrTheirShownText) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "4"}, {"A2", "5"}, {"A3", "=SUM(A1:A2)"}, {"B1", "1,234.50"}}).ok());
  struct Case {
    Json params;
    const char* found;  // nullptr: nothing found
  };
  // Without `lookIn` the formula text is searched, so A3 is found by `SUM` and not by its result
  // 9; `values` turns that round. B1 is hit by `1,234` in both modes, and `1234` misses it in the
  // default one.
  const std::vector<Case> cases = {
      {{{"what", "SUM"}}, "A3"},
      {{{"what", "9"}}, nullptr},
      {{{"what", "9"}, {"lookIn", "values"}}, "A3"},
      {{{"what", "SUM"}, {"lookIn", "values"}}, nullptr},
      {{{"what", "1,234"}}, "B1"},
      {{{"what", "1,234"}, {"lookIn", "values"}}, "B1"},
      {{{"what", "1234"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    // A successful find moves the selection, so each case starts again from A1.
    engine.books[0].set_selection(Selection::at(core::CellRef{0, 0}));
    auto r = run_edit_more(engine, "edit.find", c.params);
    if (c.found == nullptr) {
      EXPECT_EQ(error_text(r), "We couldn't find what you were looking for: " + c.params["what"].get<std::string>());
    } else {
      ASSERT_TRUE(r.ok()) << error_text(r);
      EXPECT_EQ(r.value()["cell"], c.found);
    }
  }
}

TEST(Find, SheetsShowingFormulasAreSearchedByFormulaInValuesMode) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"A3", "=A1+2"}}).ok());
  OpenWorkbook& book = engine.books[0];
  model::Workbook wb = *book.model;
  model::sheet_mut(wb, 0)->show_formulas = true;
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  auto r = run_edit_more(engine, "edit.find", {{"what", "A1+"}, {"lookIn", "values"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r.value()["value"], "=A1+2");
}

// The search begins after the active cell, follows the chosen order and wraps at the end. By rows
// the hits come as B1, A2; by columns as A2, B1. From A2 by rows no hit follows, so it goes back
// to B1.
TEST(Find, NextMatchInSearchOrderWrapsAround) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B1", "hit"}, {"A2", "hit"}}).ok());
  struct Case {
    const char* active;
    bool by_columns;
    const char* next;
  };
  for (const Case& c : std::vector<Case>{
           {"A1", false, "B1"}, {"A1", true, "A2"}, {"A2", false, "B1"}, {"B1", true, "A2"}, {"B1", false, "A2"}}) {
    SCOPED_TRACE(std::string(c.active) + (c.by_columns ? " by columns" : " by rows"));
    engine.books[0].set_selection(Selection::at(testing::cell(c.active)));
    auto r = run_edit_more(engine, "edit.find", {{"what", "HIT"}, {"byColumns", c.by_columns}});
    ASSERT_TRUE(r.ok()) << error_text(r);
    // `count` is the number of hits in the sheet, not the position of this one, and `value` is the
    // cell's own text `hit` although `HIT` was searched.
    EXPECT_EQ(r.value(), Json({{"cell", c.next}, {"count", 2}, {"sheet", 0}, {"value", "hit"}}));
    EXPECT_EQ(core::cell_ref_to_a1(engine.books[0].active_cell), c.next);
    EXPECT_EQ(core::range_ref_to_a1(engine.books[0].selection.at(0)), c.next);
  }
}

TEST(Find, WorkbookSearchSwitchesSheetAndListsAll) {
  Engine engine = engine_with_blank_book();
  add_sheets(engine, {"Data"});
  ASSERT_TRUE(type_cells(engine, {{"C3", "needle"}}, 0).ok());
  ASSERT_TRUE(type_cells(engine, {{"A1", "Needle too"}}, 1).ok());
  switch_active_sheet(engine.books[0], 1);
  // The active sheet is part of the model, so switching it changes the model; marking that one as
  // saved lets the last check blame `edit.find` alone for a dirty book.
  engine.books[0].saved_model = engine.books[0].model;
  engine.books[0].set_selection(Selection::at(core::CellRef{5, 5}));

  auto all = run_edit_more(engine, "edit.find", {{"what", "needle"}, {"within", "workbook"}, {"all", true}});
  ASSERT_TRUE(all.ok()) << error_text(all);
  EXPECT_EQ(all.value(), Json::parse(R"({"count":2,"results":[{"cell":"C3","sheet":"Sheet1","value":"needle"},
                                        {"cell":"A1","sheet":"Data","value":"Needle too"}]})"));
  // Listing all hits leaves the active cell where it was, at the F6 set above.
  EXPECT_EQ(engine.books[0].active_cell, (core::CellRef{5, 5}));

  // Matching case rules out `Needle too`, so the one hit is C3 on the other sheet and the command
  // must change sheets to show it.
  auto next = run_edit_more(engine, "edit.find", {{"what", "needle"}, {"within", "workbook"}, {"matchCase", true}});
  ASSERT_TRUE(next.ok()) << error_text(next);
  EXPECT_EQ(next.value()["sheet"], 0);
  EXPECT_EQ(model_of(engine).active_sheet, 0u);
  EXPECT_FALSE(engine.books[0].dirty());
}

TEST(Find, MissingSearchText) {
  Engine engine = engine_with_blank_book();
  // An absent `what`, an empty one and parameters that are not an object at all give the same
  // refusal, from both commands.
  for (const Json& params : {Json::object(), Json{{"what", ""}}, Json::array({"x"})}) {
    EXPECT_EQ(error_text(run_edit_more(engine, "edit.find", params)),
              "invalid parameters for `edit.find`: missing `what`");
    EXPECT_EQ(error_text(run_edit_more(engine, "edit.replace", params)),
              "invalid parameters for `edit.replace`: missing `what`");
  }
}

TEST(Find, OptionsOfTheWrongTypeOrValueAreRefused) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "apple"}}).ok());
  struct Case {
    Json params;
    const char* error;
  };
  const Case cases[] = {
      {Json{{"what", 5}}, "invalid parameters for `what`: `what` must be a text, not `5`"},
      {Json{{"what", "apple"}, {"matchCase", "yes"}},
       "invalid parameters for `matchCase`: `matchCase` must be true or false, not `\"yes\"`"},
      {Json{{"what", "apple"}, {"within", "Workbook"}},
       "invalid parameters for `within`: `within` must be one of sheet, workbook; not `\"Workbook\"`"},
      {Json{{"what", "apple"}, {"all", 1}}, "invalid parameters for `all`: `all` must be true or false, not `1`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text(run_edit_more(engine, "edit.find", c.params)), c.error) << c.params.dump();
    Json replace = c.params;
    replace["with"] = "pear";
    EXPECT_EQ(error_text(run_edit_more(engine, "edit.replace", replace)), c.error) << replace.dump();
  }
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.find", {{"what", "apple"}, {"lookIn", "VALUES"}})),
            "invalid parameters for `lookIn`: `lookIn` must be one of formulas, values; not `\"VALUES\"`");
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.replace", {{"what", "apple"}, {"with", 3}})),
            "invalid parameters for `with`: `with` must be a text, not `3`");
  EXPECT_EQ(model::value_at(*model_of(engine).sheets[0], 0, 0).as_text(), "apple");
  // This fails when the book is dirty and also holds more than one undo step, which leaves room
  // for a step made by the typing above.
  EXPECT_FALSE(engine.books[0].dirty() && engine.books[0].undo.size() > 1);
}

TEST(Replace, RewritesMatchingCellsAsTyped) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cells;
    Json params;
    std::uint64_t replaced;
    std::vector<std::pair<std::string, std::string>> after;
  };
  // `replaced` counts cells, not hits: `Banana` has three `a` and gives 1. A changed text is
  // entered again as if typed, so `=A1*2` becomes `=B1*2` and is worked out anew as 10. `all` is
  // on unless it is given as false.
  const std::vector<Case> cases = {
      {"ignoring case", {{"A1", "Banana"}}, {{"what", "a"}, {"with", "b"}}, 1, {{"A1", "Bbnbnb"}}},
      {"matching case", {{"A1", "Banana"}}, {{"what", "B"}, {"with", "c"}, {"matchCase", true}}, 1, {{"A1", "canana"}}},
      {"whole cell",
       {{"A1", "Banana"}, {"A2", "banana split"}},
       {{"what", "banana"}, {"with", "x"}, {"wholeCell", true}},
       1,
       {{"A1", "x"}, {"A2", "banana split"}}},
      {"formula re-entered",
       {{"A1", "3"}, {"B1", "5"}, {"C1", "=A1*2"}},
       {{"what", "A1"}, {"with", "B1"}},
       1,
       {{"C1", "10"}}},
      {"number re-entered as a number", {{"A1", "1234"}}, {{"what", "1"}, {"with", "9"}}, 1, {{"A1", "9234"}}},
      {"no match", {{"A1", "x"}}, {{"what", "zzz"}}, 0, {{"A1", "x"}}},
      {"only the active cell without all",
       {{"A1", "aa"}, {"B2", "aa"}},
       {{"what", "a"}, {"with", "b"}, {"all", false}},
       1,
       {{"A1", "bb"}, {"B2", "aa"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    auto r = run_edit_more(engine, "edit.replace", c.params);
    ASSERT_TRUE(r.ok()) << error_text(r);
    // A replace without a hit succeeds with a count of 0, unlike a find, which reports an error.
    EXPECT_EQ(r.value(), Json({{"replaced", c.replaced}}));
    for (const auto& [at, want] : c.after) EXPECT_EQ(text_at(engine, at), want) << at;
  }
}

TEST(Replace, AFormulaThatNoLongerParsesBecomesText) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "10%"}, {"B1", "=A1*2"}}).ok());
  // As a wildcard `*` selects A1 as well as B1, but the rewriting looks for a literal `*`. A1
  // holds none; B1 turns into `=A1+*2`, which does not parse and is therefore kept as text.
  auto r = run_edit_more(engine, "edit.replace", {{"what", "*"}, {"with", "+*"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  const model::Cell* b1 = stored_at(engine, "B1");
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1->formula, nullptr);
  EXPECT_EQ(text_at(engine, "B1"), "=A1+*2");
  EXPECT_EQ(b1->style, 0u);
}

TEST(Replace, EmptyReplacementOfWholeCells) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "gone"}, {"A2", "1/1/2024"}}).ok());
  ASSERT_TRUE(run_edit_more(engine, "edit.replace", {{"what", "gone"}, {"wholeCell", true}}).ok());
  // A cell left with neither content nor a format is dropped from the store altogether.
  EXPECT_EQ(stored_at(engine, "A1"), nullptr);
  const std::uint32_t date_style = stored_at(engine, "A2")->style;
  // With `wholeCell`, `*` covers the full text, so the date is cleared; its cell stays stored
  // because it still carries the date format.
  ASSERT_TRUE(run_edit_more(engine, "edit.replace", {{"what", "*"}, {"wholeCell", true}}).ok());
  ASSERT_NE(stored_at(engine, "A2"), nullptr);
  EXPECT_TRUE(stored_at(engine, "A2")->value.is_empty());
  EXPECT_EQ(stored_at(engine, "A2")->style, date_style);
}

// Re-entering a text cell through typed input would turn '008' into the number 8, and a cell whose text
// does not change is left alone.
TEST(Replace, TextStaysTextAndUnchangedCellsAreNotTouched) {
  Engine engine = engine_with_blank_book();
  // The leading apostrophe enters the rest as text and is not part of it. `=7` is the sharpest
  // case: typed again as `=8` it would turn into a formula.
  ASSERT_TRUE(type_cells(engine, {{"A1", "'007"}, {"A2", "'TRUE7"}, {"A3", "abc"}, {"A4", "'=7"}}).ok());
  ASSERT_TRUE(run_edit_more(engine, "edit.replace", {{"what", "7"}, {"with", "8"}}).ok());
  for (const auto& [at, want] :
       std::vector<std::pair<std::string, std::string>>{{"A1", "008"}, {"A2", "TRUE8"}, {"A4", "=8"}}) {
    const model::Cell* c = stored_at(engine, at);
    ASSERT_NE(c, nullptr) << at;
    EXPECT_TRUE(c->value.is_text() && !c->formula) << at;
    EXPECT_EQ(text_at(engine, at), want) << at;
  }
  // A wildcard selects "abc" but its literal text holds no "a*c": nothing is re-entered.
  const SharedWorkbook before = engine.books[0].model;
  auto r = run_edit_more(engine, "edit.replace", {{"what", "a*c"}, {"with", "z"}});
  ASSERT_TRUE(r.ok()) << error_text(r);
  EXPECT_EQ(r.value(), Json({{"replaced", 0}}));
  // Comparing the pointers shows more than equal content: the sheet was not even copied. `before`
  // keeps the old one alive, so its address cannot be used again.
  EXPECT_EQ(engine.books[0].model->sheets[0], before->sheets[0]);
}

// Replace rewrites the text that typing gives back the cell from: a date's year moves the date, a
// time holds no "." to replace, a percentage is rewritten as shown, and a decimal whose "." becomes
// "," turns into the text typing "2,5" gives. Formats stay.
TEST(Replace, WorksOnTheEntryFormOfEachCell) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> cells;  // typed
    Json params;
    std::uint64_t replaced;
    std::vector<std::pair<std::string, std::string>> shown;  // after, through each cell's format
  };
  // The search text meets what one would type, not the number behind it or the grouped display.
  // 13:30 is stored as a fraction, yet no point is found in it; `1,234.5` is shown with a comma,
  // yet its entry form has none, so 0 cells change.
  const std::vector<Case> cases = {
      {"dates move a year",
       {{"A1", "1/15/2026"}, {"A2", "12/31/2026 13:30"}, {"A3", "2026"}},
       {{"what", "2026"}, {"with", "2027"}},
       3,
       {{"A1", "1/15/2027"}, {"A2", "12/31/2027 13:30"}, {"A3", "2027"}}},
      {"times hold no point",
       {{"A1", "13:30"}, {"A2", "1/15/2026 8:00"}, {"A3", "2.5"}},
       {{"what", "."}, {"with", ","}},
       1,
       {{"A1", "13:30"}, {"A2", "1/15/2026 8:00"}, {"A3", "2,5"}}},
      {"percentages as shown", {{"A1", "12.5%"}}, {{"what", "12"}, {"with", "13"}}, 1, {{"A1", "13.50%"}}},
      {"no thousands separators", {{"A1", "1,234.5"}}, {{"what", ","}, {"with", ""}}, 0, {{"A1", "1,234.50"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, c.cells).ok());
    auto r = run_edit_more(engine, "edit.replace", c.params);
    ASSERT_TRUE(r.ok()) << error_text(r);
    EXPECT_EQ(r.value(), Json({{"replaced", c.replaced}}));
    for (const auto& [at, want] : c.shown) EXPECT_EQ(testing::shown_at(engine, at), want) << at;
  }
  // The time keeps its number; the decimal with a comma is the text typing it gives.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "13:30"}, {"A2", "2.5"}}).ok());
  ASSERT_TRUE(run_edit_more(engine, "edit.replace", {{"what", "."}, {"with", ","}}).ok());
  // 13:30 is 13.5 hours of 24, and 13.5 / 24 = 0.5625, which is exact in binary, so plain equality
  // works.
  EXPECT_EQ(stored_at(engine, "A1")->value, core::Value::number(0.5625));
  EXPECT_EQ(stored_at(engine, "A2")->value, core::text_value("2,5"));
}

}  // namespace
}  // namespace quorvel::engine
