// Pivot parts in a save and back: the source resolved to a range, the cache fields with their
// names, statistics, shared items and date groups, the records part, the table definition over
// the cache, the warning for a pivot table that cannot be written, and the model read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/dates.hpp"
#include "model/pivot.hpp"
#include "model/table.hpp"
#include "xlsx/pivot_parts.hpp"
#include "xlsx/pivot_read.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/tests/writer_test_support.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx::testing {
namespace writer_pivot_parts_test {

// The result is dereferenced at once, so the arguments must form a real calendar date.
double serial(int y, int m, int d) { return *core::date_to_serial(false, y, m, d); }

// The anchor H3 lies to the right of the sample data in columns A to F, so the pivot table does
// not cover its own source.
model::PivotTable pivot_over(std::string source) {
  model::PivotTable p = model::default_pivot_table();
  p.source = std::move(source);
  p.anchor = at("H3");
  return p;
}

// Region / Amount / When / region / (blank) / Flag, six data rows and a blank one.
model::Workbook sales_book() {
  model::Workbook wb = model::new_workbook();
  // "Region" and "region" differ only in case, and the fifth header is empty; the cache has to
  // give both columns usable names.
  const char* heads[] = {"Region", "Amount", "When", "region", "", "Flag"};
  for (int c = 0; c < 6; ++c) {
    // An empty header gets no cell at all, not a cell with an empty text.
    if (*heads[c] != 0) put(wb, std::string(1, char('A' + c)) + "1", txt(heads[c]));
  }
  const char* regions[] = {"Apple", "Pear", "APPLE", "Fig", "Kiwi", "Apple"};
  const double amounts[] = {10, 20, 30, 40, 50, 60};
  const double dates[] = {serial(2024, 1, 15), serial(2024, 2, 1), serial(2024, 2, 20),
                          serial(2024, 3, 2), serial(2024, 1, 31), serial(2024, 2, 29)};
  // Columns D and E get headers at most and no data, so their records are blank throughout. Flag
  // is TRUE on rows 2, 4 and 6 and FALSE on 3, 5 and 7, which makes TRUE the first item met.
  for (int r = 0; r < 6; ++r) {
    const std::string row = std::to_string(r + 2);
    put(wb, "A" + row, txt(regions[r]));
    put(wb, "B" + row, num(amounts[r]));
    put(wb, "C" + row, num(dates[r]));
    put(wb, "F" + row, core::Value::boolean(r % 2 == 0));
  }
  put(wb, "B9", num(1.5));  // row 8 is blank and left out; row 9 has a value
  return wb;
}

// A source text may be a range, a table name or a defined name. What can be found again by name is
// written as a name, the rest as a range with its sheet, and what does not resolve gives nothing.
TEST(PivotParts, SourceResolution) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("It's")));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("A!B")));
  // These two cells make B2:D40 the used range of Sheet2. A source of whole columns is cut to it,
  // so Sheet2!A:C becomes B2:C40.
  put(wb, "B2", num(1), 0, 1);
  put(wb, "D40", num(1), 0, 1);
  model::Table sales;
  sales.name = "Sales";
  sales.range = core::RangeRef{at("A1"), at("C5")};
  sales.totals_row = true;
  sales.columns = {column("a"), column("b"), column("c")};
  model::Table odd = sales;
  // The name of this table also reads as a cell address, so the source is expected as the range
  // E1:E3 and not by name.
  odd.name = "AB12";
  odd.totals_row = false;
  odd.range = core::RangeRef{at("E1"), at("E3")};
  odd.columns = {column("e")};
  model::Table headless = odd;
  headless.name = "NoHead";
  // Field names come from the header row, so a table without one cannot be a source.
  headless.header_row = false;
  sheet_of(wb, 0).tables.push_back(sales);
  sheet_of(wb, 0).tables.push_back(odd);
  sheet_of(wb, 0).tables.push_back(headless);
  {
    // The editor lives in a block of its own because the changes reach the workbook only when it
    // goes out of scope; resolving before that would not find the names.
    model::NameList::Editor names = wb.names.mut();
    names.push_back(model::DefinedName{"ChainA", std::nullopt, "ChainB", "", false});
    names.push_back(model::DefinedName{"ChainB", std::nullopt, "ChainC", "", false});
    names.push_back(model::DefinedName{"ChainC", std::nullopt, "ChainD", "", false});
    names.push_back(model::DefinedName{"ChainD", std::nullopt, "Sheet2!A1:B4", "", false});
    // Puts a fifth name in front of a chain of four, one more than the resolver follows.
    names.push_back(model::DefinedName{"ChainZ", std::nullopt, "ChainA", "", false});
    // This name belongs to the first sheet alone, and is expected to be written as the range it
    // stands for, unlike the workbook-wide ChainA.
    names.push_back(model::DefinedName{"Local", std::size_t(0), "B2:C3", "", false});
  }  // the names are written back here
  struct Case {
    std::string text;
    // Empty when the text must not resolve.
    std::optional<std::string> element;
  };
  // Spaces around the text and leading equals signs, even two, are dropped. A doubled apostrophe
  // in a quoted sheet name means one, and a '!' inside the quotes does not end the name. Table
  // names match without regard to case but are written as the table spells them, so "sales" gives
  // "Sales".
  const std::vector<Case> cases = {
      {"=Sheet2!A1:C10", "<worksheetSource ref=\"A1:C10\" sheet=\"Sheet2\"/>"},
      {"  Sheet2!A1:C10 ", "<worksheetSource ref=\"A1:C10\" sheet=\"Sheet2\"/>"},
      {"==A1:C3", "<worksheetSource ref=\"A1:C3\" sheet=\"Sheet1\"/>"},
      {"'It''s'!A1:B5", "<worksheetSource ref=\"A1:B5\" sheet=\"It's\"/>"},
      {"'A!B'!A1:B2", "<worksheetSource ref=\"A1:B2\" sheet=\"A!B\"/>"},
      {"Sheet2!A:C", "<worksheetSource ref=\"B2:C40\" sheet=\"Sheet2\"/>"},
      {"It's!A:C", std::nullopt},  // an empty sheet has no used range
      {"Sales", "<worksheetSource name=\"Sales\"/>"},
      {"sales", "<worksheetSource name=\"Sales\"/>"},
      {"AB12", "<worksheetSource ref=\"E1:E3\" sheet=\"Sheet1\"/>"},
      {"NoHead", std::nullopt},
      {"ChainA", "<worksheetSource name=\"ChainA\"/>"},  // four names in the chain
      {"ChainZ", std::nullopt},                     // five
      {"Local", "<worksheetSource ref=\"B2:C3\" sheet=\"Sheet1\"/>"},
      {"Sales[#All]", std::nullopt},
      {"Nowhere!A1:B2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto source = resolve_pivot_source(c.text, wb, 0, 0);
    EXPECT_EQ(source ? std::optional<std::string>(source->element) : std::nullopt, c.element) << c.text;
  }
  const auto table = resolve_pivot_source("Sales", wb, 0, 0);
  ASSERT_TRUE(table);
  // Rows count from zero: A1:C5 covers rows 0 to 4, row 4 holds the totals, so the data ends at 3.
  EXPECT_EQ(table->last_row, 3u);  // without its totals row
}

