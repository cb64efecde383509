/*
 * Holds the shared groundwork of the analysis tools: reading parameters, loading input ranges as
 * labelled series, collecting report cells and sorting numbers. A tool usually resolves its range
 * with read_input_range, splits it with read_series and turns the cells into doubles with
 * series_numbers. Results go into a report as positioned values, where non-finite numbers become
 * error cells. A report has to be settled before find is used on it, because the lookup is a
 * binary search.
 */
#include "engine/cmd/analysis/analysis_report.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "functions/registry.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::analysis {

// Brings the entries into position order with one entry per position; where a position was put
// more than once, the last value stays.
void AnalysisReport::settle() {
  const auto by_position = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (std::is_sorted(entries.begin(), entries.end(), by_position)) {
    // Nothing to order; no position repeats when every step goes strictly forward.
    if (std::adjacent_find(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first == b.first; }) ==
        entries.end())
      return;
  }
  // The sort must be stable: entries of equal position keep the order they were put in, which lets
  // the loop below treat the later one as the winner.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (out > 0 && entries[out - 1].first == entries[i].first) {
      entries[out - 1].second = std::move(entries[i].second);
    } else {
      // The index test avoids moving an entry onto itself, which could empty its value.
      if (out != i) entries[out] = std::move(entries[i]);
      ++out;
    }
  }
  entries.resize(out);
}

// Needs sorted entries, so settle must have run since the last put; a position without an entry
// gives null.
const core::Value* AnalysisReport::find(std::uint32_t row, std::uint32_t col) const {
  const Position key{row, col};
  const auto it = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const auto& e, const Position& k) { return e.first < k; });
  return it != entries.end() && it->first == key ? &it->second : nullptr;
}

// Rows count from 0, so a last entry in row 4 gives height 5. An empty report still measures one
// row, and width does the same for columns.
std::uint32_t AnalysisReport::height() const {
  std::uint32_t h = 0;
  for (const auto& [pos, value] : entries) h = std::max(h, pos.first + 1);
  return h == 0 ? 1 : h;
}

std::uint32_t AnalysisReport::width() const {
  std::uint32_t w = 0;
  for (const auto& [pos, value] : entries) w = std::max(w, pos.second + 1);
  return w == 0 ? 1 : w;
}

EngineError toolpak_invalid(std::string message) { return invalid_params_owned(std::string(TOOLPAK_ID), std::move(message)); }

// ---- Parameters ----

namespace {

std::optional<double> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view t = text;
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (t.front() == '+') t.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
  // The whole text must be consumed: "12abc" gives none, as does a value too large for a double.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return x;
}

}  // namespace

// A missing key, another type, unreadable text and a non-finite number all give none, so a caller
// that falls back to a default does so for each of these.
std::optional<double> number_param(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(key);
  if (it == params.end()) return std::nullopt;
  std::optional<double> x;
  if (it->is_number()) {
    x = it->get<double>();
  } else if (it->is_string()) {
    std::string_view t = core::trim_white_space(it->get_ref<const std::string&>());
    while (!t.empty() && t.back() == '%') t.remove_suffix(1);
    // The percent sign is dropped without scaling: "95%" reads as 95, not 0.95.
    x = parse_decimal(core::trim_white_space(t));
  }
  if (x && !std::isfinite(*x)) return std::nullopt;
  return x;
}

