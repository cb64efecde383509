// The selection rows: selecting ranges, moving and extending the selection, stepping inside it, and
// selecting the current region, everything, whole rows and whole columns.

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/cmd/edit/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/selection_ops.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// Both pointers are borrowed from the engine's active book; the sheet is good only while the model
// keeps that record.
struct ActiveSheet {
  OpenWorkbook* book;
  const model::Sheet* sheet;
};

// Also fails when the active index is past the last sheet, so handlers can use the result without
// checking again.
core::Result<ActiveSheet, EngineError> active_sheet(Engine& engine) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  return ActiveSheet{book, book->model->sheets[book->model->active_sheet].get()};
}

// Commands that set the active cell ask for `active`; those that change only the selection and the
// anchor leave it out.
Json selection_result(const OpenWorkbook& book, bool with_active) {
  Json out = Json::object();
  out["selection"] = format_range_list(book.selection);
  if (with_active) out["active"] = core::cell_ref_to_a1(book.active_cell);
  return out;
}

}  // namespace

// The sheet is switched first, then the ranges and the active cell are read, and the selection,
// anchor and active cell are written last. The order matters because merges are looked up on the
// sheet that is active by then.
CommandResult selection_set(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  ParamReader read(params);
  std::optional<std::string_view> text = read.text("range");
  // `cell` stands in only when there is no `range` of any kind.
  if (!text && read.any("range") == nullptr) text = read.text("cell");
  if (read.error()) return core::Err{*read.error()};
  // An explicit `sheet` wins over a prefix in the range: with sheet `Two` and range `One!A1`, the
  // prefix is stripped below and A1 on `Two` is selected.
  if (read.any("sheet") != nullptr) {
    auto index = resolve_sheet_arg(engine, params);
    if (!index.ok()) return core::Err{index.error()};
    switch_active_sheet(*book, *index);
  } else {
    if (text) {
      const SheetPrefix split = split_sheet_prefix(*text);
      if (split.sheet) {
        const auto index = model::sheet_index(book->model->sheets, *split.sheet);
        if (!index) return core::Err{invalid_params("range", "no sheet named `" + *split.sheet + "`")};
        switch_active_sheet(*book, *index);
      }
    }
  }
  Json local = params.is_object() ? params : Json::object();
  local.erase("sheet");
  // The ranges' own sheet prefixes were honoured above; read them without one.
  for (const char* key : {"range", "cell"}) {
    if (auto it = local.find(key); it != local.end() && it->is_string()) {
      *it = std::string(split_sheet_prefix(it->get<std::string>()).rest);
    }
  }
  auto ranges = resolve_ranges_arg(engine, local);
  if (!ranges.ok()) return core::Err{ranges.error()};
  auto active = resolve_cell_arg(engine, params, "active", book->model->active_sheet);
  if (!active.ok()) return core::Err{active.error()};
  std::vector<core::RangeRef> list = *ranges;
  // Taken before merges widen the ranges, so the anchor stays on the cell that was asked for. With
  // several ranges the last one supplies it; with none the active cell does.
  const core::CellRef start = list.empty() ? book->active_cell : list.back().start;
  expand_to_merges(list, *book->model->sheets[book->model->active_sheet]);
  book->selection = std::move(list);
  book->anchor_cell = start;
  // `active` overrides only the active cell; the anchor keeps the start of the last range.
  book->active_cell = active->value_or(start);
  return selection_result(*book, true);
}

