// The read-only inspection commands: the overview of the workbook, the values of a range, everything
// about one cell, the statistics of the selection, the undo history and the command list.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "display/display_text.hpp"
#include "engine/catalogue.hpp"
#include "engine/cmd/inspect/inspect_summary.hpp"
#include "engine/range_text.hpp"
#include "engine/selection_ops.hpp"
#include "model/enum_names.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/value_json.hpp"
#include "model/comment_value.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/style_value.hpp"

namespace quorvel::engine {

namespace {

// Bounds the JSON that one sheet.read can build. It applies to the range after clipping, not to
// the range as the caller wrote it.
constexpr std::uint64_t MAX_READ_CELLS = 1'000'000;

// Has no limit on the number of labels, unlike newest_labels, which serves the workbook overview.
Json labels_newest_first(const std::vector<UndoStep>& steps) {
  Json out = Json::array();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out.push_back(it->label);
  return out;
}

// Both stacks are read from the back, so the first label in each list belongs to the last step in
// its vector.
CommandResult history_list(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json out = Json::object();
  out["undo"] = labels_newest_first(book->undo);
  out["redo"] = labels_newest_first(book->redo);
  return out;
}

// Settles the sheet, then the options, then the range, and returns the first failure before any
// cell is read. The answer carries the range that was really read, which can be smaller than the
// one requested.
CommandResult sheet_read(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  if (*sheet_index >= wb.sheets.size()) return core::Err{invalid_params("sheet", "no such sheet")};
  const model::Sheet& sheet = *wb.sheets[*sheet_index];

  // The reader holds on to a problem met in any of the three reads, so one check after the last of
  // them covers all. That check has to stay ahead of the early return for an empty sheet, or bad
  // options would go unreported there.
  ParamReader read(params);
  const bool range_given = read.text("range").has_value();
  const bool formulas = read.boolean("formulas").value_or(false);
  const bool formatted = read.boolean("formatted").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  core::RangeRef range;
  if (range_given) {
    auto ranges = resolve_ranges_arg(engine, params);
    if (!ranges.ok()) return core::Err{ranges.error()};
    // Just the first range is read when the parameter resolves to several.
    range = ranges->front();
  } else if (used) {
    range = *used;
  } else {
    Json out = Json::object();
    out["range"] = nullptr;
    out["values"] = Json::array();
    return out;
  }
  // Clipping comes before the size check so that a whole column costs no more than its used part:
  // with A1:D10 in use, 2:3 becomes A2:D3. A request that misses the used area, such as H:H, falls
  // back to its first cell, H1. With nothing in use there is no clip and the full size is tested.
  if ((range.is_whole_columns() || range.is_whole_rows()) && used) {
    range = range.intersection(*used).value_or(core::RangeRef::single(range.start));
  }
  if (range.cell_count() > MAX_READ_CELLS) {
    return core::Err{invalid_params("sheet.read", "range larger than 1,000,000 cells; read it in parts")};
  }

  Json values = Json::array();
  for (std::uint32_t r = range.start.row; r <= range.end.row; ++r) {
    Json row = Json::array();
    for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
      const model::Cell* cell = model::get_cell(sheet.cells, r, c);
      // A hidden formula does not produce an error or a gap: the cell falls through and gives its
      // value or its shown text, as a constant would. For a visible formula, `formulas` takes
      // precedence over `formatted`.
      if (formulas && cell != nullptr && cell->formula && !display::formula_hidden(wb, sheet, r, c)) {
        row.push_back("=" + cell->formula->text);
      } else if (!formatted) {
        row.push_back(cell_value_to_json(model::value_at(sheet, r, c)));
      } else {
        row.push_back(display::shown_text(wb, sheet, r, c));
      }
    }
    // One row is added per sheet row, blank ones included, so values[i][j] is the cell i rows
    // below and j columns right of the start of the reported range.
    values.push_back(std::move(row));
  }
  Json out = Json::object();
  out["range"] = core::range_ref_to_a1(range);
  out["sheet"] = sheet.name;
  out["values"] = std::move(values);
  return out;
}

// The words for the `type` entry of cell_get. The switch has no default, which lets a compiler
// warn when an enumerator is added; the last return covers a value outside the enumerators.
const char* type_name(const core::Value& v) {
  switch (v.type()) {
    case core::ValueType::Empty: return "empty";
    case core::ValueType::Number: return "number";
    case core::ValueType::Text: return "text";
    case core::ValueType::Bool: return "boolean";
    case core::ValueType::Error: return "error";
    case core::ValueType::Array: return "array";
  }
  return "empty";
}

// Collects what is known about one position. The lookups go by position and not through the stored
// cell, because a style, merge, comment or link can be reported where no cell is stored. Every key
// is present in a successful answer, with null or an empty string where there is nothing to tell.
CommandResult cell_get(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto at = resolve_cell_arg(engine, params, "cell", *sheet_index);
  if (!at.ok()) return core::Err{at.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (*sheet_index >= wb.sheets.size()) return core::Err{invalid_params("sheet", "no such sheet")};
  const model::Sheet& sheet = *wb.sheets[*sheet_index];
  // Without a `cell` parameter the workbook's active cell position is used, on whichever sheet was
  // resolved above.
  const core::CellRef pos = at->value_or(book->active_cell);
  const model::Cell* cell = model::get_cell(sheet.cells, pos.row, pos.col);
  const model::SharedCellPicture* picture = sheet.cell_pictures.lookup(pos);
  const core::Value shown = model::value_at(sheet, pos.row, pos.col);
  // Worked out once and used for both `formula` and `input`, which have to agree: leaving it out
  // of either would reveal the text that the other holds back.
  const bool hidden = display::formula_hidden(wb, sheet, pos.row, pos.col);

  Json out = Json::object();
  out["cell"] = core::cell_ref_to_a1(pos);
  out["value"] = cell_value_to_json(shown);
  // A picture overrides the type name, while `value` still reports the value found at the
  // position.
  out["type"] = picture != nullptr ? "picture" : type_name(shown);
  out["formula"] = cell != nullptr && cell->formula && !hidden ? Json("=" + cell->formula->text) : Json(nullptr);
  out["text"] = display::shown_text(wb, sheet, pos.row, pos.col);
  // A hidden formula is not shown as the text an edit would start from either.
  const bool input_shown = cell != nullptr && picture == nullptr && !(cell->formula && hidden);
  out["input"] = input_shown ? model::cell_input_text(*cell) : std::string();
  // The image itself is not sent, just its type, alternative text and size in bytes.
  if (picture != nullptr) {
    Json pic = Json::object();
    pic["mime"] = (*picture)->mime;
    pic["alt"] = (*picture)->alt;
    pic["bytes"] = (*picture)->data.size();
    out["picture"] = std::move(pic);
  } else {
    out["picture"] = nullptr;
  }
  out["spilledFrom"] = nullptr;
  out["spill"] = nullptr;
  // Each entry maps an anchor to the area its result fills. With anchor B2 and area B2:B5, asking
  // for B2 sets `spill` to B2:B5, and asking for B4 sets `spilledFrom` to B2. The anchor test
  // comes first because the area may contain its own anchor, which must not be reported as spilled
  // from itself.
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (anchor == pos) out["spill"] = core::range_ref_to_a1(area);
    else if (area.contains(pos) && out["spilledFrom"].is_null()) out["spilledFrom"] = core::cell_ref_to_a1(anchor);
  }
  // The effective style id is looked up by position, so this works when the cell pointer is null.
  out["style"] = model::style_to_value(model::style_by_id(wb.styles, model::effective_style_id(sheet, pos.row, pos.col)));
  const auto merge = model::merge_at(sheet, pos.row, pos.col);
  out["merge"] = merge ? Json(core::range_ref_to_a1(*merge)) : Json(nullptr);
  const model::Comment* comment = sheet.comments.lookup(pos);
  out["comment"] = comment != nullptr ? model::comment_to_value(*comment) : Json(nullptr);
  const model::Hyperlink* link = sheet.hyperlinks.lookup(pos);
  out["hyperlink"] = link != nullptr ? model::hyperlink_to_value(*link) : Json(nullptr);
  return out;
}

// Takes no parameters: the figures are for the current selection on the active sheet. An active
// sheet index beyond the sheet list gives the same error as having no workbook, which keeps the
// indexing below in range.
CommandResult selection_stats_command(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  return stats_to_json(selection_stats(*book->model->sheets[book->model->active_sheet], book->selection));
}

// The output size doubles as the counter. With 25 steps and a limit of 20, steps 25 down to 6 are
// returned and the five oldest are dropped.
Json newest_labels(const std::vector<UndoStep>& steps, std::size_t limit) {
  Json out = Json::array();
  for (auto it = steps.rbegin(); it != steps.rend() && out.size() < limit; ++it) out.push_back(it->label);
  return out;
}

const char* mode_name(EngineMode mode) {
  switch (mode) {
    case EngineMode::Ready: return "Ready";
    case EngineMode::Enter: return "Enter";
    case EngineMode::Edit: return "Edit";
    case EngineMode::Point: return "Point";
  }
  return "Ready";
}

// Gives an overview in one answer; the contents of cells are left to sheet.read and cell.get.
CommandResult document_inspect(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  Json out = Json::object();
  out["title"] = book_display_name(*book);
  out["path"] = book->path ? Json(book->path->string()) : Json(nullptr);
  out["dirty"] = book->dirty();
  // A zero-based index that also fits the `sheets` array below, since the summaries are added in
  // workbook order.
  out["activeSheet"] = wb.active_sheet;
  Json sheets = Json::array();
  for (const model::SharedSheet& s : wb.sheets) sheets.push_back(sheet_summary(*s, wb.theme));
  out["sheets"] = std::move(sheets);
  out["selection"] = format_range_list(book->selection);
  out["activeCell"] = core::cell_ref_to_a1(book->active_cell);
  Json names = Json::array();
  for (const model::DefinedName& n : wb.names) names.push_back(name_summary(n));
  out["names"] = std::move(names);
  out["calcMode"] = std::string(model::name_of(wb.calc.mode));
  // Capped at 20 labels per stack to keep the overview short; history.list returns them all.
  out["undo"] = newest_labels(book->undo, 20);
  out["redo"] = newest_labels(book->redo, 20);
  out["theme"] = wb.theme->name;
  out["mode"] = mode_name(engine.mode);
  return out;
}

}  // namespace

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> inspect_commands() {
  // clang-format off
  return {
    {std::nullopt, "document.inspect", "Inspect Workbook", {},
     "{} \xE2\x86\x92 sheets, selection, names, tables, charts, dirty, history",
     requires_open_workbook, document_inspect, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "sheet.read", "Read Range", {},
     "{range?: \"A1:D10\" (default: used range), sheet?, formulas?: bool, formatted?: bool} \xE2\x86\x92 rows of values",
     requires_open_workbook, sheet_read, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "cell.get", "Get Cell", {},
     "{cell?, sheet?} \xE2\x86\x92 value, formula, display text, style, comment, link",
     requires_open_workbook, cell_get, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "selection.stats", "Selection Statistics", {},
     "{} \xE2\x86\x92 count, sum, average, min, max",
     requires_open_workbook, selection_stats_command, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "history.list", "Undo History", {},
     "{} \xE2\x86\x92 undo/redo labels",
     requires_open_workbook, history_list, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "app.commands", "List Commands", {},
     "{search?} \xE2\x86\x92 ids, labels, params",
     always_enabled, list_commands, false, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
