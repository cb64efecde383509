// The defined-name list: versions that share their names, changes that copy only what they touch,
// and the index that finds a name by its text and scope.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/name_list.hpp"

namespace quorvel::model {
namespace {

DefinedName name_of(std::size_t i, std::optional<std::size_t> scope = std::nullopt) {
  return DefinedName{"Name" + std::to_string(i), scope, std::to_string(i), "", false};
}

// Lists of every shape the tree takes: empty, one leaf, a leaf and a bit, full levels and one past.
TEST(NameList, PushedAndBuiltListsReadAsTheVectorTheyCameFrom) {
  for (const std::size_t count : {0u, 1u, 63u, 64u, 65u, 4095u, 4096u, 4097u, 20000u}) {
    std::vector<DefinedName> expected;
    NameList pushed;
    for (std::size_t i = 0; i < count; ++i) {
      expected.push_back(name_of(i, i % 3 == 0 ? std::optional<std::size_t>(i % 5) : std::nullopt));
      pushed.push_back(expected.back());
    }
    const NameList built(expected);
    ASSERT_EQ(pushed.size(), count);
    ASSERT_EQ(built.size(), count);
    EXPECT_EQ(pushed.to_vector(), expected) << count;
    EXPECT_EQ(built.to_vector(), expected) << count;
    EXPECT_TRUE(pushed == built) << count;
    for (std::size_t i = 0; i < count; i += 1 + count / 97) {
      EXPECT_EQ(pushed.find("NAME" + std::to_string(i), expected[i].scope), i) << count << " " << i;
      EXPECT_EQ(built.find("name" + std::to_string(i), expected[i].scope), i) << count << " " << i;
      EXPECT_EQ(pushed.find("Name" + std::to_string(i), 99), NameList::npos);
    }
    EXPECT_EQ(pushed.find("Nothing", std::nullopt), NameList::npos);
  }
}

TEST(NameList, VersionsStayApartAndShareUntilChanged) {
  NameList v1;
  for (std::size_t i = 0; i < 5000; ++i) v1.push_back(name_of(i));
  NameList v2 = v1;
  EXPECT_TRUE(v2.shares_storage_with(v1));
  v2.push_back(name_of(5000));
  v2.set(10, DefinedName{"Renamed", 2, "=1", "c", true});
  EXPECT_FALSE(v2.shares_storage_with(v1));
  EXPECT_EQ(v1.size(), 5000u);
  EXPECT_EQ(v1[10], name_of(10));
  EXPECT_EQ(v1.find("Name10", std::nullopt), 10u);
  EXPECT_EQ(v1.find("Renamed", 2), NameList::npos);
  EXPECT_EQ(v2.size(), 5001u);
  EXPECT_EQ(v2[10].name, "Renamed");
  EXPECT_EQ(v2.find("Name10", std::nullopt), NameList::npos);
  EXPECT_EQ(v2.find("RENAMED", 2), 10u);
  EXPECT_EQ(v2.find("Name5000", std::nullopt), 5000u);

  // Removing names builds the list again, positions and index included.
  EXPECT_EQ(v2.erase_if([](const DefinedName& n) { return n.name.size() == 5; }), 10u);  // Name0..Name9
  EXPECT_EQ(v2.size(), 4991u);
  EXPECT_EQ(v2[0].name, "Renamed");
  EXPECT_EQ(v2.find("Renamed", 2), 0u);
  EXPECT_EQ(v2.find("Name11", std::nullopt), 1u);
  EXPECT_EQ(v1.size(), 5000u);
}

// Two names of one text and scope (as a file may hold): the first is found, as a scan would.
TEST(NameList, TheFirstOfTwoEqualNamesIsFound) {
  NameList list(std::vector<DefinedName>{name_of(1), DefinedName{"Other", 0, "2", "", false}, name_of(1)});
  EXPECT_EQ(list.find("name1", std::nullopt), 0u);
  list.set(0, DefinedName{"Moved", std::nullopt, "3", "", false});
  EXPECT_EQ(list.find("name1", std::nullopt), 2u);
  EXPECT_EQ(find_defined_name(list, "OTHER", 0)->formula, "2");
  EXPECT_EQ(find_defined_name(list, "name1", 0)->formula, "1");  // the workbook's name, no sheet one
  EXPECT_EQ(find_defined_name(list, "Other", 1), nullptr);
}

}  // namespace
}  // namespace quorvel::model
