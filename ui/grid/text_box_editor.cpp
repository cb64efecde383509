/*
 * Edits the text of a text box shape in place over the grid, holding the open edit in
 * app.text_box_edit between frames. begin_text_box_edit fills that edit from the shape,
 * show_text_box_editor draws a field over the box in each frame and takes the typing into
 * edit.text, and commit_text_box_edit sends the text to the engine. The rectangle stored by the
 * last drawing decides whether a press lies inside the editor. An edit belongs to one workbook and
 * one sheet, and it is neither drawn nor committed while another is active.
 */
#include "ui/grid/text_box_editor.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "model/drawing.hpp"
#include "model/workbook.hpp"
#include "ui/error_display.hpp"
#include "ui/platform/text_field.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

using platform::EventKind;
using platform::Id;
using platform::Key;

namespace {

// Returns null without an active workbook or when the active sheet's index is out of range. The
// out parameters are written only once the index has passed that check, so callers read them after
// a non-null result.
const model::Sheet* text_box_active_sheet(const UiApp& app, std::uint64_t* window = nullptr, std::size_t* index = nullptr) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return nullptr;
  const std::size_t si = std::size_t(book->model->active_sheet);
  if (si >= book->model->sheets.size()) return nullptr;
  if (window) *window = book->id;
  if (index) *index = si;
  return book->model->sheets[si].get();
}

bool edit_in_view(const UiApp& app, const TextBoxEdit& edit) {
  std::uint64_t window = 0;
  std::size_t index = 0;
  return text_box_active_sheet(app, &window, &index) && window == edit.window && index == edit.sheet;
}

// A shape of another kind with the same id is passed over. The pointer goes into sheet.shapes, so
// it must not be kept across a command that changes the shapes.
const model::Shape* find_text_box(const model::Sheet& sheet, std::uint32_t id) {
  for (const model::Shape& s : sheet.shapes)
    if (s.id == id && s.kind == model::ShapeKind::TextBox) return &s;
  return nullptr;
}

Id scroll_id() { return text_box_editor_id().with("scroll"); }

}  // namespace

Id text_box_editor_id() { return Id::fixed("quorvel.text_box_editor"); }

// Returns true only when the new edit is open. A cell edit and an earlier text box edit are
// committed first, and if either can't be, nothing new starts.
bool begin_text_box_edit(UiApp& app, std::uint32_t shape_id) {
  if (!commit_cell_edit(app, MoveAfterEntry::None)) return false;
  if (std::optional<std::string> failed = commit_text_box_edit(app)) {
    show_error_box(app, std::string(TEXT_BOX_TITLE), *failed);
    return false;
  }
  // Looked up only after the commits above, which can run commands: reopening the same box then
  // starts from the text just committed.
  std::uint64_t window = 0;
  std::size_t index = 0;
  const model::Sheet* sheet = text_box_active_sheet(app, &window, &index);
  if (!sheet) return false;
  const model::Shape* shape = find_text_box(*sheet, shape_id);
  if (!shape) return false;
  if (sheet->protection) {
    app.message_box = MessageBox{std::string(TEXT_BOX_TITLE), std::string(TEXT_BOX_PROTECTED)};
    return false;
  }
  TextBoxEdit edit;
  edit.text = shape->text;
  // Kept so that the commit can tell whether the text changed.
  edit.initial = shape->text;
  edit.window = window;
  edit.sheet = index;
  edit.shape_id = shape_id;
  edit.focus_request = true;
  app.text_box_edit = std::move(edit);
  app.selected_object = UiApp::SelectedObject{"shape", shape_id};
  app.grid_drag = std::monostate{};
  app.pointer_selecting = false;
  app.edit_mode = EditMode::Edit;
  return true;
}

// Returns nullopt when the edit was committed or none was open, else the message to show. After a
// failure the edit is open again with its typed text, and edit_mode is left as it was.
std::optional<std::string> commit_text_box_edit(UiApp& app) {
  if (!app.text_box_edit) return std::nullopt;
  // Taken out of the app before the command runs, so a commit reached from within it finds no open
  // edit and returns at once. Each failing path has to put it back.
  TextBoxEdit edit = std::move(*app.text_box_edit);
  app.text_box_edit.reset();
  if (!edit_in_view(app, edit)) {
    app.text_box_edit = std::move(edit);
    return std::string(TEXT_BOX_NOT_ACTIVE);
  }
  // Unchanged text closes the edit without sending a command.
  if (edit.text != edit.initial) {
    Json params = Json::object();
    params["id"] = edit.shape_id;
    params["text"] = edit.text;
    Outcome r = run_engine_command(app, "shape.setText", std::move(params));
    if (!r) {
      app.text_box_edit = std::move(edit);
      return r.error();
    }
  }
  app.edit_mode = EditMode::Ready;
  apply_ui_effects(app);
  return std::nullopt;
}

