#include "ui/save_changes.hpp"

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "ui/language.hpp"
#include "ui/ui_app.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/platform/context.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

using platform::Rect;

constexpr std::string_view SAVE_CHANGES = "saveChanges";
// Left to right, as the question shows them.
constexpr std::string_view BUTTONS[] = {"Don't Save", "Cancel", "Save"};
constexpr std::size_t DONT_SAVE = 0, CANCEL = 1, SAVE = 2;

platform::Id question_id() { return platform::Id::fixed("save_changes"); }

bool question_open(const UiApp& app) { return app.dialog && app.dialog->name == SAVE_CHANGES; }

// What closing a workbook would lose: its unsaved changes, and for the active one the entry that
// is still being typed.
bool holds_unsaved_work(const UiApp& app, const engine::OpenWorkbook& book) {
  return book.dirty() || (app.cell_editor && &book == app.engine.active_book());
}

const engine::OpenWorkbook* book_by_id(const engine::Engine& engine, std::uint64_t id) {
  for (const engine::OpenWorkbook& book : engine.books)
    if (book.id == id) return &book;
  return nullptr;
}

// The keyboard leaves the question's buttons: back to the entry being typed, else to nobody, so
// that the grid takes it again.
void release_focus(UiApp& app, platform::Context& ctx) {
  for (std::size_t i = 0; i < std::size(BUTTONS); ++i) ctx.surrender_focus(question_id().with(i));
  if (app.cell_editor) app.cell_editor->focus_pending = true;
}

void dont_save(UiApp& app) {
  // The entry being typed belongs to the active workbook, which closes with it.
  app.cell_editor.reset();
  app.edit_mode = EditMode::Ready;
  Json params = Json::object();
  params["force"] = true;
  invoke_command(app, "file.close", std::move(params));
}

// False when the entry was refused: the question stays.
bool save_then_close(UiApp& app) {
  // An entry that is refused shows its own message, and the question stays for another answer.
  if (!commit_cell_edit(app, MoveAfterEntry::None)) return false;
  const Outcome saved = save_from_window(app, Json::object());
  const engine::OpenWorkbook* book = app.engine.active_book();
  // Written to its file, the book closes, also one whose file holds less than the book (a text
  // file keeps the active sheet's values, and the book stays "changed"); failed or cancelled, it
  // stays open, unsaved.
  const bool written = saved && saved.value().is_object() && saved.value().contains("path");
  if (!book || (!written && book->dirty())) return true;
  // A text file holds one sheet: the book's others would go with it, so it stays open, unsaved, with
  // the notice that names them.
  const bool text = book->file && (book->file->form == engine::ExtensionKind::Csv ||
                                   book->file->form == engine::ExtensionKind::Tsv);
  if (written && text && book->dirty() && book->model->sheets.size() > 1) return true;
  Json params = Json::object();
  params["force"] = true;
  invoke_command(app, "file.close", std::move(params));
  return true;
}

// The question for `w.asking` has been answered and its workbook still holds unsaved work: Cancel,
// or a save that failed or was cancelled.
bool kept_unsaved(const UiApp& app, const WindowClose& w) {
  if (!w.asking || question_open(app)) return false;
  const engine::OpenWorkbook* asked = book_by_id(app.engine, *w.asking);
  return asked && holds_unsaved_work(app, *asked);
}

}  // namespace

