// Notes and threaded comments on cells (new, reply, resolve, delete, show), and Insert Symbol, which
// types a character at the end of the active cell's content.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

constexpr std::string_view NO_COMMENT_TEXT = "There's no comment in this cell.";
// Up to this many remarks are removed one by one; more go in one pass over the sheet's remarks.
constexpr std::size_t FEW_REMARKS = 16;

// A missing text becomes an empty one, so the command goes on and stores a remark or reply with no
// text.
std::string text_param(const Json& params) { return std::string(get_str_param(params, "text").value_or("")); }

// An author given in the params wins, even an empty one; otherwise the user name from the
// preferences is used.
std::string author_param(const Engine& engine, const Json& params) {
  if (const std::optional<std::string_view> author = get_str_param(params, "author")) return std::string(*author);
  return engine.prefs.user_name;
}

// The remark at the cell of the working copy, for writing; null when the cell has none (nothing is
// copied then).
model::Comment* remark_mut(model::Sheet& sheet, core::CellRef cell) {
  return sheet.comments.lookup_mut(cell);
}

// Shared body of the new note and new comment commands, which differ only in the threaded flag.
// Cell, text and author are settled before the transaction starts, so a bad cell argument returns
// its error without opening one.
CommandResult new_remark(Engine& engine, const Json& params, bool threaded) {
  auto at = resolve_command_cell(engine, params);
  if (!at.ok()) return core::Err{at.error()};
  const CommandCell place = *at;
  const std::string text = text_param(params);
  const std::string author = author_param(engine, params);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return new_comment_transaction(tx, place.sheet, place.cell, author, text, threaded);
  });
}

}  // namespace

// Puts a fresh remark on the cell. A remark already there is replaced as a whole, so its replies
// and its resolved and visible states are not carried over. The result names the cell in A1 form.
CommandResult new_comment_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                      const std::string& author, const std::string& text, bool threaded) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::Comment remark;
  remark.author = author;
  remark.text = text;
  remark.threaded = threaded;
  (*s)->comments.insert_or_assign(cell, std::move(remark));
  Json out = Json::object();
  out["cell"] = core::cell_ref_to_a1(cell);
  return out;
}

// Appends to the remark's replies, keeping their order. A cell without a remark is an error here,
// whereas resolving or toggling one there succeeds and changes nothing.
CommandResult reply_comment_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                        const std::string& author, const std::string& text) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::Comment* remark = remark_mut(**s, cell);
  if (remark == nullptr) return core::Err{EngineError::message(std::string(NO_COMMENT_TEXT))};
  remark->replies.emplace_back(author, text);
  return Json(nullptr);
}

CommandResult resolve_comment_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell,
                                          bool resolved) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  // Sets the given state instead of flipping it, so repeating the command changes nothing more.
  if (model::Comment* remark = remark_mut(**s, cell)) remark->resolved = resolved;
  return Json(nullptr);
}

CommandResult toggle_note_transaction(EditTransaction& tx, std::size_t sheet_index, core::CellRef cell) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  // Flips the visible state, so a second call on the same cell brings back the first state.
  if (model::Comment* remark = remark_mut(**s, cell)) remark->visible = !remark->visible;
  return Json(nullptr);
}

