// What the writer saves, this program's reader opens again with the same content.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "writer_test_support.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx {
namespace {

using testing::at;
using testing::num;
using testing::put;
using testing::put_formula;
using testing::sheet_of;
using testing::txt;

// Saves the workbook to bytes in memory and reads those bytes again. gtest's ASSERT macros need a
// void function, so a failure here is recorded with EXPECT and an empty workbook is returned; the
// test goes on with that.
model::Workbook read_back(const model::Workbook& wb, ImportWarnings* warnings = nullptr) {
  auto bytes = write_xlsx(wb, XlsxKind::Xlsx);
  EXPECT_TRUE(bytes.ok());
  if (!bytes) return {};
  auto read = read_xlsx(*bytes);
  EXPECT_TRUE(read.ok()) << (read.ok() ? "" : file_error_text(read.error()));
  if (!read) return {};
  // Reached only after a successful read; on either early return the caller's list keeps what it
  // had.
  if (warnings) *warnings = read->warnings;
  // The workbook is a member of a local object, not a local itself, so without std::move the
  // return would copy it.
  return std::move(read->workbook);
}

// Walks the wanted cells and looks each one up in the sheet that was read. It takes both workbooks
// because a cell holds only a style id, which has meaning only in the style table of its own
// workbook. A failed ASSERT leaves this helper, not the test that called it.
void expect_same_cells(const model::Sheet& want, const model::Sheet& got, const model::Workbook& wb_want,
                       const model::Workbook& wb_got) {
  // The loop below sees only cells that were wanted; the count is what catches a cell the reader
  // added.
  EXPECT_EQ(want.cells.len(), got.cells.len()) << want.name;
  for (const model::CellEntry e : model::all_cells(want.cells)) {
    // Rows and columns count from 0, so row 0, column 1 of the first sheet is reported as
    // Sheet1!B1.
    const std::string where = want.name + "!" + core::cell_ref_to_a1(core::CellRef{e.row, e.col});
    const model::Cell* cell = model::get_cell(got.cells, e.row, e.col);
    // ASSERT, since the checks that follow go through the pointer.
    ASSERT_NE(cell, nullptr) << where;
    EXPECT_EQ(cell->value, e.cell.value) << where;
    // First compares whether there is a formula at all; the texts are compared only when both
    // sides have one, so a lost formula is reported without reading through null.
    EXPECT_EQ(cell->formula != nullptr, e.cell.formula != nullptr) << where;
    if (cell->formula && e.cell.formula) {
      EXPECT_EQ(cell->formula->text, e.cell.formula->text) << where;
      EXPECT_EQ(cell->formula->array, e.cell.formula->array) << where;
    }
    // Compares the styles the ids stand for, not the ids, so the reader may number its styles
    // differently.
    EXPECT_TRUE(model::style_by_id(wb_got.styles, cell->style) == model::style_by_id(wb_want.styles, e.cell.style))
        << where;
  }
}

// Puts many kinds of content in one workbook and compares it field by field after one save and
// read. Content the reader could only take with a notice counts as a failure too.
TEST(WriterRoundTrip, WorkbookContentReadsBack) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Second sheet")));
  sheet_of(wb, 1).visibility = model::SheetVisibility::Hidden;
  model::Style bold = model::default_style();
  bold.font.bold = true;
  bold.fill = model::Fill{model::PatternType::Solid, model::Color::from_rgb(0xFFFF00), model::Color::automatic()};
  bold.set_num_fmt("0.00%");
  bold.align.h = model::HAlign::Center;
  // The second number of a theme colour is its tint in thousandths: 400 is written as tint 0.4 in
  // the rules tests, so -250 stands for -0.25.
  bold.borders.bottom = model::BorderLine{model::BorderStyle::Medium, model::Color::from_theme(4, -250)};
  // The style must be complete before it is interned, as the cells below take only the id that
  // comes back.
  const std::uint32_t bold_id = model::intern_style(wb.styles.mut(), bold);