void save_changes_body(DialogBody& body) {
  UiApp& app = body.app;
  widgets::Area& area = body.area;
  platform::Context& ctx = area.ctx();
  // The question is written into the same buffer each frame: a frame that shows it allocates nothing.
  std::string& question = ctx.memory().get_or<std::string>(question_id().with("text"), {});
  const DialogValues& values = body.state.values;
  question.assign("Do you want to save the changes you made to ");
  if (values.kind("title") == DialogValues::Kind::Text) question.append(values.text("title"));
  else question.append("this workbook");
  question.push_back('?');
  const Rect shown = widgets::wrapped_label(area, question);
  ctx.accessible(question_id(), "message_box", question, false, shown);
  area.space(8);

  // A question that was not drawn in the last frame is appearing: Save takes the focus.
  std::uint64_t& last_frame = ctx.memory().get_or<std::uint64_t>(question_id().with("last_frame"), 0);
  const bool appearing = last_frame + 1 != ctx.frame_number();
  last_frame = ctx.frame_number();
  std::optional<std::size_t> focused;
  for (std::size_t i = 0; i < std::size(BUTTONS); ++i)
    if (ctx.has_focus(question_id().with(i))) focused = i;
  const bool blocked = app.message_box.has_value();
  if (!blocked) {
    if (appearing) {
      ctx.request_focus(question_id().with(SAVE));
      ctx.request_repaint();  // the focus shows from the next frame
    }
    platform::InputQueue& in = ctx.input();
    const bool next = in.consume_key(platform::Key::ArrowRight);
    const bool back = in.consume_key(platform::Key::ArrowLeft);
    if (next != back) {
      const std::size_t from = focused.value_or(SAVE);
      const std::size_t n = std::size(BUTTONS);
      ctx.request_focus(question_id().with(next ? (from + 1) % n : (from + n - 1) % n));
      ctx.request_repaint();
    }
  }
  std::optional<std::size_t> pressed;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](widgets::Area& row) {
    for (std::size_t i = 0; i < std::size(BUTTONS); ++i)
      if (widgets::push_button(row, question_id().with(i), BUTTONS[i], i == SAVE ? widgets::ButtonLook::Accent : widgets::ButtonLook::Plain, 72)
              .clicked &&
          !blocked)
        pressed = i;
  });
  // Enter with the focus outside the row takes Save.
  if (!blocked && !pressed && !focused && !appearing && ctx.input().consume_key(platform::Key::Enter)) pressed = SAVE;
  // N (or Alt+N) answers Don't Save, as the platform's close prompts do; the letter types nothing.
  if (!blocked && !pressed) {
    platform::InputQueue& in = ctx.input();
    for (std::size_t i = 0; i < in.size() && !pressed; ++i) {
      const platform::InputEvent& e = in[i];
      if (in.taken(i) || e.kind != platform::EventKind::Key || !e.pressed || e.repeat || e.key != platform::Key::N ||
          e.modifiers.ctrl || e.modifiers.command || e.modifiers.shift || e.modifiers.mac_cmd)
        continue;
      in.consume(i);
      in.consume_typed_by(i);
      pressed = DONT_SAVE;
    }
  }
  if (!pressed) return;
  if (*pressed == DONT_SAVE) {
    body.keep = false;
    dont_save(app);
  } else if (*pressed == CANCEL) {
    body.keep = false;
  } else if (save_then_close(app)) {
    body.keep = false;
  }
  if (!body.keep) release_focus(app, ctx);
}

