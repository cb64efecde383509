#include "ui/closed_books.hpp"

#include <algorithm>
#include <utility>

#include "engine/release_later.hpp"

namespace quorvel::ui {

namespace {

// Nothing but the one holder reaches the workbook record or any of its sheets. Only this thread adds
// holders of a closed record (the caches); other threads only let go, so a record found alone stays so.
bool closed_books_held_alone(const engine::SharedWorkbook& model) {
  if (model.use_count() != 1) return false;
  return std::all_of(model->sheets.begin(), model->sheets.end(),
                     [](const model::SharedSheet& sheet) { return !sheet || sheet.use_count() == 1; });
}

}  // namespace

void ClosedBooks::after_frame(const engine::Engine& engine) {
  const std::vector<engine::OpenWorkbook>& books = engine.books;
  bool same = shown_.size() == books.size();
  for (std::size_t i = 0; same && i < books.size(); ++i) same = shown_[i].id == books[i].id && shown_[i].model == books[i].model;
  if (!same) {
    for (Shown& shown : shown_) {
      const bool open = std::any_of(books.begin(), books.end(), [&](const engine::OpenWorkbook& b) { return b.id == shown.id; });
      if (!open && shown.model) closed_.push_back(Closed{std::move(shown.model), 0});
    }
    shown_.resize(books.size());
    for (std::size_t i = 0; i < books.size(); ++i) shown_[i] = Shown{books[i].id, books[i].model};
  }
  for (std::size_t i = 0; i < closed_.size();) {
    Closed& c = closed_[i];
    if (closed_books_held_alone(c.model) || ++c.frames >= MAX_WAIT_FRAMES) {
      engine::release_later(std::move(c.model));
      closed_.erase(closed_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace quorvel::ui
