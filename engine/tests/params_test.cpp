/*
 * Turns command parameters given as JSON into typed values, sheets, cells and ranges, and compares
 * the exact refusal text for those that do not fit. Many tests run a table of cases through one
 * function, where a null error means that the case must succeed. The resolver tests share
 * three_sheets(), whose active sheet is not the first, so falling back to the active sheet cannot
 * be confused with index 0. The remaining tests cover outline spans, renaming a table inside a
 * parsed formula, and writing JSON values as text.
 */
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/cmd/data/outline_spans.hpp"
#include "engine/cmd/insert/table_rename.hpp"
#include "engine/params.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

// A workbook of "Sheet1", "Sheet2" and "My Sheet", the second one active.
Engine three_sheets() {
  Engine engine;
  // Two sheets come from the preference, named Sheet1 and Sheet2; the third is added by hand
  // because its name contains a blank and needs quotes in a reference.
  engine.prefs.sheets_in_new_workbook = 2;
  open_blank_book(engine);
  // The book holds its model as a shared constant object, so a change means copying it, editing
  // the copy and putting a new pointer in its place.
  model::Workbook wb = *engine.books[0].model;
  wb.sheets.push_back(model::share_sheet(model::new_sheet("My Sheet")));
  wb.active_sheet = 1;
  engine.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
  return engine;
}

TEST(Params, TypedGetters) {
  const Json p = Json::parse(R"({"b": true, "n": 3, "f": 1.5, "neg": -2, "s": "3", "z": null})");
  EXPECT_EQ(get_bool_param(p, "b"), true);
  // A value of the wrong type reads the same as a missing one and no error is raised. ParamReader,
  // tested next, refuses it instead.
  EXPECT_EQ(get_bool_param(p, "n"), std::nullopt);
  EXPECT_EQ(get_number_param(p, "n"), 3.0);
  EXPECT_EQ(get_number_param(p, "f"), 1.5);
  EXPECT_EQ(get_number_param(p, "neg"), -2.0);
  EXPECT_EQ(get_number_param(p, "s"), std::nullopt);
  EXPECT_EQ(get_str_param(p, "s"), "3");
  EXPECT_EQ(get_str_param(p, "z"), std::nullopt);
  EXPECT_EQ(get_str_param(p, "missing"), std::nullopt);
  // The key "0" is not taken as an index into an array.
  EXPECT_EQ(get_bool_param(Json::array({true}), "0"), std::nullopt);
}