void save_conflict_body(DialogBody& body) {
  UiApp& app = body.app;
  widgets::Area& area = body.area;
  platform::Context& ctx = area.ctx();
  const DialogValues& values = body.state.values;
  const bool read_only = values.text("reason") == "readOnly";
  const platform::Id id = platform::Id::fixed("save_conflict");
  // Written into the same buffer each frame: a frame that shows the question allocates nothing.
  std::string& question = ctx.memory().get_or<std::string>(id.with("text"), {});
  question.assign("'");
  question.append(values.text("title"));
  question.append(read_only ? "' is read-only. Do you want to save your changes under another name?"
                            : "' was changed by another program after you opened it. Do you want to replace it "
                              "with your version, and lose the other program's changes?");
  const Rect shown = widgets::wrapped_label(area, question);
  ctx.accessible(id, "message_box", question, false, shown);
  area.space(8);
  enum { OVERWRITE, SAVE_AS, CANCEL };
  std::optional<int> pressed;
  const bool blocked = app.message_box.has_value();
  // Appearing, Save As takes the keyboard: Enter keeps both files.
  std::uint64_t& last_frame = ctx.memory().get_or<std::uint64_t>(id.with("last_frame"), 0);
  const bool appearing = last_frame + 1 != ctx.frame_number();
  last_frame = ctx.frame_number();
  if (appearing && !blocked) {
    ctx.request_focus(id.with(std::size_t(SAVE_AS)));
    ctx.request_repaint();
  }
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](widgets::Area& row) {
    if (!read_only &&
        widgets::push_button(row, id.with(std::size_t(OVERWRITE)), "Overwrite", widgets::ButtonLook::Plain, 72).clicked)
      pressed = OVERWRITE;
    if (widgets::push_button(row, id.with(std::size_t(SAVE_AS)), "Save As\xE2\x80\xA6", widgets::ButtonLook::Accent, 72).clicked)
      pressed = SAVE_AS;
    if (widgets::push_button(row, id.with(std::size_t(CANCEL)), "Cancel", widgets::ButtonLook::Plain, 72).clicked)
      pressed = CANCEL;
  });
  if (!pressed || blocked) return;
  body.keep = false;
  if (*pressed == OVERWRITE) {
    Json params = Json::object();
    if (values.kind("path") == DialogValues::Kind::Text) params["path"] = std::string(values.text("path"));
    params["overwrite"] = true;
    (void)save_from_window(app, std::move(params));
  } else if (*pressed == SAVE_AS) {
    open_dialog(app, "saveAs", Json::object());
  }
}

void begin_window_close(UiApp& app) {
  WindowClose& w = app.window_close;
  // A request while one is on its way asks nothing twice, unless the last answer kept its workbook.
  if (w.running && !kept_unsaved(app, w)) return;
  w.running = true;
  w.asking.reset();
  if (question_open(app)) {
    // The question Ctrl+W opened is the first answer this close waits for.
    if (const engine::OpenWorkbook* book = app.engine.active_book()) w.asking = book->id;
  } else if (app.cell_editor) {
    // The entry being typed is stored first; one that is refused shows its own message, under
    // which the question then waits.
    (void)commit_cell_edit(app, MoveAfterEntry::None);
  }
}

void step_window_close(UiApp& app, platform::Context& ctx) {
  WindowClose& w = app.window_close;
  if (!w.running) return;
  if (question_open(app)) {
    ctx.output().cancel_close = true;
    return;
  }
  if (kept_unsaved(app, w)) {
    w = WindowClose{};  // the window stays
    return;
  }
  w.asking.reset();
  // The active workbook first (it may hold the entry being typed), then the others in order.
  std::optional<std::size_t> next;
  const std::vector<engine::OpenWorkbook>& books = app.engine.books;
  if (const engine::OpenWorkbook* active = app.engine.active_book(); active && holds_unsaved_work(app, *active))
    next = app.engine.active;
  for (std::size_t i = 0; i < books.size() && !next; ++i)
    if (holds_unsaved_work(app, books[i])) next = i;
  if (next) {
    if (*next != app.engine.active) {
      Json params = Json::object();
      params["index"] = *next;
      invoke_command(app, "window.activate", std::move(params));
    }
    const engine::OpenWorkbook* book = app.engine.active_book();
    if (book && app.engine.active == *next) {
      w.asking = book->id;
      if (book->dirty()) {
        invoke_command(app, "file.close", Json::object());  // asks its question
      } else {
        Json args = Json::object();
        args["title"] = engine::book_display_name(*book);
        open_dialog(app, SAVE_CHANGES, args);
      }
    }
    // Whatever kept the question from opening keeps the window open too.
    if (!question_open(app)) w = WindowClose{};
    ctx.output().cancel_close = true;
    return;
  }
  w = WindowClose{};
  // A print submission still waiting for its answer keeps the window, as for any close.
  if (app.print_pending || app.print.submission) return;
  ctx.output().cancel_close = false;
  ctx.output().close = true;
}

}  // namespace quorvel::ui
