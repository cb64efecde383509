// The shape of the engineering table: its 54 rows in order, their kinds, counts and category.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

TEST(EngineeringTable, RowsInOrder) {
  const auto rows = engineering_functions();
  const std::vector<std::string> names = {
      "BIN2DEC", "BIN2HEX", "BIN2OCT", "DEC2BIN", "DEC2HEX", "DEC2OCT", "HEX2BIN", "HEX2DEC", "HEX2OCT",
      "OCT2BIN", "OCT2DEC", "OCT2HEX", "BITAND", "BITOR", "BITXOR", "BITLSHIFT", "BITRSHIFT", "CONVERT",
      "DELTA", "GESTEP", "ERF", "ERF.PRECISE", "ERFC", "ERFC.PRECISE", "COMPLEX", "IMABS", "IMAGINARY",
      "IMREAL", "IMARGUMENT", "IMCONJUGATE", "IMCOS", "IMCOSH", "IMCOT", "IMCSC", "IMCSCH", "IMDIV",
      "IMEXP", "IMLN", "IMLOG10", "IMLOG2", "IMPOWER", "IMPRODUCT", "IMSEC", "IMSECH", "IMSIN", "IMSINH",
      "IMSQRT", "IMSUB", "IMSUM", "IMTAN", "BESSELJ", "BESSELY", "BESSELI", "BESSELK"};
  ASSERT_EQ(rows.size(), 54u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FunctionSpec& def = rows[i];
    EXPECT_EQ(def.name, names[i]) << i;
    EXPECT_EQ(def.category, FunctionCategory::Engineering) << def.name;
    EXPECT_EQ(def.flags, 0) << def.name;
    ASSERT_EQ(def.arg_kinds.size(), 1u) << def.name;
    const bool as_is = def.name == "IMPRODUCT" || def.name == "IMSUM";
    EXPECT_EQ(def.arg_kinds[0], as_is ? ArgKind::AsIs : ArgKind::Lifted) << def.name;
    EXPECT_EQ(def.max_args == UNLIMITED_ARGS, as_is) << def.name;
    EXPECT_EQ(def.signature.substr(0, def.name.size() + 1), std::string(def.name) + "(") << def.name;
    EXPECT_NE(find_function(def.name), nullptr) << def.name;
  }
  EXPECT_EQ(rows[22].description, rows[23].description);
  EXPECT_EQ(rows[22].implementation, rows[23].implementation);
  EXPECT_EQ(rows[17].min_args, 3u);
  EXPECT_EQ(rows[24].max_args, 3u);
}

TEST(EngineeringTable, LiftedRowsApplyOverArrays) {
  using testing::call;
  using testing::lit;
  const Value r = call("DEC2BIN", {lit(testing::arr(1, 2, {Value::number(2), Value::number(5)}))});
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(testing::show(r), "{\"10\",\"101\"}");
}

}  // namespace
}  // namespace quorvel::functions
