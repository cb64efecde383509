// What the reader keeps of tables and rows larger than the model holds: the first entries, and a
// notice for the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx {
namespace {

using testing::build_package;
using testing::has_warning;
using testing::num;
using testing::one_sheet;
using testing::read_ok;
using testing::style_at;
using testing::text;
using testing::value_at;
using testing::worksheet;

std::string repeated(std::string_view item, std::size_t n) {
  std::string out;
  out.reserve(item.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += item;
  return out;
}

TEST(ReaderLimits, CellFormatsPastTheTableLimit) {
  // Cell format 65,535 (the last kept) is bold; the ones past it are read as the default.
  const std::string fonts = "<fonts><font><sz val=\"11\"/></font><font><b/><sz val=\"11\"/></font></fonts>";
  const std::string xfs = "<cellXfs>" + repeated("<xf fontId=\"0\"/>", STYLE_TABLE_LIMIT - 1) +
                          "<xf fontId=\"1\" applyFont=\"1\"/>" + repeated("<xf fontId=\"1\" applyFont=\"1\"/>", 10) +
                          "</cellXfs>";
  auto def = one_sheet(worksheet("<row r=\"1\"><c r=\"A1\" s=\"65535\"><v>1</v></c>"
                                 "<c r=\"B1\" s=\"65536\"><v>2</v></c></row>"));
  def.styles = "<styleSheet xmlns=\"" + std::string(testing::NS_MAIN) + "\">" + fonts + xfs + "</styleSheet>";
  const auto out = read_ok(build_package(def));
  const model::Sheet& sheet = *out.workbook.sheets[0];
  EXPECT_TRUE(style_at(out.workbook, sheet, "A1").font.bold);
  EXPECT_FALSE(style_at(out.workbook, sheet, "B1").font.bold);
  EXPECT_EQ(value_at(sheet, "B1"), num(2));
  EXPECT_TRUE(has_warning(out.warnings,
                          "styles: 10 entries past the 65536 a table of formats, fonts, fills or borders can hold "
                          "were dropped"));
}

TEST(ReaderLimits, ARowKeepsItsFirst16384Cells) {
  // 16,384 cells rewrite A1; the ones after them would have set it to 2.
  const std::string cells = repeated("<c r=\"A1\"><v>1</v></c>", 16'384) + repeated("<c r=\"A1\"><v>2</v></c>", 5);
  const auto out = read_ok(build_package(one_sheet(worksheet("<row r=\"1\">" + cells + "</row><row r=\"2\">"
                                                             "<c r=\"B2\"><v>3</v></c></row>"))));
  const model::Sheet& sheet = *out.workbook.sheets[0];
  EXPECT_EQ(value_at(sheet, "A1"), num(1));
  EXPECT_EQ(value_at(sheet, "B2"), num(3));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": 5 cells past the 16,384 that a row can hold were dropped"));
}

// Past a row's 16,384 cells, runs of one empty tag repeated (passed over as runs, not one by one)
// among other cells: every one is counted in the notice, nothing past the limit is kept, the text
// between them stays out of the cells, and the rows after are read; alike when the part is read in
// windows of a few kilobytes that cut the runs anywhere.
TEST(ReaderLimits, RepeatedEmptyCellsPastTheLimitAreCounted) {
  const std::string cells = repeated("<c r=\"A1\"><v>1</v></c>", 16'384) + repeated("<c/>", 70'000) +
                            "<c r=\"A1\"><v>2</v></c> " + repeated("<c/>", 3) + "<c s=\"0\"/>" +
                            repeated("<c/>", 30'000) + "<x/>";
  const std::string bytes = build_package(one_sheet(
      worksheet("<row r=\"1\">" + cells + "</row><row r=\"2\"><c r=\"B2\"><v>3</v></c></row>")));
  PartWindows tiny;
  tiny.window = 4096;
  tiny.front = 16;
  tiny.ahead = 0;
  tiny.whole_up_to = 0;
  for (const PartWindows& windows : {PartWindows{}, tiny}) {
    SCOPED_TRACE(windows.window);
    auto package = open_package(std::make_shared<const std::string>(bytes));
    ASSERT_TRUE(package.ok());
    auto read = read_xlsx(std::move(*package), windows);
    ASSERT_TRUE(read.ok());
    const model::Sheet& sheet = *read->workbook.sheets[0];
    EXPECT_EQ(value_at(sheet, "A1"), num(1));
    EXPECT_EQ(value_at(sheet, "B2"), num(3));
    EXPECT_TRUE(has_warning(read->warnings,
                            "sheet \"Sheet1\": 100006 cells past the 16,384 that a row can hold were dropped"));
  }
}

TEST(ReaderLimits, ColumnRecordsPastTheFirst16384) {
  // 16,384 records widen column A; the ones after them, which would hide column B, are dropped.
  const std::string cols = "<cols>" + repeated("<col min=\"1\" max=\"1\" width=\"20\" customWidth=\"1\"/>", 16'384) +
                           repeated("<col min=\"2\" max=\"2\" hidden=\"1\"/>", 3) + "</cols>";
  const auto out = read_ok(build_package(one_sheet(worksheet("", "", cols))));
  const model::Sheet& sheet = *out.workbook.sheets[0];
  ASSERT_TRUE(sheet.cols.contains(0));
  EXPECT_EQ(sheet.cols.find(0)->second.size, std::optional<float>(140.0f));
  EXPECT_FALSE(sheet.cols.contains(1));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": 3 column records past the first 16,384 were dropped"));
}

TEST(ReaderLimits, RulesPastTheSheetLimit) {
  // Validations and conditional formats past the first 65,536 of the sheet, wherever they stand.
  const std::string validation = "<dataValidation type=\"whole\" sqref=\"A1\"><formula1>1</formula1></dataValidation>";
  const std::string rule = "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\">"
                           "<formula>1</formula></cfRule></conditionalFormatting>";
  const std::string after = "<conditionalFormatting sqref=\"B1\"><cfRule type=\"expression\"><formula>1</formula>"
                            "</cfRule><cfRule type=\"expression\"><formula>2</formula></cfRule></conditionalFormatting>" +
                            repeated(rule, MAX_SHEET_RULES - 2) + repeated(rule, 4) +
                            "<dataValidations>" + repeated(validation, MAX_SHEET_RULES - 1) + "</dataValidations>" +
                            "<dataValidations>" + repeated(validation, 3) + "</dataValidations>";
  const auto out = read_ok(build_package(one_sheet(worksheet("", after))));
  const model::Sheet& sheet = *out.workbook.sheets[0];
  EXPECT_EQ(sheet.validations.size(), MAX_SHEET_RULES);
  // The first 65,535 elements hold 65,536 rules: the rule of the next element is dropped by the
  // rule count, the three elements after it by the element count.
  EXPECT_EQ(sheet.cond_formats.size(), MAX_SHEET_RULES);
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": 2 data validation rules past the first 65,536 were dropped"));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": 4 conditional formats past the first 65,536 were dropped"));
}

