// The shape of the engineering table: its 54 rows in order, their kinds, counts and category.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

// These tests pin the metadata that the engineering and forecast functions are registered with,
// then make one call to show what an argument kind does. Row order matters, because the checks
// pair rows with expected names and settings by index. A row added, moved or removed must
// therefore be matched in the lists here.
TEST(EngineeringTable, RowsInOrder) {
  const auto rows = engineering_functions();
  const std::vector<std::string> names = {
      "BIN2DEC", "BIN2HEX", "BIN2OCT", "DEC2BIN", "DEC2HEX", "DEC2OCT", "HEX2BIN", "HEX2DEC", "HEX2OCT",
      "OCT2BIN", "OCT2DEC", "OCT2HEX", "BITAND", "BITOR", "BITXOR", "BITLSHIFT", "BITRSHIFT", "CONVERT",
      "DELTA", "GESTEP", "ERF", "ERF.PRECISE", "ERFC", "ERFC.PRECISE", "COMPLEX", "IMABS", "IMAGINARY",
      "IMREAL", "IMARGUMENT", "IMCONJUGATE", "IMCOS", "IMCOSH", "IMCOT", "IMCSC", "IMCSCH", "IMDIV",
      "IMEXP", "IMLN", "IMLOG10", "IMLOG2", "IMPOWER", "IMPRODUCT", "IMSEC", "IMSECH", "IMSIN", "IMSINH",
      "IMSQRT", "IMSUB", "IMSUM", "IMTAN", "BESSELJ", "BESSELY", "BESSELI", "BESSELK"};
  // Stops the test on a wrong count, so names[i] in the loop stays within its 54 entries.
  ASSERT_EQ(rows.size(), 54u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FunctionEntry& def = rows[i];
    EXPECT_EQ(def.name, names[i]) << i;
    EXPECT_EQ(def.category, FunctionCategory::Engineering) << def.name;
    EXPECT_EQ(def.flags, 0) << def.name;
    ASSERT_EQ(def.arg_kinds.size(), 1u) << def.name;
    const bool as_is = def.name == "IMPRODUCT" || def.name == "IMSUM";
    // The single kind stands for all of a row's arguments. Only IMPRODUCT and IMSUM take them as
    // they are, and these two are also the only rows without an argument limit.
    EXPECT_EQ(def.arg_kinds[0], as_is ? ArgKind::AsIs : ArgKind::Lifted) << def.name;
    EXPECT_EQ(def.max_args == UNLIMITED_ARGS, as_is) << def.name;
    EXPECT_EQ(def.signature.substr(0, def.name.size() + 1), std::string(def.name) + "(") << def.name;
    EXPECT_NE(find_function(def.name), nullptr) << def.name;
  }
  // Rows 22 and 23 are ERFC and ERFC.PRECISE, two names for one implementation; row 17 is CONVERT
  // and row 24 is COMPLEX.
  EXPECT_EQ(rows[22].description, rows[23].description);
  EXPECT_EQ(rows[22].implementation, rows[23].implementation);
  EXPECT_EQ(rows[17].min_args, 3u);
  EXPECT_EQ(rows[24].max_args, 3u);
}

TEST(ForecastTable, FourStatisticalRows) {
  const auto rows = forecast_functions();
  ASSERT_EQ(rows.size(), 4u);
  const char* names[] = {"FORECAST.ETS", "FORECAST.ETS.CONFINT", "FORECAST.ETS.SEASONALITY", "FORECAST.ETS.STAT"};
  const std::uint64_t min_args[] = {3, 3, 2, 3};
  const std::uint64_t max_args[] = {6, 7, 4, 6};
  // Index of the first of two neighbouring AsIs arguments: 1 where a Lifted argument comes before
  // them, 0 where they open the list.
  const std::size_t as_is_first[] = {1, 1, 0, 0};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].category, FunctionCategory::Statistical);
    EXPECT_EQ(rows[i].flags, 0);
    EXPECT_EQ(rows[i].min_args, min_args[i]);
    EXPECT_EQ(rows[i].max_args, max_args[i]);
    EXPECT_EQ(rows[i].arg_kinds[as_is_first[i]], ArgKind::AsIs) << names[i];
    EXPECT_EQ(rows[i].arg_kinds[as_is_first[i] + 1], ArgKind::AsIs) << names[i];
    EXPECT_EQ(rows[i].arg_kinds.back(), ArgKind::Lifted) << names[i];
    EXPECT_EQ(rows[i].signature.substr(0, rows[i].name.size() + 1), std::string(rows[i].name) + "(");
  }
  EXPECT_EQ(rows[0].arg_kinds[0], ArgKind::Lifted);
  // FORECAST.ETS lists 7 kinds but takes at most 6 arguments, so the length of this list is not
  // the argument limit.
  EXPECT_EQ(rows[0].arg_kinds.size(), 7u);
  EXPECT_EQ(rows[2].arg_kinds.size(), 4u);
  EXPECT_EQ(rows[3].arg_kinds.size(), 6u);
}

TEST(EngineeringTable, LiftedRowsApplyOverArrays) {
  using testing::call;
  using testing::lit;
  // The 1 by 2 array goes in whole, and the Lifted kind applies the function to 2 and 5
  // separately, keeping the shape.
  const Value r = call("DEC2BIN", {lit(testing::arr(1, 2, {Value::number(2), Value::number(5)}))});
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(testing::show(r), "{\"10\",\"101\"}");
}

}  // namespace
}  // namespace quorvel::functions