// Gives up the focus only if the editor holds it, so another widget's focus stays.
void release_text_box_focus(platform::Context& ctx) {
  const Id id = text_box_editor_id();
  if (ctx.has_focus(id)) ctx.surrender_focus(id);
}

// With both chords queued in one frame, Save As wins and Ctrl+S stays in the queue.
std::optional<std::string_view> text_box_save_shortcut(platform::Context& ctx) {
  platform::Modifiers ctrl;
  ctrl.ctrl = true;
  platform::Modifiers ctrl_shift = ctrl;
  ctrl_shift.shift = true;
  if (ctx.input().consume_key(Key::S, ctrl_shift)) return "file.saveAs";
  if (ctx.input().consume_key(Key::S, ctrl)) return "file.save";
  return std::nullopt;
}

void handle_text_box_input(UiApp& app, platform::Context& ctx) {
  if (!app.text_box_edit) return;
  platform::InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    if (in.taken(i) || e.kind != EventKind::Key || !e.pressed || e.key != Key::Escape) continue;
    // Escape ends the edit and keeps what was typed, as a press outside the box does.
    in.consume(i);
    if (std::optional<std::string> failed = commit_text_box_edit(app)) {
      show_error_box(app, std::string(TEXT_BOX_TITLE), *failed);
      return;
    }
    release_text_box_focus(ctx);
    return;
  }
  bool pressed = false;
  for (const platform::InputEvent& e : in.events())
    if (e.kind == EventKind::PointerButton && e.pressed) {
      pressed = true;
      break;
    }
  const std::optional<platform::Vec2> at = in.pointer_pos();
  if (!pressed || !at) return;
  // The rectangle of the last drawn frame. Without one, as when the box is scrolled out of view, a
  // press anywhere commits the edit.
  const std::optional<Rect>& rect = app.text_box_edit->editor_rect;
  if (rect && rect->contains(*at)) return;
  if (std::optional<std::string> failed = commit_text_box_edit(app)) {
    show_error_box(app, std::string(TEXT_BOX_TITLE), *failed);
    return;
  }
  release_text_box_focus(ctx);
}

bool pointer_over_text_box(const UiApp& app, const platform::Context& ctx) {
  if (!app.text_box_edit || !app.text_box_edit->editor_rect) return false;
  const std::optional<platform::Vec2> at = ctx.input().pointer_pos();
  return at && app.text_box_edit->editor_rect->contains(*at);
}

