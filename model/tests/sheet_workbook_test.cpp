#include "model/workbook.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"
#include "model/sparkline.hpp"

namespace quorvel::model {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Value;

SheetList sheets_named(std::initializer_list<const char*> names) {
  SheetList sheets;
  for (const char* n : names) sheets.push_back(share_sheet(new_sheet(n)));
  return sheets;
}

TEST(Workbook, NewWorkbookAndSheetDefaults) {
  const Workbook wb = new_workbook();
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0]->name, "Sheet1");
  EXPECT_TRUE(wb.names->empty());
  EXPECT_EQ(wb.date_system, DateSystem::D1900);
  EXPECT_EQ(wb.calc, (CalcSettings{CalcMode::Automatic, false, 100, 0.001, false}));
  EXPECT_EQ(wb.active_sheet, 0u);
  EXPECT_EQ(wb.props, DocProps{});
  EXPECT_FALSE(wb.protected_structure);
  EXPECT_FALSE(wb.structure_password || wb.vba_project || wb.csv_delimiter || wb.passthrough);
  ASSERT_FALSE(wb.styles->styles.empty());
  EXPECT_EQ(wb.styles->styles[0].num_fmt_code(), "General");

  const Sheet& s = *wb.sheets[0];
  EXPECT_EQ(s.default_col_width, 64.0f);
  EXPECT_EQ(s.default_row_height, 20.0f);
  EXPECT_EQ(s.visibility, SheetVisibility::Visible);
  EXPECT_TRUE(s.show_gridlines && s.show_headings && s.show_zeros);
  EXPECT_FALSE(s.show_formulas || s.right_to_left);
  EXPECT_EQ(s.zoom, 100);
  EXPECT_EQ(s.print, default_print_settings());
  EXPECT_EQ(s.view, SheetView::normal);
  EXPECT_EQ(s.view_active, (CellRef{0, 0}));
  EXPECT_EQ(s.cells.len(), 0u);
  EXPECT_EQ(name_of(SheetView::pageBreakPreview), "pageBreakPreview");
  EXPECT_EQ(name_of(SheetVisibility::VeryHidden), "VeryHidden");
}

TEST(Workbook, SheetNameChecks) {
  const SheetList sheets = sheets_named({"Data", "Sheet2"});
  std::string accented31;
  for (int i = 0; i < 31; ++i) accented31 += "\xC3\xA9";  // 31 characters, 62 bytes
  const std::string forty_with_slash = std::string(20, 'a') + "/" + std::string(19, 'b');

  const char* blank = "A sheet name can't be blank.";
  const char* too_long = "A sheet name can't be longer than 31 characters.";
  const char* chars = "A sheet name can't contain any of these characters: : \\ / ? * [ ]";
  const char* apostrophe = "A sheet name can't begin or end with an apostrophe.";
  const char* reserved = "\"History\" is a reserved name.";
  const char* taken = "That name is already taken. Try a different one.";
  struct Case {
    std::string name;
    std::optional<std::size_t> renamed;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"", std::nullopt, blank},
      {std::string(31, 'x'), std::nullopt, nullptr},
      {std::string(32, 'x'), std::nullopt, too_long},
      {accented31, std::nullopt, nullptr},
      {accented31 + "\xC3\xA9", std::nullopt, too_long},
      {forty_with_slash, std::nullopt, too_long},  // length is checked before characters
      {"A:B", std::nullopt, chars},
      {"a[1]", std::nullopt, chars},
      {"Why?", std::nullopt, chars},
      {"back\\slash", std::nullopt, chars},
      {"'Plan", std::nullopt, apostrophe},
      {"Plan'", std::nullopt, apostrophe},
      {"'", std::nullopt, apostrophe},
      {"Plan's", std::nullopt, nullptr},
      {"HISTORY", std::nullopt, reserved},
      {"history", std::nullopt, reserved},
      {"History2", std::nullopt, nullptr},
      {"Histories", std::nullopt, nullptr},
      {"data", std::nullopt, taken},
      {"DATA", std::size_t(0), nullptr},  // renaming Data to DATA
      {"data", std::size_t(1), taken},    // renaming Sheet2 to data
      {" Data", std::nullopt, nullptr},   // nothing is trimmed
  };
  for (const Case& c : cases) {
    auto got = validate_sheet_name(sheets, c.name, c.renamed);
    if (c.message == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.name << ": " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(accepted)"), c.message) << c.name;
    }
  }
}

