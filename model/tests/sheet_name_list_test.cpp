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

// A name whose formula is made when first read, counting how often it is made.
class CountedName final : public DeferredName {
 public:
  CountedName(DefinedName head, std::string text, int& made)
      : DeferredName(std::move(head)), text_(std::move(text)), made_(made) {}

 protected:
  std::string make_formula() const override {
    ++made_;
    return text_;
  }

 private:
  std::string text_;
  int& made_;
};

// Deferred names read as whole names, are made once however often read, keep their place through
// pushes, replacements and removals, and are not made by the index, a head read or a removal.
TEST(NameList, DeferredNamesAreMadeOnceOnFirstReadAndKeptDeferred) {
  int made = 0;
  const auto deferred = [&](std::size_t i) {
    return std::make_shared<const CountedName>(DefinedName{"Lazy" + std::to_string(i), std::nullopt, "ignored", "c", true},
                                               "\"text" + std::to_string(i) + "\"", made);
  };
  NameList list;
  std::vector<DefinedName> expected;
  for (std::size_t i = 0; i < 200; ++i) {
    if (i % 50 == 7) {
      list.push_back(deferred(i));
      expected.push_back(DefinedName{"Lazy" + std::to_string(i), std::nullopt, "\"text" + std::to_string(i) + "\"", "c", true});
    } else {
      list.push_back(name_of(i));
      expected.push_back(name_of(i));
    }
  }
  const NameList before = list;
  list.set(57, deferred(900));
  expected[57] = DefinedName{"Lazy900", std::nullopt, "\"text900\"", "c", true};
  list.set(107, name_of(107));
  expected[107] = name_of(107);
  EXPECT_EQ(list.find("LAZY900", std::nullopt), 57u);
  EXPECT_EQ(list.find("Lazy57", std::nullopt), NameList::npos);
  EXPECT_EQ(list.find_all("lazy7"), (std::vector<std::size_t>{7}));
  EXPECT_EQ(list.head(7).formula, "");
  EXPECT_NE(list.deferred(7), nullptr);
  EXPECT_EQ(list.deferred(8), nullptr);
  EXPECT_EQ(made, 0);

  list.erase_at({0, 100});
  expected.erase(expected.begin() + 100);
  expected.erase(expected.begin());
  EXPECT_EQ(made, 0);
  EXPECT_NE(list.deferred(6), nullptr);  // Lazy7, one place nearer the front
  EXPECT_EQ(list.find("Lazy157", std::nullopt), 155u);
  EXPECT_EQ(list.to_vector(), expected);
  const int made_once = made;
  EXPECT_EQ(made_once, 3);  // Lazy7, Lazy900 and Lazy157
  (void)list.to_vector();
  EXPECT_EQ(made, made_once);

  // The version copied before the changes still holds its own names.
  EXPECT_EQ(before.size(), 200u);
  EXPECT_EQ(before[57].name, "Lazy57");
  EXPECT_EQ(before[107].formula, "\"text107\"");
  EXPECT_EQ(made, made_once + 2);
  EXPECT_TRUE(list == NameList(expected));
}

}  // namespace
}  // namespace quorvel::model
