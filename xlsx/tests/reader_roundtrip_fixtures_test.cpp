// Files of other programs that carry sheet rules and objects (tests/fixtures/objects_*.xlsx, made
// by make_objects_fixtures.sh): what we read is what the producer wrote, and a save of it reads
// back the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing::reader_roundtrip_fixtures_test {
namespace {

// The path is relative, so the tests must run from the directory that holds tests/.
XlsxReadOutput read_fixture(const std::string& name) { return read_ok(load_file("tests/fixtures/" + name)); }

// Dereferences the parse result unchecked: pass only valid ranges.
core::RangeRef range(std::string_view a1) { return *core::parse_a1(a1); }

// Replaces each priority by its rank from 1 and leaves the rules in their places; equal priorities
// rank by position. Priorities 5, 2, 5 become 2, 1, 3.
std::vector<model::CondFormat> ranked(std::vector<model::CondFormat> rules) {
  // Indices are sorted instead of the rules, because the caller compares the two lists position by
  // position.
  std::vector<std::size_t> order(rules.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Must be stable, or rules of equal priority could change rank between the two sides.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t x, std::size_t y) { return rules[x].priority < rules[y].priority; });
  for (std::size_t rank = 0; rank < order.size(); ++rank) rules[order[rank]].priority = std::uint32_t(rank + 1);
  return rules;
}

void expect_same_sheet(const model::Sheet& want, const model::Sheet& got) {
  SCOPED_TRACE("sheet " + want.name);
  // With equal counts, finding each wanted cell below also proves that no cell was added.
  EXPECT_EQ(want.cells.len(), got.cells.len());
  for (const model::CellEntry e : model::all_cells(want.cells)) {
    const model::Cell* cell = model::get_cell(got.cells, e.row, e.col);
    // Stops before the null pointer is read. It leaves only this function: the caller goes on with
    // the next sheet.
    ASSERT_NE(cell, nullptr) << core::cell_ref_to_a1(core::CellRef{e.row, e.col});
    EXPECT_EQ(cell->value, e.cell.value) << core::cell_ref_to_a1(core::CellRef{e.row, e.col});
  }
  EXPECT_EQ(want.merges, got.merges);
  EXPECT_TRUE(want.hyperlinks == got.hyperlinks);
  EXPECT_TRUE(want.print == got.print);
  EXPECT_TRUE(want.validations == got.validations);
  EXPECT_TRUE(want.autofilter == got.autofilter);
  EXPECT_TRUE(want.protection == got.protection);
  EXPECT_TRUE(want.edit_ranges == got.edit_ranges);
  // The writer numbers rules afresh from their priorities and order: ranks stay, values may not.
  const std::vector<model::CondFormat> want_rules = ranked(want.cond_formats.to_vector());
  const std::vector<model::CondFormat> got_rules = ranked(got.cond_formats.to_vector());
  // The loop indexes both lists by the size of one, so a difference in size has to stop here.
  ASSERT_EQ(want_rules.size(), got_rules.size());
  for (std::size_t i = 0; i < want_rules.size(); ++i) {
    EXPECT_TRUE(want_rules[i] == got_rules[i]) << "conditional format " << i;
  }
  // An empty table style stands for the default one, which the writer names.
  ASSERT_EQ(want.tables.size(), got.tables.size());
  for (std::size_t i = 0; i < want.tables.size(); ++i) {
    // A copy, as the wanted sheet is const and the style may have to be filled in. Only this side
    // needs it: the other was read from our own save, where the style is named.
    model::Table table = want.tables[i];
    if (table.style.empty()) table.style = std::string(model::DEFAULT_TABLE_STYLE);
    EXPECT_TRUE(table == got.tables[i]) << "table " << i;
  }
  EXPECT_TRUE(want.comments == got.comments);
  EXPECT_TRUE(want.images == got.images);
  EXPECT_TRUE(want.shapes == got.shapes);
  EXPECT_TRUE(want.cols == got.cols);
}

