// The registry's name lookup and the call dispatcher's count checks and element-wise application.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "functions/args.hpp"
#include "functions/registry.hpp"
#include "functions/tests/base_test_values.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// ---- name lookup ---------------------------------------------------------------------------------

TEST(NormalizeFunctionName, TrimsUpperCasesAndStripsPrefixes) {
  struct Case {
    const char* written;
    const char* normal;
  };
  // Outer blanks go first, Unicode ones included, then leading _XLFN. and _XLWS. prefixes in
  // either order, repeated or not, and in any case. The dot belongs to the prefix, so _XLFNSUM is
  // left alone, and a prefix at the end, as in SUM_XLFN., is not touched. A name made of prefixes
  // alone ends up empty.
  const Case cases[] = {
      {"sum", "SUM"},
      {" Sum ", "SUM"},
      {"\u00a0\tsum\u3000", "SUM"},
      {"_xlfn.SUM", "SUM"},
      {"_XLFN._XLWS.SUM", "SUM"},
      {"_XLWS._XLFN.SUM", "SUM"},
      {"_xlfn._xlfn._xlws.sum", "SUM"},
      {"_xlfn.forecast.ets", "FORECAST.ETS"},
      {"_XLFN.", ""},
      {"_XLFN._XLWS.", ""},
      {"_XLFNSUM", "_XLFNSUM"},
      {"SUM_XLFN.", "SUM_XLFN."},
      {" _xlfn. sum", " SUM"},  // the prefix goes before the inner blank is seen
      {"s\u00fcmme", "S\u00fcMME"},  // only ASCII letters change case
      {"", ""},
  };
  for (const Case& c : cases) {
    // The quotes make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(normalize_function_name(c.written), c.normal) << '"' << c.written << '"';
  }
}

Value return_one(std::span<const EvalArg>, CallContext&) { return num(1); }
Value return_two(std::span<const EvalArg>, CallContext&) { return num(2); }

TEST(JoinFunctionTables, KeepsTableOrderAndTheFirstOfARepeatedName) {
  std::vector<FunctionEntry> first{{"ALPHA", {}, "ALPHA()", "", 0, 0, return_one},
                                  {"TWICE", {}, "TWICE()", "", 0, 0, return_one}};
  std::vector<FunctionEntry> second{{"TWICE", {}, "TWICE()", "", 0, 0, return_two},
                                   {"OMEGA", {}, "OMEGA()", "", 0, 0, return_two}};
  // The empty middle table adds nothing, so the entries are ALPHA, TWICE, TWICE, OMEGA.
  FunctionRegistry registry = join_function_tables({first, {}, second});
  ASSERT_EQ(registry.entries.size(), 4u);
  EXPECT_EQ(registry.entries[0].name, "ALPHA");
  EXPECT_EQ(registry.entries[3].name, "OMEGA");
  // Four entries but three names: the second TWICE stays in the list without being reachable
  // through the index.
  EXPECT_EQ(registry.index.size(), 3u);
  const FunctionEntry* twice = registry.find("TWICE");
  ASSERT_NE(twice, nullptr);
  // find points into registry.entries, so its result is usable only while the registry lives and
  // the entries do not move. Position 1 is the TWICE of the first table; the later one sits at 2.
  EXPECT_EQ(twice, &registry.entries[1]);
  EXPECT_EQ(registry.find("twice"), nullptr);  // the index is exact; normalising is the caller's
  EXPECT_EQ(registry.find("BETA"), nullptr);
}

TEST(FindFunction, FindsWrittenFormsOfTheSameName) {
  // Ends the whole test, not just this check, since the comparisons below need SUM to exist.
  if (find_function("SUM") == nullptr) GTEST_SKIP() << "SUM is not in the math table yet";
  const FunctionEntry* sum = find_function("SUM");
  for (const char* written : {"sum", " Sum ", "_xlfn.SUM", "_XLFN._XLWS.SUM", "_XLWS._XLFN.SUM"}) {
    // Pointers are compared: each written form must lead to the same record, not to an equal copy.
    EXPECT_EQ(find_function(written), sum) << written;
  }
  // SUM has to be the first record of the joined tables, so placing a function or a table ahead of
  // it breaks this check.
  EXPECT_EQ(&all_functions().front(), sum);
}

TEST(FindFunction, UnknownAndMalformedNamesFindNothing) {
  // An empty name must not match either, and _XLFN. becomes one once its prefix is stripped.
  for (const char* written : {"", "_XLFN.", "_XLFNSUM", "NO.SUCH.FUNCTION", "s\u00fcm"}) {
    EXPECT_EQ(find_function(written), nullptr) << written;
  }
}

