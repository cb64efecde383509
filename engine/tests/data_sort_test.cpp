// The data module's rows, its shared argument routines and the sort commands, through the dispatcher.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/data/handlers.hpp"
#include "model/cell_store.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::data_sort_test {

using namespace quorvel::engine::testing;

// Writes the selection and the active cell straight to the open book without running a command.
// They are separate fields, so both must be set for a command that reads its range from them.
void select(Engine& engine, std::string_view a1, std::string_view active) {
  engine.active_book()->selection = {range(a1)};
  engine.active_book()->active_cell = cell(active);
}

// The shown texts of a column's cells from `first` down `n` rows ("" for empty).
std::vector<std::string> column_texts(const Engine& engine, char col, int first, int n) {
  std::vector<std::string> out;
  // For a formula cell this is the formula's own text, such as "=A4*2", and not its result. The
  // column is a single letter, so columns past Z can't be read this way.
  for (int r = first; r < first + n; ++r) out.push_back(formula_at(engine, std::string(1, col) + std::to_string(r)));
  return out;
}

TEST(DataCatalogue, NineteenRowsFollowTheInsertModule) {
  const struct {
    const char* id;
    const char* shortcut;
    bool recorded;
    bool undoable;
  } rows[] = {
      {"data.sortAscending", nullptr, true, true},   {"data.sortDescending", nullptr, true, true},
      {"data.sort", nullptr, true, true},            {"data.filter", "Ctrl+Shift+L", true, true},
      {"data.filterBy", nullptr, true, true},        {"data.clearFilter", nullptr, true, true},
      {"data.reapply", nullptr, true, true},         {"data.removeDuplicates", nullptr, true, true},
      {"data.textToColumns", nullptr, true, true},   {"data.validation", nullptr, true, true},
      {"data.validate", nullptr, false, false},      {"data.circleInvalid", nullptr, true, false},
      {"data.group", "Alt+Shift+Right", true, true}, {"data.ungroup", "Alt+Shift+Left", true, true},
      {"data.hideDetail", nullptr, true, true},      {"data.showDetail", nullptr, true, true},
      {"data.showLevels", nullptr, true, true},      {"data.subtotal", nullptr, true, true},
      {"data.flashFill", nullptr, true, true},
  };
  const CommandRegistry& registry = command_registry();
  // The block is found from the last insert command and not from a fixed index, so commands added
  // before it don't break the test. After the search, `at` is that insert row and the data rows
  // start at at + 1.
  const std::string last_insert(insert_commands().back().id);
  std::size_t at = 0;
  while (at < registry.size() && registry[at].id != last_insert) ++at;
  // Also fails when the insert command was not found, since `at` then equals the registry's size.
  // The strict comparison makes at + 19, the last data row, a valid index.
  ASSERT_LT(at + std::size(rows), registry.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const CommandSpec& row = registry[at + 1 + i];
    EXPECT_EQ(row.id, rows[i].id);
    EXPECT_EQ(row.changes_state, rows[i].recorded) << row.id;
    EXPECT_EQ(row.undoable, rows[i].undoable) << row.id;
    // A null shortcut in the table above stands for no shortcut; both sides are turned into an
    // empty text so that they compare equal.
    EXPECT_EQ(row.shortcut.value_or(std::string_view()), std::string_view(rows[i].shortcut ? rows[i].shortcut : "")) << row.id;
  }
  // Offsets from `at` count from one: at + 11 is `data.validate` and at + 12 is
  // `data.circleInvalid`. A row added in the middle shifts these numbers as well as the table
  // above.
  EXPECT_EQ(registry[at + 11].params, "{cell?, input} \xE2\x86\x92 {ok, message?}");
  EXPECT_EQ(registry[at + 12].menu, (std::vector<std::string_view>{"Data", "Data Tools", "Data Validation"}));
  EXPECT_EQ(*registry[at + 4].shortcut, "Ctrl+Shift+L");
  EXPECT_EQ(registry[at + 3].label, "Sort\xE2\x80\xA6");
  EXPECT_EQ(registry[at + 9].params,
            "{range?, delimiters?: [\",\", \"\\t\", \" \", \";\"], other?: \"|\", fixedWidths?: [5, 10], "
            "treatConsecutive?: bool, textQualifier?: \"\\\"\", destination?: \"B1\"}");
  // An engine that has opened nothing has no book to sort, and the command must report that as an
  // error before it looks for keys.
  Engine closed;
  const CommandResult r = run(closed, "data.sort", "{}");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().text().find("no workbook open"), std::string::npos);
}

TEST(DataArgs, ReadColumnParam) {
  struct Case {
    const char* json;
    std::optional<std::uint32_t> want;
  };
  // Texts are column letters, read without regard to case or leading $ signs, and give a
  // zero-based index: "AA" is 26 and "XFD", the last column, 16383. Whole numbers are offsets from
  // the base column, so 2 with base 10 gives 12. Negative or too large numbers, any number written
  // with a fraction, "2.0" included, and other JSON types give no column.
  const Case cases[] = {{R"("B")", 1},      {R"("$B")", 1},  {R"("b")", 1},  {R"("$$AA")", 26}, {R"("XFD")", 16383},
                        {R"("XFE")", {}},   {R"("AAAA")", {}}, {R"("B2")", {}}, {R"("")", {}},     {R"("$")", {}},
                        {"2", 12},          {"0", 10},       {"-1", {}},     {"1.5", {}},       {"2.0", {}},
                        {"4294967295", {}}, {"true", {}},    {"null", {}}};
  for (const Case& c : cases) {
    const Json v = Json::parse(c.json);
    EXPECT_EQ(data::read_column_param(&v, 10), c.want) << c.json;
  }
  // A null pointer stands for a parameter that was not given, and gives no column just as a JSON
  // null does.
  EXPECT_EQ(data::read_column_param(nullptr, 10), std::nullopt);
}