TEST(Workbook, NextFreeSheetNameAndSheetIndex) {
  EXPECT_EQ(next_free_sheet_name({}), "Sheet1");
  EXPECT_EQ(next_free_sheet_name(sheets_named({"Sheet1", "sheet2"})), "Sheet3");
  EXPECT_EQ(next_free_sheet_name(sheets_named({"Sheet2"})), "Sheet1");
  // Only the names "Sheet" + n as to_string writes n are taken numbers.
  EXPECT_EQ(next_free_sheet_name(sheets_named({"Sheet01", "Sheet1 ", "Sheet+1", "Sheet", "Sheets1"})), "Sheet1");
  EXPECT_EQ(next_free_sheet_name(sheets_named({"SHEET1", "Sheet3", "Sheet2", "Sheet99999999999999999999"})), "Sheet4");
  EXPECT_EQ(next_free_sheet_name(sheets_named({"Sheet1", "Sheet18446744073709551615"})), "Sheet2");

  const struct {
    const char* name;
    const char* stem;
    const char* tail;
    std::optional<std::uint64_t> n;
  } numbered[] = {
      {"Sheet12", "Sheet", "", 12},       {"sHEET7", "Sheet", "", 7},        {"Sheet0", "Sheet", "", 0},
      {"Sheet012", "Sheet", "", {}},      {"Sheet", "Sheet", "", {}},        {"Sheet1x", "Sheet", "", {}},
      {"Data (3)", "Data (", ")", 3},     {"data (30)", "Data (", ")", 30},  {"Data ()", "Data (", ")", {}},
      {"Data (3) ", "Data (", ")", {}},   {"Data (-3)", "Data (", ")", {}},
      {"Sheet18446744073709551615", "Sheet", "", 18446744073709551615u},
      {"Sheet99999999999999999999", "Sheet", "", {}},
  };
  for (const auto& c : numbered) EXPECT_EQ(numbered_name(c.name, c.stem, c.tail), c.n) << c.name;
  EXPECT_EQ(first_free_number({}, 2), 2u);
  EXPECT_EQ(first_free_number({2, 3, 5, 1, 2}, 2), 4u);
  EXPECT_EQ(first_free_number({1, 2, 3}, 1), 4u);
  EXPECT_EQ(first_free_number({7, 8, 9000000}, 1), 1u);
  const SheetList sheets = sheets_named({"Alpha", "\xC3\x89t\xC3\xA9", "alpha"});
  EXPECT_EQ(sheet_index(sheets, "ALPHA"), 0u);
  EXPECT_EQ(sheet_index(sheets, "\xC3\xA9t\xC3\xA9"), std::nullopt);  // only A-Z fold
  EXPECT_EQ(sheet_index(sheets, "\xC3\x89T\xC3\xA9"), 1u);
  EXPECT_EQ(sheet_index(sheets, "Alph"), std::nullopt);
}

