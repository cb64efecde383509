// Remove Duplicates, Text to Columns and the Data tab's Flash Fill.

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/cmd/data/shown_key.hpp"
#include "engine/cmd/data/text_to_columns.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store_rows.hpp"
#include "model/column_reads.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::data {

namespace {

// Marks the block changed; a block too large for the list asks for full recalculation instead.
void data_tools_mark_block(EditTransaction& tx, std::size_t sheet, const core::RangeRef& block) {
  if (block.cell_count() > ROW_FIT_CHANGED_LIMIT) {
    tx.full_recalc = true;
    return;
  }
  for (std::uint32_t row = block.start.row;; ++row) {
    for (std::uint32_t col = block.start.col;; ++col) {
      tx.mark_changed(sheet, row, col);
      if (col == block.end.col) break;
    }
    if (row == block.end.row) break;
  }
}

// Long key columns are read in pieces of this many rows side by side (short enough that a piece's
// cells are still in the core's cache when they are keyed); each worker numbers the texts it meets
// below 2^28 and puts its own number above them.
constexpr std::uint32_t DUP_PIECE_ROWS = 4'096;
constexpr unsigned DUP_WORKER_SHIFT = 28;
constexpr std::uint32_t DUP_OWN_MASK = (1u << DUP_WORKER_SHIFT) - 1;
static_assert(core::LIST_WALK_THREADS < (1u << (32 - DUP_WORKER_SHIFT)) - 1, "a worker's number is never UINT32_MAX");

}  // namespace

