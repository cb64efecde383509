// One frame of the cell editor in a host, its commit keys, the names it completes and the colours
// of a formula's references.

#include "ui/editor/cell_editor.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "formula/localise.hpp"
#include "engine/function_catalogue.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"
#include "ui/editor/editor_field.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::editor {

using platform::Color;
using platform::InputQueue;
using platform::Key;
using platform::Modifiers;
using platform::Rect;
using platform::Vec2;

namespace {

Modifiers mods(bool ctrl, bool alt, bool shift) {
  Modifiers m;
  m.ctrl = ctrl;
  m.alt = alt;
  m.shift = shift;
  m.command = ctrl;
  return m;
}

Color rgb_of(std::uint32_t rgb) {
  return Color::rgb(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
}

platform::LayoutJob field_layouter(std::string_view text, const EditorFieldOptions& o) {
  return layout_reference_colours(text, o.family, o.px, o.base, o.wrap_width);
}

const model::Sheet* edited_sheet(const UiApp& app, const CellEditor& ed) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || ed.sheet >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[ed.sheet].get();
}

bool sheet_right_to_left(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return false;
  const std::size_t si = std::size_t(book->model->active_sheet);
  return si < book->model->sheets.size() && book->model->sheets[si]->right_to_left;
}

void rebuild_function_list(const UiApp& app, CellEditor& ed) {
  if (!is_formula_entry(ed.text)) {
    ed.function_list.clear();
    ed.function_index = 0;
    return;
  }
  if (!ed.localized) {
    update_function_list(ed, catalogue_function_names());
    return;
  }
  const engine::OpenWorkbook* book = app.engine.active_book();
  const std::vector<std::string> names = completion_names(book ? book->model.get() : nullptr, ed);
  update_function_list(ed, names);
}

// The pop-up under the editor: the function list or the function help, drawn by the formula bar's
// help when it is installed.
void show_completion_popup(UiApp& app, platform::Context& ctx, CellEditor& ed, const EditorHost& host,
                           Rect editor_rect) {
  if (!has_frame_view(app, "function_help")) return;
  const platform::Id id = platform::Id::fixed(host.id).with("ac");
  // The size the content needed last frame (none yet, or nothing to show: no frame is drawn).
  const Vec2 size = ctx.memory().get_or<Vec2>(id.with("size"), Vec2{0, 0});
  const Rect constrain = host.id == FORMULA_BAR_ID ? ctx.screen_rect() : host.clip;
  const Rect at = platform::place_in(Vec2{editor_rect.min.x, editor_rect.max.y + 4}, platform::Anchor::LeftTop,
                                     Vec2{std::max(size.x, 220.0f), std::max(size.y, 1.0f)}, constrain);
  ctx.begin_area(id, at, platform::Order::Foreground);
  if (size.y > 0) {
    const theme::ThemeColors colors = theme::theme_colors(ctx);
    ctx.painter().rect(at, platform::CornerRadii::same(4), colors.window_bg,
                       platform::Stroke{1, colors.border, platform::StrokeAlign::Inside});
  }
  // The editor is out of the UI object for the frame: the help row reads it there while it draws.
  app.cell_editor = std::move(ed);
  const Vec2 used = draw_frame_view(app, ctx, "function_help", Rect{{at.min.x + 6, at.min.y + 6}, {at.max.x - 6, at.max.y - 6}});
  if (app.cell_editor) ed = std::move(*app.cell_editor);
  app.cell_editor.reset();
  ctx.end_area();
  const Vec2 want = used.y > 0 ? Vec2{std::max(used.x + 12, 220.0f), used.y + 12} : Vec2{0, 0};
  if (!(want == size)) {
    ctx.memory().set<Vec2>(id.with("size"), want);
    ctx.request_repaint();
  }
}

}  // namespace

