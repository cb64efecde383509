// The shape of the math, information and database tables as the registry and the dispatcher use it.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// The last kind in the table stands for all later arguments, so a one-entry table covers any
// argument count. The table must not be empty: size() - 1 would wrap around and the index would
// run past the end.
ArgKind kind_at(const FunctionEntry& def, std::size_t i) {
  return def.arg_kinds[std::min(i, def.arg_kinds.size() - 1)];
}

// Sizes and positions are pinned on purpose, so adding, removing or moving an entry means updating
// the numbers here.
TEST(MathTable, OrderCountsAndCategories) {
  const auto math = math_functions();
  ASSERT_EQ(math.size(), 86u);
  EXPECT_EQ(math.front().name, "SUM");
  EXPECT_EQ(math[20].name, "TRUNC");
  EXPECT_EQ(math[54].name, "TANH");
  EXPECT_EQ(math.back().name, "MINIFS");
  // A repeated name would collapse in the set and make its size fall short of 86.
  std::set<std::string_view> names;
  int math_trig = 0;
  int statistical = 0;
  int compatibility = 0;
  for (const FunctionEntry& def : math) {
    names.insert(def.name);
    EXPECT_NE(def.implementation, nullptr) << def.name;
    // The signature text has to open with the function's own name and a parenthesis, as in "SUM(".
    EXPECT_EQ(def.signature.substr(0, def.name.size() + 1), std::string(def.name) + "(") << def.name;
    EXPECT_FALSE(def.arg_kinds.empty()) << def.name;
    EXPECT_EQ(def.flags != 0, def.name == "RAND" || def.name == "RANDBETWEEN") << def.name;
    // Each comparison adds 0 or 1. The totals checked below, 76 + 8 + 2, make 86, so no entry
    // falls into a fourth category.
    math_trig += def.category == FunctionCategory::MathTrig;
    statistical += def.category == FunctionCategory::Statistical;
    compatibility += def.category == FunctionCategory::Compatibility;
  }
  EXPECT_EQ(names.size(), 86u);
  EXPECT_EQ(math_trig, 76);
  EXPECT_EQ(statistical, 8);
  EXPECT_EQ(compatibility, 2);
  EXPECT_EQ(find_function("CEILING")->category, FunctionCategory::Compatibility);
  EXPECT_EQ(find_function("PERMUTATIONA")->category, FunctionCategory::Statistical);

  const auto info = information_functions();
  ASSERT_EQ(info.size(), 38u);
  EXPECT_EQ(info.front().name, "ISBLANK");
  EXPECT_EQ(info[26].name, "CHOOSE");
  EXPECT_EQ(info[26].category, FunctionCategory::Lookup);
  EXPECT_EQ(info.back().name, "CUBEVALUE");
  for (const FunctionEntry& def : info) {
    EXPECT_EQ(def.arg_kinds.size(), 1u) << def.name;
    EXPECT_EQ(def.flags, 0) << def.name;
  }

  const auto db = database_functions();
  ASSERT_EQ(db.size(), 12u);
  EXPECT_EQ(db.front().name, "DSUM");
  EXPECT_EQ(db.back().name, "DVARP");
  for (const FunctionEntry& def : db) {
    EXPECT_EQ(def.category, FunctionCategory::Database);
    EXPECT_EQ(def.min_args, 3u);
    EXPECT_EQ(def.max_args, 3u);
  }
}

TEST(MathTable, ArgumentKindsReachTheImplementations) {
  const FunctionEntry& sumifs = *find_function("SUMIFS");
  // SUMIFS starts with one range and then alternates range and criterion, so from index 2 on the
  // even places are lifted. COUNTIFS has no leading range, which shifts its criteria to the odd
  // places. Repeating a last kind cannot express alternation, hence the full-length tables.
  ASSERT_EQ(sumifs.arg_kinds.size(), 256u);
  EXPECT_EQ(kind_at(sumifs, 0), ArgKind::AsIs);
  EXPECT_EQ(kind_at(sumifs, 1), ArgKind::AsIs);
  EXPECT_EQ(kind_at(sumifs, 2), ArgKind::Lifted);
  EXPECT_EQ(kind_at(sumifs, 253), ArgKind::AsIs);
  EXPECT_EQ(kind_at(sumifs, 254), ArgKind::Lifted);
  const FunctionEntry& countifs = *find_function("COUNTIFS");
  ASSERT_EQ(countifs.arg_kinds.size(), 256u);
  EXPECT_EQ(kind_at(countifs, 0), ArgKind::AsIs);
  EXPECT_EQ(kind_at(countifs, 253), ArgKind::Lifted);
  EXPECT_EQ(kind_at(*find_function("SERIESSUM"), 3), ArgKind::AsIs);
  EXPECT_EQ(kind_at(*find_function("SERIESSUM"), 2), ArgKind::Lifted);
  EXPECT_EQ(kind_at(*find_function("SUMIF"), 2), ArgKind::AsIs);
  EXPECT_EQ(kind_at(*find_function("PI"), 0), ArgKind::Lifted);

  // A criterion at the far end of a 255-argument SUMIFS is lifted like the first.
  std::vector<EvalArg> args{column({num(1), num(2)})};
  // One range plus 126 pairs makes 253 arguments.
  for (int pair = 0; pair < 126; ++pair) {
    args.push_back(column({num(1), num(2)}));
    args.push_back(s(">0"));
  }
  // This replaces the criterion at index 252 with two criteria. Being lifted, it gives one sum per
  // criterion: ">0" keeps 1 + 2 = 3 and ">1" keeps 2. The other criteria accept both cells and do
  // not affect the sums.
  args.back() = array(1, 2, {txt(">0"), txt(">1")});
  ASSERT_EQ(args.size(), 253u);
  args.push_back(column({num(1), num(2)}));
  args.push_back(s(">0"));
  ASSERT_EQ(args.size(), 255u);
  expect_array(call("SUMIFS", args), 1, 2, {EXACT(3), EXACT(2)}, "SUMIFS with 127 pairs");
  args.push_back(s(">0"));
  EXPECT_TRUE(matches(call("SUMIFS", args), E(ErrorKind::Value)));  // 256 arguments
  // CEILING.PRECISE and ISO.CEILING share their implementation.
  EXPECT_EQ(find_function("CEILING.PRECISE")->implementation, find_function("ISO.CEILING")->implementation);
  // A change made for one name of a shared implementation also reaches the other, including TRUNC
  // called without digits.
  EXPECT_EQ(find_function("ROUNDDOWN")->implementation, find_function("TRUNC")->implementation);
}

}  // namespace
}  // namespace quorvel::functions
