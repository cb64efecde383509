// Opening the cell editor on the active cell and storing its entry: the bodies of begin_cell_edit
// and commit_cell_edit, which install_cell_editor hands to the UI object.

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "display/display_text.hpp"
#include "display/text_case.hpp"
#include "model/sheet_access.hpp"
#include "ui/cell_validation.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/error_display.hpp"
#include "ui/formula_locale.hpp"
#include "ui/language.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/ui_app.hpp"
#include "ui/view_rows.hpp"

namespace quorvel::ui::editor {

namespace cell_edit {

bool spanish_ui(const UiApp& app) { return app.ui_state.language == Language::Spanish; }

// The text of the entry as typed, or AutoComplete's value when it continues what was typed.
std::string entry_with_suggestion(const CellEditor& ed) {
  if (!ed.suggestion) return ed.text;
  const std::string suggestion = display::lower_case(*ed.suggestion), typed = display::lower_case(ed.text);
  return suggestion.starts_with(typed) ? *ed.suggestion : ed.text;
}

// Whether the cell holds something an empty entry would clear.
bool cell_holds_content(const model::Workbook& wb, std::size_t sheet, core::CellRef at) {
  if (sheet >= wb.sheets.size()) return true;
  const model::Cell* cell = model::get_cell(wb.sheets[sheet]->cells, at.row, at.col);
  return cell && (cell->formula || !cell->value.is_empty());
}

// Puts a refused editor back in Edit mode with a message.
bool refuse_entry(UiApp& app, CellEditor ed, std::string title, std::string text) {
  app.message_box = MessageBox{std::move(title), std::move(text)};
  app.cell_editor = std::move(ed);
  app.edit_mode = EditMode::Edit;
  return false;
}

}  // namespace cell_edit

void begin_edit(UiApp& app, std::optional<std::string> text, bool in_formula_bar) {
  // An open text box edit is committed first; when it cannot be, no cell edit begins.
  if (std::optional<std::string> failed = commit_open_text_box(app)) {
    show_error_box(app, "Text Box", *failed);
    return;
  }
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return;
  const model::Workbook& wb = *book->model;
  const std::size_t si = std::size_t(wb.active_sheet);
  if (si >= wb.sheets.size()) return;
  const model::Sheet& sheet = *wb.sheets[si];
  core::CellRef at = book->active_cell;
  if (std::optional<core::RangeRef> merge = model::merge_at(sheet, at.row, at.col)) at = merge->start;

  CellEditor ed;
  ed.sheet = si;
  ed.row = at.row;
  ed.col = at.col;
  ed.localized = cell_edit::spanish_ui(app);
  const bool typed = text.has_value();
  if (typed) {
    ed.text = std::move(*text);
  } else if (sheet.cell_pictures.contains(at)) {
    ed.text.clear();
  } else if (const model::Cell* cell = model::get_cell(sheet.cells, at.row, at.col); cell && cell->formula) {
    ed.text = localize_formula_text(model::cell_input_text(*cell), ed.localized, wb, si);
  } else if (cell) {
    // The entry form: entered unchanged, it gives back what the cell holds.
    ed.text = localize_entry_text(display::cell_entry_text(wb, *cell), ed.localized, wb, sheet, at.row, at.col);
  }
  ed.cursor = platform::count_code_points(ed.text);
  if (!typed) ed.opened_with = ed.text;
  ed.enter_mode = typed;
  ed.in_formula_bar = in_formula_bar;
  ed.focus_pending = true;
  ed.cursor_pending = true;
  if (typed && app.ui_state.autocomplete && app.edit_suggestion) ed.suggestion = app.edit_suggestion(app, ed);
  app.cell_editor = std::move(ed);
  app.edit_mode = typed ? EditMode::Enter : EditMode::Edit;
}

bool commit_edit(UiApp& app, int dr, int dc, bool array, bool fill) {
  if (!app.cell_editor) return true;
  CellEditor ed = std::move(*app.cell_editor);
  app.cell_editor.reset();
  app.edit_mode = EditMode::Ready;
  std::string entry = cell_edit::entry_with_suggestion(ed);
  // An edit left as it opened changes nothing (a number in a text-formatted cell stays a number).
  if (!array && !fill && ed.opened_with && entry == *ed.opened_with) {
    if (dr != 0 || dc != 0) move_after_entry(app, dr, dc);
    apply_ui_effects(app);
    return true;
  }

  if (const engine::OpenWorkbook* book = app.engine.active_book(); book && book->model) {
    // The localised form back to the stored one.
    auto stored = delocalize_formula_input(entry, ed.localized, *book->model, ed.sheet, ed.row, ed.col);
    if (!stored) return cell_edit::refuse_entry(app, std::move(ed), "Ombrisk", stored.error().message);
    entry = std::move(stored.value());
    // Data validation: Stop refuses; Warning and Information only tell.
    if (std::optional<ValidationViolation> v = check_cell_validation(app.engine, ed.sheet, ed.row, ed.col, entry)) {
      if (v->style == ValidationStyle::Stop)
        return cell_edit::refuse_entry(app, std::move(ed), v->title.empty() ? std::string("Ombrisk") : v->title, v->message);
      app.toast = Toast{v->message, app.clock()};
    }
  }

  // The entry goes to the edited sheet: when pointing showed another one, that is made active again
  // first, so that neither the cell nor a filled selection lands in the sheet shown.
  if (engine::OpenWorkbook* book = app.engine.active_book(); book && book->model &&
                                                              std::size_t(book->model->active_sheet) != ed.sheet &&
                                                              ed.sheet < book->model->sheets.size()) {
    Json params = Json::object();
    params["sheet"] = ed.sheet;
    (void)run_engine_command(app, "sheet.activate", std::move(params));
  }
  std::optional<Outcome> sent;
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (fill) {
    Json params = Json::object();
    params["input"] = entry;
    sent = run_engine_command(app, "range.fill", std::move(params));
  } else if (array || !entry.empty() || !book || !book->model ||
             cell_edit::cell_holds_content(*book->model, ed.sheet, ed.cell())) {
    Json params = Json::object();
    params["cell"] = core::cell_ref_to_a1(ed.cell());
    params["input"] = entry;
    params["array"] = array;
    params["sheet"] = ed.sheet;
    sent = run_engine_command(app, "cell.set", std::move(params));
  }
  if (sent && !*sent) return cell_edit::refuse_entry(app, std::move(ed), "Ombrisk", error_display_text(sent->error()));
  if (dr != 0 || dc != 0) move_after_entry(app, dr, dc);
  apply_ui_effects(app);
  return true;
}

}  // namespace quorvel::ui::editor
