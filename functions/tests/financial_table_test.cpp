// The financial table: its 56 rows in their fixed order, their argument kinds, counts, categories
// and flags, and its place in the registry.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "functions/registry.hpp"

namespace quorvel::functions {
namespace {

// Pins the financial function table, so that a changed, moved or dropped row fails here. NAMES is
// the expected order and serves twice: against financial_functions, the table on its own, and
// against all_functions, the registry that must hold the same rows as one unbroken run. Argument
// counts, kinds and sample texts are looked up by name through find_function, which tests the
// registered rows. Adding a function to the table means adding its name at the same position here.
constexpr std::string_view NAMES[] = {
    "PMT",       "IPMT",      "PPMT",       "PV",        "FV",         "NPER",      "RATE",       "CUMIPMT",
    "CUMPRINC",  "NPV",       "XNPV",       "IRR",       "XIRR",       "MIRR",      "FVSCHEDULE", "EFFECT",
    "NOMINAL",   "ISPMT",     "PDURATION",  "RRI",       "DOLLARDE",   "DOLLARFR",  "SLN",        "SYD",
    "DB",        "DDB",       "VDB",        "AMORLINC",  "AMORDEGRC",  "ACCRINT",   "ACCRINTM",   "COUPDAYBS",
    "COUPDAYS",  "COUPDAYSNC", "COUPNCD",   "COUPPCD",   "COUPNUM",    "DISC",      "PRICEDISC",  "YIELDDISC",
    "INTRATE",   "RECEIVED",  "TBILLPRICE", "TBILLYIELD", "TBILLEQ",   "PRICEMAT",  "YIELDMAT",   "PRICE",
    "YIELD",     "DURATION",  "MDURATION",  "ODDFPRICE", "ODDFYIELD",  "ODDLPRICE", "ODDLYIELD",  "EUROCONVERT",
};

// Expands a row's kinds to n positions. The last stored kind repeats for later arguments, so a
// stored {Lifted, AsIs} with n = 4 gives Lifted, AsIs, AsIs, AsIs; this is how NPV can take
// unlimited arguments. arg_kinds must not be empty, because size() - 1 would wrap around and the
// index would run past the end.
std::vector<ArgKind> kinds_of(const FunctionEntry& fn, std::size_t n) {
  std::vector<ArgKind> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(fn.arg_kinds[std::min(i, fn.arg_kinds.size() - 1)]);
  return out;
}

TEST(FinancialTable, HoldsTheRowsInOrder) {
  const auto entries = financial_functions();
  // A fatal check, since the loop reads NAMES at every index of entries.
  ASSERT_EQ(entries.size(), std::size(NAMES));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, NAMES[i]) << i;
    EXPECT_EQ(entries[i].flags, 0) << entries[i].name;
    EXPECT_NE(entries[i].implementation, nullptr) << entries[i].name;
    EXPECT_FALSE(entries[i].signature.empty()) << entries[i].name;
    EXPECT_TRUE(entries[i].signature.starts_with(std::string(entries[i].name) + "(")) << entries[i].name;
    EXPECT_TRUE(entries[i].description.ends_with(".")) << entries[i].name;
    EXPECT_LE(entries[i].min_args, entries[i].max_args) << entries[i].name;
    // EUROCONVERT is the one row outside the Financial category.
    const auto want = entries[i].name == "EUROCONVERT" ? FunctionCategory::AddIn : FunctionCategory::Financial;
    EXPECT_EQ(entries[i].category, want) << entries[i].name;
  }
}

