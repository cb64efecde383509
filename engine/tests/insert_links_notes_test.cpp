// Hyperlinks put on cells and followed, notes and threaded comments, and Insert Symbol.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/insert/handlers.hpp"
#include "core/coerce.hpp"
#include "engine/engine_records.hpp"
#include "model/sheet_access.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::insert_links_notes_test {

using namespace quorvel::engine::testing;

// Reads the sheet from the workbook the engine holds now. No test keeps the returned reference
// across a command: each fetches it again, because an edit may leave the engine with another
// model.
const model::Sheet& sheet_of(const Engine& engine, std::size_t sheet = 0) { return *model_of(engine).sheets[sheet]; }

// Gives null for a cell without a link. Tests that dereference the result directly have first
// asserted that the insert.link before it succeeded.
const model::Hyperlink* link_at(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  return sheet_of(engine, sheet).hyperlinks.lookup(cell(a1));
}

// Resolves the style id by row and column instead of reading it from a stored cell, so the result
// covers formats set on the row or column as well as the cell's own.
const model::Style& style_at(const Engine& engine, std::string_view a1) {
  const core::CellRef at = cell(a1);
  return model::style_by_id(model_of(engine).styles, model::effective_style_id(sheet_of(engine), at.row, at.col));
}

// Notes and threaded comments live in the same comments map of the sheet, so one lookup finds
// either kind. The first flag of model::Comment tells them apart: false for a note, true for a
// comment.
const model::Comment* remark_at(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  return sheet_of(engine, sheet).comments.lookup(cell(a1));
}

// A number, an empty value or an error comes back as a marker instead of being converted, so a
// cell that lost its text type fails the comparison even when its display text would match.
std::string text_at(const Engine& engine, std::string_view a1) {
  const core::Value v = value_of(engine, a1);
  return v.is_text() ? v.as_text() : "(not text)";
}

// A leading # makes any target a place in the workbook, even when the rest is an unknown name or a
// web address. Without it, the target has to read as a reference, a defined name or a table name;
// anything else is external. Spaces around it are ignored, so " B4 " is a cell.
TEST(InsertLinks, TargetsInsideAndOutsideTheWorkbook) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet("My Sheet")));
    // The second field is the scope. Profit has none and is found from both sheets, in any letter
    // case. Local belongs to sheet 0, so the same word is internal when asked from sheet 0 and
    // external when asked from sheet 1.
    wb.names.push_back(model::DefinedName{"Profit", std::nullopt, "Sheet1!$A$1", "", false});
    wb.names.push_back(model::DefinedName{"Local", 0, "Sheet1!$B$1", "", false});
    model::Table t;
    t.id = 1;
    t.name = "Sales";
    t.range = range("D1:E4");
    // The table sits on the second sheet while the case asks from the first, which shows that
    // table names count across the whole workbook, whatever their letter case.
    model::sheet_mut(wb, 1)->tables.push_back(t);
  });
  // The sheet is the index the target is judged from, which matters for names scoped to one sheet.
  struct Case {
    const char* target;
    std::size_t sheet;
    bool external;
  };
  // Sheet2!A1 is internal although the workbook has no Sheet2: a well-formed reference is enough.
  // Sheet?2!A1 and !A1 fail because the part before the exclamation mark cannot be a sheet name,
  // and Sheet1!Nowhere because neither a cell nor a name follows it. A workbook in square brackets
  // makes the reference external.
  const std::vector<Case> cases = {
      {"#Summary", 0, false},        {"#https://x", 0, false},     {"Profit", 0, false},
      {"profit", 1, false},          {"Local", 0, false},          {"Local", 1, true},
      {"sales", 0, false},           {"Sheet2!A1", 0, false},      {"Sheet1!B4:C9", 0, false},
      {"'My Sheet'!A1", 0, false},   {"B4:C9", 0, false},          {" B4 ", 0, false},
      {"Sheet?2!A1", 0, true},       {"!A1", 0, true},             {"Sheet1!Nowhere", 0, true},
      {"Book.xlsx", 0, true},        {"https://x.org", 0, true},   {"mailto:a@b.c", 0, true},
      {"[Book.xlsx]Sheet1!A1", 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(insert::is_external_link_target(model_of(engine), c.sheet, c.target), c.external) << c.target;
  }
}

