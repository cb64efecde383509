// FILTER, SORT, SORTBY, UNIQUE, SEQUENCE, RANDARRAY and the stacking and reshaping functions, and
// the shared routines they rest on.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "functions/dynamic_routines.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Checks the functions that filter, sort, generate, stack and reshape arrays, and the row routines
// beneath them. row_key, compare_keys and rows_to_array are called directly first, since they
// settle which rows count as equal, how they are ordered and how short rows are filled. The
// function tests then compare shown results by way of run. One test instead builds random columns
// and checks SORT against its own route for several keys, and UNIQUE against an expected list made
// with row_key. The last test checks the registry rows.
TEST(DynamicRoutines, RowKeys) {
  const auto key = [](Value v) { return row_key(std::span<const Value>(&v, 1)); };
  // Numbers are keyed by their exact value, so two neighbouring doubles stay apart although they
  // would look alike when rounded.
  EXPECT_NE(key(Value::number(0.1 + 0.2)), key(Value::number(0.3)));
  EXPECT_EQ(key(Value::number(-0.0)), key(Value::number(0.0)));
  EXPECT_EQ(key(core::text_value("Apple")), key(core::text_value("APPLE")));
  // The key carries the type as well as the content: a number, a text of the same digits, a blank
  // and an empty text must not merge.
  EXPECT_NE(key(Value::number(1)), key(core::text_value("1")));
  EXPECT_NE(key(Value()), key(core::text_value("")));
  // The key is the letter n, the bits of the double 1.0 read as a whole number, and a closing byte
  // 1.
  EXPECT_EQ(key(Value::number(1)), "n4607182418800017408\x01");
}

TEST(DynamicRoutines, CompareKeysPutsBlanksLast) {
  std::vector<Value> values = {Value::number(2), Value(), core::text_value("a"), Value::boolean(true),
                               Value::error(ErrorKind::NA)};
  // One direction for each key: -1 descending, 1 ascending.
  const int down[] = {-1};
  std::stable_sort(values.begin(), values.end(), [&](const Value& a, const Value& b) {
    return compare_keys(std::span<const Value>(&a, 1), std::span<const Value>(&b, 1), down) < 0;
  });
  // Descending turns round the order number, text, logical, error, but a blank stays last in both
  // directions.
  EXPECT_EQ(show(arr(1, 5, values)), "{#N/A,TRUE,\"a\",2,<empty>}");
  const Value e1 = Value::error(ErrorKind::NA);
  const Value e2 = Value::error(ErrorKind::Div0);
  const int up[] = {1};
  // Different errors compare as equal, so a stable sort leaves them in the order they came.
  EXPECT_EQ(compare_keys(std::span<const Value>(&e1, 1), std::span<const Value>(&e2, 1), up), 0);
  const std::vector<std::vector<Value>> rows = {{Value::number(1), Value::number(2)}, {Value::number(3)}};
  // The widest row sets the width, and the second argument fills the places that shorter rows
  // lack.
  auto r = rows_to_array(rows, Value::error(ErrorKind::NA));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(show(*r), "{1,2;3,#N/A}");
}

TEST(DynamicFilter, RowsColumnsAndFallback) {
  // A one-column include picks rows and a one-row include picks columns; a 2 x 2 include fits
  // neither. Numbers serve as flags, with 0 dropping the row, but text does not. An error inside
  // the array is carried along as a cell, while a single error as the whole array is returned. An
  // if_empty that refers to an empty cell still counts as given, so the result is empty and not
  // #CALC!.
  run("FILTER", {
                    {"rows", {"{1;2;3}", "{TRUE;FALSE;TRUE}"}, "{1;3}"},
                    {"none left", {"{1;2;3}", "{FALSE;FALSE;FALSE}"}, "#CALC!"},
                    {"if_empty text", {"{1;2;3}", "{FALSE;FALSE;FALSE}", "\"none\""}, "\"none\""},
                    {"if_empty blank cell", {"{1;2;3}", "{FALSE;FALSE;FALSE}", "@"}, "<empty>"},
                    {"columns", {"{1,2,3}", "{TRUE,FALSE,TRUE}"}, "{1,3}"},
                    {"2x2 include", {"{1,2;3,4}", "{TRUE,FALSE;TRUE,TRUE}"}, "#VALUE!"},
                    {"text flag", {"{1;2}", "{\"x\";TRUE}"}, "#VALUE!"},
                    {"numbers as flags", {"{1,\"a\";2,\"b\"}", "{0;5}"}, "{2,\"b\"}"},
                    {"error in array", {"#REF!", "{TRUE}"}, "#REF!"},
                    {"errors carried", {"{#N/A;2}", "{TRUE;TRUE}"}, "{#N/A;2}"},
                });
}