// The source has eight rows under its header, and the blank row 8 is left out, which gives the
// seven records expected in both the definition and the records part.
TEST(PivotParts, CacheDefinitionAndRecords) {
  model::Workbook wb = sales_book();
  model::PivotTable p = pivot_over("A1:F9");
  p.rows = {model::PivotField{"region", model::PivotSort::Asc, model::DateGroup::None, {}}};
  p.values = {model::PivotValue{"Amount", model::PivotFunc::Sum, "", model::ShowAs::Normal, std::nullopt}};
  // The formula loses its spaces and equals sign on the way out. AMOUNT clashes with the Amount
  // column once case is ignored, so it is not written.
  p.calculated_fields = {model::PivotCalcField{"Double", " = Amount*2 "}, model::PivotCalcField{"AMOUNT", "=1"}};
  sheet_of(wb).pivots = {p, p};
  const Written w = save(wb);
  const std::string& def = w.part("xl/pivotCache/pivotCacheDefinition1.xml");
  // A position of 0 means the part begins with this text, not merely that it contains it.
  EXPECT_EQ(def.find("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheDefinition"), 0u);
  EXPECT_NE(def.find(" r:id=\"rId1\" recordCount=\"7\" refreshOnLoad=\"1\" refreshedBy=\"Quorvel\""), std::string::npos);
  EXPECT_NE(def.find("<cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:F9\" sheet=\"Sheet1\"/></cacheSource>"),
            std::string::npos);
  // Names made unique without regard to case; a blank header named by its position.
  for (const char* name : {"Region", "Amount", "When", "region2", "Column5", "Flag"}) {
    // "region" becomes "region2" because "Region" is already taken, and the empty fifth header
    // becomes "Column5".
    EXPECT_NE(def.find(std::string("<cacheField name=\"") + name + "\" numFmtId=\"0\">"), std::string::npos) << name;
  }
  // Apple and APPLE are one item, as first met; the text column has items though no axis uses it.
  EXPECT_NE(def.find("<sharedItems containsBlank=\"1\" count=\"5\"><s v=\"Apple\"/><s v=\"Pear\"/><s v=\"Fig\"/><s v=\"Kiwi\"/><m/>"
                     "</sharedItems>"),
            std::string::npos)
      << def;
  // A number column on no axis gets its statistics but no item list, so its records carry the
  // numbers themselves. The least value, 1.5, comes from row 9, past the blank row.
  EXPECT_NE(def.find("<cacheField name=\"Amount\" numFmtId=\"0\"><sharedItems containsSemiMixedTypes=\"0\" "
                     "containsString=\"0\" containsNumber=\"1\" minValue=\"1.5\" maxValue=\"60\"/>"),
            std::string::npos);
  // databaseField="0" marks a field that is not in the source, so the records have no entry for
  // it.
  EXPECT_NE(def.find("<cacheField name=\"Double\" numFmtId=\"0\" formula=\"Amount*2\" databaseField=\"0\">"
                     "</cacheField>"),
            std::string::npos);
  EXPECT_EQ(def.find("name=\"AMOUNT\""), std::string::npos);
  // Six source columns and Double; the clashing AMOUNT is not counted.
  EXPECT_NE(def.find("<cacheFields count=\"7\">"), std::string::npos);
  // Two pivot tables on one source: two caches.
  EXPECT_TRUE(w.has("xl/pivotCache/pivotCacheDefinition2.xml"));
  EXPECT_NE(w.part("xl/workbook.xml").find("<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId"), std::string::npos);

  const std::string& records = w.part("xl/pivotCache/pivotCacheRecords1.xml");
  // In x the value is an index into the shared items, in n the number itself. The date is a plain
  // number here because no field groups the column.
  EXPECT_NE(records.find("count=\"7\"><r><x v=\"0\"/><n v=\"10\"/><n v=\""), std::string::npos) << records;
  // Row 9 holds only the amount. Its blank region is item 4, after the four names. Its blank flag
  // is item 2, after TRUE and FALSE. When, region2 and Column5 have no items, so their blanks are
  // written as m.
  EXPECT_NE(records.find("<r><x v=\"4\"/><n v=\"1.5\"/><m/><m/><m/><x v=\"2\"/></r></pivotCacheRecords>"),
            std::string::npos)
      << records;
  EXPECT_NE(w.part("xl/worksheets/_rels/sheet1.xml.rels").find("../pivotTables/pivotTable2.xml"), std::string::npos);
  // The second table must lead to the second cache; the definitions are alike, so only this link
  // tells them apart.
  EXPECT_NE(w.part("xl/pivotTables/_rels/pivotTable2.xml.rels").find("../pivotCache/pivotCacheDefinition2.xml"),
            std::string::npos);
}

