// The format module's catalogue, the cell-by-cell formatter, the toggles, fonts, fills, alignment and
// number formats.

#include <set>

#include <gtest/gtest.h>

#include "engine/cmd/format/handlers.hpp"
#include "engine/restyle.hpp"
#include "format_support.hpp"

namespace quorvel::engine {
namespace {

using namespace testing;

TEST(FormatCatalogue, RowsInOrderWithExactTexts) {
  const std::vector<CommandSpec> rows = format_commands();
  // The rows below are addressed by index and `ids` is read up to `rows.size()`, so a new or moved
  // command means changing this count, the list and the indices together. The ASSERT stops the
  // test before the loop can read past the list.
  ASSERT_EQ(rows.size(), 48u);
  const char* ids[] = {
      "home.bold", "home.italic", "home.underline", "home.doubleUnderline", "home.strikethrough",
      "home.superscript", "home.subscript", "home.fontName", "home.fontSize", "home.increaseFontSize",
      "home.decreaseFontSize", "home.fontColor", "home.fillColor", "home.borders", "home.formatCells",
      "home.alignLeft", "home.alignCenter", "home.alignRight", "home.justify", "home.alignTop",
      "home.alignMiddle", "home.alignBottom", "home.wrapText", "home.shrinkToFit", "home.increaseIndent",
      "home.decreaseIndent", "home.orientation", "home.mergeCenter", "home.mergeAcross", "home.mergeCells",
      "home.unmergeCells", "home.numberFormat", "home.accounting", "home.percent", "home.comma",
      "home.increaseDecimal", "home.decreaseDecimal", "home.cellStyle", "home.rowHeight", "home.columnWidth",
      "home.autofitRowHeight", "home.autofitColumnWidth", "home.defaultWidth", "home.hideRows",
      "home.hideColumns", "home.unhideRows", "home.unhideColumns", "home.lockCell"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]) << i;
    EXPECT_TRUE(rows[i].changes_state && rows[i].undoable) << ids[i];
    EXPECT_EQ(rows[i].enable_check, &requires_open_workbook) << ids[i];
    EXPECT_NE(find_command(ids[i]), nullptr) << ids[i];
  }
  EXPECT_EQ(rows[14].label, "Format Cells\xE2\x80\xA6");
  EXPECT_EQ(rows[14].shortcut, "Cmd+1");
  EXPECT_EQ(rows[23].label, "Shrink to Fit");
  EXPECT_TRUE(rows[23].menu.empty());
  EXPECT_EQ(rows[25].shortcut, "Ctrl+Alt+Shift+Tab");
  EXPECT_EQ(rows[38].label, "Row Height\xE2\x80\xA6");
  EXPECT_EQ(rows[43].menu, (std::vector<std::string_view>{"Home", "Cells", "Format", "Hide & Unhide"}));
  EXPECT_TRUE(rows[13].params.ends_with("hair\xE2\x80\xA6, color?}"));
  std::set<std::string_view> all;
  // `insert` reports false in `second` for an id already present, so ids are unique over the whole
  // registry, not just over this module.
  for (const CommandSpec& row : command_registry()) EXPECT_TRUE(all.insert(row.id).second) << row.id;
  // The lengths catch a lost space or escape in these codes, which is hard to see by reading.
  EXPECT_EQ(format::ACCOUNTING_CODE.size(), 58u);
  EXPECT_EQ(format::COMMA_CODE.size(), 49u);
}

TEST(FormatCatalogue, EveryRowIsRefusedWithoutAWorkbook) {
  Engine none;
  // Commands that need parameters, such as `home.fontSize`, are run with none and still report the
  // missing workbook, so that check comes before the parameters are read.
  for (const CommandSpec& row : format_commands()) {
    const auto r = run_command(none, row.id, Json::object());
    ASSERT_FALSE(r.ok()) << row.id;
    EXPECT_EQ(r.error().text(), "command `" + std::string(row.id) + "` is not available right now: no workbook open");
  }
}