TEST(Params, TypedReadersRefuseTheWrongTypeNamingTheKey) {
  const Json p = Json::parse(R"({"b": true, "n": 3, "f": 1.5, "w": 2.0, "neg": -2, "big": 18446744073709551615,
                                 "s": "3", "z": null, "long": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})");
  struct Case {
    const char* what;
    std::function<bool(ParamReader&)> read;  // true when the value read is the one expected
    const char* error;                      // null: no refusal
  };
  // Null counts as absent and is not refused. A number written 2.0 has no fraction and passes as
  // whole, while 18446744073709551615 does not fit a signed 64-bit integer and is held at
  // INT64_MAX. Range limits are inclusive, and the message names only the bounds that were given.
  // A refused value still returns an empty result, so the caller has to look at error().
  const Case cases[] = {
      {"bool", [](ParamReader& r) { return r.boolean("b") == true; }, nullptr},
      {"bool absent", [](ParamReader& r) { return r.boolean("missing") == std::nullopt; }, nullptr},
      {"bool null", [](ParamReader& r) { return r.boolean("z") == std::nullopt; }, nullptr},
      {"bool of a number", [](ParamReader& r) { return !r.boolean("n"); },
       "invalid parameters for `n`: `n` must be true or false, not `3`"},
      {"number", [](ParamReader& r) { return r.number("f") == 1.5; }, nullptr},
      {"number of a text", [](ParamReader& r) { return !r.number("s"); },
       "invalid parameters for `s`: `s` must be a number, not `\"3\"`"},
      {"whole", [](ParamReader& r) { return r.whole("n") == 3; }, nullptr},
      {"whole written 2.0", [](ParamReader& r) { return r.whole("w") == 2; }, nullptr},
      {"whole saturates", [](ParamReader& r) { return r.whole("big") == INT64_MAX; }, nullptr},
      {"whole with a fraction", [](ParamReader& r) { return !r.whole("f"); },
       "invalid parameters for `f`: `f` must be a whole number, not `1.5`"},
      {"whole below its least", [](ParamReader& r) { return !r.whole("neg", 0); },
       "invalid parameters for `neg`: `neg` must be a whole number of at least 0, not `-2`"},
      {"whole out of its range", [](ParamReader& r) { return !r.whole("n", 0, 2); },
       "invalid parameters for `n`: `n` must be a whole number from 0 to 2, not `3`"},
      {"text", [](ParamReader& r) { return r.text("s") == "3"; }, nullptr},
      {"text of a bool", [](ParamReader& r) { return !r.text("b"); },
       "invalid parameters for `b`: `b` must be a text, not `true`"},
      {"choice", [](ParamReader& r) { return r.choice("s", {"1", "3"}) == "3"; }, nullptr},
      {"choice not listed", [](ParamReader& r) { return !r.choice("s", {"a", "b"}); },
       "invalid parameters for `s`: `s` must be one of a, b; not `\"3\"`"},
      {"long values are cut in messages", [](ParamReader& r) { return !r.number("long"); },
       "invalid parameters for `long`: `long` must be a number, not "
       "`\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xE2\x80\xA6`"},
      {"array of a text", [](ParamReader& r) { return r.array("s") == nullptr; },
       "invalid parameters for `s`: `s` must be an array, not `\"3\"`"},
  };
  for (const Case& c : cases) {
    // Each case needs its own reader, because a reader keeps its first refusal and would carry it
    // into later cases.
    ParamReader reader(p);
    EXPECT_TRUE(c.read(reader)) << c.what;
    if (c.error == nullptr) {
      // The text after << is evaluated only when the expectation fails, so error() is not
      // dereferenced while it is empty.
      EXPECT_FALSE(reader.error()) << c.what << ": " << reader.error()->text();
    } else {
      ASSERT_TRUE(reader.error()) << c.what;
      EXPECT_EQ(reader.error()->text(), c.error) << c.what;
    }
  }
  // The first refusal is the one kept; parameters that are not an object have no keys.
  ParamReader two(p);
  (void)two.text("n");
  (void)two.boolean("s");
  EXPECT_EQ(two.error()->text(), "invalid parameters for `n`: `n` must be a text, not `3`");
  const Json list = Json::array({true});
  ParamReader array(list);
  EXPECT_EQ(array.boolean("0"), std::nullopt);
  EXPECT_FALSE(array.error());
}

TEST(Params, SplitSheetPrefix) {
  struct Case {
    const char* text;
    std::optional<std::string> sheet;
    const char* rest;
  };
  // Without an exclamation mark there is no sheet at all and the text is returned whole. In a
  // quoted name a doubled apostrophe stands for one, so 'Q1 ''24' becomes Q1 '24. The split is
  // made once: in Sheet1!A1!x the second mark stays in the rest.
  const Case cases[] = {
      {"B2", std::nullopt, "B2"},
      {"'Q1 ''24'!B2", "Q1 '24", "B2"},
      {"Sheet1!A1!x", "Sheet1", "A1!x"},
      {"!A1", "", "A1"},
      {"''''!A1", "", "A1"},
  };
  for (const Case& c : cases) {
    const SheetPrefix s = split_sheet_prefix(c.text);
    EXPECT_EQ(s.sheet, c.sheet) << c.text;
    EXPECT_EQ(s.rest, c.rest) << c.text;
  }
}