// Absent or unfit values count as false. Text is true only as "1" or "true" in any letter case,
// and it is not trimmed first.
bool bool_param(const Json& params, std::string_view key) {
  if (!params.is_object()) return false;
  const auto it = params.find(key);
  if (it == params.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  if (it->is_string()) {
    const std::string& t = it->get_ref<const std::string&>();
    return t == "1" || core::ascii_lower(t) == "true";
  }
  return false;
}

bool grouped_by_rows(const Json& params) {
  if (!params.is_object()) return false;
  const auto it = params.find("groupedBy");
  if (it == params.end() || !it->is_string()) return false;
  const std::string& t = it->get_ref<const std::string&>();
  // The first three letters decide, so "row", "Rows" and "ROWS" all select rows; anything else
  // means columns.
  return t.size() >= 3 && core::ascii_lower(t.substr(0, 3)) == "row";
}

std::string keep_ascii_alphanumerics(std::string_view text) {
  std::string out;
  for (const char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// Makes ids and labels comparable: "F-Test" and "fTest" both become "ftest".
std::string tool_key(std::string_view text) { return core::ascii_lower(keep_ascii_alphanumerics(text)); }

// Tries the keys in order and takes the first one that holds a string. The list must not be empty,
// since its first key is named in the error.
core::Result<InputRange, EngineError> read_input_range(const Engine& engine, const Json& params,
                                                       std::initializer_list<std::string_view> keys) {
  const std::string first(*keys.begin());
  const auto missing = [&] { return core::Err{toolpak_invalid("missing `" + first + "` (the input range)")}; };
  if (!params.is_object()) return missing();
  for (std::string_view key : keys) {
    const auto it = params.find(key);
    if (it == params.end() || !it->is_string()) continue;
    const std::string_view text = core::trim_white_space(it->get_ref<const std::string&>());
    // A blank string ends the search with an error instead of moving on to the next key.
    if (text.empty()) return missing();
    const OpenWorkbook* book = engine.active_book();
    if (book == nullptr) return core::Err{EngineError::no_workbook()};
    auto resolved = resolve_range_text(*book->model, text, TOOLPAK_ID);
    if (!resolved) return core::Err{resolved.error()};
    const core::RangeRef& r = resolved->range;
    // The product is taken in 64 bits because a full sheet of 1048576 by 16384 cells overflows 32.
    const std::uint64_t cells = std::uint64_t(r.end.row - r.start.row + 1) * (r.end.col - r.start.col + 1);
    if (cells > INPUT_CELL_LIMIT) return core::Err{toolpak_invalid("the input range is too large (1000000 cells at most)")};
    return InputRange{resolved->sheet, r};
  }
  return missing();
}

// Returns the range's values row by row, one per position; a position with no value stays empty,
// so an index can be computed from row and column.
std::vector<core::Value> range_values(const model::Sheet& sheet, const core::RangeRef& r) {
  const std::uint64_t width = r.end.col - r.start.col + 1;
  const std::uint64_t count = (std::uint64_t(r.end.row) - r.start.row + 1) * width;
  // A long range's room is backed on several cores before it is filled.
  constexpr std::uint64_t RANGE_VALUES_PIECE_ROWS = 4096;
  const std::uint64_t rows = std::uint64_t(r.end.row) - r.start.row + 1;
  // Rounds up: 10000 rows make (10000 + 4095) / 4096 = 3 pieces, the last one shorter.
  const std::size_t pieces = static_cast<std::size_t>((rows + RANGE_VALUES_PIECE_ROWS - 1) / RANGE_VALUES_PIECE_ROWS);
  const unsigned threads = core::row_piece_threads(pieces, core::LIST_WALK_THREADS);
  std::vector<core::Value> out;
  out.reserve(count);
  // This sits between reserve and resize: the buffer exists by now, and resize stays within its
  // capacity, so it does not move.
  if (threads > 1) core::fault_in_pages(out.data(), count * sizeof(core::Value), threads);
  out.resize(count);
  if (sheet.spill_areas.empty()) {
    // Without spilled arrays a position shows its stored value: a walk over the stored cells, in
    // pieces of rows side by side (each writes its own places).
    core::run_tasks(threads, pieces, [&](unsigned, std::size_t piece) {
      core::RangeRef part = r;
      part.start.row = static_cast<std::uint32_t>(r.start.row + piece * RANGE_VALUES_PIECE_ROWS);
      // For a range starting at row 10, piece 1 covers rows 4106 to 8201. Pieces do not overlap,
      // so the tasks write to separate places without a lock.
      part.end.row = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.end.row, part.start.row + RANGE_VALUES_PIECE_ROWS - 1));
      for (const model::CellEntry& e : model::cells_in_range(sheet.cells, part))
        out[(std::uint64_t(e.row) - r.start.row) * width + (e.col - r.start.col)] = e.cell.value;
    });
    return out;
  }
  // With spilled arrays a position may show a value that is not stored there, so each one is
  // looked up singly.
  std::size_t i = 0;
  for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
    for (std::uint32_t col = r.start.col; col <= r.end.col; ++col, ++i) {
      if (const core::Value* v = model::cell_or_spill_value(sheet, row, col)) out[i] = *v;
    }
  }
  return out;
}