TEST(DynamicSort, SortAndSortby) {
  // Numbers come before text and text before logicals, with case ignored. The order is truncated,
  // so 1.7 is 1, and must then be 1 or -1. One order serves several keys: with keys {2,1} and -1,
  // column 2 decides first and runs 3, 2, 1, 0. Any other mismatch between orders and keys, such
  // as three for two, is refused. Equal keys keep their input order, so x stays before z.
  run("SORT", {
                  {"SORT(5)", {"5"}, "{5}"},
                  {"ascending", {"{3;1;2}"}, "{1;2;3}"},
                  {"descending", {"{3;1;2}", "1", "-1"}, "{3;2;1}"},
                  {"index 0", {"{3;1;2}", "0"}, "#VALUE!"},
                  {"index past the columns", {"{3;1;2}", "2"}, "#VALUE!"},
                  {"order 2", {"{3;1;2}", "1", "2"}, "#VALUE!"},
                  {"order 1.7 counts as 1", {"{3;1;2}", "1", "1.7"}, "{1;2;3}"},
                  {"mixed types", {"{\"b\";1;TRUE;\"A\"}"}, "{1;\"A\";\"b\";TRUE}"},
                  {"blanks last descending", {"{1;;3}", "1", "-1"}, "{3;1;<empty>}"},
                  {"two keys one order", {"{1,1;2,2;1,3;2,0}", "{2,1}", "-1"}, "{1,3;2,2;1,1;2,0}"},
                  {"three orders two keys", {"{1,1;2,2}", "{1,2}", "{1,-1,1}"}, "#VALUE!"},
                  {"stable", {"{1,\"x\";0,\"y\";1,\"z\"}"}, "{0,\"y\";1,\"x\";1,\"z\"}"},
                  {"by column", {"{3,1,2}", "1", "1", "TRUE"}, "{1,2,3}"},
                  {"index omitted", {"{2;1}", "_", "-1"}, "{2;1}"},
              });
  // The keys are not part of the result and must match the array in length. With two keys, the
  // rows with 0 in the first come first, and the second puts 4 before 2 and 3 before 1.
  run("SORTBY", {
                    {"by a column", {"{10;20;30}", "{2;3;1}"}, "{30;10;20}"},
                    {"row count differs", {"{10;20;30}", "{2;3}"}, "#VALUE!"},
                    {"TRUE counts as 1", {"{10;20;30}", "{2;3;1}", "TRUE"}, "{30;10;20}"},
                    {"descending", {"{10;20;30}", "{2;3;1}", "-1"}, "{20;10;30}"},
                    {"order 0", {"{10;20;30}", "{2;3;1}", "0"}, "#VALUE!"},
                    {"two keys", {"{1;2;3;4}", "{1;0;1;0}", "1", "{4;3;2;1}", "1"}, "{4;2;3;1}"},
                    {"columns", {"{1,2,3}", "{3,1,2}"}, "{2,3,1}"},
                });
}