TEST(Workbook, NextObjectIdCountsDrawingsTablesAndSlicers) {
  Workbook wb = new_workbook();
  EXPECT_EQ(next_object_id(wb), 1u);
  Sheet& s = *sheet_mut(wb, 0);
  PivotTable pivot = default_pivot_table();
  pivot.id = 40;
  s.pivots.push_back(pivot);
  s.sparklines.push_back(Sparkline{});
  EXPECT_EQ(next_object_id(wb), 1u);
  Table table;
  table.id = 7;
  s.tables.push_back(table);
  wb.sheets.push_back(share_sheet(new_sheet("Two")));
  Image image;
  image.id = 12;
  sheet_mut(wb, 1)->images.push_back(image);
  EXPECT_EQ(next_object_id(wb), 13u);

  // The largest possible id does not wrap to 0: the smallest free id is given instead.
  Shape shape;
  shape.id = UINT32_MAX;
  sheet_mut(wb, 1)->shapes.push_back(shape);
  Chart chart;
  chart.id = 1;
  sheet_mut(wb, 0)->charts.push_back(chart);
  EXPECT_EQ(next_object_id(wb), 2u);
}

TEST(Workbook, FindTableAndDefinedName) {
  Workbook wb = new_workbook();
  wb.sheets.push_back(share_sheet(new_sheet("Two")));
  Table a;
  a.name = "Sales";
  Table b;
  b.name = "sales";
  Table c;
  c.name = "Costs";
  sheet_mut(wb, 1)->tables = {c, a};
  sheet_mut(wb, 0)->tables = {b};
  EXPECT_EQ(find_table(wb, "SALES"), (TableLocation{0, 0}));
  EXPECT_EQ(find_table(wb, "costs"), (TableLocation{1, 0}));
  EXPECT_EQ(find_table(wb, "Cost"), std::nullopt);

  std::vector<DefinedName> names = {
      {"Rate", std::nullopt, "0.1", "", false},
      {"rate", std::size_t(1), "0.2", "", false},
      {"Local", std::size_t(2), "3", "", false},
  };
  EXPECT_EQ(find_defined_name(names, "RATE", 1)->formula, "0.2");  // the sheet's own name first
  EXPECT_EQ(find_defined_name(names, "RATE", 0)->formula, "0.1");
  EXPECT_EQ(find_defined_name(names, "local", 0), nullptr);  // scoped to another sheet
  EXPECT_EQ(find_defined_name(names, "local", 2)->formula, "3");
}

TEST(Workbook, SheetMutCopiesOnlyTheChangedSheet) {
  Workbook v1 = new_workbook();
  v1.sheets.push_back(share_sheet(new_sheet("Two")));
  set_cell_value(*sheet_mut(v1, 1), 3, 3, Value::number(1));
  EXPECT_EQ(sheet_mut(v1, 2), nullptr);

  Workbook v2 = v1;  // an undo version: sheets shared
  const Sheet* shared0 = v1.sheets[0].get();
  const Sheet* shared1 = v1.sheets[1].get();
  Sheet* changed = sheet_mut(v2, 1);
  set_cell_value(*changed, 3, 3, Value::number(2));

  EXPECT_EQ(v2.sheets[0].get(), shared0);  // untouched sheet still shared
  EXPECT_NE(v2.sheets[1].get(), shared1);
  EXPECT_EQ(v1.sheets[1].get(), shared1);
  EXPECT_EQ(value_at(*v1.sheets[1], 3, 3), Value::number(1));
  EXPECT_EQ(value_at(*v2.sheets[1], 3, 3), Value::number(2));
  EXPECT_EQ(sheet_mut(v2, 1), changed);  // private now: written in place
}