EditorKeys read_editor_keys(InputQueue& in, const CellEditor& editor) {
  EditorKeys k;
  k.shift = in.modifiers().shift;
  if (in.consume_key(Key::Enter, mods(false, true, false)) || in.consume_key(Key::Enter, mods(true, true, false)))
    k.line_feed = true;
  const auto commit = [&](CommitKind kind, int dr, int dc, bool fill) {
    k.kind = kind;
    k.dr = dr;
    k.dc = dc;
    k.fill = fill;
  };
  if (in.consume_key(Key::Enter, mods(true, false, true))) {
    commit(CommitKind::Array, 0, 0, false);
  } else if (in.consume_key(Key::Enter, mods(true, false, false))) {
    commit(CommitKind::Commit, 0, 0, true);
  } else if (in.consume_key(Key::Enter, mods(false, false, false))) {
    commit(CommitKind::Commit, 1, 0, false);
  } else if (in.consume_key(Key::Enter, mods(false, false, true))) {
    commit(CommitKind::Commit, -1, 0, false);
  } else {
    const bool tab = in.consume_key(Key::Tab, mods(false, false, false));
    const bool back_tab = !tab && in.consume_key(Key::Tab, mods(false, false, true));
    if (tab || back_tab) {
      if (!editor.function_list.empty()) k.tab_accept = true;
      else commit(CommitKind::Commit, 0, tab ? 1 : -1, false);
    }
  }
  if (in.consume_key(Key::Escape, mods(false, false, false))) k.escape = true;
  if (editor.suggestion && in.consume_key(Key::Backspace, mods(false, false, false))) k.drop_suggestion = true;
  return k;
}

namespace {

// Inserts the frame's typed text events before `end` at the cursor, taking them from the queue.
void take_text_before(InputQueue& in, CellEditor& ed, std::size_t end) {
  for (std::size_t i = 0; i < end && i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    if (in.taken(i) || e.kind != platform::EventKind::Text) continue;
    in.consume(i);
    std::string clean;
    for (const char c : e.text) {
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean.push_back(c);
    }
    if (clean.empty()) continue;
    ed.text.insert(cursor_byte(ed), clean);
    ed.cursor += platform::count_code_points(clean);
    ed.suggestion.reset();
    ed.last_insert.reset();
  }
}

// The entry has ended: the keys typed after the key that ended it are the grid's, which has had its
// turn in this frame, so they go to the next one.
void defer_keys_after_ending_key(platform::Context& ctx) {
  const InputQueue& in = ctx.input();
  std::size_t after = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    if (!in.taken(i) || e.kind != platform::EventKind::Key || !e.pressed) continue;
    if (e.key == Key::Enter || e.key == Key::Tab || e.key == Key::Escape || e.key == Key::ArrowUp ||
        e.key == Key::ArrowDown || e.key == Key::ArrowLeft || e.key == Key::ArrowRight)
      after = i + 1;
  }
  if (after > 0) ctx.defer_input_from(after);
}

}  // namespace

