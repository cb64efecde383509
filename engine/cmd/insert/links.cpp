// Cell hyperlinks: putting a link on a cell or taking it off, and following one (a place in the
// workbook through Go To, an http, https or mailto address through the host's link opener).

#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "display/link_target.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

constexpr std::string_view NO_LINK_TEXT = "There's no hyperlink in this cell.";
// Characters that no sheet name holds: a prefix with one of them names no place in the workbook.
constexpr std::string_view SHEET_NAME_REFUSED = "/?#*:[\\]";

}  // namespace

// Resolves the sheet first, because the cell argument is read against it. With no cell given, the
// active cell's address is used on the resolved sheet, even if that sheet was named in the params.
// The null check on the book must come before value_or, which evaluates its fallback even when a
// cell was given.
core::Result<CommandCell, EngineError> resolve_command_cell(const Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto cell = resolve_cell_arg(engine, params, "cell", *sheet);
  if (!cell.ok()) return core::Err{cell.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  return CommandCell{*sheet, cell->value_or(book->active_cell)};
}

// Tells an outside address from a place in the workbook by ruling places out in turn: a leading
// '#', a defined name, a table, then a cell reference. Whatever matches none of these is external.
// B7 parses as a cell and gives false, while a mailto address gives true. Only the trimmed copy is
// judged; the caller's text is left as it is.
bool is_external_link_target(const model::Workbook& workbook, std::size_t sheet_index, std::string_view target) {
  const std::string_view t = core::trim_white_space(target);
  if (t.starts_with('#')) return false;
  if (model::find_defined_name(workbook.names, t, sheet_index) != nullptr) return false;
  if (model::find_table(workbook, t)) return false;
  const SheetPrefix prefix = split_sheet_prefix(t);
  if (!prefix.sheet) return !core::parse_a1(t);
  // A prefix naming no present sheet doesn't make the target external by itself. If it could be a
  // sheet name, the part after it decides, so Budget split from A1 stays internal even with no
  // Budget sheet. An empty prefix, or one with a refused character such as the slash of a web
  // address, is external at once.
  if (!model::sheet_index(workbook.sheets, *prefix.sheet)) {
    if (prefix.sheet->empty() || prefix.sheet->find_first_of(SHEET_NAME_REFUSED) != std::string::npos) return true;
  }
  return !core::parse_a1(prefix.rest);
}

CommandResult insert_link_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                      const std::optional<std::string>& text, const std::string& target,
                                      const std::optional<std::string>& tooltip, bool external) {
  // The style below is read straight from the sheet list, before sheet_mut_or_error is called, so
  // the index has to be checked here first.
  if (sheet_index >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  // The link style is built on the style in effect at the cell, and the result is used by all
  // three branches below.
  const std::uint32_t base = model::effective_style_id(*tx.workbook.sheets[sheet_index], cell.row, cell.col);
  const std::uint32_t style = restyle_hyperlink(tx.workbook.styles, base);
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::Sheet& sheet = **s;
  // A given text replaces the whole cell, and any formula goes with it. Without one, an empty cell
  // shows the target itself, and a filled cell keeps its value and formula and takes only the new
  // style.
  if (text) {
    model::set_cell(sheet, cell.row, cell.col, model::Cell{core::text_value(*text), nullptr, style});
  } else if (model::value_at(sheet, cell.row, cell.col).is_empty()) {
    model::set_cell(sheet, cell.row, cell.col, model::Cell{core::text_value(target), nullptr, style});
  } else {
    model::set_cell_style(sheet, cell.row, cell.col, style);
  }
  // A cell has one link at most: a second insert replaces target, tooltip and the external flag
  // together.
  sheet.hyperlinks.insert_or_assign(cell, model::Hyperlink{target, tooltip, external});
  tx.mark_changed(sheet_index, cell.row, cell.col);
  return Json(nullptr);
}

// Takes off only the link entry; the cell's content and style stay as they are.
CommandResult remove_link_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  (*s)->hyperlinks.erase(cell);
  return Json(nullptr);
}

CommandResult insert_link(Engine& engine, const Json& params) {
  auto at = resolve_command_cell(engine, params);
  if (!at.ok()) return core::Err{at.error()};
  const CommandCell place = *at;
  // The param is optional, so an absent value and false both fall through to inserting.
  if (get_bool_param(params, "remove") == true) {
    return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
      return remove_link_transaction(tx, place.sheet, place.cell);
    });
  }
  // Without a target nothing is edited: a request to open the dialog is queued and the command
  // succeeds with null.
  const std::optional<std::string_view> target = get_str_param(params, "target");
  if (!target) {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "insertLink";
    engine.ui_effects.push_back(std::move(effect));
    return Json(nullptr);
  }
  std::optional<std::string> text, tooltip;
  if (const std::optional<std::string_view> t = get_str_param(params, "text")) text = std::string(*t);
  if (const std::optional<std::string_view> t = get_str_param(params, "tooltip")) tooltip = std::string(*t);
  // The active book can be dereferenced unchecked because resolve_command_cell has already failed
  // if there was none.
  const bool external = is_external_link_target(*engine.active_book()->model, place.sheet, *target);
  const std::string stored(*target);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return insert_link_transaction(tx, place.sheet, place.cell, text, stored, tooltip, external);
  });
}

// Picks the target in a fixed order: the url param, then the target param, then the link stored on
// the resolved cell. The resolved target goes through validate_link_target whatever its source,
// and that result, not the external flag stored with the link, decides how it is followed.
CommandResult link_open(Engine& engine, const Json& params) {
  std::string target;
  if (const std::optional<std::string_view> url = get_str_param(params, "url")) {
    target = std::string(*url);
  } else if (const std::optional<std::string_view> given = get_str_param(params, "target")) {
    target = std::string(*given);
  } else {
    auto at = resolve_command_cell(engine, params);
    if (!at.ok()) return core::Err{at.error()};
    const model::Sheet& sheet = *engine.active_book()->model->sheets[at->sheet];
    const model::Hyperlink* link = sheet.hyperlinks.lookup(at->cell);
    if (link == nullptr) return core::Err{EngineError::message(std::string(NO_LINK_TEXT))};
    target = link->target;
  }
  const display::LinkTarget checked = display::validate_link_target(target);
  if (const auto* internal = std::get_if<display::LinkInternal>(&checked)) {
    // Leading '#' marks are dropped before Go To sees the reference, so #Data!B2 is passed on as
    // Data!B2.
    std::string_view place = internal->text;
    while (place.starts_with('#')) place.remove_prefix(1);
    Json go = Json::object();
    go["reference"] = std::string(place);
    return edit::go_to(engine, go);
  }
  if (const auto* external = std::get_if<display::LinkExternal>(&checked)) {
    // The engine only queues the request and reports the address as opened.
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenLink;
    effect.text = external->text;
    engine.ui_effects.push_back(std::move(effect));
    Json out = Json::object();
    out["opened"] = external->text;
    return out;
  }
  // std::get throws if the variant holds something else, so any further kind of link target needs
  // its own branch above this line.
  return core::Err{EngineError::message(std::get<display::LinkRefused>(checked).message)};
}

}  // namespace quorvel::engine::insert
