// Subtotals: below each run of equal keys a row with a label and SUBTOTAL formulas, the run grouped as
// its detail, and a grand total at the end. The outcome is that of a sequence of commands (per run from
// the bottom: insert a row, enter the label and the formulas, bold the row, group the run; then the
// grand total's row), made in one transaction: one undo step, one log entry, and a step that fails
// leaves the workbook as it was. On a protected sheet, on one with a legacy array block, or where the
// rows would reach the sheet's end, the commands themselves run inside this one, so their own checks
// and messages apply.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/coerce.hpp"
#include "core/typed_input.hpp"
#include "display/outline_levels.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::data {

namespace subtotal_impl {

struct SubtotalFunction {
  std::string_view name;
  int number;
  std::string_view word;
};

constexpr SubtotalFunction SUBTOTAL_FUNCTIONS[] = {
    {"sum", 9, "Total"}, {"count", 3, "Count"}, {"average", 1, "Average"},
    {"max", 4, "Max"},   {"min", 5, "Min"},     {"product", 6, "Product"},
};

struct KeyRun {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::string key;
};

std::string key_text(const core::Value& v) {
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  auto text = core::value_to_text(v);
  return text.ok() ? *text : std::string();
}

std::string rows_text(std::uint32_t first, std::uint32_t last) {
  return std::to_string(first) + ":" + std::to_string(last);
}

std::string cell_text(std::uint32_t row1, std::uint32_t col) { return core::column_letters(col) + std::to_string(row1); }

// A label is entered as text whatever it looks like: "=x Total" is no formula, "1 Total" no number.
std::string label_input(const std::string& label, bool date1904) {
  const bool plain = !label.empty() && label.front() != '=' && label.front() != '\'' &&
                     core::parse_input(label, date1904).value.is_text();
  return plain ? label : "'" + label;
}

std::string formula_text(int number, std::uint32_t col, std::uint32_t first1, std::uint32_t last1) {
  const std::string top = cell_text(first1, col);
  const std::string range = first1 == last1 ? top : top + ":" + cell_text(last1, col);
  return "=SUBTOTAL(" + std::to_string(number) + "," + range + ")";
}

// What the rows are written from: the range, the key column, the function and the total columns.
struct SubtotalLayout {
  std::uint32_t top = 0, left = 0, bottom = 0, right = 0, key_col = 0;
  SubtotalFunction fn;
  std::vector<std::uint32_t> columns;
  bool date1904 = false;
};

// A legacy array formula of two or more cells on the sheet: a total row inserted through one is
// refused by the commands' array check, which the single transaction does not make.
bool holds_array_block(const model::Sheet& sheet) {
  for (const model::CellEntry& e : model::all_cells(sheet.cells)) {
    if (e.cell.formula && e.cell.formula->array && e.cell.formula->array->cell_count() > 1) return true;
  }
  return false;
}

// The command sequence itself, each command run inside this one.
CommandResult subtotal_by_commands(Engine& engine, const std::vector<KeyRun>& runs, const SubtotalLayout& at) {
  const auto step = [&](std::string_view id, Json p) -> CommandResult { return run_command(engine, id, std::move(p)); };
  const std::string word(at.fn.word);
  const std::uint32_t g = at.key_col;
  std::uint64_t n = 0;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const std::uint32_t p1 = it->first + 1, q1 = it->last + 1, row = it->last + 2;
    if (auto done = step("home.insertRows", Json{{"rows", rows_text(row, row)}}); !done.ok()) return done;
    if (auto done = step("cell.set", Json{{"cell", cell_text(row, g)},
                                          {"input", label_input(it->key + " " + word, at.date1904)}});
        !done.ok()) {
      return done;
    }
    for (std::uint32_t c : at.columns) {
      if (auto done = step("cell.set", Json{{"cell", cell_text(row, c)}, {"input", formula_text(at.fn.number, c, p1, q1)}});
          !done.ok()) {
        return done;
      }
    }
    const std::string bold_range = cell_text(row, at.left) + ":" + cell_text(row, at.right);
    if (auto done = step("home.bold", Json{{"range", bold_range}, {"on", true}}); !done.ok()) return done;
    if (auto done = step("data.group", Json{{"rows", rows_text(p1, q1)}}); !done.ok()) return done;
    ++n;
  }
  const std::uint32_t grand = std::uint32_t(at.bottom + n + 2);
  if (auto done = step("home.insertRows", Json{{"rows", rows_text(grand, grand)}}); !done.ok()) return done;
  if (auto done = step("cell.set", Json{{"cell", cell_text(grand, g)}, {"input", label_input("Grand " + word, at.date1904)}});
      !done.ok()) {
    return done;
  }
  for (std::uint32_t c : at.columns) {
    if (auto done = step("cell.set", Json{{"cell", cell_text(grand, c)},
                                          {"input", formula_text(at.fn.number, c, at.top + 2, std::uint32_t(at.bottom + n + 1))}});
        !done.ok()) {
      return done;
    }
  }
  return Json(nullptr);
}

