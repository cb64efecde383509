#pragma once
// Searching cells for a text: the find options, the text a cell is searched by, the comparison with
// case, whole-cell and wildcard rules, the wildcard language ("*", "?", "~" escapes) that filters and
// criteria share, and the case-insensitive replacement.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct FindOptions {
  std::string what;
  std::string with;  // replacement text
  bool match_case = false;
  bool whole_cell = false;
  bool look_in_values = false;  // else formulas
  bool by_columns = false;
  bool all = false;
  bool within_workbook = false;  // else the active sheet
};

// Reads the options of `edit.find` (replace: false) or `edit.replace` (replace: true): "missing
// `what`" when `what` is missing or empty, the parameter's own refusal when a key has the wrong type
// or an unknown value.
core::Result<FindOptions, EngineError> read_find_options(const Json& params, bool replace);

struct FindMatch {
  std::size_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string text;  // the cell's text as searched, not lower-cased
};

// Whole-text match of the text against the pattern; characters compared exactly.
bool match_wildcard_pattern(std::string_view text, std::string_view pattern);

// The search text compiled once for many cells.
class FindPattern {
 public:
  FindPattern(std::string_view what, bool match_case, bool whole_cell);
  bool matches(std::string_view text) const;

 private:
  std::string what_;      // lower-cased unless matching case
  std::string wildcard_;  // the pattern used when what_ holds "*" or "?"
  bool match_case_;
  bool whole_cell_;
  bool wildcard_on_;
};

bool find_text_matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell);

// Every occurrence of `what` (ignoring case) replaced by `with`; the untouched parts keep their case.
std::string replace_ignoring_case(std::string_view text, std::string_view what, std::string_view with);
// Every occurrence compared exactly, left to right, not overlapping.
std::string replace_exact(std::string_view text, std::string_view what, std::string_view with);

// The text `edit.find` searches a cell by: its formula in formulas mode, else what it shows.
std::string find_text_of_cell(const model::Workbook& workbook, const model::Sheet& sheet, const model::Cell& cell,
                              std::uint32_t row, std::uint32_t col, bool look_in_values);

// The match at a stored cell, or none.
std::optional<FindMatch> match_cell_for_find(const model::Workbook& workbook, std::size_t sheet_index,
                                             const model::Cell& cell, std::uint32_t row, std::uint32_t col,
                                             const FindOptions& options, const FindPattern& pattern);

// The matching stored cells of one sheet, one at a time, in storage order (rows, then columns).
class FindWalker {
 public:
  FindWalker(const model::Workbook& workbook, std::size_t sheet_index, const FindOptions& options);
  std::optional<FindMatch> next();

 private:
  const model::Workbook& workbook_;
  std::size_t sheet_index_;
  const FindOptions& options_;
  FindPattern pattern_;
  std::optional<model::CellRangeIterator> it_;
};

// One object per match: {cell, sheet (the sheet's name, null when out of range), value}.
Json find_results_to_json(const model::Workbook& workbook, const std::vector<FindMatch>& matches);

}  // namespace quorvel::engine