TEST(Workbook, SnapshotSharesMapsAndBandsUntilWritten) {
  Workbook v1 = new_workbook();
  Sheet& s = *sheet_mut(v1, 0);
  for (std::uint32_t r = 0; r < 640; ++r) {
    set_cell_value(s, r, 0, Value::number(r));
    s.comments[CellRef{r, 1}] = Comment{"me", "note", {}, false, false, false, {}};
    s.hyperlinks[CellRef{r, 2}] = Hyperlink{"https://example.test", std::nullopt, true};
    s.spill_values[CellRef{r, 3}] = Value::number(r);
  }
  s.spill_areas[CellRef{0, 3}] = RangeRef{{0, 3}, {639, 3}};
  s.rows[5].size = 30.0f;

  Workbook v2 = v1;
  Sheet& t = *sheet_mut(v2, 0);
  const Sheet& old = *v1.sheets[0];
  set_cell_value(t, 100, 0, Value::number(-1));  // first write after the snapshot

  // The sheet record was copied, but of its contents only band 1 (rows 64-127).
  EXPECT_NE(&t, &old);
  for (std::uint32_t band = 0; band < 10; ++band) EXPECT_EQ(t.cells.shares_band_with(old.cells, band), band != 1) << band;
  EXPECT_TRUE(t.comments.shares_storage_with(old.comments));
  EXPECT_TRUE(t.hyperlinks.shares_storage_with(old.hyperlinks));
  EXPECT_TRUE(t.spill_values.shares_storage_with(old.spill_values));
  EXPECT_TRUE(t.spill_areas.shares_storage_with(old.spill_areas));
  EXPECT_TRUE(t.rows.shares_storage_with(old.rows));

  // Writing a map copies that map for the new version only.
  t.comments.erase(CellRef{7, 1});
  EXPECT_FALSE(t.comments.shares_storage_with(old.comments));
  EXPECT_EQ(old.comments.size(), 640u);
  EXPECT_EQ(t.comments.size(), 639u);
  // Removing an entry that is not there copies nothing.
  EXPECT_FALSE(t.hyperlinks.erase(CellRef{7, 9}));
  EXPECT_TRUE(t.hyperlinks.shares_storage_with(old.hyperlinks));
  EXPECT_EQ(value_at(old, 100, 0), Value::number(100));
}

TEST(Workbook, CopySharesTablesUntilWritten) {
  Workbook v1 = new_workbook();
  v1.names.push_back(DefinedName{"Rate", std::nullopt, "0.5", "", false});
  Style bold = style_by_id(v1.styles, 0);
  bold.font.bold = true;
  const std::uint32_t bold_id = intern_style(v1.styles.mut(), bold);
  Style* private_first = &v1.styles.mut().styles[0];
  EXPECT_EQ(&v1.styles.mut().styles[0], private_first);  // held by one version: written in place

  Workbook v2 = v1;  // an undo version: every table shared
  EXPECT_TRUE(v2.names.shares_storage_with(v1.names));
  EXPECT_TRUE(v2.styles.shares_storage_with(v1.styles));
  EXPECT_TRUE(v2.theme.shares_storage_with(v1.theme));
  EXPECT_TRUE(v2.custom_lists.shares_storage_with(v1.custom_lists));
  EXPECT_TRUE(v2.cell_styles.shares_storage_with(v1.cell_styles));

  // Writing one table copies it for the writing version only; the others stay shared.
  DefinedName rate = v2.names[0];
  rate.formula = "0.25";
  v2.names.set(0, std::move(rate));
  v2.theme.mut().minor_font = "Aptos";
  Style italic = style_by_id(v2.styles, 0);
  italic.font.italic = true;
  EXPECT_EQ(intern_style(v2.styles.mut(), italic), bold_id + 1);
  EXPECT_FALSE(v2.names.shares_storage_with(v1.names));
  EXPECT_FALSE(v2.theme.shares_storage_with(v1.theme));
  EXPECT_FALSE(v2.styles.shares_storage_with(v1.styles));
  EXPECT_TRUE(v2.cell_styles.shares_storage_with(v1.cell_styles));
  EXPECT_EQ(v1.names->at(0).formula, "0.5");
  EXPECT_EQ(v1.theme, default_theme());
  EXPECT_EQ(v1.styles->styles.size(), std::size_t(bold_id) + 1);
  EXPECT_EQ(v2.styles->styles.size(), std::size_t(bold_id) + 2);

  // Replacing a whole table leaves the other version's alone.
  v1.names = std::vector<DefinedName>{};
  EXPECT_EQ(v2.names->size(), 1u);
  EXPECT_NE(v1.names, v2.names);
}

