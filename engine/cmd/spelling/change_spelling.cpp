// Change and Change All: a misspelled word replaced, as a whole word, in one constant text cell or in
// every one of the active sheet, the cells staying text; one edit, one undo step.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/spelling/handlers.hpp"
#include "engine/cmd/spelling/spell_checker.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::spelling {

namespace change_spelling_cpp {

constexpr std::string_view CHANGE_ID = "review.changeSpelling";

struct SpellingChange {
  std::uint32_t row, col;
  model::Cell cell;
};

}  // namespace change_spelling_cpp

using namespace change_spelling_cpp;

std::optional<std::string> replace_spelling_word(std::string_view text, std::string_view word, std::string_view to,
                                                 bool every) {
  std::string out;
  std::size_t copied = 0;
  for (std::string_view piece : spelling_words(text)) {
    if (piece != word) continue;
    const auto at = static_cast<std::size_t>(piece.data() - text.data());
    out.append(text.substr(copied, at - copied)).append(to);
    copied = at + piece.size();
    if (!every) break;
  }
  if (copied == 0) return std::nullopt;  // a word is never empty, so nothing matched
  out.append(text.substr(copied));
  return out;
}

CommandResult change_spelling(Engine& engine, const Json& params) {
  const std::optional<std::string_view> word = get_str_param(params, "word");
  if (!word) return core::Err{invalid_params(CHANGE_ID, "missing `word`")};
  const std::optional<std::string_view> to = get_str_param(params, "to");
  if (!to) return core::Err{invalid_params(CHANGE_ID, "missing `to`")};
  const bool every = get_bool_param(params, "all").value_or(false);
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  std::optional<core::CellRef> at;
  if (!every) {
    auto cell = resolve_cell_on_active_sheet(engine, params, "cell");
    if (!cell.ok()) return core::Err{cell.error()};
    if (!*cell) return core::Err{invalid_params(CHANGE_ID, "missing `cell`")};
    at = **cell;
  }

  // Only constant text cells change, and they stay text whatever the new words look like.
  const std::size_t sheet_index = book->model->active_sheet;
  const model::Sheet& sheet = *book->model->sheets[sheet_index];
  std::vector<SpellingChange> changes;
  auto consider = [&](std::uint32_t row, std::uint32_t col, const model::Cell& cell) {
    if (cell.formula || !cell.value.is_text()) return;
    std::optional<std::string> text = replace_spelling_word(cell.value.as_text(), *word, *to, every);
    if (!text) return;
    model::Cell changed = cell;
    changed.value = text->empty() ? core::Value() : core::text_value_owned(std::move(*text));
    changes.push_back(SpellingChange{row, col, std::move(changed)});
  };
  if (at) {
    if (const model::Cell* c = model::get_cell(sheet.cells, at->row, at->col)) consider(at->row, at->col, *c);
  } else {
    for (const model::CellEntry e : model::all_cells(sheet.cells)) consider(e.row, e.col, e.cell);
  }
  Json out = Json::object();
  out["replaced"] = changes.size();
  if (changes.empty()) return out;  // nothing to change: no edit, no undo step
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    for (SpellingChange& ch : changes) {
      std::optional<model::Cell> entry;
      if (!model::is_blank_cell(ch.cell)) entry = std::move(ch.cell);
      if (auto put = tx.put_entry(sheet_index, ch.row, ch.col, std::move(entry)); !put.ok()) {
        return core::Err{put.error()};
      }
    }
    return out;
  });
}

}  // namespace quorvel::engine::spelling
