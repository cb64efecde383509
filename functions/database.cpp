// The database functions: records of a range selected by a criteria range, one field aggregated.

#include "functions/database.hpp"

#include <cmath>
#include <string>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "functions/args.hpp"
#include "functions/registry.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

// Selects the records of a database range that meet a criteria range and aggregates one field over
// them. database_query does the shared work: it resolves the field argument to a column, turns the
// criteria cells below the header row into criteria, and tests the database rows against them.
// Aggregates that need only numbers take them from database_field_numbers, while the counting
// functions and DGET read the query themselves because blanks, texts or a missing field matter to
// them. No result is kept between calls, and database_functions publishes the functions with their
// signatures.
const Value& database_first_cell(const Value& value) {
  static const Value empty;
  const Value* v = &value;
  // Arrays may be nested, so the walk goes on until it meets a plain value. The result refers into
  // the argument (or to the static empty value for an empty array), so the argument must outlive
  // it.
  while (v->is_array()) {
    const core::Array& a = v->as_array();
    if (a.data.empty()) return empty;
    v = &a.data.front();
  }
  return *v;
}

// The criterion of a text criteria cell: a plain text selects the values that begin with it.
Criterion criterion_of_criteria_text(const std::string& text) {
  // A leading operator switches the prefix reading off: "Jo" becomes "Jo*" and also selects
  // "John", while "=Jo" is parsed as written and has to match the whole text.
  const bool operator_first = !text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>');
  // Numbers, truth values and error literals must reach the parser unchanged, since an added star
  // would turn them into text patterns. A text that already ends in a star needs no second one.
  const bool as_written = operator_first || core::parse_number(text).has_value() ||
                          core::equals_ascii_nocase(text, "true") || core::equals_ascii_nocase(text, "false") ||
                          core::parse_error_literal(text).has_value() || (!text.empty() && text.back() == '*');
  if (as_written) return parse_criterion_text(text);
  return parse_criterion_text(text + "*");
}

// Finds the database column that a criteria header names. A numeric header is looked up by its
// text form; with no result, database_query treats the criterion as a computed one.
std::optional<std::uint64_t> column_of_header(const core::Array& database, const Value& header) {
  if (header.is_text()) return find_field_column(database, header.as_text());
  if (header.is_number()) return find_field_column(database, core::number_to_text(header.as_number()));
  return std::nullopt;
}

// The conditions of one criteria row, all of which must hold together. The row index is kept
// because computed criteria are evaluated by their position in the criteria range.
struct CriteriaRow {
  std::uint64_t criteria_row = 0;
  std::vector<CriteriaEntry> entries;
};

}  // namespace

// Scans the header row from left to right, so the leftmost of several equal headers wins.
std::optional<std::uint64_t> find_field_column(const core::Array& database, std::string_view name) {
  const std::string_view wanted = core::trim_white_space(name);
  // Without this check a database with columns but no rows would be read at a header row it does
  // not have.
  if (database.rows == 0 || database.cols == 0) return std::nullopt;
  for (std::uint64_t c = 0; c < database.cols; ++c) {
    const Value& header = database.at(0, c);
    if (header.is_text()) {
      if (core::compare_text_nocase(core::trim_white_space(header.as_text()), wanted) == 0) return c;
    } else if (header.is_number()) {
      // A numeric header matches through its text form, so a header holding the number 2024 is
      // found by the name "2024". This comparison is exact, with no case folding or trimming of
      // the header.
      if (core::number_to_text(header.as_number()) == wanted) return c;
    }
  }
  return std::nullopt;
}

