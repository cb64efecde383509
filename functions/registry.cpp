// The function registry and the call dispatcher with its element-wise application over arrays.

#include "functions/registry.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/text.hpp"

namespace quorvel::functions {

namespace {

// The first cell of an array, descending into arrays held in first cells; Empty for an empty array.
Value first_scalar(const Value& value) {
  // Descends by pointer, so only the cell finally reached is copied: an array whose first cell is
  // an array starting with 7 gives 7. An empty array at any depth ends the walk.
  const Value* v = &value;
  while (v->is_array()) {
    const core::Array& a = v->as_array();
    if (a.data.empty()) return Value();
    v = &a.data.front();
  }
  return *v;
}

// The handle keeps the source cells within reach while the matching slot of the copied argument
// list is overwritten for each element.
struct LiftedArg {
  std::size_t position;
  core::SharedArray array;
};

}  // namespace

const FunctionEntry* FunctionRegistry::find(std::string_view name) const {
  auto it = index.find(name);
  return it == index.end() ? nullptr : &entries[it->second];
}

FunctionRegistry join_function_tables(std::vector<std::vector<FunctionEntry>> tables) {
  FunctionRegistry registry;
  std::size_t total = 0;
  for (const auto& table : tables) total += table.size();
  registry.entries.reserve(total);
  for (auto& table : tables) {
    registry.entries.insert(registry.entries.end(), table.begin(), table.end());
  }
  registry.index.reserve(total);
  // The index holds views, so the characters of each name must outlive it. If records 3 and 40
  // share a name, lookups reach record 3, while record 40 still appears in entries and so in
  // all_functions().
  for (std::size_t i = 0; i < registry.entries.size(); ++i) {
    registry.index.emplace(registry.entries[i].name, i);  // keeps an existing entry
  }
  return registry;
}

const FunctionRegistry& build_function_registry() {
  // A function-local static is initialised exactly once, concurrent first callers waiting for it.
  static const FunctionRegistry registry = [] {
    std::vector<std::vector<FunctionEntry>> tables;
    tables.reserve(11);
    // The order of these calls sets the order of all_functions() and decides which record wins
    // when two tables use the same name.
    tables.push_back(math_functions());
    tables.push_back(statistics_functions());
    tables.push_back(forecast_functions());
    tables.push_back(text_functions());
    tables.push_back(date_functions());
    tables.push_back(lookup_functions());
    tables.push_back(dynamic_functions());
    tables.push_back(financial_functions());
    tables.push_back(information_functions());
    tables.push_back(engineering_functions());
    tables.push_back(database_functions());
    return join_function_tables(std::move(tables));
  }();
  return registry;
}

std::string normalize_function_name(std::string_view name) {
  std::string upper = core::ascii_upper(core::trim_white_space(name));
  std::size_t start = 0;
  // start moves on only when at least six characters remain, so the subtraction cannot wrap.
  // "_xlfn._xlws.sort" loses both prefixes and becomes "SORT"; a bare "_xlfn." becomes an empty
  // string.
  while (upper.size() - start >= 6) {
    std::string_view rest = std::string_view(upper).substr(start, 6);
    if (rest != "_XLFN." && rest != "_XLWS.") break;
    start += 6;
  }
  upper.erase(0, start);
  return upper;
}

const FunctionEntry* find_function(std::string_view name) {
  // The local key is needed only during the lookup; the returned pointer refers to a record in the
  // static registry.
  std::string key = normalize_function_name(name);
  return build_function_registry().find(key);
}

std::span<const FunctionEntry> all_functions() { return build_function_registry().entries; }

Value call_function(const FunctionEntry& def, std::span<const EvalArg> args, CallContext& ctx) {
  const std::uint64_t count = args.size();
  if (count > MAX_FUNCTION_ARGS || count < def.min_args || count > def.max_args) {
    return Value::error(ErrorKind::Value);
  }
  if (def.implementation == nullptr) return Value::error(ErrorKind::Value);
  // Without declared kinds nothing can be lifted, so arrays reach the implementation whole.
  // Returning here also keeps the size() - 1 below from wrapping.
  if (count == 0 || def.arg_kinds.empty()) return def.implementation(args, ctx);

  std::vector<LiftedArg> lifted;
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  const std::size_t last_kind = def.arg_kinds.size() - 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Positions beyond the declared kinds reuse the last one: with two kinds, the third and later
    // arguments are treated like the second.
    ArgKind kind = def.arg_kinds[i < last_kind ? i : last_kind];
    if (kind != ArgKind::Lifted || !args[i].value.is_array()) continue;
    const core::SharedArray& array = args[i].value.shared_array();
    lifted.push_back({i, array});
    // The result takes the largest height and the largest width separately, so a 3x1 and a 1x4
    // array give 3x4, or 12 calls.
    rows = std::max(rows, array->rows);
    cols = std::max(cols, array->cols);
  }
  if (lifted.empty()) return def.implementation(args, ctx);

  // The size limit is settled before any element is computed.
  std::uint64_t cells = 0;
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > MAX_ARRAY_RESULT_CELLS) {
    return Value::error(ErrorKind::Num);
  }

  // One copy of the argument list; only the lifted positions are rewritten per element, so the
  // other arguments (often whole ranges) stay shared.
  std::vector<EvalArg> call_args(args.begin(), args.end());
  std::vector<Value> results;
  results.reserve(static_cast<std::size_t>(cells));
  const Value not_available = Value::error(ErrorKind::NA);
  for (std::uint64_t r = 0; r < rows; ++r) {
    for (std::uint64_t c = 0; c < cols; ++c) {
      for (const LiftedArg& arg : lifted) {
        const core::Array& a = *arg.array;
        // A single row or column is repeated along its axis. Other sizes are not stretched: beside
        // a 3x1 array, a 2x2 array supplies #N/A for its missing third row.
        const std::uint64_t row = a.rows == 1 ? 0 : r;
        const std::uint64_t col = a.cols == 1 ? 0 : c;
        Value& slot = call_args[arg.position].value;
        if (row < a.rows && col < a.cols && row * a.cols + col < a.data.size()) {
          const Value& cell = a.data[static_cast<std::size_t>(row * a.cols + col)];
          // Nested arrays are reduced on the way in, and array results on the way out, so each
          // element stays one scalar.
          slot = cell.is_array() ? first_scalar(cell) : cell;
        } else {
          slot = not_available;
        }
      }
      Value v = def.implementation(call_args, ctx);
      if (v.is_array()) v = first_scalar(v);
      results.push_back(std::move(v));
    }
  }

  // A 1x1 result is returned as a plain value. If either dimension is zero, the loops make no
  // calls and array_from_values decides the outcome, with Calc returned when it gives no array.
  if (rows == 1 && cols == 1) return std::move(results.front());
  auto array = core::array_from_values(rows, cols, std::move(results));
  if (!array) return Value::error(ErrorKind::Calc);
  return core::array_value(std::move(*array));
}

}  // namespace quorvel::functions
