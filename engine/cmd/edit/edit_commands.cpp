// The edit module's rows: entering cells, selecting, undo and redo, the clipboard, and the rows
// whose handlers live with going to, clearing, filling, finding and painting formats.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "calc/recalc.hpp"
#include "core/coerce.hpp"
#include "engine/catalogue.hpp"
#include "engine/cell_input.hpp"
#include "engine/clipboard.hpp"
#include "engine/cmd/edit_more.hpp"
#include "engine/html_clipboard.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/paste.hpp"
#include "engine/range_text.hpp"
#include "engine/selection_ops.hpp"
#include "engine/transaction.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

constexpr std::uint64_t FILL_CELL_LIMIT = 2'000'000;
constexpr std::uint64_t ARRAY_CLEAR_LIMIT = 1'000'000;
constexpr std::uint64_t TILE_CELL_LIMIT = 4'000'000;
constexpr std::size_t MAX_VALUE_ROWS = 0x100000;

const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

bool is_true(const Json& params, std::string_view key) {
  const Json* v = member(params, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

core::CellRef first_of_last_range(const OpenWorkbook& book) {
  return book.selection.empty() ? book.active_cell : book.selection.back().start;
}

// ---- Cell entry ----

CommandResult cell_set(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto at = resolve_cell_arg(engine, params, "cell", *sheet);
  if (!at.ok()) return core::Err{at.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const core::CellRef cell = at->value_or(book->active_cell);
  const Json* input = member(params, "input");
  if (input == nullptr) input = member(params, "value");
  if (input == nullptr) return core::Err{invalid_params("cell.set", "missing `input` (or `value`)")};
  const std::string text = input_text_from_json(*input);
  const bool array = is_true(params, "array");

  if (*sheet < book->model->sheets.size()) {
    const model::Sheet& s = *book->model->sheets[*sheet];
    if (s.protection) {
      const std::uint32_t style = model::effective_style_id(s, cell.row, cell.col);
      if (model::style_by_id(book->model->styles, style).protection.locked) {
        if (auto refusal = check_cell_editable(s, cell.row, cell.col, book->unlocked_ranges)) {
          return core::Err{EngineError::message(std::move(*refusal))};
        }
      }
    }
  }
  const bool on_active_sheet = *sheet == book->model->active_sheet;
  const std::vector<core::RangeRef> selection = book->selection;
  const core::CellRef active_cell = book->active_cell;

  const std::size_t sheet_index = *sheet;
  auto result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (!array) {
      auto parsed = parse_cell_input(text, sheet_index, cell.row, cell.col, tx.workbook);
      if (!parsed.ok()) return core::Err{parsed.error()};
      auto target = sheet_mut_or_error(tx.workbook, sheet_index);
      if (!target.ok()) return core::Err{target.error()};
      if (*parsed) {
        model::set_cell(**target, cell.row, cell.col, std::move(**parsed));
      } else {
        model::remove_cell(**target, cell.row, cell.col);
      }
      tx.mark_changed(sheet_index, cell.row, cell.col);
      return Json(nullptr);
    }
    const core::RangeRef last = selection.empty() ? core::RangeRef::single(active_cell) : selection.back();
    const core::RangeRef range = on_active_sheet && last.contains(cell) ? last : core::RangeRef::single(cell);
    if (range.cell_count() > 1 && sheet_index < tx.workbook.sheets.size()) {
      for (const model::Table& t : tx.workbook.sheets[sheet_index]->tables) {
        const core::RangeRef& tr = t.range;
        if (tr.start.row <= range.end.row && tr.end.row >= range.start.row && tr.start.col <= range.end.col &&
            tr.end.col >= range.start.col) {
          return core::Err{EngineError::message("Multi-cell array formulas aren't allowed in tables.")};
        }
      }
    }
    auto parsed = parse_cell_input(text, sheet_index, range.start.row, range.start.col, tx.workbook);
    if (!parsed.ok()) return core::Err{parsed.error()};
    if (*parsed && (*parsed)->formula) {
      model::Formula f = *(*parsed)->formula;
      f.array = range;
      (*parsed)->formula = model::share_formula(std::move(f));
    }
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target.ok()) return core::Err{target.error()};
    model::Sheet& s = **target;
    std::vector<core::CellRef> to_empty;
    for (const model::CellEntry& e : model::cells_in_range(s.cells, range)) {
      // Positions after the top-left one, row by row; the walk ends after a million of them.
      const std::uint64_t position = std::uint64_t(e.row - range.start.row) * range.cols() + (e.col - range.start.col);
      if (position == 0) continue;
      if (position > ARRAY_CLEAR_LIMIT) break;
      if (!e.cell.value.is_empty() || e.cell.formula) to_empty.push_back({e.row, e.col});
    }
    for (const core::CellRef& p : to_empty) {
      model::cell_mut(s.cells, p.row, p.col, [](model::Cell& c) {
        c.value = core::Value::empty();
        c.formula = nullptr;
      });
    }
    model::set_cell(s, range.start.row, range.start.col, *parsed ? std::move(**parsed) : model::Cell{});
    tx.mark_changed(sheet_index, range.start.row, range.start.col);
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  const OpenWorkbook* after = engine.active_book();
  core::Value shown;
  if (after != nullptr && sheet_index < after->model->sheets.size()) {
    shown = model::value_at(*after->model->sheets[sheet_index], cell.row, cell.col);
  }
  Json out = Json::object();
  out["cell"] = core::cell_ref_to_a1(cell);
  out["value"] = core::value_to_display_text(shown);
  return out;
}

CommandResult range_set_values(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const core::CellRef origin = ranges->empty() ? core::CellRef{} : ranges->front().start;
  const Json* values = member(params, "values");
  if (values == nullptr || !values->is_array()) {
    return core::Err{invalid_params("range.setValues", "missing `values` (array of rows)")};
  }
  if (values->size() > MAX_VALUE_ROWS) return core::Err{invalid_params("range.setValues", "too many rows")};
  const std::size_t sheet_index = *sheet;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto target = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!target.ok()) return core::Err{target.error()};
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < values->size(); ++i) {
      const Json& row = (*values)[i];
      const std::size_t width = row.is_array() ? row.size() : 1;
      for (std::size_t j = 0; j < width; ++j) {
        const Json& v = row.is_array() ? row[j] : row;
        const std::uint64_t r = std::uint64_t(origin.row) + i;
        const std::uint64_t c = std::uint64_t(origin.col) + j;
        if (r > core::MAX_ROW || c > core::MAX_COL) continue;
        const std::uint32_t rr = std::uint32_t(r), cc = std::uint32_t(c);
        model::Sheet& s = *model::sheet_mut(tx.workbook, sheet_index);
        std::optional<model::Cell> cell;
        if (v.is_boolean()) {
          cell = model::Cell{core::Value::boolean(v.get<bool>()), nullptr, model::effective_style_id(s, rr, cc)};
        } else if (v.is_number()) {
          const double x = v.get<double>();
          cell = model::Cell{
              std::isfinite(x) ? core::Value::number(x == 0 ? 0.0 : x) : core::Value::error(core::ErrorKind::Num),
              nullptr, model::effective_style_id(s, rr, cc)};
        } else {
          auto parsed = parse_cell_input(input_text_from_json(v), sheet_index, rr, cc, tx.workbook);
          if (!parsed.ok()) return core::Err{parsed.error()};
          cell = std::move(*parsed);
        }
        model::Sheet& w = *model::sheet_mut(tx.workbook, sheet_index);
        if (cell) {
          model::set_cell(w, rr, cc, std::move(*cell));
        } else {
          model::remove_cell(w, rr, cc);
        }
        tx.mark_changed(sheet_index, rr, cc);
        ++count;
      }
    }
    Json out = Json::object();
    out["cells"] = count;
    return out;
  });
}