TEST(FindFunction, ConcurrentFirstLookupsShareOneRegistry) {
  // Sized before the threads start, so each thread writes to its own slot without a lock and
  // nothing is reallocated meanwhile.
  std::vector<const FunctionEntry*> seen(8, nullptr);
  std::vector<std::size_t> sizes(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    // t is captured by value because the loop changes it while the threads run; the vectors are
    // captured by reference to receive the results.
    threads.emplace_back([&, t] {
      sizes[t] = all_functions().size();
      seen[t] = all_functions().data();
    });
  }
  // The slots may be read only after the threads have finished, and destroying a thread that is
  // still joinable would end the program.
  for (auto& th : threads) th.join();
  for (std::size_t t = 1; t < seen.size(); ++t) {
    // Equal data pointers mean that the threads saw one list, not one each.
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(sizes[t], sizes[0]);
  }
}

// Holds for whatever tables have landed: every record is reachable under its own name, names are
// distinct and in indexed form, counts are ordered, and only the five known functions are volatile.
TEST(RegistryTables, RecordsAreConsistent) {
  const std::set<std::string> volatile_names{"RAND", "RANDBETWEEN", "NOW", "TODAY", "RANDARRAY"};
  std::set<std::string_view> names;
  for (const FunctionEntry& def : all_functions()) {
    SCOPED_TRACE(std::string(def.name));
    EXPECT_TRUE(names.insert(def.name).second) << "repeated name";
    // A lookup goes through the normalised name, so a record stored in another form could not be
    // found under it.
    EXPECT_EQ(normalize_function_name(def.name), def.name);
    // Compares addresses, so a record hidden behind an earlier one of the same name fails here as
    // well.
    EXPECT_EQ(find_function(def.name), &def);
    EXPECT_LE(def.min_args, def.max_args);
    EXPECT_NE(def.implementation, nullptr);
    // Checked in both directions: a listed name must carry the flag and any other name must not. A
    // listed name that no table holds is not required.
    EXPECT_EQ((def.flags & FN_VOLATILE) != 0, volatile_names.count(std::string(def.name)) == 1);
    // No other flag bit may be set, so introducing a new flag means widening this check.
    EXPECT_EQ(def.flags & ~FN_VOLATILE, 0);
  }
}

// ---- call dispatch -------------------------------------------------------------------------------

std::atomic<int> calls{0};

// x * 10 + y over the first two arguments read as numbers; the first failure is the result.
Value combine(std::span<const EvalArg> args, CallContext&) {
  // Tests set calls to 0 and read it afterwards to learn how often the dispatcher ran the
  // implementation.
  ++calls;
  auto x = number_arg(args, 0);
  if (!x) return result_to_value(core::Err{x.error()});
  // With one argument y is 0, so 4 alone gives 40. A y that is present but unreadable still ends
  // in its error.
  auto y = number_arg_or(args, 1, 0);
  if (!y) return result_to_value(core::Err{y.error()});
  // For single digits both inputs can be read off the result: x = 3 and y = 4 give 34.
  return result_to_value(num(*x * 10 + *y));
}

// Describes what it was given: the number of arguments, or the shape of an array first argument.
Value describe(std::span<const EvalArg> args, CallContext&) {
  ++calls;
  // An argument passed whole shows its shape; one split into elements arrives as a scalar, and the
  // argument count is returned instead.
  if (!args.empty() && args[0].value.is_array()) {
    const auto& a = args[0].value.as_array();
    return txt("array " + std::to_string(a.rows) + "x" + std::to_string(a.cols));
  }
  return num(static_cast<double>(args.size()));
}

// A 2x2 array starting at the first argument.
Value spill_square(std::span<const EvalArg> args, CallContext&) {
  // A first argument that cannot be read counts as 0, so its error is not passed on.
  double x = number_arg(args, 0).value_or(0.0);
  return arr(2, 2, {num(x), num(x + 1), num(x + 2), num(x + 3)});
}

// Reports the origin flag of each argument as 1 or 0 digits, and fails on an array argument.
Value origins(std::span<const EvalArg> args, CallContext&) {
  std::string out;
  for (const EvalArg& a : args) {
    // The expected digit strings therefore also prove that lifted elements arrive as scalars.
    if (a.value.is_array()) return err(ErrorKind::Calc);
    out += a.from_reference ? '1' : '0';
  }
  return txt(out);
}

constexpr ArgKind KINDS_ASIS_LIFTED[] = {ArgKind::AsIs, ArgKind::Lifted};