// The tables a scan of an area finds, by their names.
std::vector<std::string> sheet_workbook_meeting(const RunList<Table>& tables, const RangeRef& area) {
  std::vector<std::string> out;
  tables.for_each_key_meeting(area, [&](std::size_t k, const TablePlace& p) {
    if (p.range.overlaps(area)) out.push_back(tables[k].name);
  });
  return out;
}

// A sheet's tables sit in runs its copies share: a write in one copy leaves the other's tables and
// their places as they were, and a scan finds a table where its last write put it.
TEST(RunList, CopiesShareRunsAndScansFollowWrites) {
  RunList<Table> tables;
  for (std::uint32_t i = 0; i < 100; ++i) {
    Table t;
    t.name = "T" + std::to_string(i);
    t.range = RangeRef{{2 * i, 0}, {2 * i + 1, 0}};
    t.columns.resize(1);
    tables.push_back(std::move(t));
  }
  const RunList<Table> before = tables;
  tables.mut(40).range = RangeRef{{500, 3}, {501, 3}};
  EXPECT_EQ(sheet_workbook_meeting(tables, RangeRef{{0, 3}, {900, 3}}), std::vector<std::string>{"T40"});
  EXPECT_TRUE(sheet_workbook_meeting(before, RangeRef{{0, 3}, {900, 3}}).empty());
  EXPECT_EQ(sheet_workbook_meeting(before, RangeRef{{80, 0}, {80, 0}}), std::vector<std::string>{"T40"});
  // The next change makes the run's places again; a copy taken in between sees the same.
  const RunList<Table> between = tables;
  tables.erase(tables.begin() + 10);
  EXPECT_EQ(sheet_workbook_meeting(tables, RangeRef{{500, 3}, {500, 3}}), std::vector<std::string>{"T40"});
  EXPECT_EQ(sheet_workbook_meeting(between, RangeRef{{500, 3}, {500, 3}}), std::vector<std::string>{"T40"});
  EXPECT_TRUE(sheet_workbook_meeting(tables, RangeRef{{20, 0}, {21, 0}}).empty());
  EXPECT_EQ(before.size(), 100u);
  EXPECT_EQ(before[10].name, "T10");
  EXPECT_EQ(tables.size(), 99u);
  EXPECT_EQ(tables[10].name, "T11");
  EXPECT_FALSE(tables == before);
  EXPECT_TRUE(between == between);
  // Inserted in the middle, past a run's length: order and places hold.
  for (int i = 0; i < 70; ++i) {
    Table t;
    t.name = "M" + std::to_string(i);
    t.range = RangeRef{{1000 + std::uint32_t(i), 5}, {1000 + std::uint32_t(i), 5}};
    tables.insert(tables.begin() + 50, std::move(t));
  }
  EXPECT_EQ(tables[50].name, "M69");
  EXPECT_EQ(tables[119].name, "M0");
  EXPECT_EQ(tables[120].name, "T51");
  EXPECT_EQ(sheet_workbook_meeting(tables, RangeRef{{1000, 5}, {1001, 5}}), (std::vector<std::string>{"M1", "M0"}));
}

CondFormat sheet_workbook_rule(std::string_view a1, std::uint32_t priority) {
  CondFormat f;
  f.ranges = {*core::parse_a1(a1)};
  f.priority = priority;
  return f;
}

std::vector<std::uint32_t> sheet_workbook_priorities(const CondFormatList& rules) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < rules.size(); ++i) out.push_back(rules.priority(i));
  return out;
}