TEST(DataArgs, ShiftFormulaText) {
  // The numbers are the row and column the formula leaves, then those it goes to. From row 1 to
  // row 4 moves the relative A1 down three rows to A4, while $B$2 stays. A rewritten formula comes
  // back without its equals sign.
  EXPECT_EQ(data::shift_formula_text("=A1+$B$2", 1, 1, 4, 1), "A4+$B$2");
  // Four rows up from A1 would lie above the sheet, so the reference becomes an error instead of
  // wrapping round.
  EXPECT_EQ(data::shift_formula_text("A1", 4, 0, 0, 0), "#REF!");
  // Text that does not parse as a formula comes back unchanged, equals sign included, and so does
  // a formula that does not move.
  EXPECT_EQ(data::shift_formula_text("=1+", 0, 0, 3, 3), "=1+");
  EXPECT_EQ(data::shift_formula_text("=A1", 2, 2, 2, 2), "=A1");
}

TEST(DataArgs, HeaderDetectionAndDataRange) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B2", "Name"}, {"C2", "x"}, {"B3", "10"}, {"C3", "y"}, {"B10", "a"}, {"C10", "b"}}).ok());
  const model::Workbook& wb = model_of(engine);
  // One column with a text over a number is enough: "Name" stands over 10, although C has a text
  // over a text.
  EXPECT_TRUE(data::detect_header_row(wb, *wb.sheets[0], range("B2:C3")));
  EXPECT_FALSE(data::detect_header_row(wb, *wb.sheets[0], range("C2:C3")));  // text over text
  EXPECT_FALSE(data::detect_header_row(wb, *wb.sheets[0], range("B2:C2")));  // one row

  // A wide selection shrinks to the cells in use, so A1:D100 becomes B2:C10, while one without
  // values stays as it is. A single cell grows to the block around it: from B3 that is B2:C3,
  // because the empty row 4 cuts off row 10. A lone cell with nothing around it stays alone.
  const struct {
    const char* selection;
    const char* active;
    const char* want;
  } cases[] = {{"A1:D100", "A1", "B2:C10"}, {"F1:G5", "F1", "F1:G5"}, {"B3", "B3", "B2:C3"}, {"H9", "H9", "H9"}};
  for (const auto& c : cases) {
    select(engine, c.selection, c.active);
    auto r = data::resolve_data_range(engine, Json::object());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(a1(*r), c.want) << c.selection;
  }
  auto bad = data::resolve_data_range(engine, Json::parse(R"({"range": "A1:"})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "invalid parameters for `range`: not a range: `A1:`");
}

TEST(DataArgs, DataRangeInATableDropsItsTotalsRow) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "h"}, {"B1", "k"}, {"A2", "1"}, {"A3", "2"}}).ok());
  ASSERT_TRUE(run(engine, "insert.table", R"({"range": "A1:B3"})").ok());
  ASSERT_TRUE(run(engine, "table.totalRow", R"({"on": true})").ok());
  select(engine, "A2", "A2");
  auto r = data::resolve_data_range(engine, Json::object());
  ASSERT_TRUE(r.ok());
  // The range read from inside the table ends with its last data row and keeps the header. If the
  // totals row were included, a sort could move it up among the data.
  EXPECT_EQ(a1(*r), "A1:B3");
}

TEST(DataSort, MixedKindsAscendingAndDescending) {
  for (const bool descending : {false, true}) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", "3"}, {"A2", "apple"}, {"A3", "TRUE"}, {"A4", "#N/A"}, {"A6", "1"},
                                    {"B1", "a"}, {"B2", "b"}, {"B3", "c"}, {"B4", "d"}, {"B5", "e"}, {"B6", "f"}})
                    .ok());
    const CommandResult r =
        run(engine, descending ? "data.sortDescending" : "data.sortAscending", R"({"range": "A1:B6", "column": "A"})");
    ASSERT_TRUE(r.ok()) << outcome(r);
    EXPECT_EQ(outcome(r), R"({"sorted":"A1:B6"})");
    // Ascending puts numbers first, then texts, logical values and errors. Descending turns this
    // order round except for the empty key, so the list is not simply read backwards.
    const std::vector<std::string> want = descending
                                              ? std::vector<std::string>{"#N/A", "TRUE", "apple", "3", "1", ""}
                                              : std::vector<std::string>{"1", "3", "apple", "TRUE", "#N/A", ""};
    EXPECT_EQ(column_texts(engine, 'A', 1, 6), want);
    EXPECT_EQ(formula_at(engine, "B6"), "e");  // the empty key's row stays last
  }
}

