// The text box editor on the headless harness: beginning an edit, the editor's place and limits, the
// frame's Escape and outside presses (both commit), commits (sent and refused), saving from the editor, and the
// commands and dialogs that commit it first.
#include "ui/grid/text_box_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "model/drawing.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;

// Until the engine has `shape.setText`, the tests run a stand-in of it: the text of the shape with
// that id on the active sheet, refused on a protected sheet. A catalogue row of the real command is
// found first.
void register_set_text() {
  static std::once_flag once;
  // The command list is shared by all tests in the process, while each fixture calls this
  // function; without the flag later calls would go through the lookup and registration again.
  std::call_once(once, [] {
    // If the command is already known, it is left in place and the tests run against it.
    if (engine::find_command("shape.setText")) return;
    engine::register_further_command(engine::CommandSpec{
        std::nullopt, "shape.setText", "Edit Text", {}, "{id, text}", engine::requires_open_workbook,
        [](engine::Engine& e, const engine::Json& p) -> engine::CommandResult {
          engine::OpenWorkbook& book = *e.active_book();
          // Works on a copy and puts a new shared workbook in place at the end, so a holder of the
          // old pointer goes on seeing the old text.
          model::Workbook wb = *book.model;
          model::Sheet* sheet = model::sheet_mut(wb, std::size_t(wb.active_sheet));
          // Checked before the book is touched: a refusal throws away the copy and leaves the
          // model as it was.
          if (sheet->protection)
            return core::Err{engine::EngineError::message("The cell or chart you're trying to change is on a protected sheet.")};
          // An id that matches no shape changes nothing and still counts as success. A missing
          // "id" or "text" would make at() throw.
          sheet->shapes.for_each_mut([&](model::Shape& s) {
            if (s.id == p.at("id").get<std::uint32_t>()) s.text = p.at("text").get<std::string>();
          });
          book.model = std::make_shared<const model::Workbook>(std::move(wb));
          return engine::Json(nullptr);
        },
        true, true, {}, engine::IN_WORKBOOK});
  });
}

// The id of the fixture's only shape, so BOX + 1 names none.
constexpr std::uint32_t BOX = 7;

// Draws only the editor and the grid, not the whole window, over a blank book with one text box on
// the first sheet. The shell's lambda holds this fixture's address, so a fixture must not be
// copied or moved. The harness is declared last and so destroyed first, while the shell and app it
// draws still exist.
struct EditorFixture {
  std::unique_ptr<UiApp> app;
  Rect panel{{0, 40}, {1000, 640}};
  // The lambda is made while app is still null; that works because it reads app only when a frame
  // runs.
  platform::LambdaApp shell{[this](platform::Context& ctx) {
    // As the frame does: the editor's input first, then the grid.
    (void)draw_frame_view(*app, ctx, "text_box_input", panel);
    // The grid comes second so that a press outside the box has already committed the text when
    // the grid handles that same press.
    show_grid(*app, ctx, panel);
  }};
  std::unique_ptr<platform::Harness> h;