TEST(Formatter, BlockCreatesCellsOnceAndSkipsUnchangedOnes) {
  Engine e = engine_with_blank_book();
  const std::size_t before = model_of(e).styles->styles.size();
  ASSERT_EQ(outcome(run(e, "home.bold", R"({"range": "B2:C3"})")), R"({"on":true})");
  // The four cells have the same style, so the table grows by one entry, not by four.
  EXPECT_EQ(model_of(e).styles->styles.size(), before + 1);
  EXPECT_EQ(model_of(e).sheets[0]->cells.len(), 4u);
  for (const char* a1 : {"B2", "C2", "B3", "C3"}) EXPECT_TRUE(style_at(e, a1).font.bold) << a1;
  EXPECT_FALSE(stored(e, "A1"));
  // This copy of the cell store is the yardstick for the next call: setting bold on bold cells
  // must leave the band of cells shared with it, though the call still adds its own undo step,
  // making two.
  const auto cells = model_of(e).sheets[0]->cells;
  ASSERT_TRUE(run(e, "home.bold", R"({"range": "B2:C3", "on": true})").ok());
  EXPECT_EQ(model_of(e).styles->styles.size(), before + 1);
  EXPECT_TRUE(model_of(e).sheets[0]->cells.shares_band_with(cells, 0));
  EXPECT_EQ(e.books[0].undo.size(), 2u);
}

// Column BXX is number 2,000, so 2,000 rows make 4,000,000 cells, which are accepted, and 2,001
// rows make 4,002,000, which are not. Adding A1:A10 gives 4,000,010 and is refused even though
// those ten cells lie inside the other block. A:A and 1:1 add nothing to the sum.
TEST(Formatter, CellCapCoversEachBlockAndTheirSum) {
  struct Case {
    const char* range;
    bool ok;
  } cases[] = {
      {"A1:BXX2000", true},            // 2,000 x 2,000
      {"A1:BXX2001", false},           // one row more
      {"A1:A10,A1:BXX2000", false},    // the sum of the blocks
      {"A:A,1:1,A1:BXX2000", true},    // whole lines do not count
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    const auto r = run(e, "home.bold", std::string(R"({"on": true, "range": ")") + c.range + "\"}");
    EXPECT_EQ(r.ok(), c.ok) << c.range;
    if (!c.ok) {
      EXPECT_EQ(r.error().text(), "invalid parameters for `format`: selection too large to format cell by cell");
      // A refusal comes before the first write: no cell, no undo step and no log entry is left
      // behind.
      EXPECT_EQ(model_of(e).sheets[0]->cells.len(), 0u);
      EXPECT_TRUE(e.books[0].undo.empty());
      EXPECT_TRUE(e.action_log.empty());
    }
  }
}

// A whole row or column gets a record of its own, and the cells already stored in it are restyled
// as well, since a cell's own style goes before that of its line. B3 is such a cell, while B100
// has none and takes bold from the column record.
TEST(Formatter, WholeLinesWriteRecordsAndStoredCells) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(type_cells(e, {{"B3", "1"}, {"C3", "2"}}).ok());
  ASSERT_TRUE(run(e, "home.italic", R"({"range": "5:5", "on": true})").ok());
  ASSERT_TRUE(run(e, "home.bold", R"({"range": "B:B", "on": true})").ok());
  const model::Sheet& s = *model_of(e).sheets[0];
  ASSERT_NE(s.cols.lookup(1), nullptr);
  EXPECT_TRUE(style_at(e, "B3").font.bold);
  EXPECT_FALSE(style_at(e, "C3").font.bold);
  EXPECT_TRUE(style_at(e, "B100").font.bold);
  // B5 has no cell of its own: row 5's style stays in force there.
  EXPECT_FALSE(stored(e, "B5"));
  EXPECT_TRUE(style_at(e, "B5").font.italic);
  EXPECT_FALSE(style_at(e, "B5").font.bold);
  ASSERT_TRUE(run(e, "home.bold", R"({"range": "A1:XFD1048576", "on": true})").ok());
  // The full sheet is handled as all its columns, which keeps it clear of the cell cap: there are
  // 16,384 column records, and the one row record is still the italic row 5 from above.
  EXPECT_EQ(model_of(e).sheets[0]->cols.size(), 16'384u);
  EXPECT_EQ(model_of(e).sheets[0]->rows.size(), 1u);
}