TEST(ReaderLimits, OtherElementsASheetHoldsManyOf) {
  // Page breaks past the first 65,536, and elements of the root past its first 262,144 (the rows
  // among them): a page setup after those is not read.
  const std::string after = "<rowBreaks>" + repeated("<brk id=\"5\"/>", MAX_SHEET_ITEMS + 2) + "</rowBreaks>" +
                            repeated("<x/>", MAX_ROOT_ELEMENTS - 2) + repeated("<pageSetup scale=\"50\"/>", 4);
  const auto out = read_ok(build_package(one_sheet(worksheet("", after))));
  const model::Sheet& sheet = *out.workbook.sheets[0];
  EXPECT_EQ(sheet.print.row_breaks.size(), MAX_SHEET_ITEMS);
  EXPECT_EQ(sheet.print.scale, 100);
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": 2 page breaks past the first 65,536 were dropped"));
  EXPECT_TRUE(
      has_warning(out.warnings, "sheet \"Sheet1\": 4 elements of the sheet's part past the first 262,144 were dropped"));
}

TEST(ReaderLimits, MergesThatOverlapAnEarlierOneAreDropped) {
  struct Case {
    const char* refs;  // space-separated, in file order
    std::vector<const char*> kept;
    std::uint64_t dropped;
  };
  const std::vector<Case> cases = {
      {"A1:B2 A1:B2 B2:C3 C3:D4", {"A1:B2", "C3:D4"}, 2},
      {"A1:B2 C1:D2 A3:D3", {"A1:B2", "C1:D2", "A3:D3"}, 0},  // touching is not overlapping
      {"A1:XFD1048576 Z500000:AA500001", {"A1:XFD1048576"}, 1},
      {"Z500000:AA500001 A1:XFD1048576 A1:A2", {"Z500000:AA500001", "A1:A2"}, 1},
      {"A1:A1048576 B1:B1048576 C7:C8 B9:C9", {"A1:A1048576", "B1:B1048576", "C7:C8"}, 1},
      {"BZ70:CA71 A1:XFD100", {"BZ70:CA71"}, 1},  // the wide one is looked up tile by tile
      {"A1 B2:B2 A1:B2", {"A1:B2"}, 0},          // single cells are no merges at all
  };
  for (const Case& c : cases) {
    std::string items;
    std::string refs = c.refs;
    for (std::size_t at = 0; at < refs.size();) {
      const std::size_t end = std::min(refs.find(' ', at), refs.size());
      items += "<mergeCell ref=\"" + refs.substr(at, end - at) + "\"/>";
      at = end + 1;
    }
    // The same merges read through the element tree (a reference in the value) agree.
    for (const bool escaped : {false, true}) {
      std::string shown = items;
      if (escaped) {
        for (std::size_t at = shown.find(':'); at != std::string::npos; at = shown.find(':', at + 5))
          shown.replace(at, 1, "&#58;");
      }
      const auto out = read_ok(build_package(one_sheet(worksheet("", "<mergeCells>" + shown + "</mergeCells>"))));
      const model::Sheet& sheet = *out.workbook.sheets[0];
      std::vector<core::RangeRef> kept;
      for (const char* k : c.kept) kept.push_back(*core::parse_a1(k));
      EXPECT_EQ(sheet.merges, kept) << c.refs << (escaped ? " (escaped)" : "");
      const std::string notice = "sheet \"Sheet1\": " + std::to_string(c.dropped) +
                                 " merged ranges that overlap an earlier one were dropped";
      EXPECT_EQ(has_warning(out.warnings, notice), c.dropped != 0) << c.refs;
    }
  }
  // A mergeCell anywhere but in the sheet's mergeCells is no merge.
  const auto out = read_ok(build_package(one_sheet(
      worksheet("", "<extLst><ext><mergeCells><mergeCell ref=\"A1:B2\"/></mergeCells></ext></extLst>"))));
  EXPECT_TRUE(out.workbook.sheets[0]->merges.empty());
}