// Two groupings of one column need two cache fields. The finer one, months, stays on the source
// column, and years becomes a field appended after the source columns.
TEST(PivotParts, DateGroupsChainedByParent) {
  model::Workbook wb = sales_book();
  model::PivotTable p = pivot_over("A1:C7");
  p.rows = {model::PivotField{"When", model::PivotSort::Asc, model::DateGroup::Years, {}}};
  p.columns = {model::PivotField{"When", model::PivotSort::Asc, model::DateGroup::Months, {}}};
  sheet_of(wb).pivots = {p};
  const Written w = save(wb);
  const std::string& def = w.part("xl/pivotCache/pivotCacheDefinition1.xml");
  // The three source columns are fields 0 to 2, so the added Years field is 3: par="3" names it as
  // the parent and base="2" is When itself. The end date is the day after the latest date, 2
  // March, so that this day falls inside. Twelve months and the two items for dates before and
  // after the range make 14.
  EXPECT_NE(def.find("<cacheField name=\"When\" numFmtId=\"14\"><sharedItems containsSemiMixedTypes=\"0\" "
                     "containsNonDate=\"0\" containsDate=\"1\" containsString=\"0\" minDate=\"2024-01-15T00:00:00\" "
                     "maxDate=\"2024-03-02T00:00:00\"/><fieldGroup par=\"3\" base=\"2\"><rangePr groupBy=\"months\" "
                     "startDate=\"2024-01-15T00:00:00\" endDate=\"2024-03-03T00:00:00\"/><groupItems count=\"14\">"
                     "<s v=\"&lt;1/15/2024\"/><s v=\"Jan\"/>"),
            std::string::npos)
      << def;
  EXPECT_NE(def.find("<s v=\"Dec\"/><s v=\"&gt;3/3/2024\"/></groupItems></fieldGroup></cacheField>"), std::string::npos);
  EXPECT_NE(def.find("<cacheField name=\"Years\" numFmtId=\"14\" databaseField=\"0\"><fieldGroup base=\"2\">"
                     "<rangePr groupBy=\"years\""),
            std::string::npos);
  EXPECT_NE(def.find("<s v=\"2024\"/><s v=\"&gt;3/3/2024\"/>"), std::string::npos);
  // Once the column is grouped, its records hold dates and no longer plain numbers.
  EXPECT_NE(w.part("xl/pivotCache/pivotCacheRecords1.xml").find("<d v=\"2024-01-15T00:00:00\"/>"), std::string::npos);
  const std::string& table = w.part("xl/pivotTables/pivotTable1.xml");
  // Years was asked for on the rows and months on the columns, so the rows refer to the added
  // field 3 and the columns to field 2.
  EXPECT_NE(table.find("<rowFields count=\"1\"><field x=\"3\"/></rowFields><colFields count=\"1\"><field x=\"2\"/>"),
            std::string::npos)
      << table;

  // Days has 366 items between the two ends; a column with a text is not grouped.
  p.rows[0].date_group = model::DateGroup::Days;
  // Leaves Days as the only grouping, so no parent field takes part.
  p.columns.clear();
  // The sheet holds a copy of the pivot table, so every change to p has to be stored again before
  // saving.
  sheet_of(wb).pivots = {p};
  // 366 days and the two items for dates outside the range make 368.
  EXPECT_NE(save(wb).part("xl/pivotCache/pivotCacheDefinition1.xml").find("<groupItems count=\"368\">"),
            std::string::npos);
  // Row 9 lies outside the former source A1:C7; the source is extended below so that this text
  // becomes part of the column.
  put(wb, "C9", txt("later"));
  p.source = "A1:C9";
  sheet_of(wb).pivots = {p};
  // Copied, because the saved result it comes from lasts only to the end of this statement.
  const std::string plain = save(wb).part("xl/pivotCache/pivotCacheDefinition1.xml");
  EXPECT_EQ(plain.find("fieldGroup"), std::string::npos);
}

