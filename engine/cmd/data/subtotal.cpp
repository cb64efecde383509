// Subtotals: below each run of equal keys a row with a label and SUBTOTAL formulas, the run grouped as
// its detail, and a grand total at the end. Every change is another command run inside this one, so the
// whole is one undo step and one log entry, and a step that fails leaves the workbook as it was.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/coerce.hpp"
#include "core/typed_input.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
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
  const bool date1904 = book->model->date1904();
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

  const auto step = [&](std::string_view id, Json p) -> CommandResult { return run_command(engine, id, std::move(p)); };
  const std::string word(fn.word);
  std::uint64_t n = 0;
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const std::uint32_t p1 = it->first + 1, q1 = it->last + 1, row = it->last + 2;
    if (auto done = step("home.insertRows", Json{{"rows", rows_text(row, row)}}); !done.ok()) return done;
    if (auto done = step("cell.set", Json{{"cell", cell_text(row, g)},
                                          {"input", label_input(it->key + " " + word, date1904)}});
        !done.ok()) {
      return done;
    }
    for (std::uint32_t c : columns) {
      if (auto done = step("cell.set", Json{{"cell", cell_text(row, c)}, {"input", formula_text(fn.number, c, p1, q1)}});
          !done.ok()) {
        return done;
      }
    }
    const std::string bold_range = cell_text(row, l) + ":" + cell_text(row, r);
    if (auto done = step("home.bold", Json{{"range", bold_range}, {"on", true}}); !done.ok()) return done;
    if (auto done = step("data.group", Json{{"rows", rows_text(p1, q1)}}); !done.ok()) return done;
    ++n;
  }
  const std::uint32_t grand = std::uint32_t(b + n + 2);
  if (auto done = step("home.insertRows", Json{{"rows", rows_text(grand, grand)}}); !done.ok()) return done;
  if (auto done = step("cell.set", Json{{"cell", cell_text(grand, g)}, {"input", label_input("Grand " + word, date1904)}});
      !done.ok()) {
    return done;
  }
  for (std::uint32_t c : columns) {
    if (auto done = step("cell.set", Json{{"cell", cell_text(grand, c)},
                                          {"input", formula_text(fn.number, c, t + 2, std::uint32_t(b + n + 1))}});
        !done.ok()) {
      return done;
    }
  }
  return Json{{"groups", n}};
}

}  // namespace quorvel::engine::data
