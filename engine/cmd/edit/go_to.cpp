// Go To a reference, a defined name or a table, and Go To Special: the cells of a kind in the
// selection or the used range.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/cmd/edit/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/selection_ops.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::edit {

namespace {

// Every cell of the scope is tested one by one, so a larger scope is refused instead of scanned.
constexpr std::uint64_t GO_TO_SPECIAL_SCOPE_LIMIT = 4'000'000;
// The most ranges the resulting selection may hold. The reported count still covers all cells
// found.
constexpr std::size_t GO_TO_SPECIAL_RANGE_LIMIT = 2'000;

// Selects the ranges of the text as `selection.set` with `range` does.
CommandResult select_range_text(Engine& engine, const std::string& text) {
  Json params = Json::object();
  params["range"] = text;
  return selection_set(engine, params);
}

enum class SpecialKind {
  Blanks,
  Constants,
  Formulas,
  Comments,
  Visible,
  ConditionalFormats,
  DataValidation,
  Errors,
  Numbers,
  Text
};

// Names match exactly, case included, and "notes" is a second name for "comments". "currentRegion"
// and "lastCell" are absent because go_to_special answers them before it comes here.
std::optional<SpecialKind> special_kind(std::string_view kind) {
  static constexpr std::pair<std::string_view, SpecialKind> KINDS[] = {
      {"blanks", SpecialKind::Blanks},
      {"constants", SpecialKind::Constants},
      {"formulas", SpecialKind::Formulas},
      {"comments", SpecialKind::Comments},
      {"notes", SpecialKind::Comments},
      {"visible", SpecialKind::Visible},
      {"conditionalFormats", SpecialKind::ConditionalFormats},
      {"dataValidation", SpecialKind::DataValidation},
      {"errors", SpecialKind::Errors},
      {"numbers", SpecialKind::Numbers},
      {"text", SpecialKind::Text}};
  for (const auto& [name, k] : KINDS) {
    if (name == kind) return k;
  }
  return std::nullopt;
}

// The first switch settles the kinds that depend on the stored cell or on the sheet's own lists.
// The four that depend on the value a cell shows break out of it and share one lookup below.
bool special_matches(SpecialKind kind, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  switch (kind) {
    case SpecialKind::Constants: {
      const model::Cell* c = model::get_cell(sheet.cells, row, col);
      // A stored cell may have an empty value, and such a cell is no constant.
      return c != nullptr && !c->formula && !c->value.is_empty();
    }
    case SpecialKind::Formulas: {
      const model::Cell* c = model::get_cell(sheet.cells, row, col);
      return c != nullptr && c->formula;
    }
    case SpecialKind::Comments: return sheet.comments.contains(core::CellRef{row, col});
    case SpecialKind::Visible: {
      // A column without a line record counts as visible.
      const model::LineInfo* c = sheet.cols.lookup(col);
      return !model::row_hidden(sheet, row) && !(c != nullptr && c->hidden);
    }
    case SpecialKind::ConditionalFormats:
      for (const model::CondFormat& cf : sheet.cond_formats) {
        for (const core::RangeRef& r : cf.ranges) {
          if (r.contains(core::CellRef{row, col})) return true;
        }
      }
      return false;
    case SpecialKind::DataValidation:
      for (const model::Validation& v : sheet.validations) {
        for (const core::RangeRef& r : v.ranges) {
          if (r.contains(core::CellRef{row, col})) return true;
        }
      }
      return false;
    case SpecialKind::Blanks:
    case SpecialKind::Errors:
    case SpecialKind::Numbers:
    case SpecialKind::Text: break;
  }
  // Values spilled from an array formula count here, so a cell covered by a spill is not blank and
  // can match as a number, a text or an error.
  const core::Value* v = model::cell_or_spill_value(sheet, row, col);
  switch (kind) {
    case SpecialKind::Blanks: return v == nullptr || v->is_empty();
    case SpecialKind::Errors: return v != nullptr && v->is_error();
    case SpecialKind::Numbers: return v != nullptr && v->is_number();
    case SpecialKind::Text: return v != nullptr && v->is_text();
    default: return false;
  }
}

}  // namespace