  // The ampersand and angle brackets have to be escaped in the XML and come back as single
  // characters.
  put(wb, "A1", txt("Name & <tag>"), bold_id);
  put(wb, "B1", num(0.125), bold_id);
  put(wb, "C1", core::Value::boolean(true));
  put(wb, "D1", core::Value::error(core::ErrorKind::NA));
  // Leading, trailing and double spaces and a line break are what XML whitespace handling can
  // lose, so the comparison is exact.
  put(wb, "E1", txt("  spaces and\nline  "));
  put(wb, "F1", num(-1.5e-7));
  // An empty value with a style: the cell exists only for its format and still has to be counted
  // among the cells read back.
  put(wb, "G1", core::Value(), bold_id);
  put_formula(wb, "A2", "SUM(B1:B3)", num(0.125));
  put_formula(wb, "B2", "IF(C1,\"yes\",\"no\")", txt("yes"));
  // Spreadsheet files store newer functions such as XLOOKUP with the prefix _xlfn. in front, while
  // the model's text has none; the formula must come back as it stands here.
  put_formula(wb, "C2", "XLOOKUP(1,B1:B3,C1:C3)", core::Value::error(core::ErrorKind::NA));
  // The stored result fits the next lines: A1 of the second sheet is 42, and 42*2 is 84. The sheet
  // name has a space, so the reference needs its quotes.
  put_formula(wb, "D2", "'Second sheet'!A1*2", num(84));
  put(wb, "A1", num(42), 0, 1);
  model::Sheet& s = sheet_of(wb);
  // Corners are row, then column, from 0, both included: this is A5:C6, clear of the cells filled
  // above.
  s.merges.push_back(core::RangeRef{{4, 0}, {5, 2}});
  s.freeze = std::make_pair(2u, 1u);
  s.view_active = at("C4");
  model::LineInfo wide;
  wide.size = 100.0f;
  wide.custom = true;
  s.cols.insert_or_assign(0, wide);
  model::LineInfo tall;
  tall.size = 40.0f;
  tall.custom = true;
  // Key 3 is row 4, which holds no cell, so the height has to be saved for a row that is otherwise
  // empty.
  s.rows.insert_or_assign(3, tall);
  s.zoom = 150;
  s.show_gridlines = false;
  s.print.orientation = model::Orientation::Landscape;
  // A1:D10 in zero-based corners.
  s.print.print_area = core::RangeRef{{0, 0}, {9, 3}};
  wb.names.mut().push_back(model::DefinedName{"Rate", std::nullopt, "Sheet1!$B$1", "the rate", false});
  wb.props.title = "Round trip";
  wb.props.company = "ACME";
  wb.calc.mode = model::CalcMode::Manual;

  ImportWarnings warnings;
  const model::Workbook got = read_back(wb, &warnings);
  // Each notice becomes its own failure, and the test still goes on to the comparisons, which
  // helps to tell what the notice was about.
  for (const std::string& w : warnings) ADD_FAILURE() << "notice: " << w;
  // Stops the test here if a sheet is missing, because the lines below index both.
  ASSERT_EQ(got.sheets.size(), 2u);
  EXPECT_EQ(got.sheets[0]->name, "Sheet1");
  EXPECT_EQ(got.sheets[1]->name, "Second sheet");
  EXPECT_EQ(got.sheets[1]->visibility, model::SheetVisibility::Hidden);
  expect_same_cells(*wb.sheets[0], *got.sheets[0], wb, got);
  expect_same_cells(*wb.sheets[1], *got.sheets[1], wb, got);
  const model::Sheet& r = *got.sheets[0];
  // s still refers to the sheet that was saved, so these lines compare with the source and not
  // with repeated literals.
  EXPECT_EQ(r.merges, s.merges);
  EXPECT_EQ(r.freeze, s.freeze);
  EXPECT_EQ(r.view_active, s.view_active);
  EXPECT_EQ(r.zoom, 150);
  EXPECT_FALSE(r.show_gridlines);
  ASSERT_TRUE(r.rows.contains(3));
  EXPECT_EQ(r.rows.find(3)->second.size, std::optional<float>(40.0f));
  EXPECT_EQ(r.print.orientation, model::Orientation::Landscape);
  EXPECT_EQ(r.print.print_area, s.print.print_area);
  // The xlsx format keeps a print area as a built-in defined name. Exactly one name here shows
  // that the reader turned that one into print_area and did not list it beside Rate.
  ASSERT_EQ(got.names->size(), 1u);
  EXPECT_EQ((*got.names)[0].name, "Rate");
  EXPECT_EQ((*got.names)[0].formula, "Sheet1!$B$1");
  EXPECT_EQ((*got.names)[0].comment, "the rate");
  EXPECT_EQ(got.props, wb.props);
  EXPECT_EQ(got.calc.mode, model::CalcMode::Manual);
}