void expect_round_trip(const std::string& name) {
  SCOPED_TRACE(name);
  const XlsxReadOutput first = read_fixture(name);
  auto bytes = write_xlsx(first.workbook, XlsxKind::Xlsx);
  ASSERT_TRUE(bytes.ok()) << file_error_text(bytes.error());
  const XlsxReadOutput second = read_ok(*bytes);
  // Notices of the first read are accepted, since a fixture may hold things we drop; what we wrote
  // ourselves must read without any.
  for (const std::string& w : second.warnings) ADD_FAILURE() << "notice on reading our save: " << w;
  ASSERT_EQ(first.workbook.sheets.size(), second.workbook.sheets.size());
  for (std::size_t i = 0; i < first.workbook.sheets.size(); ++i) {
    expect_same_sheet(*first.workbook.sheets[i], *second.workbook.sheets[i]);
  }
}

TEST(ReaderObjectFixtures, SavedAgainTheyReadTheSame) {
  expect_round_trip("objects_openpyxl.xlsx");
  expect_round_trip("objects_lo.xlsx");
  expect_round_trip("objects_lo_shapes.xlsx");
}

TEST(ReaderObjectFixtures, WhatTheProducersWrote) {
  // Both files carry the same content, so one set of expectations serves them, except where a
  // producer loses something.
  for (const std::string name : {"objects_openpyxl.xlsx", "objects_lo.xlsx"}) {
    SCOPED_TRACE(name);
    const XlsxReadOutput out = read_fixture(name);
    ASSERT_EQ(out.workbook.sheets.size(), 2u);
    const model::Sheet& rules = *out.workbook.sheets[0];
    const model::Sheet& sales = *out.workbook.sheets[1];

    ASSERT_EQ(rules.validations.size(), 3u);
    // A list given in place keeps its quotation marks, which tell it from a reference such as the
    // "=" formula of the next rule.
    EXPECT_EQ(rules.validations[0].f1, "\"red,green,blue\"");
    EXPECT_FALSE(rules.validations[0].in_cell_dropdown);
    EXPECT_EQ(rules.validations[1].f1, "=$F$1:$F$3");
    EXPECT_TRUE(rules.validations[1].in_cell_dropdown);
    EXPECT_EQ(rules.validations[1].error_style, model::ErrorStyle::Warning);
    EXPECT_EQ(rules.validations[2].kind, model::ValidationKind::Whole);
    EXPECT_EQ(rules.validations[2].f2, std::optional<std::string>("100"));

    ASSERT_TRUE(rules.autofilter.has_value());
    EXPECT_EQ(rules.autofilter->range, range("A1:D10"));
    ASSERT_EQ(rules.autofilter->criteria.size(), 1u);
    EXPECT_EQ(rules.autofilter->criteria[0].criterion, model::FilterCriterion(model::FilterValues{{"a"}, true}));

    ASSERT_TRUE(rules.protection.has_value());
    // This sheet has the legacy form of password hash and the Sales sheet the salted, iterated
    // one, so both forms are covered.
    EXPECT_EQ(rules.protection->password, (model::PasswordHash{model::PasswordHash::Legacy{0xDAA7}}));
    EXPECT_TRUE(rules.protection->format_cells && rules.protection->sort && rules.protection->autofilter);
    EXPECT_FALSE(rules.protection->insert_rows || rules.protection->delete_columns);
    ASSERT_TRUE(sales.protection.has_value());
    const auto* iterated = sales.protection->password->iterated();
    // iterated() gives null for a hash of another form, so this must hold before the fields are
    // read.
    ASSERT_NE(iterated, nullptr);
    EXPECT_EQ(iterated->algorithm, "SHA-512");
    EXPECT_EQ(iterated->salt, "p4NUh86ViO3cq5hpKh7XYg==");
    EXPECT_EQ(iterated->spin_count, 100000u);
    EXPECT_TRUE(sales.protection->insert_rows && sales.protection->delete_rows);

    ASSERT_EQ(rules.cond_formats.size(), 5u);
    std::vector<model::CfRuleKind> kinds;
    for (const model::CondFormat& cf : rules.cond_formats) kinds.push_back(model::kind_of(cf.rule));
    // The order matters: the checks below pick rules by index, and std::get throws if the rule
    // there is of another kind.
    EXPECT_EQ(kinds, (std::vector<model::CfRuleKind>{model::CfRuleKind::CellIs, model::CfRuleKind::DataBar,
                                                     model::CfRuleKind::ColorScale, model::CfRuleKind::IconSet,
                                                     model::CfRuleKind::Expression}));
    EXPECT_EQ(std::get<model::CfColorScale>(rules.cond_formats[2].rule).stops.size(), 3u);
    EXPECT_EQ(std::get<model::CfDataBar>(rules.cond_formats[1].rule).color, model::Color::from_rgb(0x638EC6));
    EXPECT_TRUE(std::get<model::CfIconSet>(rules.cond_formats[3].rule).reverse);
    // Index 4 is the Expression rule.
    if (name == "objects_openpyxl.xlsx") EXPECT_TRUE(rules.cond_formats[4].stop_if_true);  // LibreOffice drops it

    ASSERT_EQ(sales.tables.size(), 1u);
    EXPECT_EQ(sales.tables[0].name, "Sales");
    EXPECT_EQ(sales.tables[0].range, range("A1:C5"));
    EXPECT_TRUE(sales.tables[0].totals_row);

    ASSERT_EQ(rules.comments.size(), 2u);
    // Row and column count from 0, so {4, 2} is C5. at() throws if no comment is there.
    const model::Comment& note = rules.comments.at(core::CellRef{4, 2});
    EXPECT_EQ(note.text, "A second note\non two lines");

    EXPECT_EQ(rules.merges, std::vector<core::RangeRef>{range("A15:C16")});
    ASSERT_EQ(rules.hyperlinks.size(), 2u);
    // Web addresses and places in the workbook share the one target field; the next link, in A13,
    // leads to a cell of the other sheet.
    EXPECT_EQ(rules.hyperlinks.at(core::CellRef{11, 0}).target, "https://example.com/start");
    EXPECT_EQ(rules.hyperlinks.at(core::CellRef{12, 0}).target, "Sales!A1");
    EXPECT_EQ(rules.print.orientation, model::Orientation::Landscape);
    EXPECT_EQ(rules.print.scale, 80);
    EXPECT_TRUE(rules.print.gridlines);

    ASSERT_EQ(rules.images.size(), 1u);
    EXPECT_EQ(rules.images[0].mime, "image/png");
    // Cell G5.
    EXPECT_EQ(rules.images[0].anchor.cell, (core::CellRef{4, 6}));
  }
}