TEST(PivotParts, TableDefinition) {
  model::Workbook wb = sales_book();
  model::PivotTable p = pivot_over("A1:F7");
  // A name of blanks counts as none, and the table is expected to be named PivotTable1.
  p.name = " ";
  p.rows = {model::PivotField{"Region", model::PivotSort::Desc, model::DateGroup::None, {"Fig"}}};
  // The first two values would both be called "Sum of Amount", so the second gets a number.
  // "0.00%" is built-in number format 10 and needs no format of its own.
  p.values = {model::PivotValue{"Amount", model::PivotFunc::Sum, "", model::ShowAs::Normal, std::nullopt},
              model::PivotValue{"Amount", model::PivotFunc::Sum, "", model::ShowAs::Rank, "0.00%"},
              model::PivotValue{"Amount", model::PivotFunc::CountNumbers, "", model::ShowAs::RunningTotal, std::nullopt}};
  // The two filters are written in different ways. Region is already a row field, so its filter
  // hides items there; Flag is on no axis and becomes a page field.
  p.filters = {model::PivotFilter{"Region", std::vector<std::string>{"Apple", "Pear"}},
               model::PivotFilter{"Flag", std::vector<std::string>{"TRUE"}}};
  // Row 1 holds the page field and row 2 the gap below it. The location leaves both out and starts
  // at the anchor, which turns H1:K9 into H3:K9.
  p.last_range = core::RangeRef{at("H1"), at("K9")};
  p.style.clear();
  sheet_of(wb).pivots = {p};
  const Written w = save(wb);
  const std::string& t = w.part("xl/pivotTables/pivotTable1.xml");
  EXPECT_NE(t.find("name=\"PivotTable1\" cacheId=\"1\""), std::string::npos);
  EXPECT_NE(t.find("<location ref=\"H3:K9\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\" "
                   "rowPageCount=\"1\" colPageCount=\"1\"/>"),
            std::string::npos)
      << t;
  // The row field: sorted, Fig collapsed, the unselected items hidden.
  EXPECT_NE(t.find("<pivotField axis=\"axisRow\" showAll=\"0\" sortType=\"descending\"><items count=\"5\">"
                   "<item x=\"0\"/><item x=\"1\"/><item x=\"2\" h=\"1\" sd=\"0\"/><item x=\"3\" h=\"1\"/>"
                   "<item t=\"default\"/></items></pivotField>"),
            std::string::npos)
      << t;
  // A page field with one selected item names it and hides nothing.
  EXPECT_NE(t.find("<pageFields count=\"1\"><pageField fld=\"5\" item=\"0\" hier=\"-1\"/></pageFields>"),
            std::string::npos);
  // Field -2 stands for the data fields themselves; it appears because there is more than one of
  // them.
  EXPECT_NE(t.find("<colFields count=\"1\"><field x=\"-2\"/></colFields>"), std::string::npos);
  // Sum is the default function, so no subtotal attribute is written.
  EXPECT_NE(t.find("<dataField name=\"Sum of Amount\" fld=\"1\" baseField=\"0\" baseItem=\"0\"/>"), std::string::npos);
  // Rank has no place in the plain showDataAs attribute and goes into an extension, whereas the
  // running total below uses the attribute.
  EXPECT_NE(t.find("<dataField name=\"Sum of Amount2\" fld=\"1\" baseField=\"0\" baseItem=\"0\" numFmtId=\"10\">"
                   "<extLst><ext uri=\"{E15A36E0-9728-4e99-A89B-3F7291B0FE68}\""),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("<dataField name=\"Count Numbers of Amount\" fld=\"1\" subtotal=\"countNums\" "
                   "showDataAs=\"runTotal\" baseField=\"0\" baseItem=\"0\"/>"),
            std::string::npos);
  // With the style cleared the element is still written, but its first attribute is
  // showRowHeaders, with no name before it.
  EXPECT_NE(t.find("<pivotTableStyleInfo showRowHeaders=\"1\""), std::string::npos);
}

