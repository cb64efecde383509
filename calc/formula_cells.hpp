#pragma once
// The formula cells of a workbook walked in key order on several threads: the lists a full
// recalculation and a graph rebuild start from.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/graph.hpp"
#include "calc/used_extents.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

// The formula cells of the sheets not marked in `bare` (by position), in key order. `size(count)` is
// called once with the number of formula cells; then `place(i, key, formula, tree, shift)` for the
// cell at place i of that order, on up to a thread for every 100,000 cells: `tree` is the formula's
// own tree (no reference count touched) moved by `shift` (a narrow one), or its text parsed (or its
// tree moved) kept in `parsed`, with no shift. A formula that is not registered (its text does not
// parse, or its key cannot be packed) is not placed: its place stays as `size` left it. The answer is
// the number of such places.
template <class Size, class Place>
std::size_t list_formula_cells(const model::Workbook& workbook, const std::vector<std::uint8_t>* bare,
                               std::vector<formula::ExprPtr>& parsed, Size&& size, Place&& place) {
  // The stores are passed in pieces of consecutive bands, straight over their rows: counted, then
  // listed into their places.
  constexpr std::uint32_t PIECE_BANDS = 64;
  struct Piece {
    std::size_t sheet;
    std::uint32_t first_band;  // the bands first_band ... first_band + PIECE_BANDS - 1
    std::size_t count = 0;     // formula cells
    std::size_t at = 0;        // their first place in the lists
    std::size_t unplaced = 0;
    std::vector<formula::ExprPtr> parsed;
  };
  std::vector<Piece> pieces;
  std::uint64_t cells = 0;
  const std::size_t sheet_count = workbook.sheets.size();
  const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& marks = bare != nullptr ? *bare : none;
  for (std::size_t s = next_unmarked(marks, 0, sheet_count); s < sheet_count;
       s = next_unmarked(marks, s + 1, sheet_count)) {
    const model::CellStore& store = workbook.sheets[s]->cells;
    if (store.empty() || store.formula_free()) continue;
    cells += store.len();
    const std::uint32_t first = store.bands().front().first / PIECE_BANDS;
    const std::uint32_t last = store.bands().back().first / PIECE_BANDS;
    for (std::uint32_t p = first; p <= last; ++p) pieces.push_back(Piece{s, p * PIECE_BANDS, 0, 0, 0, {}});
  }
  constexpr std::uint64_t CELLS_PER_THREAD = 100'000;
  const unsigned threads =
      static_cast<unsigned>(std::clamp<std::uint64_t>(cells / CELLS_PER_THREAD, 1, core::usable_processors()));
  const auto each_cell = [&](const Piece& piece, auto&& visit) {
    const model::BandMap& bands = workbook.sheets[piece.sheet]->cells.bands();
    const std::uint64_t end = std::uint64_t(piece.first_band) + PIECE_BANDS;
    for (auto it = bands.lower_bound(piece.first_band); it != bands.end() && it->first < end; ++it) {
      for (std::uint32_t r = 0; r < model::BAND_ROWS; ++r) {
        for (const auto& [col, cell] : it->second->rows[r]) visit(it->first * model::BAND_ROWS + r, col, cell);
      }
    }
  };
  core::run_tasks(threads, pieces.size(), [&](unsigned, std::size_t p) {
    each_cell(pieces[p], [&](std::uint32_t, std::uint32_t, const model::Cell& cell) {
      if (cell.formula) ++pieces[p].count;
    });
  });
  std::size_t formula_count = 0;
  for (Piece& piece : pieces) {
    piece.at = formula_count;
    formula_count += piece.count;
  }
  size(formula_count);
  if (formula_count == 0) return 0;  // a book of values alone is not walked again
  core::run_tasks(threads, pieces.size(), [&](unsigned, std::size_t p) {
    Piece& piece = pieces[p];
    std::size_t at = piece.at;
    each_cell(piece, [&](std::uint32_t row, std::uint32_t col, const model::Cell& cell) {
      if (!cell.formula) return;
      const std::size_t i = at++;
      const CellKey key{piece.sheet, row, col};
      const formula::Expr* tree = cell.formula->tree.get();
      if (pack_cell_key(key) == PACKED_NONE) {
        ++piece.unplaced;
        return;
      }
      // A shift wider than a pass entry holds (none between two cells of the grid) is moved now.
      if (tree == nullptr || !shift_of(*cell.formula).narrow()) {
        formula::ExprPtr own = model::formula_expr(*cell.formula);
        if (!own) {
          ++piece.unplaced;
          return;
        }
        tree = own.get();
        piece.parsed.push_back(std::move(own));
        place(i, key, *cell.formula, tree, TreeShift{});
        return;
      }
      place(i, key, *cell.formula, tree, shift_of(*cell.formula));
    });
  });
  std::size_t unplaced = 0;
  for (Piece& piece : pieces) {
    unplaced += piece.unplaced;
    for (formula::ExprPtr& tree : piece.parsed) parsed.push_back(std::move(tree));
  }
  return unplaced;
}

}  // namespace quorvel::calc
