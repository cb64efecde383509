// The shortcut menu over cells: Ask local AI, the clipboard buttons, three sub-menus and the table of
// rows (insert, delete, clear, filter, sort, notes, comments, format, pick list, names, links), with
// the row the engine's clipboard adds. The grid holds it open and closes it once a row acted.

#include <iterator>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "display/display_text.hpp"
#include "engine/catalogue.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_menus.hpp"
#include "ui/local_ai/capture.hpp"
#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

// The menu claims 200 points of width through an allocation of no height, and its rows are drawn
// 190 wide. The height of 20 is passed only for the rows of the table below and the insert-copied
// row; the buttons and sub-menu rows above them keep the default height of `menu_row_button`.
constexpr float CELL_MENU_WIDTH = 200, CELL_ROW_WIDTH = 190, CELL_ROW_HEIGHT = 20;

// A label of "-" draws a separator and its empty target is never run. Targets that start with
// "ui:" are resolved by `run_cell_menu_row`; the others are command ids. CELL_INSERT_AT is a
// position in this table, so adding or removing a row before "Delete…" means changing that
// constant too.
constexpr CellMenuRow CELL_CONTEXT_ROWS[] = {
    {"Paste Special\xE2\x80\xA6", "ui:pasteSpecial"},
    {"-", ""},
    {"Insert\xE2\x80\xA6", "ui:insertCells"},
    {"Delete\xE2\x80\xA6", "ui:deleteCells"},
    {"Clear Contents", "edit.clearContents"},
    {"-", ""},
    {"Filter by Selected Cell's Value", "ui:filterValue"},
    {"Sort A to Z", "data.sortAscending"},
    {"Sort Z to A", "data.sortDescending"},
    {"-", ""},
    {"New Comment", "ui:newComment"},
    {"New Note", "ui:newNote"},
    {"-", ""},
    {"Format Cells\xE2\x80\xA6", "ui:formatCells"},
    {"Pick From Drop-down List\xE2\x80\xA6", "ui:pickList"},
    {"Define Name\xE2\x80\xA6", "ui:defineName"},
    {"Link\xE2\x80\xA6", "ui:insertLink"},
};
// Where the insert-copied row goes: after "Insert…".
constexpr std::size_t CELL_INSERT_AT = 3;

// The command id is used twice: to ask whether the row is enabled and to run it on a click.
struct CommandRow {
  std::string_view label, command;
};
constexpr CommandRow FORMATTING_ROWS[] = {
    {"Bold", "home.bold"},           {"Italic", "home.italic"},       {"Underline", "home.underline"},
    {"Clear formatting", "edit.clearFormats"}, {"Wrap text", "home.wrapText"}, {"Format painter", "edit.formatPainter"},
};
constexpr CommandRow EDITING_ROWS[] = {
    {"Undo", "edit.undo"},           {"Redo", "edit.redo"},           {"Select All", "edit.selectAll"},
    {"Fill down", "edit.fillDown"},  {"Fill right", "edit.fillRight"},
};

// An id the catalogue does not know gives false, so its row is drawn disabled. A command without
// an `enable_check` counts as enabled; otherwise its own check on the engine decides, asked again
// each time the row is drawn.
bool cell_menu_command_enabled(const UiApp& app, std::string_view id) {
  const engine::CommandSpec* spec = engine::find_command(id);
  if (!spec) return false;
  return !spec->enable_check || !spec->enable_check(app.engine);
}

// Draws the rows and handles their clicks in the same pass. `acted` is set to true on a click but
// never reset here, so one flag can be handed through several sub-menus and still tell the caller
// that something ran.
void cell_menu_command_rows(UiApp& app, bool& acted, widgets::Area& area, std::span<const CommandRow> rows) {
  for (const CommandRow& row : rows) {
    if (!menu_row_button(area, row.label, cell_menu_command_enabled(app, row.command), CELL_ROW_WIDTH).clicked) continue;
    run_target(app, row.command);
    acted = true;
    widgets::request_menu_close(area.ctx());
  }
}

// The filter row: the active cell's column filtered to the text the cell shows. The filter command
// switches a missing AutoFilter on itself, so nothing runs before it (a table's buttons stay).
void cell_menu_filter_value(UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  // The sheet index is tested here because it is used below to index `sheets`. With no open book
  // or an index out of range the click does nothing.
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return;
  const model::Workbook& wb = *book->model;
  const core::CellRef cell = book->active_cell;
  Json params = Json::object();
  params["column"] = core::column_letters(cell.col);
  // The filter takes a list of texts, here with a single entry. It compares what is displayed: a
  // cell holding 12.5 and shown as "12.50" filters on "12.50".
  params["values"] = Json::array({display::shown_text(wb, *wb.sheets[wb.active_sheet], cell.row, cell.col)});
  invoke_command(app, "data.filterBy", std::move(params));
}

}  // namespace

