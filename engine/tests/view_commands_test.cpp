// The view and page-layout rows in the catalogue; frozen panes, zoom, the formula bar and the sheet's
// display and print switches.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/outline_levels.hpp"
#include "engine/cmd/view/view_bodies.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// These tests run the view and page-layout commands by id against small engines built for each
// test. Each test compares the JSON a command returns with the sheet it leaves behind, and often
// with the undo list, the action log and the dirty state as well. The helpers below set up
// selections and hidden lines directly on the book, so the commands under test account for the
// undo steps that are counted. A book holds its model as a shared pointer to a const workbook, so
// the active sheet is fetched again after a command instead of being kept by reference.
const model::Sheet& active_sheet_of(const Engine& engine) {
  const model::Workbook& wb = model_of(engine);
  return *wb.sheets[wb.active_sheet];
}

// The active cell and the selected range are given separately, because `Selection::at` starts from
// one cell and its range list is then replaced. A test can so select C3:E5 while A1 stays active,
// which tells commands that read the ranges from commands that read the active cell.
void select(Engine& engine, std::string_view a1_range, std::string_view active) {
  Selection s = Selection::at(cell(active));
  s.ranges = {range(a1_range)};
  engine.books[engine.active].set_selection(s);
}

// Rows 3 to 5 and columns C to E hidden, the book left clean.
void hide_rows_and_columns_3_to_5(Engine& engine) {
  // Works on a copy of the workbook and swaps it in at the end, since the shared model is const.
  // No command runs, so the hidden lines add no undo step.
  OpenWorkbook& book = engine.books[engine.active];
  model::Workbook wb = *book.model;
  model::Sheet* sheet = model::sheet_mut(wb, wb.active_sheet);
  // Indexes are zero-based: 2 to 4 are rows 3 to 5 and, in the same pass, columns C to E.
  for (std::uint32_t i = 2; i <= 4; ++i) {
    sheet->rows[i].hidden = true;
    sheet->cols[i].hidden = true;
  }
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  // The saved model must be the very workbook just installed; otherwise the hidden lines would
  // count as an unsaved change.
  book.saved_model = book.model;
}