// A key of numbers and blanks alone: signs, zeros of both signs, large and tiny magnitudes and ties
// (which keep their first order) in both directions, blanks last; two numbers that differ only past
// the 15th digit are equal and keep their order too.
TEST(DataSort, NumbersAndBlanksByValueWithTiesInOrder) {
  struct Case {
    const char* order;
    std::vector<std::string> want;  // column B after the sort
  };
  // Descending is not the ascending result reversed: b, d and e all have the key zero and keep
  // that order both ways, and so do a and f with the key 3. Row h has the empty key and ends both
  // lists.
  const Case cases[] = {
      {"asc", {"g", "c", "b", "d", "e", "a", "f", "i", "h"}},
      {"desc", {"i", "a", "f", "b", "d", "e", "c", "g", "h"}},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // A4 is a formula, so one of the three tied zeros is a calculated value. The letters in column
    // B tell the rows apart where their keys are equal.
    ASSERT_TRUE(type_cells(engine, {{"A1", "3"},     {"B1", "a"}, {"A2", "0"},  {"B2", "b"}, {"A3", "-1.5"},
                                    {"B3", "c"},     {"A4", "=-0"}, {"B4", "d"}, {"A5", "0"},  {"B5", "e"},
                                    {"A6", "3"},     {"B6", "f"}, {"A7", "-1E+300"}, {"B7", "g"}, {"B8", "h"},
                                    {"A9", "1E+300"}, {"B9", "i"}})
                    .ok());
    const CommandResult r = run(engine, "data.sort",
                                std::string(R"({"range": "A1:B9", "header": false, "keys": [{"column": "A", "order": ")") +
                                    c.order + R"("}]})");
    ASSERT_TRUE(r.ok()) << outcome(r);
    EXPECT_EQ(column_texts(engine, 'B', 1, 9), c.want) << c.order;
  }
  Engine engine = engine_with_blank_book();
  // 1.000000000000001 has 16 digits and counts as equal to 1. Row b therefore stays before c,
  // although a plain comparison of the two numbers would put c first.
  ASSERT_TRUE(type_cells(engine, {{"A1", "5"}, {"B1", "a"}, {"A2", "1.000000000000001"}, {"B2", "b"}, {"A3", "1"},
                                  {"B3", "c"}, {"A4", "0.5"}, {"B4", "d"}})
                  .ok());
  ASSERT_TRUE(run(engine, "data.sort", R"({"range": "A1:B4", "header": false, "keys": [{"column": "A"}]})").ok());
  EXPECT_EQ(column_texts(engine, 'B', 1, 4), (std::vector<std::string>{"d", "b", "c", "a"}));
}

TEST(DataSort, StableErrorsMatchCaseAndCustomLists) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "#DIV/0!"}, {"A2", "#N/A"}, {"B1", "1"}, {"B2", "2"}}).ok());
  ASSERT_TRUE(run(engine, "data.sort", R"({"range": "A1:B2", "header": false, "keys": [{"column": "A"}]})").ok());
  // Errors of different kinds tie as sort keys, so #DIV/0! stays before #N/A, as typed.
  EXPECT_EQ(column_texts(engine, 'B', 1, 2), (std::vector<std::string>{"1", "2"}));

  ASSERT_TRUE(type_cells(engine, {{"D1", "Apple"}, {"D2", "apple"}}).ok());
  ASSERT_TRUE(run(engine, "data.sort", R"({"range": "D1:D2", "header": false, "keys": [{"column": "D"}]})").ok());
  // Without matchCase the two spellings tie and nothing moves. With it, the next sort puts the
  // lower-case text before the capitalised one.
  EXPECT_EQ(column_texts(engine, 'D', 1, 2), (std::vector<std::string>{"Apple", "apple"}));
  ASSERT_TRUE(run(engine, "data.sort", R"({"range": "D1:D2", "header": false, "matchCase": true, "keys": [{"column": "D"}]})").ok());
  EXPECT_EQ(column_texts(engine, 'D', 1, 2), (std::vector<std::string>{"apple", "Apple"}));

  ASSERT_TRUE(type_cells(engine, {{"F1", "low"}, {"F2", "HIGH"}, {"F3", "x"}, {"F4", "5"}, {"F5", "Medium"}}).ok());
  // The list gives the order High, Medium, Low, matched without regard to case. Values not in the
  // list come after it: "x" stays before 5, as typed, although numbers come before texts in a
  // plain sort.
  ASSERT_TRUE(run(engine, "data.sort",
                  R"({"range": "F1:F5", "header": false, "keys": [{"column": "F", "customList": ["High", "Medium", "Low"]}]})")
                  .ok());
  EXPECT_EQ(column_texts(engine, 'F', 1, 5), (std::vector<std::string>{"HIGH", "Medium", "low", "x", "5"}));
}

// Two keys in opposite directions over every kind of value: texts equal but for case tie, equal
// rows keep their order, empty cells come last in both directions; then a second key of two numbers
// equal to 15 digits, which only the full comparison orders.
TEST(DataSort, TwoKeysOverMixedKinds) {
  struct Case {
    const char* keys;
    std::vector<std::string> want;  // column C after the sort
  };
  // In the first case the three rows with key 2 come first: g has a text in B, which descending
  // puts before the numbers, then c and j tie on 5. The x rows follow as b (3), a (1) and e, whose
  // empty B stays last though the key is descending. Then come TRUE (f), the errors i (7) and h
  // (2), and d with its empty A.
  const Case cases[] = {
      {R"([{"column": "A"}, {"column": "B", "order": "desc"}])", {"g", "c", "j", "b", "a", "e", "f", "i", "h", "d"}},
      {R"([{"column": "A", "order": "desc"}, {"column": "B"}])", {"h", "i", "f", "a", "b", "e", "c", "j", "g", "d"}},
      {R"([{"column": "B"}, {"column": "C", "order": "desc"}])", {"f", "a", "h", "b", "j", "c", "i", "d", "g", "e"}},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // Column C names the row. A4 and B5 are left out so that an empty cell turns up in the first
    // key and in the second.
    ASSERT_TRUE(type_cells(engine, {{"A1", "x"},       {"B1", "1"},  {"C1", "a"},  {"A2", "X"},    {"B2", "3"},
                                    {"C2", "b"},       {"A3", "2"},  {"B3", "5"},  {"C3", "c"},    {"B4", "9"},
                                    {"C4", "d"},       {"A5", "x"},  {"C5", "e"},  {"A6", "TRUE"}, {"B6", "1"},
                                    {"C6", "f"},       {"A7", "2"},  {"B7", "z"},  {"C7", "g"},    {"A8", "#N/A"},
                                    {"B8", "2"},       {"C8", "h"},  {"A9", "#DIV/0!"}, {"B9", "7"}, {"C9", "i"},
                                    {"A10", "2"},      {"B10", "5"}, {"C10", "j"}})
                    .ok());
    const CommandResult r =
        run(engine, "data.sort", std::string(R"({"range": "A1:C10", "header": false, "keys": )") + c.keys + "}");
    ASSERT_TRUE(r.ok()) << outcome(r);
    EXPECT_EQ(column_texts(engine, 'C', 1, 10), c.want) << c.keys;
  }
  Engine engine = engine_with_blank_book();
  // The first key ties in all three rows, since "k" and "K" are equal here, so column B decides:
  // 0.5 comes first, then a and b tie to 15 digits and keep their order.
  ASSERT_TRUE(type_cells(engine, {{"A1", "k"}, {"B1", "1.000000000000001"}, {"C1", "a"}, {"A2", "K"}, {"B2", "1"},
                                  {"C2", "b"}, {"A3", "k"}, {"B3", "0.5"}, {"C3", "c"}})
                  .ok());
  ASSERT_TRUE(run(engine, "data.sort", R"({"range": "A1:C3", "header": false, "keys": [{"column": "A"}, {"column": "B"}]})").ok());
  EXPECT_EQ(column_texts(engine, 'C', 1, 3), (std::vector<std::string>{"c", "a", "b"}));
}

