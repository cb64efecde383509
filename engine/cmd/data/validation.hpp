#pragma once
// Data-validation rules of a sheet: the test of a typed entry against the rule covering its cell, the
// items of a list rule, and the moves and cuts that keep rules consistent when cells are pasted or a
// rule is replaced. Nothing here changes the workbook it is given.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/validation.hpp"

namespace quorvel::model {
struct Workbook;
struct Sheet;
}

namespace quorvel::engine::data {

inline constexpr std::string_view VALIDATION_DEFAULT_MESSAGE =
    "This value doesn't match the data validation restrictions defined for this cell.";

// A failed check: the rule that refused the entry and the message to show.
struct ValidationViolation {
  model::Validation rule;
  std::string message;
};

// None when the first rule covering the cell accepts the entry (the raw typed text), or none covers it.
std::optional<ValidationViolation> check_cell_validation(const model::Workbook& workbook, std::size_t sheet,
                                                         std::uint32_t row, std::uint32_t col, std::string_view entry);

// The first rule covering the cell, or none: the one check_cell_validation tests an entry against.
const model::Validation* validation_rule_at(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);
// Whether the rule's verdict on an entry is the same in every cell it covers: it tests numbers or text
// lengths against bounds written as plain numbers, which read no cell and no function.
bool validation_verdict_depends_on_entry_only(const model::Validation& rule);
// The entry Circle Invalid Data tests a cell's content by: the edit text of a constant, the value a
// formula cell shows; none for a cell picture, a cell not stored and an empty text.
std::optional<std::string> circle_entry_text(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);
// Whether the cell's content breaks the first rule covering it, tested as Circle Invalid Data tests it.
bool cell_breaks_validation(const model::Workbook& workbook, std::size_t sheet, std::uint32_t row, std::uint32_t col);
// The items of a list rule, in order, duplicates kept: a literal comma list, or the values of a
// reference or name evaluated at the rule's anchor.
std::vector<std::string> validation_list_items(const model::Workbook& workbook, std::size_t sheet,
                                               const model::Validation& rule);

// A rule's formula rewritten for an anchor moved from the source cell to the target; a text the move
// leaves unchanged keeps its spelling exactly.
std::string shift_validation_formula(std::string_view text, std::uint32_t source_row, std::uint32_t source_col,
                                     std::uint32_t target_row, std::uint32_t target_col);

// Takes the cells out of every rule, in list order; rules left without ranges go.
void remove_validation_ranges(model::RunList<model::Validation>& rules, const std::vector<core::RangeRef>& cuts);
void remove_validation_ranges(std::vector<model::Validation>& rules, const std::vector<core::RangeRef>& cuts);

// Whether the number satisfies the operator and bounds; an absent first bound fails every operator.
bool compare_with_bounds(model::CompareOp op, double x, std::optional<double> first, std::optional<double> second);

// Where a rule's formulas are evaluated: the workbook (given or scratch), the sheet, the tested cell and
// the rule's anchor.
struct ValidationContext {
  const model::Workbook* workbook = nullptr;
  std::size_t sheet = 0;
  core::CellRef cell;
  core::CellRef anchor;
};
// A bound read at the tested cell: a number, a boolean, or a text that reads as a number; else none.
std::optional<double> validation_bound(const ValidationContext& context, std::string_view text);
// A custom rule's formula evaluated at the tested cell.
core::Value evaluate_validation_formula(const ValidationContext& context, std::string_view text);

}  // namespace quorvel::engine::data