CommandResult range_fill(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const Json* input = member(params, "input");
  const std::string text = input != nullptr && input->is_string() ? input->get<std::string>() : std::string();
  const core::CellRef anchor = book->active_cell;
  const std::size_t sheet_index = *sheet;
  const std::vector<core::RangeRef> list = *ranges;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    std::unordered_map<std::uint32_t, std::optional<model::Cell>> cache;
    for (const core::RangeRef& range : list) {
      if (range.cell_count() > FILL_CELL_LIMIT) return core::Err{invalid_params("range.fill", "range too large")};
      if (sheet_index >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
      for (std::uint32_t r = range.start.row;; ++r) {
        for (std::uint32_t c = range.start.col;; ++c) {
          const std::uint32_t style = model::effective_style_id(*tx.workbook.sheets[sheet_index], r, c);
          auto it = cache.find(style);
          if (it == cache.end()) {
            auto parsed = parse_cell_input(text, sheet_index, r, c, tx.workbook);
            if (!parsed.ok()) return core::Err{parsed.error()};
            it = cache.emplace(style, std::move(*parsed)).first;
          }
          std::optional<model::Cell> cell = it->second;
          if (cell && cell->formula && (r != anchor.row || c != anchor.col)) {
            formula::ExprPtr tree = formula::clone_expr(cell->formula->tree);
            if (!tree) {
              if (auto p = formula::parse_formula(cell->formula->text); p.ok()) tree = std::move(p).value();
            }
            if (tree) {
              tree = formula::shift_references(tree, std::int64_t(r) - anchor.row, std::int64_t(c) - anchor.col);
              cell->formula = model::share_formula(model::formula_from_expr(std::move(tree)));
            }
          }
          model::Sheet* s = model::sheet_mut(tx.workbook, sheet_index);
          model::set_cell(*s, r, c, cell ? std::move(*cell) : model::Cell{});
          tx.mark_changed(sheet_index, r, c);
          if (c == range.end.col) break;
        }
        if (r == range.end.row) break;
      }
    }
    return Json(nullptr);
  });
}

