// The key-tip table's shape and the lookups controls pick their badges with.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/keytips/keytip_table.hpp"

namespace quorvel::ui::keytips::keytip_table_test {

using K = KeyTipKind;

TEST(KeyTipTable, HoldsEveryRowOnceWithItsKind) {
  std::map<K, int> kinds;
  std::set<std::string_view> keys;
  for (const KeyTipEntry& row : keytip_table()) {
    ++kinds[row.kind];
    EXPECT_TRUE(keys.insert(row.keys).second) << row.keys << " twice";
    EXPECT_GE(row.keys.size(), 1u);
    EXPECT_LE(row.keys.size(), 5u);
    for (char c : row.keys) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << row.keys;
    EXPECT_EQ(row.kind == K::Submenu, row.target.empty()) << row.keys;
  }
  EXPECT_EQ(keytip_table().size(), 364u);
  EXPECT_EQ(kinds[K::Command], 226);  // AVR, Clear Validation Circles, is a command of the window
  EXPECT_EQ(kinds[K::Dialog], 39);
  EXPECT_EQ(kinds[K::Unavailable], 35);
  EXPECT_EQ(kinds[K::Activate], 21);
  EXPECT_EQ(kinds[K::Tab], 10);
  EXPECT_EQ(kinds[K::Submenu], 33);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(keytip_table()[i].kind, K::Tab);
}

TEST(KeyTipTable, BadgeOfOneTarget) {
  struct Case {
    std::string_view typed, target;
    std::optional<std::string_view> badge;
  };
  const Case cases[] = {
      {"", "home.bold", std::nullopt},                 // nothing typed: only tabs show badges
      {"H", "home.bold", "H1"},
      {"H", "home.borders", "HB"},                     // the start HBA..HBY share
      {"HB", "home.borders", std::nullopt},            // that start typed: no badge of its own
      {"H", "home.fontName", "HFF"},
      {"HF", "home.fontName", "HFF"},
      {"H", "dialog:formatCells", "HFM"},
      {"H", "formatCells", std::nullopt},              // dialogs only through "dialog:"
      {"W", "view.gridlines", "WVG"},
      {"P", "view.gridlines", "PVG"},
      {"N", "insert.textBox", std::nullopt},           // NX, NZT and NZTX share only "N"
      {"NZ", "insert.textBox", "NZT"},
      {"H", "Home", std::nullopt},                     // tab rows never belong to a target
  };
  for (const Case& c : cases) EXPECT_EQ(keytip_for_target(c.typed, c.target), c.badge) << c.typed << " " << c.target;
}

TEST(KeyTipTable, BadgesOfSeveralTargets) {
  constexpr std::string_view conditional[] = {"home.conditionalFormat", "home.manageRules", "home.clearRules"};
  EXPECT_EQ(keytip_for_group("H", conditional), "HL");
  EXPECT_EQ(keytip_for_group("HL", conditional), "HLD");
  EXPECT_EQ(keytip_for_group("", conditional), std::nullopt);
  constexpr std::string_view paste[] = {"edit.paste", "edit.pasteSpecial", "dialog:pasteSpecial"};
  const KeyTipSteps h = keytip_prefixes_for_targets("H", paste);
  ASSERT_EQ(h.count, 1);
  EXPECT_EQ(h.items[0], "HV");
  EXPECT_EQ(keytip_prefixes_for_targets("HV", paste).count, 0);  // HVP and HVS complete: the menu rows show them
  constexpr std::string_view file[] = {"file.saveAs"};
  const KeyTipSteps none = keytip_prefixes_for_targets("", file);
  ASSERT_EQ(none.count, 1);
  EXPECT_EQ(none.items[0], "F");
  EXPECT_EQ(keytip_for_tab("Home"), "H");
  EXPECT_EQ(keytip_for_tab("Draw"), "JI");
  EXPECT_EQ(keytip_for_tab("Automate"), std::nullopt);
}

TEST(KeyTipTable, RowsAndPrefixes) {
  const KeyTipEntry* nzt = keytip_lookup("NZT");
  ASSERT_TRUE(nzt);
  EXPECT_EQ(nzt->kind, K::Command);
  EXPECT_EQ(nzt->target, "insert.textBox");
  EXPECT_TRUE(keytip_prefix_exists("NZT"));     // NZTX lies behind it, but typing NZT runs at once
  EXPECT_FALSE(keytip_expects_more("NZT"));
  EXPECT_TRUE(keytip_expects_more("HB"));
  EXPECT_TRUE(keytip_expects_more("HFD"));     // no row, longer ones begin with it
  EXPECT_FALSE(keytip_expects_more("ZZ"));
  EXPECT_EQ(find_longer_keytip("E"), "ES");
  EXPECT_EQ(find_longer_keytip("HVS"), std::nullopt);
  EXPECT_EQ(keytip_lookup("HZZ"), nullptr);
  const KeyTipEntry* dialog = keytip_lookup("HFM");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(keytip_row_matches(*dialog, "dialog:formatCells"), "HFM");
  EXPECT_EQ(keytip_row_matches(*dialog, "formatCells"), std::nullopt);
  EXPECT_EQ(keytip_row_matches(*keytip_lookup("H"), "Home"), std::nullopt);
}

// The rows of a target are the rows keytip_row_matches gives it, in table order: every target the
// table names, bare and as a dialog, and targets it does not name.
TEST(KeyTipTable, RowsOfATargetAreTheMatchingRowsInOrder) {
  std::set<std::string> targets = {"", "dialog:", "dialog:dialog:formatCells", "home.bol", "home.boldX", "Home"};
  for (const KeyTipEntry& row : keytip_table()) {
    targets.insert(std::string(row.target));
    targets.insert("dialog:" + std::string(row.target));
  }
  for (const std::string& target : targets) {
    std::vector<const KeyTipEntry*> expected;
    for (const KeyTipEntry& row : keytip_table())
      if (keytip_row_matches(row, target)) expected.push_back(&row);
    const std::span<const KeyTipEntry* const> rows = keytip_rows_of(target);
    EXPECT_EQ(std::vector<const KeyTipEntry*>(rows.begin(), rows.end()), expected) << target;
  }
  EXPECT_EQ(keytip_rows_of("home.bold").size(), 1u);
  EXPECT_TRUE(keytip_rows_of("formatCells").empty());
  EXPECT_FALSE(keytip_rows_of("dialog:formatCells").empty());
}

}  // namespace quorvel::ui::keytips::keytip_table_test