// The link's text replaces what the cell held, formula included. Without a text, existing content
// stays and an empty cell shows the target. An empty text still counts as given, so the cell then
// shows nothing instead of the address.
TEST(InsertLinks, CellsShowAndKeepTheirContent) {
  struct Case {
    const char* typed;  // A1 before the link; empty: nothing stored
    const char* params;
    const char* shown;  // A1's value afterwards, as text
    bool formula_kept;
  };
  // The second row keeps its spaces both in the cell and in the stored target: trimming is left to
  // the moment a link is judged or followed. For =1+1 without a text the cell still shows 2 and
  // stays a formula; with the text Home the formula is gone.
  const std::vector<Case> cases = {
      {"", R"({"target": "https://x.org"})", "https://x.org", false},
      {"", R"({"target": " https://x.org "})", " https://x.org ", false},
      {"", R"({"target": "https://x.org", "text": "Site"})", "Site", false},
      {"", R"({"target": "https://x.org", "text": ""})", "", false},
      {"42", R"({"target": "https://x.org"})", "42", false},
      {"42", R"({"target": "https://x.org", "text": "Site", "tooltip": 7})", "Site", false},
      {"=1+1", R"({"target": "Sheet1!B1"})", "2", true},
      {"=1+1", R"({"target": "Sheet1!B1", "text": "Home"})", "Home", false},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // B2 depends on A1, so it shows whether inserting the link recalculated the cells behind it.
    // For 42 with the text Site, B2 has to go from 42! to Site!.
    if (*c.typed) ASSERT_TRUE(type_cells(engine, {{"A1", c.typed}, {"B2", "=A1&\"!\""}}).ok());
    // The outcome helper turns a result or a refusal into one string. The word null is the JSON
    // null of a command that succeeded with nothing to report, so it is not an error here.
    ASSERT_EQ(outcome(run(engine, "insert.link", c.params)), "null") << c.params;
    const model::Cell* a1 = model::get_cell(sheet_of(engine).cells, 0, 0);
    // The cell must be stored even when its text is empty, since it carries the link's style.
    ASSERT_NE(a1, nullptr) << c.params;
    EXPECT_EQ(core::value_to_display_text(a1->value), c.shown) << c.params;
    EXPECT_EQ(a1->formula != nullptr, c.formula_kept) << c.params;
    EXPECT_EQ(style_at(engine, "A1").font.color, model::Color::from_theme(10, 0)) << c.params;
    EXPECT_EQ(style_at(engine, "A1").font.underline, model::Underline::Single) << c.params;
    const Json params = Json::parse(c.params);
    const model::Hyperlink* link = link_at(engine, "A1");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->target, params["target"].get<std::string>()) << c.params;
    // The tooltip of 7 in one of the rows is not a string and is dropped without refusing the
    // command.
    EXPECT_EQ(link->tooltip, std::nullopt) << c.params;
    // Recalculation starts at the linked cell.
    if (*c.typed) EXPECT_EQ(text_at(engine, "B2"), std::string(c.shown) + "!") << c.params;
  }
}

// The link only lays its colour and underline over a base style. That base is the cell's own style
// if it has one, then the row's, then the column's, and the parts are not merged.
TEST(InsertLinks, LinkStyleStartsFromTheCellRowOrColumn) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    const std::uint32_t bold = derived_style(wb, [](model::Style& s) { s.font.bold = true; });
    const std::uint32_t italic = derived_style(wb, [](model::Style& s) { s.font.italic = true; });
    const std::uint32_t big = derived_style(wb, [](model::Style& s) { s.font.size = 20; });
    model::Sheet& s = *model::sheet_mut(wb, 0);
    // The row and column maps and set_cell count from zero, so index 1 is row 2 and the pair 3, 2
    // is C4.
    s.rows.edit()[1].style = bold;   // row 2
    s.cols.edit()[2].style = italic;  // column C
    s.rows.edit()[3].style = bold;   // row 4, crossing column C
    // C4 has a style of its own that is neither bold nor italic, at a place where a bold row
    // crosses an italic column. Expecting size 20 and no bold or italic shows that the own style
    // wins whole.
    model::set_cell(s, 3, 2, model::Cell{core::text_value("own"), nullptr, big});  // C4
  });
  struct Case {
    const char* cell;
    bool bold, italic;
    float size;
  };
  // C2 lies in bold row 2 and italic column C and comes out bold only, so the row goes before the
  // column. E5 touches neither and keeps the default size of 11.
  for (const Case& c : std::vector<Case>{{"A2", true, false, 11}, {"C1", false, true, 11}, {"C2", true, false, 11},
                                         {"C4", false, false, 20}, {"E5", false, false, 11}}) {
    ASSERT_TRUE(run_command(engine, "insert.link", Json{{"cell", c.cell}, {"target", "https://x.org"}}).ok());
    const model::Style& s = style_at(engine, c.cell);
    EXPECT_EQ(s.font.bold, c.bold) << c.cell;
    EXPECT_EQ(s.font.italic, c.italic) << c.cell;
    EXPECT_EQ(s.font.size, c.size) << c.cell;
    EXPECT_EQ(s.font.color, model::Color::from_theme(10, 0)) << c.cell;
    EXPECT_EQ(s.font.underline, model::Underline::Single) << c.cell;
  }
}

// The three outcomes of insert.link in one run: a new target replaces the old link, a true remove
// deletes it, and a call with neither asks the host for a dialog. The steps build on the label
// typed into B2.
TEST(InsertLinks, LinksAreReplacedRemovedOrAskedFor) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B2", "label"}}).ok());
  ASSERT_EQ(outcome(run(engine, "insert.link", R"({"cell": "B2", "target": "Book.xlsx", "tooltip": "Open it"})")),
            "null");
  // The last field says whether the target lies outside the workbook; it is worked out from the
  // target and not passed in.
  EXPECT_EQ(*link_at(engine, "B2"), (model::Hyperlink{"Book.xlsx", "Open it", true}));
  ASSERT_EQ(outcome(run(engine, "insert.link", R"({"cell": "B2", "target": "#C3"})")), "null");
  // The earlier tooltip is gone as well: a second insert replaces the whole link instead of
  // updating the fields it was given.
  EXPECT_EQ(*link_at(engine, "B2"), (model::Hyperlink{"#C3", std::nullopt, false}));
  EXPECT_EQ(text_at(engine, "B2"), "label");

  // Removing keeps the text and the look, and is still an edit of its own.
  for (int round = 0; round < 2; ++round) {
    // The second round removes a link that is no longer there and must still add one undo step, so
    // the count is taken anew in each round.
    const std::size_t steps = engine.active_book()->undo.size();
    // The call also names a target, which shows that remove takes precedence over it.
    ASSERT_EQ(outcome(run(engine, "insert.link", R"({"cell": "B2", "remove": true, "target": "https://x"})")), "null");
    EXPECT_EQ(link_at(engine, "B2"), nullptr);
    EXPECT_EQ(text_at(engine, "B2"), "label");
    EXPECT_EQ(style_at(engine, "B2").font.underline, model::Underline::Single);
    EXPECT_EQ(engine.active_book()->undo.size(), steps + 1) << round;
  }

  // Without a target (and without `remove` true) the dialog is asked for and nothing changes.
  const SharedWorkbook before = engine.active_book()->model;
  // Neither a target that is not a string nor a remove that is not a boolean counts as given, so
  // the last call asks for the dialog just like the first.
  for (const char* params : {R"({"cell": "B2"})", R"({"remove": false, "text": "x", "tooltip": "y"})",
                             R"({"target": 5, "remove": "yes"})"}) {
    // Effects pile up on the engine until they are cleared; without this the size check would
    // count those of earlier rounds.
    engine.ui_effects.clear();
    EXPECT_EQ(outcome(run(engine, "insert.link", params)), "null") << params;
    ASSERT_EQ(engine.ui_effects.size(), 1u) << params;
    EXPECT_EQ(engine.ui_effects[0].kind, UiEffect::Kind::OpenDialog);
    EXPECT_EQ(engine.ui_effects[0].name, "insertLink");
    EXPECT_EQ(engine.ui_effects[0].args, Json::object());
  }
  EXPECT_EQ(engine.active_book()->model, before);

  // The sheet comes from `sheet`, else the cell's prefix; refusals pass through unchanged.
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  // The first sheet is still the active one, so the link can only have reached Sheet2 through the
  // prefix of the cell.
  ASSERT_EQ(outcome(run(engine, "insert.link", R"({"cell": "Sheet2!D4", "target": "https://x"})")), "null");
  EXPECT_NE(link_at(engine, "D4", 1), nullptr);
  ASSERT_EQ(outcome(run(engine, "insert.link", R"({"sheet": "Sheet2", "cell": "E4", "target": "https://x"})")), "null");
  EXPECT_NE(link_at(engine, "E4", 1), nullptr);
  EXPECT_EQ(outcome(run(engine, "insert.link", R"({"sheet": "Nope", "target": "https://x"})")),
            "invalid parameters for `sheet`: no sheet named `Nope`");
  EXPECT_EQ(outcome(run(engine, "insert.link", R"({"cell": "ZZZZ1", "target": "https://x"})")),
            "invalid parameters for `cell`: invalid cell reference `ZZZZ1` for `cell`");
}

// An address is trimmed and checked before it is handed to the host, with its letter case left
// alone. Refused are schemes off the short list, schemes with nothing behind them, network paths
// written with either kind of slash, and control characters. A refusal must leave no effect for
// the host to act on.
TEST(InsertLinks, FollowingALinkChecksItFirst) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  const std::string scheme_text = " aren't opened. Only http, https and mailto links are allowed.";
  struct Case {
    Json params;
    std::string expected;
    std::string opened;  // the address handed to the host; empty: none
  };
  // A url that is not a string is passed over for target. A drive letter reads as a scheme, and
  // the message shows it in lower case, so C: appears as c:. In the last row the literal is split
  // after x85 because a hex escape would otherwise swallow the following b as another digit; the
  // two bytes are the UTF-8 form of the control character U+0085.
  const std::vector<Case> cases = {
      {Json{{"url", " https://x "}}, R"({"opened":"https://x"})", "https://x"},
      {Json{{"url", "HTTP://Example.org/A"}}, R"({"opened":"HTTP://Example.org/A"})", "HTTP://Example.org/A"},
      {Json{{"url", 5}, {"target", "mailto:a@b.c"}}, R"({"opened":"mailto:a@b.c"})", "mailto:a@b.c"},
      {Json{{"url", "javascript:alert(1)"}}, "Links of type \"javascript:\"" + scheme_text, ""},
      {Json{{"url", "C:\\temp\\a.txt"}}, "Links of type \"c:\"" + scheme_text, ""},
      {Json{{"url", "mailto:"}}, "Links of type \"mailto:\"" + scheme_text, ""},
      {Json{{"url", "https:  "}}, "Links of type \"https:\"" + scheme_text, ""},
      {Json{{"url", "//host/share"}}, "Links to network locations aren't opened.", ""},
      {Json{{"url", "\\\\host\\share"}}, "Links to network locations aren't opened.", ""},
      {Json{{"url", "https://a\tb"}}, "The link contains control characters.", ""},
      {Json{{"url", "https://a\xC2\x85" "b"}}, "The link contains control characters.", ""},
  };
  for (const Case& c : cases) {
    engine.ui_effects.clear();
    EXPECT_EQ(outcome(run_command(engine, "link.open", c.params)), c.expected) << c.params.dump();
    if (c.opened.empty()) {
      EXPECT_TRUE(engine.ui_effects.empty()) << c.params.dump();
    } else {
      ASSERT_EQ(engine.ui_effects.size(), 1u);
      EXPECT_EQ(engine.ui_effects[0].kind, UiEffect::Kind::OpenLink);
      EXPECT_EQ(engine.ui_effects[0].text, c.opened);
    }
  }
  // An address needs no open workbook.
  Engine none;
  // The handler is called directly because the enable check in front of the command refuses
  // everything without a workbook. Empty parameters mean the link of the active cell, and only
  // that needs a workbook.
  EXPECT_EQ(outcome(insert::link_open(none, Json{{"url", "https://x"}})), R"({"opened":"https://x"})");
  EXPECT_EQ(outcome(insert::link_open(none, Json::object())), "no workbook open");
}

// Targets inside the workbook move the active sheet and cell instead of producing an effect for
// the host. One or two leading # signs are dropped, and a range makes its first cell active.
TEST(InsertLinks, PlacesInTheWorkbookGoThroughGoTo) {
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  struct Case {
    const char* url;
    std::size_t sheet;
    const char* active;
  };
  // The order of the rows matters. ##C7 names no sheet and stays on Sheet2, where the first row
  // left the engine; D9 stays on Sheet1 because the third row went there.
  for (const Case& c : std::vector<Case>{{"#Sheet2!B4", 1, "B4"}, {"##C7", 1, "C7"}, {"Sheet1!A1:B2", 0, "A1"},
                                         {"D9", 0, "D9"}}) {
    const CommandResult r = run_command(engine, "link.open", Json{{"url", c.url}});
    ASSERT_TRUE(r.ok()) << c.url << ": " << outcome(r);
    EXPECT_EQ(model_of(engine).active_sheet, c.sheet) << c.url;
    EXPECT_EQ(core::cell_ref_to_a1(engine.active_book()->active_cell), c.active) << c.url;
  }
  // The copy is taken so that both commands start from the same state and their refusals can be
  // compared word for word.
  Engine copy = engine;
  EXPECT_EQ(outcome(run(engine, "link.open", R"({"url": "#Nowhere"})")),
            outcome(run(copy, "edit.goTo", R"({"reference": "Nowhere"})")));

  // Without `url` or `target`, the cell's own link.
  switch_active_sheet(*engine.active_book(), 0);
  EXPECT_EQ(outcome(run(engine, "link.open", R"({"cell": "E1"})")), "There's no hyperlink in this cell.");
  ASSERT_TRUE(run(engine, "insert.link", R"({"cell": "E1", "target": "https://q.org"})").ok());
  // The next call passes no parameters, so it has to find the link through the active cell.
  engine.active_book()->active_cell = cell("E1");
  EXPECT_EQ(outcome(run(engine, "link.open")), R"({"opened":"https://q.org"})");
  // A stored link that points into the workbook is followed by the same route as a url parameter:
  // the checks below expect Sheet2 and F6 instead of an opened address.
  ASSERT_TRUE(run(engine, "insert.link", R"({"cell": "E2", "target": "Sheet2!F6"})").ok());
  ASSERT_TRUE(run(engine, "link.open", R"({"cell": "E2"})").ok());
  EXPECT_EQ(model_of(engine).active_sheet, 1u);
  EXPECT_EQ(core::cell_ref_to_a1(engine.active_book()->active_cell), "F6");
}

// A cell holds at most one remark. The steps run on B3 in sequence, and each comparison relies on
// the state the commands before it left behind.
TEST(InsertNotes, NotesAndCommentsShareOneRemarkPerCell) {
  Engine engine = engine_with_blank_book();
  ASSERT_EQ(outcome(run(engine, "review.newNote", R"({"cell": "Sheet1!B3", "text": "first"})")), R"({"cell":"B3"})");
  // The three flags are threaded, resolved and visible, in that order. Without an author the name
  // comes from the user name in the preferences.
  EXPECT_EQ(*remark_at(engine, "B3"), (model::Comment{"Quorvel User", "first", {}, false, false, false, {}}));
  ASSERT_EQ(outcome(run(engine, "review.replyComment", R"({"cell": "B3", "text": "re", "author": "Ann"})")), "null");
  // The resolved value is a string and not a boolean, so it is ignored and the remark is resolved
  // as if nothing had been given.
  ASSERT_EQ(outcome(run(engine, "review.resolveComment", R"({"cell": "B3", "resolved": "yes"})")), "null");
  ASSERT_EQ(outcome(run(engine, "review.showNote", R"({"cell": "B3"})")), "null");
  EXPECT_EQ(*remark_at(engine, "B3"), (model::Comment{"Quorvel User", "first", {{"Ann", "re"}}, false, true, true, {}}));

  // A comment over the note replaces it whole.
  engine.prefs.user_name = "Bea";
  engine.active_book()->active_cell = cell("B3");
  ASSERT_EQ(outcome(run(engine, "review.newComment", R"({"text": 4})")), R"({"cell":"B3"})");
  // Ann's reply and the resolved and visible flags of the note are gone, and a text of 4, not
  // being a string, becomes an empty one.
  EXPECT_EQ(*remark_at(engine, "B3"), (model::Comment{"Bea", "", {}, true, false, false, {}}));
  ASSERT_EQ(outcome(run(engine, "review.resolveComment", R"({"cell": "B3", "resolved": false})")), "null");
  EXPECT_FALSE(remark_at(engine, "B3")->resolved);
  ASSERT_EQ(outcome(run(engine, "review.resolveComment")), "null");
  EXPECT_TRUE(remark_at(engine, "B3")->resolved);
  ASSERT_EQ(outcome(run(engine, "review.showNote")), "null");
  // Two calls in a row show that showNote toggles: the new comment starts hidden, is shown once
  // and ends hidden again.
  ASSERT_EQ(outcome(run(engine, "review.showNote")), "null");
  EXPECT_FALSE(remark_at(engine, "B3")->visible);
  EXPECT_EQ(sheet_of(engine).comments.size(), 1u);

  // On a cell without a remark: a reply is refused, the others change nothing.
  const SharedWorkbook before = engine.active_book()->model;
  const std::size_t steps = engine.active_book()->undo.size();
  EXPECT_EQ(outcome(run(engine, "review.replyComment", R"({"cell": "A1", "text": "hi"})")),
            "There's no comment in this cell.");
  EXPECT_EQ(engine.active_book()->model, before);
  for (const char* id : {"review.resolveComment", "review.showNote", "review.deleteComment"}) {
    ASSERT_EQ(outcome(run(engine, id, R"({"cell": "A1"})")), "null") << id;
    EXPECT_EQ(sheet_of(engine).comments, before->sheets[0]->comments) << id;
  }
  // The three commands that found nothing still took one undo step each, while the refused reply
  // took none.
  EXPECT_EQ(engine.active_book()->undo.size(), steps + 3);

  // The sheet parameter picks the sheet; a refused cell passes through.
  prepare(engine, [](model::Workbook& wb) { wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2"))); });
  // The sheet may be given by its index as well as by its name, and a note needs no text.
  ASSERT_EQ(outcome(run(engine, "review.newNote", R"({"sheet": 1, "cell": "C1", "author": "Cy"})")), R"({"cell":"C1"})");
  EXPECT_EQ(remark_at(engine, "C1", 1)->author, "Cy");
  EXPECT_EQ(outcome(run(engine, "review.newNote", R"({"cell": "Sheet2!nope"})")),
            "invalid parameters for `cell`: invalid cell reference `Sheet2!nope` for `cell`");
}

// Cells are taken from range or cell, or else from the selection. A range may list several areas
// separated by commas or span whole columns, and one without remarks is no error.
TEST(InsertNotes, DeletingRemovesEveryRemarkInTheRanges) {
  struct Case {
    const char* params;
    std::vector<const char*> kept;
  };
  const std::vector<Case> cases = {
      {R"({"range": "A1:B2"})", {"C1", "D4", "Z9"}},
      {R"({"range": "A1:A2,C1"})", {"B1", "B2", "D4", "Z9"}},
      {R"({"cell": "D4"})", {"A1", "B1", "A2", "B2", "C1", "Z9"}},
      {R"({"range": "A:Z"})", {}},
      {R"({"range": "E5:F6"})", {"A1", "B1", "A2", "B2", "C1", "D4", "Z9"}},
      {"{}", {"A1", "B1", "A2", "C1", "D4", "Z9"}},  // the selection, every range of it: B2 and Z1:Z8
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    for (const char* at : {"A1", "B1", "A2", "B2", "C1", "D4", "Z9"}) {
      ASSERT_TRUE(run_command(engine, "review.newNote", Json{{"cell", at}, {"text", at}}).ok());
    }
    // Two areas, the second ending just above Z9, so the case without parameters has to delete B2,
    // cover more than the first area and still keep Z9.
    engine.active_book()->selection = {range("B2"), range("Z1:Z8")};
    ASSERT_EQ(outcome(run(engine, "review.deleteComment", c.params)), "null") << c.params;
    std::vector<std::string> kept, expected;
    for (const auto& [at, remark] : sheet_of(engine).comments) kept.push_back(core::cell_ref_to_a1(at));
    for (const char* a : c.kept) expected.push_back(a);
    // The expected cells are sorted by row and then column, the order in which the comments map is
    // walked. A1, B1, A2, C1 becomes A1, B1, C1, A2. Sorting the strings instead would put A2
    // before B1.
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      const core::CellRef x = cell(a), y = cell(b);
      return std::pair{x.row, x.col} < std::pair{y.row, y.col};
    });
    EXPECT_EQ(kept, expected) << c.params;
  }
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(outcome(run(engine, "review.deleteComment", R"({"range": "A1:?"})")),
            "invalid parameters for `range`: not a range: `A1:?`");
}

// The symbol is added to the cell's input text, and the result has to match what cell.set gives
// for that whole text, refusals included.
TEST(InsertSymbol, TheSymbolIsTypedAtTheEndOfTheActiveCell) {
  struct Case {
    const char* typed;  // A1 before; empty: nothing stored
    const char* params;
    const char* input;  // what cell.set would be sent, for the expected outcome
  };
  // A text gets a leading apostrophe so that it is entered as text again. Numbers and formulas are
  // re-entered bare: 12 with 0 becomes the number 120, and =A2+1 with 0 becomes =A2+10. A missing
  // symbol, or one that is not a string, adds nothing.
  const std::vector<Case> cases = {
      {"abc", R"({"char": "\u20ac"})", "'abc\xE2\x82\xAC"},
      {"", R"({"char": "\u20ac"})", "\xE2\x82\xAC"},
      {"abc", "{}", "'abc"},
      {"abc", R"({"char": 5})", "'abc"},
      {"=A2+1", R"({"char": "\u20ac"})", "=A2+1\xE2\x82\xAC"},
      {"=A2+1", R"({"char": "0"})", "=A2+10"},
      {"12", R"({"char": "0"})", "120"},
      {"TRUE", R"({"char": "X"})", "TRUEX"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    if (*c.typed) ASSERT_TRUE(type_cells(engine, {{"A1", c.typed}}).ok());
    // Copied before the symbol is inserted, so both engines start from the same cell.
    Engine expected = engine;
    const std::string result = outcome(run(engine, "insert.symbol", c.params));
    EXPECT_EQ(result, outcome(run_command(expected, "cell.set", Json{{"cell", "A1"}, {"input", c.input}})))
        << c.params;
    EXPECT_EQ(formula_at(engine, "A1"), formula_at(expected, "A1")) << c.params;
    // The command is logged once, as itself.
    if (result.starts_with('{')) {
      // A result that starts with a brace is an accepted edit. The log must then hold one entry
      // under insert.symbol, with none for a cell.set behind it.
      ASSERT_EQ(engine.action_log.size(), 1u) << c.params;
      EXPECT_EQ(engine.action_log.back().command, "insert.symbol");
    }
  }
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "=A2+1"}}).ok());
  // Searching backwards from position 0 can only match at the very start, so this checks how the
  // message begins and leaves its remaining wording open.
  EXPECT_EQ(outcome(run(engine, "insert.symbol", R"({"char": "\u20ac"})")).rfind("There's a problem with this formula", 0),
            0u);
}

TEST(InsertSymbol, ATextStaysText) {
  struct Case {
    const char* typed;
    const char* symbol;
    const char* value;  // A1 afterwards, as its display text
    bool text;
  };
  // The typed apostrophe marks a text and is not part of the value. So '12 with 0 must stay the
  // text 120 while a plain 12 becomes the number 120, and ''quoted keeps its second apostrophe.
  // The empty symbol shows that re-entering alone does not turn TRUE into a boolean.
  const std::vector<Case> cases = {
      {"'12", "0", "120", true},         {"'=x", "y", "=xy", true},     {"'TRUE", "", "TRUE", true},
      {"''quoted", "!", "'quoted!", true}, {"12", "0", "120", false},   {"abc", "\xE2\x82\xAC", "abc\xE2\x82\xAC", true},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", c.typed}}).ok());
    ASSERT_TRUE(run_command(engine, "insert.symbol", Json{{"char", c.symbol}}).ok()) << c.typed;
    const core::Value v = value_of(engine, "A1");
    EXPECT_EQ(core::value_to_display_text(v), c.value) << c.typed;
    EXPECT_EQ(v.is_text(), c.text) << c.typed;
    // The text =xy looks like a formula and must not have been read as one.
    EXPECT_EQ(model::get_cell(sheet_of(engine).cells, 0, 0)->formula, nullptr) << c.typed;
  }
  // A text-formatted cell takes what is typed as text already.
  Engine engine = engine_with_blank_book();
  prepare(engine, [](model::Workbook& wb) {
    const std::uint32_t text_format = derived_style(wb, [](model::Style& s) { s.set_num_fmt("@"); });
    model::set_cell(*model::sheet_mut(wb, 0), 0, 0, model::Cell{core::text_value("12"), nullptr, text_format});
  });
  ASSERT_TRUE(run(engine, "insert.symbol", R"({"char": "0"})").ok());
  // Comparing the whole value also shows that no apostrophe ended up inside the text.
  EXPECT_EQ(value_of(engine, "A1"), core::text_value("120"));
}

}  // namespace quorvel::engine::insert_links_notes_test