// Saving what was read from our own file writes the same bytes again, part by part.
TEST(WriterRoundTrip, RewriteOfAReadWorkbookIsByteIdentical) {
  model::Workbook wb = model::new_workbook();
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Data 2")));
  model::Style pct = model::default_style();
  pct.font.italic = true;
  pct.set_num_fmt("0.0%");
  // The percent style gets an id in this workbook's table. The reader builds a table of its own,
  // and the second save can match only if that table leads to the same written numbering.
  const std::uint32_t pct_id = model::intern_style(wb.styles.mut(), pct);
  put(wb, "A1", txt("label"));
  put(wb, "B1", num(0.25), pct_id);
  put(wb, "C1", core::Value::boolean(false));
  // The stored results agree with their inputs: 0.25*4 is 1, and the x put in A1 of the second
  // sheet below joins with the exclamation mark to x!.
  put_formula(wb, "A2", "B1*4", num(1));
  put_formula(wb, "B2", "'Data 2'!A1&\"!\"", txt("x!"));
  put(wb, "A1", txt("x"), 0, 1);
  sheet_of(wb).merges.push_back(core::RangeRef{{4, 0}, {4, 3}});
  sheet_of(wb).freeze = std::make_pair(1u, 0u);
  wb.names.mut().push_back(model::DefinedName{"Top", std::nullopt, "Sheet1!$A$1", "", false});

  // The first save is the reference. Its bytes are also the reader's input, so the second save
  // knows nothing of wb itself.
  auto first = write_xlsx(wb, XlsxKind::Xlsx);
  ASSERT_TRUE(first.ok());
  auto read = read_xlsx(*first);
  ASSERT_TRUE(read.ok()) << file_error_text(read.error());
  // Written from the reader's model, so anything the reader drops, reorders or renumbers shows up
  // as a difference in the bytes.
  auto second = write_xlsx(read->workbook, XlsxKind::Xlsx);
  ASSERT_TRUE(second.ok());
  // Equality also needs a save to hold nothing that changes from run to run: a current time
  // written into a part would break this test.
  EXPECT_TRUE(*first == *second) << "a rewrite of the read workbook differs from the first save";
}

// What the icon maker was asked, and the picture it gave.
struct IconAsked {
  std::string name;
  std::uint32_t rgb = 0, width = 0, height = 0;
};
// The maker is handed over as a plain function and has no object to keep state in, so its requests
// are collected here. The test clears the list before each save it wants to count.
std::vector<IconAsked> icons_asked;

// Stands in for the real icon maker. It records the request before it decides, so a refused name
// is counted as well. The picture depends only on the size asked for, which lets the test rebuild
// the expected bytes without knowing name or colour.
std::optional<std::string> test_icon_picture(std::string_view name, std::uint32_t rgb, std::uint32_t width,
                                             std::uint32_t height) {
  icons_asked.push_back(IconAsked{std::string(name), rgb, width, height});
  // No picture for this name, which is the case where the writer has to fall back to a box.
  if (name == "unknown") return std::nullopt;
  const model::Bytes png = testing::png_of(width, height);
  return std::string(png.begin(), png.end());
}