TEST(Formatter, OverlappingRangesStepTwice) {
  Engine e = engine_with_blank_book();
  // A2 lies in both blocks, and the second block starts from the style the first one left, so its
  // indent goes 0, 1, 2.
  ASSERT_TRUE(run(e, "home.increaseIndent", R"({"range": "A1:A2,A2:A3"})").ok());
  EXPECT_EQ(style_at(e, "A1").align.indent, 1);
  EXPECT_EQ(style_at(e, "A2").align.indent, 2);
  EXPECT_EQ(style_at(e, "A3").align.indent, 1);
}

// An `on` that is not a JSON boolean is ignored, so 1 and even `"false"` flip the state of the
// active cell, here from not bold to bold. `home.lockCell` answers false because cells start out
// locked.
TEST(Toggles, StateComesFromTheActiveCellOrABooleanOn) {
  struct Case {
    const char* id;
    const char* params;
    const char* result;
    bool (*check)(const model::Style&);
  } cases[] = {
      {"home.bold", "{}", R"({"on":true})", [](const model::Style& s) { return s.font.bold; }},
      {"home.bold", R"({"on": 1})", R"({"on":true})", [](const model::Style& s) { return s.font.bold; }},
      {"home.bold", R"({"on": "false"})", R"({"on":true})", [](const model::Style& s) { return s.font.bold; }},
      {"home.bold", R"({"on": false})", R"({"on":false})", [](const model::Style& s) { return !s.font.bold; }},
      {"home.italic", "{}", R"({"on":true})", [](const model::Style& s) { return s.font.italic; }},
      {"home.strikethrough", "{}", R"({"on":true})", [](const model::Style& s) { return s.font.strike; }},
      {"home.wrapText", "{}", R"({"on":true})", [](const model::Style& s) { return s.align.wrap; }},
      {"home.shrinkToFit", "{}", R"({"on":true})", [](const model::Style& s) { return s.align.shrink; }},
      {"home.lockCell", "{}", R"({"on":false})", [](const model::Style& s) { return !s.protection.locked; }},
      {"home.superscript", "{}", R"({"on":true})",
       [](const model::Style& s) { return s.font.vert == model::VertAlign::Superscript; }},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    EXPECT_EQ(outcome(run(e, c.id, c.params)), c.result) << c.id << " " << c.params;
    EXPECT_TRUE(c.check(style_at(e, "A1"))) << c.id << " " << c.params;
  }
}

TEST(Toggles, ActiveCellDecidesForTheWholeRange) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(run(e, "home.bold", R"({"range": "A1:B1"})").ok());
  // A1 is bold, so bold on B1:C1 (C1 not bold) turns bold off everywhere.
  EXPECT_EQ(outcome(run(e, "home.bold", R"({"range": "B1:C1"})")), R"({"on":false})");
  EXPECT_FALSE(style_at(e, "B1").font.bold);
  EXPECT_FALSE(style_at(e, "C1").font.bold);
  // Turning subscript off gives Baseline even from superscript.
  ASSERT_TRUE(run(e, "home.superscript", R"({"range": "D1", "on": true})").ok());
  ASSERT_TRUE(run(e, "home.subscript", R"({"range": "D1", "on": false})").ok());
  EXPECT_EQ(style_at(e, "D1").font.vert, model::VertAlign::Baseline);
}