CommandResult remove_duplicates(Engine& engine, const Json& params) {
  auto range = resolve_data_range(engine, params);
  if (!range.ok()) return core::Err{range.error()};
  OpenWorkbook& book = *engine.active_book();
  const std::size_t sheet_index = book.model->active_sheet;
  const model::Workbook& workbook = *book.model;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  core::RangeRef block = *range;
  // The used range as the book's calculation keeps it for this version of the sheet (found again
  // only for the bands it does not share), rather than a walk over every row.
  const std::optional<core::RangeRef> used =
      book.calc.kept_reads.get().used_range(sheet_index, workbook.sheets[sheet_index]);
  if (used) {
    if (auto both = block.intersection(*used)) block = *both;
  }
  // Rows removed under a spill move its first cell or its shown values, as a sort would.
  if (auto message = spill_cut_by_range(sheet, block)) return core::Err{EngineError::message(std::move(*message))};
  const bool header = get_bool_param(params, "header").value_or(detect_header_row(workbook, sheet, block));
  std::vector<std::uint32_t> key_columns;
  if (const Json* cols = find_param(params, "columns"); cols != nullptr && cols->is_array()) {
    for (const Json& c : *cols) {
      if (auto col = read_column_param(&c, block.start.col)) key_columns.push_back(*col);
    }
  } else {
    for (std::uint32_t c = block.start.col;; ++c) {
      key_columns.push_back(c);
      if (c == block.end.col) break;
    }
  }
  const std::uint32_t start = block.start.row + (header ? 1 : 0);
  const std::uint32_t r1 = block.end.row;
  const std::uint64_t data_rows = start > r1 ? 0 : std::uint64_t(r1) - start + 1;

  // The first row of each key stays; its key is the texts its key cells show, lower-cased.
  std::vector<std::uint32_t> kept;
  std::uint64_t removed = 0;
  std::optional<bool> plain_rows;  // whether the body's rows move whole, when the key walk saw them all
  std::optional<std::uint64_t> body_cells;  // and then how many cells the body's rows hold
  if (data_rows > 0) {
    // Cells outside the used range show nothing: a key column there adds the same text to every key
    // and is left out, and a row outside it has the empty key.
    std::vector<std::uint32_t> read_columns;
    for (std::uint32_t col : key_columns) {
      if (used && col >= used->start.col && col <= used->end.col) read_columns.push_back(col);
    }
    // Each key column's shown texts, lower-cased, numbered: rows are duplicates when their numbers
    // agree in every key column. A long column is read in pieces side by side (the walk waits on
    // memory, row by row), each worker numbering the texts it meets; the numbers are made one set after.
    const std::size_t rows_n = static_cast<std::size_t>(data_rows);
    std::vector<std::vector<std::uint32_t>> text_ids(read_columns.size());
    std::vector<std::uint32_t> column_ids(read_columns.size(), 0);  // how many numbers each column has
    // Each column's worker numbers -> its own (renumbers[column][worker][number]), and its number for
    // the rows outside the used range; the rows take them piece by piece as their keys are compared.
    std::vector<std::vector<std::vector<std::uint32_t>>> renumbers(read_columns.size());
    std::vector<std::uint32_t> empty_ids(read_columns.size(), 0);
    const std::uint32_t from = used ? std::max(start, used->start.row) : 1;
    const std::uint32_t to = used ? std::min(r1, used->end.row) : 0;
    const std::size_t pieces = from <= to ? (std::size_t(to - from) + DUP_PIECE_ROWS) / DUP_PIECE_ROWS : 0;
    const unsigned threads = core::row_piece_threads(pieces, core::LIST_WALK_THREADS);
    std::vector<std::uint8_t> piece_plain(pieces, 1);
    std::vector<std::uint64_t> piece_cells(pieces, 0);  // the cells the first key column's walk met
    for (std::size_t k = 0; k < read_columns.size(); ++k) {
      const std::uint32_t col = read_columns[k];
      std::vector<std::uint32_t>& ids = text_ids[k];
      ids.assign(rows_n, UINT32_MAX);
      struct Worker {
        ShownKeyTable<std::uint32_t> memo;
        std::unordered_map<std::string, std::uint32_t> number_of;
        std::vector<const std::string*> texts;  // by the worker's number
        std::uint32_t id_of(std::uint32_t worker, std::string text) {
          const auto [it, added] = number_of.emplace(std::move(text), static_cast<std::uint32_t>(texts.size()));
          if (added) texts.push_back(&it->first);
          return it->second | (worker << DUP_WORKER_SHIFT);
        }
      };
      std::vector<Worker> workers(threads);
      core::run_tasks(threads, pieces, [&](unsigned worker, std::size_t piece) {
        Worker& w = workers[worker];
        const std::uint32_t lo = from + static_cast<std::uint32_t>(piece * DUP_PIECE_ROWS);
        const std::uint32_t hi = static_cast<std::uint32_t>(std::min<std::uint64_t>(to, std::uint64_t(lo) + DUP_PIECE_ROWS - 1));
        const auto shown = [&](std::uint32_t row) {
          return w.id_of(worker, core::fold_case(display::cell_display_text(workbook, sheet, row, col)));
        };
        // The first key column's walk also tells whether the rows can move whole: it meets every
        // row of the body that holds cells (they all lie in the used range).
        bool plain = true;
        std::uint64_t met = 0;
        model::for_each_column_row(sheet.cells, col, lo, hi, [&](std::uint32_t row, const model::RowCells& cells, const model::Cell* stored) {
          if (k == 0) {
            if (plain) plain = model::row_is_plain_within(cells, block.start.col, block.end.col);
            met += cells.size();
          }
          std::uint32_t& id = ids[row - start];
          // A typed text or number shows the text its style and value make: each pair is formatted
          // and folded once, as the walk has the cell at hand.
          const std::optional<ShownKey> key = stored != nullptr ? shown_key_of(*stored) : std::nullopt;
          if (!key) {
            id = shown(row);
          } else if (const std::uint32_t* known = w.memo.find(*key)) {
            id = *known;
          } else {
            id = shown(row);
            w.memo.add(*key, id);
          }
        });
        if (!plain) piece_plain[piece] = 0;
        if (k == 0) piece_cells[piece] = met;
        // A row without cells shows a spilled value, or an empty cell in its line's style (a number
        // the walk gave has its worker's number above 2^28 and is never UINT32_MAX).
        for (std::uint32_t row = lo;; ++row) {
          if (ids[row - start] == UINT32_MAX) ids[row - start] = shown(row);
          if (row == hi) break;
        }
      });
      // One set of numbers for the whole column; the rows outside the used range show nothing.
      std::unordered_map<std::string_view, std::uint32_t> column_number;
      const auto number_of_text = [&](std::string_view text) {
        return column_number.emplace(text, static_cast<std::uint32_t>(column_number.size())).first->second;
      };
      empty_ids[k] = number_of_text(std::string_view());
      renumbers[k].resize(threads);
      for (unsigned w = 0; w < threads; ++w) {
        for (const std::string* text : workers[w].texts) renumbers[k][w].push_back(number_of_text(*text));
      }
      column_ids[k] = static_cast<std::uint32_t>(column_number.size());
    }
    if (!read_columns.empty()) {
      plain_rows = std::find(piece_plain.begin(), piece_plain.end(), std::uint8_t(0)) == piece_plain.end();
      body_cells = std::accumulate(piece_cells.begin(), piece_cells.end(), std::uint64_t(0));
    }
    // The first row of each key in each piece, found side by side; then, piece after piece in order,
    // the ones whose key no earlier piece had are kept.
    const std::size_t key_pieces = (rows_n + DUP_PIECE_ROWS - 1) / DUP_PIECE_ROWS;
    const unsigned key_threads = core::row_piece_threads(key_pieces, core::LIST_WALK_THREADS);
    std::vector<std::vector<std::uint32_t>> piece_firsts(key_pieces);  // offsets from `start`, ascending
    const auto renumber_piece = [&](std::size_t piece) {
      const std::size_t hi = std::min(rows_n, (piece + 1) * DUP_PIECE_ROWS);
      for (std::size_t k = 0; k < text_ids.size(); ++k) {
        const std::vector<std::vector<std::uint32_t>>& renumber = renumbers[k];
        for (std::size_t i = piece * DUP_PIECE_ROWS; i < hi; ++i) {
          std::uint32_t& id = text_ids[k][i];
          id = id == UINT32_MAX ? empty_ids[k] : renumber[id >> DUP_WORKER_SHIFT][id & DUP_OWN_MASK];
        }
      }
    };
    const auto key_of = [&](std::size_t i, std::string& key) {
      key.clear();
      for (const std::vector<std::uint32_t>& ids : text_ids) key.append(reinterpret_cast<const char*>(&ids[i]), sizeof ids[i]);
    };
    if (read_columns.size() == 1) {
      // One key column: its numbers are dense, so a piece marks the ones it met.
      std::vector<std::vector<std::uint32_t>> met_in(key_threads);
      core::run_tasks(key_threads, key_pieces, [&](unsigned worker, std::size_t piece) {
        std::vector<std::uint32_t>& met = met_in[worker];
        if (met.empty()) met.assign(column_ids[0], UINT32_MAX);
        renumber_piece(piece);
        const std::uint32_t mark = static_cast<std::uint32_t>(piece);
        const std::size_t hi = std::min(rows_n, (piece + 1) * DUP_PIECE_ROWS);
        for (std::size_t i = piece * DUP_PIECE_ROWS; i < hi; ++i) {
          const std::uint32_t id = text_ids[0][i];
          if (met[id] == mark) continue;
          met[id] = mark;
          piece_firsts[piece].push_back(static_cast<std::uint32_t>(i));
        }
      });
      std::vector<bool> seen_id(column_ids[0], false);
      for (const std::vector<std::uint32_t>& firsts : piece_firsts) {
        for (const std::uint32_t i : firsts) {
          if (seen_id[text_ids[0][i]]) continue;
          seen_id[text_ids[0][i]] = true;
          kept.push_back(start + i);
        }
      }
    } else {
      core::run_tasks(key_threads, key_pieces, [&](unsigned, std::size_t piece) {
        renumber_piece(piece);
        std::unordered_set<std::string> met;
        std::string key;
        const std::size_t hi = std::min(rows_n, (piece + 1) * DUP_PIECE_ROWS);
        for (std::size_t i = piece * DUP_PIECE_ROWS; i < hi; ++i) {
          key_of(i, key);
          if (met.insert(key).second) piece_firsts[piece].push_back(static_cast<std::uint32_t>(i));
        }
      });
      std::unordered_set<std::string> seen;
      std::string key;
      for (const std::vector<std::uint32_t>& firsts : piece_firsts) {
        for (const std::uint32_t i : firsts) {
          key_of(i, key);
          if (seen.insert(key).second) kept.push_back(start + i);
        }
      }
    }
    removed = data_rows - kept.size();
  }
  const Json result = Json{{"removed", removed}, {"remaining", data_rows - removed}};
  if (removed == 0) return result;

  const core::RangeRef body{{start, block.start.col}, {r1, block.end.col}};
  // Rows that hold no formula and no cell outside the block move as whole rows, their cells untouched.
  const bool whole_rows = plain_rows ? *plain_rows : rows_move_whole(sheet.cells, body);
  std::vector<std::pair<core::CellRef, model::SharedCellPicture>> pictures;
  for (std::uint32_t k = 0; k < kept.size(); ++k) {
    for (std::uint32_t col = block.start.col;; ++col) {
      if (const model::SharedCellPicture* p = sheet.cell_pictures.lookup(core::CellRef{kept[k], col})) {
        pictures.emplace_back(core::CellRef{start + k, col}, *p);
      }
      if (col == block.end.col) break;
    }
  }
  const bool refilter = sheet.autofilter && !sheet.autofilter->criteria.empty() && sheet.autofilter->range.overlaps(body);
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    model::Sheet& out = **s;
    std::vector<core::CellRef> gone;
    for (const auto& [at, picture] : out.cell_pictures) {
      if (body.contains(at)) gone.push_back(at);
    }
    for (const core::CellRef& at : gone) out.cell_pictures.erase(at);
    // The kept rows move up as whole rows, in order; the rows of the duplicates go.
    if (whole_rows) model::keep_rows(out.cells, start, r1, kept, plain_rows ? body_cells : std::nullopt);
    std::vector<model::PlacedCell> old = whole_rows ? std::vector<model::PlacedCell>() : model::take_cells_in_range(out.cells, body);
    // Old row -> new row for the kept rows; the others are dropped.
    std::vector<std::uint32_t> target(static_cast<std::size_t>(data_rows), UINT32_MAX);
    for (std::uint32_t k = 0; k < kept.size(); ++k) target[kept[k] - start] = start + k;
    // The taken cells come by row, then column, and kept rows keep their order: each new row is put
    // at once.
    std::vector<model::RowCells::Slot> row_slots;
    std::uint32_t row_slots_at = 0;
    for (model::PlacedCell& p : old) {
      const std::uint32_t to = target[p.row - start];
      if (to == UINT32_MAX) continue;
      if (p.cell.formula && to != p.row) {
        // Kept formulas follow their row, as sorted ones do.
        if (std::optional<model::Formula> moved = model::formula_moved(*p.cell.formula, std::int64_t(to) - p.row, 0)) {
          p.cell.formula = model::share_formula(std::move(*moved));
        }
      }
      if (!row_slots.empty() && row_slots_at != to) model::store_set_row_cells(out.cells, row_slots_at, row_slots);
      row_slots_at = to;
      row_slots.emplace_back(p.col, std::move(p.cell));
    }
    if (!row_slots.empty()) model::store_set_row_cells(out.cells, row_slots_at, row_slots);
    for (const auto& [at, picture] : pictures) model::put_cell_picture(out, at.row, at.col, picture);
    data_tools_mark_block(tx, sheet_index, body);
    // The filter over the list hides again the rows that fail it, now that rows have moved up.
    if (refilter) apply_autofilter(tx.workbook, sheet_index);
    if (tx.full_recalc || refilter) recalculate_all_formulas(tx);  // the kept cells only moved
    return result;
  });
}