// An icon object is saved as the picture it draws, at its anchor and in its place among the shapes;
// a name the maker does not draw, and a save without a maker, keep the box holding the name.
TEST(WriterRoundTrip, IconsAreSavedAsTheirPictures) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  model::Shape icon;
  icon.id = 4;
  icon.kind = model::ShapeKind::Icon;
  // The height of 40.4 is not whole on purpose of the check below: a picture has whole pixels, so
  // the maker should be asked for 48 by 40.
  icon.anchor = {at("B2"), 3, 3, 48, 40.4f, model::AnchorMode::MoveOnly};
  icon.fill = model::Color::from_rgb(0xC00000);
  icon.text = "check";
  // The shapes that follow are copies of icon, so size and mode are shared and only what is set
  // afterwards differs.
  model::Shape automatic = icon;
  automatic.id = 5;
  automatic.anchor.cell = at("E2");
  automatic.fill = model::Color::automatic();
  automatic.text = "pie chart";
  model::Shape unknown = icon;
  unknown.id = 6;
  unknown.anchor.cell = at("H2");
  unknown.text = "unknown";
  model::Shape box;
  box.kind = model::ShapeKind::Rectangle;
  box.anchor = {at("B9"), 0, 0, 50, 20, model::AnchorMode::MoveAndSize};
  // The same icon again is drawn once.
  model::Shape again = icon;
  // Only id and cell differ from icon; name, colour and size are equal, so the picture made for
  // icon can serve here too.
  again.id = 7;
  again.anchor.cell = at("K2");
  // The plain box stands between two icons, so the checks on the read shapes also show that taking
  // icons out keeps the order of the rest.
  s.shapes = {icon, automatic, unknown, box, again};

  // The maker is a setting outside the workbook and stays in force until it is changed, so it has
  // to be set before read_back saves.
  set_icon_picture_maker(&test_icon_picture);
  icons_asked.clear();
  const model::Workbook got = read_back(wb);
  // Taken away before the first ASSERT: a failed ASSERT leaves the test at once, and the maker
  // would otherwise stay set for the tests that run later.
  set_icon_picture_maker(nullptr);
  // Five shapes lead to three requests: check, pie chart and unknown. The rectangle is no icon,
  // and the repeated check icon is served from the first picture.
  ASSERT_EQ(icons_asked.size(), 3u);
  EXPECT_EQ(icons_asked[0].name, "check");
  EXPECT_EQ(icons_asked[0].rgb, 0xC00000u);
  EXPECT_EQ(std::pair(icons_asked[0].width, icons_asked[0].height), std::pair(48u, 40u));
  EXPECT_EQ(icons_asked[1].rgb, 0u);  // automatic: black

  const model::Sheet& r = *got.sheets[0];
  // Guards the table below, which binds references to the first three images.
  ASSERT_EQ(r.images.size(), 3u);
  const struct {
    const model::Shape& shape;
    const model::Image& read;
  } pictures[] = {{icon, r.images[0]}, {automatic, r.images[1]}, {again, r.images[2]}};
  for (const auto& p : pictures) {
    // The icon's name lives on as the alternative text of the picture.
    EXPECT_EQ(p.read.alt, p.shape.text);
    EXPECT_EQ(p.read.mime, "image/png");
    EXPECT_EQ(p.read.anchor.cell, p.shape.anchor.cell) << p.shape.text;
    EXPECT_NEAR(p.read.anchor.width, p.shape.anchor.width, 0.5) << p.shape.text;
    // The tolerance lets the height come back as the 40.4 of the anchor or as the 40 of the
    // picture, which is 0.4 away.
    EXPECT_NEAR(p.read.anchor.height, p.shape.anchor.height, 0.5) << p.shape.text;
    ASSERT_TRUE(p.read.data);
    EXPECT_EQ(*p.read.data, testing::png_of(48, 40)) << p.shape.text;
  }
  // What is left as shapes: the icon the maker refused, now a box with its name as text, and the
  // rectangle, in their old order.
  ASSERT_EQ(r.shapes.size(), 2u);
  EXPECT_EQ(r.shapes[0].text, "unknown");
  EXPECT_EQ(r.shapes[1].kind, model::ShapeKind::Rectangle);

  // No maker: every icon stays a box with its name.
  icons_asked.clear();
  // The same workbook is saved again, which works because read_back takes it as const and the
  // pictures were never put into it. With no maker set, all five shapes stay shapes and no image
  // appears.
  const model::Workbook plain = read_back(wb);
  EXPECT_TRUE(icons_asked.empty());
  EXPECT_TRUE(plain.sheets[0]->images.empty());
  EXPECT_EQ(plain.sheets[0]->shapes.size(), 5u);
}