// Sets many options away from one another's values, so that a setting lost or swapped between
// writer and reader shows up.
TEST(PivotParts, ReadBackAsWritten) {
  model::Workbook wb = sales_book();
  model::PivotTable p = pivot_over("A1:F7");
  p.name = "Sales by region";
  p.rows = {model::PivotField{"Region", model::PivotSort::Asc, model::DateGroup::None, {"Pear"}},
            model::PivotField{"When", model::PivotSort::None, model::DateGroup::Months, {}}};
  p.values = {model::PivotValue{"Amount", model::PivotFunc::Average, "Mean", model::ShowAs::PercentOfRowTotal, "0.0"},
              model::PivotValue{"Amount", model::PivotFunc::StdDevP, "", model::ShowAs::Rank, std::nullopt}};
  p.filters = {model::PivotFilter{"Flag", std::vector<std::string>{"TRUE"}},
               model::PivotFilter{"Region", std::vector<std::string>{"Apple", "Fig"}}};
  p.layout = model::PivotLayout::Tabular;
  p.grand_totals_rows = false;
  p.subtotals_top = false;
  p.values_on_rows = true;
  p.values_position = 1;
  p.last_range = core::RangeRef{at("H3"), at("L20")};
  p.calculated_fields = {model::PivotCalcField{"Twice", "=Amount*2"}};
  sheet_of(wb).pivots = {p};
  // The bytes are kept because they are needed twice: read into a model here, and compared with
  // the second save at the end.
  auto bytes = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(bytes.ok());
  auto read = read_xlsx(*bytes);
  ASSERT_TRUE(read.ok());
  const auto& pivots = read->workbook.sheets[0]->pivots;
  ASSERT_EQ(pivots.size(), 1u);
  const model::PivotTable& q = pivots[0];
  EXPECT_EQ(q.name, "Sales by region");
  // The source comes back in one fixed form, with its sheet and absolute addresses, though it was
  // given as A1:F7.
  EXPECT_EQ(q.source, "Sheet1!$A$1:$F$7");
  EXPECT_EQ(q.rows, p.rows);
  ASSERT_EQ(q.values.size(), 2u);
  EXPECT_EQ(q.values[0], p.values[0]);
  // The second value had no name, so it returns with the generated one. That is why its members
  // are checked singly, while the first value is compared whole.
  EXPECT_EQ(q.values[1].name, "StdDevp of Amount");
  EXPECT_EQ(q.values[1].show_as, model::ShowAs::Rank);
  EXPECT_EQ(q.values[1].func, model::PivotFunc::StdDevP);
  EXPECT_EQ(q.filters, p.filters);
  EXPECT_EQ(q.layout, model::PivotLayout::Tabular);
  EXPECT_FALSE(q.grand_totals_rows);
  // Only the row totals were switched off; this catches the two flags being exchanged.
  EXPECT_TRUE(q.grand_totals_cols);
  EXPECT_FALSE(q.subtotals_top);
  EXPECT_TRUE(q.values_on_rows);
  EXPECT_EQ(q.values_position, 1u);
  EXPECT_EQ(q.anchor, at("H3"));
  EXPECT_EQ(q.last_range, (core::RangeRef{at("H1"), at("L20")}));  // moved up by the page field + 1
  EXPECT_EQ(q.calculated_fields, p.calculated_fields);
  // Saved again, the pivot parts are the same bytes.
  const Written first = open_written(*bytes);
  // Saves the model that was read, not the one first built, so a default or name filled in by the
  // reader must not alter the parts a second time.
  const Written second = save(read->workbook);
  for (const std::string name : {"xl/pivotCache/pivotCacheDefinition1.xml", "xl/pivotCache/pivotCacheRecords1.xml",
                                 "xl/pivotTables/pivotTable1.xml"}) {
    EXPECT_EQ(second.part(name), first.part(name)) << name;
  }
}

