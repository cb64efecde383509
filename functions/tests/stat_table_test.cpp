// The statistics table as a whole: its rows, their arity, kinds and categories, shared behaviour,
// and how the dispatcher treats calls through it.

#include <set>
#include <string>

#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

// The pinned indexes catch a row that is moved or inserted early in the table, while the size
// catches one added or lost anywhere. The size is an ASSERT so that a short table ends the test
// before `table[63]` and `table[65]` are read.
TEST(StatTable, HoldsEveryNameOnceInItsFixedOrder) {
  const std::vector<FunctionEntry> table = statistics_functions();
  ASSERT_EQ(table.size(), 137u);
  EXPECT_EQ(table.front().name, "AVERAGE");
  EXPECT_EQ(table[63].name, "FREQUENCY");
  EXPECT_EQ(table[65].name, "NORM.DIST");
  EXPECT_EQ(table.back().name, "GAUSS");
  // The set holds views rather than copies, so it relies on the names in `table` staying alive
  // until the loop ends.
  std::set<std::string_view> names;
  int compatibility = 0;
  for (const FunctionEntry& def : table) {
    // The second member of the insert result is false when the name is already in the set, which
    // is how a duplicate row shows up.
    EXPECT_TRUE(names.insert(def.name).second) << def.name;
    // One character more than the name is compared, so the signature of MIN must start with "MIN("
    // and one that starts with "MINA(" is refused.
    EXPECT_EQ(def.signature.substr(0, def.name.size() + 1), std::string(def.name) + "(") << def.name;
    EXPECT_FALSE(def.description.empty()) << def.name;
    EXPECT_NE(def.implementation, nullptr) << def.name;
    EXPECT_EQ(def.flags, 0) << def.name;
    EXPECT_FALSE(def.arg_kinds.empty()) << def.name;
    if (def.category == FunctionCategory::Compatibility) {
      ++compatibility;
    } else {
      EXPECT_EQ(def.category, FunctionCategory::Statistical) << def.name;
    }
  }
  // With 137 rows in all, this leaves 98 in the Statistical category. Moving a row between the two
  // categories changes the count even though the size stays the same.
  EXPECT_EQ(compatibility, 39);
}

TEST(StatTable, RowsAreFoundThroughTheRegistry) {
  // The three spellings cover a name with the _xlfn. prefix, one in lower case and one written
  // just as in the table.
  for (const char* written : {"_xlfn.NORM.S.DIST", "stdev.s", "GAUSS"}) {
    const FunctionEntry* def = find_function(written);
    ASSERT_NE(def, nullptr) << written;
    // Implementations are compared, not row addresses, because `stat_entry` searches its own copy
    // of the table. It is given `def->name` because it matches names exactly and would not find
    // "stdev.s".
    EXPECT_EQ(def->implementation, stat_entry(def->name)->implementation) << written;
  }
}

TEST(StatTable, ArityFollowsTheSignature) {
  struct Row {
    const char* name;
    std::uint64_t min_args;
    std::uint64_t max_args;
  };
  // Several pairs differ only in arity: BETA.DIST takes 4 to 6 arguments and BETADIST 3 to 5,
  // HYPGEOM.DIST takes 5 and HYPGEOMDIST 4. Of the rows listed, MIN alone accepts an empty
  // argument list.
  const Row rows[] = {
      {"AVERAGE", 1, UNLIMITED_ARGS}, {"MIN", 0, UNLIMITED_ARGS},   {"MAX", 1, UNLIMITED_ARGS},
      {"RANK.AVG", 2, 3},             {"TREND", 1, 4},              {"COUNTBLANK", 1, 1},
      {"BETA.DIST", 4, 6},            {"BETADIST", 3, 5},           {"PROB", 3, 4},
      {"HYPGEOM.DIST", 5, 5},         {"HYPGEOMDIST", 4, 4},        {"NORMSDIST", 1, 1},
      {"Z.TEST", 2, 3},               {"BINOM.DIST.RANGE", 3, 4},   {"NEGBINOMDIST", 3, 3},
  };
  for (const Row& row : rows) {
    const FunctionEntry* def = stat_entry(row.name);
    ASSERT_NE(def, nullptr) << row.name;
    EXPECT_EQ(def->min_args, row.min_args) << row.name;
    EXPECT_EQ(def->max_args, row.max_args) << row.name;
  }
}