  explicit EditorFixture(model::Anchor anchor = {core::CellRef{1, 1}, 4, 2, 200, 100}, std::string text = "Hello") {
    register_set_text();
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    // Without this sent_ids() and sent() would have nothing to read.
    app->record_commands = true;
    install_grid_view(*app);
    // The box is put straight into the model, so the setup adds nothing to the recorded commands.
    edit_model([&](model::Workbook& wb) {
      model::Shape s;
      s.id = BOX;
      s.kind = model::ShapeKind::TextBox;
      s.anchor = anchor;
      s.text = std::move(text);
      model::sheet_mut(wb, 0)->shapes.push_back(std::move(s));
      // A second sheet for the tests that show another one while an edit is open.
      wb.sheets.push_back(model::share_sheet(model::new_sheet("Sheet2")));
    });
    // Made once app is set, since the shell dereferences it in each frame.
    h = std::make_unique<platform::Harness>(shell, platform::Vec2{1000, 700});
  }
  // Changes the model without a command: nothing is recorded, no undo step is added and protection
  // is not asked about. Tests use it to alter the sheet behind an open editor.
  template <typename F>
  void edit_model(F&& f) {
    engine::OpenWorkbook& book = *app->engine.active_book();
    model::Workbook wb = *book.model;
    f(wb);
    book.model = std::make_shared<const model::Workbook>(std::move(wb));
  }
  // Reads from sheet 0, not the active sheet, so it finds the box while Sheet2 shows. The
  // reference belongs to the current workbook; fetch it again after a commit or edit_model, which
  // put a new one in place.
  const model::Shape& shape() const {
    return app->engine.active_book()->model->sheets[0]->shapes.at(0);
  }
  // Needs a frame to have drawn the grid first, as the layout is dereferenced unchecked.
  const GridLayout& layout() { return *grid_view_state(h->ctx()).frame_layout; }
  platform::HarnessFrame frame(std::vector<InputEvent> events = {}) { return h->frame(std::move(events)); }
  // Arrival, press and release share one frame, so the press is handled without an earlier hover.
  void press_at(platform::Vec2 p, PointerButton b = PointerButton::Primary) {
    frame({InputEvent::moved(p), InputEvent::button_event(p, b, true), InputEvent::button_event(p, b, false)});
  }
  std::vector<std::string> sent_ids() const {
    std::vector<std::string> out;
    for (const auto& [id, params] : app->sent_commands) out.push_back(id);
    return out;
  }
  // Tells that a command was sent, not that it succeeded.
  bool sent(std::string_view id) const {
    for (const auto& [sid, params] : app->sent_commands)
      if (sid == id) return true;
    return false;
  }
  // Begins the edit and shows the editor with the keyboard focus in it.
  void begin() {
    // The first frame gives the grid its layout; the two after the call let the editor be placed
    // and take the focus.
    frame();
    // A failed ASSERT leaves only this function, not the test that called it, so tests check
    // text_box_edit again before dereferencing it.
    ASSERT_TRUE(begin_text_box_edit(*app, BOX));
    frame();
    frame();
  }
};

TEST(TextBoxEditor, BeginsInsetWithFocusAndEscapeKeepsTheTypedText) {
  EditorFixture f;
  // Pretends a cell selection drag is under way; beginning the edit has to drop both marks, or
  // later pointer moves would go on selecting cells.
  f.app->grid_drag = DragSelectCells{};
  f.app->pointer_selecting = true;
  f.begin();
  ASSERT_TRUE(f.app->text_box_edit);
  EXPECT_EQ(f.app->edit_mode, EditMode::Edit);
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"shape", BOX}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(f.app->grid_drag));
  EXPECT_FALSE(f.app->pointer_selecting);
  const GridLayout& g = f.layout();
  const float s = g.scale;
  // The anchor's offset of 4 and 2 units is scaled with the grid and added to the corner of cell
  // (1, 1).
  const float x0 = g.column_x(1) + 4 * s, y0 = g.row_y(1) + 2 * s;
  // The box's size is scaled but the inset is a fixed 4 pixels a side: at scale 1 a 200 by 100 box
  // holds a 192 by 92 editor.
  const Rect expected{{x0 + 4, y0 + 4}, {x0 + 200 * s - 4, y0 + 100 * s - 4}};
  ASSERT_TRUE(f.app->text_box_edit->editor_rect);
  EXPECT_EQ(*f.app->text_box_edit->editor_rect, expected);
  EXPECT_TRUE(f.h->ctx().has_focus(text_box_editor_id()));
  // The request is used up once the focus has been given.
  EXPECT_FALSE(f.app->text_box_edit->focus_request);
  // No pointer event has been sent yet, so the pointer counts as outside.
  EXPECT_TRUE(pointer_over_text_box(*f.app, f.h->ctx()) == false);
  f.frame({InputEvent::moved(expected.center())});
  EXPECT_TRUE(pointer_over_text_box(*f.app, f.h->ctx()));

  f.frame({InputEvent::text_event(" there")});
  f.frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
  EXPECT_FALSE(f.app->text_box_edit);
  EXPECT_EQ(f.app->edit_mode, EditMode::Ready);
  EXPECT_FALSE(f.h->ctx().has_focus(text_box_editor_id()));
  EXPECT_TRUE(f.sent("shape.setText"));
  EXPECT_EQ(f.shape().text, " thereHello");  // typed at the caret, which starts at the front
  // The box stays selected after its editor closes.
  EXPECT_EQ(f.app->selected_object, (UiApp::SelectedObject{"shape", BOX}));
}

