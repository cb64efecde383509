// The cell-edit bridge without frames: what begin_cell_edit opens, what commit_cell_edit sends,
// the move after an entry and the name box's text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {
namespace {

struct Bridge {
  std::unique_ptr<UiApp> app;
  Bridge() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    app->record_commands = true;
    editor::install_cell_editor(*app);
  }
  void run(std::string id, Json params) {
    auto r = run_ui_command(*app, id, std::move(params));
    ASSERT_TRUE(r) << id << ": " << r.error();
    app->sent_commands.clear();
  }
  engine::OpenWorkbook& book() { return *app->engine.active_book(); }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& [id, p] : app->sent_commands) out.push_back(id);
    return out;
  }
};

TEST(EditBridge, BeginOpensOnTheCellsContent) {
  Bridge b;
  b.run("cell.set", Json{{"cell", "A1"}, {"input", "=1+2"}});
  b.run("cell.set", Json{{"cell", "A2"}, {"input", "hello"}});
  b.run("selection.set", Json{{"cell", "A1"}});
  begin_cell_edit(*b.app, std::nullopt);
  ASSERT_TRUE(b.app->cell_editor);
  EXPECT_EQ(b.app->cell_editor->text, "=1+2");
  EXPECT_EQ(b.app->cell_editor->cursor, 4u);
  EXPECT_FALSE(b.app->cell_editor->enter_mode);
  EXPECT_TRUE(b.app->cell_editor->focus_pending && b.app->cell_editor->cursor_pending);
  EXPECT_EQ(b.app->edit_mode, EditMode::Edit);

  b.run("selection.set", Json{{"cell", "A2"}});
  begin_cell_edit(*b.app, std::nullopt, true);
  EXPECT_EQ(b.app->cell_editor->text, "hello");
  EXPECT_TRUE(b.app->cell_editor->in_formula_bar);

  // Typing over a cell: the given text, Enter mode, and the suggestion from the column.
  b.run("selection.set", Json{{"cell", "A3"}});
  begin_cell_edit(*b.app, std::string("h"));
  EXPECT_EQ(b.app->cell_editor->text, "h");
  EXPECT_TRUE(b.app->cell_editor->enter_mode);
  EXPECT_EQ(b.app->edit_mode, EditMode::Enter);
  EXPECT_EQ(b.app->cell_editor->suggestion, "hello");
  // With the language Spanish the edit reads Spanish formulas.
  b.app->ui_state.language = Language::Spanish;
  begin_cell_edit(*b.app, std::string("="));
  EXPECT_TRUE(b.app->cell_editor->localized);
}

TEST(EditBridge, ATextBoxEditThatCannotBeCommittedKeepsTheCellClosed) {
  Bridge b;
  b.app->text_box_edit = TextBoxEdit{};
  b.app->text_box_commit = [](UiApp&) -> std::optional<std::string> { return std::string("shape.setText: locked"); };
  begin_cell_edit(*b.app, std::string("1"));
  EXPECT_FALSE(b.app->cell_editor);
  ASSERT_TRUE(b.app->message_box);
  EXPECT_EQ(b.app->message_box->title, "Text Box");
  b.app->message_box.reset();
  b.app->text_box_commit = [](UiApp& a) -> std::optional<std::string> {
    a.text_box_edit.reset();
    return std::nullopt;
  };
  begin_cell_edit(*b.app, std::string("1"));
  EXPECT_TRUE(b.app->cell_editor);
  EXPECT_FALSE(b.app->message_box);
}

TEST(EditBridge, InsideAMergedAreaTheTopLeftCellIsEdited) {
  Bridge b;
  b.run("home.mergeCells", Json{{"range", "B2:C4"}});
  b.run("selection.set", Json{{"cell", "C3"}});
  begin_cell_edit(*b.app, std::string("9"));
  ASSERT_TRUE(b.app->cell_editor);
  EXPECT_EQ(b.app->cell_editor->row, 1u);
  EXPECT_EQ(b.app->cell_editor->col, 1u);
  ASSERT_TRUE(commit_cell_edit(*b.app, 0, 0, false, false));
  ASSERT_FALSE(b.app->sent_commands.empty());
  EXPECT_EQ(b.app->sent_commands.back().second["cell"], "B2");
}