std::vector<std::string> split_delimited_text(std::string_view text, const std::vector<char32_t>& delimiters,
                                              bool merge, char32_t qualifier) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false, just_broken = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::decode_utf8(text, pos);
    if (c == qualifier) {
      if (!quoted) {
        quoted = true;
        continue;
      }
      std::size_t next = pos;
      if (next < text.size() && core::decode_utf8(text, next) == qualifier) {
        core::append_utf8(field, qualifier);
        pos = next;
        just_broken = false;
        continue;
      }
      quoted = false;
      continue;
    }
    if (!quoted && std::find(delimiters.begin(), delimiters.end(), c) != delimiters.end()) {
      if (merge && just_broken) continue;
      fields.push_back(std::move(field));
      field.clear();
      just_broken = true;
      continue;
    }
    core::append_utf8(field, c);
    just_broken = false;
  }
  fields.push_back(std::move(field));
  return fields;
}

CommandResult text_to_columns(Engine& engine, const Json& params) {
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  auto sheet_arg = resolve_sheet_arg(engine, params);
  if (!sheet_arg.ok()) return core::Err{sheet_arg.error()};
  const std::size_t sheet_index = *sheet_arg;
  const OpenWorkbook& book = *engine.active_book();
  const core::RangeRef range = ranges->empty() ? core::RangeRef::single(book.active_cell) : ranges->front();

  const auto first_char = [](std::string_view s) {
    std::size_t pos = 0;
    return core::decode_utf8(s, pos);
  };
  std::vector<char32_t> delimiters;
  if (const Json* d = find_param(params, "delimiters"); d != nullptr && d->is_array()) {
    for (const Json& e : *d) {
      if (e.is_string() && !e.get_ref<const std::string&>().empty()) delimiters.push_back(first_char(e.get_ref<const std::string&>()));
    }
  } else {
    delimiters.push_back(U'\t');
  }
  if (const std::optional<std::string_view> other = get_str_param(params, "other"); other && !other->empty()) {
    delimiters.push_back(first_char(*other));
  }
  std::optional<std::vector<std::size_t>> widths;
  if (const Json* w = find_param(params, "fixedWidths"); w != nullptr && w->is_array()) {
    widths.emplace();
    for (const Json& e : *w) {
      if (e.is_number_unsigned() || (e.is_number_integer() && e.get<std::int64_t>() >= 0)) {
        widths->push_back(static_cast<std::size_t>(e.get<std::uint64_t>()));
      }
    }
  }
  const bool merge = get_bool_param(params, "treatConsecutive").value_or(false);
  char32_t qualifier = U'"';
  if (const std::optional<std::string_view> q = get_str_param(params, "textQualifier"); q && !q->empty()) {
    qualifier = first_char(*q);
  }
  auto destination = resolve_cell_arg(engine, params, "destination", sheet_index);
  if (!destination.ok()) return core::Err{destination.error()};
  const core::CellRef dest = destination->value_or(range.start);

  const model::Sheet& sheet = *book.model->sheets[sheet_index];
  std::vector<std::vector<std::string>> rows;
  for (std::uint32_t r = range.start.row;; ++r) {
    const core::Value v = model::value_at(sheet, r, range.start.col);
    std::string text;
    if (v.is_error()) {
      text = std::string(core::error_literal(v.as_error()));
    } else if (auto t = core::value_to_text(v); t.ok()) {
      text = std::move(*t);
    }
    if (widths) {
      std::vector<char32_t> chars;
      for (std::size_t pos = 0; pos < text.size();) chars.push_back(core::decode_utf8(text, pos));
      std::vector<std::size_t> breaks{0};
      for (std::size_t p : *widths) {
        if (p < chars.size()) breaks.push_back(p);
      }
      breaks.push_back(chars.size());
      rows.push_back(slice_fixed_width_fields(chars, breaks));
    } else {
      rows.push_back(split_delimited_text(text, delimiters, merge, qualifier));
    }
    if (r == range.end.row) break;
  }

  // Over a filtered list the rows the filter shows are split; the hidden ones, and the rows of the
  // destination a filter hides, keep their cells.
  std::vector<bool> skipped(rows.size(), false);
  for (const model::RowRun& run : model::filtered_out_row_runs(sheet, range)) {
    for (std::uint64_t row = run.first; row <= run.last; ++row) skipped[row - range.start.row] = true;
  }
  if (dest.row != range.start.row) {
    const std::uint32_t last = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(dest.row) + rows.size() - 1, core::MAX_ROW));
    for (const model::RowRun& run : model::filtered_out_row_runs(sheet, core::RangeRef{dest, {last, dest.col}})) {
      for (std::uint64_t row = run.first; row <= run.last; ++row) skipped[row - dest.row] = true;
    }
  }
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto s = sheet_mut_or_error(tx.workbook, sheet_index); !s.ok()) return core::Err{s.error()};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (skipped[i]) continue;
      for (std::size_t j = 0; j < rows[i].size(); ++j) {
        const std::uint64_t row = std::uint64_t(dest.row) + i, col = std::uint64_t(dest.col) + j;
        if (row > core::MAX_ROW || col > core::MAX_COL) continue;
        const auto r = static_cast<std::uint32_t>(row), c = static_cast<std::uint32_t>(col);
        if (tx.enter_input(sheet_index, r, c, rows[i][j]).ok()) continue;
        // A field that typing refuses (a formula that does not parse) is kept as its text.
        model::Sheet* out = model::sheet_mut(tx.workbook, sheet_index);
        model::set_cell_value(*out, r, c, core::text_value(rows[i][j]));
        tx.mark_changed(sheet_index, r, c);
      }
    }
    return Json(nullptr);
  });
}

CommandResult flash_fill(Engine& engine, const Json& params) { return run_command(engine, "edit.flashFill", params); }

}  // namespace quorvel::engine::data