namespace {

// Moves a line index and holds it between 0 and `max`: base 5 with delta -9 gives -4, hence 0. A
// sum too large for 64 bits is treated as the largest value and so ends at `max`.
std::uint32_t clamp_line(std::int64_t base, std::int64_t delta, std::uint32_t max) {
  std::int64_t v;
  if (__builtin_add_overflow(base, delta, &v)) v = delta > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  return std::uint32_t(std::clamp<std::int64_t>(v, 0, max));
}

int sign(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

// Without `extend` the active cell moves and the selection collapses onto it; with `extend` the
// corner opposite the anchor moves and the active cell stays. A jump uses only the signs of `dr`
// and `dc`.
CommandResult selection_move(Engine& engine, const Json& params) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  const model::Sheet& sheet = *active->sheet;
  ParamReader read(params);
  const std::int64_t dr = read.whole("dr").value_or(0);
  const std::int64_t dc = read.whole("dc").value_or(0);
  const bool extend = read.boolean("extend").value_or(false);
  const bool jump = read.boolean("jump").value_or(false);
  if (read.error()) return core::Err{*read.error()};

  core::CellRef s = book.active_cell;
  if (extend && !book.selection.empty()) {
    const core::RangeRef& last = book.selection.back();
    // Picks, for each axis, the edge of the last range that is not the anchor's. For B2:D5
    // anchored at B2 the moving corner is D5; anchored at D5 it is B2.
    s.row = last.start.row == book.anchor_cell.row ? last.end.row : last.start.row;
    s.col = last.start.col == book.anchor_cell.col ? last.end.col : last.start.col;
  }
  core::CellRef t;
  if (jump) {
    t = jump_target(sheet, s, sign(dr), sign(dc));
  } else {
    t = core::CellRef{clamp_line(s.row, dr, core::MAX_ROW), clamp_line(s.col, dc, core::MAX_COL)};
    // Steps over hidden rows and columns one line at a time in the direction of the move. It stops
    // when a step changes nothing, at the sheet's edge or with no direction, so the target can
    // stay hidden if everything up to the edge is.
    for (int i = 0; i < 100'000; ++i) {
      const bool hidden_row = model::row_hidden(sheet, t.row);
      const model::LineInfo* col_info = sheet.cols.lookup(t.col);
      const bool hidden_col = col_info != nullptr && col_info->hidden;
      if (!hidden_row && !hidden_col) break;
      const core::CellRef next{clamp_line(t.row, sign(dr), core::MAX_ROW), clamp_line(t.col, sign(dc), core::MAX_COL)};
      if (next == t) break;
      t = next;
    }
    if (!extend) {
      // Moving down or right out of a merge counts from its far edge, since counting from the
      // active cell could land inside it again. From A1 in a merged A1:A3, `dr` 1 gives A4.
      if (const auto m = model::merge_at(sheet, s.row, s.col)) {
        if (dr > 0)
          t = core::CellRef{clamp_line(m->end.row, dr, core::MAX_ROW), s.col};
        else if (dc > 0)
          t = core::CellRef{s.row, clamp_line(m->end.col, dc, core::MAX_COL)};
      }
    }
  }
  if (extend) {
    // Only the last range is redrawn, from the unchanged anchor; earlier ranges of a multiple
    // selection are kept apart from widening to merges.
    const core::RangeRef spanned = core::RangeRef::spanning(book.anchor_cell, t);
    if (book.selection.empty())
      book.selection.push_back(spanned);
    else
      book.selection.back() = spanned;
    expand_to_merges(book.selection, sheet);
  } else {
    // Landing anywhere in a merge selects all of it and puts the active cell and the anchor on its
    // first cell.
    std::optional<core::RangeRef> merge = model::merge_at(sheet, t.row, t.col);
    if (merge) t = merge->start;
    book.selection = {core::RangeRef::single(t)};
    book.active_cell = t;
    book.anchor_cell = t;
    if (merge) book.selection = {*merge};
  }
  return selection_result(book, true);
}

// Steps the active cell through the last range and wraps at its ends; the selection and the anchor
// do not change. By default it runs down each column: in B2:C3, forward from B3 gives C2, and from
// C3 back to B2.
CommandResult selection_next(Engine& engine, const Json& params) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  ParamReader read(params);
  const bool forward = read.boolean("forward").value_or(true);
  const bool by_row = read.boolean("byRow").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  const core::RangeRef range =
      book.selection.empty() ? core::RangeRef::single(book.active_cell) : book.selection.back();
  Json out = Json::object();
  if (book.selection.size() <= 1 && range.cell_count() == 1) {
    out["active"] = core::cell_ref_to_a1(book.active_cell);
    return out;
  }
  const std::int64_t d = forward ? 1 : -1;
  // Along the stepping axis (a) and across it (b).
  std::int64_t a = by_row ? book.active_cell.col : book.active_cell.row;
  std::int64_t b = by_row ? book.active_cell.row : book.active_cell.col;
  const std::int64_t a0 = by_row ? range.start.col : range.start.row;
  const std::int64_t a1 = by_row ? range.end.col : range.end.row;
  const std::int64_t b0 = by_row ? range.start.row : range.start.col;
  const std::int64_t b1 = by_row ? range.end.row : range.end.col;
  // Backward steps take this branch too. Stepping before the first line goes to the last line of
  // the previous row or column, wrapping to the final one: in B2:C3, backward from C2 gives B3 and
  // from B2 gives C3.
  if (a + d <= a1) {
    std::int64_t nb = b;
    if (a + d < a0) {
      a = a1;
      nb = b - 1;
    } else {
      a = a + d;
    }
    if (nb < b0)
      nb = b1;
    else if (nb > b1)
      nb = b0;
    b = nb;
  } else {
    // Past the last line: restart at the first line of the next column or row, or of the first one
    // when there is no next.
    a = a0;
    if (b + 1 <= b1) {
      b = b + 1 < b0 ? b1 : b + 1;
    } else {
      b = b0;
    }
  }
  const std::int64_t row = by_row ? b : a;
  const std::int64_t col = by_row ? a : b;
  book.active_cell = core::CellRef{std::uint32_t(std::clamp<std::int64_t>(row, 0, core::MAX_ROW)),
                                   std::uint32_t(std::clamp<std::int64_t>(col, 0, core::MAX_COL))};
  out["active"] = core::cell_ref_to_a1(book.active_cell);
  return out;
}