TEST(DataSort, RefusalsAndTheDialog) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Name"}, {"A2", "2"}, {"A3", "1"}}).ok());
  // Builds a request with n copies of the same key, to try the limit on levels from both sides: 64
  // are accepted and 65 refused.
  const auto keys = [](int n) {
    std::string k = R"({"range": "A1:A3", "keys": [)";
    for (int i = 0; i < n; ++i) k += std::string(i ? "," : "") + R"({"column": "A"})";
    return k + "]}";
  };
  engine.ui_effects.clear();
  // "B1" is a cell and not a column, so no usable key is left. The command then succeeds with a
  // null result and asks the window to open its sort dialog instead of reporting an error.
  EXPECT_EQ(outcome(run(engine, "data.sort", R"({"range": "A1:A3", "keys": [{"column": "B1"}]})")), "null");
  ASSERT_EQ(engine.ui_effects.size(), 1u);
  EXPECT_EQ(engine.ui_effects[0].name, "sort");
  // The dialog gets the range and the header guess, which is true because "Name" stands over a
  // number.
  EXPECT_EQ(engine.ui_effects[0].args.dump(), R"({"header":true,"range":"A1:A3"})");
  EXPECT_TRUE(run(engine, "data.sort", keys(64)).ok());
  // Key rows count from 1, so row 0 is refused. Column NTP is the 10,000th (14 * 676 + 20 * 26 +
  // 16), so 2,001 rows make 20,010,000 cells, just over the 20,000,000 that the sort accepts.
  const struct {
    std::string params;
    const char* want;
  } cases[] = {
      {keys(65), "invalid parameters for `data.sort`: too many sort levels (64 max)"},
      {R"({"range": "A1:", "keys": [{"column": "A"}]})", "invalid parameters for `range`: not a range: `A1:`"},
      {R"({"range": "A1:A3", "orientation": "columns", "keys": [{"row": 0}]})",
       "invalid parameters for `data.sort`: sort key row must be 1 or greater"},
      {R"({"range": "A1:NTP2001", "header": false, "orientation": "columns", "keys": [{"column": 0}]})",
       "invalid parameters for `data.sort`: range too large"},
  };
  // Kept to show that a refusal leaves the book with the same workbook, not one that was partly
  // changed.
  const SharedWorkbook before = engine.active_book()->model;
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(run(engine, "data.sort", c.params)), c.want) << c.params;
    EXPECT_EQ(engine.active_book()->model, before);
  }
  // 20,000,000 cells pass the size check (and are found already sorted).
  EXPECT_TRUE(
      run(engine, "data.sort", R"({"range": "A1:NTP2000", "header": false, "orientation": "columns", "keys": [{"column": 0}]})")
          .ok());

}

TEST(DataSort, MergedAreasAndArraysAreRefused) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "2"}, {"A2", "1"}, {"C5", "x"}}).ok());
  // The merge reaches out of the sorted range into column B and covers a row whose neighbour has
  // no such merge, so moving the rows would tear it apart.
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->merges.push_back(range("A2:B2")); });
  EXPECT_EQ(outcome(run(engine, "data.sortAscending", R"({"range": "A1:A2"})")),
            "To do this, all the merged cells need to be the same size.");
  // Neither of these merges touches A1:A2, so they must not stop the sort.
  prepare(engine, [](model::Workbook& wb) { model::sheet_mut(wb, 0)->merges = {range("C5"), range("E1:E2")}; });
  EXPECT_TRUE(run(engine, "data.sortAscending", R"({"range": "A1:A2"})").ok());
  EXPECT_EQ(formula_at(engine, "A1"), "1");

  prepare(engine, [](model::Workbook& wb) {
    // One array formula fills B1:B2 and is stored in its first cell. Sorting would move its rows
    // separately, so the command is refused even though the range holds the whole array.
    model::Formula f = model::formula_from_text("=A1:A2*2");
    f.array = range("B1:B2");
    model::set_cell(*model::sheet_mut(wb, 0), 0, 1, model::Cell{core::Value::number(2), model::share_formula(f), 0});
  });
  EXPECT_EQ(outcome(run(engine, "data.sortDescending", R"({"range": "A1:B2"})")), "You can't change part of an array.");
}

