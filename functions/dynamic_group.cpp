// GROUPBY and PIVOTBY: the function argument, the twelve aggregations, header detection, the filter
// array and the distinct keys in sorted order.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "functions/args.hpp"
#include "functions/dynamic_routines.hpp"

namespace quorvel::functions {

// Groups rows by key columns and condenses each group's values to one figure, laid out as a list
// or as a cross table. The two entry points read their arguments, turn the function argument into
// an AggregateFn and let prepare_grouping settle the labels and the rows that take part.
// distinct_sorted_keys then numbers the groups and gives their output order, and aggregate_group
// reduces the cells picked out by column_cells. Rows travel as positions in the source arrays, so
// keys and values must have equal row counts. A bad argument ends the call, while a failed
// aggregation stays in its own cell.
ArgResult<AggregateFn> aggregation_code(const Value& value) {
  switch (value.type()) {
    case core::ValueType::Number: {
      // The fraction is dropped before the lookup, so 9.7 selects the same entry as 9. NaN fails
      // all the range tests below and ends in the Value error.
      const double t = std::trunc(value.as_number());
      // The position is the code minus 1, or minus 101 for the second range: 9 and 109 both reach
      // index 8, Sum. The order of the entries is therefore part of the contract.
      static constexpr AggregateFn BY_CODE[] = {
          AggregateFn::Average, AggregateFn::Count, AggregateFn::CountA, AggregateFn::Max,
          AggregateFn::Min,     AggregateFn::Product, AggregateFn::StDev, AggregateFn::StDevP,
          AggregateFn::Sum,     AggregateFn::Var,   AggregateFn::VarP};
      if (t >= 1 && t <= 11) return BY_CODE[std::size_t(t) - 1];
      if (t >= 101 && t <= 111) return BY_CODE[std::size_t(t) - 101];
      if (t == 12) return AggregateFn::Median;
      return Err{ErrorKind::Value};
    }
    case core::ValueType::Text: {
      // Lower-casing comes before the prefix test so that the prefix is found in either case: "
      // _XLFN.STDEV.S " becomes "stdev.s" and matches the table.
      std::string name = core::ascii_lower(core::trim_white_space(value.as_text()));
      if (name.rfind("_xlfn.", 0) == 0) name.erase(0, 6);
      static const std::pair<const char*, AggregateFn> BY_NAME[] = {
          {"average", AggregateFn::Average}, {"count", AggregateFn::Count},     {"counta", AggregateFn::CountA},
          {"max", AggregateFn::Max},         {"min", AggregateFn::Min},         {"product", AggregateFn::Product},
          {"stdev", AggregateFn::StDev},     {"stdev.s", AggregateFn::StDev},   {"stdevp", AggregateFn::StDevP},
          {"stdev.p", AggregateFn::StDevP},  {"sum", AggregateFn::Sum},         {"var", AggregateFn::Var},
          {"var.s", AggregateFn::Var},       {"varp", AggregateFn::VarP},       {"var.p", AggregateFn::VarP},
          {"median", AggregateFn::Median}};
      for (const auto& [n, fn] : BY_NAME) {
        if (name == n) return fn;
      }
      return Err{ErrorKind::Value};
    }
    case core::ValueType::Error: return Err{value.as_error()};
    case core::ValueType::Array: {
      const core::Array& a = value.as_array();
      // The first element decides for the whole array. An empty array is replaced by a blank
      // value, which ends in the default branch as a Value error.
      return aggregation_code(a.data.empty() ? Value() : a.data.front());
    }
    default: return Err{ErrorKind::Value};
  }
}

namespace {

// Last step for computed figures: overflow to infinity or a NaN becomes a Num error instead of
// leaking into the sheet, and the comparison with 0 also turns -0 into plain 0.
Value finite_or_num(double x) {
  if (!std::isfinite(x)) return Value::error(ErrorKind::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

}  // namespace

Value aggregate_group(AggregateFn fn, std::span<const Value* const> cells) {
  // CountA is answered before the numbers are collected, because the loop below returns at the
  // first error cell, whereas CountA has to count error cells and texts like other non-blank
  // cells.
  if (fn == AggregateFn::CountA) {
    return Value::number(double(std::count_if(cells.begin(), cells.end(), [](const Value* v) { return !v->is_empty(); })));
  }
  std::vector<double> xs;
  xs.reserve(cells.size());
  for (const Value* v : cells) {
    // The first error in row order becomes the result of the group. Count is the exception and
    // passes over errors.
    if (v->is_error()) {
      if (fn == AggregateFn::Count) continue;
      return *v;
    }
    // Texts, logical values and blanks are dropped here, so n is the count of numbers and not of
    // cells. Averages and variances divide by that count.
    if (v->is_number()) xs.push_back(v->as_number());
  }
  const double n = double(xs.size());
  const auto sum = [&] { return std::accumulate(xs.begin(), xs.end(), 0.0); };
  // Sum of squared distances from the mean. It divides by n, so the branches test for too few
  // numbers before calling it. For 2, 4, 9 the mean is 5 and the result 9 + 1 + 16 = 26, giving
  // Var 13 and VarP about 8.67.
  const auto squares = [&] {
    const double mean = sum() / n;
    double s = 0;
    for (double x : xs) s += (x - mean) * (x - mean);
    return s;
  };
  switch (fn) {
    case AggregateFn::Count: return Value::number(n);
    case AggregateFn::Sum: return finite_or_num(sum());
    case AggregateFn::Average:
      if (xs.empty()) return Value::error(ErrorKind::Div0);
      return finite_or_num(sum() / n);
    // A group without numbers yields 0 here, and max_element must not be dereferenced on an empty
    // range.
    case AggregateFn::Max: return xs.empty() ? Value::number(0) : finite_or_num(*std::max_element(xs.begin(), xs.end()));
    case AggregateFn::Min: return xs.empty() ? Value::number(0) : finite_or_num(*std::min_element(xs.begin(), xs.end()));
    case AggregateFn::Product: {
      if (xs.empty()) return Value::number(0);
      double p = 1;
      for (double x : xs) p *= x;
      return finite_or_num(p);
    }
    case AggregateFn::Median: {
      if (xs.empty()) return Value::error(ErrorKind::Num);
      // Sorting in place is harmless because xs is a local copy. For 7, 1, 4, 2 the sorted list is
      // 1, 2, 4, 7 with m = 2, so the median is (2 + 4) / 2 = 3.
      std::sort(xs.begin(), xs.end());
      const std::size_t m = xs.size() / 2;
      return finite_or_num(xs.size() % 2 ? xs[m] : (xs[m - 1] + xs[m]) / 2);
    }
    case AggregateFn::Var:
    case AggregateFn::StDev: {
      // The divisor is n - 1, so a single number would divide by zero. The population forms below
      // need just one number.
      if (xs.size() < 2) return Value::error(ErrorKind::Div0);
      const double v = squares() / (n - 1);
      return finite_or_num(fn == AggregateFn::Var ? v : std::sqrt(v));
    }
    case AggregateFn::VarP:
    case AggregateFn::StDevP: {
      if (xs.empty()) return Value::error(ErrorKind::Div0);
      const double v = squares() / n;
      return finite_or_num(fn == AggregateFn::VarP ? v : std::sqrt(v));
    }
    case AggregateFn::CountA: break;
  }
  return Value::error(ErrorKind::Value);
}

namespace {

ArgResult<std::optional<std::int64_t>> optional_integer_arg(Args args, std::size_t i) {
  if (!is_given(args, i)) return std::optional<std::int64_t>{};
  QUORVEL_TRY(double x, number_arg(args, i));
  // The bound keeps the cast to a 64-bit integer defined and lets callers negate the result
  // without overflow.
  if (!std::isfinite(x) || std::fabs(x) > 1e15) return Err{ErrorKind::Num};
  return std::optional<std::int64_t>(std::int64_t(std::trunc(x)));
}

ArgResult<core::SharedArray> optional_array_arg(Args args, std::size_t i) {
  // A missing argument gives a null pointer, which prepare_grouping tests to tell "no filter" from
  // a filter. A blank cell passed by reference is still an argument and goes on to array_arg.
  if (i >= args.size() || (args[i].value.is_empty() && !args[i].from_reference)) return core::SharedArray{};
  return array_arg(args[i]);
}

// What both functions need to know before grouping. included holds data row positions in ascending
// order, without the header row and the rows the filter turned off.
struct GroupingPlan {
  std::vector<Value> key_labels;
  std::vector<Value> value_labels;
  std::vector<std::uint64_t> included;
  bool show_headers = false;
  bool has_header_row = false;
};

ArgResult<GroupingPlan> prepare_grouping(std::span<const core::SharedArray> keys, const core::Array& values,
                                         std::optional<std::int64_t> mode, const core::SharedArray& filter) {
  // One row position is later used to index keys and values alike, so unequal heights have to be
  // refused before anything is read.
  for (const auto& k : keys) {
    if (k->rows != values.rows) return Err{ErrorKind::Value};
  }
  GroupingPlan plan;
  if (mode) {
    if (*mode < 0 || *mode > 3) return Err{ErrorKind::Value};
    // The mode combines two yes-or-no choices: 1 has a header row but hides it, 2 has none but
    // shows generated labels, 3 has one and shows it, and 0 is neither.
    plan.has_header_row = *mode == 1 || *mode == 3;
    plan.show_headers = *mode == 2 || *mode == 3;
  } else if (values.rows >= 2) {
    // Without a mode the values decide: row 0 is taken as a header when its value cells are all
    // text and row 1 has at least one that is not. "Sales" above 120 is a header; text above text
    // is data.
    bool first_all_text = true;
    bool second_all_text = true;
    for (std::uint64_t c = 0; c < values.cols; ++c) {
      first_all_text = first_all_text && values.at(0, c).is_text();
      second_all_text = second_all_text && values.at(1, c).is_text();
    }
    plan.has_header_row = plan.show_headers = first_all_text && !second_all_text;
  }
  // k runs on across the key arrays, so two row key columns followed by one column key are
  // labelled Field 1, Field 2 and Field 3.
  std::uint64_t k = 1;
  for (const auto& key : keys) {
    for (std::uint64_t c = 0; c < key->cols; ++c, ++k) {
      plan.key_labels.push_back(plan.has_header_row ? key->at(0, c) : core::text_value("Field " + std::to_string(k)));
    }
  }
  for (std::uint64_t j = 0; j < values.cols; ++j) {
    plan.value_labels.push_back(plan.has_header_row ? values.at(0, j)
                                                    : core::text_value("Value " + std::to_string(j + 1)));
  }
  for (std::uint64_t i = plan.has_header_row ? 1 : 0; i < values.rows; ++i) {
    if (filter) {
      // The filter is indexed by the same position as the data, header row included. Rows past the
      // end of a shorter filter are left out.
      if (i >= filter->data.size()) continue;
      const Value& f = filter->data[i];
      // Text or an error in the filter ends the whole call, but only for rows that are reached, so
      // a caption beside the header row does no harm. A blank counts as off.
      if (f.is_text()) return Err{ErrorKind::Value};
      if (f.is_error()) return Err{f.as_error()};
      const bool on = (f.is_number() && f.as_number() != 0) || (f.is_bool() && f.as_bool());
      if (!on) continue;
    }
    plan.included.push_back(i);
  }
  return plan;
}

std::span<const Value> row_of(const core::Array& a, std::uint64_t r) {
  return std::span<const Value>(a.data.data() + r * a.cols, a.cols);
}

// The distinct key rows (as data row positions) of the included rows, in output order.
std::vector<std::uint64_t> distinct_sorted_keys(const core::Array& keys, const std::vector<std::uint64_t>& rows,
                                                std::int64_t s, std::unordered_map<std::string, std::size_t>& index,
                                                std::vector<std::size_t>& group_of_row) {
  std::vector<std::uint64_t> firsts;
  // Rows that are not included keep the marker -1, so group_of_row may be used as an index only
  // for rows taken from the included list.
  group_of_row.assign(keys.rows, std::size_t(-1));
  for (std::uint64_t r : rows) {
    // emplace leaves an existing entry alone, so a new key gets the next free number and a
    // repeated one returns its old number. Keys "b", "A", "B" get groups 0, 1, 0 and firsts holds
    // rows 0 and 1. The spelling shown later is that of the first row.
    auto [it, fresh] = index.emplace(row_key(row_of(keys, r)), firsts.size());
    if (fresh) firsts.push_back(r);
    group_of_row[r] = it->second;
  }
  const std::uint64_t width = keys.cols;
  std::vector<int> all_up(width, 1);
  const std::uint64_t by = std::uint64_t(s < 0 ? -s : s);
  // The sort permutes group numbers and leaves firsts as it is, since index and group_of_row refer
  // to groups by their position there.
  std::vector<std::size_t> order(firsts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const auto a = row_of(keys, firsts[x]);
    const auto b = row_of(keys, firsts[y]);
    // The chosen column is compared first, in the direction given by the sign; ties fall through
    // to all key columns ascending. With s = -2 the second column runs downwards. With s = 0 only
    // the full ascending comparison applies.
    if (by >= 1 && by <= width) {
      const int dir[] = {s > 0 ? 1 : -1};
      const int c = compare_keys(a.subspan(by - 1, 1), b.subspan(by - 1, 1), dir);
      if (c != 0) return c < 0;
    }
    return compare_keys(a, b, all_up) < 0;
  });
  std::vector<std::uint64_t> out;
  out.reserve(order.size());
  for (std::size_t g : order) out.push_back(firsts[g]);
  return out;
}

// The pointers refer into values, so the array must outlive the returned list. Both callers hold
// it through a SharedArray for the whole call.
std::vector<const Value*> column_cells(const core::Array& values, std::uint64_t j,
                                       const std::vector<std::uint64_t>& rows) {
  std::vector<const Value*> out;
  out.reserve(rows.size());
  for (std::uint64_t r : rows) out.push_back(&values.at(r, j));
  return out;
}

}  // namespace

FnResult group_by(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray keys, array_arg(args[0]));
  QUORVEL_TRY(core::SharedArray values, array_arg(args[1]));
  QUORVEL_TRY(AggregateFn fn, aggregation_code(args[2].value));
  QUORVEL_TRY(auto mode, optional_integer_arg(args, 3));
  QUORVEL_TRY(auto total_arg, optional_integer_arg(args, 4));
  QUORVEL_TRY(auto sort_arg, optional_integer_arg(args, 5));
  QUORVEL_TRY(core::SharedArray filter, optional_array_arg(args, 6));
  const std::int64_t total_depth = total_arg.value_or(1);
  const std::int64_t s = sort_arg.value_or(1);
  const core::SharedArray key_list[] = {keys};
  QUORVEL_TRY(GroupingPlan plan, prepare_grouping(key_list, *values, mode, filter));
  const std::uint64_t width = keys->cols;
  const std::uint64_t value_cols = values->cols;
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::size_t> group_of_row;
  const std::uint64_t by = std::uint64_t(s < 0 ? -s : s);
  // A sort number beyond the key columns means an aggregated column, which does not exist yet. The
  // groups come out in ascending key order first and are sorted again once their figures are
  // known.
  const auto firsts = distinct_sorted_keys(*keys, plan.included, by > width ? 0 : s, index, group_of_row);
  std::vector<std::vector<std::uint64_t>> members(index.size());
  for (std::uint64_t r : plan.included) members[group_of_row[r]].push_back(r);
  std::vector<std::vector<Value>> group_rows;
  group_rows.reserve(firsts.size());
  for (std::uint64_t first : firsts) {
    const auto& rows = members[group_of_row[first]];
    std::vector<Value> row(row_of(*keys, first).begin(), row_of(*keys, first).end());
    for (std::uint64_t j = 0; j < value_cols; ++j) row.push_back(aggregate_group(fn, column_cells(*values, j, rows)));
    group_rows.push_back(std::move(row));
  }
  if (by > width) {
    const int dir[] = {s > 0 ? 1 : -1};
    // With one key column and s = -3, by - 1 = 2 is the second value column, sorted downwards. The
    // sort is stable, so equal figures keep their key order. A number past the end of the row
    // compares blank with blank and changes nothing.
    std::stable_sort(group_rows.begin(), group_rows.end(), [&](const auto& a, const auto& b) {
      static const Value blank;
      const Value& x = by - 1 < a.size() ? a[by - 1] : blank;
      const Value& y = by - 1 < b.size() ? b[by - 1] : blank;
      return compare_keys(std::span<const Value>(&x, 1), std::span<const Value>(&y, 1), dir) < 0;
    });
  }
  std::vector<std::vector<Value>> rows;
  if (plan.show_headers) {
    std::vector<Value> header = plan.key_labels;
    header.insert(header.end(), plan.value_labels.begin(), plan.value_labels.end());
    rows.push_back(std::move(header));
  }
  std::vector<Value> total{core::text_value("Total")};
  while (total.size() < width) total.emplace_back();
  // The total is computed from the included rows, not from the group results: for groups {1, 2}
  // and {9} the Average total is 4, while averaging 1.5 and 9 would give 5.25.
  for (std::uint64_t j = 0; j < value_cols; ++j) total.push_back(aggregate_group(fn, column_cells(*values, j, plan.included)));
  // Only the sign of the total argument matters here: negative puts the total above the groups,
  // positive below, and 0 leaves it out.
  if (total_depth < 0) rows.push_back(total);
  for (auto& row : group_rows) rows.push_back(std::move(row));
  if (total_depth > 0) rows.push_back(std::move(total));
  return rows_to_array(rows, Value());
}

FnResult pivot_by(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray row_keys, array_arg(args[0]));
  QUORVEL_TRY(core::SharedArray col_keys, array_arg(args[1]));
  QUORVEL_TRY(core::SharedArray values, array_arg(args[2]));
  QUORVEL_TRY(AggregateFn fn, aggregation_code(args[3].value));
  QUORVEL_TRY(auto mode, optional_integer_arg(args, 4));
  QUORVEL_TRY(auto rt_arg, optional_integer_arg(args, 5));
  QUORVEL_TRY(auto rs_arg, optional_integer_arg(args, 6));
  QUORVEL_TRY(auto ct_arg, optional_integer_arg(args, 7));
  QUORVEL_TRY(auto cs_arg, optional_integer_arg(args, 8));
  QUORVEL_TRY(core::SharedArray filter, optional_array_arg(args, 9));
  const std::int64_t rt = rt_arg.value_or(1);
  const std::int64_t rs = rs_arg.value_or(1);
  const std::int64_t ct = ct_arg.value_or(1);
  const std::int64_t cs = cs_arg.value_or(1);
  // Row keys come first, so the first kr entries of key_labels belong to them. The header row
  // below relies on that.
  const core::SharedArray key_list[] = {row_keys, col_keys};
  QUORVEL_TRY(GroupingPlan plan, prepare_grouping(key_list, *values, mode, filter));
  const std::uint64_t kr = row_keys->cols;
  const std::uint64_t kc = col_keys->cols;
  const std::uint64_t c_count = values->cols;
  std::unordered_map<std::string, std::size_t> row_index;
  std::unordered_map<std::string, std::size_t> col_index;
  std::vector<std::size_t> row_group;
  std::vector<std::size_t> col_group;
  const auto magnitude = [](std::int64_t x) { return std::uint64_t(x < 0 ? -x : x); };
  const auto row_order = distinct_sorted_keys(*row_keys, plan.included, magnitude(rs) > kr ? 0 : rs, row_index, row_group);
  const auto col_order = distinct_sorted_keys(*col_keys, plan.included, magnitude(cs) > kc ? 0 : cs, col_index, col_group);
  // Column entries: a distinct column key (its first data row), or none for the total entry.
  std::vector<std::optional<std::uint64_t>> entries;
  // An entry without a value stands for the total column. The sign of ct places it before or after
  // the column keys, as rt does for the total row.
  if (ct < 0) entries.emplace_back();
  for (std::uint64_t c : col_order) entries.emplace_back(c);
  if (ct > 0) entries.emplace_back();
  // With two or more value columns the labels are needed to tell the columns under one key apart,
  // so the row appears even when headers are not asked for.
  const bool values_header = plan.show_headers || c_count >= 2;
  const std::uint64_t row_count = kc + (values_header ? 1 : 0) + (rt != 0 ? 1 : 0) + row_order.size();
  const std::uint64_t col_count = kr + c_count * entries.size();
  std::uint64_t cells = 0;
  // The size is checked before any cell is built. One column key level, a value header, a total
  // row and 3 row keys make 6 rows; 1 row key column and 2 values under 3 entries make 7 columns,
  // so 42 cells.
  if (__builtin_mul_overflow(row_count, col_count, &cells) || cells > MAX_ARRAY_RESULT_CELLS) {
    return Err{ErrorKind::Num};
  }
  std::vector<std::vector<Value>> rows;
  for (std::uint64_t h = 0; h < kc; ++h) {
    std::vector<Value> row(kr);
    for (const auto& e : entries) {
      // The key is repeated over its value columns. A total entry is captioned only in the first
      // header level and blank in the lower ones.
      const Value cell = e ? col_keys->at(*e, h) : (h == 0 ? core::text_value("Total") : Value());
      for (std::uint64_t j = 0; j < c_count; ++j) row.push_back(cell);
    }
    rows.push_back(std::move(row));
  }
  if (values_header) {
    std::vector<Value> row;
    for (std::uint64_t k = 0; k < kr; ++k) row.push_back(plan.show_headers ? plan.key_labels[k] : Value());
    for (std::size_t e = 0; e < entries.size(); ++e) row.insert(row.end(), plan.value_labels.begin(), plan.value_labels.end());
    rows.push_back(std::move(row));
  }
  // The included rows of each row key, each column key and each pair, in data order.
  const std::size_t col_groups = col_index.size();
  std::vector<std::vector<std::uint64_t>> by_row(row_index.size());
  std::vector<std::vector<std::uint64_t>> by_col(col_groups);
  std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> by_cell;
  for (std::uint64_t i : plan.included) {
    by_row[row_group[i]].push_back(i);
    by_col[col_group[i]].push_back(i);
    // Row and column group are packed into one number. It is unique because the column group is
    // below col_groups: with 4 column groups, row group 2 and column group 3 give 2 * 4 + 3 = 11.
    by_cell[std::uint64_t(row_group[i]) * col_groups + col_group[i]].push_back(i);
  }
  // members_of returns references, so a pair without rows needs an empty list that outlives the
  // call.
  static const std::vector<std::uint64_t> none;
  const auto members_of = [&](std::optional<std::uint64_t> r, std::optional<std::uint64_t> e)
      -> const std::vector<std::uint64_t>& {
    if (!r && !e) return plan.included;
    if (!r) return by_col[col_group[*e]];
    if (!e) return by_row[row_group[*r]];
    auto it = by_cell.find(std::uint64_t(row_group[*r]) * col_groups + col_group[*e]);
    return it == by_cell.end() ? none : it->second;
  };
  const auto pivot_row = [&](std::optional<std::uint64_t> r) {
    std::vector<Value> row;
    if (r) {
      const auto head = row_of(*row_keys, *r);
      row.assign(head.begin(), head.end());
    } else {
      row.push_back(core::text_value("Total"));
      while (row.size() < kr) row.emplace_back();
    }
    for (const auto& e : entries) {
      const auto& members = members_of(r, e);
      for (std::uint64_t j = 0; j < c_count; ++j) {
        // A combination without rows stays blank. aggregate_group would answer 0 or an error for
        // an empty list, depending on the function.
        row.push_back(members.empty() ? Value() : aggregate_group(fn, column_cells(*values, j, members)));
      }
    }
    return row;
  };
  if (rt < 0) rows.push_back(pivot_row(std::nullopt));
  for (std::uint64_t r : row_order) rows.push_back(pivot_row(r));
  if (rt > 0) rows.push_back(pivot_row(std::nullopt));
  return rows_to_array(rows, Value());
}

}  // namespace quorvel::functions