TEST(FinancialTable, CountsAndKindsFollowTheRows) {
  using enum ArgKind;
  struct Row {
    std::string_view name;
    std::uint64_t min, max;
    std::vector<ArgKind> kinds;  // of the first positions
  };
  // A single {Lifted} compares only the first position; the later ones are not checked for that
  // row.
  const std::vector<Row> rows = {
      {"PMT", 3, 5, {Lifted, Lifted, Lifted, Lifted, Lifted}},
      {"RATE", 3, 6, {Lifted}},
      {"CUMIPMT", 6, 6, {Lifted}},
      {"NPV", 2, UNLIMITED_ARGS, {Lifted, AsIs, AsIs, AsIs}},
      {"XNPV", 3, 3, {Lifted, AsIs, AsIs}},
      {"IRR", 1, 2, {AsIs, Lifted}},
      {"XIRR", 2, 3, {AsIs, AsIs, Lifted}},
      {"MIRR", 3, 3, {AsIs, Lifted, Lifted}},
      {"FVSCHEDULE", 2, 2, {Lifted, AsIs}},
      {"ISPMT", 4, 4, {Lifted}},
      {"VDB", 5, 7, {Lifted}},
      {"AMORDEGRC", 6, 7, {Lifted}},
      {"ACCRINT", 6, 8, {Lifted}},
      {"ACCRINTM", 3, 5, {Lifted}},
      {"COUPNUM", 3, 4, {Lifted}},
      {"TBILLEQ", 3, 3, {Lifted}},
      {"ODDFYIELD", 8, 9, {Lifted}},
      {"ODDLPRICE", 7, 8, {Lifted}},
      {"EUROCONVERT", 3, 5, {Lifted, Lifted, Lifted, Lifted, Lifted}},
  };
  for (const Row& row : rows) {
    const FunctionEntry* fn = find_function(row.name);
    // Fatal, because fn is dereferenced just below.
    ASSERT_NE(fn, nullptr) << row.name;
    EXPECT_EQ(fn->min_args, row.min) << row.name;
    EXPECT_EQ(fn->max_args, row.max) << row.name;
    EXPECT_EQ(kinds_of(*fn, row.kinds.size()), row.kinds) << row.name;
  }
}

TEST(FinancialTable, ExactTextsOfSampleRows) {
  const FunctionEntry* pmt = find_function("PMT");
  ASSERT_NE(pmt, nullptr);
  EXPECT_EQ(pmt->signature, "PMT(rate, nper, pv, [fv], [type])");
  EXPECT_EQ(pmt->description, "Periodic payment for a loan or annuity with constant payments and rate.");
  const FunctionEntry* euro = find_function("EUROCONVERT");
  ASSERT_NE(euro, nullptr);
  EXPECT_EQ(euro->signature, "EUROCONVERT(number, source, target, [full_precision], [triangulation_precision])");
  EXPECT_EQ(euro->description, "Converts between the euro and the former euro member currencies at the fixed rates.");
  const FunctionEntry* oddf = find_function("ODDFYIELD");
  ASSERT_NE(oddf, nullptr);
  EXPECT_EQ(oddf->signature,
            "ODDFYIELD(settlement, maturity, issue, first_coupon, rate, pr, redemption, frequency, [basis])");
}

TEST(FinancialTable, JoinsTheRegistryAsOneBlock) {
  const auto all = all_functions();
  // The size of the registry stands for "not found". With PMT missing, first + 56 exceeds the size
  // and the assertion after the loop stops the test before it reads past the end; with PMT
  // present, the same assertion makes sure the whole block fits.
  std::size_t first = all.size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == "PMT") first = i;
  }
  ASSERT_LT(first + std::size(NAMES), all.size() + 1);
  for (std::size_t i = 0; i < std::size(NAMES); ++i) EXPECT_EQ(all[first + i].name, NAMES[i]);
  // The tables before it in the join order come first.
  EXPECT_LT(find_function("SUM") - all.data(), std::ptrdiff_t(first));
  // Subtracting data() turns the pointer into an index, which is meaningful only while
  // find_function returns pointers into the array that all_functions exposes. The casts to
  // ptrdiff_t keep the comparison signed.
  EXPECT_LT(find_function("VLOOKUP") - all.data(), std::ptrdiff_t(first));
  // The information table follows it.
  ASSERT_NE(find_function("ISNUMBER"), nullptr);
  // first + 55 is the block's last row, so ISNUMBER has to come after EUROCONVERT, though not
  // necessarily right after it.
  EXPECT_GT(find_function("ISNUMBER") - all.data(), std::ptrdiff_t(first + std::size(NAMES) - 1));
}

}  // namespace
}  // namespace quorvel::functions
