// Workbook Statistics and Check Accessibility: read-only reports on the open workbook.

#include <string>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/cmd/review/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::review {

CommandResult workbook_statistics(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  // The index is checked as well because the active sheet is dereferenced just below; an index
  // past the end is reported as no workbook.
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const model::Workbook& wb = *book->model;
  const model::Sheet& active = *wb.sheets[wb.active_sheet];
  std::uint64_t with_data = 0;
  std::uint64_t formulas = 0;
  for (const model::CellEntry entry : model::all_cells(active.cells)) {
    // The two counts are independent: a formula cell with a non-empty value adds to both, and one
    // with an empty value adds to the formulas alone.
    if (!entry.cell.value.is_empty()) ++with_data;
    if (entry.cell.formula) ++formulas;
  }
  Json sheet = Json::object();
  sheet["name"] = active.name;
  // The end is the bottom-right corner of the used range, so A1:D20 gives "D20". A sheet with no
  // used range gets an explicit null, and the key is present either way.
  if (const std::optional<core::RangeRef> used = model::used_range(active)) {
    sheet["endOfSheet"] = core::cell_ref_to_a1(used->end);
  } else {
    sheet["endOfSheet"] = nullptr;
  }
  sheet["cellsWithData"] = with_data;
  sheet["formulas"] = formulas;
  sheet["tables"] = active.tables.size();
  sheet["charts"] = active.charts.size();
  // Counts threaded comments and notes together, as both are kept in this map.
  sheet["comments"] = active.comments.size();
  std::uint64_t stored = 0, tables = 0, charts = 0;
  // The totals take in every sheet, hidden ones too.
  for (const auto& s : wb.sheets) {
    stored += s->cells.len();
    tables += s->tables.size();
    charts += s->charts.size();
  }
  Json workbook = Json::object();
  workbook["sheets"] = wb.sheets.size();
  workbook["cellsWithData"] = stored;
  workbook["tables"] = tables;
  workbook["charts"] = charts;
  workbook["names"] = wb.names->size();
  Json out = Json::object();
  out["sheet"] = std::move(sheet);
  out["workbook"] = std::move(workbook);
  return out;
}

// Lists the issues sheet by sheet, with pictures first, then merged cells, then the name. An empty
// array means that none of these checks found anything.
CommandResult check_accessibility(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json out = Json::array();
  for (const auto& s : book->model->sheets) {
    for (const model::Image& image : s->images) {
      if (!image.alt.empty()) continue;
      out.push_back(Json{{"sheet", s->name}, {"issue", "Missing alternative text"},
                         {"object", "Picture " + std::to_string(image.id)}});
    }
    // One entry per sheet and not per merged area: three areas give a single issue with count 3.
    if (!s->merges.empty()) out.push_back(Json{{"sheet", s->name}, {"issue", "Merged cells"}, {"count", s->merges.size()}});
    // The comparison is case-sensitive, so "Sheet1" is listed and "sheet1" is not.
    if (s->name.size() >= 5 && s->name.compare(0, 5, "Sheet") == 0) {
      out.push_back(Json{{"sheet", s->name}, {"issue", "Default sheet name"}});
    }
  }
  return out;
}

}  // namespace quorvel::engine::review