// Covers content that lives beside the cell table: values spilled from an array formula and
// pictures placed in cells.
TEST(WriterRoundTrip, SpillsArrayFormulasAndPictures) {
  model::Workbook wb = model::new_workbook();
  put_formula(wb, "A1", "SEQUENCE(3)", num(1));
  model::Sheet& s = sheet_of(wb);
  // Keyed by the anchor cell, with the whole area A1:A3 as its value. The anchor's own result is
  // in the cell; only the other two values go into spill_values.
  s.spill_areas.insert_or_assign(at("A1"), core::RangeRef{{0, 0}, {2, 0}});
  s.spill_values.insert_or_assign(at("A2"), num(2));
  s.spill_values.insert_or_assign(at("A3"), num(3));
  const auto picture = testing::picture_of(testing::png_of(3, 3), "dot");
  // Rows and columns count from 0, so these two calls fill B6 and B7, with the same picture record
  // in both.
  model::put_cell_picture(s, 5, 1, picture);
  model::put_cell_picture(s, 6, 1, picture);

  ImportWarnings warnings;
  const model::Workbook got = read_back(wb, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << "notice: " << w;
  ASSERT_EQ(got.sheets.size(), 1u);
  const model::Sheet& r = *got.sheets[0];
  const model::Cell* anchor = model::get_cell(r.cells, 0, 0);
  // Checks the pointer and its formula together, since both are followed in the next lines.
  ASSERT_TRUE(anchor && anchor->formula);
  EXPECT_EQ(anchor->formula->text, "SEQUENCE(3)");
  EXPECT_EQ(anchor->value, num(1));
  // The spilled values lie inside the anchor's array range and are not taken back as cells.
  EXPECT_EQ(model::get_cell(r.cells, 1, 0), nullptr);
  // Both keys are asserted first, because find would otherwise give an end iterator that must not
  // be followed.
  ASSERT_TRUE(r.cell_pictures.contains(at("B6")));
  ASSERT_TRUE(r.cell_pictures.contains(at("B7")));
  const auto& p6 = r.cell_pictures.find(at("B6"))->second;
  EXPECT_EQ(p6, r.cell_pictures.find(at("B7"))->second);  // still one shared record
  EXPECT_EQ(p6->data, picture->data);
  EXPECT_EQ(p6->alt, "dot");
}

}  // namespace
}  // namespace quorvel::xlsx

