/*
 * Checks value-to-text formatting, the category given to a format code, and the two caches of
 * parsed formats. The formatting and category tests walk tables of cases and print the code of a
 * failing row. The cache tests compare format handles rather than contents, since two parses of
 * one code have equal contents but are different objects. Work done on other threads is joined
 * before its results are read, so no test needs a lock.
 */
#include "numfmt/text_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::numfmt {
namespace {

using core::ErrorKind;
using core::Value;

// Several rows pin edge cases. An empty code gives empty text even for an error value, because the
// code is looked at before the value. An array shows its first element, and an empty array or
// empty value counts as 0. " abc " keeps its spaces, as trimming serves only the attempt to read a
// number.
TEST(TextFunction, FormatsValues) {
  struct Case {
    Value value;
    std::string code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Value::number(1234.567), "#,##0.00", "1,234.57"},
      {Value::number(0.5), "0%", "50%"},
      {Value::number(45000), "yyyy-mm-dd", "2023-03-15"},
      {core::text_value("1,234.5"), "0.0", "1234.5"},
      {core::text_value(" 25% "), "0.00", "0.25"},
      {core::text_value("3/15/2024"), "yyyy-mm-dd", "2024-03-15"},
      {core::text_value("abc"), "0.0", "abc"},
      {core::text_value(" abc "), "0;0;0;(@)", "( abc )"},
      {core::text_value("abc"), "0;0;0;(@)", "(abc)"},
      {Value::boolean(true), "0", "TRUE"},
      {Value::boolean(false), "0;0;0;<@>", "<FALSE>"},
      {Value(), "0.00", "0.00"},
      {Value::number(5), "*-0", "5"},
      {Value::number(-5), "0;(0)", "(5)"},
      {Value::number(123456789012.0), "General", "1.23457E+11"},
      {core::array_value(core::row_array({Value::number(0.25), Value::number(9)})), "0%", "25%"},
      {Value::array(std::make_shared<const core::Array>()), "0.0", "0.0"},
      {Value::error(ErrorKind::NA), "", ""},
      {Value::number(7), "", ""},
      {Value::number(5), std::string(255, '0'), std::string(254, '0') + "5"},
  };
  for (const Case& c : cases) {
    auto r = format_text_value(c.value, c.code, false);
    // Stops the test on an error, so the dereference below has a text to read.
    ASSERT_TRUE(r.ok()) << c.code;
    EXPECT_EQ(*r, c.text) << c.code;
  }
  // The workbook's date system applies to numbers; text is read in the 1900 system.
  EXPECT_EQ(*format_text_value(Value::number(0), "yyyy-mm-dd", true), "1904-01-01");
  // The text is read as serial 1462 of the 1900 system. Reading it by the 1904 flag would give 0.
  EXPECT_EQ(*format_text_value(core::text_value("1/1/1904"), "0", true), "1462");
}

TEST(TextFunction, Errors) {
  struct Case {
    Value value;
    std::string code;
    ErrorKind error;
  };
  // The outer array's first element is itself an array, which is refused rather than unwrapped a
  // second time.
  const Value nested = core::array_value(core::row_array({core::array_value(core::row_array({Value::number(1)}))}));
  // The errors come from different stages: infinity is turned down before rendering, a date serial
  // of -1 or 3e6 by rendering, and 256 characters before the code is parsed at all.
  const std::vector<Case> cases = {
      {Value::number(-1), "yyyy-mm-dd", ErrorKind::Value},
      {Value::number(3e6), "d", ErrorKind::Value},
      {Value::error(ErrorKind::Div0), "0", ErrorKind::Div0},
      {Value::number(std::numeric_limits<double>::infinity()), "0", ErrorKind::Num},
      {nested, "0", ErrorKind::Value},
      {Value::number(5), std::string(256, '0'), ErrorKind::Value},
  };
  for (const Case& c : cases) {
    auto r = format_text_value(c.value, c.code, false);
    ASSERT_FALSE(r.ok()) << c.code;
    EXPECT_EQ(r.error(), c.error) << c.code;
  }
  // 256 bytes of 128 characters is short enough.
  std::string wide;
  // Each pass adds one two-byte character, so a limit counted in bytes would refuse this code.
  for (int i = 0; i < 128; ++i) wide += "\xC3\xA9";
  EXPECT_TRUE(format_text_value(Value::number(1), wide, false).ok());
}