TEST(Params, ResolveSheet) {
  Engine engine = three_sheets();
  struct Case {
    const char* params;
    std::optional<std::size_t> index;
    const char* error;
  };
  // The sheet parameter is looked at first, then the prefix of range, then that of cell, and last
  // the active sheet, index 1 here. Null moves on to the next source, but a value that is present
  // and unusable, such as -1, is refused even when range names a valid sheet. Indices count from
  // zero, so 3 is just past the end. An unknown prefix in cell is reported under `range`.
  const Case cases[] = {
      {R"({"sheet": "sheet2"})", 1, nullptr},
      {R"({"sheet": "SHEET1"})", 0, nullptr},
      {R"({"sheet": 1})", 1, nullptr},
      {R"({"sheet": 3})", std::nullopt, "invalid parameters for `sheet`: no such sheet"},
      {R"({"sheet": "Nope"})", std::nullopt, "invalid parameters for `sheet`: no sheet named `Nope`"},
      {R"({"sheet": -1, "range": "'My Sheet'!A1:B2"})", std::nullopt,
       "invalid parameters for `sheet`: `sheet` must be a sheet name or index, not `-1`"},
      {R"({"sheet": 1.5, "cell": "A1"})", std::nullopt,
       "invalid parameters for `sheet`: `sheet` must be a sheet name or index, not `1.5`"},
      {R"({"sheet": true})", std::nullopt,
       "invalid parameters for `sheet`: `sheet` must be a sheet name or index, not `true`"},
      {R"({"sheet": null, "cell": "sheet1!C3"})", 0, nullptr},
      {R"({"range": "'My Sheet'!A1:B2"})", 2, nullptr},
      {R"({"range": 5, "cell": "sheet1!C3"})", 0, nullptr},  // the range resolver refuses the number
      {R"({"cell": "Nowhere!A1"})", std::nullopt, "invalid parameters for `range`: no sheet named `Nowhere`"},
      {"{}", 1, nullptr},
      {"[]", 1, nullptr},
  };
  for (const Case& c : cases) {
    auto r = resolve_sheet_arg(engine, Json::parse(c.params));
    if (c.error != nullptr) {
      ASSERT_FALSE(r.ok()) << c.params;
      EXPECT_EQ(r.error().text(), c.error) << c.params;
    } else {
      ASSERT_TRUE(r.ok()) << c.params << ": " << r.error().text();
      EXPECT_EQ(*r, *c.index) << c.params;
    }
  }
  // Letters outside ASCII must match exactly.
  model::Workbook wb = *engine.books[0].model;
  wb.sheets.push_back(model::share_sheet(model::new_sheet("\xC3\x89t\xC3\xA9")));  // "Été"
  engine.books[0].model = std::make_shared<const model::Workbook>(std::move(wb));
  EXPECT_FALSE(resolve_sheet_arg(engine, Json{{"sheet", "\xC3\xA9t\xC3\xA9"}}).ok());
  // Only the ASCII T differs in case from the stored name, and ASCII letters are folded, so the
  // sheet added at index 3 is found. The line above fails because its first letter is the
  // lower-case accented form.
  EXPECT_EQ(*resolve_sheet_arg(engine, Json{{"sheet", "\xC3\x89T\xC3\xA9"}}), 3u);

  Engine none;
  EXPECT_EQ(resolve_sheet_arg(none, Json::object()).error().text(), "no workbook open");
}

TEST(Params, ResolveCell) {
  Engine engine = three_sheets();
  struct Case {
    const char* params;
    std::optional<core::CellRef> cell;
    const char* error;
  };
  // Success has two forms: a cell, or an empty optional when the parameter is null or absent. A
  // sheet prefix is accepted only if it names the active sheet, ignoring case; another existing
  // sheet and an unknown one give the same refusal. Blanks are not trimmed, so `B2 ` is invalid,
  // and a value that is not text is quoted as compact JSON.
  const Case cases[] = {
      {R"({"cell": "B2"})", core::CellRef{1, 1}, nullptr},
      {R"({"cell": "$B$2"})", core::CellRef{1, 1}, nullptr},
      {R"({"cell": "sheet2!B2"})", core::CellRef{1, 1}, nullptr},
      {R"({"cell": null})", std::nullopt, nullptr},
      {"{}", std::nullopt, nullptr},
      {R"({"cell": "B2 "})", std::nullopt, "invalid parameters for `cell`: invalid cell reference `B2 ` for `cell`"},
      {R"({"cell": "B2:C3"})", std::nullopt,
       "invalid parameters for `cell`: invalid cell reference `B2:C3` for `cell`"},
      {R"({"cell": 5})", std::nullopt, "invalid parameters for `cell`: invalid cell reference `5` for `cell`"},
      {R"({"cell": ["A1", {"x": [1]}]})", std::nullopt,
       "invalid parameters for `cell`: invalid cell reference `[\"A1\",{\"x\":[1]}]` for `cell`"},
      {R"({"cell": "Sheet1!B2"})", std::nullopt,
       "invalid parameters for `cell`: `Sheet1!B2` for `cell` names a sheet other than the one this command "
       "works on"},
      {R"({"cell": "Gone!B2"})", std::nullopt,
       "invalid parameters for `cell`: `Gone!B2` for `cell` names a sheet other than the one this command works on"},
  };
  for (const Case& c : cases) {
    auto r = resolve_cell_on_active_sheet(engine, Json::parse(c.params), "cell");
    if (c.error != nullptr) {
      ASSERT_FALSE(r.ok()) << c.params;
      EXPECT_EQ(r.error().text(), c.error) << c.params;
    } else {
      ASSERT_TRUE(r.ok()) << c.params << ": " << r.error().text();
      EXPECT_EQ(*r, c.cell) << c.params;
    }
  }
  // The key to read is the caller's choice. C4 is row 3, column 2 when counted from zero.
  EXPECT_EQ(*resolve_cell_arg(engine, Json{{"to", "C4"}}, "to", 0), (core::CellRef{3, 2}));
}