// A source that cannot be resolved costs the pivot table but not the save: the file is still
// written, and one warning names the table.
TEST(PivotParts, UnwritablePivotTablesWarn) {
  model::Workbook wb = sales_book();
  model::PivotTable gone = pivot_over("NoSuchName");
  gone.name = "Lost";
  sheet_of(wb).pivots = {gone};
  std::vector<std::string> warnings;
  auto bytes = write_xlsx(wb, XlsxKind::Xlsx, &warnings);
  ASSERT_TRUE(bytes.ok());
  // The whole list is compared, so a further warning would fail the test as well.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"PivotTable Lost was saved as plain cells: its source no longer resolves."}));
  const Written w = open_written(*bytes);
  EXPECT_EQ(w.part("xl/workbook.xml").find("pivotCaches"), std::string::npos);
  // Looks at every part name, which covers relationship parts along with the definitions, caches
  // and records.
  for (const auto& [name, text] : w.parts) EXPECT_EQ(name.find("pivot"), std::string::npos) << name;
}

// Our own save with one part's text changed.
std::string with_part(const std::string& bytes, const std::string& name, const std::string& from, const std::string& to,
                      bool drop = false) {
  // Copies the package entry by entry in its existing order, altering or leaving out the one that
  // is named.
  auto package = open_package(std::string_view(bytes));
  EXPECT_TRUE(package.ok());
  ZipWriter zip;
  for (std::size_t i = 0; i < package->entry_count(); ++i) {
    const std::string entry = package->entry_name(i);
    std::string data = **read_part(*package, entry);
    if (entry == name) {
      // Comes before the search, so from and to are ignored when a part is dropped.
      if (drop) continue;
      const std::size_t at = data.find(from);
      // Without this check, a change in the writer's output would leave the part undamaged and the
      // case would test nothing. Only the first occurrence is replaced.
      EXPECT_NE(at, std::string::npos) << name << ": " << from;
      if (at != std::string::npos) data.replace(at, from.size(), to);
    }
    EXPECT_TRUE(zip.add(entry, data).ok());
  }
  return *zip.finish();
}

// Damages one valid save in different ways. Where the reader cannot place the table or its data,
// the table goes and the cells stay; where only a detail is unsupported, the table stays without
// it.
TEST(PivotParts, ReadingRefusals) {
  model::Workbook wb = sales_book();
  model::PivotTable p = pivot_over("A1:F7");
  p.name = "P";
  p.rows = {model::PivotField{"When", model::PivotSort::Asc, model::DateGroup::Months, {}}};
  p.values = {model::PivotValue{"Amount", model::PivotFunc::Sum, "", model::ShowAs::Normal, std::nullopt}};
  sheet_of(wb).pivots = {p};
  const std::string saved = *write_xlsx(wb, XlsxKind::Xlsx);
  const std::string table = "xl/pivotTables/pivotTable1.xml";
  const std::string cache = "xl/pivotCache/pivotCacheDefinition1.xml";
  struct Case {
    std::string label;
    std::string bytes;
    // When empty, no notice is looked for.
    std::string notice;
    std::size_t pivots;
  };
  // Dropping the table's relationships alone does no harm, because cacheId still leads to the
  // cache through the workbook; the third case takes that way out too, with an id that no cache
  // has. An unknown function falls back to Sum, and an unknown grouping leaves the field
  // ungrouped.
  const std::vector<Case> cases = {
      {"not a definition", with_part(saved, table, "<pivotTableDefinition ", "<other "),
       table + " is not a PivotTable definition; skipped", 0},
      {"reached by cacheId", with_part(saved, "xl/pivotTables/_rels/pivotTable1.xml.rels", "", "", true), "", 1},
      {"no cache", with_part(with_part(saved, "xl/pivotTables/_rels/pivotTable1.xml.rels", "", "", true), table,
                             "cacheId=\"1\"", "cacheId=\"9\""),
       "PivotTable in " + table + " has no cache; kept as plain cells", 0},
      {"other source", with_part(saved, cache, "type=\"worksheet\"", "type=\"external\""),
       "PivotTables with a external data source are not supported; kept as plain cells", 0},
      {"no location", with_part(saved, table, "<location ref=\"H3\"", "<location ref=\"nowhere\""),
       "PivotTable \"P\" has no valid location; kept as plain cells", 0},
      {"function", with_part(saved, table, "fld=\"1\"", "fld=\"1\" subtotal=\"stdDevP\""),
       "PivotTable function stdDevP is not supported; using Sum", 1},
      {"grouping", with_part(saved, cache, "groupBy=\"months\"", "groupBy=\"range\""),
       "PivotTable grouping of \"When\" is not supported; the field is ungrouped", 1},
      {"calculated items", with_part(saved, table, "<pivotTableStyleInfo", "<calculatedItems/><pivotTableStyleInfo"),
       "PivotTable \"P\": calculated items and label/value filters are not supported", 1},
  };
  for (const Case& c : cases) {
    auto read = read_xlsx(c.bytes);
    ASSERT_TRUE(read.ok()) << c.label;
    const auto& warnings = read->warnings;
    if (!c.notice.empty()) {
      EXPECT_NE(std::find(warnings.begin(), warnings.end(), c.notice), warnings.end()) << c.label;
    }
    EXPECT_EQ(read->workbook.sheets[0]->pivots.size(), c.pivots) << c.label;
  }
  // Two tables on one unusable cache: one notice, both dropped.
  p.name = "Q";
  sheet_of(wb).pivots = {p, p};
  std::string two = *write_xlsx(wb, XlsxKind::Xlsx);
  // Both tables are led to the first cache, and the next step spoils that cache. The notice then
  // has to be given once for the cache and not once for each table.
  two = with_part(two, "xl/pivotTables/_rels/pivotTable2.xml.rels", "pivotCacheDefinition2", "pivotCacheDefinition1");
  two = with_part(two, cache, "<cacheSource type=\"worksheet\">", "<cacheSource type=\"scenario\">");
  auto read = read_xlsx(two);
  ASSERT_TRUE(read.ok());
  EXPECT_TRUE(read->workbook.sheets[0]->pivots.empty());
  EXPECT_EQ(std::count(read->warnings.begin(), read->warnings.end(),
                       "PivotTables with a scenario data source are not supported; kept as plain cells"),
            1);
}