TEST(EditBridge, CommitUsesTheSuggestionOnlyWhenItContinuesTheText) {
  struct Case {
    const char* typed;
    const char* suggestion;
    const char* stored;
  };
  const Case cases[] = {{"app", "Apple", "Apple"}, {"APP", "Apple", "Apple"}, {"apx", "Apple", "apx"}};
  for (const Case& c : cases) {
    Bridge b;
    begin_cell_edit(*b.app, std::string(c.typed));
    b.app->cell_editor->suggestion = std::string(c.suggestion);
    ASSERT_TRUE(commit_cell_edit(*b.app, 1, 0, false, false));
    ASSERT_GE(b.app->sent_commands.size(), 1u);
    EXPECT_EQ(b.app->sent_commands.front().first, "cell.set");
    EXPECT_EQ(b.app->sent_commands.front().second["input"], c.stored) << c.typed;
    EXPECT_FALSE(b.app->cell_editor);
    EXPECT_EQ(b.app->edit_mode, EditMode::Ready);
  }
}

TEST(EditBridge, FillAndTheMovesInsideASelection) {
  Bridge b;
  b.run("selection.set", Json{{"range", "A1:A3"}});
  // A fill is sent even with an empty text.
  begin_cell_edit(*b.app, std::string());
  ASSERT_TRUE(commit_cell_edit(*b.app, 0, 0, false, true));
  EXPECT_EQ(b.ids(), (std::vector<std::string>{"range.fill"}));
  EXPECT_EQ(b.app->sent_commands.front().second, (Json{{"input", ""}}));

  struct Move {
    int dr, dc;
    bool forward, by_row;
  };
  for (const Move m : {Move{1, 0, true, false}, Move{0, -1, false, true}, Move{-1, 0, false, false}, Move{0, 1, true, true}}) {
    b.app->sent_commands.clear();
    b.app->reveal_active_cell = false;
    move_after_entry(*b.app, m.dr, m.dc);
    ASSERT_EQ(b.ids(), (std::vector<std::string>{"selection.next"}));
    EXPECT_EQ(b.app->sent_commands.front().second, (Json{{"forward", m.forward}, {"byRow", m.by_row}}));
    EXPECT_TRUE(b.app->reveal_active_cell);
  }
  b.run("selection.set", Json{{"cell", "B2"}});
  move_after_entry(*b.app, 0, 1);
  EXPECT_EQ(b.ids(), (std::vector<std::string>{"selection.move"}));
  EXPECT_EQ(core::cell_ref_to_a1(b.book().active_cell), "C2");
}

TEST(EditBridge, WithoutAnEditorCommitIsDone) {
  Bridge b;
  EXPECT_TRUE(commit_cell_edit(*b.app, 1, 0, false, false));
  EXPECT_TRUE(b.app->sent_commands.empty());
  // The older form with a move still works for its callers.
  begin_cell_edit(*b.app, std::string("4"));
  EXPECT_TRUE(commit_cell_edit(*b.app, MoveAfterEntry::Right));
  EXPECT_EQ(core::cell_ref_to_a1(b.book().active_cell), "B1");
}

TEST(EditBridge, SpanishEntriesAreStoredInTheStoredForm) {
  Bridge b;
  b.app->ui_state.language = Language::Spanish;
  begin_cell_edit(*b.app, std::string("=suma(1,5;2"));
  ASSERT_TRUE(b.app->cell_editor->localized);
  ASSERT_TRUE(commit_cell_edit(*b.app, 0, 0, false, false));
  ASSERT_FALSE(b.app->sent_commands.empty());
  EXPECT_EQ(b.app->sent_commands.back().second["input"], "=SUM(1.5,2)");
  // Opened again, the formula shows in the Spanish form.
  begin_cell_edit(*b.app, std::nullopt);
  EXPECT_EQ(b.app->cell_editor->text, "=SUMA(1,5;2)");
  b.app->cell_editor.reset();
  // A plain number with a decimal comma.
  b.run("selection.set", Json{{"cell", "B1"}});
  begin_cell_edit(*b.app, std::string("1,5"));
  ASSERT_TRUE(commit_cell_edit(*b.app, 0, 0, false, false));
  EXPECT_EQ(b.app->sent_commands.back().second["input"], "1.5");
  // A formula that cannot be read keeps the editor open in Edit mode with the message.
  begin_cell_edit(*b.app, std::string("=suma(1;;;)+*"));
  EXPECT_FALSE(commit_cell_edit(*b.app, 1, 0, false, false));
  ASSERT_TRUE(b.app->cell_editor);
  EXPECT_EQ(b.app->cell_editor->text, "=suma(1;;;)+*");
  EXPECT_EQ(b.app->edit_mode, EditMode::Edit);
  ASSERT_TRUE(b.app->message_box);
  EXPECT_EQ(b.app->message_box->title, "Ombrisk");
}