// Asks the user interface to open the cell editor on the active cell, with the cell's own input.
CommandResult begin_edit(Engine& engine, const Json&) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  UiEffect effect;
  effect.kind = UiEffect::Kind::BeginEdit;
  engine.ui_effects.push_back(std::move(effect));
  return Json(nullptr);
}

// ---- Selection ----

struct ActiveSheet {
  OpenWorkbook* book;
  const model::Sheet* sheet;
};

core::Result<ActiveSheet, EngineError> active_sheet(Engine& engine) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  return ActiveSheet{book, book->model->sheets[book->model->active_sheet].get()};
}

Json selection_result(const OpenWorkbook& book, bool with_active) {
  Json out = Json::object();
  out["selection"] = format_range_list(book.selection);
  if (with_active) out["active"] = core::cell_ref_to_a1(book.active_cell);
  return out;
}

CommandResult selection_set(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  if (member(params, "sheet") != nullptr) {
    auto index = resolve_sheet_arg(engine, params);
    if (!index.ok()) return core::Err{index.error()};
    switch_active_sheet(*book, *index);
  } else {
    std::optional<std::string_view> text = get_str_param(params, "range");
    if (!text) text = get_str_param(params, "cell");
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
  const core::CellRef start = list.empty() ? book->active_cell : list.back().start;
  expand_to_merges(list, *book->model->sheets[book->model->active_sheet]);
  book->selection = std::move(list);
  book->anchor_cell = start;
  book->active_cell = active->value_or(start);
  return selection_result(*book, true);
}

std::int64_t whole_number(const Json& params, std::string_view key) {
  const Json* v = member(params, key);
  if (v == nullptr || !v->is_number()) return 0;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    const std::uint64_t u = v->get<std::uint64_t>();
    return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                       : std::int64_t(u);
  }
  return 0;
}

std::uint32_t clamp_line(std::int64_t base, std::int64_t delta, std::uint32_t max) {
  std::int64_t v;
  if (__builtin_add_overflow(base, delta, &v)) v = delta > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
  return std::uint32_t(std::clamp<std::int64_t>(v, 0, max));
}

