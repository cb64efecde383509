#include "ui/validation_circles.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/sheet_reads.hpp"
#include "model/workbook.hpp"

namespace quorvel::ui {

namespace {

using Circles = UiApp::ValidationCircles;

const engine::OpenWorkbook* validation_circles_book(const UiApp& app, std::uint64_t window) {
  for (const engine::OpenWorkbook& book : app.engine.books)
    if (book.id == window) return &book;
  return nullptr;
}

// Brings the record up to the book's current workbook: its sheet found again wherever it stands now,
// the cells that pass their rule now dropped. False: the record goes.
bool validation_circles_refresh(Circles& record, const engine::OpenWorkbook& book) {
  if (record.checked == book.model) return true;
  const model::Workbook& wb = *book.model;
  const std::optional<std::size_t> sheet = model::sheet_with_identity(wb.sheets, record.sheet_identity);
  // A finding of nothing was an answer about the book as it was.
  if (!sheet || record.cells.empty()) return false;
  std::erase_if(record.cells,
                [&](const core::CellRef at) { return !engine::cell_breaks_validation(wb, *sheet, at.row, at.col); });
  record.checked = book.model;
  return !record.cells.empty();
}

// The record's sheet is the active sheet of its window.
bool validation_circles_on_active(const Circles& record, const engine::OpenWorkbook& book) {
  const model::Workbook& wb = *book.model;
  return record.window == book.id && std::size_t(wb.active_sheet) < wb.sheets.size() &&
         wb.sheets[wb.active_sheet]->identity == record.sheet_identity;
}

}  // namespace

void take_validation_circles(UiApp& app, const Json& result) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (book == nullptr || !book->model || book->model->active_sheet >= book->model->sheets.size()) return;
  Circles record;
  record.window = book->id;
  record.sheet_identity = book->model->sheets[book->model->active_sheet]->identity;
  record.checked = book->model;
  if (const auto list = result.find("invalid"); result.is_object() && list != result.end() && list->is_array()) {
    for (const Json& address : *list) {
      if (!address.is_string()) continue;
      if (const auto at = core::parse_cell_ref(address.get_ref<const std::string&>())) record.cells.push_back(*at);
    }
  }
  // A cell that lies in two of a rule's ranges is listed twice; it has one circle.
  std::sort(record.cells.begin(), record.cells.end());
  record.cells.erase(std::unique(record.cells.begin(), record.cells.end()), record.cells.end());
  std::erase_if(app.validation_circles, [&](const Circles& c) { return validation_circles_on_active(c, *book); });
  app.validation_circles.push_back(std::move(record));
}

Outcome clear_validation_circles(UiApp& app, const Json&) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (book == nullptr || !book->model || book->model->active_sheet >= book->model->sheets.size()) return Json(nullptr);
  std::erase_if(app.validation_circles, [&](const Circles& c) { return validation_circles_on_active(c, *book); });
  return Json(nullptr);
}

const UiApp::ValidationCircles* active_validation_circles(UiApp& app) {
  if (app.validation_circles.empty()) return nullptr;
  std::erase_if(app.validation_circles, [&](Circles& c) {
    const engine::OpenWorkbook* book = validation_circles_book(app, c.window);
    return book == nullptr || !book->model || !validation_circles_refresh(c, *book);
  });
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (book == nullptr || !book->model) return nullptr;
  for (const Circles& c : app.validation_circles)
    if (validation_circles_on_active(c, *book)) return &c;
  return nullptr;
}

}  // namespace quorvel::ui