TEST(TextBoxEditor, APressOutsideCommitsTheTypedTextAndInsideDoesNot) {
  for (const PointerButton button : {PointerButton::Primary, PointerButton::Secondary}) {
    EditorFixture f;
    f.begin();
    // Events in a frame are handled in order: End moves the caret behind "Hello" before the "!"
    // arrives.
    f.frame({InputEvent::key_event(Key::End, true), InputEvent::text_event("!")});
    // A copy, because the edit that owns the rectangle is gone after the outside press.
    const Rect editor = *f.app->text_box_edit->editor_rect;
    f.press_at(editor.center());
    ASSERT_TRUE(f.app->text_box_edit);
    EXPECT_FALSE(f.sent("shape.setText"));
    // A point inside the panel, so the grid gets the press too, but well clear of the box.
    f.press_at({900, 600}, button);
    EXPECT_FALSE(f.app->text_box_edit);
    EXPECT_EQ(f.app->edit_mode, EditMode::Ready);
    // The press commits the text first; the pointer pass then goes on with the press.
    ASSERT_TRUE(f.sent("shape.setText"));
    const auto commit = std::find_if(f.app->sent_commands.begin(), f.app->sent_commands.end(),
                                     [](const auto& c) { return c.first == "shape.setText"; });
    EXPECT_EQ(commit->second, (Json{{"id", BOX}, {"text", "Hello!"}}));
    // The press may send other commands after the commit, but the text must not be sent twice.
    for (auto it = commit + 1; it != f.app->sent_commands.end(); ++it) EXPECT_NE(it->first, "shape.setText");
    EXPECT_EQ(f.shape().text, "Hello!");
    EXPECT_FALSE(f.h->ctx().has_focus(text_box_editor_id()));
  }
}

TEST(TextBoxEditor, AnUnchangedTextSendsNothingAndRecordsNoUndo) {
  EditorFixture f;
  f.begin();
  // Counted after the edit has begun, so only the closing press can change it.
  const std::size_t undo = f.app->engine.active_book()->undo.size();
  f.press_at({900, 600});
  EXPECT_FALSE(f.app->text_box_edit);
  EXPECT_FALSE(f.sent("shape.setText"));
  EXPECT_EQ(f.app->engine.active_book()->undo.size(), undo);
}

TEST(TextBoxEditor, ARefusedCommitKeepsTheEditAndItsText) {
  EditorFixture f;
  f.begin();
  f.frame({InputEvent::key_event(Key::End, true), InputEvent::text_event(" world")});
  // Protection is set after the edit has begun, since a sheet already protected would refuse to
  // begin one.
  f.edit_model([](model::Workbook& wb) { model::sheet_mut(wb, 0)->protection = model::SheetProtection{}; });
  f.press_at({900, 600});
  ASSERT_TRUE(f.app->text_box_edit);
  // The typed text lives on in the edit while the model below still says "Hello", so the user
  // loses nothing and can try again.
  EXPECT_EQ(f.app->text_box_edit->text, "Hello world");
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Text Box");
  // The command's own error text reaches the box word for word; it has to match the message in
  // register_set_text.
  EXPECT_EQ(f.app->message_box->text, "The cell or chart you're trying to change is on a protected sheet.");
  EXPECT_EQ(f.shape().text, "Hello");
}

TEST(TextBoxEditor, AProtectedSheetBeginsNoEdit) {
  EditorFixture f;
  f.edit_model([](model::Workbook& wb) { model::sheet_mut(wb, 0)->protection = model::SheetProtection{}; });
  // The refusal and its message come straight from the call, with no frame run.
  EXPECT_FALSE(begin_text_box_edit(*f.app, BOX));
  EXPECT_FALSE(f.app->text_box_edit);
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Text Box");
  EXPECT_EQ(f.app->message_box->text, TEXT_BOX_PROTECTED);
  EXPECT_FALSE(begin_text_box_edit(*f.app, BOX + 1));  // no such box: no edit, no message
}