void show_text_box_editor(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet) {
  if (!app.text_box_edit) return;
  TextBoxEdit edit = std::move(*app.text_box_edit);
  // The edit is out of the app while the field is drawn, so every path that keeps it open must
  // move it back.
  app.text_box_edit.reset();
  if (!edit_in_view(app, edit)) {
    app.text_box_edit = std::move(edit);
    return;
  }
  const model::Shape* shape = find_text_box(sheet, edit.shape_id);
  // The box is gone, so its edit is dropped with the typed text: there is nothing left to commit
  // it to.
  if (!shape) {
    app.edit_mode = EditMode::Ready;
    release_text_box_focus(ctx);
    return;
  }
  // Consumed before the field reads the input, but run at the end of the function.
  const std::optional<std::string_view> save = text_box_save_shortcut(ctx);

  // Over the box, inset 4 px, cut to the cells area.
  const model::Anchor& a = shape->anchor;
  const float s = layout.scale;
  const float x0 = layout.column_x(a.cell.col) + a.dx * s, y0 = layout.row_y(a.cell.row) + a.dy * s;
  const float x1 = x0 + a.width * s, y1 = y0 + std::max(a.height, 1.0f) * s;
  const Rect C = layout.cells;
  Rect r{{std::max(C.min.x, x0 + TEXT_BOX_INSET), std::max(C.min.y, y0 + TEXT_BOX_INSET)},
         {std::min(C.max.x, x1 - TEXT_BOX_INSET), std::min(C.max.y, y1 - TEXT_BOX_INSET)}};
  // Mirrors the rectangle about the middle of the area: with an area from 0 to 1000, a box from
  // 104 to 296 lands at 704 to 896.
  if (layout.right_to_left) {
    const float axis = layout.area.min.x + layout.area.max.x;
    r = Rect{{axis - r.max.x, r.min.y}, {axis - r.min.x, r.max.y}};
  }
  const bool room = std::isfinite(r.min.x) && std::isfinite(r.max.x) && std::isfinite(r.min.y) &&
                    std::isfinite(r.max.y) && r.width() > 0 && r.height() > 0;
  if (room) {
    const Id id = text_box_editor_id();
    // All text boxes share one editor id, so without this reset a new edit would start with the
    // caret and scroll offset of the one before.
    if (edit.focus_request) {
      ctx.memory().set(id, platform::TextEditState{});
      ctx.memory().set(scroll_id(), 0.0f);
    }
    const theme::ThemeColors colors = theme::theme_colors(ctx);
    platform::TextFieldOptions o;
    o.multiline = true;
    o.char_limit = TEXT_BOX_CHAR_LIMIT;
    o.family = ctx.text().family("cell").value_or(0);
    o.px = 14 * s;
    o.text = colors.text;
    o.background = colors.sheet_bg;
    o.border = colors.input_border;
    o.focus_border = colors.accent;
    o.selection = colors.selection_fill;
    // A scrolling area no taller than the rectangle holds the field, as tall as its text.
    constexpr float PAD = 4;
    ctx.begin_area(id.with("area"), r, platform::Order::Foreground);
    float& scroll = ctx.memory().get_or<float>(scroll_id(), 0.0f);
    const auto galley = ctx.text().layout_text(edit.text, o.family, o.px, o.text, r.width() - 2 * PAD);
    // Never less than the visible height, which keeps the upper bound of the clamp below from
    // going negative.
    const float content = std::max(r.height(), galley->size.y + 2 * PAD);
    if (ctx.is_pointer_over(r)) scroll -= ctx.input().scroll_delta().y;
    // Keep the caret's line in view.
    if (const std::optional<platform::TextEditState> st = platform::text_field_state(ctx, id);
        st && !galley->carets.empty() && !galley->rows.empty()) {
      const auto& stop = galley->carets[std::min<std::size_t>(st->caret, galley->carets.size() - 1)];
      const auto& row = galley->rows[std::min<std::size_t>(stop.row, galley->rows.size() - 1)];
      if (ctx.has_focus(id)) {
        scroll = std::min(scroll, row.top);
        // For a row at 150, 20 high, in a rectangle 100 high, the scroll is at least 150 + 20 + 8
        // - 100 = 78. While the field has focus, this also stops the wheel from moving the caret's
        // row out of view.
        scroll = std::max(scroll, row.top + row.height + 2 * PAD - r.height());
      }
    }
    scroll = std::clamp(std::isfinite(scroll) ? scroll : 0.0f, 0.0f, content - r.height());
    const Rect field{{r.min.x, r.min.y - scroll}, {r.max.x, r.min.y - scroll + content}};
    (void)platform::text_field(ctx, id, field, edit.text, o);
    ctx.end_area();
    if (edit.focus_request) {
      ctx.request_focus(id);
      edit.focus_request = false;
    }
    edit.editor_rect = r;
  } else {
    // Too little room to draw: the edit stays open, and a pending focus request waits for a frame
    // with room.
    edit.editor_rect.reset();
  }
  app.text_box_edit = std::move(edit);
  // Runs after the edit is back in the app, so the command finds it there with this frame's
  // typing.
  if (save) invoke_command(app, *save, Json::object());
}

void install_text_box_editor(UiApp& app) {
  // The editor's Escape and presses outside it, before anything else reads the input.
  install_frame_view(app, "text_box_input", [](UiApp& a, platform::Context& ctx, platform::Rect) {
    if (a.text_box_edit) check_text_box_focus(a, ctx);
    return platform::Vec2{};
  });
  app.text_box_commit = commit_text_box_edit;
}

}  // namespace quorvel::ui::grid