// Arguments are taken by position: database, field, criteria. Errors in the database or criteria
// argument come back before the field is looked at, and a field that cannot be resolved fails
// before any criteria are read.
core::Result<DatabaseQuery, ErrorKind> database_query(std::span<const EvalArg> args, CallContext& ctx) {
  if (args.size() < 3) return Err{ErrorKind::Value};
  if (args[0].value.is_error()) return Err{args[0].value.as_error()};
  if (args[2].value.is_error()) return Err{args[2].value.as_error()};
  DatabaseQuery query;
  // The query holds the array itself, so the row and column indexes in the result stay usable by
  // the callers after the arguments are left behind.
  query.database = value_as_array(args[0].value);
  const core::Array& database = *query.database;
  const core::SharedArray criteria_array = value_as_array(args[2].value);
  const core::Array& criteria = *criteria_array;

  // A range given as the field counts by its first cell. An empty field leaves query.field unset,
  // which is not an error here; each caller decides what that means.
  const Value& field = database_first_cell(args[1].value);
  switch (field.type()) {
    case core::ValueType::Empty:
    case core::ValueType::Array:
      break;
    case core::ValueType::Number: {
      const double t = std::trunc(field.as_number());
      // The position is 1-based and truncated, so 2.9 means the second column, index 1. Written as
      // a negated range test, the check refuses NaN as well.
      if (!(t >= 1 && t <= double(database.cols))) return Err{ErrorKind::Value};
      query.field = static_cast<std::uint64_t>(t) - 1;
      break;
    }
    case core::ValueType::Text: {
      query.field = find_field_column(database, field.as_text());
      if (!query.field) return Err{ErrorKind::Value};
      break;
    }
    case core::ValueType::Bool:
      return Err{ErrorKind::Value};
    case core::ValueType::Error:
      return Err{field.as_error()};
  }

  std::vector<CriteriaRow> rows;
  // Row 0 of the criteria holds the headers, so conditions start at row 1.
  for (std::uint64_t r = 1; r < criteria.rows; ++r) {
    CriteriaRow row;
    row.criteria_row = r;
    for (std::uint64_t c = 0; c < criteria.cols; ++c) {
      const Value& cell = criteria.at(r, c);
      // An empty cell sets no condition. A row with only empty cells is still stored, without
      // entries, and therefore matches every record.
      if (cell.is_empty()) continue;
      CriteriaEntry entry;
      entry.criteria_column = c;
      if (cell.is_text()) {
        entry.criterion = criterion_of_criteria_text(cell.as_text());
      } else if (cell.is_array()) {
        const Value& inner = database_first_cell(cell);
        // A text inside an array cell is parsed as written; it does not get the prefix reading of
        // a directly held text.
        entry.criterion = inner.is_text() ? parse_criterion_text(inner.as_text()) : criterion_of_scalar(inner);
      } else {
        entry.criterion = criterion_of_scalar(cell);
      }
      entry.column = column_of_header(database, criteria.at(0, c));
      row.entries.push_back(std::move(entry));
    }
    rows.push_back(std::move(row));
  }

  for (std::uint64_t i = 1; i < database.rows; ++i) {
    // Criteria made of a header row alone leave no rows, and then every record matches.
    bool matched = rows.empty();
    // Rows are alternatives and the entries within a row are joint conditions: (A and B) or (C and
    // D).
    for (const CriteriaRow& row : rows) {
      bool holds = true;
      for (const CriteriaEntry& entry : row.entries) {
        if (entry.column) {
          holds = criterion_matches(entry.criterion, database.at(i, *entry.column));
        } else {
          // The header names no database column, so the context evaluates the criteria cell for
          // record i.
          holds = ctx.computed_criterion(row.criteria_row, entry.criteria_column, i);
        }
        // Stopping at the first failed condition also spares the evaluation of computed criteria
        // later in the row.
        if (!holds) break;
      }
      if (holds) {
        matched = true;
        // One matching row is enough; leaving here keeps a record from being listed twice when
        // several rows match it.
        break;
      }
    }
    if (matched) query.records.push_back(i);
  }
  return query;
}

core::Result<std::vector<double>, ErrorKind> database_field_numbers(std::span<const EvalArg> args, CallContext& ctx) {
  QUORVEL_TRY(DatabaseQuery query, database_query(args, ctx));
  if (!query.field) return Err{ErrorKind::Value};
  std::vector<double> numbers;
  for (std::uint64_t record : query.records) {
    const Value& cell = query.database->at(record, *query.field);
    // Blanks, texts, truth values and errors in the field are passed over, so an error cell does
    // not fail the aggregate.
    if (cell.is_number()) numbers.push_back(cell.as_number());
  }
  return numbers;
}

namespace {

// The variance or standard deviation of the field over the matching records.
FnResult field_spread(Args args, CallContext& ctx, bool sample, bool root) {
  // The flags go straight to spread: sample chooses the sample over the population form, root the
  // standard deviation over the variance.
  QUORVEL_TRY(std::vector<double> xs, database_field_numbers(args, ctx));
  return spread(xs, sample, root);
}

FnResult fn_dsum(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> xs, database_field_numbers(args, ctx));
  return Value::number(list_sum(xs));
}

FnResult fn_daverage(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> xs, database_field_numbers(args, ctx));
  // A mean over no numbers is a division by zero, reported as #DIV/0!.
  if (xs.empty()) return Err{ErrorKind::Div0};
  return Value::number(list_mean(xs));
}

FnResult fn_dcount(Args args, CallContext& ctx) {
  QUORVEL_TRY(DatabaseQuery query, database_query(args, ctx));
  // Without a field the matching records themselves are counted, whatever their cells hold.
  if (!query.field) return Value::number(double(query.records.size()));
  double count = 0;
  for (std::uint64_t record : query.records) {
    if (query.database->at(record, *query.field).is_number()) count += 1;
  }
  return Value::number(count);
}

FnResult fn_dcounta(Args args, CallContext& ctx) {
  QUORVEL_TRY(DatabaseQuery query, database_query(args, ctx));
  if (!query.field) return Value::number(double(query.records.size()));
  double count = 0;
  for (std::uint64_t record : query.records) {
    // Only truly empty cells are left out; empty texts and errors count, unlike in DCOUNT, which
    // takes numbers alone.
    if (!query.database->at(record, *query.field).is_empty()) count += 1;
  }
  return Value::number(count);
}