// The active cell's underline is compared with the wanted kind: equal means off, different means
// apply it. `on` therefore tells whether the kind was applied, not whether a line is drawn: `none`
// on a single underline gives true and removes it. Kind names are matched with case, so `Double`
// falls back to Single, and `home.doubleUnderline` takes no notice of `style`.
TEST(Toggles, UnderlineKinds) {
  struct Case {
    const char* id;
    const char* params;
    model::Underline start;
    const char* result;
    model::Underline after;
  } cases[] = {
      {"home.underline", "{}", model::Underline::None, R"({"on":true})", model::Underline::Single},
      {"home.underline", "{}", model::Underline::Single, R"({"on":false})", model::Underline::None},
      {"home.underline", R"({"style": "Double"})", model::Underline::None, R"({"on":true})", model::Underline::Single},
      {"home.underline", R"({"style": "none"})", model::Underline::Single, R"({"on":true})", model::Underline::None},
      {"home.underline", R"({"style": "none"})", model::Underline::None, R"({"on":false})", model::Underline::None},
      {"home.underline", R"({"style": "singleAccounting"})", model::Underline::None, R"({"on":true})",
       model::Underline::SingleAccounting},
      {"home.doubleUnderline", "{}", model::Underline::Single, R"({"on":true})", model::Underline::Double},
      {"home.doubleUnderline", R"({"style": "single"})", model::Underline::None, R"({"on":true})",
       model::Underline::Double},
      {"home.doubleUnderline", R"({"on": false})", model::Underline::Double, R"({"on":false})",
       model::Underline::None},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    prepare(e, [&](model::Workbook& wb) {
      model::Style s;
      s.font.underline = c.start;
      model::set_cell_style(*model::sheet_mut(wb, 0), 0, 0, model::intern_style(wb.styles.mut(), s));
    });
    EXPECT_EQ(outcome(run(e, c.id, c.params)), c.result) << c.id << c.params;
    EXPECT_EQ(style_at(e, "A1").font.underline, c.after) << c.id << c.params;
  }
}

// A command's own parameters are checked first, then the sheet and range, then protection. The
// first case has a bad size, an unknown sheet and a protected sheet, and reports the size. A
// number sent as text counts as missing, a theme written as 4.0 is not accepted as an index, and
// one bad part such as `zz` refuses the whole range.
TEST(FormatChecks, OrderOfChecksAndProtection) {
  Engine e = engine_with_blank_book();
  // The flag says whether formatting cells stays allowed on the protected sheet: false refuses the
  // commands below, true lets bold through at the end.
  protect_sheet(e, false);
  struct Case {
    const char* id;
    const char* params;
    const char* error;
  } cases[] = {
      {"home.fontSize", R"({"size": "12", "sheet": "Nope"})", "invalid parameters for `home.fontSize`: missing `size`"},
      {"home.fontSize", R"({"size": 0.5})", "The number must be between 1 and 409."},
      {"home.numberFormat", "{}", "invalid parameters for `home.numberFormat`: missing `format` or `code`"},
      {"home.fontColor", R"({"color": {"theme": 4.0}})", "invalid parameters for `home.fontColor`: missing or invalid `color`"},
      {"home.fillColor", "{}", "invalid parameters for `home.fillColor`: missing or invalid `color`"},
      {"home.fontName", R"({"name": 3})", "invalid parameters for `home.fontName`: missing `name`"},
      {"home.bold", R"({"sheet": "Nope"})", "invalid parameters for `sheet`: no sheet named `Nope`"},
      {"home.bold", R"({"range": "A1,zz"})", "invalid parameters for `range`: not a range: `zz`"},
      {"home.bold", "{}", "The cell or chart you're trying to change is on a protected sheet."},
      {"home.mergeCells", R"({"range": "A1:B2"})", "The cell or chart you're trying to change is on a protected sheet."},
      {"home.unmergeCells", "{}", "The cell or chart you're trying to change is on a protected sheet."},
      {"home.borders", "{}", "The cell or chart you're trying to change is on a protected sheet."},
      {"home.numberFormat", R"({"code": "0"})", "The cell or chart you're trying to change is on a protected sheet."},
  };
  const auto version = model_of(e).sheets[0];
  for (const Case& c : cases) {
    const auto r = run(e, c.id, c.params);
    ASSERT_FALSE(r.ok()) << c.id << c.params;
    EXPECT_EQ(r.error().text(), c.error) << c.id << c.params;
  }
  EXPECT_EQ(model_of(e).sheets[0], version);
  EXPECT_TRUE(e.books[0].undo.empty());
  protect_sheet(e, true);
  EXPECT_TRUE(run(e, "home.bold", "{}").ok());
}