TEST(ViewCatalogue, TwentyThreeRowsAfterTheReviewModule) {
  const std::vector<CommandSpec> rows = view_page_layout_commands();
  // The order matters as much as the names. Checks below pick rows by number (6, 15, 21), the
  // label table in the next test matches by position, and a zoom test calls the handler at index
  // 8. A command added in the middle moves all of those.
  const std::vector<std::string> ids = {
      "view.freezePanes", "view.freezeTopRow", "view.freezeFirstColumn", "view.unfreezePanes", "view.gridlines",
      "view.headings", "view.showZeros", "view.rightToLeft", "view.zoom", "view.zoom100", "view.formulaBar",
      "view.zoomToSelection", "pageLayout.orientation", "pageLayout.size", "pageLayout.margins",
      "pageLayout.printArea", "pageLayout.printTitles", "pageLayout.scaleToFit", "pageLayout.printGridlines",
      "pageLayout.printHeadings", "pageLayout.breaks", "pageLayout.headerFooter", "pageLayout.theme"};
  // Fatal on purpose: the loop indexes `ids` by the size of `rows`, so unequal lengths would read
  // past the end.
  ASSERT_EQ(rows.size(), ids.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_FALSE(rows[i].shortcut.has_value()) << ids[i];
    // The formula bar is the one row marked as neither changing state nor undoable, since it flips
    // an engine preference and not something stored in the workbook.
    const bool formula_bar = rows[i].id == "view.formulaBar";
    EXPECT_EQ(rows[i].changes_state, !formula_bar) << ids[i];
    EXPECT_EQ(rows[i].undoable, !formula_bar) << ids[i];
  }
  EXPECT_TRUE(rows[6].menu.empty());
  EXPECT_EQ(rows[15].menu, (std::vector<std::string_view>{"Page Layout", "Page Setup", "Print Area"}));
  EXPECT_EQ(rows[21].label, "Header & Footer");
  // The three bytes are the UTF-8 arrow that introduces the result keys. The comparison runs from
  // the arrow to the end, so nothing may follow the key list; without an arrow `substr` would
  // throw and fail the test.
  EXPECT_EQ(rows[21].params.substr(rows[21].params.find("\xE2\x86\x92")),
            "\xE2\x86\x92 {header, footer, differentFirst, differentOddEven, firstHeader, firstFooter, evenHeader, "
            "evenFooter}");
  EXPECT_EQ(rows[0].params, R"({cell?: "B2" (rows above and columns left of it freeze)})");

  // In the registry the block follows the review rows and precedes the inspection rows; ids are unique.
  const CommandRegistry& registry = command_registry();
  // The start of the block is the summed size of the eight modules ahead of it, so commands added
  // to those modules move the expected position along with them.
  std::size_t before = 0;
  for (auto module : {file_commands, edit_commands, format_commands, sheet_commands, insert_commands, data_commands,
                      formulas_commands, review_commands}) {
    before += module().size();
  }
  // Guards the indexing in the next loop, which reads up to `before + ids.size() - 1`.
  ASSERT_GE(registry.size(), before + ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(registry[before + i].id, ids[i]);
  const std::vector<CommandSpec> inspect = inspect_commands();
  if (!inspect.empty()) EXPECT_EQ(registry[before + ids.size()].id, inspect.front().id);
  // Counts over the whole registry, so a second command with the same id is found even if another
  // module registers it.
  for (const std::string& id : ids) {
    EXPECT_EQ(std::count_if(registry.begin(), registry.end(), [&](const CommandSpec& r) { return r.id == id; }), 1)
        << id;
  }

  // An engine with no book. An empty optional from the enable check means the command may run;
  // otherwise it holds the reason. `run` must turn that reason into a `NotAvailable` error, and
  // the formula bar alone is exempt.
  Engine none;
  for (const CommandSpec& row : rows) {
    if (row.id == "view.formulaBar") {
      EXPECT_EQ(row.enable_check(none), std::nullopt);
    } else {
      EXPECT_EQ(row.enable_check(none), "no workbook open") << row.id;
      const CommandResult r = run(none, row.id);
      ASSERT_FALSE(r.ok()) << row.id;
      EXPECT_TRUE(r.error().is<EngineError::NotAvailable>()) << row.id;
    }
  }
}

// The rows' texts as `app.commands` lists them.
TEST(ViewCatalogue, LabelsMenusAndParameterTexts) {
  struct Row {
    const char* label;
    std::vector<std::string_view> menu;
    const char* params;
  };
  const std::vector<std::string_view> freeze = {"View", "Window", "Freeze Panes"};
  const std::vector<std::string_view> show = {"View", "Show"};
  const std::vector<std::string_view> zoom = {"View", "Zoom"};
  const std::vector<std::string_view> setup = {"Page Layout", "Page Setup"};
  const std::vector<std::string_view> options = {"Page Layout", "Sheet Options"};
  // Rows carry no id and are matched by position with the catalogue, whose order the previous test
  // fixes.
  const Row rows[] = {
      {"Freeze Panes", freeze, R"({cell?: "B2" (rows above and columns left of it freeze)})"},
      {"Freeze Top Row", freeze, "{}"},
      {"Freeze First Column", freeze, "{}"},
      {"Unfreeze Panes", freeze, "{}"},
      {"Gridlines", show, "{on?}"},
      {"Headings", show, "{on?}"},
      {"Show Zeros", {}, "{on?}"},
      {"Sheet Right-to-Left", options, "{on?}"},
      {"Zoom", zoom, "{percent: 10..400}"},
      {"100%", zoom, "{}"},
      {"Formula Bar", show, "{on?: bool}"},
      {"Zoom to Selection", zoom, "{viewWidth?, viewHeight?}"},
      {"Orientation", setup, "{orientation: portrait|landscape}"},
      {"Size", setup, "{paper: Letter|Legal|A4|A3|A5|Tabloid|Executive}"},
      {"Margins", setup, "{preset?: normal|wide|narrow, left?, right?, top?, bottom?, header?, footer? (inches)}"},
      {"Set Print Area", {"Page Layout", "Page Setup", "Print Area"}, "{range?, clear?: bool}"},
      {"Print Titles", setup, R"({rows?: "1:1", cols?: "A:A"})"},
      {"Scale to Fit", {"Page Layout", "Scale to Fit"}, "{scale?: 100, width?: pages, height?: pages}"},
      {"Print Gridlines", options, "{on?}"},
      {"Print Headings", options, "{on?}"},
      {"Breaks", setup, "{insert?: bool, remove?: bool, reset?: bool, cell?}"},
      {"Header & Footer", {"Insert", "Text"},
       R"({sheet?, header?: "&C&P", footer?: "&CPage &P of &N", differentFirst?: bool, differentOddEven?: bool, )"
       R"(firstHeader?, firstFooter?, evenHeader?, evenFooter?} or one section: {sheet?, page?: odd|even|first, )"
       R"(part: header|footer, section: left|center|right, text: "Page &[Page] of &[Pages]"} (field names or )"
       "codes) \xE2\x86\x92 {header, footer, differentFirst, differentOddEven, firstHeader, firstFooter, "
       "evenHeader, evenFooter}"},
      {"Themes", {"Page Layout", "Themes"},
       "{name: Plenk|Slate|Meadow|Ember|Ocean|Orchid|Graphite, colors?: [12 hex], majorFont?, minorFont?}"},
  };
  const std::vector<CommandSpec> specs = view_page_layout_commands();
  ASSERT_EQ(specs.size(), std::size(rows));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(specs[i].label, rows[i].label) << specs[i].id;
    EXPECT_EQ(specs[i].menu, rows[i].menu) << specs[i].id;
    EXPECT_EQ(specs[i].params, rows[i].params) << specs[i].id;
  }
}