// The same outcome in one transaction: every row goes in first, as the commands insert them, then
// from the bottom each run's label, formulas, bold and grouping are written where the
// commands leave them (a run has as many total rows above it as runs before it). The writes keep the
// commands' order, so new styles take the same ids. Sheet unprotected, and the rows fit.
CommandResult subtotal_in_one_transaction(Engine& engine, const Json& params, const std::vector<KeyRun>& runs,
                                          const SubtotalLayout& at) {
  const std::size_t sheet_index = engine.active_book()->model->active_sheet;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const std::uint64_t n = runs.size();
    const std::uint32_t grand = std::uint32_t(at.bottom + n + 1);  // 0-based, below the last total row
    // Each run's row goes in below it and the grand total's below the range, all in one pass; what
    // stands below the range moves down by all of them.
    std::vector<std::uint32_t> before;
    before.reserve(runs.size() + 1);
    for (const KeyRun& run : runs) before.push_back(run.last + 1);
    before.push_back(at.bottom + 1);
    if (sheet::insertion_loses_data(*tx.workbook.sheets[sheet_index], false, at.bottom + 1, std::uint32_t(n + 1))) {
      return core::Err{EngineError::message(std::string(sheet::DATA_LOSS))};
    }
    if (auto done = sheet::insert_rows_before_each(tx, sheet_index, before); !done.ok()) return core::Err{done.error()};

    const std::string word(at.fn.word);
    const auto bold = [](model::StyleTable& table, std::uint32_t id) {
      return derive_style(table, id, [](model::Style& s) { s.font.bold = true; });
    };
    std::uint64_t above = n;  // total rows above the current run, once it is written
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
      --above;
      const std::uint32_t first = std::uint32_t(it->first + above), last = std::uint32_t(it->last + above);
      const std::uint32_t row = last + 1;
      if (auto done = tx.enter_input(sheet_index, row, at.key_col, label_input(it->key + " " + word, at.date1904));
          !done.ok()) {
        return core::Err{done.error()};
      }
      for (std::uint32_t c : at.columns) {
        if (auto done = tx.enter_input(sheet_index, row, c, formula_text(at.fn.number, c, first + 1, last + 1)); !done.ok()) {
          return core::Err{done.error()};
        }
      }
      const std::vector<core::RangeRef> bold_range{core::RangeRef{{row, at.left}, {row, at.right}}};
      if (auto done = format::restyle_ranges(tx, sheet_index, bold_range, bold); !done.ok()) return core::Err{done.error()};
      auto& lines = model::sheet_mut(tx.workbook, sheet_index)->rows.edit();
      for (std::uint32_t i = first;; ++i) {
        model::LineInfo& line = lines[i];
        line.outline = std::uint8_t(std::min<int>(line.outline + 1, display::MAX_OUTLINE_LEVEL));
        if (i == last) break;
      }
    }
    if (auto done = tx.enter_input(sheet_index, grand, at.key_col, label_input("Grand " + word, at.date1904)); !done.ok()) {
      return core::Err{done.error()};
    }
    for (std::uint32_t c : at.columns) {
      if (auto done = tx.enter_input(sheet_index, grand, c, formula_text(at.fn.number, c, at.top + 2, grand)); !done.ok()) {
        return core::Err{done.error()};
      }
    }
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

}  // namespace subtotal_impl

CommandResult subtotal(Engine& engine, const Json& params) {
  using namespace subtotal_impl;
  auto range = resolve_data_range(engine, params);
  if (!range.ok()) return core::Err{range.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::uint32_t t = range->start.row, l = range->start.col, b = range->end.row, r = range->end.col;
  const std::uint32_t g = read_column_param(find_param(params, "groupBy"), l).value_or(l);
  SubtotalFunction fn = SUBTOTAL_FUNCTIONS[0];
  if (const auto name = get_str_param(params, "function")) {
    for (const SubtotalFunction& f : SUBTOTAL_FUNCTIONS) {
      if (f.name == *name) fn = f;
    }
  }
  std::vector<std::uint32_t> columns;
  if (const Json* given = find_param(params, "columns"); given != nullptr && given->is_array()) {
    for (const Json& element : *given) {
      if (auto c = read_column_param(&element, l)) columns.push_back(*c);
    }
  } else {
    columns.push_back(r);
  }

  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const SubtotalLayout layout{t, l, b, r, g, fn, std::move(columns), book->model->date1904()};
  std::vector<KeyRun> runs;
  for (std::uint32_t i = t + 1; i <= b && i > t; ++i) {
    std::string key = key_text(model::value_at(sheet, i, g));
    if (!runs.empty() && runs.back().key == key) {
      runs.back().last = i;
    } else {
      runs.push_back(KeyRun{i, i, std::move(key)});
    }
  }
  if (runs.empty()) return Json{{"groups", 0}};

  const std::uint64_t n = runs.size();
  const bool fits = std::uint64_t(b) + n + 2 <= model::ROW_LINE_COUNT;
  if (sheet.protection || !fits || holds_array_block(sheet)) {
    if (auto done = subtotal_by_commands(engine, runs, layout); !done.ok()) return done;
  } else {
    if (auto done = subtotal_in_one_transaction(engine, params, runs, layout); !done.ok()) return done;
    engine::sheet::drop_clipboard_of_active_workbook(engine);
  }
  return Json{{"groups", n}};
}

}  // namespace quorvel::engine::data