// One definition part named by three of the sheet's relationships is three pivot tables, each with
// an id of its own and, when the definition gives no name, a name of its own; what they hold is
// the same. A definition whose reading gave a notice gives it once.
TEST(PivotParts, ADefinitionNamedThriceIsThreeTables) {
  model::Workbook wb = sales_book();
  model::PivotTable p = pivot_over("A1:F7");
  p.name = "P";
  p.rows = {model::PivotField{"Region", model::PivotSort::Asc, model::DateGroup::None, {}}};
  p.values = {model::PivotValue{"Amount", model::PivotFunc::Sum, "", model::ShowAs::Normal, std::nullopt}};
  sheet_of(wb).pivots = {p};
  const std::string saved = *write_xlsx(wb, XlsxKind::Xlsx);
  const std::string rels = "xl/worksheets/_rels/sheet1.xml.rels";
  const std::string table = "xl/pivotTables/pivotTable1.xml";
  // The save already has one relationship to the definition; two more with ids of their own, put
  // in before the closing tag, make three.
  const std::string thrice = with_part(
      saved, rels, "</Relationships>",
      "<Relationship Id=\"rIdA\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable\" "
      "Target=\"../pivotTables/pivotTable1.xml\"/><Relationship Id=\"rIdB\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable\" "
      "Target=\"../pivotTables/pivotTable1.xml\"/></Relationships>");
  struct Case {
    const char* label;
    std::string bytes;
    // The expected names in reading order. Names given in the file may repeat, while blank ones
    // are numbered by the table's place.
    std::vector<std::string> names;
    const char* notice;  // given once, or null
  };
  const Case cases[] = {
      {"named", thrice, {"P", "P", "P"}, nullptr},
      {"unnamed", with_part(thrice, table, "name=\"P\"", "name=\" \""), {"PivotTable1", "PivotTable2", "PivotTable3"},
       nullptr},
      {"named with a notice", with_part(thrice, table, "<pivotTableStyleInfo", "<calculatedItems/><pivotTableStyleInfo"),
       {"P", "P", "P"}, "PivotTable \"P\": calculated items and label/value filters are not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto read = read_xlsx(c.bytes);
    ASSERT_TRUE(read.ok());
    const auto& pivots = read->workbook.sheets[0]->pivots;
    ASSERT_EQ(pivots.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      // The ids count from one in reading order, even though all three tables come from the same
      // part.
      EXPECT_EQ(pivots[i].id, i + 1);
      EXPECT_EQ(pivots[i].name, c.names[i]);
      EXPECT_EQ(pivots[i].source, pivots[0].source);
      ASSERT_EQ(pivots[i].rows.size(), 1u);
      EXPECT_EQ(pivots[i].rows[0].source_col, "Region");
      EXPECT_EQ(pivots[i].anchor, pivots[0].anchor);
    }
    if (c.notice != nullptr) {
      // Three tables but a count of one: the notice belongs to the definition, not to each table
      // made from it.
      EXPECT_EQ(std::count(read->warnings.begin(), read->warnings.end(), c.notice), 1);
    }
  }
}

// Two DataPilot tables LibreOffice saved (tools/tests/pivot_parts_peers_test.py builds them): rows by
// columns with a sum; a row field, a page field and two data fields sharing the one cache. (Kept out
// of the fixtures' top folder: LibreOffice lays out a refreshed copy of them otherwise than the
// original, which the JSON round trip's sheet comparison would take for a loss.)
TEST(PivotParts, LibreOfficeFixture) {
  // The path is relative, so the test has to run from the directory that holds tests/fixtures.
  std::ifstream in("tests/fixtures/pivot/libreoffice_datapilot.xlsx", std::ios::binary);
  ASSERT_TRUE(in.good());
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = read_xlsx(bytes);
  ASSERT_TRUE(read.ok());
  // Other warnings are allowed; only those that speak of a PivotTable fail the test.
  for (const std::string& w : read->warnings) EXPECT_EQ(w.find("PivotTable"), std::string::npos) << w;
  const model::Workbook& wb = read->workbook;
  ASSERT_EQ(wb.sheets.size(), 3u);
  ASSERT_EQ(wb.sheets[1]->pivots.size(), 1u);
  ASSERT_EQ(wb.sheets[2]->pivots.size(), 1u);
  const model::PivotTable& report = wb.sheets[1]->pivots[0];
  EXPECT_EQ(report.source, "Data!$A$1:$E$301");
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].source_col, "Region");
  ASSERT_EQ(report.columns.size(), 1u);
  EXPECT_EQ(report.columns[0].source_col, "Quarter");
  ASSERT_EQ(report.values.size(), 1u);
  EXPECT_EQ(report.values[0].func, model::PivotFunc::Sum);
  const model::PivotTable& detail = wb.sheets[2]->pivots[0];
  ASSERT_EQ(detail.filters.size(), 1u);
  EXPECT_EQ(detail.filters[0].source_col, "Region");
  // A page field with nothing picked has no selection at all, which is different from an empty
  // list of items.
  EXPECT_FALSE(detail.filters[0].selected);
  ASSERT_EQ(detail.values.size(), 2u);
  EXPECT_EQ(detail.values[0].func, model::PivotFunc::Average);
  // The name comes from the file and is not replaced by our own pattern, which would give "Average
  // of Qty".
  EXPECT_EQ(detail.values[0].name, "Average - Qty");
  EXPECT_EQ(detail.values[1].func, model::PivotFunc::Count);
  EXPECT_EQ(detail.layout, model::PivotLayout::Outline);
  EXPECT_EQ(detail.anchor, at("A8"));
  // The range starts two rows above the anchor A8: the page field is in row 6 and the gap in row
  // 7.
  EXPECT_EQ(detail.last_range, (core::RangeRef{at("A6"), at("C34")}));
  // Saved by us, each table has a cache of its own.
  const Written w = save(wb);
  // The file shares one cache between the tables, but the writer makes one for each, so the second
  // table has to refer to cache 2.
  EXPECT_TRUE(w.has("xl/pivotCache/pivotCacheDefinition2.xml"));
  EXPECT_NE(w.part("xl/pivotTables/pivotTable2.xml").find("cacheId=\"2\""), std::string::npos);
}

TEST(PivotParts, ItemTexts) {
  struct Case {
    std::string element;
    std::string text;
  };
  // Each kind of shared item becomes the text by which filters and collapsed items name it.
  // Numbers lose needless zeros, an unreadable number keeps its text, and a date becomes its
  // serial: 1 January 2024 is 45292, so 31 January is 45322.
  const std::vector<Case> cases = {
      {"<n v=\"1.50\"/>", "1.5"},          {"<n v=\"x\"/>", "x"},   {"<b v=\"true\"/>", "TRUE"},
      {"<b v=\"0\"/>", "FALSE"},           {"<m/>", "(blank)"},     {"<s v=\"Apple\"/>", "Apple"},
      {"<d v=\"2024-01-31T00:00:00\"/>", "45322"}, {"<e v=\"#N/A\"/>", "#N/A"},
  };
  for (const Case& c : cases) {
    auto tree = parse_xml_tree(c.element);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(pivot_item_text(*tree, false), c.text) << c.element;
  }
}

}  // namespace writer_pivot_parts_test
}  // namespace quorvel::xlsx::testing