// A rule put in front takes priority 1 and raises every other rule's by one, whatever priorities a
// file gave them, while a copy taken before (an undo version) keeps the priorities it had.
TEST(CondFormatList, RuleInFrontRaisesTheOthersAndLeavesCopiesAlone) {
  CondFormatList rules(std::vector<CondFormat>{sheet_workbook_rule("A1", 3), sheet_workbook_rule("B1", 7)});
  const CondFormatList read = rules;
  rules.push_front_first(sheet_workbook_rule("C1", 99));
  const CondFormatList one = rules;
  rules.push_front_first(sheet_workbook_rule("D1", 0));
  EXPECT_EQ(sheet_workbook_priorities(rules), (std::vector<std::uint32_t>{1, 2, 5, 9}));
  EXPECT_EQ(sheet_workbook_priorities(one), (std::vector<std::uint32_t>{1, 4, 8}));
  EXPECT_EQ(sheet_workbook_priorities(read), (std::vector<std::uint32_t>{3, 7}));
  EXPECT_EQ(rules[0].ranges, std::vector<RangeRef>{*core::parse_a1("D1")});
  EXPECT_EQ(rules[3].ranges, std::vector<RangeRef>{*core::parse_a1("B1")});

  // As a vector, and compared with one, each rule carries its priority.
  const std::vector<CondFormat> plain = rules.to_vector();
  EXPECT_EQ(plain[2].priority, 5u);
  EXPECT_TRUE(rules == plain);
  EXPECT_TRUE(rules == CondFormatList(plain));
  std::vector<CondFormat> other = plain;
  other[3].priority = 10;
  EXPECT_FALSE(rules == other);

  // Rules added or set later keep the priority they are given; a swap keeps each rule's.
  rules.push_back(sheet_workbook_rule("E1", 20));
  rules.set_priority(0, 30);
  rules.swap_places(0, 1);
  EXPECT_EQ(sheet_workbook_priorities(rules), (std::vector<std::uint32_t>{2, 30, 5, 9, 20}));
  EXPECT_EQ(rules[1].ranges, std::vector<RangeRef>{*core::parse_a1("D1")});
  EXPECT_EQ(sheet_workbook_priorities(one), (std::vector<std::uint32_t>{1, 4, 8}));
  rules.clear();
  rules.push_back(sheet_workbook_rule("F1", 4));
  EXPECT_EQ(sheet_workbook_priorities(rules), std::vector<std::uint32_t>{4});
}

// Removing by a predicate takes one pass: the records that stay keep their order, the runs without a
// removed record stay shared with copies, and scans by place find what is left.
TEST(RunList, EraseIfKeepsOrderPlacesAndUntouchedRuns) {
  RunList<Sparkline> list;
  for (std::uint32_t i = 0; i < 1000; ++i) {
    Sparkline s;
    s.cell = CellRef{i, i % 3};
    s.source = "S" + std::to_string(i);
    list.push_back(std::move(s));
  }
  const RunList<Sparkline> before = list;
  EXPECT_EQ(list.erase_if([](const Sparkline&) { return false; }), 0u);
  EXPECT_TRUE(list.same_runs(before));
  // Rows 100-199 and every row from 900 on.
  EXPECT_EQ(list.erase_if([](const Sparkline& s) { return (s.cell.row >= 100 && s.cell.row < 200) || s.cell.row >= 900; }),
            200u);
  ASSERT_EQ(list.size(), 800u);
  EXPECT_EQ(list[99].source, "S99");
  EXPECT_EQ(list[100].source, "S200");
  EXPECT_EQ(list.back().source, "S899");
  EXPECT_EQ(common_front(list, before), 100u);
  EXPECT_EQ(before.size(), 1000u);
  std::vector<std::size_t> found;
  list.for_each_key_meeting(RangeRef{{150, 0}, {250, 2}}, [&](std::size_t k, const CellRef& at) {
    if (at.row >= 150 && at.row <= 250) found.push_back(k);
  });
  ASSERT_EQ(found.size(), 51u);
  EXPECT_EQ(list[found.front()].cell.row, 200u);
  // Everything goes.
  EXPECT_EQ(list.erase_if([](const Sparkline&) { return true; }), 800u);
  EXPECT_TRUE(list.empty());
  list.push_back(before[5]);
  EXPECT_EQ(list[0].source, "S5");
}

}  // namespace
}  // namespace quorvel::model
