#pragma once
// Which changed cells of a range can change a formula that reads it. A formula that is nothing but
// VLOOKUP or HLOOKUP of one cell (or a constant) in a plain rectangle reads, of that rectangle, only
// its first column (row) and the one row (column) where the key is found; one that is nothing but
// SUMIFS, AVERAGEIFS, MAXIFS or MINIFS reads, of its value range, only the cells whose criteria cells
// match. A change anywhere else leaves the value as it is, so a recalculation need not recompute it.
// When a key, a criterion or a criteria range changes as well, the formula is reached through them.
//
// Keys and criteria are read from the workbook's current values, which a recalculation reads for
// every cell it does not recompute. Used by one closure at a time, each instance on one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "calc/cell_key.hpp"
#include "calc/context.hpp"
#include "core/value.hpp"

namespace quorvel::model {
struct Workbook;
struct Sheet;
struct Band;
struct Cell;
struct Formula;
}  // namespace quorvel::model

namespace quorvel::functions {
class ExactIndex;
}  // namespace quorvel::functions

namespace quorvel::calc {

// A cell with fewer formula cells naming it than this is not worth asking about.
inline constexpr std::size_t LOOKUP_REACH_MIN_DEPENDENTS = 32;

class LookupReach {
 public:
  explicit LookupReach(const model::Workbook& workbook);
  ~LookupReach();
  LookupReach(const LookupReach&) = delete;
  LookupReach& operator=(const LookupReach&) = delete;

  // Whether a change of the value of `changed` may change the value of the formula cell `formula`,
  // one of the cells that name it: false only when certainly not.
  bool reaches(const CellKey& changed, const CellKey& formula);
  // Whether the formula cell is of a kind `reaches` can tell apart (else it always answers true).
  bool qualifies(const CellKey& formula);
  // Asks the memory for the formula cell's row, a few questions ahead of asking about it.
  void prefetch(const CellKey& formula);

  // What a change of a cell of column `col` in the rows top..bottom does to the formula cell
  // `formula`, whose ranges cover them: a lookup down a table holding those cells outside its first
  // column takes its value from one row of the column at most, as its key and the first column now
  // tell. Anything else, or anything `reaches` would answer for every row alike, varies.
  struct ColumnReach {
    enum class Kind : std::uint8_t { Varies, Never, Row };
    Kind kind = Kind::Varies;
    std::uint32_t row = 0;              // Row: the one row whose change reaches the formula
    std::optional<core::CellRef> key;   // the key's cell, none for a constant key
    core::RangeRef keys;                // the table's first column, read to find the row
  };
  ColumnReach column_reach(const CellKey& formula, std::uint64_t sheet, std::uint32_t col, std::uint32_t top,
                           std::uint32_t bottom);

 private:
  // A constant, or the one cell it is read from.
  struct Operand {
    const formula::FormulaRef* ref = nullptr;
    Value constant;
  };
  // What a qualifying formula's tree is made of.
  struct Shape {
    bool lookup = true;      // else a conditional aggregate
    bool by_columns = true;  // VLOOKUP: keys down the first column
    bool approximate = true;
    const formula::FormulaRef* table = nullptr;  // the lookup's table, the aggregate's value range
    std::optional<core::RangeRef> fixed_table;   // its cells when none of its corners moves
    Operand key;                                 // the lookup's key
    std::vector<std::pair<const formula::FormulaRef*, Operand>> criteria;  // the aggregate's pairs
  };
  // Stored cells of one sheet by position, the band of the last one kept: the formulas of a closure
  // come in key order, their keys mostly in the same rows.
  struct CellReader {
    const model::Sheet* sheet = nullptr;
    const model::Band* band = nullptr;
    std::uint32_t band_index = 0;
    bool found = false;
    void aim(const model::Sheet& s);  // keeps the band while the sheet stays the same
    const model::Cell* at(std::uint32_t row, std::uint32_t col);
    Value value_at(std::uint32_t row, std::uint32_t col);  // as model::value_at gives it
  };
  // The first column (row) of one table as it reads now, with its exact-match index.
  struct KeyLine {
    std::uint64_t sheet = 0;
    core::RangeRef table;
    bool by_columns = true;
    std::vector<Value> values;
    std::unique_ptr<functions::ExactIndex> index;
  };
  const Shape* shape_of(const Expr* tree);
  // The shape of the formula cell's tree and that tree's shift; null when it does not qualify.
  const Shape* shape_at(const CellKey& formula, const model::Sheet& sheet, TreeShift& shift);
  static std::optional<Shape> shape_of_tree(const Expr* tree);
  const Expr* parsed_tree(const model::Formula& formula);
  bool lookup_reaches(const Shape& shape, const core::CellRef& at, const CellKey& formula, const TreeShift& shift,
                      const core::RangeRef& table, const model::Sheet& sheet);
  bool aggregate_reaches(const Shape& shape, const core::CellRef& at, const TreeShift& shift,
                         const core::RangeRef& values, const model::Sheet& sheet);
  // The operand's value now; none when its cell lies off the grid.
  std::optional<Value> operand_value(const Operand& operand, const TreeShift& shift, const model::Sheet& sheet);
  KeyLine& key_line(std::uint64_t sheet, const core::RangeRef& table, bool by_columns);

  const model::Workbook& workbook_;
  std::unordered_map<const Expr*, std::optional<Shape>> shapes_;
  std::unordered_map<const model::Formula*, ExprPtr> parsed_;  // trees of formulas kept as text
  const Expr* last_tree_ = nullptr;
  const Shape* last_shape_ = nullptr;
  std::vector<std::unique_ptr<KeyLine>> lines_;
  KeyLine* last_line_ = nullptr;
  CellReader formulas_;
  CellReader keys_;
  CellReader ahead_;
  std::int64_t key_col_hint_ = -1;  // the column of the last key read in its formula's row
};

}  // namespace quorvel::calc