// Merge sets of many shapes, read from a package, against the plain filter: each range kept unless
// it overlaps one kept before it.
TEST(ReaderLimits, MergesKeptAsByComparingEveryPair) {
  // Scattered: small ones anywhere down the first columns; Column: tall ones over those columns,
  // from any row and of any width there, whole tiles or parts of them.
  enum Shape { Small, Wide, Tall, Big, FullRows, FullColumns, Again, Scattered, Column };
  struct Case {
    unsigned seed;
    std::size_t count;
    std::vector<Shape> shapes;  // drawn from evenly
    bool sorted_by_shape;       // the ranges of each shape together, in the order of `shapes`
  };
  const std::vector<Case> cases = {
      {1, 400, {Small, Again}, false},
      {2, 400, {Small, Wide, Tall}, false},
      {3, 400, {Wide, FullRows, Again}, false},
      {4, 400, {Tall, FullColumns, Again}, false},
      {5, 600, {Small, Wide, Tall, Big, FullRows, FullColumns, Again}, false},
      {6, 600, {Small, Wide, Tall, Big, FullRows, FullColumns, Again}, true},  // many small, then wider
      {7, 600, {FullRows, Wide, Small, Again}, true},                          // wide first
      {8, 300, {Big, Small, Tall}, false},
      {9, 3000, {Scattered, Column}, true},  // many small ones, then many tall ones looked up in them
      {10, 2000, {Scattered, Small, Column, Big, Again}, false},
      {11, 2000, {Scattered, Column, FullColumns}, true},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(c.seed);
    const auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
      return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng);
    };
    // Most ranges start near the top left, so they meet often; some start anywhere in the grid.
    const auto start_row = [&] { return pick(0, 9) == 0 ? pick(0, core::MAX_ROW) : pick(0, 600); };
    const auto start_col = [&] { return pick(0, 9) == 0 ? pick(0, core::MAX_COL) : pick(0, 300); };
    const auto clipped = [](std::uint32_t r0, std::uint32_t c0, std::uint64_t rows, std::uint64_t cols) {
      const auto r1 = std::uint32_t(std::min<std::uint64_t>(core::MAX_ROW, r0 + rows - 1));
      const auto c1 = std::uint32_t(std::min<std::uint64_t>(core::MAX_COL, c0 + cols - 1));
      return core::RangeRef{{r0, c0}, {r1, c1}};
    };
    std::vector<std::pair<Shape, core::RangeRef>> drawn;
    for (std::size_t i = 0; i < c.count; ++i) {
      Shape shape = c.shapes[pick(0, std::uint32_t(c.shapes.size() - 1))];
      if (shape == Again && drawn.empty()) shape = Small;
      core::RangeRef r{};
      switch (shape) {
        case Small: r = clipped(start_row(), start_col(), pick(1, 4), pick(1, 4)); break;
        case Wide: r = clipped(start_row(), start_col(), pick(1, 3), pick(200, core::COL_COUNT)); break;
        case Tall: r = clipped(start_row(), start_col(), pick(200, core::ROW_COUNT), pick(1, 3)); break;
        case Big: r = clipped(start_row(), start_col(), pick(100, 200'000), pick(100, 2000)); break;
        case FullRows: r = clipped(start_row(), 0, pick(1, 3), core::COL_COUNT); break;
        case FullColumns: r = clipped(0, start_col(), core::ROW_COUNT, pick(1, 3)); break;
        case Again: r = drawn[pick(0, std::uint32_t(drawn.size() - 1))].second; break;
        case Scattered: r = clipped(pick(0, core::MAX_ROW), pick(0, 300), pick(1, 70), pick(1, 70)); break;
        case Column:
          r = clipped(pick(0, 9) < 3 ? pick(0, 2) * 64 : pick(0, core::MAX_ROW), pick(0, 300), pick(4'000, core::ROW_COUNT),
                      pick(0, 1) ? pick(1, 3) : pick(1, 200));
          break;
      }
      if (r.start == r.end) r.end.col = r.start.col == core::MAX_COL ? r.end.col : r.end.col + 1;
      if (r.start == r.end) r.start.col -= 1;
      drawn.emplace_back(shape, r);
    }
    if (c.sorted_by_shape) {
      std::stable_sort(drawn.begin(), drawn.end(), [&](const auto& a, const auto& b) {
        const auto place = [&](Shape s) { return std::find(c.shapes.begin(), c.shapes.end(), s) - c.shapes.begin(); };
        return place(a.first) < place(b.first);
      });
    }
    std::string items;
    std::vector<core::RangeRef> kept;
    std::uint64_t dropped = 0;
    for (const auto& one : drawn) {
      const core::RangeRef& r = one.second;
      items += "<mergeCell ref=\"" + core::range_ref_to_a1(r) + "\"/>";
      const bool meets = std::any_of(kept.begin(), kept.end(), [&](const core::RangeRef& k) { return k.overlaps(r); });
      if (meets) {
        ++dropped;
      } else {
        kept.push_back(r);
      }
    }
    const auto out = read_ok(build_package(one_sheet(worksheet("", "<mergeCells>" + items + "</mergeCells>"))));
    EXPECT_EQ(out.workbook.sheets[0]->merges, kept) << "seed " << c.seed;
    std::string count = std::to_string(dropped);
    for (std::size_t at = count.size(); at > 3; at -= 3) count.insert(at - 3, ",");
    const std::string notice =
        "sheet \"Sheet1\": " + count + " merged ranges that overlap an earlier one were dropped";
    EXPECT_EQ(has_warning(out.warnings, notice), dropped != 0) << "seed " << c.seed << ", " << dropped << " dropped";
    EXPECT_GT(dropped, 0u) << "seed " << c.seed;
    EXPECT_GT(kept.size(), 1u) << "seed " << c.seed;
  }
}

TEST(ReaderLimits, SharedStringItemsOfManyPartsAndRepeats) {
  // Items read straight from the part, and the same items where something makes the reader build
  // them as trees (a deeper element in an item, a run of more children than an item keeps).
  struct Case {
    std::string item;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"<si/>", ""},
      {"<si></si>", ""},
      {"<si><t>a &amp; b</t></si>", "a & b"},
      {"<si>loose<t>kept</t></si>", "kept"},
      {"<si><r><rPr><b/></rPr><t>Hel</t></r><r><t>lo</t></r><rPh><t>x</t></rPh></si>", "Hello"},
      {"<si><t>_x00</t><r><t>41_</t></r></si>", "A"},
      {"<si><t><![CDATA[<c>]]></t><t><t>inner</t>x</t></si>", "<c>x"},
      {"<si><x:t xmlns:x=\"urn:x\">ns</x:t></si>", "ns"},
      {"<si><r><t>a</t><t>b</t></r><r><r><t>no</t></r></r></si>", "ab"},
      {"<si>" + repeated("<r><t>z</t></r>", 70'000) + "</si>", std::string(70'000, 'z')},
      // An item within an item is numbered first, as it ends first: the next number is the outer
      // one's, and so on.
      {"<si><t>outer</t><r><si><t>inner</t></si></r></si>", "inner"},
      {"<si><t>next</t></si>", "outer"},
  };
  for (const bool deep : {false, true}) {
    std::string sst = "<sst xmlns=\"" + std::string(testing::NS_MAIN) + "\">";
    std::string row = "<row r=\"1\">";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      std::string item = cases[i].item;
      // An element four levels into the item leaves it to the tree.
      if (deep && item.size() > 6) item.insert(item.size() - 5, "<a><b><c><d></d></c></b></a>");
      sst += item;
      row += "<c r=\"" + core::cell_ref_to_a1(core::CellRef{0, std::uint32_t(i)}) + "\" t=\"s\"><v>" + std::to_string(i) +
             "</v></c>";
    }
    sst += repeated("<si/>", 1000) + repeated("<si><t>same</t></si>", 1000) + "</sst>";
    row += "<c r=\"A2\" t=\"s\"><v>" + std::to_string(cases.size() + 999) + "</v></c><c r=\"B2\" t=\"s\"><v>" +
           std::to_string(cases.size() + 1999) + "</v></c></row>";
    auto def = one_sheet(worksheet(row));
    def.shared_strings = sst;
    const auto out = read_ok(build_package(def));
    const model::Sheet& sheet = *out.workbook.sheets[0];
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string text_wanted =
          deep && cases[i].text.size() == 70'000 ? std::string(65'536, 'z') : cases[i].text;
      EXPECT_EQ(model::value_at(sheet, 0, std::uint32_t(i)), text(text_wanted)) << cases[i].item.substr(0, 80) << deep;
    }
    EXPECT_EQ(value_at(sheet, "A2"), text(""));
    EXPECT_EQ(value_at(sheet, "B2"), text("same"));
    EXPECT_EQ(has_warning(out.warnings, "shared strings: 4465 runs past the 65,536 that an item keeps were dropped"),
              deep);
  }
}

}  // namespace
}  // namespace quorvel::xlsx