int sign(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

CommandResult selection_move(Engine& engine, const Json& params) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  const model::Sheet& sheet = *active->sheet;
  const std::int64_t dr = whole_number(params, "dr");
  const std::int64_t dc = whole_number(params, "dc");
  const bool extend = is_true(params, "extend");
  const bool jump = is_true(params, "jump");

  core::CellRef s = book.active_cell;
  if (extend && !book.selection.empty()) {
    const core::RangeRef& last = book.selection.back();
    s.row = last.start.row == book.anchor_cell.row ? last.end.row : last.start.row;
    s.col = last.start.col == book.anchor_cell.col ? last.end.col : last.start.col;
  }
  core::CellRef t;
  if (jump) {
    t = jump_target(sheet, s, sign(dr), sign(dc));
  } else {
    t = core::CellRef{clamp_line(s.row, dr, core::MAX_ROW), clamp_line(s.col, dc, core::MAX_COL)};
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
      if (const auto m = model::merge_at(sheet, s.row, s.col)) {
        if (dr > 0)
          t = core::CellRef{clamp_line(m->end.row, dr, core::MAX_ROW), s.col};
        else if (dc > 0)
          t = core::CellRef{s.row, clamp_line(m->end.col, dc, core::MAX_COL)};
      }
    }
  }
  if (extend) {
    const core::RangeRef spanned = core::RangeRef::spanning(book.anchor_cell, t);
    if (book.selection.empty())
      book.selection.push_back(spanned);
    else
      book.selection.back() = spanned;
    expand_to_merges(book.selection, sheet);
  } else {
    std::optional<core::RangeRef> merge = model::merge_at(sheet, t.row, t.col);
    if (merge) t = merge->start;
    book.selection = {core::RangeRef::single(t)};
    book.active_cell = t;
    book.anchor_cell = t;
    if (merge) book.selection = {*merge};
  }
  return selection_result(book, true);
}

CommandResult selection_next(Engine& engine, const Json& params) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  const Json* fwd = member(params, "forward");
  const bool forward = fwd == nullptr || !fwd->is_boolean() || fwd->get<bool>();
  const bool by_row = is_true(params, "byRow");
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

CommandResult selection_current_region(Engine& engine, const Json&) {
  auto active = active_sheet(engine);
  if (!active.ok()) return core::Err{active.error()};
  OpenWorkbook& book = *active->book;
  const core::RangeRef region = current_region(*active->sheet, book.active_cell.row, book.active_cell.col);
  book.selection = {region};
  book.anchor_cell = region.start;
  return selection_result(book, false);
}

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

// ---- Undo and redo ----

std::uint64_t steps_param(const Json& params) {
  const Json* v = member(params, "steps");
  if (v == nullptr) return 1;
  std::uint64_t n = 1;
  if (v->is_number_unsigned())
    n = v->get<std::uint64_t>();
  else if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
    n = std::uint64_t(v->get<std::int64_t>());
  n = std::min<std::uint64_t>(n, 4'294'967'295ull);
  return n == 0 ? 1 : n;
}

constexpr std::string_view WATCH_NAME = "_sc_watch";

// The watch window's list is not part of the history: the model keeps the list it had before.
void carry_watch_list(const model::Workbook& before, SharedWorkbook& slot) {
  auto find = [](const model::Workbook& wb) -> const model::DefinedName* {
    for (const model::DefinedName& n : wb.names) {
      if (n.name == WATCH_NAME) return &n;
    }
    return nullptr;
  };
  const model::DefinedName* was = find(before);
  const model::DefinedName* now = find(*slot);
  if ((was == nullptr && now == nullptr) || (was != nullptr && now != nullptr && *was == *now)) return;
  model::Workbook copy = *slot;
  const std::optional<model::DefinedName> kept = was != nullptr ? std::optional(*was) : std::nullopt;
  std::vector<model::DefinedName>& names = copy.names.mut();
  std::erase_if(names, [](const model::DefinedName& n) { return n.name == WATCH_NAME; });
  if (kept) names.push_back(*kept);
  slot = std::make_shared<const model::Workbook>(std::move(copy));
}

CommandResult step_history(Engine& engine, const Json& params, bool undo) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::uint64_t steps = steps_param(params);
  const SharedWorkbook entry = book->model;
  std::vector<UndoStep>& from = undo ? book->undo : book->redo;
  std::vector<UndoStep>& to = undo ? book->redo : book->undo;
  std::string label;
  for (std::uint64_t i = 0; i < steps && !from.empty(); ++i) {
    UndoStep step = std::move(from.back());
    from.pop_back();
    if (undo) {
      to.push_back(UndoStep{step.label, step.selection, step.active_cell, step.anchor_cell, book->model});
    } else {
      to.push_back(UndoStep{step.label, book->selection, book->active_cell, book->anchor_cell, book->model});
    }
    book->model = std::move(step.model);
    book->selection = std::move(step.selection);
    book->active_cell = step.active_cell;
    book->anchor_cell = step.anchor_cell;
    label = std::move(step.label);
  }
  carry_watch_list(*entry, book->model);
  calc::rebuild_dependency_graph(book->calc, *book->model);
  ++book->history_version;
  Json out = Json::object();
  out[undo ? "undone" : "redone"] = label;
  return out;
}

