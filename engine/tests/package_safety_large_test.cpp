// Members past 64 MiB: a large worksheet whose compressed bytes can hold what it declares is taken
// in the opened file itself (and not counted against the tree budget); a member that declares more
// than a thousand times its compressed size, or one inside an embedded workbook, is refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/package_safety.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::engine {
namespace {

using std::optional;
using std::string;

constexpr std::uint64_t MIB = 1'048'576;
const string MEMBER = "Package member exceeds 64 MiB";
const string TREE = "Expanded package tree exceeds 256 MiB";

// A stored member of `stored` bytes that declares `size`: only the directory is looked at.
xlsx::testing::TestEntry sized(string name, std::size_t stored, std::uint64_t size) {
  xlsx::testing::TestEntry m(std::move(name), string(stored, 'x'), false);
  m.declared_size = std::uint32_t(size);
  return m;
}

optional<string> check(const std::vector<xlsx::testing::TestEntry>& members) {
  std::uint64_t budget = PACKAGE_TREE_BUDGET;
  return check_package(xlsx::testing::build_zip(members), 0, budget);
}

TEST(PackageSafetyLarge, MembersPastTheOrdinaryLimit) {
  const struct {
    const char* label;
    std::vector<xlsx::testing::TestEntry> members;
    optional<string> expected;
  } cases[] = {
      {"a sheet of 80 MiB in 100 KB", {sized("xl/worksheets/sheet1.xml", 100'000, 80 * MIB)}, std::nullopt},
      {"at exactly 1,000:1", {sized("xl/worksheets/sheet1.xml", 100'000, 100'000'000)}, std::nullopt},
      {"one byte past 1,000:1", {sized("xl/worksheets/sheet1.xml", 100'000, 100'000'001)}, MEMBER},
      {"a bomb of 200 MiB in 100 KB", {sized("xl/worksheets/sheet1.xml", 100'000, 200 * MIB)}, MEMBER},
      {"4 GiB less two bytes in 8 MB", {sized("xl/worksheets/sheet1.xml", 8'000'000, 0xFFFFFFFEull)}, std::nullopt},
      // Large members do not spend the tree budget, which the others still fill to the byte.
      {"large members beside a full budget",
       {sized("xl/worksheets/sheet1.xml", 100'000, 80 * MIB), sized("xl/sharedStrings.xml", 100'000, 90 * MIB),
        sized("a", 1, 64 * MIB), sized("b", 1, 64 * MIB), sized("c", 1, 64 * MIB), sized("d", 1, 64 * MIB)},
       std::nullopt},
      {"and one byte more",
       {sized("xl/worksheets/sheet1.xml", 100'000, 80 * MIB), sized("a", 1, 64 * MIB), sized("b", 1, 64 * MIB),
        sized("c", 1, 64 * MIB), sized("d", 1, 64 * MIB), sized("e", 1, 1)},
       TREE},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.members), c.expected) << c.label;
}

TEST(PackageSafetyLarge, NotInsideAnEmbeddedWorkbook) {
  const string inner = xlsx::testing::build_zip({sized("xl/worksheets/sheet1.xml", 100'000, 80 * MIB)});
  std::uint64_t budget = PACKAGE_TREE_BUDGET;
  EXPECT_EQ(check_package(inner, 1, budget), MEMBER);
}

}  // namespace
}  // namespace quorvel::engine