TEST(FormatCategories, ClassifiesByFirstSection) {
  struct Case {
    std::string code;
    FormatCategory category;
  };
  // "0;[Red]-0.00%" is a Number because the percent sign stands in its second section. "00000"
  // would be a Number too if the Special codes were not matched first by their exact text.
  const std::vector<Case> cases = {
      {"General", FormatCategory::General},
      {"@", FormatCategory::Text},
      {"0.00", FormatCategory::Number},
      {"#,##0", FormatCategory::Number},
      {"$#,##0", FormatCategory::Currency},
      {"[$\xE2\x82\xAC-407]#,##0.00", FormatCategory::Currency},
      {"_($* #,##0_)", FormatCategory::Accounting},
      {"0%", FormatCategory::Percentage},
      {"# ?/?", FormatCategory::Fraction},
      {"0.00E+00", FormatCategory::Scientific},
      {"m/d/yyyy", FormatCategory::Date},
      {"h:mm", FormatCategory::Time},
      {"[h]:mm", FormatCategory::Time},
      {"mm:ss", FormatCategory::Time},
      {"000-00-0000", FormatCategory::Special},
      {"00000", FormatCategory::Special},
      {"00000-0000", FormatCategory::Special},
      {"[<=9999999]###-####;(###) ###-####", FormatCategory::Special},
      {"\"abc\"", FormatCategory::Custom},
      {"0;[Red]-0.00%", FormatCategory::Number},
      {"General;General", FormatCategory::General},
      {"\"x\"@", FormatCategory::Text},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_number_format(*parse_number_format(c.code)), c.category) << c.code;
  }
}

TEST(FormatCache, SharesParsedFormatsPerThread) {
  // A fresh thread starts with an empty cache.
  std::thread([] {
    SharedNumberFormat first = cached_number_format("c0");
    EXPECT_EQ(cached_number_format("c0"), first);
    EXPECT_EQ(first->code, "c0");
    // Adds c1 to c63, which with c0 makes exactly 64 entries.
    for (int i = 1; i < 64; ++i) {
      std::string code = "c";
      code += std::to_string(i);
      cached_number_format(code);
    }
    EXPECT_EQ(cached_number_format("c0"), first);  // 64 entries: still held

    SharedNumberFormat newest = cached_number_format("c64");  // the 65th code empties the cache
    // c0 was dropped and is parsed again. As `first` still holds the old object, the new one
    // cannot reuse its address and the comparison is sound.
    EXPECT_NE(cached_number_format("c0"), first);
    EXPECT_EQ(first->code, "c0");  // earlier holders keep their format
    EXPECT_EQ(cached_number_format("c64"), newest);

    // At 300 bytes the code is over the 256-byte limit for caching, so both calls parse it anew.
    const std::string long_code(300, '#');
    EXPECT_NE(cached_number_format(long_code), cached_number_format(long_code));
  }).join();

  // Another thread has its own cache.
  SharedNumberFormat here = cached_number_format("0.000");
  SharedNumberFormat there;
  std::thread([&] { there = cached_number_format("0.000"); }).join();
  EXPECT_NE(here, there);
  EXPECT_EQ(here->code, there->code);
}

// Formats a value from a thread-local destructor, after the thread's own caches are gone.
struct FormatAtThreadExit {
  std::string* out;
  explicit FormatAtThreadExit(std::string* o) : out(o) {}
  FormatAtThreadExit(const FormatAtThreadExit&) = delete;
  FormatAtThreadExit& operator=(const FormatAtThreadExit&) = delete;
  // value_or reports an error as "failed", which the test then sees as a wrong text instead of
  // dereferencing an empty result in a destructor.
  ~FormatAtThreadExit() { *out = format_text_value(Value::number(1234.5), "#,##0.00", false).value_or("failed"); }
};

TEST(FormatCache, WorksWhileTheThreadEnds) {
  std::string result;
  std::thread([&] {
    // Constructed before the caches, so destroyed after them.
    thread_local FormatAtThreadExit late(&result);
    // The first format call on this thread constructs its cache. Moving it above `late` would
    // reverse the order of destruction, and the test would no longer reach the path without a
    // cache.
    EXPECT_EQ(*format_text_value(Value::number(1234.5), "#,##0.00", false), "1,234.50");
  }).join();
  // The join returns only after the thread's thread-local destructors have run, so `result` is
  // already written.
  EXPECT_EQ(result, "1,234.50");
}

// Unlike the per-thread cache, both threads must get the very same object.
TEST(FormatCache, ProcessWideCacheIsShared) {
  SharedNumberFormat here = shared_number_format("#,##0.0");
  SharedNumberFormat there;
  std::thread([&] { there = shared_number_format("#,##0.0"); }).join();
  EXPECT_EQ(here, there);
  EXPECT_EQ(here->code, "#,##0.0");
}

}  // namespace
}  // namespace quorvel::numfmt