core::Result<std::vector<AnalysisSeries>, EngineError> read_series(
    const Engine& engine, const InputRange& input, bool by_rows, bool labels,
    const std::function<std::string(std::size_t)>& default_label) {
  const OpenWorkbook* book = engine.active_book();
  // Checked again because the active workbook is fetched anew here and the sheet index must exist
  // in it.
  if (book == nullptr || input.sheet >= book->model->sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *book->model->sheets[input.sheet];
  const core::RangeRef& r = input.range;
  const std::uint32_t width = r.end.col - r.start.col + 1;
  const std::uint32_t count = by_rows ? r.end.row - r.start.row + 1 : width;
  const std::uint32_t length = by_rows ? width : r.end.row - r.start.row + 1;
  std::vector<core::Value> grid = range_values(sheet, r);
  std::vector<AnalysisSeries> out(count);
  for (std::uint32_t s = 0; s < count; ++s) {
    AnalysisSeries& series = out[s];
    series.label = default_label(s);
    if (count == 1) {
      // This holds for either grouping, as a single row or column already lies in order in the
      // grid. The grid can be moved because no second series will read it.
      series.cells = std::move(grid);  // one series: the range's values in order
    } else {
      series.cells.reserve(length);
      for (std::uint32_t i = 0; i < length; ++i) {
        // In a grid three columns wide, item 2 of column series 1 is at 2 * 3 + 1 = 7.
        const std::uint64_t at = by_rows ? std::uint64_t(s) * width + i : std::uint64_t(i) * width + s;
        series.cells.push_back(std::move(grid[at]));
      }
    }
    // The first cell is removed from the data even when it is blank; the default label then stays.
    // A series of one cell ends up empty.
    if (labels && !series.cells.empty()) {
      const core::Value head = std::move(series.cells.front());
      series.cells.erase(series.cells.begin());
      std::string text;
      if (head.is_error()) {
        text = std::string(core::error_literal(head.as_error()));
      } else if (auto t = core::value_to_text(head)) {
        text = std::move(*t);
      }
      if (!core::trim_white_space(text).empty()) series.label = std::move(text);
    }
  }
  return out;
}

// Text, booleans and errors fail the whole series, and so do blanks unless they are skipped.
// Skipped blanks close the gap, so an index in the result may no longer match the cell's index.
core::Result<std::vector<double>, EngineError> series_numbers(const std::vector<core::Value>& cells, bool skip_blanks) {
  std::vector<double> out;
  out.reserve(cells.size());
  for (const core::Value& v : cells) {
    if (v.is_number()) {
      out.push_back(v.as_number());
    } else if (!(v.is_empty() && skip_blanks)) {
      return core::Err{EngineError::message(std::string(NON_NUMERIC))};
    }
  }
  return out;
}

// Divides by n - 1: for 2, 4 and 9 the mean is 5, the squares add up to 26 and the result is 13.
// Fewer than two values give NaN, which number_cell shows as a #NUM! error.
double sample_variance(const std::vector<double>& values) {
  const std::size_t n = values.size();
  if (n < 2) return std::nan("");
  double sum = 0;
  for (double x : values) sum += x;
  const double mean = sum / static_cast<double>(n);
  double ss = 0;
  for (double x : values) ss += (x - mean) * (x - mean);
  return ss / static_cast<double>(n - 1);
}

// ---- Report cells ----

void report_put_text(AnalysisReport& report, std::uint32_t row, std::uint32_t col, std::string_view text) {
  report.put(row, col, core::text_value(text));
}

void report_put_texts(AnalysisReport& report, std::uint32_t row, std::uint32_t col,
                      std::initializer_list<std::string_view> texts) {
  std::uint32_t c = col;
  for (std::string_view t : texts) {
    // An empty text leaves its column unwritten but still takes up the place, so the later texts
    // keep their columns.
    if (!t.empty()) report_put_text(report, row, c, t);
    ++c;
  }
}

core::Value number_cell(double x) {
  if (!std::isfinite(x)) return core::Value::error(core::ErrorKind::Num);
  // The comparison is also true for negative zero, which is thereby stored as plain zero.
  return core::Value::number(x == 0 ? 0.0 : x);
}

core::Value number_or(double x, core::ErrorKind kind) {
  if (!std::isfinite(x)) return core::Value::error(kind);
  return core::Value::number(x == 0 ? 0.0 : x);
}

void report_put_number(AnalysisReport& report, std::uint32_t row, std::uint32_t col, double x) {
  report.put(row, col, number_cell(x));
}

void report_put_value(AnalysisReport& report, std::uint32_t row, std::uint32_t col, core::Value value) {
  // An empty value adds no entry, so it does not clear one put earlier at the same position.
  if (value.is_empty()) return;
  report.put(row, col, std::move(value));
}

void report_put_row(AnalysisReport& report, std::uint32_t row, std::string_view label, core::Value a, core::Value b) {
  report_put_text(report, row, 0, label);
  report_put_value(report, row, 1, std::move(a));
  report_put_value(report, row, 2, std::move(b));
}

namespace {

// Worksheet functions called by the tools depend on their arguments only.
class DetachedContext final : public functions::CallContext {
 public:
  // Fixed answers for the date system, clock and random numbers keep results independent of the
  // open workbook and of time.
  bool date_1904() const override { return false; }
  double now_serial() override { return 0; }
  double next_random() override { return 0.5; }
};

}  // namespace

core::Value call_sheet_function(std::string_view name, std::vector<core::Value> args) {
  const functions::FunctionEntry* def = functions::find_function(name);
  if (def == nullptr) return core::Value::error(core::ErrorKind::Name);
  // A non-finite argument is answered with #NUM! before the function sees it, so a failed earlier
  // step carries through a chain of calls.
  for (const core::Value& a : args)
    if (a.is_number() && !std::isfinite(a.as_number())) return core::Value::error(core::ErrorKind::Num);
  std::vector<functions::EvalArg> list;
  list.reserve(args.size());
  for (core::Value& a : args) list.push_back(functions::EvalArg{std::move(a), false});
  DetachedContext ctx;
  return functions::call_function(*def, std::span<const functions::EvalArg>(list), ctx);
}

core::Value call_sheet_function_numbers(std::string_view name, double a, double b) {
  return call_sheet_function(name, {core::Value::number(a), core::Value::number(b)});
}

core::Value call_sheet_function_numbers(std::string_view name, double a, double b, double c) {
  return call_sheet_function(name, {core::Value::number(a), core::Value::number(b), core::Value::number(c)});
}

// Errors, text and blanks become NaN. The kind of error is lost: put through number_cell, it comes
// out as #NUM!.
double number_of_value(const core::Value& value) { return value.is_number() ? value.as_number() : std::nan(""); }

// Maps doubles to integers that sort in the same order. Negatives have all bits flipped, since a
// larger magnitude must sort lower; the others get the top bit set, which places them above.
// Negative zero lands just below positive zero, and NaNs fall at the ends according to their sign.
std::uint64_t total_order_key(double x) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Inverse of total_order_key: a set top bit marks a value whose sign bit was clear. The round trip
// keeps every bit.
double from_total_order_key(std::uint64_t key) {
  return std::bit_cast<double>((key >> 63) != 0 ? key & ~(std::uint64_t(1) << 63) : ~key);
}

namespace {

// Least significant digit first, six digits of 11 bits (the top one 9): the counts of all passes
// are taken in one read, and a pass whose digit is the same in every key is skipped.
template <bool WITH_PAYLOAD, class Move>
void radix_passes(std::vector<std::uint64_t>& keys, Move&& move_payload) {
  constexpr int DIGITS = 6, BITS = 11;
  constexpr std::size_t BUCKETS = std::size_t(1) << BITS;
  const std::size_t n = keys.size();
  // Besides saving work, this guards the read of keys[0] below.
  if (n < 2) return;
  std::vector<std::array<std::size_t, BUCKETS>> count(DIGITS);
  for (auto& c : count) c.fill(0);
  for (std::uint64_t k : keys)
    for (int d = 0; d < DIGITS; ++d) ++count[d][(k >> (BITS * d)) & (BUCKETS - 1)];
  std::vector<std::uint64_t> spare(n);
  std::vector<std::uint32_t> order(WITH_PAYLOAD ? n : 0);
  for (int d = 0; d < DIGITS; ++d) {
    const int shift = BITS * d;
    std::array<std::size_t, BUCKETS>& c = count[d];
    // If the first key's bucket holds all n keys, the pass would change nothing. The counts taken
    // up front stay valid because passes reorder keys without altering them.
    if (c[(keys[0] >> shift) & (BUCKETS - 1)] == n) continue;
    std::size_t sum = 0;
    // Turns counts into start positions: 2, 0, 3 becomes 0, 2, 2.
    for (std::size_t& slot : c) {
      const std::size_t here = slot;
      slot = sum;
      sum += here;
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Filling each bucket in reading order keeps the pass stable, and without that the order
      // from the lower digits would be lost.
      const std::size_t at = c[(keys[i] >> shift) & (BUCKETS - 1)]++;
      spare[at] = keys[i];
      // Records where the key stood before this pass, not in the original input, so the payload
      // has to be moved after each pass that runs.
      if constexpr (WITH_PAYLOAD) order[at] = static_cast<std::uint32_t>(i);
    }
    keys.swap(spare);
    if constexpr (WITH_PAYLOAD) move_payload(order);
  }
}

}  // namespace

void sort_total_order(std::vector<double>& values) {
  // Short lists skip the count tables and use a comparison sort on the same keys, so both ways
  // order NaN and signed zeros alike. Comparing the doubles directly would break std::sort's
  // ordering rule when a NaN is present.
  if (values.size() < 64) {
    std::sort(values.begin(), values.end(), [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    return;
  }
  std::vector<std::uint64_t> keys(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) keys[i] = total_order_key(values[i]);
  radix_passes<false>(keys, [](const std::vector<std::uint32_t>&) {});
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = from_total_order_key(keys[i]);
}

// The payload must be as long as the keys, since positions among the keys index it. Entries with
// equal keys keep their original order.
void radix_sort_keys(std::vector<std::uint64_t>& keys, std::vector<std::uint32_t>& payload) {
  std::vector<std::uint32_t> spare(payload.size());
  radix_passes<true>(keys, [&](const std::vector<std::uint32_t>& order) {
    for (std::size_t i = 0; i < order.size(); ++i) spare[i] = payload[order[i]];
    payload.swap(spare);
  });
}

std::string one_decimal(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", x);
  return buf;
}

}  // namespace quorvel::engine::analysis
