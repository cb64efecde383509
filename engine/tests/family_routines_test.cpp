// The routines that the command families' bodies will call, each in its family's folder.

#include "display/conditional_format_eval.hpp"
#include "engine/cmd/analysis/regression_fit.hpp"
#include "engine/cmd/analysis/tool_list.hpp"
#include "engine/object_reanchor.hpp"
#include "engine/cmd/data/sort_keys.hpp"
#include "engine/cmd/data/text_to_columns.hpp"
#include "engine/cmd/edit/words.hpp"
#include "engine/cmd/insert/object_lists.hpp"
#include "engine/cmd/data/set_values_form.hpp"
#include "engine/cmd/insert/table_headers.hpp"
#include "engine/cmd/forecast/forecast_chart.hpp"
#include "engine/cmd/format/merge_area.hpp"
#include "engine/cmd/formulas/autosum.hpp"
#include "engine/cmd/insert/array_cut.hpp"
#include "engine/cmd/insert/chart_numbers.hpp"
#include "engine/cmd/insert/chart_recommendations.hpp"
#include "engine/cmd/insert/rule_listing.hpp"
#include "engine/pivot/labels.hpp"
#include "engine/cmd/print/cells_outside_ranges.hpp"
#include "engine/cmd/review/edit_ranges.hpp"
#include "engine/cmd/solver/constraint_rows.hpp"
#include "engine/cmd/whatif/criteria_headers.hpp"
#include "engine/cmd/whatif/scenario_values.hpp"
#include "model/scenario_store.hpp"
#include "engine/formula_cells.hpp"
#include "engine/value_json.hpp"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

// Calls helper routines directly, without going through commands, and compares them with results
// worked out by hand. The walkers hand out one item per call and an empty result at the end, which
// is why the tests drain them with while loops. Sheets are built in memory: cells are set by row
// and column counted from zero, ranges are written in A1 form. chars makes one code point from
// each byte, so it must be given plain ASCII.
std::vector<char32_t> chars(std::string_view ascii) { return std::vector<char32_t>(ascii.begin(), ascii.end()); }

TEST(BodyRoutines, WordsFieldsAndLiterals) {
  // An apostrophe inside a word and digits belong to it, a hyphen splits it, and accented letters
  // count as letters although they take two bytes each.
  WordWalker words("it's 2nd-rate, \xC3\xA9t\xC3\xA9!");
  std::vector<std::string> got;
  while (auto w = words.next_word()) got.emplace_back(*w);
  EXPECT_EQ(got, (std::vector<std::string>{"it's", "2nd", "rate", "\xC3\xA9t\xC3\xA9"}));

  struct Case {
    const char* line;
    std::vector<std::size_t> breaks;
    std::vector<std::string> fields;
  };
  // A field runs from one break to the next and is trimmed, so three breaks give two fields. A
  // line that ends before a break gives an empty field instead of fewer fields, and a pair of
  // breaks in falling order, 4 then 2, also gives an empty one.
  for (const Case& c : std::vector<Case>{
           {"ab  cdef", {0, 3, 10}, {"ab", "cdef"}}, {"ab", {0, 3, 10}, {"ab", ""}}, {"abcdef", {4, 2}, {""}}}) {
    EXPECT_EQ(slice_fixed_width_fields(chars(c.line), c.breaks), c.fields) << c.line;
  }

  std::string text(600, 'x');
  text[10] = '"';
  // The store's encoder: 250 characters to a literal, quotes doubled, literals joined by "&".
  const std::string store = model::encode_scenario_store(text);
  // The 600 characters are cut into 250, 250 and 100. The first piece grows to 253 with its
  // doubled quote and two enclosing quotes, the others to 252 and 102, and two joins add one each:
  // 609. The limit counts characters before doubling.
  EXPECT_EQ(store.size(), 253u + 1 + 252u + 1 + 102u);
  EXPECT_EQ(store.substr(0, 13), "\"xxxxxxxxxx\"\"");
  EXPECT_EQ(std::count(store.begin(), store.end(), '&'), 2);
  EXPECT_EQ(model::decode_scenario_store(store), text);

  // Rows count from zero here and from one in the formulas: the results go to row 11, and the
  // summed rows 2 to 10 are written as 3 to 11. Columns B and C get one formula each.
  const auto sums = autosum_formulas("SUM", 11, 10, 2, 1, 2);
  ASSERT_EQ(sums.size(), 2u);
  EXPECT_EQ(sums[0], std::make_tuple(11u, 1u, std::string("=SUM(B3:B11)")));
  EXPECT_EQ(std::get<2>(sums[1]), "=SUM(C3:C11)");
}

