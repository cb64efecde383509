// Remove Duplicates, Text to Columns and Flash Fill through the dispatcher.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/data/handlers.hpp"
#include "engine/cmd/data/text_to_columns.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook_json.hpp"
#include "sheet_support.hpp"
#include "core/tests/support/one_processor.hpp"

namespace quorvel::engine::data_tools_test {

using namespace quorvel::engine::testing;

std::string row_texts(const Engine& engine, int row, const char* cols) {
  std::string out;
  for (const char* c = cols; *c != 0; ++c) out += (c == cols ? "" : "|") + formula_at(engine, std::string(1, *c) + std::to_string(row));
  return out;
}

TEST(RemoveDuplicates, ShownTextKeysAndMovedFormulas) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Name"}, {"B1", "Qty"}, {"A2", "a"}, {"B2", "1"}, {"A3", "A"}, {"B3", "2"},
                                  {"A4", "b"}, {"B4", "3"}, {"C4", "=B4*2"}, {"A5", "1"}, {"A6", "'1"}, {"A7", "1"}})
                  .ok());
  prepare(engine, [](model::Workbook& wb) {
    model::Style s = model::style_by_id(wb.styles, 0);
    s.set_num_fmt("0.00");
    model::set_cell_style(*model::sheet_mut(wb, 0), 6, 0, model::intern_style(wb.styles.mut(), s));
  });
  const CommandResult r = run(engine, "data.removeDuplicates", R"({"range": "A1:C7", "columns": ["A"]})");
  EXPECT_EQ(outcome(r), R"({"remaining":4,"removed":2})");
  EXPECT_EQ(row_texts(engine, 2, "ABC"), "a|1|");
  EXPECT_EQ(row_texts(engine, 3, "ABC"), "b|3|=B3*2");  // the kept formula follows its row
  EXPECT_EQ(number_of(engine, "C3"), 6);
  EXPECT_EQ(row_texts(engine, 4, "A"), "1");
  EXPECT_EQ(row_texts(engine, 5, "A"), "1");  // 1 in 0.00 shows 1.00
  EXPECT_EQ(row_texts(engine, 6, "ABC"), "||");
  EXPECT_EQ(model::get_cell(model_of(engine).sheets[0]->cells, 6, 0), nullptr);  // no format left behind
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(row_texts(engine, 3, "A"), "A");
}

// Over several 64-row bands: rows holding only the list's cells move whole, a cell beside the list
// keeps the rows cell by cell; both leave the same list, and the emptied rows keep nothing.
TEST(RemoveDuplicates, ManyRowsWithAndWithoutACellBeside) {
  constexpr int ROWS = 300;
  for (const bool beside : {false, true}) {
    Engine engine = engine_with_blank_book();
    std::vector<std::pair<std::string, std::string>> cells{{"A1", "Key"}, {"B1", "Row"}};
    for (int i = 2; i <= ROWS + 1; ++i) {
      cells.emplace_back("A" + std::to_string(i), "k" + std::to_string((i * 7) % 40));
      cells.emplace_back("B" + std::to_string(i), std::to_string(i));
    }
    if (beside) cells.emplace_back("D150", "keep");
    ASSERT_TRUE(type_cells(engine, cells).ok());
    const CommandResult r = run(engine, "data.removeDuplicates", R"({"range": "A1:B301", "header": true, "columns": ["A"]})");
    ASSERT_EQ(outcome(r), R"({"remaining":40,"removed":260})") << beside;
    // The first row of each key stays, in order: rows 2 ... 41 hold the 40 keys as first met.
    for (int i = 2; i <= 41; ++i) {
      EXPECT_EQ(row_texts(engine, i, "AB"), "k" + std::to_string((i * 7) % 40) + "|" + std::to_string(i)) << beside;
    }
    for (int i = 42; i <= ROWS + 1; ++i) ASSERT_EQ(row_texts(engine, i, "AB"), "|") << beside << " row " << i;
    EXPECT_EQ(formula_at(engine, "D150"), beside ? "keep" : "");
    EXPECT_EQ(model_of(engine).sheets[0]->cells.len(), std::uint64_t(2 + 80 + (beside ? 1 : 0)));
    ASSERT_TRUE(run(engine, "edit.undo").ok());
    EXPECT_EQ(row_texts(engine, 301, "AB"), "k" + std::to_string((301 * 7) % 40) + "|301");
  }
}

