// The writer's limits for large parts: worksheets and shared strings may pass the ordinary 64 MiB,
// every other part may not.

#include <gtest/gtest.h>

#include <string>

#include "xlsx/package.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {
namespace {

TEST(WriterLimits, LargePartNames) {
  const struct {
    const char* name;
    bool large;
  } cases[] = {
      {"xl/worksheets/sheet1.xml", true},  {"xl/worksheets/sheet12.xml", true},
      {"xl/sharedStrings.xml", true},      {"xl/worksheets/_rels/sheet1.xml.rels", false},
      {"xl/worksheets/a/b.xml", false},    {"xl/worksheets/.xml", false},
      {"xl/styles.xml", false},            {"xl/media/sheet1.xml", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_large_part_name(c.name), c.large) << c.name;
}

TEST(WriterLimits, ALargeSheetPassesWhereAnotherPartDoesNot) {
  const std::string big(PART_LIMIT + 1, 'x');
  PackageParts sheet;
  add_part(sheet, "xl/worksheets/sheet1.xml", std::nullopt, big);
  EXPECT_FALSE(check_package_limits(sheet, ""));
  // Large parts do not count against the 256 MiB of the others.
  for (int i = 0; i < 4; ++i) add_part(sheet, "p" + std::to_string(i), std::nullopt, std::string(PART_LIMIT, 'x'));
  EXPECT_FALSE(check_package_limits(sheet, ""));

  PackageParts styles;
  add_part(styles, "xl/styles.xml", std::nullopt, big);
  const auto refused = check_package_limits(styles, "");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message,
            "part xl/styles.xml would be 67108865 bytes, more than the 67108864 bytes a part can have to be opened "
            "again");
}

}  // namespace
}  // namespace quorvel::xlsx