TEST(BodyRoutines, AreasAndWalks) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::Formula array = model::formula_from_text("{1,2;3,4}");
  // The array covers B2:C3, but only its top left cell is stored, so the routines must go by the
  // formula's own area to know about the other three.
  array.array = *core::parse_a1("B2:C3");
  model::set_cell(s, 1, 1, model::Cell{core::Value::number(1), model::share_formula(array), 0});
  model::Formula single = model::formula_from_text("1");
  single.array = *core::parse_a1("E5");
  model::set_cell(s, 4, 4, model::Cell{core::Value::number(1), model::share_formula(single), 0});
  model::set_cell(s, 0, 0, model::Cell{core::text_value("t"), nullptr, 0});
  model::set_cell(s, 2, 0, model::Cell{core::Value::number(7), nullptr, 0});

  // C3:D9 takes in one corner of B2:C3 and so cuts it. E5:F6 holds the one-cell array whole, and
  // D1:D9 touches neither.
  EXPECT_TRUE(range_cuts_array(s, *core::parse_a1("C3:D9")));
  EXPECT_FALSE(range_cuts_array(s, *core::parse_a1("E5:F6")));
  EXPECT_FALSE(range_cuts_array(s, *core::parse_a1("D1:D9")));

  // The search goes row by row and passes over the given cell, so B2 is found before A3. When the
  // given cell is the only one filled, there is no result.
  EXPECT_EQ(first_other_cell_in_area(s, *core::parse_a1("A1:B3"), core::CellRef{0, 0}), (core::CellRef{1, 1}));
  EXPECT_EQ(first_other_cell_in_area(s, *core::parse_a1("A1:A2"), core::CellRef{0, 0}), std::nullopt);

  FormulaCellWalker formulas(s.cells);
  std::vector<core::CellRef> at;
  while (auto f = formulas.next_formula_cell()) at.push_back(core::CellRef{f->row, f->col});
  EXPECT_EQ(at, (std::vector<core::CellRef>{{1, 1}, {4, 4}}));

  NumbersInRanges numbers(s, {*core::parse_a1("A1:B3"), *core::parse_a1("E5")});
  std::vector<double> got;
  while (auto x = numbers.next()) got.push_back(*x);
  // Ranges are taken in the order given and read row by row: the text in A1 is skipped, B2 gives
  // 1, A3 gives 7, then E5 gives 1. Formula cells count with their stored value.
  EXPECT_EQ(got, (std::vector<double>{1, 7, 1}));

  CellsOutsideRanges outside(*core::parse_a1("A1:B2"), {*core::parse_a1("A1:A2")});
  std::vector<core::CellRef> cells;
  while (auto c = outside.next()) cells.push_back(*c);
  // A1 and A2 are excluded, which leaves B1 and B2. The walker works on positions alone, so the
  // empty B1 is handed out too.
  EXPECT_EQ(cells, (std::vector<core::CellRef>{{0, 1}, {1, 1}}));
  CellsOutsideRanges everything(*core::parse_a1("A1:A2"), {});
  EXPECT_EQ(everything.next(), (core::CellRef{0, 0}));

  // The 100 is added to the offset of 10 across, but the negative -3 counts as nothing: the offset
  // down stays 5 and does not become 2.
  const auto corners = reanchor_objects(s, {FloatingPlacement{{0, 0}, 10, 5, 100, -3}});
  ASSERT_EQ(corners.size(), 1u);
  EXPECT_EQ(corners[0].cell, (core::CellRef{0, 1}));  // 110 across: column B, which starts at 64
  EXPECT_FLOAT_EQ(corners[0].dx, 46);
  EXPECT_FLOAT_EQ(corners[0].dy, 5);
}