void show_cell_editor(UiApp& app, platform::Context& ctx, const EditorHost& host) {
  // 1. The editor, taken out for the frame.
  if (!app.cell_editor) return;
  CellEditor ed = std::move(*app.cell_editor);
  app.cell_editor.reset();
  const bool formula_bar = host.id == FORMULA_BAR_ID;
  const bool active = formula_bar == ed.in_formula_bar;
  const platform::Id field_id = platform::Id::fixed(host.id);

  // 2. Keys only for the active host with the focus (or none anywhere, or focus on its way). In the
  // frame that opened the edit (focus asked for, not yet here) the keys were the grid's, which ends
  // its frame there: they are not read again as the editor's. While a message box shows (the one
  // that refused this entry), Enter and Escape are the box's.
  const std::optional<platform::Id> focused = ctx.focused();
  const bool has_field_focus = focused && *focused == field_id;
  const bool opening = ed.focus_pending && !has_field_focus && !ed.in_formula_bar;
  const bool read_keys =
      active && !opening && !app.message_box && (!focused || has_field_focus || ed.focus_pending);
  CommitKind kind = CommitKind::None;
  int dr = 0, dc = 0;
  bool fill = false, cancel = false;
  InputQueue& in = ctx.input();
  if (read_keys) {
    // Text typed before the key that ends the entry belongs to the entry: a slow frame can hold both.
    std::size_t first_end_key = in.size();
    for (std::size_t i = 0; i < in.size() && first_end_key == in.size(); ++i) {
      const platform::InputEvent& e = in[i];
      if (in.taken(i) || e.kind != platform::EventKind::Key || !e.pressed) continue;
      if (e.key == Key::Enter || e.key == Key::Tab || e.key == Key::Escape || e.key == Key::ArrowUp ||
          e.key == Key::ArrowDown || e.key == Key::ArrowLeft || e.key == Key::ArrowRight)
        first_end_key = i;
    }
    // 3. Line feed, 4. commit kinds, 5. Escape.
    const EditorKeys keys = read_editor_keys(in, ed);
    if (keys.kind != CommitKind::None) take_text_before(in, ed, first_end_key);
    if (keys.line_feed) {
      const std::size_t at = cursor_byte(ed);
      ed.text.insert(at, 1, '\n');
      ed.cursor += 1;
      ed.cursor_pending = true;
      ed.last_insert.reset();
    }
    if (keys.tab_accept) accept_function(ed);
    kind = keys.kind;
    dr = keys.dr;
    dc = keys.dc;
    fill = keys.fill;
    if (keys.drop_suggestion) ed.suggestion.reset();
    if (keys.escape) {
      if (!ed.function_list.empty()) {
        ed.function_list.clear();
        ed.function_index = 0;
      } else if (ed.suggestion) {
        ed.suggestion.reset();
      } else {
        cancel = true;
      }
    }
    // 6. Arrow keys: the function list, pointing in Enter mode, or an entry ended by an arrow.
    for (std::size_t i = 0; i < in.size() && kind == CommitKind::None && !cancel; ++i) {
      const platform::InputEvent& e = in[i];
      if (in.taken(i) || e.kind != platform::EventKind::Key || !e.pressed) continue;
      if (e.key != Key::ArrowUp && e.key != Key::ArrowDown && e.key != Key::ArrowLeft && e.key != Key::ArrowRight)
        continue;
      if (!ed.function_list.empty() && (e.key == Key::ArrowUp || e.key == Key::ArrowDown)) {
        const std::size_t n = ed.function_list.size();
        ed.function_index = e.key == Key::ArrowDown ? (ed.function_index + 1) % n : (ed.function_index + n - 1) % n;
        in.consume(i);
        continue;
      }
      if (!ed.enter_mode || ed.in_formula_bar) continue;
      int adr = 0, adc = 0;
      if (e.key == Key::ArrowUp) adr = -1;
      if (e.key == Key::ArrowDown) adr = 1;
      if (e.key == Key::ArrowLeft) adc = -1;
      if (e.key == Key::ArrowRight) adc = 1;
      if (sheet_right_to_left(app)) adc = -adc;
      in.consume(i);
      if (can_insert_reference(ed)) {
        insert_arrow_reference(app, ed, adr, adc, e.modifiers.shift);
        app.edit_mode = EditMode::Point;
      } else {
        kind = CommitKind::Commit;
        dr = adr;
        dc = adc;
        fill = false;
      }
    }
    // 7. F4.
    if (kind == CommitKind::None && !cancel && in.consume_key(Key::F4)) cycle_reference_at_cursor(ed);
  }

  // 8. The text widget.
  const bool multiline = host.expanded || ed.text.find('\n') != std::string::npos;
  EditorFieldOptions o;
  o.layouter = field_layouter;
  o.family = host.family;
  o.px = host.px;
  o.base = formula_bar ? theme::theme_colors(ctx).text : Color::rgb(0, 0, 0);
  o.multiline = multiline;
  o.wrap_width = host.width;
  o.accept_input = read_keys && kind == CommitKind::None && !cancel;
  o.show_caret = active;
  // 9. A programmatic change of the text or a new edit places the caret (and the focus).
  const bool pending = active && (ed.focus_pending || ed.cursor_pending);
  if (pending) {
    o.request_focus = ed.focus_pending;
    o.set_caret = std::min(ed.cursor, platform::count_code_points(ed.text));
    ed.focus_pending = false;
    ed.cursor_pending = false;
  }
  const EditorFieldResponse r = editor_field(ctx, field_id, host.rect, ed.text, o);
  if (!pending && (r.clicked || r.gained_focus)) {
    ed.enter_mode = false;
    ed.in_formula_bar = formula_bar;
    app.edit_mode = EditMode::Edit;
  }
  if (active || r.clicked) ed.cursor = r.caret;

  // 10. The user changed the text.
  if (r.changed) {
    ed.suggestion.reset();
    if (app.ui_state.autocomplete && !is_formula_entry(ed.text) &&
        ed.cursor == platform::count_code_points(ed.text)) {
      if (const model::Sheet* sheet = edited_sheet(app, ed))
        ed.suggestion = autocomplete_from_column(*sheet, ed.row, ed.col, ed.text);
    }
    ed.last_insert.reset();
    rebuild_function_list(app, ed);
    app.edit_mode = can_insert_reference(ed) ? EditMode::Point : ed.enter_mode ? EditMode::Enter : EditMode::Edit;
  }

  // 11. The AutoComplete tail, white on blue right after the text.
  if (ed.suggestion) {
    const std::size_t skip = platform::byte_offset_of(*ed.suggestion, platform::count_code_points(ed.text));
    if (skip < ed.suggestion->size()) {
      const std::string_view tail = std::string_view(*ed.suggestion).substr(skip);
      const float px = r.has_rows ? host.px : 14;
      auto galley = ctx.text().layout_text(tail, host.family, px, Color::rgb(0xFF, 0xFF, 0xFF));
      platform::Painter p = ctx.painter().with_clip(host.rect);
      const Rect box = Rect::from_size(r.text_end, galley->size);
      p.rect_filled(box, Color::rgb(0x2E, 0x6F, 0xD8));
      p.galley(r.text_end, platform::Anchor::LeftTop, galley);
    }
  }

  // 12. The pop-up: function list or help, only for the active host wholly inside its clip.
  const Rect clip = host.clip;
  const bool inside = host.rect.min.x >= clip.min.x && host.rect.min.y >= clip.min.y && host.rect.max.x <= clip.max.x &&
                      host.rect.max.y <= clip.max.y;
  if (active && inside && !cancel && kind == CommitKind::None &&
      (!ed.function_list.empty() || function_context_view(ed).has_value()))
    show_completion_popup(app, ctx, ed, host, host.rect);

  // 13. Back into the UI object; then cancel or commit.
  app.cell_editor = std::move(ed);
  if (cancel) {
    app.cell_editor.reset();
    app.edit_mode = EditMode::Ready;
    defer_keys_after_ending_key(ctx);
    return;
  }
  if (kind != CommitKind::None && commit_cell_edit(app, dr, dc, kind == CommitKind::Array, fill) && !app.cell_editor)
    defer_keys_after_ending_key(ctx);
}