// Keeps the one non-blank field value among the matching records. No such value gives #VALUE!, a
// second one #NUM!, even when both are equal.
FnResult fn_dget(Args args, CallContext& ctx) {
  QUORVEL_TRY(DatabaseQuery query, database_query(args, ctx));
  if (!query.field) return Err{ErrorKind::Value};
  const Value* found = nullptr;
  for (std::uint64_t record : query.records) {
    const Value& cell = query.database->at(record, *query.field);
    // Records whose field is blank or an empty text are skipped, so they do not make the result
    // ambiguous.
    if (cell.is_empty() || (cell.is_text() && cell.as_text().empty())) continue;
    if (found) return Err{ErrorKind::Num};
    // The pointer refers into the array that query holds, so it stays valid until the value is
    // returned.
    found = &cell;
  }
  if (!found) return Err{ErrorKind::Value};
  return *found;
}

FnResult fn_dmax(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> xs, database_field_numbers(args, ctx));
  // Zero stands for "no numbers"; the check also protects the read of xs[0] below.
  if (xs.empty()) return Value::number(0);
  double m = xs[0];
  for (double x : xs) m = x > m ? x : m;
  return Value::number(m);
}

FnResult fn_dmin(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> xs, database_field_numbers(args, ctx));
  if (xs.empty()) return Value::number(0);
  // Starting from the first number rather than zero keeps the result right when all numbers are
  // positive.
  double m = xs[0];
  for (double x : xs) m = x < m ? x : m;
  return Value::number(m);
}

FnResult fn_dproduct(Args args, CallContext& ctx) {
  QUORVEL_TRY(std::vector<double> xs, database_field_numbers(args, ctx));
  // Without this case the empty product would come out as the starting value 1 instead of 0.
  if (xs.empty()) return Value::number(0);
  double p = 1;
  for (double x : xs) p *= x;
  return Value::number(p);
}

// The flags of these four are sample, then root: DSTDEV is true, true and DVARP false, false.
FnResult fn_dstdev(Args args, CallContext& ctx) { return field_spread(args, ctx, true, true); }

FnResult fn_dstdevp(Args args, CallContext& ctx) { return field_spread(args, ctx, false, true); }

FnResult fn_dvar(Args args, CallContext& ctx) { return field_spread(args, ctx, true, false); }

FnResult fn_dvarp(Args args, CallContext& ctx) { return field_spread(args, ctx, false, false); }

}  // namespace

std::vector<FunctionEntry> database_functions() {
  // The arguments arrive as they are, not element by element, because database and criteria are
  // read as whole ranges.
  const std::span<const ArgKind> kind = KINDS_AS_IS;
  constexpr auto cat = FunctionCategory::Database;
  std::vector<FunctionEntry> entries = {
      {"DSUM", kind, "DSUM(database, field, criteria)",
       "Adds the numbers in a field of the records that meet the criteria.", 3, 3, finish<fn_dsum>, cat, 0},
      {"DAVERAGE", kind, "DAVERAGE(database, field, criteria)",
       "Averages the numbers in a field of the records that meet the criteria.", 3, 3, finish<fn_daverage>, cat, 0},
      {"DCOUNT", kind, "DCOUNT(database, [field], criteria)",
       "Counts numeric cells in a field of the matching records (or the matching records).", 3, 3, finish<fn_dcount>,
       cat, 0},
      {"DCOUNTA", kind, "DCOUNTA(database, [field], criteria)",
       "Counts non-blank cells in a field of the matching records (or the matching records).", 3, 3, finish<fn_dcounta>,
       cat, 0},
      {"DGET", kind, "DGET(database, field, criteria)",
       "Returns the field value of the single record that meets the criteria.", 3, 3, finish<fn_dget>, cat, 0},
      {"DMAX", kind, "DMAX(database, field, criteria)", "Largest number in a field of the matching records.", 3, 3,
       finish<fn_dmax>, cat, 0},
      {"DMIN", kind, "DMIN(database, field, criteria)", "Smallest number in a field of the matching records.", 3, 3,
       finish<fn_dmin>, cat, 0},
      {"DPRODUCT", kind, "DPRODUCT(database, field, criteria)",
       "Multiplies the numbers in a field of the matching records.", 3, 3, finish<fn_dproduct>, cat, 0},
      {"DSTDEV", kind, "DSTDEV(database, field, criteria)",
       "Sample standard deviation of a field over the matching records.", 3, 3, finish<fn_dstdev>, cat, 0},
      {"DSTDEVP", kind, "DSTDEVP(database, field, criteria)",
       "Population standard deviation of a field over the matching records.", 3, 3, finish<fn_dstdevp>, cat, 0},
      {"DVAR", kind, "DVAR(database, field, criteria)", "Sample variance of a field over the matching records.", 3, 3,
       finish<fn_dvar>, cat, 0},
      {"DVARP", kind, "DVARP(database, field, criteria)", "Population variance of a field over the matching records.",
       3, 3, finish<fn_dvarp>, cat, 0},
  };
  return entries;
}

}  // namespace quorvel::functions