TEST(DataSort, FormulasRowRecordsAndAnAlreadySortedRange) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Key"}, {"A2", "3"}, {"A3", "1"}, {"A4", "2"}, {"B2", "=A2*2"},
                                  {"B3", "=A1*2"}, {"B4", "=$A$2*2"}})
                  .ok());
  prepare(engine, [](model::Workbook& wb) {
    auto& rows = model::sheet_mut(wb, 0)->rows.edit();
    rows[1].size = 40.0f;  // row 2 is tall
    rows[1].custom = true;
    rows[3].hidden = true;  // row 4 is hidden
  });
  // One cell is enough: the range grows to A1:B4, "Key" over a number is taken as the header, and
  // the sort covers A2:B4.
  select(engine, "A2", "A2");
  const CommandResult r = run(engine, "data.sortAscending", "{}");
  EXPECT_EQ(outcome(r), R"({"sorted":"A2:B4"})");
  EXPECT_EQ(column_texts(engine, 'A', 1, 4), (std::vector<std::string>{"Key", "1", "2", "3"}));
  // Formulas are rewritten for the distance their row moves. Row 3 goes up one, so A1 would leave
  // the sheet and becomes #REF!. Row 4 goes to row 3 with its absolute $A$2 unchanged, and row 2
  // goes down to row 4, turning A2 into A4.
  EXPECT_EQ(column_texts(engine, 'B', 2, 3), (std::vector<std::string>{"=#REF!*2", "=$A$2*2", "=A4*2"}));
  const model::Sheet& s = *model_of(engine).sheets[0];
  ASSERT_NE(s.rows.lookup(3), nullptr);
  EXPECT_EQ(s.rows.lookup(3)->size, std::optional<float>(40.0f));  // the tall row moved to row 4
  EXPECT_TRUE(s.rows.lookup(3)->hidden);                          // and row 4 stays hidden
  // The row now at 2 came from row 3, which had no height of its own, so the tall size must not
  // stay behind. Either no record or a record without a size will do.
  EXPECT_TRUE(s.rows.lookup(1) == nullptr || !s.rows.lookup(1)->size);

  // A sort that finds the rows in order must not replace the workbook or add an undo step;
  // otherwise the formulas could be shifted again and undo would seem to do nothing.
  const SharedWorkbook sorted = engine.active_book()->model;
  const std::size_t steps = engine.active_book()->undo.size();
  EXPECT_EQ(outcome(run(engine, "data.sortAscending", "{}")), R"({"sorted":"A2:B4"})");
  EXPECT_EQ(engine.active_book()->model, sorted);  // nothing written
  EXPECT_EQ(engine.active_book()->undo.size(), steps);

  // This undoes the first sort, because the second one left no step of its own.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(column_texts(engine, 'A', 2, 3), (std::vector<std::string>{"3", "1", "2"}));
}

// A list over several 64-row bands, with rows that hold only its own cells (moved as whole rows) and
// with a cell beside it that must stay where it is; undo gives the list back.
TEST(DataSort, RowsOverSeveralBandsWithAndWithoutCellsBeside) {
  constexpr int ROWS = 150;
  for (const bool beside : {false, true}) {
    Engine engine = engine_with_blank_book();
    std::vector<std::pair<std::string, std::string>> cells;
    for (int i = 0; i < ROWS; ++i) {
      // 37 and 150 have no common factor, so the keys are the numbers 0 to 149, each once, in
      // mixed order. Without ties every row has exactly one right place.
      cells.emplace_back("A" + std::to_string(i + 1), std::to_string((i * 37) % ROWS));
      cells.emplace_back("B" + std::to_string(i + 1), "r" + std::to_string(i));
    }
    // C70 lies outside the sorted columns but within the sorted rows, so the rows can't move whole
    // in this pass; data::rows_move_whole refuses such a range.
    if (beside) cells.emplace_back("C70", "keep");
    ASSERT_TRUE(type_cells(engine, cells).ok());
    const CommandResult r =
        run(engine, "data.sort", R"({"range": "A1:B150", "header": false, "keys": [{"column": "A", "order": "desc"}]})");
    ASSERT_EQ(outcome(r), R"({"sorted":"A1:B150"})");
    for (int row = 1; row <= ROWS; ++row) {
      const int value = ROWS - row;
      // Finds the line that first held this key. For row 1 the value is 149, and from = 77 gives
      // 77 * 37 = 2849, which leaves 149, so B1 must show "r77". The search ends because every
      // value from 0 to 149 occurs.
      int from = 0;
      while ((from * 37) % ROWS != value) ++from;
      ASSERT_EQ(formula_at(engine, "A" + std::to_string(row)), std::to_string(value)) << beside;
      ASSERT_EQ(formula_at(engine, "B" + std::to_string(row)), "r" + std::to_string(from)) << beside;
    }
    EXPECT_EQ(formula_at(engine, "C70"), beside ? "keep" : "");
    // The count shows that no cell was lost or doubled, and that no empty cells were left in the
    // store.
    EXPECT_EQ(model_of(engine).sheets[0]->cells.len(), std::uint64_t(2 * ROWS + (beside ? 1 : 0)));
    ASSERT_TRUE(run(engine, "edit.undo").ok());
    // Row 70 was written with i = 69, so its key is 2553 % 150 = 3.
    EXPECT_EQ(formula_at(engine, "B70"), "r69");
    EXPECT_EQ(formula_at(engine, "A70"), std::to_string((69 * 37) % ROWS));
  }
}