std::span<const std::string> catalogue_function_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    const Json rows = engine::function_catalogue();
    for (const Json& row : rows) {
      if (!row.is_object()) continue;
      const auto it = row.find("name");
      if (it != row.end() && it->is_string()) out.push_back(it->get<std::string>());
    }
    return out;
  }();
  return names;
}

std::vector<std::string> completion_names(const model::Workbook* workbook, const CellEditor& editor) {
  const std::span<const std::string> english = catalogue_function_names();
  std::vector<std::string> out(english.begin(), english.end());
  if (!editor.localized) return out;
  for (std::string& name : out) {
    std::string local = formula::localize_function_name(true, name);
    if (local == name) continue;
    if (workbook && (model::find_defined_name(workbook->names.get(), local, editor.sheet) ||
                     model::find_table(*workbook, local)))
      continue;
    name = std::move(local);
  }
  return out;
}

platform::LayoutJob layout_reference_colours(std::string_view text, platform::FamilyId family, float px,
                                             platform::Color base, float wrap_width) {
  platform::LayoutJob job;
  job.wrap_width = wrap_width;
  std::vector<EditorReference> refs = editor_references(text);
  std::stable_sort(refs.begin(), refs.end(), [](const EditorReference& a, const EditorReference& b) { return a.start < b.start; });
  const auto boundary = [&](std::size_t at) {
    return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
  };
  std::size_t at = 0;
  for (const EditorReference& r : refs) {
    if (r.start < at || r.end > text.size() || r.end <= r.start || !boundary(r.start) || !boundary(r.end)) continue;
    if (r.start > at) job.sections.push_back({std::string(text.substr(at, r.start - at)), family, px, base});
    job.sections.push_back({std::string(text.substr(r.start, r.end - r.start)), family, px,
                            rgb_of(REFERENCE_PALETTE[r.colour % 8])});
    at = r.end;
  }
  if (at < text.size() || job.sections.empty()) job.sections.push_back({std::string(text.substr(at)), family, px, base});
  return job;
}

void install_cell_editor(UiApp& app) {
  app.cell_edit_begin = begin_edit;
  app.cell_edit_commit = commit_edit;
  app.edit_suggestion = [](const UiApp& a, const CellEditor& ed) -> std::optional<std::string> {
    if (is_formula_entry(ed.text)) return std::nullopt;
    const model::Sheet* sheet = edited_sheet(a, ed);
    if (!sheet) return std::nullopt;
    return autocomplete_from_column(*sheet, ed.row, ed.col, ed.text);
  };
}

}  // namespace quorvel::ui::editor