TEST(StatTable, CategoriesAndSharedImplementations) {
  // A shared implementation does not mean equal arity. HYPGEOM.DIST and HYPGEOMDIST run the same
  // code with 5 and 4 arguments, so a change to such a function must keep both argument counts
  // working.
  const char* const shared[][2] = {
      {"MODE", "MODE.SNGL"},         {"STDEV", "STDEV.S"},        {"STDEV.P", "STDEVP"},
      {"VAR", "VAR.S"},              {"VAR.P", "VARP"},           {"RANK", "RANK.EQ"},
      {"PERCENTILE", "PERCENTILE.INC"}, {"QUARTILE", "QUARTILE.INC"}, {"PERCENTRANK", "PERCENTRANK.INC"},
      {"CORREL", "PEARSON"},         {"FORECAST", "FORECAST.LINEAR"}, {"COVARIANCE.P", "COVAR"},
      {"NORM.DIST", "NORMDIST"},     {"NORM.INV", "NORMINV"},     {"NORM.S.DIST", "NORMSDIST"},
      {"GAMMALN", "GAMMALN.PRECISE"}, {"LOGNORM.DIST", "LOGNORMDIST"}, {"WEIBULL.DIST", "WEIBULL"},
      {"NEGBINOM.DIST", "NEGBINOMDIST"}, {"NORM.S.INV", "NORMSINV"}, {"T.INV.2T", "TINV"},
      {"T.TEST", "TTEST"},           {"CHISQ.DIST.RT", "CHIDIST"}, {"CHISQ.INV.RT", "CHIINV"},
      {"CHISQ.TEST", "CHITEST"},     {"F.DIST.RT", "FDIST"},      {"F.INV.RT", "FINV"},
      {"F.TEST", "FTEST"},           {"BINOM.DIST", "BINOMDIST"}, {"BINOM.INV", "CRITBINOM"},
      {"POISSON.DIST", "POISSON"},   {"EXPON.DIST", "EXPONDIST"}, {"GAMMA.DIST", "GAMMADIST"},
      {"GAMMA.INV", "GAMMAINV"},     {"BETA.INV", "BETAINV"},     {"LOGNORM.INV", "LOGINV"},
      {"HYPGEOM.DIST", "HYPGEOMDIST"}, {"CONFIDENCE", "CONFIDENCE.NORM"}, {"Z.TEST", "ZTEST"},
  };
  for (const auto& pair : shared) {
    EXPECT_EQ(stat_entry(pair[0])->implementation, stat_entry(pair[1])->implementation) << pair[0];
  }
  // These older names look like further aliases but have code of their own, so a change to one
  // does not reach the other.
  EXPECT_NE(stat_entry("BETADIST")->implementation, stat_entry("BETA.DIST")->implementation);
  EXPECT_NE(stat_entry("TDIST")->implementation, stat_entry("T.DIST")->implementation);
  EXPECT_EQ(stat_entry("STDEV")->category, FunctionCategory::Compatibility);
  EXPECT_EQ(stat_entry("STDEV.S")->category, FunctionCategory::Statistical);
  // PEARSON shares its code with CORREL and still counts as Statistical, so the category can't be
  // derived from the sharing.
  EXPECT_EQ(stat_entry("PEARSON")->category, FunctionCategory::Statistical);
  EXPECT_EQ(stat_entry("GAMMALN.PRECISE")->category, FunctionCategory::Statistical);
}

TEST(StatTable, ArityIsCheckedByTheDispatcher) {
  EXPECT_TRUE(matches(call("MIN", {}), exactly(0)));
  for (const char* name : {"MAX", "MINA", "AVERAGE"}) {
    EXPECT_TRUE(matches(call(name, {}), fails(ErrorKind::Value))) << name;
  }
  for (const char* name : {"TRIMMEAN", "PERCENTILE", "QUARTILE"}) {
    // For 1, 2, 3, 4 the trimmed mean drops one value at each end and averages 2 and 3, and the
    // percentile lies halfway between 2 and 3, so both give 2.5. QUARTILE cuts 0.5 down to
    // quartile 0, the minimum, which is 1.
    EXPECT_TRUE(matches(call(name, {arr(1, 4, {1, 2, 3, 4}), num(0.5)}), approx(name[0] == 'Q' ? 1 : 2.5)))
        << name;
    EXPECT_TRUE(matches(call(name, {arr(1, 4, {1, 2, 3, 4}), num(0.5), num(1)}), fails(ErrorKind::Value))) << name;
  }
}

TEST(StatTable, LiftedPositionsGiveArraysOfResults) {
  // The list holds each whole number from 1 to 10 once, so ranks can be worked out by hand: 3 has
  // seven larger values and ranks 8 in descending order, and 3 in ascending order.
  const EvalArg data = arr(10, 1, {4, 8, 1, 9, 3, 7, 2, 6, 5, 10});
  EXPECT_TRUE(is_block(call("LARGE", {data, arr(1, 3, {1, 2, 3})}), 1, 3, {N(10), N(9), N(8)}));
  // The list of RANK is never lifted; the number and the order are.
  EXPECT_TRUE(is_block(call("RANK", {arr(1, 2, {3, 5}), data}), 1, 2, {N(8), N(6)}));
  EXPECT_TRUE(is_block(call("RANK", {num(3), data, arr(2, 1, {0, 1})}), 2, 1, {N(8), N(3)}));
  // FORECAST lifts x only.
  EXPECT_TRUE(is_block(call("FORECAST", {arr(3, 1, {4, 5, 6}), arr(3, 1, {2, 4, 6}), arr(3, 1, {1, 2, 3})}), 3, 1,
                       {N(8), N(10), N(12)}));
  // A distribution lifts every argument.
  Value z = call("NORM.S.DIST", {arr(1, 2, {0, 0}), arr(2, 1, {1, 0})});
  // A 1 × 2 row and a 2 × 1 column combine into a 2 × 2 result. The first row has the cumulative
  // flag 1 and gives 0.5 for z = 0, the second has the flag 0 and gives the density there.
  EXPECT_TRUE(is_block(z, 2, 2, {N(0.5), N(0.5), N(0.3989422804014327), N(0.3989422804014327)}));
}

}  // namespace
}  // namespace quorvel::functions::stat_test