namespace quorvel::xlsx {
namespace {

// Sheet rules and objects: what a save holds, the reader gives back; where the writer renumbers or
// renames, the reader gives back the written form.
TEST(WriterRoundTrip, SheetRulesAndObjectsReadBack) {
  // Gives one sheet an example of many rules and objects. Most are compared whole with the source;
  // where the written form differs, the expected value is a copy of the source with just that
  // field changed.
  model::Workbook wb = model::new_workbook();
  for (int r = 1; r <= 6; ++r) {
    put(wb, "A" + std::to_string(r), num(r));
    put(wb, "B" + std::to_string(r), num(r * 2));
  }
  model::Sheet& s = sheet_of(wb);

  model::Validation list;
  list.ranges = {core::RangeRef{{1, 2}, {5, 2}}};
  list.kind = model::ValidationKind::List;
  list.f1 = "\"a,b\"";
  // In the file the attribute showDropDown has the opposite sense: 1 hides the arrow. This rule
  // and the next carry one value each, so a flip on only one side, reader or writer, is seen.
  list.in_cell_dropdown = false;
  list.error_style = model::ErrorStyle::Information;
  list.input_title = "T";
  list.input_message = "M";
  model::Validation ranged = list;
  // This formula begins with an equals sign, while the bounds 1 and 10 below do not; both forms
  // must come back as they are.
  ranged.f1 = "=$A$1:$A$6";
  ranged.in_cell_dropdown = true;
  model::Validation whole;
  // One rule over two separate areas, D1 and D5:E10, which has to stay one rule.
  whole.ranges = {core::RangeRef{{0, 3}, {0, 3}}, core::RangeRef{{4, 3}, {9, 4}}};
  whole.kind = model::ValidationKind::Whole;
  whole.op = model::CompareOp::NotBetween;
  whole.f1 = "1";
  whole.f2 = "10";
  s.validations = {list, ranged, whole};

  s.autofilter = model::AutoFilter{core::RangeRef{{0, 0}, {5, 1}},
                                   {{0, model::FilterValues{{"1", "2"}, true}},
                                    {1, model::FilterCustom{{">", "4"}, model::FilterCondition{"<", "10"}, true}}}};
  model::SheetProtection protection;
  // The older short hash here and the iterated hash on the edit range below cover both forms a
  // password can take.
  protection.password = model::PasswordHash{model::PasswordHash::Legacy{0x0A1B}};
  protection.format_cells = true;
  protection.sort = true;
  protection.select_locked = false;
  s.protection = protection;
  model::EditRange inputs;
  inputs.title = "Inputs";
  inputs.ranges = {core::RangeRef{{0, 0}, {1, 1}}};
  inputs.password = model::PasswordHash{model::PasswordHash::Iterated{"SHA-512", "aGFzaA==", "c2FsdA==", 1000}};
  s.edit_ranges = {inputs};

  model::Style red = model::default_style();
  red.font.color = model::Color::from_rgb(0xC00000);
  model::CfCellIs above;
  above.op = model::CompareOp::Greater;
  above.a = "3";
  above.style = model::make_rule_style(red);
  model::CfDataBar bar;
  // A flat bar cannot be expressed in the plain rule and needs the extension as well, so this rule
  // is put together again from two places in the sheet.
  bar.gradient = false;
  model::CfIconSet icons;
  icons.set = "3Arrows";
  // Three thresholds for a set of three icons. The writer changes a list that is too short for its
  // set, as the icon set test of the writer rules shows, and it would then not compare equal.
  icons.thresholds = {model::CfPercent{0}, model::CfPercent{33}, model::CfPercent{67}};
  const std::vector<core::RangeRef> column_a{core::RangeRef{{0, 0}, {5, 0}}};
  s.cond_formats = {model::CondFormat{column_a, above, 5, true}, model::CondFormat{column_a, bar, 2, false},
                    model::CondFormat{column_a, icons, 5, false}};

  model::Table table;
  // The space is not allowed in a table name, so the writer changes it; the expected name further
  // down has an underscore.
  table.name = "My Table";
  table.range = core::RangeRef{{0, 0}, {6, 1}};
  // The totals row is the last row of the range, row 7, just below the six rows of numbers. The
  // first column gives it a label and the second a function, so both kinds are covered.
  table.totals_row = true;
  model::TableColumn first = testing::column("Number");
  first.totals_label = "Total";
  model::TableColumn second = testing::column("Twice");
  second.totals = model::TotalsFunction::Sum;
  table.columns = {first, second};
  table.style = "TableStyleLight1";
  s.tables = {table};
  s.autofilter.reset();  // a table's range carries no sheet autofilter

  model::Comment note;
  note.author = "Ann";
  note.text = "a note";
  note.visible = true;
  model::Comment thread;
  thread.author = "Bob";
  thread.text = "why?";
  thread.threaded = true;
  thread.resolved = true;
  thread.replies = {{"Ann", "because"}};
  // One date for the comment itself and one for its single reply, in that order.
  thread.dates = {"2024-05-01T10:20:30.00", "2024-05-02T08:00:00.00"};
  s.comments.insert_or_assign(at("D2"), note);
  s.comments.insert_or_assign(at("D4"), thread);

  model::Image image;
  // The picture has 4 by 4 pixels but is shown at 64 by 40, so the size read back must come from
  // the anchor and not from the image data.
  image.anchor = {at("F2"), 3, 4, 64, 40, model::AnchorMode::MoveOnly};
  image.data = model::make_image_data(testing::png_of(4, 4));
  image.mime = "image/png";
  image.alt = "dot";
  s.images = {image};
  model::Shape box;
  box.kind = model::ShapeKind::TextBox;
  box.anchor = {at("H2"), 0, 0, 128, 60, model::AnchorMode::MoveAndSize};
  box.fill = model::Color::from_rgb(0xFFFF00);
  box.line = model::Color::from_rgb(0x0000FF);
  // The empty line in the middle has to survive as an empty paragraph.
  box.text = "line one\n\nline three";
  box.format.font_size = 14;
  box.format.bold = true;
  box.format.font = "Arial";
  box.format.align = model::TextAlign::Center;
  box.format.anchor = model::TextAnchor::Middle;
  model::Shape arrow;
  arrow.kind = model::ShapeKind::Arrow;
  arrow.anchor = {at("H8"), 0, 0, 100, 20, model::AnchorMode::Absolute};
  arrow.line = model::Color::from_rgb(0x00FF00);
  model::Shape ink;
  ink.kind = model::ShapeKind::Ink;
  ink.anchor = {at("J2"), 2, 2, 90, 45, model::AnchorMode::MoveAndSize};
  // Points are x,y pairs split by semicolons, in the anchor's units. At 9525 EMU to a pixel, 22.4
  // is exactly 213360, so nothing is lost in rounding.
  ink.text = "0,0;45,22.4;90,45";  // points on the EMU grid come back as they are
  ink.line = model::Color::from_rgb(0x123456);
  ink.fill = model::Color::from_rgb(12u << 16);
  s.shapes = {box, arrow, ink};
  s.merges = {core::RangeRef{{8, 0}, {9, 1}}};

  ImportWarnings warnings;
  const model::Workbook got = read_back(wb, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << "notice: " << w;
  ASSERT_EQ(got.sheets.size(), 1u);
  const model::Sheet& r = *got.sheets[0];

  EXPECT_TRUE(r.validations == s.validations);
  EXPECT_TRUE(r.protection == s.protection);
  EXPECT_TRUE(r.edit_ranges == s.edit_ranges);
  EXPECT_EQ(r.merges, s.merges);
  // Priorities 5, 2, 5 are written 2, 1, 3.
  ASSERT_EQ(r.cond_formats.size(), 3u);
  std::vector<std::uint32_t> priorities;
  for (const model::CondFormat& cf : r.cond_formats) priorities.push_back(cf.priority);
  EXPECT_EQ(priorities, (std::vector<std::uint32_t>{2, 1, 3}));
  // The Auto bar colour is written as the colour it draws in; the flat bar keeps its extension.
  std::vector<model::CfRule> want_rules{above, bar, icons};
  std::get<model::CfDataBar>(want_rules[1]).color = model::Color::from_rgb(model::DEFAULT_DATA_BAR_RGB);
  // Rule, stop flag and ranges are compared one by one, because whole formats would differ in the
  // renumbered priority.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(r.cond_formats[i].rule == want_rules[i]) << i;
    EXPECT_EQ(r.cond_formats[i].stop_if_true, s.cond_formats[i].stop_if_true) << i;
    EXPECT_EQ(r.cond_formats[i].ranges, s.cond_formats[i].ranges) << i;
  }

  ASSERT_EQ(r.tables.size(), 1u);
  model::Table want_table = table;
  want_table.name = "My_Table";
  // The id is given out on reading, so it is taken over here and checked on its own further down.
  want_table.id = r.tables[0].id;
  EXPECT_TRUE(r.tables[0] == want_table);

  ASSERT_EQ(r.comments.size(), 2u);
  EXPECT_TRUE(r.comments.at(at("D2")) == note);
  model::Comment want_thread = thread;
  EXPECT_TRUE(r.comments.at(at("D4")) == want_thread);

  // Objects take ids in reading order: the drawing's picture and shapes, then the table.
  ASSERT_EQ(r.images.size(), 1u);
  model::Image want_image = image;
  want_image.id = 1;
  EXPECT_TRUE(r.images[0] == want_image);
  ASSERT_EQ(r.shapes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    model::Shape want = s.shapes[i];
    // The picture has id 1, so the three shapes have 2, 3 and 4, and the table comes next with 5.
    want.id = std::uint32_t(i + 2);
    EXPECT_TRUE(r.shapes[i] == want) << i;
  }
  EXPECT_EQ(r.tables[0].id, 5u);

  // A second save of what was read is the same file.
  auto saved = write_xlsx(got, XlsxKind::Xlsx);
  ASSERT_TRUE(saved.ok());
  auto again = read_xlsx(*saved);
  ASSERT_TRUE(again.ok());
  auto resaved = write_xlsx(again->workbook, XlsxKind::Xlsx);
  ASSERT_TRUE(resaved.ok());
  EXPECT_TRUE(*saved == *resaved);
}

}  // namespace
}  // namespace quorvel::xlsx