// One column of numbers only and one of texts only take their own ways through SORT and UNIQUE;
// they must give what the general way gives: SORT by several keys, first rows by row_key.
TEST(DynamicSort, ColumnsOfOneKindMatchTheGeneralOrder) {
  // A fixed seed makes each run draw the same cells. The state runs on through the cases, so
  // adding or reordering a case changes the data of those after it.
  std::uint64_t x = 0x2545F4914F6CDD1Dull;
  auto next = [&](std::uint64_t n) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    return x % n;
  };
  // Both zeros are listed because they sort as equal yet can be told apart by sign.
  const double numbers[] = {0.0, -0.0, 1, -1, 0.1 + 0.2, 0.3, 1e308, -1e308, 2.5, -2.5, 1e-300, 7};
  // The texts include pairs that differ only in case, also outside ASCII, long ones that differ
  // only in the last character, an empty one, and one ending in the byte that closes a row key.
  const char* const texts[] = {"item 1", "ITEM 1", "item 10", "item 100000001", "item 100000002", "item",
                               "Item 2", "",       "item 1\x01", "zeta",        "\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89"};
  struct Case {
    const char* name;
    bool text;
    std::size_t rows;
    // Must be at least 1, as next divides by it, and at most the 12 entries of each list.
    std::uint64_t kinds;  // the first kinds of the list above; the first seven texts all start "item"
  };
  const Case cases[] = {{"numbers", false, 300, 12}, {"one number", false, 1, 12}, {"texts", true, 300, 12},
                        {"texts sharing a prefix", true, 300, 7}, {"one text", true, 1, 12}};
  TestContext ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Value> cells;
    for (std::size_t i = 0; i < c.rows; ++i) {
      const std::size_t k = std::size_t(next(c.kinds));
      cells.push_back(c.text ? core::text_value(texts[k]) : Value::number(numbers[k]));
    }
    // Sorting by the same column twice goes the general way.
    for (const int direction : {1, -1}) {
      auto sort = [&](Value indices) {
        return call_function(*find_function("SORT"),
                             std::vector<EvalArg>{lit(arr(cells.size(), 1, cells)), lit(std::move(indices)),
                                                  lit(Value::number(direction))},
                             ctx);
      };
      const Value got = sort(Value::number(1));
      // The index list {1;1} repeats the key, which can never break a tie left by the first, so
      // the order must be the same as for index 1.
      const Value general = sort(arr(2, 1, {Value::number(1), Value::number(1)}));
      ASSERT_TRUE(got.is_array());
      ASSERT_TRUE(general.is_array());
      const std::vector<Value>& sorted = general.as_array().data;
      ASSERT_EQ(got.as_array().data.size(), sorted.size());
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        // The very cells, -0 kept apart from +0.
        ASSERT_EQ(got.as_array().data[i], sorted[i]) << i;
        // The doubles 0.0 and -0.0 compare equal, so the sign needs its own check; it also shows
        // that equal cells kept their input order.
        if (sorted[i].is_number()) {
          ASSERT_EQ(std::signbit(got.as_array().data[i].as_number()), std::signbit(sorted[i].as_number())) << i;
        }
      }
    }
    for (const bool once : {false, true}) {
      // All keys are counted before any is picked, because the exactly-once form must know about
      // repeats further down the column.
      std::map<std::string, int> counts;
      for (const Value& v : cells) ++counts[row_key(std::span<const Value>(&v, 1))];
      std::set<std::string> taken;
      std::vector<Value> expected;
      for (const Value& v : cells) {
        const std::string key = row_key(std::span<const Value>(&v, 1));
        // Without once, the first cell of each key is kept, in input order. With once, a key that
        // occurs twice or more is dropped altogether.
        if ((once && counts[key] > 1) || !taken.insert(key).second) continue;
        expected.push_back(v);
      }
      const Value got = call_function(*find_function("UNIQUE"),
                                      std::vector<EvalArg>{lit(arr(cells.size(), 1, cells)), lit(Value::boolean(false)),
                                                           lit(Value::boolean(once))},
                                      ctx);
      // With once set, the column may hold no key that occurs a single time, and UNIQUE then gives
      // #CALC! instead of an array without cells.
      if (expected.empty()) {
        EXPECT_EQ(show(got), "#CALC!");
        continue;
      }
      ASSERT_TRUE(got.is_array());
      ASSERT_EQ(got.as_array().data.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got.as_array().data[i], expected[i]) << i;
    }
  }
}

