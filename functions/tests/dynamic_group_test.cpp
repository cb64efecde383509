// GROUPBY and PIVOTBY: the function argument, the aggregations, headers, totals, sorting and filters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/dynamic_routines.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// A SUBTOTAL-style number or a function name goes in, and an AggregateFn or an error comes out;
// numbers, text, logicals, empties and errors each take their own path.
TEST(DynamicGroup, AggregationCode) {
  // Folds both outcomes into one int, so one EXPECT_EQ can check either. The extra -1 keeps an
  // error whose code is 0 from reading as function 0.
  const auto code = [](Value v) -> int {
    auto r = aggregation_code(v);
    return r ? int(*r) : -1 - int(core::error_code(r.error()));
  };
  const int sum = int(AggregateFn::Sum);
  EXPECT_EQ(code(Value::number(9)), sum);
  EXPECT_EQ(code(Value::number(109)), sum);
  // Names match after trimming, without regard to case and with an _xlfn. prefix dropped.
  EXPECT_EQ(code(core::text_value(" Sum ")), sum);
  EXPECT_EQ(code(core::text_value("_xlfn.SUM")), sum);
  EXPECT_EQ(code(core::text_value("SUM")), sum);
  EXPECT_EQ(code(core::text_value("stdev.s")), int(AggregateFn::StDev));
  EXPECT_EQ(code(Value::number(12)), int(AggregateFn::Median));
  const int value_error = -1 - core::error_code(ErrorKind::Value);
  // 109 is accepted as 9, but 112 is not accepted as 12, so the mapping is no plain remainder by
  // 100.
  EXPECT_EQ(code(Value::number(112)), value_error);
  EXPECT_EQ(code(Value::number(0)), value_error);
  EXPECT_EQ(code(core::text_value("TOTAL")), value_error);
  // A logical is refused instead of being read as the number 1.
  EXPECT_EQ(code(Value::boolean(true)), value_error);
  EXPECT_EQ(code(Value()), value_error);
  // An error argument comes back as itself, not turned into #VALUE!.
  EXPECT_EQ(code(Value::error(ErrorKind::NA)), -1 - core::error_code(ErrorKind::NA));
}

TEST(DynamicGroup, Aggregations) {
  const Value t = core::text_value("x");
  const Value one = Value::number(1);
  const Value na = Value::error(ErrorKind::NA);
  // The cells are passed as pointers, so the values above must outlive the call.
  const auto agg = [](AggregateFn fn, std::vector<const Value*> cells) { return show(aggregate_group(fn, cells)); };
  // Text is skipped, which leaves no numbers: the average divides by a count of 0, Max falls back
  // to 0 and Median has nothing to pick.
  EXPECT_EQ(agg(AggregateFn::Average, {&t, &t}), "#DIV/0!");
  EXPECT_EQ(agg(AggregateFn::Max, {&t}), "0");
  EXPECT_EQ(agg(AggregateFn::Median, {&t}), "#NUM!");
  EXPECT_EQ(agg(AggregateFn::CountA, {&t, &t}), "2");
  // Count passes over the error cell, while Sum returns it as the result.
  EXPECT_EQ(agg(AggregateFn::Count, {&one, &na}), "1");
  EXPECT_EQ(agg(AggregateFn::Sum, {&one, &na}), "#N/A");
  // One number leaves the sample form dividing by n - 1 = 0; the population form divides by n = 1
  // and gives 0.
  EXPECT_EQ(agg(AggregateFn::StDev, {&one}), "#DIV/0!");
  EXPECT_EQ(agg(AggregateFn::StDevP, {&one}), "0");
}