// A key over many more lines than one piece of the ranking: texts repeated across the pieces, texts
// equal but for case (different storage, one place), numbers, TRUE, FALSE, errors and empty cells.
// Both ways the key is in the comparison's order, equal keys keep their first order (column B holds
// each line's first place) and every line is there once.
TEST(DataSort, LongKeysRankedInPiecesKeepTheComparisonsOrder) {
  constexpr int LINES = 140'000;
  // The list is written as a file and opened, which sets up 140,000 lines without typing them cell
  // by cell.
  const std::string path = (std::filesystem::temp_directory_path() / "quorvel_sort_long_keys.csv").string();
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < LINES; ++i) {
      // 1009 is prime and does not divide 7919, so any 1009 lines in a row take each k from 0 to
      // 1008 once. Equal keys thus lie spread over the whole list.
      const int k = (i * 7919) % 1009;
      std::string key;
      // k picks the kind of key: below 700 a text, up to 899 a number from 0 to 49, up to 929 a
      // logical value and up to 949 an error. From 950 to 1008 no branch applies and the key stays
      // empty.
      if (k < 700) key = (k % 2 == 0 ? "item " : "ITEM ") + std::to_string(k % 350);
      else if (k < 900) key = std::to_string(k % 50);
      else if (k < 930) key = k % 2 == 0 ? "TRUE" : "FALSE";
      else if (k < 950) key = "#N/A";
      out << key << ',' << i << "\n";
    }
  }
  // The class of a key in ascending order (empty cells last either way), then its value.
  const auto kind_of = [](const core::Value& v) {
    // FALSE and TRUE get classes of their own, 2 and 3, so comparing the classes already orders
    // them. Whatever is none of the named kinds counts as empty and gets the highest class, 5.
    return v.is_number() ? 0 : v.is_text() ? 1 : v.is_bool() ? (v.as_bool() ? 3 : 2) : v.is_error() ? 4 : 5;
  };
  // The expected order is worked out here apart from the sort's own ranking. Within the classes
  // for logical values, errors and empty cells it returns 0, so such rows must keep their first
  // order.
  const auto compare = [&](const core::Value& a, const core::Value& b) {
    const int ka = kind_of(a), kb = kind_of(b);
    if (ka != kb) return ka < kb ? -1 : 1;
    // A plain comparison is enough, as the numbers in the file are whole and below 50; the
    // 15-digit rule plays no part.
    if (ka == 0) return a.as_number() < b.as_number() ? -1 : a.as_number() > b.as_number() ? 1 : 0;
    if (ka == 1) {
      const std::weak_ordering c = core::compare_text_nocase(a.as_text(), b.as_text());
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return 0;
  };
  for (const bool descending : {false, true}) {
    // A new engine reads the file again for each direction. Sorting the first result instead would
    // make the ties keep that order and not the order of the file.
    Engine engine;
    ASSERT_TRUE(run(engine, "file.open", Json{{"path", path}}.dump()).ok());
    const std::string keys = descending ? R"([{"column": "A", "order": "desc"}])" : R"([{"column": "A"}])";
    const CommandResult r = run(engine, "data.sort", R"({"range": "A1:B140000", "header": false, "keys": )" + keys + "}");
    ASSERT_EQ(outcome(r), R"({"sorted":"A1:B140000"})");
    const model::CellStore& cells = model_of(engine).sheets[0]->cells;
    // An empty key may have no cell in the store at all, so a missing cell is read as an empty
    // value.
    const auto key_at = [&](int row) {
      const model::Cell* c = model::get_cell(cells, std::uint32_t(row), 0);
      return c != nullptr ? c->value : core::Value();
    };
    std::vector<char> seen(LINES, 0);
    for (int row = 0; row < LINES; ++row) {
      const model::Cell* first = model::get_cell(cells, std::uint32_t(row), 1);
      ASSERT_NE(first, nullptr) << row;
      const int was = int(first->value.as_number());
      // Column B holds the line's number from the file. The count is 0 on the first visit; with
      // 140,000 rows checked and no number met twice, none can be missing.
      ASSERT_EQ(seen[was]++, 0) << "line " << was << " twice";
      if (row == 0) continue;
      const core::Value a = key_at(row - 1), b = key_at(row);
      int c = compare(a, b);
      // Descending turns the expected order round, except when one of the two keys is empty. Empty
      // cells stay last, so an empty key followed by a filled one still gives 1 and fails.
      if (descending && kind_of(a) != 5 && kind_of(b) != 5) c = -c;
      ASSERT_LE(c, 0) << (descending ? "descending" : "ascending") << ", row " << row;
      if (c == 0) {
        // Equal keys must keep the file's order in both directions, so the number in column B has
        // to rise from one row to the next.
        ASSERT_LT(model::get_cell(cells, std::uint32_t(row - 1), 1)->value.as_number(), was) << "row " << row;
      }
    }
  }
  std::filesystem::remove(path);
}