// 50,000 rows of keys in A and B (B's repeat only along with A's now and then) and the row's number in
// C; keys come back across the whole list, so a key's first row and its repeats lie far apart.
Engine duplicates_long_list() {
  constexpr std::uint32_t ROWS = 50'000;
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet& s = *model::sheet_mut(wb, 0);
    std::vector<core::Value> keys;
    for (int i = 0; i < 3000; ++i) keys.push_back(core::text_value("k" + std::to_string(i)));
    const char* heads[] = {"a", "b", "c"};
    for (std::uint32_t c = 0; c < 3; ++c) model::store_set_cell(s.cells, 0, c, model::Cell{core::text_value(heads[c]), nullptr, 0});
    for (std::uint32_t r = 1; r <= ROWS; ++r) {
      const std::uint32_t k = (r * 2654435761u) % (r < 20'000 ? 3000 : 2000);
      if (r % 211 != 0) model::store_set_cell(s.cells, r, 0, model::Cell{keys[k], nullptr, 0});
      model::store_set_cell(s.cells, r, 1, model::Cell{core::Value::number(double(r % 3 == 0 ? k % 7 : 0)), nullptr, 0});
      model::store_set_cell(s.cells, r, 2, model::Cell{core::Value::number(double(r)), nullptr, 0});
    }
  });
  return engine;
}

TEST(RemoveDuplicates, ALongListKeepsEachKeysFirstRowOnOneThreadAndMany) {
  const struct {
    const char* columns;
    const char* key_cols;
  } cases[] = {{R"(["A"])", "A"}, {R"(["A", "B"])", "AB"}};
  for (const auto& [columns, key_cols] : cases) {
    const std::string params = std::string(R"({"range": "A1:C50001", "header": true, "columns": )") + columns + "}";
    Engine alone = duplicates_long_list();
    // The rows kept, found row by row: the first of each key.
    std::vector<std::string> want;
    {
      std::set<std::string> seen;
      for (int row = 2; row <= 50'001; ++row) {
        if (seen.insert(row_texts(alone, row, key_cols)).second) want.push_back(row_texts(alone, row, "ABC"));
      }
    }
    const auto before = model::write_workbook_json(model_of(alone));
    ASSERT_TRUE(before.ok());
    CommandResult alone_r = core::Err{EngineError::message("not run")};
    core::test_support::on_one_processor([&] { alone_r = run(alone, "data.removeDuplicates", params); });
    Engine spread = duplicates_long_list();
    const CommandResult spread_r = run(spread, "data.removeDuplicates", params);
    ASSERT_EQ(outcome(alone_r), outcome(spread_r)) << columns;
    EXPECT_EQ(outcome(spread_r), R"({"remaining":)" + std::to_string(want.size()) + R"(,"removed":)" +
                                     std::to_string(50'000 - want.size()) + "}");
    for (std::size_t k = 0; k < want.size(); ++k) {
      ASSERT_EQ(row_texts(spread, int(k) + 2, "ABC"), want[k]) << columns << " row " << k + 2;
    }
    EXPECT_EQ(row_texts(spread, int(want.size()) + 2, "ABC"), "||") << columns;
    // The store's count of cells is what it holds.
    std::uint64_t stored = 0;
    for ([[maybe_unused]] const auto& placed : model::all_cells(model_of(spread).sheets[0]->cells)) ++stored;
    EXPECT_EQ(model_of(spread).sheets[0]->cells.len(), stored) << columns;
    EXPECT_EQ(*model::write_workbook_json(model_of(alone)), *model::write_workbook_json(model_of(spread))) << columns;
    ASSERT_TRUE(run(spread, "edit.undo").ok());
    EXPECT_EQ(*model::write_workbook_json(model_of(spread)), *before) << columns;
  }
}

TEST(RemoveDuplicates, EdgeCases) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "h"}, {"A2", "x"}, {"A3", "y"}}).ok());
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", R"({"range": "A1:A3", "header": true, "columns": []})")),
            R"({"remaining":1,"removed":1})");
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", R"({"range": "A1", "header": true})")),
            R"({"remaining":0,"removed":0})");
  // Rows and columns beyond the used cells (now A1:A2) read as empty without being visited one by one:
  // their rows are all one key.
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", R"({"range": "A3:XFD1048576", "header": false, "columns": ["A", "Q"]})")),
            R"({"remaining":1,"removed":1048573})");
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", R"({"range": "C1:XFD1048576", "header": false})")),
            R"({"remaining":1,"removed":1048575})");
  // A selection far larger than the data is clipped to it.
  engine.active_book()->selection = {range("A1:A1000000")};
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", R"({"header": false})")), R"({"remaining":2,"removed":0})");
}