TEST(BodyRoutines, ValuesAsTextsAndJson) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::set_cell(s, 0, 0, model::Cell{core::Value::error(core::ErrorKind::NA), nullptr, 0});
  model::set_cell(s, 0, 1, model::Cell{core::text_value("Name "), nullptr, 0});
  model::set_cell(s, 0, 2, model::Cell{core::Value::number(2.5), nullptr, 0});
  // Errors become their text, spaces are kept, and an empty cell gives an empty text, not a
  // missing one. The next routine trims and lowers the same `Name ` to `name`.
  EXPECT_EQ(row_header_texts(s, 0, 0, 3), (std::vector<std::optional<std::string>>{"#N/A", "Name ", "2.5", ""}));
  EXPECT_EQ(row_texts_trimmed_lower(wb, s, 0, 1, 1), std::vector<std::string>{"name"});
  EXPECT_EQ(cell_value_for_set_values(s, 0, 0), Json("#N/A"));
  EXPECT_EQ(cell_value_for_set_values(s, 0, 3), Json(nullptr));
  // The values follow the order of the cells asked for, C1 before B1, not their order on the
  // sheet.
  EXPECT_EQ(scenario_cell_values(s, {{0, 2}, {0, 1}}), (std::vector<Json>{Json(2.5), Json("Name ")}));
  // JSON has no way to write NaN, so it becomes null.
  EXPECT_EQ(cell_value_to_json_scalar(core::Value::number(std::nan(""))), Json(nullptr));
}

TEST(BodyRoutines, EditRangesSortKeysAndNames) {
  Engine engine = testing::engine_with_blank_book();
  OpenWorkbook& book = engine.books[0];
  model::EditRange open{"Open", {*core::parse_a1("A1:B2")}, std::nullopt, std::nullopt};
  model::EditRange guarded{"Guarded",
                           {*core::parse_a1("C1"), *core::parse_a1("D1:D3")},
                           model::PasswordHash{model::PasswordHash::Legacy{1}},
                           std::nullopt};
  const model::Sheet& sheet = *book.model->sheets[0];
  // Builds the listing anew at each call, so it shows what has been added to unlocked_ranges in
  // between. A range without a password counts as unlocked from the start.
  auto listing = [&] { return edit_ranges_to_json(sheet, {open, guarded}, book); };
  EXPECT_EQ(listing()[0], Json({{"password", false}, {"range", "A1:B2"}, {"title", "Open"}, {"unlocked", true}}));
  EXPECT_EQ(listing()[1]["range"], "C1,D1:D3");
  EXPECT_EQ(listing()[1]["unlocked"], false);
  book.unlocked_ranges.emplace_back("Sheet1", "guarded");
  EXPECT_EQ(listing()[1]["unlocked"], false);  // titles compare exactly
  book.unlocked_ranges.emplace_back("Sheet1", "Guarded");
  EXPECT_EQ(listing()[1]["unlocked"], true);

  model::Workbook wb = model::new_workbook();
  model::Style white = model::default_style();
  // White is set as an explicit solid fill, to check that it is told apart from a cell with no
  // fill.
  white.fill.pattern = model::PatternType::Solid;
  white.fill.fg = model::Color::from_rgb(0xFFFFFF);
  const std::uint32_t id = model::intern_style(wb.styles.mut(), white);
  model::set_cell(*model::sheet_mut(wb, 0), 1, 0, model::Cell{core::Value::number(1), nullptr, id});
  const auto keys = collect_sort_keys(wb, *wb.sheets[0], *core::parse_a1("A1:A2"), true,
                                      {SortLevel{0, "cellColor"}, SortLevel{0, "fontColor"}}, 0, 2);
  ASSERT_EQ(keys.size(), 2u);
  // The first index is the row and the second the sort level. A1 has no cell and gives -1, A2
  // gives its white fill, and its font, which has no colour set, gives -1.
  EXPECT_EQ(keys[0][0].color, -1);
  EXPECT_EQ(keys[1][0].color, 0xFFFFFF);
  EXPECT_EQ(keys[1][1].color, -1);

  // Names are compared without outer spaces or case, and the result is the name as the list spells
  // it, with its leading space.
  EXPECT_EQ(resolve_field_name("  region ", {"Sales"}, {" Region"}), std::optional<std::string>(" Region"));
  EXPECT_EQ(resolve_field_name("area", {"Sales"}, {"Region"}), std::nullopt);
  EXPECT_EQ(analysis_tools_to_json().size(), 13u);
  EXPECT_EQ(analysis_tools_to_json()[9], Json({{"id", "regression"}, {"label", "Regression"}}));
}