// ---- Clipboard ----

// Cancel Copy also drops what the format painter picked up.
CommandResult clear_clipboard(Engine& engine, const Json&) {
  engine.clipboard.reset();
  engine.picked_format.reset();
  return Json(nullptr);
}

CommandResult paste_special(Engine& engine, const Json& params) {
  if (!engine.clipboard) return core::Err{EngineError::message("Nothing to paste.")};
  const EngineClipboard record = *engine.clipboard;
  PasteWhat what = PasteWhat::all;
  if (const Json* w = member(params, "what"); w != nullptr && w->is_string()) {
    const auto parsed = paste_what_from_text(w->get_ref<const std::string&>());
    if (!parsed) {
      return core::Err{invalid_params_owned("edit.pasteSpecial", "unknown `what`: " + w->get<std::string>())};
    }
    what = *parsed;
  }
  std::string operation = "none";
  if (const Json* o = member(params, "operation"); o != nullptr && o->is_string()) operation = o->get<std::string>();
  const bool skip_blanks = is_true(params, "skipBlanks");
  const bool transpose = is_true(params, "transpose");
  const bool link = is_true(params, "link");
  if (link && !record.source_ranges.empty()) return core::Err{multiple_selection_error()};

  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const core::RangeRef s = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  auto at = resolve_cell_arg(engine, params, "at", *sheet);
  if (!at.ok()) return core::Err{at.error()};

  PasteRequest request;
  request.anchor = at->value_or(s.start);
  const std::uint32_t rows = std::uint32_t(record.range.rows());
  const std::uint32_t cols = std::uint32_t(record.range.cols());
  request.block_rows = transpose ? cols : rows;
  request.block_cols = transpose ? rows : cols;
  if (s.rows() % request.block_rows == 0 && s.cols() % request.block_cols == 0 && s.cell_count() > 1 && !*at &&
      !s.is_whole_columns() && !s.is_whole_rows() && s.cell_count() <= TILE_CELL_LIMIT) {
    request.row_tiles = std::uint32_t(s.rows() / request.block_rows);
    request.col_tiles = std::uint32_t(s.cols() / request.block_cols);
  }
  request.same_book = record.book_id == book->id;
  request.move_cells = request.same_book && record.cut && what == PasteWhat::all;
  if (record.sheet >= record.workbook->sheets.size()) {
    return core::Err{EngineError::message("The copied sheet no longer exists.")};
  }
  request.source_workbook = record.workbook;
  request.source_sheet = record.sheet;
  request.source_range = record.range;
  request.transpose = transpose;
  request.skip_blanks = skip_blanks;
  request.target_sheet = *sheet;
  request.source_sheet_name = record.workbook->sheets[record.sheet]->name;
  request.link = link;
  request.what = what;
  request.operation = operation;

  auto result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto status = paste_into_range(request, tx);
    if (!status.ok()) return core::Err{status.error()};
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  if (request.move_cells) engine.clipboard.reset();
  Json out = Json::object();
  const OpenWorkbook* after = engine.active_book();
  out["pasted"] = after != nullptr ? format_range_list(after->selection) : std::string();
  return out;
}

std::string_view without_trailing_newlines(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

CommandResult paste(Engine& engine, const Json& params) {
  const Json* text = member(params, "text");
  const bool foreign = text != nullptr && text->is_string() &&
                       !(engine.clipboard && without_trailing_newlines(engine.clipboard->text) ==
                                                 without_trailing_newlines(text->get_ref<const std::string&>()));
  if (!foreign) {
    if (!engine.clipboard) return core::Err{EngineError::message("Nothing to paste.")};
    Json inner = Json::object();
    inner["what"] = "all";
    const Json* at = member(params, "at");
    inner["at"] = at != nullptr ? *at : Json(nullptr);
    return paste_special(engine, inner);
  }
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto at = resolve_cell_arg(engine, params, "at", *sheet);
  if (!at.ok()) return core::Err{at.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const core::CellRef anchor = at->value_or(first_of_last_range(*book));
  const TextGrid grid = split_clipboard_text(text->get_ref<const std::string&>());
  HtmlGrid html;
  if (const Json* h = member(params, "html"); h != nullptr && h->is_string()) {
    html = parse_html_clipboard(h->get_ref<const std::string&>());
  }
  const std::size_t sheet_index = *sheet;
  if (grid.empty()) {
    // Nothing to write: the workbook stays as it is, with no undo step.
    Json out = Json::object();
    out["cols"] = 0;
    out["rows"] = 0;
    return out;
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    return paste_text_grid(tx, grid, anchor, sheet_index, html);
  });
}

// ---- The table ----

using Opt = std::optional<std::string_view>;

struct Row {
  Opt shortcut;
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> menu;
  std::string_view params;
  EnableCheck check;
  CommandHandler handler;  // empty: taken from the module that builds it
  bool undoable;
};

}  // namespace

