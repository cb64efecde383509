// The Watch Window: cells named by address (with or without a sheet) whose shown values and formulas
// are reported, kept in the workbook's watch store. Changing the list is no edit of the workbook's
// content: it leaves no undo step, and undo and redo carry the current list over.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "engine/cmd/formulas/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::formulas {

namespace {

Json watch_window_entry(const model::Workbook& wb, const std::string& text) {
  Json entry = Json::object();
  entry["cell"] = text;
  entry["value"] = nullptr;
  entry["formula"] = nullptr;
  const SheetPrefix split = split_sheet_prefix(text);
  std::optional<std::size_t> sheet_index;
  if (split.sheet) {
    const std::string folded = core::ascii_lower(*split.sheet);
    for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
      if (core::ascii_lower(wb.sheets[i]->name) == folded) {
        sheet_index = i;
        break;
      }
    }
  } else if (wb.active_sheet < wb.sheets.size()) {
    sheet_index = wb.active_sheet;
  }
  const std::optional<core::CellRefPrefix> address = core::parse_cell_ref_prefix(split.rest);
  if (!sheet_index || !address || !address->rest.empty()) return entry;
  const model::Sheet& sheet = *wb.sheets[*sheet_index];
  const core::Value v = model::value_at(sheet, address->row, address->col);
  if (v.is_error()) {
    entry["value"] = std::string(core::error_literal(v.as_error()));
  } else {
    auto shown = core::value_to_text(v);
    entry["value"] = shown.ok() ? std::move(*shown) : std::string();
  }
  const model::Cell* cell = model::get_cell(sheet.cells, address->row, address->col);
  if (cell != nullptr && cell->formula) entry["formula"] = "=" + cell->formula->text;
  return entry;
}

}  // namespace

CommandResult formulas_watch_window(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  std::vector<std::string> list;
  if (const NamedStoreValue stored = read_named_store(book->model->names, WATCH_STORE);
      stored.other && stored.other->is_array()) {
    for (const Json& element : *stored.other) {
      if (element.is_string()) list.push_back(element.get<std::string>());
    }
  }
  const std::optional<std::string_view> add = get_str_param(params, "add");
  const std::optional<std::string_view> remove = get_str_param(params, "remove");
  // An added text is kept as the store's text gives it back.
  if (add && std::find(list.begin(), list.end(), *add) == list.end()) {
    list.push_back(as_read_back(Json(std::string(*add))).get<std::string>());
  }
  if (remove) std::erase(list, *remove);
  if (add || remove) {
    Json stored = Json::array();
    for (const std::string& text : list) stored.push_back(text);
    model::Workbook next = *book->model;
    write_named_store(next, WATCH_STORE, NamedStoreValue{{}, std::make_shared<const Json>(std::move(stored))});
    book->model = std::make_shared<const model::Workbook>(std::move(next));
  }
  Json out = Json::array();
  for (const std::string& text : list) out.push_back(watch_window_entry(*book->model, text));
  return out;
}

}  // namespace quorvel::engine::formulas