TEST(TextBoxEditor, AnotherSheetShownKeepsTheEditAndBlocksTheCommandsThatCommit) {
  EditorFixture f;
  f.begin();
  f.frame({InputEvent::key_event(Key::End, true), InputEvent::text_event("?")});
  // Switched directly in the engine, because the sheet.activate command would commit the edit
  // first.
  engine::switch_active_sheet(*f.app->engine.active_book(), 1);
  f.frame();
  ASSERT_TRUE(f.app->text_box_edit);  // waits, hidden
  // shape.setText looks for the id on the active sheet, so a commit from here can't reach the box.
  // The call returns the reason and keeps the edit.
  EXPECT_EQ(commit_text_box_edit(*f.app), std::optional<std::string>(TEXT_BOX_NOT_ACTIVE));
  ASSERT_TRUE(f.app->text_box_edit);
  EXPECT_EQ(f.app->text_box_edit->text, "Hello?");
  // A command that commits first is not run; a dialog does not open.
  const Outcome r = run_ui_command(*f.app, "sheet.activate", Json{{"sheet", 0}});
  ASSERT_FALSE(r);
  // A command hands the reason back as its error, while open_dialog below returns nothing to check
  // and so shows it in a message box.
  EXPECT_EQ(r.error(), TEXT_BOX_NOT_ACTIVE);
  EXPECT_EQ(f.app->engine.active_book()->model->active_sheet, 1u);
  open_dialog(*f.app, "insertFunction", Json::object());
  EXPECT_FALSE(f.app->dialog);
  ASSERT_TRUE(f.app->message_box);
  EXPECT_EQ(f.app->message_box->title, "Text Box");
  EXPECT_EQ(f.app->message_box->text, TEXT_BOX_NOT_ACTIVE);
  // Back on its sheet, the commit goes through.
  engine::switch_active_sheet(*f.app->engine.active_book(), 0);
  f.frame();
  // The same command now commits first and then switches: the text is stored on sheet 0 and Sheet2
  // becomes active.
  ASSERT_TRUE(run_ui_command(*f.app, "sheet.activate", Json{{"sheet", 1}}));
  EXPECT_FALSE(f.app->text_box_edit);
  EXPECT_EQ(f.shape().text, "Hello?");
  EXPECT_EQ(f.app->engine.active_book()->model->active_sheet, 1u);
}

TEST(TextBoxEditor, SaveKeysCommitThenSave) {
  struct Case {
    bool shift;
    const char* command;
  };
  for (const Case c : {Case{false, "file.save"}, Case{true, "file.saveAs"}}) {
    SCOPED_TRACE(c.command);
    EditorFixture f;
    f.begin();
    f.frame({InputEvent::key_event(Key::End, true), InputEvent::text_event("s")});
    platform::Modifiers m;
    // Both ctrl and command are set, so the shortcut matches whichever of the two is looked at.
    m.ctrl = true;
    m.command = true;
    m.shift = c.shift;
    f.frame({InputEvent::key_event(Key::S, true, m), InputEvent::key_event(Key::S, false, m)});
    EXPECT_FALSE(f.app->text_box_edit);
    EXPECT_EQ(f.shape().text, "Hellos");  // not "Helloss": the key went to the save
    const std::vector<std::string> ids = f.sent_ids();
    // Fatal, because with fewer than two entries size() - 2 would wrap round and index far outside
    // the vector.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[ids.size() - 2], c.command);  // recorded as sent, then the commit it runs first
    EXPECT_EQ(ids.back(), "shape.setText");
  }
}