TEST(DynamicUnique, RowsColumnsAndOnce) {
  // The first spelling met is the one kept. The second argument compares columns instead of rows,
  // and rows are equal only if all their cells match.
  run("UNIQUE", {
                    {"case ignored", {"{\"a\";\"A\";\"b\"}"}, "{\"a\";\"b\"}"},
                    {"exactly once", {"{\"a\";\"A\";\"b\"}", "FALSE", "TRUE"}, "{\"b\"}"},
                    {"none exactly once", {"{1;1}", "_", "TRUE"}, "#CALC!"},
                    {"by column", {"{1,1,2}", "TRUE"}, "{1,2}"},
                    {"number and text differ", {"{1;\"1\";1}"}, "{1;\"1\"}"},
                    {"whole rows", {"{1,2;1,3;1,2}"}, "{1,2;1,3}"},
                });
}

TEST(DynamicGenerate, Sequence) {
  // Sizes are truncated before they are judged, so 0.5 is 0 and gives #CALC!, while a negative
  // size is #VALUE!. Sizes above 1048576 rows or 16384 columns are refused, and so are 10000 x
  // 1001 = 10010000 cells. A value that overflows spoils only its own cell: 1E308 stands and the
  // next is #NUM!.
  run("SEQUENCE", {
                      {"2x3", {"2", "3"}, "{1,2,3;4,5,6}"},
                      {"down by 5", {"3", "1", "10", "-5"}, "{10;5;0}"},
                      {"fractions", {"1", "3", "0.5", "0.25"}, "{0.5,0.75,1}"},
                      {"zero", {"0"}, "#CALC!"},
                      {"0.5", {"0.5"}, "#CALC!"},
                      {"negative", {"-1"}, "#VALUE!"},
                      {"too many rows", {"1048577"}, "#NUM!"},
                      {"too many columns", {"1", "16385"}, "#NUM!"},
                      {"too many cells", {"10000", "1001"}, "#NUM!"},
                      {"overflow cell", {"1", "2", "1E308", "1E308"}, "{1E+308,#NUM!}"},
                      {"text size", {"\"2\""}, "{1;2}"},
                      {"error", {"#N/A"}, "#N/A"},
                  });
  // The largest row count allowed, one below the size refused above.
  EXPECT_EQ(call_text("SEQUENCE", {"1048576"}).as_array().rows, 1048576u);
}

TEST(DynamicGenerate, Randarray) {
  // The test context's draw is 0.25, as the call without arguments shows. Between 10 and 20 that
  // gives 10 + 0.25 * 10 = 12.5; for whole numbers 1 to 6 it gives 1 + floor(0.25 * 6) = 2. From
  // 1.2 to 1.8 there is no whole number to draw.
  run("RANDARRAY", {
                       {"min above max", {"2", "2", "5", "1"}, "#VALUE!"},
                       {"no whole number between", {"1", "1", "1.2", "1.8", "TRUE"}, "#VALUE!"},
                       {"one cell", {}, "{0.25}"},
                       {"scaled", {"1", "2", "10", "20"}, "{12.5,12.5}"},
                       {"whole", {"1", "1", "1", "6", "TRUE"}, "{2}"},
                   });
}

TEST(DynamicReshape, Stacking) {
  // Narrower arrays are padded with #N/A. The size check covers the stacked result: 1001 rows of
  // 10000 columns are 10010000 cells, the count that SEQUENCE refuses too.
  run("VSTACK", {
                    {"padded", {"{1,2}", "{3}"}, "{1,2;3,#N/A}"},
                    {"error argument", {"#N/A", "1"}, "#N/A"},
                    {"running total", {"SEQUENCE(1000,10000)", "SEQUENCE(1,1)"}, "#NUM!"},
                });
  run("HSTACK", {{"padded", {"{1;2}", "{3}"}, "{1,3;2,#N/A}"}, {"scalars", {"1", "\"a\""}, "{1,\"a\"}"}});
  // The text @{;;} makes three empty cells; ignore 1 skips blanks, so nothing is left and the
  // result is #CALC!.
  run("TOCOL", {
                   {"rows", {"{1,2;3,4}"}, "{1;2;3;4}"},
                   {"by column", {"{1,2;3,4}", "_", "TRUE"}, "{1;3;2;4}"},
                   {"blanks only", {"@{;;}", "1"}, "#CALC!"},
                   {"ignore 4", {"{1}", "4"}, "#VALUE!"},
                   {"ignore -1", {"{1}", "-1"}, "#VALUE!"},
               });
  run("TOROW", {{"errors skipped", {"{1,#DIV/0!,3}", "2"}, "{1,3}"}});
  // Only the last row is padded, and a count past the length gives one row as long as the input,
  // without padding.
  run("WRAPROWS", {
                      {"padded", {"{1,2,3,4,5}", "2"}, "{1,2;3,4;5,#N/A}"},
                      {"pad 0", {"{1,2,3,4,5}", "2", "0"}, "{1,2;3,4;5,0}"},
                      {"count past length", {"{1,2,3}", "10"}, "{1,2,3}"},
                      {"count 0", {"{1,2,3}", "0"}, "#NUM!"},
                      {"not a vector", {"{1,2;3,4}", "2"}, "#VALUE!"},
                  });
  // The wrap count is the height of a column here, so the cells run down: 1, 2, then 3, 4, then 5
  // and the pad.
  run("WRAPCOLS", {{"padded", {"{1,2,3,4,5}", "2"}, "{1,3,5;2,4,#N/A}"}});
}