// An empty kinds list passes arguments whole. With the default counts, the dispatcher's own cap of
// 255 arguments still applies.
FunctionEntry make_entry(FunctionImpl impl, std::span<const ArgKind> kinds, std::uint64_t min_args = 0,
                       std::uint64_t max_args = UNLIMITED_ARGS) {
  return FunctionEntry{"TEST.FN", kinds, "TEST.FN(...)", "A test function.", min_args, max_args, impl};
}

// Each call gets a fresh context, so nothing carries over between calls, and args stays alive
// until the result is returned.
Value call(const FunctionEntry& def, std::vector<EvalArg> args) {
  TestContext ctx;
  return call_function(def, args, ctx);
}

// The reference points into the array of v, so v must outlive it; the tests keep the result in a
// named variable for this.
const Value& cell(const Value& v, std::uint64_t r, std::uint64_t c) { return v.as_array().at(r, c); }

TEST(CallFunction, RefusesArgumentCountsOutsideTheLimits) {
  const FunctionEntry two_to_three = make_entry(describe, {}, 2, 3);
  const FunctionEntry unlimited = make_entry(describe, {});
  struct Case {
    const FunctionEntry* def;
    std::size_t count;
    Value want;
  };
  // Both limits are inclusive: 2 and 3 pass, 1 and 4 fail. UNLIMITED_ARGS does not lift the cap,
  // so 255 passes and 256 is refused.
  const Case cases[] = {
      {&two_to_three, 1, err(ErrorKind::Value)}, {&two_to_three, 2, num(2)},
      {&two_to_three, 3, num(3)},                {&two_to_three, 4, err(ErrorKind::Value)},
      {&unlimited, 0, num(0)},                   {&unlimited, 255, num(255)},
      {&unlimited, 256, err(ErrorKind::Value)},
  };
  for (const Case& c : cases) {
    calls = 0;
    EXPECT_EQ(call(*c.def, std::vector<EvalArg>(c.count, lit(num(1)))), c.want) << c.count;
    // A refused count must be caught before the implementation runs, hence 0 calls for the error
    // cases.
    EXPECT_EQ(calls.load(), c.want.is_error() ? 0 : 1) << c.count;
  }
}

TEST(CallFunction, PassesArraysWholeWhereNotLifted) {
  const Value column = number_column(3);
  EXPECT_EQ(call(make_entry(describe, {}), {lit(column)}), txt("array 3x1"));
  EXPECT_EQ(call(make_entry(describe, KINDS_AS_IS), {lit(column)}), txt("array 3x1"));
  // The lifted second argument is a scalar, so nothing is applied element by element and describe
  // sees the whole column.
  EXPECT_EQ(call(make_entry(describe, KINDS_ASIS_LIFTED), {lit(column), lit(num(1))}), txt("array 3x1"));
}

TEST(CallFunction, BroadcastsAColumnAgainstARow) {
  calls = 0;
  // A dimension of 1 is stretched: 3x1 against 1x4 gives 3x4, with one call of combine per cell.
  Value got = call(make_entry(combine, KINDS_LIFTED), {lit(number_column(3)), lit(number_row(4))});
  ASSERT_TRUE(got.is_array());
  ASSERT_EQ(got.as_array().rows, 3u);
  ASSERT_EQ(got.as_array().cols, 4u);
  EXPECT_EQ(calls.load(), 12);
  for (std::uint64_t r = 0; r < 3; ++r) {
    for (std::uint64_t c = 0; c < 4; ++c) {
      // Row r supplies r + 1 and column c supplies c + 1: at r = 2, c = 3 that is 3 * 10 + 4 = 34.
      EXPECT_EQ(cell(got, r, c), num(static_cast<double>((r + 1) * 10 + c + 1))) << r << "," << c;
    }
  }
}

TEST(CallFunction, PositionsOutsideASmallerArrayAreNotAvailable) {
  Value two = arr(2, 2, {num(1), num(2), num(3), num(4)});
  Value three = arr(3, 3, {num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9)});
  // Neither dimension of the 2x2 array is 1, so it is not stretched over the 3x3 result. Row 1,
  // column 1 pairs 4 with 5 and gives 45.
  Value got = call(make_entry(combine, KINDS_LIFTED), {lit(two), lit(three)});
  ASSERT_TRUE(got.is_array());
  ASSERT_EQ(got.as_array().rows, 3u);
  ASSERT_EQ(got.as_array().cols, 3u);
  EXPECT_EQ(cell(got, 0, 0), num(11));
  EXPECT_EQ(cell(got, 1, 1), num(45));
  // The five of the nine result cells that the 2x2 array does not reach.
  for (auto [r, c] : {std::pair{0, 2}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}) {
    EXPECT_EQ(cell(got, r, c), err(ErrorKind::NA)) << r << "," << c;
  }
}