// Collects the cells to clear first and erases afterwards, so the map isn't changed while an
// iterator walks it.
CommandResult delete_comments_transaction(EditTransaction& tx, std::size_t sheet_index,
                                          const std::vector<core::RangeRef>& ranges) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::Sheet& sheet = **s;
  // Tests a cell against all the ranges, and serves both the collecting walk and the single-pass
  // erase, so both agree on what goes.
  auto covered = [&](const core::CellRef& cell) {
    for (const core::RangeRef& r : ranges) {
      if (r.contains(cell)) return true;
    }
    return false;
  };
  // Only the entries inside one of the ranges are visited; nothing is written when nothing goes.
  std::vector<core::CellRef> gone;
  for (const core::RangeRef& r : ranges) {
    // The walk starts at the range's first cell and ends once the row passes its last one, which
    // relies on keys ordered by row before column. For B2:C4 it also passes D2 and A3, which lie
    // between in that order, so each cell still needs the covered test.
    for (auto it = sheet.comments.lower_bound(r.start); it != sheet.comments.end() && it->first.row <= r.end.row; ++it) {
      // A cell can be collected twice, when ranges overlap or when one range's walk passes a cell
      // of another. The size of the list is thus an upper bound on the remarks to remove, which is
      // enough for choosing the way to erase.
      if (covered(it->first)) gone.push_back(it->first);
    }
  }
  if (gone.size() <= FEW_REMARKS) {
    for (const core::CellRef& cell : gone) sheet.comments.erase(cell);
  } else {
    // This pass tests the sheet's remarks again and doesn't use the collected list, so duplicates
    // in it have no effect here.
    sheet.comments.erase_if([&](const core::CellRef& cell, const model::Comment&) { return covered(cell); });
  }
  return Json(nullptr);
}

CommandResult review_new_note(Engine& engine, const Json& params) { return new_remark(engine, params, false); }
CommandResult review_new_comment(Engine& engine, const Json& params) { return new_remark(engine, params, true); }

// Checks only that the cell argument resolves; whether a remark is there is found out inside the
// transaction, on the working copy.
CommandResult review_reply_comment(Engine& engine, const Json& params) {
  auto at = resolve_command_cell(engine, params);
  if (!at.ok()) return core::Err{at.error()};
  const CommandCell place = *at;
  const std::string text = text_param(params);
  const std::string author = author_param(engine, params);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return reply_comment_transaction(tx, place.sheet, place.cell, author, text);
  });
}

CommandResult review_resolve_comment(Engine& engine, const Json& params) {
  auto at = resolve_command_cell(engine, params);
  if (!at.ok()) return core::Err{at.error()};
  const CommandCell place = *at;
  // Leaving the param out means resolve; passing false opens the remark again.
  const bool resolved = get_bool_param(params, "resolved").value_or(true);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return resolve_comment_transaction(tx, place.sheet, place.cell, resolved);
  });
}

// Works on whole ranges, unlike the other remark commands, which take a single cell. Ranges that
// hold no remark are no error.
CommandResult review_delete_comment(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const std::size_t sheet_index = *sheet;
  const std::vector<core::RangeRef> areas = std::move(*ranges);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return delete_comments_transaction(tx, sheet_index, areas);
  });
}

CommandResult review_show_note(Engine& engine, const Json& params) {
  auto at = resolve_command_cell(engine, params);
  if (!at.ok()) return core::Err{at.error()};
  const CommandCell place = *at;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return toggle_note_transaction(tx, place.sheet, place.cell);
  });
}

CommandResult insert_symbol(Engine& engine, const Json& params) {
  const std::string symbol(get_str_param(params, "char").value_or(""));
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const model::Workbook& wb = *book->model;
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  const core::CellRef cell = book->active_cell;
  std::string input;
  // With no stored cell the input stays empty, and the symbol alone is entered.
  if (const model::Cell* stored = model::get_cell(sheet.cells, cell.row, cell.col)) {
    input = model::cell_input_text(*stored);
    // A text stays a text: typed as it is, '12' followed by 0 would become the number 120 and =x a
    // formula. A text-formatted cell keeps what is typed as text already.
    const bool text_format = model::style_by_id(wb.styles, stored->style).num_fmt_code() == "@";
    // The apostrophe goes in front of the old text before the symbol is added: text 12 with symbol
    // 0 gives '120, which is entered as text. Formulas and values that aren't text get no
    // apostrophe, so their extended input is interpreted as if typed.
    if (!stored->formula && stored->value.is_text() && !text_format) input.insert(0, 1, '\'');
  }
  input += symbol;
  Json set = Json::object();
  set["cell"] = core::cell_ref_to_a1(cell);
  set["input"] = std::move(input);
  return run_command(engine, "cell.set", std::move(set));
}

}  // namespace quorvel::engine::insert