std::vector<CommandSpec> edit_commands() {
  const std::vector<std::string_view> edit{"Edit"};
  const std::vector<std::string_view> find_select{"Home", "Editing", "Find & Select"};
  const std::vector<std::string_view> clipboard{"Home", "Clipboard"};
  const std::vector<std::string_view> clear{"Home", "Editing", "Clear"};
  const std::vector<std::string_view> fill{"Home", "Editing", "Fill"};
  const char* copy_doc =
      "{range?, html?: bool} \xE2\x86\x92 {range, text, html?} (html: a styled HTML table, only when requested and "
      "small enough)";
  auto copy = [](Engine& e, const Json& p) { return copy_or_cut(e, p, false); };
  auto cut = [](Engine& e, const Json& p) { return copy_or_cut(e, p, true); };
  auto undo = [](Engine& e, const Json& p) { return step_history(e, p, true); };
  auto redo = [](Engine& e, const Json& p) { return step_history(e, p, false); };
  auto rows_h = [](Engine& e, const Json&) { return select_lines(e, true); };
  auto cols_h = [](Engine& e, const Json&) { return select_lines(e, false); };
  const EnableCheck open = requires_open_workbook;

  const std::vector<Row> table{
      {Opt(),
       "cell.set",
       "Enter Cell",
       {},
       "{cell?: \"B2\", input: \"text, number or =formula\", sheet?, array?: bool}",
       open,
       cell_set,
       true},
      {Opt(),
       "range.setValues",
       "Set Values",
       {},
       "{range?: \"A1\", values: [[...]] (rows of numbers/strings/bools/null; strings starting with = are formulas)}",
       open,
       range_set_values,
       true},
      {"Ctrl+Enter",
       "range.fill",
       "Fill Range With Input",
       {},
       "{range?, input}: enters the same input in every selected cell (relative formulas adjust)",
       open,
       range_fill,
       true},
      {Opt(),
       "selection.set",
       "Select",
       {},
       "{range: \"A1:B2,D4\" | cell, active?: \"A1\", sheet?}",
       open,
       selection_set,
       false},
      {Opt(),
       "selection.move",
       "Move Selection",
       {},
       "{dr, dc, extend?: bool, jump?: bool (Ctrl+arrow), page?: bool}",
       open,
       selection_move,
       false},
      {Opt(),
       "selection.next",
       "Next Cell in Selection",
       {},
       "{forward?: true, byRow?: false} (Enter/Tab inside a selection)",
       open,
       selection_next,
       false},
      {"Cmd+A", "edit.selectAll", "Select All", edit, "{} (current region first, then the whole sheet)", open,
       select_all, false},
      {"Ctrl+Shift+8",
       "selection.currentRegion",
       "Select Current Region",
       {},
       "{}",
       open,
       selection_current_region,
       false},
      {"Shift+Space", "selection.row", "Select Entire Row", {}, "{}", open, rows_h, false},
      {"Ctrl+Space", "selection.column", "Select Entire Column", {}, "{}", open, cols_h, false},
      {"Ctrl+G",
       "edit.goTo",
       "Go To\xE2\x80\xA6",
       find_select,
       "{reference: \"B5\" | \"Sheet2!A1:C3\" | name}",
       open,
       {},
       false},
      {Opt(),
       "edit.goToSpecial",
       "Go To Special\xE2\x80\xA6",
       find_select,
       "{kind: "
       "blanks|constants|formulas|comments|lastCell|currentRegion|visible|conditionalFormats|dataValidation|errors|"
       "numbers|text}",
       open,
       {},
       false},
      {"Cmd+Z", "edit.undo", "Undo", edit, "{steps?: 1}", requires_undo_steps, undo, false},
      {"Cmd+Y", "edit.redo", "Redo", edit, "{steps?: 1}", requires_redo_steps, redo, false},
      {"Cmd+C", "edit.copy", "Copy", clipboard, copy_doc, open, copy, false},
      {"Cmd+X", "edit.cut", "Cut", clipboard, copy_doc, open, cut, false},
      {"Cmd+V", "edit.paste", "Paste", clipboard,
       "{at?: \"C3\", text?: \"tab-separated text from the system clipboard\", html?: \"the clipboard's HTML flavour; "
       "cells the source recorded as numbers (x:num, sdval) stay numbers\"}",
       open, paste, true},
      {"Ctrl+Cmd+V", "edit.pasteSpecial", "Paste Special\xE2\x80\xA6", clipboard,
       "{what: "
       "all|formulas|values|formats|comments|validation|allExceptBorders|columnWidths|formulasAndNumberFormats|"
       "valuesAndNumberFormats|textOnly|numbersOnly|datesOnly|formulasOnly, operation?: "
       "none|add|subtract|multiply|divide, skipBlanks?, transpose?, link?}",
       requires_clipboard, paste_special, true},
      {"Escape", "edit.clearClipboard", "Cancel Copy", {}, "{}", open, clear_clipboard, false},
      {Opt(), "edit.clearAll", "Clear All", clear, "{range?}", open, {}, true},
      {Opt(), "edit.clearFormats", "Clear Formats", clear, "{range?}", open, {}, true},
      {"Delete", "edit.clearContents", "Clear Contents", clear, "{range?}", open, {}, true},
      {Opt(), "edit.clearComments", "Clear Comments and Notes", clear, "{range?}", open, {}, true},
      {Opt(), "edit.clearHyperlinks", "Clear Hyperlinks", clear, "{range?}", open, {}, true},
      {"Cmd+D", "edit.fillDown", "Fill Down", fill, "{range?}", open, {}, true},
      {"Cmd+R", "edit.fillRight", "Fill Right", fill, "{range?}", open, {}, true},
      {Opt(), "edit.fillUp", "Fill Up", fill, "{range?}", open, {}, true},
      {Opt(), "edit.fillLeft", "Fill Left", fill, "{range?}", open, {}, true},
      {Opt(),
       "edit.autoFill",
       "AutoFill",
       {},
       "{source: \"A1:A2\", target: \"A1:A10\", mode?: series|alternate|copy|formats|values}: the fill-handle drag "
       "(alternate = Ctrl+drag: a lone number counts up, any other series copies)",
       open,
       {},
       true},
      {Opt(),
       "edit.fillSeries",
       "Series\xE2\x80\xA6",
       fill,
       "{range?, direction?: columns|rows, type?: linear|growth|date|autofill, step?: 1, stop?, dateUnit?: "
       "day|weekday|month|year}",
       open,
       {},
       true},
      {"Ctrl+E", "edit.flashFill", "Flash Fill", fill, "{range?}", open, {}, true},
      {"Cmd+F",
       "edit.find",
       "Find\xE2\x80\xA6",
       find_select,
       "{what, matchCase?, wholeCell?, lookIn?: formulas|values, byColumns?, all?: bool, within?: sheet|workbook}",
       open,
       {},
       false},
      {"Ctrl+H",
       "edit.replace",
       "Replace\xE2\x80\xA6",
       find_select,
       "{what, with, matchCase?, wholeCell?, all?: true, within?: sheet|workbook}",
       open,
       {},
       true},
      {Opt(),
       "edit.formatPainter",
       "Format Painter",
       clipboard,
       "{sticky?: bool} - first call picks up the selection's formats; with {apply: \"C3:D4\"} pastes them",
       open,
       {},
       true},
      {"F2", "edit.beginEdit", "Edit Cell", {}, "{}", open, begin_edit, false},
  };
  std::vector<CommandSpec> out;
  out.reserve(table.size());
  for (const Row& row : table) {
    CommandHandler handler = row.handler ? row.handler : edit_more_handler(row.id);
    if (!handler) continue;
    out.push_back(CommandSpec{row.shortcut, row.id, row.label, row.menu, row.params, row.check, std::move(handler),
                              true, row.undoable});
  }
  return out;
}

}  // namespace quorvel::engine