// Resolves the text in a fixed order, as an A1 reference, then a defined name, then a table, and
// hands the resulting range text to selection_set.
CommandResult go_to(Engine& engine, const Json& params) {
  ParamReader read(params);
  std::optional<std::string_view> ref = read.text("reference");
  // `range` is consulted only when `reference` is missing altogether, so a `reference` of the
  // wrong type is still reported as an error.
  if (!ref && read.any("reference") == nullptr) ref = read.text("range");
  if (read.error()) return core::Err{*read.error()};
  if (!ref) return core::Err{invalid_params("edit.goTo", "missing `reference`")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  std::string target;
  const std::string text(*ref);
  // The sheet prefix is cut off only for this test; the target keeps it, so the jump can lead to
  // another sheet.
  if (core::parse_a1(split_sheet_prefix(text).rest)) {
    target = text;
  } else if (const model::DefinedName* name = model::find_defined_name(wb.names, text, wb.active_sheet)) {
    target = name->formula;
  } else if (auto loc = model::find_table(wb, text)) {
    const model::Sheet& sheet = *wb.sheets[loc->sheet];
    const model::Table& table = sheet.tables[loc->table];
    const std::uint32_t header = table.header_row ? 1 : 0;
    const std::uint32_t totals = table.totals_row ? 1 : 0;
    core::RangeRef body = table.range;
    // The data rows are selected without header and totals: rows 0 to 9 with both become 1 to 8,
    // so A1:C10 gives A2:C9. Rows are unsigned, so the first comparison must come before the
    // subtraction. A table with no data row left keeps its full range.
    if (!(table.range.end.row < totals || table.range.end.row - totals < table.range.start.row + header)) {
      body.start.row += header;
      body.end.row -= totals;
    }
    target = "'" + sheet.name + "'!" + core::range_ref_to_a1(body);
  } else {
    return core::Err{EngineError::message("Reference isn't valid.")};
  }
  target.erase(std::remove(target.begin(), target.end(), '$'), target.end());
  return select_range_text(engine, target);
}

CommandResult go_to_special(Engine& engine, const Json& params) {
  ParamReader read(params);
  const std::string kind(read.text("kind").value_or("blanks"));
  if (read.error()) return core::Err{*read.error()};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  if (kind == "currentRegion") {
    return selection_current_region(engine, Json::object());
  }
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (kind == "lastCell") {
    // An empty sheet has A1 as its last cell.
    const core::CellRef last = used ? used->end : core::CellRef{0, 0};
    return select_range_text(engine, core::cell_ref_to_a1(last));
  }
  // What is searched: the used range when a single cell is selected, otherwise the box around all
  // selected ranges. The active cell alone remains when the selection is empty, or when one cell
  // is selected on a sheet without a used range.
  core::RangeRef scope = core::RangeRef::single(book->active_cell);
  if (book->selection.size() == 1 && book->selection.front().cell_count() == 1) {
    if (used) scope = *used;
  } else if (!book->selection.empty()) {
    scope = book->selection.front();
    for (const core::RangeRef& r : book->selection) scope = scope.bounding(r);
  }
  if (scope.cell_count() > GO_TO_SPECIAL_SCOPE_LIMIT) {
    return core::Err{invalid_params("edit.goToSpecial", "range too large")};
  }
  const std::optional<SpecialKind> test = special_kind(kind);
  if (!test) return core::Err{invalid_params_owned("edit.goToSpecial", "unknown kind `" + kind + "`")};
  std::vector<core::CellRef> found;
  // Both ends are inclusive and tested after the cell is visited, so the last row and column are
  // searched too.
  for (std::uint32_t row = scope.start.row;; ++row) {
    for (std::uint32_t col = scope.start.col;; ++col) {
      if (special_matches(*test, sheet, row, col)) found.push_back(core::CellRef{row, col});
      if (col == scope.end.col) break;
    }
    if (row == scope.end.row) break;
  }
  if (found.empty()) return core::Err{EngineError::message("No cells were found.")};
  // The scan runs row by row, so this is the leftmost match of the topmost row. It becomes the
  // active cell and must be taken before the reordering below.
  const core::CellRef first = found.front();
  std::vector<core::CellRef> by_column = found;
  // Column order puts vertical neighbours next to each other so that they can be merged: A1, B1,
  // A2 becomes A1, A2, B1 and ends as the two ranges A1:A2 and B1.
  std::sort(by_column.begin(), by_column.end(), [](const core::CellRef& a, const core::CellRef& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  std::vector<core::RangeRef> ranges;
  for (const core::CellRef& c : by_column) {
    if (!ranges.empty()) {
      core::RangeRef& last = ranges.back();
      // Only a cell directly below the last range, in the same column, extends it. Ranges are
      // therefore one column wide and are not joined sideways.
      if (last.start.col == c.col && last.end.col == c.col && last.end.row + 1 == c.row) {
        last.end.row = c.row;
        continue;
      }
    }
    // Checked after the merge, so the last allowed range can still grow; the first cell that would
    // need another range ends the loop.
    if (ranges.size() == GO_TO_SPECIAL_RANGE_LIMIT) break;
    ranges.push_back(core::RangeRef::single(c));
  }
  book->set_selection(Selection{ranges, first, first});
  Json out = Json::object();
  out["count"] = found.size();
  out["selection"] = format_range_list(ranges);
  return out;
}

}  // namespace quorvel::engine::edit