TEST(ViewFormulaBar, FlipsTheOptionWithoutAWorkbookAndLeavesNoTrace) {
  Engine none;
  ASSERT_TRUE(none.prefs.formula_bar);
  // One engine carries through all four calls: the bar starts shown, flips to hidden, flips back,
  // and is then set to shown explicitly. The string "no" is not a boolean, so it counts as absent
  // and toggles, which gives false here only because the bar was shown.
  EXPECT_EQ(outcome(run(none, "view.formulaBar")), R"({"on":false})");
  EXPECT_EQ(outcome(run(none, "view.formulaBar")), R"({"on":true})");
  EXPECT_EQ(outcome(run(none, "view.formulaBar", R"({"on": true})")), R"({"on":true})");
  EXPECT_EQ(outcome(run(none, "view.formulaBar", R"({"on": "no"})")), R"({"on":false})");
  EXPECT_TRUE(none.action_log.empty());

  // Repeated with a book open, because only then are there an undo list and a dirty state that the
  // command could touch.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "view.formulaBar").ok());
  EXPECT_TRUE(engine.action_log.empty());
  EXPECT_TRUE(engine.books[0].undo.empty());
  EXPECT_FALSE(engine.books[0].dirty());
}

TEST(ViewFreeze, FixedCommandsAndTheToggle) {
  struct Step {
    const char* id;
    const char* params;
    const char* active;  // the active cell before the step
    const char* result;
  };
  // The steps share one engine, so each starts from the panes the previous one left. A pair counts
  // the rows above and the columns left of the cell, which equals its zero-based position: D9
  // gives [8,3]. A1 would give [0,0] and is stored as no freeze at all. Without a cell the command
  // toggles: it unfreezes if panes exist, whatever cell is active, and otherwise freezes at the
  // active cell.
  const Step steps[] = {
      {"view.freezeTopRow", "{}", "A1", R"({"freeze":[1,0]})"},
      {"view.freezeFirstColumn", "{}", "A1", R"({"freeze":[0,1]})"},
      {"view.unfreezePanes", "{}", "A1", R"({"freeze":null})"},
      {"view.freezePanes", R"({"cell": "B2"})", "A1", R"({"freeze":[1,1]})"},
      {"view.freezePanes", "{}", "C4", R"({"freeze":null})"},  // frozen, no cell: unfreezes
      {"view.freezePanes", "{}", "C5", R"({"freeze":[4,2]})"},  // unfrozen: the active cell
      {"view.freezePanes", R"({"cell": "D9"})", "A1", R"({"freeze":[8,3]})"},  // moves the panes
      {"view.freezePanes", R"({"cell": "A1"})", "C5", R"({"freeze":null})"},
      {"view.freezePanes", "{}", "A1", R"({"freeze":null})"},  // unfrozen at A1 stays unfrozen
  };
  Engine engine = engine_with_blank_book();
  for (const Step& step : steps) {
    select(engine, step.active, step.active);
    const CommandResult r = run(engine, step.id, step.params);
    EXPECT_EQ(outcome(r), step.result) << step.id << " " << step.params;
    const auto& freeze = active_sheet_of(engine).freeze;
    // Turns the stored pair, or its absence, into the JSON form of the result, so that the report
    // and the sheet are held to the same value.
    EXPECT_EQ(freeze ? Json::array({freeze->first, freeze->second}) : Json(nullptr),
              Json::parse(step.result)["freeze"]);
  }
  EXPECT_EQ(engine.books[0].undo.size(), std::size(steps));  // every run is a step, also one that changed nothing
}