TEST(BodyRoutines, ConditionalFormatListing) {
  EXPECT_EQ(cf_entries_to_json({}), Json::array());
  model::CfCellIs greater;
  greater.op = model::CompareOp::Greater;
  greater.a = "5";
  const std::vector<model::CondFormat> entries = {
      model::CondFormat{{*core::parse_a1("A1:B3"), *core::parse_a1("D1")}, greater, 2, true},
      model::CondFormat{{}, model::make_cf_rule(model::CfRuleKind::ColorScale), 1, false},
  };
  const Json listing = cf_entries_to_json(entries);
  ASSERT_EQ(listing.size(), 2u);
  // Entries keep their list order; priority and the stop flag are not part of the listing.
  EXPECT_EQ(listing[0].size(), 2u);
  EXPECT_EQ(listing[0]["ranges"], Json({"A1:B3", "D1"}));
  EXPECT_EQ(listing[0]["rule"]["CellIs"]["op"], "Greater");
  EXPECT_EQ(listing[0]["rule"]["CellIs"]["a"], "5");
  // An operand that was not set is still listed, as null.
  EXPECT_EQ(listing[0]["rule"]["CellIs"]["b"], nullptr);
  EXPECT_EQ(listing[0]["rule"]["CellIs"]["style"]["num_fmt"], "General");
  // An entry without ranges is not dropped; it gets an empty array.
  EXPECT_EQ(listing[1]["ranges"], Json::array());
  EXPECT_TRUE(listing[1]["rule"].contains("ColorScale"));
}

TEST(BodyRoutines, AnalysisChartsAndPivotLabels) {
  // The inner lists are columns here: 1*10 + 2*100 = 210, then 3*10 = 30. Entries and columns that
  // are not there count as zero.
  EXPECT_EQ(column_dot_products({{1, 2}, {3}}, {10, 100}, 2, 0, 3), (std::vector<double>{210, 30, 0}));
  // The same lists are now rows, and 5 is added to each sum: 5 + 1*10 + 3*100 = 315 and 5 + 2*10 =
  // 25.
  EXPECT_EQ(weighted_column_sums({{1, 2}, {3}}, {10, 100}, 5, 2, 0, 2), (std::vector<double>{315, 25}));
  // Coefficients and constant come from the first list and the relation from the second. Just the
  // constant changes sign; the coefficients stay 1 and 2.
  const auto rows = negated_constraint_rows({{{1, 2}, "", 7}}, {{{}, "<=", 0}}, 0, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].coefficients, (std::vector<double>{1, 2}));
  EXPECT_EQ(rows[0].relation, "<=");
  EXPECT_EQ(rows[0].constant, -7);

  const auto series = forecast_chart_series("Forecast1", 25, 1, 5, model::ChartKind::ColumnClustered);
  ASSERT_EQ(series.size(), 4u);
  EXPECT_EQ(series[1].name, "Forecast1!$C$1");
  EXPECT_EQ(series[1].categories, "Forecast1!$A$2:$A$25");
  EXPECT_EQ(series[1].values, "Forecast1!$C$2:$C$25");
  EXPECT_EQ(series[1].kind, std::nullopt);
  // In a column chart this series carries its own kind to be drawn as a line. In a line chart,
  // checked next, no series needs one.
  EXPECT_EQ(series[2].kind, model::ChartKind::Line);
  for (const auto& s : forecast_chart_series("F", 9, 1, 5, model::ChartKind::Line)) EXPECT_EQ(s.kind, std::nullopt);

  const std::vector<std::vector<std::string>> fields = {{"East", "West"}};
  const std::vector<PivotReportRow> report = {{true, false, {0}, 0},
                                              {true, false, {}, std::nullopt},
                                              {true, true, {1}, 0},
                                              {false, false, {1}, 0},
                                              {true, false, {1}, 1}};
  // Row numbers are the offset 2 plus the position in the report. Rows that get no label still
  // count, so the fifth entry lands on 6. The entry without field items reads `Total`.
  EXPECT_EQ(pivot_row_label(report, fields, {"Sum"}, 2),
            (std::vector<std::pair<std::size_t, std::string>>{{2, "East"}, {3, "Total"}, {6, "West"}}));
  // With two value names the label also says which value it stands for; with one name that part is
  // left out, and with none there are no labels.
  EXPECT_EQ(pivot_row_label(report, fields, {"Sum", "Count"}, 0)[0].second, "East - Sum");
  EXPECT_TRUE(pivot_row_label(report, fields, {}, 0).empty());

  std::vector<ChartRecommendation> recs = {{"column", "clustered", "Clustered Column"}, {"line", "plain", "Line"}};
  EXPECT_EQ(chart_recommendations_to_json(std::move(recs)),
            Json::parse(R"([{"label":"Clustered Column","subtype":"clustered","type":"column"},
                            {"label":"Line","subtype":"plain","type":"line"}])"));
}

}  // namespace
}  // namespace quorvel::engine
