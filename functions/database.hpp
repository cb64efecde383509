#pragma once
// The database functions: one query that resolves the field, reads the criteria range and selects
// the records of a database range, and the twelve aggregates over it.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "functions/criteria.hpp"
#include "functions/function_entry.hpp"

namespace quorvel::functions {

struct DatabaseQuery {
  std::optional<std::uint64_t> field;  // 0-based column of the field; none without a field
  std::vector<std::uint64_t> records;  // matching database rows, ascending (1 = first record)
  core::SharedArray database;          // the database argument, viewed as an array
};

// One non-empty cell of a criteria row.
struct CriteriaEntry {
  std::optional<std::uint64_t> column;  // the database column its header names, if any
  std::uint64_t criteria_column = 0;
  Criterion criterion;
};

core::Result<DatabaseQuery, ErrorKind> database_query(std::span<const EvalArg> args, CallContext& ctx);
// The first column whose header names the field (trimmed, case-insensitive for text headers).
std::optional<std::uint64_t> find_field_column(const core::Array& database, std::string_view name);
// The numbers of the field in the matching records, in record order; #VALUE! without a field.
core::Result<std::vector<double>, ErrorKind> database_field_numbers(std::span<const EvalArg> args, CallContext& ctx);

}  // namespace quorvel::functions
