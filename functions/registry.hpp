#pragma once
// The process-wide registry of worksheet functions: built once on first use, then read-only.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "functions/function_entry.hpp"

namespace quorvel::functions {

// Every function record in table order, with an index from name to position.
struct FunctionRegistry {
  std::vector<FunctionEntry> entries;
  std::unordered_map<std::string_view, std::size_t> index;  // a repeated name keeps its first record

  // The record whose name is exactly `name` (already normalised), or null.
  const FunctionEntry* find(std::string_view name) const;
};

// Joins tables in the order given and indexes the names.
FunctionRegistry join_function_tables(std::vector<std::vector<FunctionEntry>> tables);
// The process-wide registry of every category table, built on first use (thread-safe).
const FunctionRegistry& build_function_registry();

// A name as written in a formula reduced to the form it is indexed by: trimmed of white space,
// ASCII letters upper-cased, every leading "_XLFN." and "_XLWS." removed.
std::string normalize_function_name(std::string_view name);
// The record for a name as written in a formula ("_xlfn." prefixes and case ignored), or null.
const FunctionEntry* find_function(std::string_view name);
// Every record in table order.
std::span<const FunctionEntry> all_functions();

// Checks the argument count, applies Lifted positions element by element, calls the implementation.
Value call_function(const FunctionEntry& def, std::span<const EvalArg> args, CallContext& ctx);

// The category tables, joined in this order by the registry. A table whose functions have not been
// built yet returns an empty list.
std::vector<FunctionEntry> math_functions();
std::vector<FunctionEntry> statistics_functions();
std::vector<FunctionEntry> forecast_functions();
std::vector<FunctionEntry> text_functions();
std::vector<FunctionEntry> date_functions();
std::vector<FunctionEntry> lookup_functions();
std::vector<FunctionEntry> dynamic_functions();
std::vector<FunctionEntry> financial_functions();
std::vector<FunctionEntry> information_functions();
std::vector<FunctionEntry> engineering_functions();
std::vector<FunctionEntry> database_functions();

}  // namespace quorvel::functions