TEST(DynamicReshape, Cutting) {
  // A negative count takes from the end. A count past the end is clipped to the array, but one as
  // large as 1E16 is refused.
  run("TAKE", {
                  {"first two", {"{1;2;3}", "2"}, "{1;2}"},
                  {"last two", {"{1;2;3}", "-2"}, "{2;3}"},
                  {"zero", {"{1;2;3}", "0"}, "#CALC!"},
                  {"past the end", {"{1;2;3}", "10"}, "{1;2;3}"},
                  {"huge", {"{1;2;3}", "1E16"}, "#NUM!"},
              });
  // Dropping all rows leaves no cells and gives #CALC!. An omitted row count drops no rows, so the
  // 1 after it acts on columns alone.
  run("DROP", {{"all", {"{1;2;3}", "3"}, "#CALC!"}, {"first column", {"{1,2;3,4}", "_", "1"}, "{2;4}"},
               {"last row", {"{1,2;3,4}", "-1"}, "{1,2}"}});
  // Positions are taken in the order given, across all arguments, and may repeat; -1 is the last
  // row. Unlike the counts of TAKE, a position past the end is an error.
  run("CHOOSEROWS", {
                        {"positions", {"{1;2;3}", "{3,1}", "-1"}, "{3;1;3}"},
                        {"zero", {"{1;2;3}", "0"}, "#VALUE!"},
                        {"past the end", {"{1;2;3}", "4"}, "#VALUE!"},
                    });
  run("CHOOSECOLS", {{"last column", {"{1,2;3,4}", "-1"}, "{2;4}"}});
  // EXPAND only grows: a size below the array's own is refused, and an omitted one keeps the
  // present size.
  run("EXPAND", {
                    {"grown", {"{1,2}", "2", "3"}, "{1,2,#N/A;#N/A,#N/A,#N/A}"},
                    {"smaller", {"{1,2}", "1", "1"}, "#VALUE!"},
                    {"too many rows", {"1", "1048577"}, "#NUM!"},
                    {"pad 0", {"{1,2}", "2", "_", "0"}, "{1,2;0,0}"},
                });
}

TEST(DynamicTable, RowsAndFlags) {
  const auto rows = dynamic_functions();
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows.front().name, "FILTER");
  EXPECT_EQ(rows.back().name, "PIVOTBY");
  for (const FunctionEntry& f : rows) {
    // Each row holds a single argument kind, AsIs, whatever number of arguments the function
    // takes.
    EXPECT_EQ(f.arg_kinds.size(), 1u) << f.name;
    EXPECT_EQ(f.arg_kinds[0], ArgKind::AsIs) << f.name;
    // Comparing the two conditions checks both ways: RANDARRAY must be volatile and no other row
    // may be.
    EXPECT_EQ((f.flags & FN_VOLATILE) != 0, f.name == "RANDARRAY") << f.name;
    const bool math = f.name == "SEQUENCE" || f.name == "RANDARRAY";
    EXPECT_EQ(f.category, math ? FunctionCategory::MathTrig : FunctionCategory::Lookup) << f.name;
  }
}

}  // namespace
}  // namespace quorvel::functions