// Whether a range's rows can move whole, for a store as a file left it (its bounds known, no formula)
// and after edits: a cell outside the range's columns, in the range's rows or not, and a formula.
TEST(DataSort, RowsMoveWholeAsTheWalkFinds) {
  const std::string path = (std::filesystem::temp_directory_path() / "quorvel_sort_rows_whole.csv").string();
  {
    std::ofstream out(path, std::ios::binary);
    // Rows 1 to 5 fill A to C, row 6 is empty, and row 7 has a single cell in D.
    out << "1,a,x\n2,b,y\n3,c,z\n4,d,w\n5,e,v\n,,\n,,,q\n";
  }
  Engine engine;
  ASSERT_TRUE(run(engine, "file.open", Json{{"path", path}}.dump()).ok());
  const auto whole = [&](std::string_view a1) { return data::rows_move_whole(model_of(engine).sheets[0]->cells, range(a1)); };
  // D7 lies outside the columns but also below the rows, so it does not stop rows 1 to 5 from
  // moving whole. The next range takes it in.
  EXPECT_TRUE(whole("A1:C5"));
  EXPECT_TRUE(whole("A1:D7"));
  // Column C is left behind here, as column A is in the next check: moving whole rows would drag
  // along cells that must stay.
  EXPECT_FALSE(whole("A1:B5"));
  EXPECT_FALSE(whole("B1:C5"));
  // The rows now reach row 7, whose cell in D lies outside the columns.
  EXPECT_FALSE(whole("A1:C7"));
  // A formula has to be rewritten when its row moves, so a range that includes row 3 can't move
  // whole, while A4:C5 still can.
  ASSERT_TRUE(type_cells(engine, {{"B3", "=A3*2"}}).ok());
  EXPECT_FALSE(whole("A1:C5"));
  EXPECT_TRUE(whole("A4:C5"));
  std::filesystem::remove(path);
}

TEST(DataSort, ColumnOrientationAndClampedKeys) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "c"}, {"B1", "a"}, {"C1", "b"}, {"A2", "1"}, {"B2", "2"}, {"C2", "3"}}).ok());
  ASSERT_TRUE(run(engine, "data.sort",
                  R"({"range": "A1:C2", "header": false, "orientation": "columns", "keys": [{"row": 1}]})")
                  .ok());
  // The key is row 1, counted from 1 as on the sheet. Columns move as units: a, b and c bring 2, 3
  // and 1 with them in row 2.
  EXPECT_EQ(formula_at(engine, "A1") + formula_at(engine, "B1") + formula_at(engine, "C1"), "abc");
  EXPECT_EQ(formula_at(engine, "A2") + formula_at(engine, "B2") + formula_at(engine, "C2"), "231");

  ASSERT_TRUE(type_cells(engine, {{"E1", "1"}, {"F1", "9"}, {"E2", "2"}, {"F2", "8"}}).ok());
  ASSERT_TRUE(run(engine, "data.sortAscending", R"({"range": "E1:F2", "column": "Z"})").ok());  // clamped to F
  // Sorting by F puts 8 before 9, so the row with 2 in column E comes first.
  EXPECT_EQ(formula_at(engine, "E1"), "2");
  // A number counts from the range's first column, so 0 is E and not A. The rows are sorted back
  // by 1 and 2.
  ASSERT_TRUE(run(engine, "data.sortAscending", R"({"range": "E1:F2", "column": 0})").ok());
  EXPECT_EQ(formula_at(engine, "E1"), "1");
}

TEST(DataSort, FloatingObjectsFollowTheirRows) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "3"}, {"A2", "2"}, {"A3", "1"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    model::Image moving;
    moving.anchor = model::Anchor{cell("A1"), 0, 0, 10, 30, model::AnchorMode::MoveAndSize};  // rows 1-2
    model::Image fixed;
    fixed.anchor = model::Anchor{cell("A1"), 0, 0, 10, 5, model::AnchorMode::Absolute};
    s.images = {moving, fixed};
  });
  ASSERT_TRUE(run(engine, "data.sortAscending", R"({"range": "A1:A3", "column": "A"})").ok());
  const model::Sheet& s = *model_of(engine).sheets[0];
  // Row 1 has the largest key and goes to row 3, and the image's top edge goes with it.
  EXPECT_EQ(s.images[0].anchor.cell, cell("A3"));
  // Top and bottom follow their own rows. The bottom stays in row 2 while the top is now in row 3,
  // so the height ends at zero and not below it.
  EXPECT_EQ(s.images[0].anchor.height, 0.0f);  // its bottom row moved above its top row
  // An absolute anchor is tied to the page and not to a cell, so the sort leaves it alone.
  EXPECT_EQ(s.images[1].anchor.cell, cell("A1"));
}

