/*
 * Turns the JSON parameters of the pivot commands into checked values and runs the edit of a
 * single PivotTable. `resolve_pivot` yields a pair of indexes, which `run_pivot_edit` checks again
 * inside the transaction before it runs the caller's step on a copy, stores that copy, rewrites
 * the report and sets the recalculation flags. Parsers that return a `Result` supply the error
 * themselves, while those that return an optional give none for missing and unknown input alike
 * and leave the message to the caller. Nothing is remembered between calls, and a `PivotAddress`
 * holds only until PivotTables or sheets are added, removed or reordered.
 */
#include "engine/cmd/pivot/pivot_params.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/refresh.hpp"
#include "engine/transaction.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

// A non-negative integer written without fraction or exponent.
std::optional<std::uint64_t> pivot_params_whole(const Json& value) {
  // The JSON library keeps signed and unsigned integers apart, so a non-negative number built in
  // code as signed needs the second test. 3 is accepted; -1 and 3.0 give none.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// The view points into the string held by `params`, so it must not outlive or survive a change to
// that object.
std::optional<std::string_view> pivot_params_text(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(std::string(key));
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

}  // namespace

core::Result<PivotAddress, EngineError> resolve_pivot(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  const std::size_t active = wb.active_sheet;
  const Json* given = nullptr;
  if (params.is_object()) {
    const auto it = params.find("pivot");
    // An explicit null counts as not given and falls through to the active cell.
    if (it != params.end() && !it->is_null()) given = &*it;
  }
  if (given != nullptr) {
    // Fixes which PivotTable wins when names repeat across sheets. With sheet 2 active out of
    // four, the order is 2, 0, 1, 3.
    std::vector<std::size_t> order;
    if (active < wb.sheets.size()) order.push_back(active);
    for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
      if (s != active) order.push_back(s);
    }
    // Stays empty for 2.5, -1 or a value that is neither number nor text. Nothing then matches,
    // and the search ends in the error below instead of falling back to the active cell.
    const std::optional<std::uint64_t> id = given->is_number() ? pivot_params_whole(*given) : std::nullopt;
    for (const std::size_t s : order) {
      const auto& pivots = wb.sheets[s]->pivots;
      for (std::size_t p = 0; p < pivots.size(); ++p) {
        const bool match = given->is_string() ? core::equals_ascii_nocase(pivots[p].name, given->get_ref<const std::string&>())
                                              : (id && pivots[p].id == *id);
        if (match) return PivotAddress{s, p};
      }
    }
    const std::string shown = given->is_string() ? given->get<std::string>() : compact_json_text(*given);
    return core::Err{EngineError::invalid("pivot", "no PivotTable `" + shown + "`")};
  }
  // Without `pivot`, only the active sheet is considered. This check also guarantees a non-empty
  // list for the `size() - 1` at the end.
  if (active >= wb.sheets.size() || wb.sheets[active]->pivots.empty()) {
    return core::Err{EngineError::not_available("pivot", "select a cell in a PivotTable (or pass `pivot`)")};
  }
  const auto& pivots = wb.sheets[active]->pivots;
  const core::CellRef at = book->active_cell;
  for (std::size_t p = 0; p < pivots.size(); ++p) {
    const auto& r = pivots[p].last_range;
    // Both corners belong to the range. A PivotTable with no `last_range` can't be hit by the cell
    // but can still be picked as the last one.
    if (r && at.row >= r->start.row && at.row <= r->end.row && at.col >= r->start.col && at.col <= r->end.col) {
      return PivotAddress{active, p};
    }
  }
  return PivotAddress{active, pivots.size() - 1};
}

// Folds the accepted spellings into one plural word, so "Data" and "value" both come back as
// "values" and callers compare against four texts only.
core::Result<std::string, EngineError> parse_pivot_area(std::string_view command, const Json* value) {
  if (value == nullptr || !value->is_string()) {
    return core::Err{EngineError::invalid(std::string(command), "missing `area` (rows|columns|values|filters)")};
  }
  const std::string text = core::ascii_lower(value->get_ref<const std::string&>());
  if (text == "row" || text == "rows") return std::string("rows");
  if (text == "column" || text == "columns" || text == "cols") return std::string("columns");
  if (text == "value" || text == "values" || text == "data") return std::string("values");
  if (text == "filter" || text == "filters") return std::string("filters");
  return core::Err{
      EngineError::invalid(std::string(command), "unknown area `" + text + "` (rows|columns|values|filters)")};
}

std::optional<model::PivotFunc> parse_pivot_func(std::optional<std::string_view> text) {
  using F = model::PivotFunc;
  if (!text || text->empty()) return std::nullopt;
  // The input is lowercased before the comparison, so an entry with a capital letter would never
  // match.
  static constexpr std::pair<std::string_view, F> NAMES[] = {
      {"sum", F::Sum},         {"count", F::Count},           {"counta", F::Count},       {"average", F::Average},
      {"avg", F::Average},     {"mean", F::Average},          {"max", F::Max},            {"min", F::Min},
      {"product", F::Product}, {"countnumbers", F::CountNumbers}, {"countnums", F::CountNumbers},
      {"count numbers", F::CountNumbers}, {"stddev", F::StdDev}, {"stddevp", F::StdDevP}, {"var", F::Var},
      {"varp", F::VarP}};
  const std::string lower = core::ascii_lower(*text);
  for (const auto& [name, func] : NAMES) {
    if (lower == name) return func;
  }
  return std::nullopt;
}