// Arguments run: row fields, values, function, header mode, total position, sort column, filter,
// relationship. "_" marks one left out.
TEST(DynamicGroup, Groupby) {
  // In the first case b collects 1 + 3 = 4 and a gets 2, and a comes first because groups sort
  // ascending by default. A negative sort number means descending, and 3 lies past the two output
  // columns, so the default order stays. With header mode 0 the "k" row becomes data, and its text
  // value sums to 0. When the filter drops all rows, a total row still gives 0, but without one
  // nothing is left and the result is #CALC!.
  run("GROUPBY", {
                     {"sum", {"{\"b\";\"a\";\"b\"}", "{1;2;3}", "\"SUM\""}, "{\"a\",2;\"b\",4;\"Total\",6}"},
                     {"total first", {"{\"b\";\"a\";\"b\"}", "{1;2;3}", "9", "_", "-1"}, "{\"Total\",6;\"a\",2;\"b\",4}"},
                     {"no total", {"{\"b\";\"a\";\"b\"}", "{1;2;3}", "9", "_", "0"}, "{\"a\",2;\"b\",4}"},
                     {"descending", {"{\"b\";\"a\";\"b\"}", "{1;2;3}", "9", "_", "_", "-1"},
                      "{\"b\",4;\"a\",2;\"Total\",6}"},
                     {"by the sum", {"{\"b\";\"a\";\"b\"}", "{1;2;3}", "9", "_", "_", "-2"},
                      "{\"b\",4;\"a\",2;\"Total\",6}"},
                     {"beyond the columns", {"{\"b\";\"a\";\"b\"}", "{1;2;3}", "9", "_", "_", "3"},
                      "{\"a\",2;\"b\",4;\"Total\",6}"},
                     {"header detected", {"{\"k\";\"b\";\"a\"}", "{\"v\";1;2}", "9"},
                      "{\"k\",\"v\";\"a\",2;\"b\",1;\"Total\",3}"},
                     {"no header row", {"{\"k\";\"b\";\"a\"}", "{\"v\";1;2}", "9", "0"},
                      "{\"a\",2;\"b\",1;\"k\",0;\"Total\",3}"},
                     {"generated labels", {"{\"b\";\"a\"}", "{1;2}", "9", "2"},
                      "{\"Field 1\",\"Value 1\";\"a\",2;\"b\",1;\"Total\",3}"},
                     {"two value columns", {"{\"b\";\"a\";\"b\"}", "{1,1;2,#N/A;3,\"x\"}", "\"COUNT\""},
                      "{\"a\",1,0;\"b\",2,1;\"Total\",3,1}"},
                     {"filter all out, no total", {"{\"b\";\"a\"}", "{1;2}", "9", "_", "0", "_", "{FALSE;FALSE}"},
                      "#CALC!"},
                     {"filter all out", {"{\"b\";\"a\"}", "{1;2}", "9", "_", "1", "_", "{FALSE;FALSE}"},
                      "{\"Total\",0}"},
                     {"filter text", {"{\"b\";\"a\"}", "{1;2}", "9", "_", "_", "_", "{TRUE;\"\"}"}, "#VALUE!"},
                     {"shape", {"{\"b\";\"a\"}", "{1;2;3}", "9"}, "#VALUE!"},
                     {"header mode 4", {"{\"b\";\"a\"}", "{1;2}", "9", "4"}, "#VALUE!"},
                     {"function 112", {"{\"b\";\"a\"}", "{1;2}", "112"}, "#VALUE!"},
                     {"relationship ignored", {"{\"b\";\"a\"}", "{1;2}", "9", "_", "0", "_", "_", "#N/A"},
                      "{\"a\",2;\"b\",1}"},
                 });
}

// After the row fields, column fields, values and function come header mode, row total, row sort
// and column total; each total is switched on its own.
TEST(DynamicGroup, Pivotby) {
  // In the first case r2 never meets y, so that cell stays empty instead of showing 0. The totals
  // add 1 + 3 = 4 down x and 1 + 2 = 3 across r1. With two value columns a second heading row
  // appears, and "x" is repeated above each of them.
  run("PIVOTBY", {
                     {"one value column", {"{\"r1\";\"r1\";\"r2\"}", "{\"x\";\"y\";\"x\"}", "{1;2;3}", "\"SUM\""},
                      "{<empty>,\"x\",\"y\",\"Total\";\"r1\",1,2,3;\"r2\",3,<empty>,3;\"Total\",4,2,6}"},
                     {"no totals", {"{\"r1\";\"r1\";\"r2\"}", "{\"x\";\"y\";\"x\"}", "{1;2;3}", "9", "_", "0", "_", "0"},
                      "{<empty>,\"x\",\"y\";\"r1\",1,2;\"r2\",3,<empty>}"},
                     {"total column first", {"{\"r1\";\"r2\"}", "{\"x\";\"y\"}", "{1;2}", "9", "_", "0", "_", "-1"},
                      "{<empty>,\"Total\",\"x\",\"y\";\"r1\",1,1,<empty>;\"r2\",2,<empty>,2}"},
                     {"two value columns", {"{\"r1\";\"r2\"}", "{\"x\";\"x\"}", "{1,10;2,20}", "9", "_", "0", "_", "0"},
                      "{<empty>,\"x\",\"x\";<empty>,\"Value 1\",\"Value 2\";\"r1\",1,10;\"r2\",2,20}"},
                     {"shape", {"{\"r1\";\"r1\";\"r2\"}", "{\"x\";\"y\";\"x\"}", "{1;2;3;4}", "9"}, "#VALUE!"},
                 });
}

}  // namespace
}  // namespace quorvel::functions