TEST(TextBoxEditor, PlacementCutToTheCellsAndTooSmallBoxes) {
  {  // Partly scrolled out at the top: cut to the cells area.
    EditorFixture f(model::Anchor{core::CellRef{0, 1}, 0, 0, 200, 100});
    f.begin();
    f.app->scroll_offsets.clear();
    // Scrolled down 60, the box of height 100 starts above the cells area and its lower 40 still
    // show. The pointer is tested because there may be no offset to change.
    if (ScrollOffset* o = sheet_scroll_offset_mut(*f.app)) *o = ScrollOffset{0, 60};
    f.frame();
    f.frame();
    ASSERT_TRUE(f.app->text_box_edit && f.app->text_box_edit->editor_rect);
    EXPECT_EQ(f.app->text_box_edit->editor_rect->min.y, f.layout().cells.min.y);
    // Fully out of view: no editor, the edit stays.
    if (ScrollOffset* o = sheet_scroll_offset_mut(*f.app)) *o = ScrollOffset{0, 2000};
    f.frame();
    ASSERT_TRUE(f.app->text_box_edit);
    EXPECT_FALSE(f.app->text_box_edit->editor_rect);
  }
  {  // 8 units (8 px) wide leaves no room inside the insets; a box of height 0 counts as 1 unit high.
    // With 4 pixels taken on each side at scale 1, the first leaves 8 - 8 = 0 across and the
    // second 1 - 8 = -7 down, so neither has room for an editor.
    for (const model::Anchor a : {model::Anchor{core::CellRef{1, 1}, 0, 0, 8, 100}, model::Anchor{core::CellRef{1, 1}, 0, 0, 100, 0}}) {
      EditorFixture f(a);
      f.begin();
      ASSERT_TRUE(f.app->text_box_edit);
      EXPECT_FALSE(f.app->text_box_edit->editor_rect);
      // With no editor on screen, any press commits.
      f.press_at({500, 300});
      EXPECT_FALSE(f.app->text_box_edit);
    }
  }
}

TEST(TextBoxEditor, TypingStopsAtTheLimit) {
  // Two characters below the limit, so that the four typed next fit only in part.
  EditorFixture f(model::Anchor{core::CellRef{1, 1}, 4, 2, 200, 100}, std::string(TEXT_BOX_CHAR_LIMIT - 2, 'x'));
  f.begin();
  f.frame({InputEvent::key_event(Key::End, true), InputEvent::text_event("abcd")});
  ASSERT_TRUE(f.app->text_box_edit);
  // The insertion is cut to what fits, not refused whole: "ab" goes in and "cd" is dropped. The
  // text is plain ASCII, so size() counts characters.
  EXPECT_EQ(f.app->text_box_edit->text.size(), TEXT_BOX_CHAR_LIMIT);
  EXPECT_TRUE(f.app->text_box_edit->text.ends_with("ab"));
}

TEST(TextBoxEditor, ABoxThatDisappearsDropsTheEdit) {
  EditorFixture f;
  f.begin();
  // The box goes away without the editor being told; the next frame finds it missing.
  f.edit_model([](model::Workbook& wb) { model::sheet_mut(wb, 0)->shapes.clear(); });
  f.frame();
  EXPECT_FALSE(f.app->text_box_edit);
  EXPECT_EQ(f.app->edit_mode, EditMode::Ready);
  // With no box left to write to, the edit is dropped without a commit, and typed text would go
  // with it.
  EXPECT_FALSE(f.sent("shape.setText"));
}

// The fixture's shell calls the editor's input itself, so it can't show that the real window does.
// Here UiApp draws its own frame, and nothing else in the test could end the edit.
TEST(TextBoxEditor, TheApplicationFrameRunsTheEditorInput) {
  register_set_text();
  engine::Engine e;
  engine::open_blank_book(e);
  UiApp app(std::move(e), HostServices{});
  install_grid_view(app);
  // The edit is put together by hand instead of through begin_text_box_edit, as the blank book has
  // no box to begin on; mode and edit are set as a pair.
  app.edit_mode = EditMode::Edit;
  TextBoxEdit edit;
  // Ties the edit to the open book by its id.
  edit.window = app.engine.active_book()->id;
  app.text_box_edit = edit;
  platform::Harness h(app, {1200, 800});
  for (int i = 0; i < 6; ++i) h.frame();  // fonts
  h.frame({InputEvent::key_event(Key::Escape, true), InputEvent::key_event(Key::Escape, false)});
  EXPECT_FALSE(app.text_box_edit);
  EXPECT_EQ(app.edit_mode, EditMode::Ready);
}

}  // namespace
}  // namespace quorvel::ui::grid