// A review's words stay on their record: the notes, threaded comments and links of the range move
// with their cells, as the values do, and the saved file has them there; undo puts them back. The
// rules keep their ranges, and what lies outside the range stays.
TEST(DataSort, NotesCommentsAndLinksTravelWithTheirCells) {
  Engine engine = engine_with_blank_book();
  // D2, E2 and C4 get no value here, so the comments and the link added below sit on empty cells.
  // They must move with their rows even where there is no cell content to move.
  ASSERT_TRUE(type_cells(engine, {{"A1", "Name"}, {"B1", "Year"}, {"D1", "Review"}, {"A2", "Lovelace"},
                                  {"A3", "Hopper"}, {"A4", "Babbage"}, {"A5", "Turing"}, {"B2", "1843"}})
                  .ok());
  model::Comment thread;
  thread.author = "Ann";
  thread.text = "Is Lovelace right here?";
  thread.threaded = true;
  model::Comment note;
  note.author = "Bo";
  note.text = "Checked";
  const model::Hyperlink link{"https://example.org/babbage", std::nullopt, true};
  // G2 is in a sorted row but right of the range, and the note in A7 is below it. These two check
  // the limits of the range in both directions.
  const model::Hyperlink outside{"#Sheet1!A1", std::nullopt, false};
  model::Validation rule;
  // The rule and the conditional format cover the data rows of a whole column, so they must hold
  // for the same cells after the sort, whichever record lies there.
  rule.ranges = {range("E2:E5")};
  model::CondFormat cf;
  cf.ranges = {range("D2:D5")};
  cf.rule = model::make_cf_rule(model::CfRuleKind::Blanks);
  prepare(engine, [&](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    s.comments.insert_or_assign(cell("D2"), thread);  // on Lovelace's row
    s.comments.insert_or_assign(cell("E2"), note);
    s.hyperlinks.insert_or_assign(cell("C4"), link);  // on Babbage's row
    s.hyperlinks.insert_or_assign(cell("G2"), outside);
    s.comments.insert_or_assign(cell("A7"), note);
    s.validations.push_back(rule);
    s.cond_formats.push_back(cf);
  });
  const auto sort_by_name = [&](std::string_view order) {
    return outcome(run(engine, "data.sort", R"({"range": "A1:E5", "header": true, "keys": [{"column": "A", "order": ")" +
                                                std::string(order) + R"("}]})"));
  };
  ASSERT_EQ(sort_by_name("desc"), R"({"sorted":"A2:E5"})");
  EXPECT_EQ(column_texts(engine, 'A', 2, 4), (std::vector<std::string>{"Turing", "Lovelace", "Hopper", "Babbage"}));
  // Takes a sheet and not the engine, so the same checks run on the open book and on the one read
  // back from the saved file.
  auto check = [&](const model::Sheet& s, std::string_view thread_at, std::string_view note_at, std::string_view link_at,
                   std::string_view when) {
    SCOPED_TRACE(when);
    ASSERT_NE(s.comments.lookup(cell(thread_at)), nullptr);
    EXPECT_EQ(s.comments.lookup(cell(thread_at))->text, "Is Lovelace right here?");
    EXPECT_TRUE(s.comments.lookup(cell(thread_at))->threaded);
    ASSERT_NE(s.comments.lookup(cell(note_at)), nullptr);
    EXPECT_EQ(s.comments.lookup(cell(note_at))->text, "Checked");
    ASSERT_NE(s.hyperlinks.lookup(cell(link_at)), nullptr);
    EXPECT_EQ(s.hyperlinks.lookup(cell(link_at))->target, "https://example.org/babbage");
    EXPECT_NE(s.hyperlinks.lookup(cell("G2")), nullptr);  // outside the range
    EXPECT_NE(s.comments.lookup(cell("A7")), nullptr);
    // The totals show that no copy stayed behind at an old place: three comments and two links, as
    // set up.
    EXPECT_EQ(s.comments.size(), 3u);
    EXPECT_EQ(s.hyperlinks.size(), 2u);
  };
  {
    const model::Sheet& s = *model_of(engine).sheets[0];
    check(s, "D3", "E3", "C5", "sorted");  // Lovelace goes to row 3, Babbage to the last row
    EXPECT_EQ(formula_at(engine, "B3"), "1843");
    ASSERT_EQ(s.validations.size(), 1u);
    EXPECT_EQ(s.validations[0].ranges, std::vector<core::RangeRef>{range("E2:E5")});
    ASSERT_EQ(s.cond_formats.size(), 1u);
    EXPECT_EQ(s.cond_formats[0].ranges, std::vector<core::RangeRef>{range("D2:D5")});
  }
  const auto bytes = xlsx::write_xlsx(model_of(engine), xlsx::XlsxKind::Xlsx);
  ASSERT_TRUE(bytes.ok());
  const auto read = xlsx::read_xlsx(*bytes);
  ASSERT_TRUE(read.ok());
  check(*read->workbook.sheets[0], "D3", "E3", "C5", "saved");

  // Ascending moves Lovelace to row 4, and the thread and the note with her.
  ASSERT_EQ(sort_by_name("asc"), R"({"sorted":"A2:E5"})");
  // Ascending gives Babbage, Hopper, Lovelace, Turing, so the link on Babbage's row comes up to
  // row 2.
  check(*model_of(engine).sheets[0], "D4", "E4", "C2", "ascending");
  // The two sorts are two undo steps, and after both the notes and the link are back where they
  // were first put.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  check(*model_of(engine).sheets[0], "D2", "E2", "C4", "undone");
}

// Sorting columns left to right carries a note and a link along with their column.
TEST(DataSort, NotesAndLinksFollowTheirColumnsInAColumnSort) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "c"}, {"B1", "a"}, {"C1", "b"}, {"A2", "1"}, {"B2", "2"}, {"C2", "3"}}).ok());
  model::Comment note;
  note.text = "on a";
  prepare(engine, [&](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // The note is under "a" and the link under "b", so sorting by row 1 must bring them one column
    // to the left, to A2 and B2.
    s.comments.insert_or_assign(cell("B2"), note);
    s.hyperlinks.insert_or_assign(cell("C2"), model::Hyperlink{"#Sheet1!Z1", std::nullopt, false});
  });
  ASSERT_TRUE(run(engine, "data.sort", R"({"range": "A1:C2", "header": false, "orientation": "columns", "keys": [{"row": 1}]})")
                  .ok());
  const model::Sheet& s = *model_of(engine).sheets[0];
  EXPECT_EQ(formula_at(engine, "A1") + formula_at(engine, "B1") + formula_at(engine, "C1"), "abc");
  ASSERT_NE(s.comments.lookup(cell("A2")), nullptr);
  EXPECT_EQ(s.comments.lookup(cell("A2"))->text, "on a");
  ASSERT_NE(s.hyperlinks.lookup(cell("B2")), nullptr);
  // The link moves but its target does not: unlike a relative reference in a formula, it is not
  // shifted.
  EXPECT_EQ(s.hyperlinks.lookup(cell("B2"))->target, "#Sheet1!Z1");
  // One note and one link in all, so neither was left behind in its old column as well.
  EXPECT_EQ(s.comments.size() + s.hyperlinks.size(), 2u);
}

}  // namespace quorvel::engine::data_sort_test