// What a typed value reads as, in the cell, in the formula bar and filled over a selection
// (Ctrl+Enter), in English and Spanish; each stored value then survives F2 and Enter unchanged. A
// thousands group is three digits (an exponent counted as digits made 3,5E2 a number ten times off),
// and the Spanish reading groups thousands with ".".
TEST(EditBridge, TypedNumbersReadAsMeant) {
  struct Case {
    const char* typed;
    std::optional<double> english;  // none: the text as typed
    std::optional<double> spanish;
  };
  const std::optional<double> text;
  const Case cases[] = {
      {"3,5E2", text, 350},
      {"1,5E3", text, 1500},
      {"12,3E4", text, 123000},
      {"2,000E1", 20000, 20},
      {"1,234,567.5E-3", 1234.5675, 1234.5675},
      {"1.234", 1.234, 1234},
      {"1.234.567", text, 1234567},
      {"1.234,5", text, 1234.5},
      {"2.000E1", 20, 20000},
      {"1.5", 1.5, 1.5},
      {"1,5", text, 1.5},
      {"1,234", 1234, 1.234},
      {"12,5%", text, 0.125},
      {"-1.234,5", text, -1234.5},
  };
  for (const Language language : {Language::English, Language::Spanish}) {
    for (const int road : {0, 1, 2}) {  // the cell, the formula bar, Ctrl+Enter over a selection
      Bridge b;
      b.app->ui_state.language = language;
      b.app->ui_state.autocomplete = false;  // "1,5" under the text "1,5E3" is typed as it stands
      for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string at = "A" + std::to_string(i + 1);
        SCOPED_TRACE(std::string(c.typed) + " in " + std::string(language_code(language)) + ", road " +
                     std::to_string(road));
        b.run("selection.set", Json{{"range", road == 2 ? at + ":B" + std::to_string(i + 1) : at}, {"active", at}});
        begin_cell_edit(*b.app, std::string(c.typed), road == 1);
        ASSERT_TRUE(commit_cell_edit(*b.app, 0, 0, false, road == 2));
        const std::optional<double> want = language == Language::Spanish ? c.spanish : c.english;
        const model::Sheet& sheet = *b.book().model->sheets[0];
        for (const std::uint32_t col : {0U, road == 2 ? 1U : 0U}) {
          const core::Value& v = model::value_at(sheet, std::uint32_t(i), col);
          if (want) {
            ASSERT_TRUE(v.is_number()) << (v.is_text() ? v.as_text() : std::string("not a text"));
            EXPECT_DOUBLE_EQ(v.as_number(), *want);
          } else {
            ASSERT_TRUE(v.is_text());
            EXPECT_EQ(v.as_text(), c.typed);
          }
        }
        // What F2 shows, typed again, gives the cell back.
        const core::Value before = model::value_at(sheet, std::uint32_t(i), 0);
        b.run("selection.set", Json{{"cell", at}});
        begin_cell_edit(*b.app, std::nullopt);
        ASSERT_TRUE(b.app->cell_editor);
        const std::string shown = b.app->cell_editor->text;
        b.app->cell_editor.reset();
        begin_cell_edit(*b.app, shown);
        ASSERT_TRUE(commit_cell_edit(*b.app, 0, 0, false, false));
        EXPECT_EQ(model::value_at(*b.book().model->sheets[0], std::uint32_t(i), 0), before) << "F2 showed " << shown;
      }
    }
  }
}

TEST(EditBridge, NameBoxText) {
  Bridge b;
  b.run("selection.set", Json{{"range", "A1:B3"}});
  EXPECT_EQ(name_box_text(*b.app), "A1");
  b.app->name_box_selecting = true;
  EXPECT_EQ(name_box_text(*b.app), "3R x 2C");
  // A defined name of the range wins; its sheet is compared ignoring case.
  {
    engine::OpenWorkbook& book = b.book();
    auto wb = std::make_shared<model::Workbook>(*book.model);
    auto sheet = std::make_shared<model::Sheet>(*wb->sheets[0]);
    sheet->name = "SHEET1";
    wb->sheets.set(0, sheet);
    std::vector<model::DefinedName> names = wb->names.get();
    model::DefinedName n;
    n.name = "Block";
    n.formula = "Sheet1!$A$1:$B$3";
    names.push_back(n);
    model::DefinedName other;
    other.name = "Elsewhere";
    other.formula = "Other!$A$1:$B$3";
    names.insert(names.begin(), other);
    model::DefinedName hidden;  // a hidden name of the same range, first: never shown
    hidden.name = "solver_opt";
    hidden.formula = "Sheet1!$A$1:$B$3";
    hidden.hidden = true;
    names.insert(names.begin(), hidden);
    wb->names = names;
    book.model = wb;
  }
  EXPECT_EQ(name_box_text(*b.app), "Block");
  b.run("selection.set", Json{{"cell", "D4"}});
  EXPECT_EQ(name_box_text(*b.app), "D4");
}

}  // namespace
}  // namespace quorvel::ui