std::span<const CellMenuRow> cell_context_rows() { return CELL_CONTEXT_ROWS; }

// The grid decides whether there is anything to insert; without an entry the menu has no such row.
// The entry's command becomes the row's target, so `run_cell_menu_row` can run it like a row of
// the table.
std::optional<CellMenuRow> insert_copied_row(const UiApp& app) {
  const std::optional<grid::MenuEntry> e = grid::insert_copied_entry(app);
  if (!e) return std::nullopt;
  return CellMenuRow{e->label, e->command};
}

// The targets that need arguments or work of their own come first, because the last branch passes
// a target on without any argument. An empty target does nothing.
void run_cell_menu_row(UiApp& app, const CellMenuRow& row) {
  if (row.target == "ui:newComment" || row.target == "ui:newNote") {
    Json args = Json::object();
    // Comments and notes share one dialog and differ only in this flag: "ui:newComment" sends
    // true, "ui:newNote" sends false.
    args["threaded"] = row.target == "ui:newComment";
    run_target(app, "dialog:comment", args);
  } else if (row.target == "ui:filterValue") {
    cell_menu_filter_value(app);
  } else if (!row.target.empty()) {
    // Any other "ui:" row is the dialog of its name.
    run_target(app, grid::shortcut_menu_target(row.target));
  }
}

void context_formatting_menu(UiApp& app, bool& acted, widgets::Area& area) {
  cell_menu_command_rows(app, acted, area, FORMATTING_ROWS);
}

void context_editing_menu(UiApp& app, bool& acted, widgets::Area& area) {
  cell_menu_command_rows(app, acted, area, EDITING_ROWS);
}

void cell_context_menu(UiApp& app, bool& acted, widgets::Area& area) {
  platform::Context& ctx = area.ctx();
  (void)area.allocate({CELL_MENU_WIDTH, 0});
  if (menu_row_button(area, widgets::tr(ctx, "Ask local AI"), true, CELL_ROW_WIDTH).clicked) {
    acted = true;
    local_ai::begin_local_ai_capture(app);
  }
  menu_row_separator(area);
  if (menu_row_button(area, "Cut", true, CELL_ROW_WIDTH).clicked) {
    run_target(app, "edit.cut");
    acted = true;
  }
  if (menu_row_button(area, "Copy", true, CELL_ROW_WIDTH).clicked) {
    run_target(app, "edit.copy");
    acted = true;
  }
  if (menu_row_button(area, "Paste", true, CELL_ROW_WIDTH).clicked) {
    run_target(app, "edit.paste");
    acted = true;
  }
  // The sub-menus get the same `acted` by reference, so a click inside one of them is reported to
  // the grid just like a click on a row of this menu.
  widgets::sub_menu(area, "Paste options", [&](widgets::Area& sub) { paste_options_menu(app, acted, sub); });
  widgets::sub_menu(area, "Formatting", [&](widgets::Area& sub) { context_formatting_menu(app, acted, sub); });
  widgets::sub_menu(area, "Editing", [&](widgets::Area& sub) { context_editing_menu(app, acted, sub); });

  const std::optional<CellMenuRow> extra = insert_copied_row(app);
  const Language language = widgets::current_language(ctx);
  // A click on a table row is only remembered during the loop and run after it, so that all rows
  // are drawn before a command or dialog can change the state they are drawn from.
  const CellMenuRow* chosen = nullptr;
  std::optional<CellMenuRow> chosen_extra;
  for (std::size_t i = 0; i < std::size(CELL_CONTEXT_ROWS); ++i) {
    // Index 3 is "Delete…" (0 Paste Special, 1 separator, 2 Insert), so the extra row is drawn
    // just before it.
    if (i == CELL_INSERT_AT && extra &&
        menu_row_button(area, tr(language, extra->label), true, CELL_ROW_WIDTH, CELL_ROW_HEIGHT).clicked)
      chosen_extra = extra;
    const CellMenuRow& row = CELL_CONTEXT_ROWS[i];
    if (row.label == "-") {
      menu_row_separator(area);
      continue;
    }
    // The button call must stay in front of `!chosen`: it also draws the row, and the other order
    // would leave out every row below the clicked one.
    if (menu_row_button(area, tr(language, row.label), true, CELL_ROW_WIDTH, CELL_ROW_HEIGHT).clicked && !chosen)
      chosen = &row;
  }
  // The grid holds this menu open itself: its rows are reached with the arrows here.
  widgets::menu_arrow_keys(ctx, area.clip());
  // At most one of the two runs, the insert-copied row first. `chosen` points into the constant
  // table, so it is still valid after the loop.
  if (chosen_extra) {
    acted = true;
    run_cell_menu_row(app, *chosen_extra);
  } else if (chosen) {
    acted = true;
    run_cell_menu_row(app, *chosen);
  }
}

}  // namespace quorvel::ui::menus