TEST(CallFunction, ScalarsAndSingleCellArrays) {
  const FunctionEntry def = make_entry(combine, KINDS_LIFTED);
  EXPECT_EQ(call(def, {lit(arr(1, 1, {num(4)})), lit(num(2))}), num(42));  // a scalar, not 1x1
  EXPECT_EQ(call(def, {lit(num(4)), lit(num(2))}), num(42));
  // A lifted cell that is itself an array stands for its first cell.
  EXPECT_EQ(call(def, {lit(arr(1, 1, {arr(1, 2, {num(5), num(6)})})), lit(num(1))}), num(51));
  // An error element reaches the implementation like any other element.
  Value got = call(def, {lit(arr(1, 2, {num(1), err(ErrorKind::Div0)})), lit(num(0))});
  ASSERT_TRUE(got.is_array());
  // The failing neighbour leaves this cell alone: 1 * 10 + 0 = 10.
  EXPECT_EQ(cell(got, 0, 0), num(10));
  EXPECT_EQ(cell(got, 0, 1), err(ErrorKind::Div0));
}

TEST(CallFunction, LastKindRepeatsForLaterArguments) {
  // AsIs, Lifted: the second and every further argument is lifted; the first stays whole.
  Value got = call(make_entry(describe, KINDS_ASIS_LIFTED),
                   {lit(number_column(5)), lit(num(0)), lit(number_row(2))});
  ASSERT_TRUE(got.is_array());
  // The shape comes from the lifted 1x2 row; the five rows of the column that stays whole play no
  // part in it.
  ASSERT_EQ(got.as_array().rows, 1u);
  ASSERT_EQ(got.as_array().cols, 2u);
  EXPECT_EQ(cell(got, 0, 1), txt("array 5x1"));
}

TEST(CallFunction, ArrayResultsInsideElementWiseCallsGiveTheirFirstCell) {
  // The row holds 10, 11, 12. For 12, spill_square returns {12,13;14,15}, of which the result
  // keeps 12, so the shape stays 1x3.
  Value got = call(make_entry(spill_square, KINDS_LIFTED), {lit(number_row(3, 10))});
  ASSERT_TRUE(got.is_array());
  ASSERT_EQ(got.as_array().cols, 3u);
  EXPECT_EQ(cell(got, 0, 0), num(10));
  EXPECT_EQ(cell(got, 0, 2), num(12));
  // Outside element-wise calls the array is the result.
  EXPECT_TRUE(call(make_entry(spill_square, KINDS_LIFTED), {lit(num(1))}).is_array());
}

TEST(CallFunction, ElementsKeepTheOriginOfTheirArgument) {
  Value got = call(make_entry(origins, KINDS_LIFTED), {ref(number_row(2)), lit(num(1)), ref(num(2))});
  ASSERT_TRUE(got.is_array());
  // The referenced row passes its flag to both elements, so each call sees 1, then 0 for the
  // written scalar, then 1 for the referenced one.
  EXPECT_EQ(cell(got, 0, 0), txt("101"));
  EXPECT_EQ(cell(got, 0, 1), txt("101"));
}

TEST(CallFunction, AZeroDimensionGivesCalc) {
  calls = 0;
  // There is no cell to compute, so the error comes from the dispatcher and not from combine.
  EXPECT_EQ(call(make_entry(combine, KINDS_LIFTED), {lit(arr(1, 0, {})), lit(num(1))}),
            err(ErrorKind::Calc));
  EXPECT_EQ(calls.load(), 0);
}

TEST(CallFunction, RefusesResultsOverTenMillionCellsBeforeComputing) {
  calls = 0;
  // 4000 * 2501 is 10,004,000 cells. The size follows from the shapes alone, so the refusal needs
  // no element to be computed.
  Value got = call(make_entry(combine, KINDS_LIFTED), {lit(number_column(4000)), lit(number_row(2501))});
  EXPECT_EQ(got, err(ErrorKind::Num));
  EXPECT_EQ(calls.load(), 0);
}

Value count_only(std::span<const EvalArg>, CallContext&) {
  ++calls;
  return Value();
}

TEST(CallFunction, ComputesExactlyTenMillionCells) {
  calls = 0;
  // 4000 * 2500 is exactly 10,000,000, so the limit itself is allowed, and calls must match it one
  // for one.
  Value got = call(make_entry(count_only, KINDS_LIFTED), {lit(number_column(4000)), lit(number_row(2500))});
  ASSERT_TRUE(got.is_array());
  EXPECT_EQ(got.as_array().rows, 4000u);
  EXPECT_EQ(got.as_array().cols, 2500u);
  EXPECT_EQ(calls.load(), 10'000'000);
}

}  // namespace
}  // namespace quorvel::functions