// "none" and "ungroup" return `G::None`, a real request to remove grouping, which callers must
// keep apart from the empty optional.
std::optional<model::DateGroup> parse_date_group(std::optional<std::string_view> text) {
  using G = model::DateGroup;
  if (!text || text->empty()) return std::nullopt;
  const std::string lower = core::ascii_lower(*text);
  if (lower == "none" || lower == "ungroup") return G::None;
  if (lower == "year" || lower == "years") return G::Years;
  if (lower == "quarter" || lower == "quarters") return G::Quarters;
  if (lower == "month" || lower == "months") return G::Months;
  if (lower == "day" || lower == "days") return G::Days;
  return std::nullopt;
}

std::optional<std::uint64_t> position_param(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(std::string(key));
  if (it == params.end() || !it->is_number()) return std::nullopt;
  const std::optional<std::uint64_t> n = pivot_params_whole(*it);
  if (!n) return std::nullopt;
  // Larger numbers are lowered to the cap instead of refused: 5,000,000,000 becomes 4,294,967,295.
  return std::min<std::uint64_t>(*n, 4'294'967'295ULL);
}

// Only a JSON true counts; the text "true" and the number 1 both read as false.
bool replace_param(const Json& params) {
  if (!params.is_object()) return false;
  const auto it = params.find("replace");
  return it != params.end() && it->is_boolean() && it->get<bool>();
}

// Empty text passes as a field, since only a missing or non-text value is an error here.
core::Result<std::string, EngineError> field_param(std::string_view command, const Json& params) {
  const auto text = pivot_params_text(params, "field");
  if (!text) return core::Err{EngineError::invalid(std::string(command), "missing `field`")};
  return std::string(*text);
}

std::vector<Json> field_spec_list(const Json* value) {
  std::vector<Json> out;
  if (value == nullptr) return out;
  if (value->is_string()) {
    out.push_back(*value);
  } else if (value->is_array()) {
    const std::size_t n = std::min<std::size_t>(value->size(), 512);
    // Entries are copied whatever their type, so the caller has to check each one. Entries past
    // the limit are left out without an error.
    out.assign(value->begin(), value->begin() + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

std::string_view pivot_func_key(model::PivotFunc func) {
  // Indexed by the enumerator's value, so the keys must keep the order of `model::PivotFunc` and
  // cover all of it.
  static constexpr std::string_view KEYS[] = {"sum", "count", "average", "max", "min", "product",
                                              "countNumbers", "stdDev", "stdDevP", "var", "varP"};
  return KEYS[static_cast<std::size_t>(func)];
}

std::string_view show_as_key(model::ShowAs show) {
  // The same rule ties these keys to the order of `model::ShowAs`.
  static constexpr std::string_view KEYS[] = {"normal", "percentOfGrandTotal", "percentOfColumnTotal",
                                              "percentOfRowTotal", "runningTotal", "rank"};
  return KEYS[static_cast<std::size_t>(show)];
}

// Only sets flags on the transaction and computes nothing itself.
void recalculate_after_report(EditTransaction& tx) {
  tx.pivot_reports_written = true;
  tx.full_recalc = true;
  tx.written_cells_only = true;
}

CommandResult run_pivot_edit(Engine& engine, const Json& params, PivotAddress address, bool replace,
                             const PivotStep& step) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    if (address.sheet >= w.sheets.size() || address.pivot >= w.sheets[address.sheet]->pivots.size()) {
      return core::Err{EngineError::message("There's no such PivotTable.")};
    }
    // The step works on a copy, so one that fails leaves the stored PivotTable as it was.
    model::PivotTable working = w.sheets[address.sheet]->pivots[address.pivot];
    // Built before the step runs, so the step can read the source's rows. The same cache goes to
    // the refresh below, so the report is written from the data the step saw.
    auto cache = pivot::build_pivot_cache(w, working.source, address.sheet);
    if (!cache.ok()) return core::Err{EngineError::message(cache.error())};
    CommandResult stepped = step(working, *cache);
    if (!stepped.ok()) return stepped;
    model::Sheet* sheet = model::sheet_mut(w, address.sheet);
    if (sheet == nullptr) return core::Err{EngineError::message("no such sheet")};
    // Stored before the refresh, which is given only indexes and so reads the new settings from
    // the workbook.
    sheet->pivots[address.pivot] = std::move(working);
    auto range = pivot::refresh_pivot_table(w, address.sheet, address.pivot, replace, &*cache);
    if (!range.ok()) return core::Err{EngineError::message(range.error())};
    recalculate_after_report(tx);
    // A step that returns something other than an object has its value replaced by an empty one,
    // because "range" can only be added by key to an object.
    Json out = stepped.value().is_object() ? std::move(stepped.value()) : Json::object();
    out["range"] = core::range_ref_to_a1(*range);
    return out;
  });
}

}  // namespace quorvel::engine::pivot_cmd
