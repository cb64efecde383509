// Home's Draw Border (an edge name turned into a border preset), New Cell Style (a cell's format saved
// under a name) and Add-ins (a hint: scripts take their place).

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::format {

namespace {

struct DrawBorderEdge {
  std::string_view edge;
  std::string_view preset;
};
// Only edge names that lead to a preset of their own are listed; "outline" is the one whose preset
// is spelled differently.
constexpr DrawBorderEdge DRAW_BORDER_EDGES[] = {
    {"top", "top"}, {"bottom", "bottom"}, {"left", "left"}, {"right", "right"}, {"outline", "outside"},
};

}  // namespace

CommandResult home_draw_border(Engine& engine, const Json& params) {
  // "grid" is deliberately absent from the table: it matches no row and keeps the preset "all", as
  // does an unknown edge name.
  const std::string_view edge = get_str_param(params, "edge").value_or("grid");
  std::string_view preset = "all";
  for (const DrawBorderEdge& row : DRAW_BORDER_EDGES) {
    if (row.edge == edge) preset = row.preset;
  }
  // Starting from a copy passes the caller's other parameters on to home.borders, while a `preset`
  // already among them is overwritten. Parameters that are not an object are replaced by an empty
  // one, since a JSON array or string cannot take a string key.
  Json request = params.is_object() ? params : Json::object();
  request["preset"] = preset;
  return run_command(engine, "home.borders", std::move(request));
}

CommandResult home_new_cell_style(Engine& engine, const Json& params) {
  const std::optional<std::string_view> given = get_str_param(params, "name");
  if (!given) return core::Err{invalid_params("home.newCellStyle", "missing `name`")};
  const std::string name(*given);
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  // The active cell is the source unless `fromCell` resolves to a cell.
  core::CellRef at = book->active_cell;
  if (find_param(params, "fromCell") != nullptr) {
    auto cell = resolve_cell_arg(engine, params, "fromCell", wb.active_sheet);
    if (!cell.ok()) return core::Err{cell.error()};
    if (*cell) at = **cell;
  }
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  // Copied by value before the transaction, so the saved style does not hang on the style table
  // while the edit runs.
  const model::Style style = model::style_by_id(wb.styles, model::effective_style_id(sheet, at.row, at.col));
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // Styles of the same name, letter case aside, give way to the new one, which goes last.
    CellStyleNames& known = engine.cell_style_names;
    // Maps each lowercased name to its positions in the workbook's list, so the lookup below need
    // not scan it.
    const auto index_all = [&] {
      known.positions.clear();
      const auto& styles = tx.workbook.cell_styles.get();
      for (std::size_t i = 0; i < styles.size(); ++i) known.positions[core::ascii_lower(styles[i].first)].push_back(i);
    };
    // The index belongs to the engine and may describe another list; it is trusted only while `of`
    // shares storage with this workbook's.
    if (!known.of.shares_storage_with(tx.workbook.cell_styles)) index_all();
    const std::string folded = core::ascii_lower(name);
    // Erasing shifts the positions after it, so this branch rebuilds the index: with "Note" and
    // "Total" stored, saving "NOTE" leaves "Total" at 0 and "NOTE" at 1. A new name shifts nothing
    // and adds just its own position.
    if (known.positions.contains(folded)) {
      auto& styles = tx.workbook.cell_styles.mut();
      styles.erase_if([&](const auto& entry) { return core::equals_ascii_nocase(entry.first, name); });
      styles.emplace_back(name, style);
      index_all();
    } else {
      auto& styles = tx.workbook.cell_styles.mut();
      styles.emplace_back(name, style);
      known.positions[folded].push_back(styles.size() - 1);
    }
    // Taken after the edit, so that the next call finds the index matching the list as it now
    // stands.
    known.of = tx.workbook.cell_styles;
    Json out = Json::object();
    out["name"] = name;
    return out;
  });
}

CommandResult home_add_ins(Engine&, const Json&) {
  Json out = Json::object();
  out["addIns"] = Json::array();
  out["hint"] = "Add-ins are not available; use Automate \xE2\x80\xBA scripts.";
  return out;
}

}  // namespace quorvel::engine::format