// The active cell stays where it is, but the anchor moves to the region's first cell, so a later
// extending move grows from there.
CommandResult selection_current_region(Engine& engine, const Json&) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  const core::RangeRef region = current_region(*active->sheet, book.active_cell.row, book.active_cell.col);
  book.selection = {region};
  book.anchor_cell = region.start;
  return selection_result(book, false);
}

// Selects the region around the active cell first and the whole sheet on a second call, when the
// last range already equals the region. A one-cell region goes straight to the whole sheet. A
// further call, with the whole sheet selected, returns to a larger region.
CommandResult select_all(Engine& engine, const Json&) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  const core::RangeRef region = current_region(*active->sheet, book.active_cell.row, book.active_cell.col);
  const core::RangeRef last = book.selection.empty() ? core::RangeRef::single(book.active_cell) : book.selection.back();
  const core::RangeRef whole{{0, 0}, {core::MAX_ROW, core::MAX_COL}};
  const core::RangeRef chosen = region.cell_count() == 1 || last == region ? whole : region;
  book.selection = {chosen};
  book.anchor_cell = chosen.start;
  return selection_result(book, false);
}

namespace {

// Stretches the last range and drops the others: C3:D5 becomes rows 3 to 5 anchored at A3, or
// columns C to D anchored at C1. The active cell is not moved.
CommandResult select_lines(Engine& engine, bool rows) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  const core::RangeRef last = book.selection.empty() ? core::RangeRef::single(book.active_cell) : book.selection.back();
  if (rows) {
    book.selection = {core::RangeRef{{last.start.row, 0}, {last.end.row, core::MAX_COL}}};
    book.anchor_cell = core::CellRef{last.start.row, 0};
  } else {
    book.selection = {core::RangeRef{{0, last.start.col}, {core::MAX_ROW, last.end.col}}};
    book.anchor_cell = core::CellRef{0, last.start.col};
  }
  return selection_result(book, false);
}

}  // namespace

CommandResult selection_row(Engine& engine, const Json&) { return select_lines(engine, true); }
CommandResult selection_column(Engine& engine, const Json&) { return select_lines(engine, false); }

}  // namespace quorvel::engine::edit