TEST(ReaderObjectFixtures, LibreOfficeShapes) {
  const XlsxReadOutput out = read_fixture("objects_lo_shapes.xlsx");
  ASSERT_EQ(out.workbook.sheets.size(), 1u);
  const model::Sheet& s = *out.workbook.sheets[0];
  ASSERT_EQ(s.shapes.size(), 2u);
  const model::Shape& box = s.shapes[0];
  EXPECT_EQ(box.kind, model::ShapeKind::Rectangle);
  EXPECT_EQ(box.text, "box");
  EXPECT_EQ(box.fill, model::Color::from_rgb(0xFF0000));
  EXPECT_EQ(box.line, model::Color::from_rgb(0x0000FF));
  // Text properties are optional, so these checks also prove that the file's values were read and
  // not left unset.
  EXPECT_EQ(box.format.font_size, std::optional<float>(12));
  EXPECT_EQ(box.format.font, std::optional<std::string>("DejaVu Serif"));
  EXPECT_EQ(box.format.anchor, std::optional<model::TextAnchor>(model::TextAnchor::Top));
  EXPECT_EQ(box.anchor.mode, model::AnchorMode::Absolute);
  // The size comes from the cells the markers name, with this program's column widths and row heights.
  EXPECT_EQ(box.anchor.cell, (core::CellRef{2, 1}));
  // Only the sign is checked, because the width follows from this program's column widths and not
  // from a number in the file.
  EXPECT_GT(box.anchor.width, 0);
  // At 96 units to the inch; the tolerance takes up rounding when the height is added up from the
  // rows.
  EXPECT_NEAR(box.anchor.height, 48, 0.05);  // half an inch
  EXPECT_EQ(s.shapes[1].kind, model::ShapeKind::Ellipse);
  EXPECT_EQ(s.shapes[1].text, "");
  // Ids are consecutive in the order of the shapes, whatever the first one is.
  EXPECT_EQ(s.shapes[1].id, box.id + 1);
}

}  // namespace
}  // namespace quorvel::xlsx::testing::reader_roundtrip_fixtures_test