TEST(ViewFreeze, BadCellIsRefusedAndChangesNothing) {
  Engine engine = engine_with_blank_book();
  // The top row is frozen first so that a refused call has something to lose; on an unfrozen sheet
  // a wrongly cleared pane would go unnoticed.
  ASSERT_TRUE(run(engine, "view.freezeTopRow").ok());
  // Text that is no cell, a value that is no string, and a cell on a sheet the book does not have.
  // An explicit bad cell is an error; it falls back neither to the active cell nor to the toggle.
  for (const char* params : {R"({"cell": "nowhere"})", R"({"cell": 5})", R"({"cell": "Other!B2"})"}) {
    const CommandResult r = run(engine, "view.freezePanes", params);
    ASSERT_FALSE(r.ok()) << params;
    EXPECT_NE(r.error().text().find("cell"), std::string::npos) << r.error().text();
    EXPECT_EQ(active_sheet_of(engine).freeze, std::make_optional(std::make_pair(1U, 0U)));
  }
}

TEST(ViewZoom, ClampedTruncatedAndStoredWithoutMakingTheBookDirty) {
  struct Case {
    const char* params;
    const char* result;
  };
  // Fractions are cut off, not rounded: 399.99 gives 399 and 55.9 gives 55. The limits 10 and 400
  // hold on both sides, so 9.99 and -5 both end at 10.
  const Case cases[] = {
      {R"({"percent": 150})", R"({"zoom":150})"},   {R"({"percent": 9.99})", R"({"zoom":10})"},
      {R"({"percent": 399.99})", R"({"zoom":399})"}, {R"({"percent": 55.9})", R"({"zoom":55})"},
      {R"({"percent": 3})", R"({"zoom":10})"},      {R"({"percent": 1000})", R"({"zoom":400})"},
      {R"({"percent": -5})", R"({"zoom":10})"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // Compared as a difference, so entries already in the log after set-up do not matter.
    const std::size_t log = engine.action_log.size();
    EXPECT_EQ(outcome(run(engine, "view.zoom", c.params)), c.result) << c.params;
    EXPECT_EQ(Json(active_sheet_of(engine).zoom), Json::parse(c.result)["zoom"]);
    // Zooming adds an undo step and a log entry yet leaves the book clean, so the dirty state
    // cannot be derived from the undo list being non-empty.
    EXPECT_FALSE(engine.books[0].dirty()) << c.params;
    EXPECT_EQ(engine.books[0].undo.size(), 1U);
    EXPECT_EQ(engine.action_log.size(), log + 1);
  }
  // An undo puts the previous zoom back.
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "view.zoom", R"({"percent": 250})").ok());
  EXPECT_EQ(outcome(run(engine, "view.zoom100")), R"({"zoom":100})");
  EXPECT_EQ(active_sheet_of(engine).zoom, 100);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(active_sheet_of(engine).zoom, 250);
}

TEST(ViewZoom, MissingPercentComesFirst) {
  Engine none;
  // A string, a null and an array in place of the object all count as a missing `percent`; none is
  // converted or replaced by a default.
  for (const char* params : {"{}", R"({"percent": "150"})", R"({"percent": null})", "[]"}) {
    const CommandResult r = run_command(none, "view.zoom", Json::parse(params));
    ASSERT_FALSE(r.ok());
    Engine engine = engine_with_blank_book();
    const CommandResult with_book = run(engine, "view.zoom", params);
    ASSERT_FALSE(with_book.ok());
    EXPECT_NE(with_book.error().text().find("missing `percent`"), std::string::npos) << with_book.error().text();
    EXPECT_EQ(active_sheet_of(engine).zoom, 100);
    EXPECT_TRUE(engine.books[0].undo.empty());
  }
  // Called directly, without the enable check in front, the parameter check still comes first.
  Engine empty;
  // Index 8 is `view.zoom` in the order fixed by the catalogue test. With no book open, the
  // message shows that the handler checks the parameter before it looks for a workbook.
  const CommandResult direct = view_page_layout_commands()[8].handler(empty, Json::object());
  ASSERT_FALSE(direct.ok());
  EXPECT_NE(direct.error().text().find("missing `percent`"), std::string::npos);
}

