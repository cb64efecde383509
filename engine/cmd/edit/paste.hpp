#pragma once
// Pasting the engine's copied block into a range: once or as a grid of repeats, optionally
// transposed, in one of fourteen modes, with arithmetic, blank skipping or links; a cut block from
// the same workbook is moved and the references to it follow. A paste that takes each cell whole
// (everything, not transposed, no operation, blank skipping or links, no validation on either side)
// writes the target a row at a time from the source rows, the formulas moved by the paste's offset
// and sharing their source's tree.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "engine/engine_error.hpp"
#include "engine/transaction.hpp"
#include "model/formula.hpp"
#include "model/hidden_rows.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

enum class PasteWhat : std::uint8_t {
  all,
  formulas,
  values,
  formats,
  comments,
  validation,
  allExceptBorders,
  columnWidths,
  formulasAndNumberFormats,
  valuesAndNumberFormats,
  textOnly,
  numbersOnly,
  datesOnly,
  formulasOnly,
};

// The mode named exactly by the text ("notes" is "comments"); none for any other text.
std::optional<PasteWhat> paste_what_from_text(std::string_view text);

struct PasteRequest {
  bool same_book = false;
  std::shared_ptr<const model::Workbook> source_workbook;
  bool move_cells = false;
  std::uint64_t source_sheet = 0;
  core::RangeRef source_range;
  std::uint32_t row_tiles = 1;
  std::uint32_t col_tiles = 1;
  bool transpose = false;
  core::CellRef anchor;
  std::uint32_t block_rows = 1;
  std::uint32_t block_cols = 1;
  bool skip_blanks = false;
  std::uint64_t target_sheet = 0;
  std::string source_sheet_name;
  bool link = false;
  PasteWhat what = PasteWhat::all;
  std::string operation = "none";
  // Target rows a filter hides, ascending: nothing is pasted on them.
  std::vector<model::RowRun> filtered_rows;
  // Pasted into another workbook than the one copied from: the formulas' references to that book's
  // sheets, tables and defined names become #REF! (see cut_source_book_names).
  bool leaves_book = false;
};

// The tree with what it names of the source workbook cut: each reference to one of the book's sheets
// by name, structured reference, table name and name the book defines (for formulas of the sheet at
// `sheet`) becomes #REF!, since in another workbook those names are other data. The names that LET
// and LAMBDA bind stay. The same pointer when nothing is cut.
model::SharedExpr cut_source_book_names(const model::SharedExpr& tree, const model::Workbook& source, std::size_t sheet);

// "The paste area doesn't fit on the sheet…": a paste, move or paint whose area would run past the
// last row or column is refused whole rather than cut at the edge.
EngineError paste_off_sheet_error();
// Whether `rows` × `cols` cells from the anchor stay on the sheet (rows and cols at least 1).
bool area_fits_on_sheet(core::CellRef anchor, std::uint64_t rows, std::uint64_t cols);

// Writes the pasted cells into the transaction and selects the pasted area; "no such sheet" when
// the target sheet (or, for a move, the source sheet) is not in the transaction's workbook, and
// `paste_off_sheet_error` when the pasted blocks would run off the sheet (nothing is written). A paste
// of more than ROW_FIT_CHANGED_LIMIT cells asks for full recalculation rather than listing its cells,
// and makes the check that no part of an array changed itself.
EngineStatus paste_into_range(const PasteRequest& request, EditTransaction& tx);

// The source formula as pasted at the target; none without a formula or when its text does not parse.
std::optional<model::Formula> shift_formula_for_paste(const PasteRequest& request, const model::Formula& formula,
                                                      core::CellRef source, core::CellRef target);

}  // namespace quorvel::engine