TEST(Params, ResolveRanges) {
  Engine engine = three_sheets();
  // B2:C3 is selected so that the last case, which has no parameters, has a recognisable range to
  // fall back to.
  engine.books[0].selection = {core::RangeRef{{1, 1}, {2, 2}}};
  using R = core::RangeRef;
  struct Case {
    const char* params;
    std::vector<R> ranges;
    const char* error;
  };
  // Whole columns run from row 0 to MAX_ROW and whole rows from column 0 to MAX_COL. Corners are
  // put in order, so C3:A1 becomes A1:C3, while the pieces of a list keep their order and their
  // duplicates. An empty piece refuses the whole list. A range of the wrong type is refused
  // without trying cell; null does go on to cell.
  const Case cases[] = {
      {R"({"range": "A1:B2, D4"})", {R{{0, 0}, {1, 1}}, R{{3, 3}, {3, 3}}}, nullptr},
      {R"({"range": "Sheet1!B:D"})", {R{{0, 1}, {core::MAX_ROW, 3}}}, nullptr},
      {R"({"range": "2:3,A1,A1"})", {R{{1, 0}, {2, core::MAX_COL}}, R{{0, 0}, {0, 0}}, R{{0, 0}, {0, 0}}}, nullptr},
      {R"({"range": "C3:A1"})", {R{{0, 0}, {2, 2}}}, nullptr},
      {R"({"cell": "E5"})", {R{{4, 4}, {4, 4}}}, nullptr},
      {R"({"range": null, "cell": "E5"})", {R{{4, 4}, {4, 4}}}, nullptr},
      {R"({"range": 3, "cell": "E5"})", {}, "invalid parameters for `range`: `range` must be A1 text, not `3`"},
      {R"({"cell": ["A1"]})", {}, "invalid parameters for `cell`: `cell` must be A1 text, not `[\"A1\"]`"},
      {R"({"range": "A1,,B2"})", {}, "invalid parameters for `range`: not a range: ``"},
      {R"({"range": "A1,"})", {}, "invalid parameters for `range`: not a range: ``"},
      {R"({"range": ""})", {}, "invalid parameters for `range`: not a range: ``"},
      {R"({"range": "A1,Q"})", {}, "invalid parameters for `range`: not a range: `Q`"},
      {"{}", {R{{1, 1}, {2, 2}}}, nullptr},
  };
  for (const Case& c : cases) {
    auto r = resolve_ranges_arg(engine, Json::parse(c.params));
    if (c.error != nullptr) {
      ASSERT_FALSE(r.ok()) << c.params;
      EXPECT_EQ(r.error().text(), c.error) << c.params;
    } else {
      ASSERT_TRUE(r.ok()) << c.params << ": " << r.error().text();
      EXPECT_EQ(*r, c.ranges) << c.params;
    }
  }
  Engine none;
  EXPECT_EQ(resolve_ranges_arg(none, Json::object()).error().text(), "no workbook open");
  // A1 text can be resolved without a book; only the fallback to the selection needs one.
  EXPECT_TRUE(resolve_ranges_arg(none, Json{{"range", "A1"}}).ok());
}