namespace quorvel::xlsx {
namespace {

// Every kind of rule, filter criterion and column record comes back from a save as it went in.
TEST(WriterRoundTrip, EveryRuleKindAndFilterCriterion) {
  // Builds one rule of each kind and a range of filter criteria, replaces the plain defaults by
  // telling values, and expects whole formats to come back equal.
  model::Style style = model::default_style();
  style.font.italic = true;
  style.fill = model::Fill{model::PatternType::Solid, model::Color::from_rgb(0xDDEEFF), model::Color::automatic()};
  const model::RuleStyle rule_style = model::make_rule_style(style);
  std::vector<model::CfRule> rules;
  // Runs through the enumeration up to its last kind, so a rule's position in the list is its kind
  // number. The fixed indices below rest on that order.
  for (int k = 0; k <= int(model::CfRuleKind::IconSet); ++k) {
    model::CfRule rule = model::make_cf_rule(model::CfRuleKind(k));
    // The pointer is null for a kind that holds no style, and such a rule is left as it was made.
    if (model::RuleStyle* s = model::rule_style(rule)) *s = rule_style;
    rules.push_back(std::move(rule));
  }
  // std::get throws if the rule at this index is of another kind, so a change in the order of
  // kinds stops the test instead of filling the wrong rule.
  std::get<model::CfCellIs>(rules[0]) = model::CfCellIs{model::CompareOp::Between, "1", "$B$1", rule_style};
  std::get<model::CfExpression>(rules[1]).formula = "MOD(ROW(),2)=0";
  std::get<model::CfContainsText>(rules[2]).text = "ab";
  // The quote has to be doubled in the formula the writer generates, yet the text must come back
  // with just one.
  std::get<model::CfNotContainsText>(rules[3]).text = "c\"d";
  std::get<model::CfBeginsWith>(rules[4]).text = "x";
  std::get<model::CfEndsWith>(rules[5]).text = "y";
  std::get<model::CfTop10>(rules[12]) = model::CfTop10{true, true, 5, rule_style};
  std::get<model::CfAboveAverage>(rules[13]) = model::CfAboveAverage{true, true, 2, rule_style};
  std::get<model::CfTimePeriod>(rules[14]).period = "lastMonth";
  std::get<model::CfColorScale>(rules[15]).stops = {{model::CfNumber{-1.5}, model::Color::from_rgb(0x112233)},
                                                    {model::CfFormula{"$A$1"}, model::Color::from_theme(4, 400)}};
  std::get<model::CfDataBar>(rules[16]) =
      model::CfDataBar{model::CfPercentile{10}, model::CfPercent{90}, model::Color::from_rgb(0x00AA00), true, false};
  // Five thresholds for five icons, so the writer keeps the list as it is, and four kinds of
  // threshold are mixed in it.
  std::get<model::CfIconSet>(rules[17]) =
      model::CfIconSet{"5Quarters",
                       {model::CfNumber{0}, model::CfPercent{20}, model::CfPercentile{40}, model::CfFormula{"$B$2"},
                        model::CfNumber{80}},
                       true,
                       false};

  const std::vector<model::FilterCriterion> criteria = {
      model::FilterValues{{"x", "y"}, false},
      model::FilterCustom{{"<>", "a*"}, std::nullopt, false},
      model::FilterTop10{true, false, 3},
      model::FilterAboveAverage{false},
      model::FilterFillColor{model::Color::from_rgb(0xFF0000)},
      model::FilterFontColor{model::Color::from_rgb(0x0000FF)},
      model::FilterIcon{"3Arrows", 1},
  };

  model::Workbook wb = model::new_workbook();
  model::Sheet& s = sheet_of(wb);
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const std::uint32_t row = std::uint32_t(i);
    // Priorities run from 1 upwards without gaps or ties, so renumbering leaves them alone and
    // whole formats can be compared below. The stop flag alternates to cover both values.
    s.cond_formats.push_back(
        model::CondFormat{{core::RangeRef{{row, 0}, {row, 3}}}, rules[i], std::uint32_t(i + 1), i % 2 == 0});
  }
  // With seven criteria the range is F1:M21. Criteria are numbered from the left edge of the
  // range, so number 0 belongs to column F and number 6 to column L.
  model::AutoFilter filter{core::RangeRef{{0, 5}, {20, 5 + std::uint32_t(criteria.size())}}, {}};
  for (std::size_t i = 0; i < criteria.size(); ++i) filter.criteria.push_back({std::uint32_t(i), criteria[i]});
  s.autofilter = filter;
  model::LineInfo grouped;
  grouped.outline = 3;
  grouped.collapsed = true;
  grouped.hidden = true;
  model::LineInfo wide;
  wide.size = 120;
  wide.style = model::intern_style(wb.styles.mut(), style);
  // Columns B and C are equal neighbours, which the format can store as one element with a first
  // and last column; they must come back as two entries. Column D between them and E must get
  // none.
  s.cols.insert_or_assign(1, grouped);
  s.cols.insert_or_assign(2, grouped);
  s.cols.insert_or_assign(4, wide);
  model::EditRange range;
  range.title = "R";
  range.ranges = {core::RangeRef{{0, 0}, {0, 0}}};
  // This range is guarded by a security descriptor, where the previous test uses a password.
  range.security_descriptor = "O:WDG:WDD:(A;;CC;;;S-1-5-21)";
  s.edit_ranges = {range};

  ImportWarnings warnings;
  const model::Workbook got = read_back(wb, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << "notice: " << w;
  ASSERT_EQ(got.sheets.size(), 1u);
  const model::Sheet& r = *got.sheets[0];
  ASSERT_EQ(r.cond_formats.size(), rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // The name list follows the order of the kinds, so the index also names the failing rule.
    EXPECT_TRUE(r.cond_formats[i] == s.cond_formats[i]) << model::VariantNames<model::CfRule>::names[i];
  }
  EXPECT_TRUE(r.autofilter == s.autofilter);
  EXPECT_TRUE(r.edit_ranges == s.edit_ranges);
  EXPECT_TRUE(r.cols == s.cols);
}

}  // namespace
}  // namespace quorvel::xlsx