// Sizes from 1 to 409 are rounded to the nearest half point, a tie going up: 11.75 doubled is
// 23.5, rounds to 24 and gives 12; 10.25 doubled is 20.5, rounds to 21 and gives 10.5. An empty
// font name is accepted as it stands.
TEST(FontCommands, SizesColoursAndNames) {
  struct Case {
    const char* id;
    const char* params;
    const char* result;
    bool (*check)(const model::Style&);
  } cases[] = {
      {"home.fontSize", R"({"size": 409})", "null", [](const model::Style& s) { return s.font.size == 409; }},
      {"home.fontSize", R"({"size": 1.2})", "null", [](const model::Style& s) { return s.font.size == 1; }},
      {"home.fontSize", R"({"size": 11.75})", "null", [](const model::Style& s) { return s.font.size == 12; }},
      {"home.fontSize", R"({"size": 10.25})", "null", [](const model::Style& s) { return s.font.size == 10.5; }},
      {"home.fontName", R"({"name": ""})", "null", [](const model::Style& s) { return s.font.name.empty(); }},
      {"home.fontColor", R"({"color": "auto"})", "null", [](const model::Style& s) { return s.font.color.is_auto(); }},
      {"home.fontColor", R"({"color": "#C00000"})", "null",
       [](const model::Style& s) { return s.font.color == model::Color::from_rgb(0xC00000); }},
      {"home.fillColor", R"({"color": {"theme": 5, "tint": 0.6}})", "null",
       [](const model::Style& s) {
         // The tint is kept in thousandths as a whole number, so 0.6 compares as 600.
         return s.fill.pattern == model::PatternType::Solid && s.fill.fg == model::Color::from_theme(5, 600);
       }},
      {"home.increaseFontSize", "{}", R"({"size":12.0})", [](const model::Style& s) { return s.font.size == 12; }},
      {"home.decreaseFontSize", "{}", R"({"size":10.0})", [](const model::Style& s) { return s.font.size == 10; }},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    EXPECT_EQ(outcome(run(e, c.id, c.params)), c.result) << c.id << c.params;
    EXPECT_TRUE(c.check(style_at(e, "A1"))) << c.id << c.params;
  }
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(run(e, "home.fillColor", R"({"color": "#FFFF00"})").ok());
  ASSERT_TRUE(run(e, "home.fillColor", R"({"color": "none"})").ok());
  // `none` brings back the default fill as a whole, pattern and colour alike.
  EXPECT_EQ(style_at(e, "A1").fill, model::Fill{});
  EXPECT_EQ(outcome(run(e, "home.fontSize", R"({"size": 410})")), "The number must be between 1 and 409.");
}

// A step goes to the neighbouring entry of a fixed list of sizes, also from a size between two
// entries: 10.5 goes up to 11 and down to 10. Above 96 the next entry is 409 and below 8 it is 1,
// and the two ends stay where they are.
TEST(FontCommands, SizeLadder) {
  struct Case {
    float from;
    float up;
    float down;
  } cases[] = {{11, 12, 10}, {12, 14, 11}, {10.5f, 11, 10}, {96, 409, 72}, {409, 409, 96},
               {100, 409, 96}, {8, 9, 1}, {1, 8, 1}, {8.5f, 9, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(format::font_size_step(c.from, true), c.up) << c.from;
    EXPECT_EQ(format::font_size_step(c.from, false), c.down) << c.from;
  }
  // Only the active cell's size chooses the step.
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(run(e, "home.fontSize", R"({"range": "B1", "size": 8})").ok());
  ASSERT_TRUE(run(e, "home.fontSize", R"({"range": "B2", "size": 20})").ok());
  // A1 has the default size 11, so 12 is written to both cells: B1 grows from 8 and B2 shrinks
  // from 20.
  EXPECT_EQ(outcome(run(e, "home.increaseFontSize", R"({"range": "B1:B2"})")), R"({"size":12.0})");
  EXPECT_EQ(style_at(e, "B1").font.size, 12);
  EXPECT_EQ(style_at(e, "B2").font.size, 12);
}

// Each number section of a code is stepped, and in scientific codes the digits before the `E`, not
// the exponent. Taking the last decimal takes the point as well, `0%` has none left to take, and a
// date code has nothing to step. `General` holds no digits to count, so the value supplies them:
// 3.14159 has five decimals, hence six or four zeros.
TEST(NumberFormats, DecimalSteps) {
  struct Case {
    std::string_view code;
    double value;
    int step;
    std::string_view result;
  } cases[] = {
      {"0.00", 0, 1, "0.000"},
      {"0", 0, 1, "0.0"},
      {"#,##0", 0, 1, "#,##0.0"},
      {"0%", 0, 1, "0.0%"},
      {"0.00E+00", 0, 1, "0.000E+00"},
      {"[Red]0.0", 0, 1, "[Red]0.00"},
      {R"("$"#,##0.00)", 0, 1, R"("$"#,##0.000)"},
      {"m/d/yyyy", 0, 1, "m/d/yyyy"},
      {"0.00", 0, -1, "0.0"},
      {"0.0", 0, -1, "0"},
      {"0.00;(0.00)", 0, -1, "0.0;(0.0)"},
      {"0%", 0, -1, "0%"},
      {"0.00E+00", 0, -1, "0.0E+00"},
      {"0.0E+00", 0, -1, "0E+00"},
      {format::ACCOUNTING_CODE, 0, 1,
       R"(_("$"* #,##0.000_);_("$"* \(#,##0.000\);_("$"* "-"??.0_);_(@_))"},
      {"General", 3.14159, 1, "0.000000"},
      {"General", 3.14159, -1, "0.0000"},
      {"General", 42, 1, "0.0"},
      {"General", 42, -1, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::step_format_decimals(c.code, core::Value::number(c.value), c.step), c.result)
        << c.code << " " << c.step;
  }
  // Values that are not numbers count as having no decimals, the same as 42.
  EXPECT_EQ(format::step_format_decimals("General", core::Value::boolean(true), 1), "0.0");
  EXPECT_EQ(format::step_format_decimals("General", core::Value(), -1), "0");
}

// `code` wins over `format`, and a `format` that is not a known name, compared with case, is taken
// as the code itself: `percentage` is stored as it stands. An empty `code` counts as given.
TEST(NumberFormats, CommandsSetTheCode) {
  struct Case {
    const char* id;
    const char* params;
    std::string_view code;
  } cases[] = {
      {"home.numberFormat", R"({"format": "Percentage"})", "0.00%"},
      {"home.numberFormat", R"({"format": "percentage"})", "percentage"},
      {"home.numberFormat", R"({"format": "Number", "code": "#,##0"})", "#,##0"},
      {"home.numberFormat", R"({"code": ""})", ""},
      {"home.numberFormat", R"({"format": "Long Date"})", "[$-F800]dddd, mmmm dd, yyyy"},
      {"home.percent", "{}", "0%"},
      {"home.comma", "{}", format::COMMA_CODE},
      {"home.accounting", R"({"symbol": "€"})", format::ACCOUNTING_CODE},
      {"home.increaseDecimal", "{}", "0.000000"},
      {"home.decreaseDecimal", "{}", "0.0000"},
  };
  for (const Case& c : cases) {
    Engine e = engine_with_blank_book();
    ASSERT_TRUE(type_cells(e, {{"A1", "3.14159"}}).ok());
    EXPECT_EQ(outcome(run(e, c.id, c.params)), "null") << c.id << c.params;
    EXPECT_EQ(style_at(e, "A1").num_fmt_code(), c.code) << c.id << c.params;
  }
}

TEST(Alignment, HorizontalToggleIndentAndRotation) {
  Engine e = engine_with_blank_book();
  ASSERT_TRUE(run(e, "home.alignLeft", "{}").ok());
  EXPECT_EQ(style_at(e, "A1").align.h, model::HAlign::Left);
  ASSERT_TRUE(run(e, "home.alignLeft", "{}").ok());
  EXPECT_EQ(style_at(e, "A1").align.h, model::HAlign::General);
  ASSERT_TRUE(run(e, "home.alignLeft", "{}").ok());
  // With `on` false a cell that is Left stays Left, where the bare command would make it General.
  ASSERT_TRUE(run(e, "home.alignLeft", R"({"on": false})").ok());
  EXPECT_EQ(style_at(e, "A1").align.h, model::HAlign::Left);
  // The active cell is Center, so Center on other Right cells gives General.
  ASSERT_TRUE(run(e, "home.alignCenter", "{}").ok());
  ASSERT_TRUE(run(e, "home.alignRight", R"({"range": "C1"})").ok());
  ASSERT_TRUE(run(e, "home.alignCenter", R"({"range": "C1"})").ok());
  EXPECT_EQ(style_at(e, "C1").align.h, model::HAlign::General);
  ASSERT_TRUE(run(e, "home.alignTop", "{}").ok());
  // Vertical alignment does not toggle: the same command twice still gives Top.
  ASSERT_TRUE(run(e, "home.alignTop", "{}").ok());
  EXPECT_EQ(style_at(e, "A1").align.v, model::VAlign::Top);
  ASSERT_TRUE(run(e, "home.alignMiddle", "{}").ok());
  EXPECT_EQ(style_at(e, "A1").align.v, model::VAlign::Center);

  // A step up turns General and Center into Left, while Right and Distributed stay and just gain
  // the indent. 250 is the upper end, and a step down from 0 changes nothing, which keeps Center
  // as it is.
  struct IndentCase {
    model::HAlign h;
    std::uint8_t indent;
    int step;
    model::HAlign h_after;
    std::uint8_t indent_after;
  } indents[] = {
      {model::HAlign::General, 0, 1, model::HAlign::Left, 1},
      {model::HAlign::Right, 0, 1, model::HAlign::Right, 1},
      {model::HAlign::Center, 0, 1, model::HAlign::Left, 1},
      {model::HAlign::Left, 250, 1, model::HAlign::Left, 250},
      {model::HAlign::Center, 0, -1, model::HAlign::Center, 0},
      {model::HAlign::Left, 1, -1, model::HAlign::Left, 0},
      {model::HAlign::Distributed, 3, 1, model::HAlign::Distributed, 4},
  };
  for (const IndentCase& c : indents) {
    model::StyleTable t = model::default_style_table();
    model::Style s;
    s.align.h = c.h;
    s.align.indent = c.indent;
    const model::Style& out = t.styles[restyle_indent_step(t, model::intern_style(t, s), c.step)];
    EXPECT_EQ(out.align.h, c.h_after);
    EXPECT_EQ(out.align.indent, c.indent_after);
  }

  // Numbers lose their fraction towards zero and are held within -90 to 90: -45.9 gives -45 and
  // -135 gives -90. `vertical` is stored as 255, outside the range of degrees. An unknown word, a
  // wrong capital as in `Up`, a boolean or no angle at all gives 0.
  struct AngleCase {
    const char* params;
    std::int16_t rotation;
  } angles[] = {{R"({"angle": 120})", 90},         {R"({"angle": -135})", -90},      {R"({"angle": 30.7})", 30},
                {R"({"angle": -45.9})", -45},      {R"({"angle": "Up"})", 0},         {R"({"angle": "up"})", 90},
                {R"({"angle": "vertical"})", 255}, {R"({"angle": "clockwise"})", -45}, {R"({"angle": true})", 0},
                {"{}", 0}};
  for (const AngleCase& c : angles) {
    Engine a = engine_with_blank_book();
    // Starting from 10 shows that the cases expecting 0 write a 0 and do not just leave the cell
    // alone.
    ASSERT_TRUE(run(a, "home.orientation", R"({"angle": 10})").ok());
    ASSERT_TRUE(run(a, "home.orientation", c.params).ok());
    EXPECT_EQ(style_at(a, "A1").align.rotation, c.rotation) << c.params;
  }
}

}  // namespace
}  // namespace quorvel::engine