TEST(Params, AnchorMode) {
  using M = model::AnchorMode;
  struct Case {
    Json params;
    std::optional<M> mode;
  };
  // Spellings are matched without regard to case, and short forms work beside the full dialog
  // phrases. A mode that is not text is passed over in favour of anchorMode, whereas an unknown
  // word gives no mode.
  const Case cases[] = {
      {Json{{"mode", "Move but don't size with cells"}}, M::MoveOnly},
      {Json{{"mode", "TWO_CELL"}}, M::MoveAndSize},
      {Json{{"mode", "Move and size with cells"}}, M::MoveAndSize},
      {Json{{"anchorMode", "move-but-don't-size"}}, M::MoveOnly},
      {Json{{"mode", "Don't move or size with cells"}}, M::Absolute},
      {Json{{"mode", 3}, {"anchorMode", "absolute"}}, M::Absolute},
      {Json{{"mode", "sideways"}}, std::nullopt},
      {Json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_anchor_mode_param(c.params), c.mode) << c.params.dump();
}

TEST(Params, InputTextFromJson) {
  struct Case {
    Json value;
    const char* text;
  };
  // Booleans take the upper-case spelling used in cells, null becomes empty text, and a text loses
  // its JSON quotes. Arrays and objects are written as compact JSON.
  const Case cases[] = {
      {Json(nullptr), ""}, {Json(true), "TRUE"}, {Json(false), "FALSE"}, {Json(3), "3"},
      {Json(1.5), "1.5"},  {Json("x y"), "x y"}, {Json::array({1, 2}), "[1,2]"},
      {Json{{"a", 1}}, "{\"a\":1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(input_text_from_json(c.value), c.text) << c.value.dump();
}

TEST(Params, SpanPredicates) {
  EXPECT_TRUE(group_contains_span({2, 5}, 2, 5));
  EXPECT_TRUE(group_contains_span({2, 5}, 3, 4));
  // Both ends must lie inside the group: 4 does, but 1 comes before its start at 2.
  EXPECT_FALSE(group_contains_span({2, 5}, 1, 4));
  EXPECT_TRUE(summary_line_in_span({2, 5}, 6, 6));
  EXPECT_FALSE(summary_line_in_span({2, 5}, 2, 5));
  EXPECT_TRUE(summary_line_in_span({2, UINT32_MAX}, 0, UINT32_MAX));  // saturates instead of wrapping to 0
  // Complements the line above: had the end wrapped round to 0, it would fall inside 0 to 10 and
  // this would be true.
  EXPECT_FALSE(summary_line_in_span({2, UINT32_MAX}, 0, 10));
}

TEST(Params, RenameTableInExpr) {
  model::Workbook wb = model::new_workbook();
  // A defined name that is spelled like a table, used by the last case below.
  wb.names.push_back(model::DefinedName{"Taken", std::nullopt, "1", "", false});
  auto rename = [&](const char* text, const char* old_name, const char* new_name) {
    auto tree = formula::parse_formula(text);
    // ASSERT_TRUE would not compile here, since it returns without a value and this lambda has to
    // return a string.
    EXPECT_TRUE(tree.ok()) << text;
    // The rename handles one node at a time; rewrite_expr applies it throughout the tree, and the
    // result is printed back as text for comparison.
    const formula::ExprPtr out = formula::rewrite_expr(*tree, [&](const formula::ExprPtr& node) {
      return rename_table_in_expr(node, old_name, new_name, wb, 0);
    });
    return formula::print_formula_a1(*out);
  };
  // The old name is matched ignoring case, both in a structured reference and where it stands
  // alone, and each match takes the new spelling.
  EXPECT_EQ(rename("SUM(sales[Amount])+ROWS(Sales)", "SALES", "Revenue"), "SUM(Revenue[Amount])+ROWS(Revenue)");
  EXPECT_EQ(rename("SUM(Other[Amount])", "Sales", "Revenue"), "SUM(Other[Amount])");
  EXPECT_EQ(rename("ROWS(Taken)", "Taken", "Fresh"), "ROWS(Taken)");  // a defined name keeps its spelling
}

// A parameter's text is quoted into a message or an answer: a string that is not UTF-8 (a script's
// broken text) is written with replacement characters rather than stopping the writer.
TEST(Params, CompactTextRepairsStringsThatAreNotUtf8) {
  // 0xFF cannot occur in UTF-8, and 0xC3 announces a second byte that does not follow. Each one
  // becomes U+FFFD, in a key as well as in a value.
  const Json value = {{"k\xFF", "a\xC3"}, {"n", 1}};
  EXPECT_EQ(compact_json_text(value), "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD\",\"n\":1}");
}

}  // namespace
}  // namespace quorvel::engine