TEST(ViewZoom, ZoomToSelection) {
  struct Case {
    const char* selection;
    const char* params;
    int zoom;
    bool hidden = false;  // rows 3 to 5 and columns C to E hidden
  };
  // The zoom is the smaller of view width over selection width and view height over selection
  // height, in percent, cut to 10 to 400. Defaults are a 1200 by 700 view, columns 64 wide and
  // rows 20 high: A1:D10 measures 256 by 200, so the ratios are 4.69 and 3.5, giving 350. A view
  // size that is no number falls back to its default. Hidden lines add nothing, and a selection
  // with nothing visible counts as 1 by 1, which avoids dividing by zero.
  const Case cases[] = {
      {"A1:D10", "{}", 350},                                   // min(1200/256, 700/200)
      {"A1:D10", R"({"viewWidth": 0})", 10},                   // ratio 0, raised to 10
      {"A1:D10", R"({"viewWidth": 512, "viewHeight": "x"})", 200},
      {"A1", "{}", 400},                                       // 1875 % before the clamp
      {"A1:Z100", R"({"viewWidth": 1200, "viewHeight": 700})", 35},  // 700 / 2000
      {"C3:E5", "{}", 400, true},                              // hidden lines: width and height 1
      {"B2:F6", R"({"viewWidth": 448, "viewHeight": 160})", 350, true},  // 2 × 64 wide, 2 × 20 high
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    if (c.hidden) hide_rows_and_columns_3_to_5(engine);
    // A1 stays active in every case, so B2:F6 gives 350 only if the command measures the selected
    // range. Measuring the active cell would give 448 / 64 and 160 / 20, and so 400.
    select(engine, c.selection, "A1");
    const CommandResult r = run(engine, "view.zoomToSelection", c.params);
    ASSERT_TRUE(r.ok()) << outcome(r);
    EXPECT_EQ(r.value()["zoom"], c.zoom) << c.selection << " " << c.params;
    EXPECT_EQ(active_sheet_of(engine).zoom, c.zoom);
  }
}

TEST(ViewSwitches, SixFlagsTakeOnOrToggle) {
  struct Case {
    const char* id;
    bool model::Sheet::*field;                 // null for a print setting
    bool model::PrintSettings::*print_field;   // null for a sheet field
    bool initial;
  };
  // Exactly one of the two member pointers is set in each row, since the code below tests only
  // `field` and follows `print_field` whenever that is null.
  const Case cases[] = {
      {"view.gridlines", &model::Sheet::show_gridlines, nullptr, true},
      {"view.headings", &model::Sheet::show_headings, nullptr, true},
      {"view.showZeros", &model::Sheet::show_zeros, nullptr, true},
      {"view.rightToLeft", &model::Sheet::right_to_left, nullptr, false},
      {"pageLayout.printGridlines", nullptr, &model::PrintSettings::gridlines, false},
      {"pageLayout.printHeadings", nullptr, &model::PrintSettings::headings, false},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // A copy and not a reference, as it must still hold the old values after seven commands have
    // run.
    const model::Sheet before = active_sheet_of(engine);
    // Looks the sheet up on every call, so it always reads the state after the latest command.
    auto value = [&] {
      const model::Sheet& s = active_sheet_of(engine);
      return c.field != nullptr ? s.*(c.field) : s.print.*(c.print_field);
    };
    ASSERT_EQ(value(), c.initial) << c.id;
    const auto expect = [&](const char* params, bool on) {
      EXPECT_EQ(outcome(run(engine, c.id, params)), on ? R"({"on":true})" : R"({"on":false})") << c.id << params;
      EXPECT_EQ(value(), on) << c.id << params;
    };
    // The order matters, as toggles depend on the state left before. For a flag that starts true
    // the seven calls give false, true, false, true, true, true, false. The second explicit true
    // changes nothing but still counts as an undo step below.
    expect("{}", !c.initial);
    expect("{}", c.initial);
    expect(R"({"on": "yes"})", !c.initial);  // not a boolean: toggles
    expect(R"({"on": 1})", c.initial);
    expect(R"({"on": true})", true);
    expect(R"({"on": true})", true);
    expect(R"({"on": false})", false);
    EXPECT_EQ(engine.books[0].undo.size(), 7U) << c.id;
    // Only the named flag moved.
    model::Sheet after = active_sheet_of(engine);
    if (c.field != nullptr) {
      after.*(c.field) = before.*(c.field);
    } else {
      after.print.*(c.print_field) = before.print.*(c.print_field);
    }
    EXPECT_EQ(after.show_gridlines, before.show_gridlines) << c.id;
    EXPECT_EQ(after.show_headings, before.show_headings) << c.id;
    EXPECT_EQ(after.show_zeros, before.show_zeros) << c.id;
    EXPECT_EQ(after.right_to_left, before.right_to_left) << c.id;
    EXPECT_EQ(after.print, before.print) << c.id;
  }
}

TEST(ViewOutline, LevelsAboveSevenCountAsSeven) {
  model::LineInfoMap lines;
  // An empty map has no outline, so the maximum is 0. After that, level 9 wins over level 2 but is
  // reported as 7.
  EXPECT_EQ(display::max_outline_level(lines), 0);
  lines[3].outline = 2;
  lines[9].outline = 9;
  EXPECT_EQ(display::max_outline_level(lines), 7);
}

}  // namespace
}  // namespace quorvel::engine::testing