// The used range that clips the keys is the sheet's as it stands after each edit: a key column that an
// edit brought into it counts, and one that an edit emptied again does not.
TEST(RemoveDuplicates, KeysReadTheUsedRangeOfTheSheetAsItIsNow) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "h"}, {"A2", "x"}, {"A3", "x"}}).ok());
  const char* both = R"({"range": "A1:B3", "header": true, "columns": ["A", "B"]})";
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", both)), R"({"remaining":1,"removed":1})");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(type_cells(engine, {{"B3", "z"}}).ok());
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", both)), R"({"remaining":2,"removed":0})");
  ASSERT_TRUE(run(engine, "edit.clearAll", R"({"range": "B3"})").ok());
  ASSERT_EQ(formula_at(engine, "B3"), "");
  EXPECT_EQ(outcome(run(engine, "data.removeDuplicates", both)), R"({"remaining":1,"removed":1})");
}

TEST(TextToColumns, Splitting) {
  const std::vector<char32_t> comma{U','}, comma_semi{U',', U';'};
  const struct {
    const char* text;
    std::vector<char32_t> delimiters;
    bool merge;
    char32_t qualifier;
    std::vector<std::string> want;
  } cases[] = {
      {"a,b", {U'\t'}, false, U'"', {"a,b"}},
      {"a,b;c", comma_semi, false, U'"', {"a", "b", "c"}},
      {"a,,b", comma, true, U'"', {"a", "b"}},
      {"a,,b", comma, false, U'"', {"a", "", "b"}},
      {",a", comma, true, U'"', {"", "a"}},
      {"a,", comma, false, U'"', {"a", ""}},
      {"'a,b',c", comma, false, U'\'', {"a,b", "c"}},
      {"'say ''hi'''", comma, false, U'\'', {"say 'hi'"}},
      {"\"say \"\"hi\"\"\"", comma, false, U'"', {"say \"hi\""}},
      {"a,\"\",b", comma, true, U'"', {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data::split_delimited_text(c.text, c.delimiters, c.merge, c.qualifier), c.want) << c.text;
  }
}

TEST(TextToColumns, EntersFieldsAsTyped) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1/31/2024,12,=B1+1"}, {"A2", "x|=1+"}, {"A3", "#N/A"}, {"D1", "abcdefghijkl"},
                                  {"D2", "abc"}})
                  .ok());
  ASSERT_TRUE(run(engine, "data.textToColumns", R"({"range": "A1:A3", "delimiters": [","], "other": "|"})").ok());
  EXPECT_TRUE(value_of(engine, "A1").is_number());  // a date
  EXPECT_EQ(number_of(engine, "B1"), 12);
  EXPECT_EQ(formula_at(engine, "C1"), "=B1+1");
  EXPECT_EQ(formula_at(engine, "A2"), "x");
  EXPECT_EQ(formula_at(engine, "B2"), "=1+");  // refused by typing, kept as text
  EXPECT_TRUE(value_of(engine, "B2").is_text());
  EXPECT_TRUE(value_of(engine, "A3").is_error());

  ASSERT_TRUE(run(engine, "data.textToColumns", R"({"range": "D1:D2", "fixedWidths": [10, 5], "destination": "F1"})").ok());
  EXPECT_EQ(row_texts(engine, 1, "FGH"), "abcdefghij||fghijkl");
  EXPECT_EQ(row_texts(engine, 2, "FGH"), "abc||");
  const SharedWorkbook before = engine.active_book()->model;
  EXPECT_FALSE(run(engine, "data.textToColumns", R"({"range": "D1", "destination": "Nope!A1"})").ok());
  EXPECT_FALSE(run(engine, "data.textToColumns", R"({"range": "D1:"})").ok());
  EXPECT_EQ(engine.active_book()->model, before);
}

TEST(FlashFill, RunsTheEditCommandAsOne) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "John Smith"}, {"B1", "John"}, {"A2", "Jane Doe"}}).ok());
  const std::size_t logged = engine.action_log.size();
  const std::size_t steps = engine.active_book()->undo.size();
  Engine twin = engine;
  const CommandResult ours = run(engine, "data.flashFill", R"({"range": "B1:B2"})");
  const CommandResult theirs = run(twin, "edit.flashFill", R"({"range": "B1:B2"})");
  EXPECT_EQ(outcome(ours), outcome(theirs));
  EXPECT_EQ(formula_at(engine, "B2"), formula_at(twin, "B2"));
  if (ours.ok()) {
    ASSERT_EQ(engine.action_log.size(), logged + 1);  // the data command alone
    EXPECT_EQ(engine.action_log.back().command, "data.flashFill");
    EXPECT_LE(engine.active_book()->undo.size(), steps + 1);
  }
}

}  // namespace quorvel::engine::data_tools_test
