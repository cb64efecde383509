// The advanced filter: records of a list selected by a criteria range laid out on a sheet (columns
// AND'ed, rows OR'ed, computed criteria under blank headers), hidden in place or copied elsewhere.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>

#include <nlohmann/json.hpp>

#include "calc/context.hpp"
#include "calc/graph.hpp"
#include "core/coerce.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "display/display_text.hpp"
#include "display/text_case.hpp"
#include "engine/cmd/whatif/criteria_headers.hpp"
#include "engine/cmd/whatif/handlers.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "formula/walk.hpp"
#include "functions/criteria.hpp"
#include "model/cell_store.hpp"
#include "model/column_reads.hpp"
#include "model/formula.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::whatif {

namespace {

// Selects the records of a list that meet a criteria range, then either hides the others or copies
// the matches to another place. The criteria cells are first turned into rows of value tests and
// formulas, so that nothing has to be parsed again for each record. The records are then tested in
// pieces, on several threads when no formula is involved, and the outcome is one hide flag per
// record. Removing duplicates, copying and hiding all work from those flags. The workbook is
// edited only at the end, inside a transaction, so an error in the ranges or criteria leaves it
// untouched.
constexpr std::string_view FILTER_ID = "data.advancedFilter";
constexpr std::uint64_t LIST_CELL_LIMIT = 50'000'000;
constexpr std::uint32_t CRITERIA_COL_LIMIT = 1'024;
constexpr std::uint32_t CRITERIA_ROW_LIMIT = 10'000;
constexpr std::uint32_t LAST_ROW = 1'048'575;
constexpr std::uint32_t LAST_COL = 16'383;

// Begins stands for a criteria text without an operator: it matches texts that start with the
// operand.
enum class Op : std::uint8_t { Lt, Gt, Le, Ge, Eq, Ne, Begins };

// A criteria text taken apart once: its operator and operand, and what the operand reads as.
struct TextTest {
  Op op = Op::Begins;
  bool empty_operand = false;
  std::optional<double> number;          // a numeric operand
  std::string lower;                      // the operand lower-cased, not trimmed
  bool wildcards = false;                 // "=" with "*" or "?" in the operand
  functions::WildcardPattern pattern;     // for "=" with wildcards and for "begins"
};

// `field` counts from the list's first column, so it is also the index into Filter::read_field and
// Piece::columns.
struct ValueCriterion {
  std::uint32_t field = 0;
  core::Value value;
  std::optional<TextTest> text;  // for a non-empty Text value
};

// The sheet, row and column are those of the criteria cell that holds the formula, and the formula
// is evaluated as if standing there for every record.
struct ComputedCriterion {
  formula::ExprPtr expr;
  std::uint64_t sheet = 0;
  std::uint32_t row = 0, col = 0;
};

using Criterion = std::variant<ValueCriterion, ComputedCriterion>;
using CriteriaRow = std::vector<Criterion>;

// Splits a criteria text into operator and operand. The two-character operators are tried first,
// otherwise "<=5" would be read as "<" with the operand "=5". For example ">=10" gives Ge with the
// number 10, and "ab" gives Begins with the pattern "ab*".
TextTest parse_text_test(const std::string& t) {
  TextTest test;
  std::string_view operand = t;
  const auto starts = [&](std::string_view p) { return t.size() >= p.size() && t.compare(0, p.size(), p) == 0; };
  if (t.size() >= 2 && starts("<>")) {
    test.op = Op::Ne;
  } else if (t.size() >= 2 && starts(">=")) {
    test.op = Op::Ge;
  } else if (t.size() >= 2 && starts("<=")) {
    test.op = Op::Le;
  } else if (starts("<")) {
    test.op = Op::Lt;
  } else if (starts("=")) {
    test.op = Op::Eq;
  } else if (starts(">")) {
    test.op = Op::Gt;
  }
  if (test.op == Op::Ne || test.op == Op::Ge || test.op == Op::Le) {
    operand.remove_prefix(2);
  } else if (test.op != Op::Begins) {
    operand.remove_prefix(1);
  }
  test.empty_operand = operand.empty();
  if (test.empty_operand) return test;
  // Only the number reading ignores surrounding spaces; the text kept in `lower` has them, so they
  // count in text comparisons.
  if (auto n = core::parse_number_input(core::trim_white_space(operand), false)) test.number = n->value;
  test.lower = display::lower_case(operand);
  if (!test.number) {
    if (test.op == Op::Eq || test.op == Op::Ne) {
      test.wildcards = operand.find_first_of("*?") != std::string_view::npos;
      if (test.wildcards) test.pattern = functions::compile_wildcard_pattern(test.lower);
    } else if (test.op == Op::Begins) {
      test.pattern = functions::compile_wildcard_pattern(test.lower + "*");
    }
  }
  return test;
}

// Holds references only, so it must not outlive the workbook and sheet it was made from.
struct Record {
  const model::Workbook& workbook;
  const model::Sheet& sheet;
  std::uint32_t row;
};

bool text_holds(const TextTest& t, const core::Value& v, const Record& rec, std::uint32_t col) {
  // Formatting a cell's text costs far more than looking at its value, so it is done only on the
  // paths that need it.
  const auto shown = [&] { return display::shown_text(rec.workbook, rec.sheet, rec.row, col); };
  // A bare "=" holds for blank cells and for those that show nothing, a bare "<>" for the rest.
  // The other operators without an operand set no condition.
  if (t.empty_operand) {
    switch (t.op) {
      case Op::Eq: return v.is_empty() || shown().empty();
      case Op::Ne: return !v.is_empty() && !shown().empty();
      default: return true;
    }
  }
  if (t.op == Op::Begins) {
    if (v.is_empty()) return false;
    if (v.is_number() && t.number)
      return std::fabs(v.as_number() - *t.number) <= std::max(std::fabs(*t.number), 1.0) * 1e-12;
    return functions::wildcard_match(t.pattern, display::lower_case(shown()));
  }
  // Stays empty when the two sides cannot be ordered: a blank cell, NaN, or a number against a
  // text in either direction. An empty order equals none of -1, 0 and 1, so "<5" fails for such
  // cells.
  std::optional<int> order;
  if (v.is_empty()) {
  } else if (v.is_number()) {
    if (t.number && !std::isnan(v.as_number()) && !std::isnan(*t.number))
      order = v.as_number() < *t.number ? -1 : (v.as_number() > *t.number ? 1 : 0);
  } else if (!t.number) {
    // Both sides are lower-cased and compared by their bytes, so the order follows no language's
    // sorting rules.
    const int c = display::lower_case(shown()).compare(t.lower);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const auto text_equal = [&] {
    const std::string s = display::lower_case(shown());
    return t.wildcards ? functions::wildcard_match(t.pattern, s) : s == t.lower;
  };
  switch (t.op) {
    case Op::Lt: return order == -1;
    case Op::Gt: return order == 1;
    case Op::Le: return order == -1 || order == 0;
    case Op::Ge: return order == 0 || order == 1;
    case Op::Eq: return t.number ? order == 0 : text_equal();
    // A cell that cannot be ordered against a number counts as different from it: "<>5" holds for
    // blank cells and for texts.
    case Op::Ne: return t.number ? order != 0 : !text_equal();
    case Op::Begins: break;
  }
  return false;
}

// Tests records against the criteria rows. Fill `rows` first, then call read_columns, which sizes
// its table from them; from then on the filter is only read, which lets several threads share it.
// The workbook and sheet are held by reference and must outlive it.
struct Filter {
  const model::Workbook& workbook;
  const model::Sheet& sheet;
  core::RangeRef list;
  std::vector<CriteriaRow> rows;
  // Which fields a value criterion names: their stored values are read a piece of records at a time,
  // in one walk over the list's stored cells, which stay as they are while the filter runs; none
  // when the sheet has spilled arrays, whose values are looked up.
  std::vector<bool> read_field{};

  // The first and last column a value criterion names; none when no column is read.
  std::uint32_t read_first = 1, read_last = 0;

  void read_columns() {
    // Leaving read_field empty sends value_at to the lookup that also knows spilled values, which
    // a walk over the stored cells would miss.
    if (!sheet.spill_areas.empty() || list.end.row == list.start.row) return;
    read_field.assign(list.end.col - list.start.col + 1, false);
    bool any = false;
    for (const CriteriaRow& r : rows) {
      for (const Criterion& c : r) {
        if (const auto* vc = std::get_if<ValueCriterion>(&c)) any = read_field[vc->field] = true;
      }
    }
    // With computed criteria alone the column span stays empty (first above last), and test_rows
    // then skips its walk.
    if (!any) return;
    std::uint32_t first = list.end.col, last = list.start.col;
    for (std::uint32_t f = 0; f < read_field.size(); ++f) {
      if (!read_field[f]) continue;
      first = std::min(first, list.start.col + f);
      last = std::max(last, list.start.col + f);
    }
    read_first = first;
    read_last = last;
  }

  // The read fields' stored values for the records of one piece of rows (null for an empty cell):
  // columns[field][row - from], no list for a field that is not read.
  struct Piece {
    std::uint32_t from = 0;
    std::vector<std::vector<const core::Value*>> columns;
    std::vector<std::uint8_t> tested;  // by row - from
  };

  // Tests the records of the rows from ... to: held(row, whether the criteria hold) for each. A record
  // with stored cells is tested as one walk down the list's cells reaches it (its cells are then still
  // in the core's cache), the others after.
  template <class Held>
  void test_rows(std::uint32_t from, std::uint32_t to, Piece& piece, Held&& held) const {
    // The piece is reused for one range of rows after another, so its lists are reset here. The
    // range includes both ends and must not be empty.
    piece.from = from;
    piece.columns.resize(read_field.size());
    const std::size_t n = std::size_t(to - from) + 1;
    piece.tested.assign(n, 0);
    if (read_first <= read_last) {
      std::vector<std::uint32_t> cols;
      for (std::uint32_t col = read_first; col <= read_last; ++col) {
        // The span may hold columns no criterion names: with fields 0 and 3 in use, the two
        // between them are left out.
        if (!read_field[col - list.start.col]) continue;
        cols.push_back(col);
        piece.columns[col - list.start.col].assign(n, nullptr);
      }
      // The walk is driven by the first read column but also gives the row's other cells, so
      // `first` can be null while later columns hold values.
      model::for_each_column_row(sheet.cells, cols.front(), from, to,
                                 [&](std::uint32_t row, const model::RowCells& cells, const model::Cell* first) {
                                   const std::size_t i = row - from;
                                   piece.columns[cols.front() - list.start.col][i] = first != nullptr ? &first->value : nullptr;
                                   for (std::size_t c = 1; c < cols.size(); ++c) {
                                     const model::Cell* other = cells.find(cols[c]);
                                     piece.columns[cols[c] - list.start.col][i] = other != nullptr ? &other->value : nullptr;
                                   }
                                   // The record can be tested only now, when the pointers of all
                                   // read columns are in place for this row.
                                   held(row, matches(row, piece));
                                   piece.tested[i] = 1;
                                 });
    }
    // Rows the walk did not reach have null in every read column and are tested as blank; they can
    // still match, for example with "=". When no column is read, this loop tests all the rows.
    // Comparing after the body includes `to` without stepping past it.
    for (std::uint32_t row = from;; ++row) {
      if (piece.tested[row - from] == 0) held(row, matches(row, piece));
      if (row == to) break;
    }
  }

  // Whether the records can be tested side by side: value criteria read nothing but the sheet.
  bool tests_apart() const {
    for (const CriteriaRow& r : rows) {
      for (const Criterion& c : r) {
        // One computed criterion is enough to keep the whole filter on a single thread.
        if (std::holds_alternative<ComputedCriterion>(c)) return false;
      }
    }
    return true;
  }

  // The pointer refers to the sheet's own value or to a shared empty one, so nothing is copied. It
  // can be null when it comes from the spill lookup, which the caller has to allow for.
  const core::Value* value_at(std::uint32_t field, std::uint32_t row, const Piece& piece) const {
    if (field < read_field.size() && read_field[field]) {
      static const core::Value EMPTY_FIELD;
      const core::Value* stored = piece.columns[field][row - piece.from];
      return stored != nullptr ? stored : &EMPTY_FIELD;
    }
    return model::cell_or_spill_value(sheet, row, list.start.col + field);
  }

  bool holds(const Criterion& c, std::uint32_t row, const Piece& piece) const {
    if (const auto* vc = std::get_if<ValueCriterion>(&c)) {
      const std::uint32_t col = list.start.col + vc->field;
      static const core::Value EMPTY_VALUE;
      const core::Value* stored = value_at(vc->field, row, piece);
      const core::Value& v = stored == nullptr ? EMPTY_VALUE : *stored;
      const core::Value& want = vc->value;
      switch (want.type()) {
        // Reached for a criteria formula whose result is empty; it restricts nothing.
        case core::ValueType::Empty: return true;
        case core::ValueType::Number:
          // Numbers match within a relative tolerance that never drops below 1e-12: for 100 it is
          // 1e-10, for 0.5 it is 1e-12.
          return v.is_number() && std::fabs(v.as_number() - want.as_number()) <=
                                      std::max(std::fabs(want.as_number()), 1.0) * 1e-12;
        case core::ValueType::Bool: return v.is_bool() && v.as_bool() == want.as_bool();
        case core::ValueType::Error: return v.is_error() && v.as_error() == want.as_error();
        case core::ValueType::Array: return false;
        case core::ValueType::Text:
          // An empty text was not parsed into a test and so accepts every record.
          return !vc->text || text_holds(*vc->text, v, Record{workbook, sheet, row}, col);
      }
      return false;
    }
    const auto& cc = std::get<ComputedCriterion>(c);
    // The formula is written for the first record, so its references move down by the distance
    // from it. With the headers in row 0, the record in row 4 gives 4 - (0 + 1) = 3, and the first
    // record needs no shift.
    const std::int64_t shift = std::int64_t(row) - (list.start.row + 1);
    const formula::ExprPtr moved = shift == 0 ? cc.expr : formula::shift_references(cc.expr, shift, 0);
    core::Value result = calc::evaluate_expr_at(workbook, cc.sheet, cc.row, cc.col, *moved);
    result = core::value_to_scalar(result);
    // A result that cannot be read as a boolean makes the criterion fail and does not stop the
    // filter.
    const auto b = core::value_to_bool(result);
    return b.ok() && *b;
  }

  // True as soon as one criteria row holds in full. No rows at all accept every record, and so
  // does a row without criteria, since nothing in it can fail.
  bool matches(std::uint32_t row, const Piece& piece) const {
    if (rows.empty()) return true;
    for (const CriteriaRow& r : rows) {
      bool all = true;
      for (const Criterion& c : r) {
        if (!holds(c, row, piece)) {
          all = false;
          break;
        }
      }
      if (all) return true;
    }
    return false;
  }
};

// List headers and criteria labels both go through this, so " Price " and "price" name the same
// column.
std::string normalised_label(const model::Workbook& wb, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  return display::lower_case(core::trim_white_space(display::shown_text(wb, sheet, row, col)));
}

}  // namespace

// Works in stages: resolve the ranges, build the criteria, flag the records, drop duplicates, then
// copy or hide. The first row of both ranges holds the labels. Without `range` the list is the
// region around the active cell.
CommandResult advanced_filter_command(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  ResolvedRange list;
  if (const auto text = get_str_param(params, "range")) {
    auto r = resolve_range_text(wb, *text, FILTER_ID);
    if (!r) return core::Err{r.error()};
    list = *r;
  } else {
    list.sheet = wb.active_sheet;
    list.range = current_region(*wb.sheets[list.sheet], book->active_cell.row, book->active_cell.col);
  }
  auto criteria = resolve_range_param(engine, params, "criteria", FILTER_ID);
  if (!criteria) return core::Err{criteria.error()};
  const core::RangeRef& lr = list.range;
  const core::RangeRef& cr = criteria->range;
  // The sizes are 64-bit because their product can exceed 32 bits: 1,048,576 rows by 16,384
  // columns is 2^34 cells, which would wrap to 0 and pass the limit.
  const std::uint64_t list_rows = lr.end.row - lr.start.row + 1, list_cols = lr.end.col - lr.start.col + 1;
  if (list_rows * list_cols > LIST_CELL_LIMIT) return core::Err{invalid_params(FILTER_ID, "the list range is too large")};
  if (cr.end.col - cr.start.col + 1 > CRITERIA_COL_LIMIT || cr.end.row - cr.start.row + 1 > CRITERIA_ROW_LIMIT)
    return core::Err{invalid_params(FILTER_ID, "the criteria range is too large")};

  const model::Sheet& sheet = *wb.sheets[list.sheet];
  std::vector<std::string> fields;
  for (std::uint32_t c = lr.start.col; c <= lr.end.col; ++c) fields.push_back(normalised_label(wb, sheet, lr.start.row, c));
  const model::Sheet& csheet = *wb.sheets[criteria->sheet];
  std::vector<std::string> labels;
  for (std::uint32_t c = cr.start.col; c <= cr.end.col; ++c) labels.push_back(normalised_label(wb, csheet, cr.start.row, c));

  Filter filter{wb, sheet, lr, {}};
  // A criteria range of one row holds labels only, so no row is added and every record matches.
  for (std::uint32_t r = cr.start.row + 1; r <= cr.end.row && cr.end.row > cr.start.row; ++r) {
    CriteriaRow row;
    for (std::uint32_t c = cr.start.col; c <= cr.end.col; ++c) {
      const model::Cell* own = model::get_cell(csheet.cells, r, c);
      const bool has_formula = own != nullptr && own->formula;
      const core::Value v = model::value_at(csheet, r, c);
      // A blank criteria cell sets no condition. A formula with an empty result is kept, because
      // the formula may be a computed criterion.
      if (!has_formula && v.is_empty()) continue;
      const std::string& label = labels[c - cr.start.col];
      // A blank label is never looked up, even if the list has a blank header. When several
      // headers are alike, the first one is taken.
      const auto field = label.empty() ? fields.end() : std::find(fields.begin(), fields.end(), label);
      if (field != fields.end()) {
        ValueCriterion vc;
        vc.field = static_cast<std::uint32_t>(field - fields.begin());
        vc.value = v;
        if (v.is_text() && !v.as_text().empty()) vc.text = parse_text_test(v.as_text());
        row.push_back(std::move(vc));
        continue;
      }
      formula::ExprPtr expr = has_formula ? model::formula_expr(*own->formula) : nullptr;
      if (expr) {
        row.push_back(ComputedCriterion{std::move(expr), criteria->sheet, r, c});
        continue;
      }
      return core::Err{EngineError::message("The criteria label `" + label + "` doesn't match a column of the list.")};
    }
    // A fully blank criteria row is added too, and as an empty row it makes every record match.
    filter.rows.push_back(std::move(row));
  }
  const bool unique = get_bool_param(params, "unique").value_or(false);
  filter.read_columns();

  // Each record's hidden flag, in pieces side by side where the criteria allow (a computed criterion
  // runs the formula engine, on this thread alone), with each piece's count of matches.
  const std::uint32_t records = lr.end.row > lr.start.row ? lr.end.row - lr.start.row : 0;
  // Entry k belongs to row start + 1 + k. One byte per record, unlike the packed bits of
  // vector<bool>, lets threads write neighbouring flags without a data race.
  std::vector<std::uint8_t> hide(records, 0);
  std::size_t matched = 0;
  {
    // A piece is short, so that its lists of values stay in the core's cache and the pieces are shared
    // out evenly.
    constexpr std::uint32_t PIECE_RECORDS = 4'096;
    // Rounds up so that the last, shorter piece counts: 10,000 records give 14,095 / 4,096, so 3
    // pieces. No records give none.
    const std::size_t pieces = (std::size_t(records) + PIECE_RECORDS - 1) / PIECE_RECORDS;
    const unsigned threads = filter.tests_apart() ? core::row_piece_threads(pieces, core::LIST_WALK_THREADS) : 1u;
    std::vector<std::size_t> piece_matched(pieces, 0);
    // One working piece per thread: its lists keep their memory from task to task and are never
    // shared.
    std::vector<Filter::Piece> worker_piece(threads);
    core::run_tasks(threads, pieces, [&](unsigned worker, std::size_t piece) {
      // For a list with headers in row 0 and 10,000 records, piece 2 starts at 0 + 1 + 8,192 =
      // 8,193 and is cut off at row 10,000.
      const std::uint32_t from = lr.start.row + 1 + std::uint32_t(piece) * PIECE_RECORDS;
      const std::uint32_t to = std::uint32_t(std::min<std::uint64_t>(lr.end.row, std::uint64_t(from) + PIECE_RECORDS - 1));
      std::size_t here = 0;
      filter.test_rows(from, to, worker_piece[worker], [&](std::uint32_t r, bool match) {
        hide[r - lr.start.row - 1] = match ? 0 : 1;
        here += match ? 1 : 0;
      });
      piece_matched[piece] = here;
    });
    for (const std::size_t n : piece_matched) matched += n;
  }
  // With `unique`, a match whose shown texts repeat an earlier match's is hidden too.
  if (unique && matched > 0) {
    std::unordered_set<std::string> keys;
    for (std::uint32_t k = 0; k < records; ++k) {
      if (hide[k] != 0) continue;
      const std::uint32_t r = lr.start.row + 1 + k;
      std::string key;
      for (std::uint32_t c = lr.start.col; c <= lr.end.col; ++c) {
        key += display::lower_case(display::shown_text(wb, sheet, r, c));
        // The separator keeps column borders apart: without it "ab" next to "c" and "a" next to
        // "bc" would give the same key.
        key += '\x1f';
      }
      // The first of several equal records stays. The count is lowered with each flag so that it
      // still equals the number of shown records, which the results below rely on.
      if (!keys.insert(std::move(key)).second) {
        hide[k] = 1;
        --matched;
      }
    }
  }

  if (const auto copy_to = get_str_param(params, "copyTo")) {
    auto dest = resolve_range_text(wb, *copy_to, FILTER_ID);
    if (!dest) return core::Err{dest.error()};
    const std::uint32_t r0 = dest->range.start.row, c0 = dest->range.start.col;
    // The area the whole list would fill at the destination, cut off at the sheet's edge. Only the
    // top left cell of `copyTo` matters. The overlap test and the clearing both use this area,
    // however few records match.
    const core::RangeRef block{{r0, c0},
                               {static_cast<std::uint32_t>(std::min<std::uint64_t>(r0 + list_rows - 1, LAST_ROW)),
                                static_cast<std::uint32_t>(std::min<std::uint64_t>(c0 + list_cols - 1, LAST_COL))}};
    const bool overlaps = block.start.row <= lr.end.row && lr.start.row <= block.end.row &&
                          block.start.col <= lr.end.col && lr.start.col <= block.end.col;
    if (dest->sheet == list.sheet && overlaps)
      return core::Err{EngineError::message("The extract range can't overlap the list range.")};
    std::vector<std::uint32_t> copy_rows{lr.start.row};
    copy_rows.reserve(matched + 1);
    for (std::uint32_t k = 0; k < records; ++k) {
      if (hide[k] == 0) copy_rows.push_back(lr.start.row + 1 + k);
    }
    // Covers the header and the matches only: copying to E1 from a two-column list with 3 of 10
    // records matching gives E1:F4, while the block is E1:F11.
    const core::RangeRef written{
        block.start,
        {static_cast<std::uint32_t>(std::min<std::uint64_t>(r0 + copy_rows.size() - 1, LAST_ROW)), block.end.col}};
    struct CopyRecord {
      std::uint32_t row, col;
      model::Cell cell;
    };
    std::vector<CopyRecord> records;
    for (std::size_t k = 0; k < copy_rows.size(); ++k) {
      if (r0 + k > LAST_ROW) break;
      for (std::uint32_t f = 0; f < list_cols && c0 + f <= LAST_COL; ++f) {
        model::Cell cell;
        // Values and styles are copied but not formulas, so the copies do not follow later changes
        // in the list.
        cell.value = model::value_at(sheet, copy_rows[k], lr.start.col + f);
        cell.style = model::effective_style_id(sheet, copy_rows[k], lr.start.col + f);
        records.push_back({static_cast<std::uint32_t>(r0 + k), c0 + f, std::move(cell)});
      }
    }
    const std::size_t dest_sheet = dest->sheet;
    auto done = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
      auto target = sheet_mut_or_error(tx.workbook, dest_sheet);
      if (!target) return core::Err{target.error()};
      model::Sheet& s = **target;
      std::vector<core::CellRef> stored;
      // The positions are collected first because removing cells while walking the same store
      // would disturb the walk.
      for (const auto& placed : model::cells_in_range(s.cells, block)) stored.push_back({placed.row, placed.col});
      for (const core::CellRef& c : stored) {
        model::remove_cell(s, c.row, c.col);
        tx.mark_changed(dest_sheet, c.row, c.col);
      }
      for (CopyRecord& rec : records) {
        if (!model::is_blank_cell(rec.cell)) model::set_cell(s, rec.row, rec.col, std::move(rec.cell));
      }
      // Marks the blank cells of the result as well, which the loop above does not store.
      for (std::uint32_t r = written.start.row; r <= written.end.row; ++r)
        for (std::uint32_t c = written.start.col; c <= written.end.col; ++c) tx.mark_changed(dest_sheet, r, c);
      return Json(nullptr);
    });
    if (!done) return core::Err{done.error()};
    Json out = Json::object();
    out["matched"] = matched;
    out["range"] = core::range_ref_to_a1(written);
    return out;
  }

  const std::size_t list_sheet = list.sheet;
  auto done = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto target = sheet_mut_or_error(tx.workbook, list_sheet);
    if (!target) return core::Err{target.error()};
    model::Sheet& s = **target;
    const std::uint32_t first_record = lr.start.row + 1, last_record = lr.start.row + records;
    const auto record = s.rows.lower_bound(first_record);
    // Even when every record matches, rows with a record of their own may carry a hidden flag from
    // before that has to be cleared. If none has one, the rows are left alone.
    const bool touches = records > 0 && (matched < records || (record != s.rows.end() && record->first <= last_record));
    if (touches) {
      // The list's rows take their flags, the others stay as they were; a shown row's record that says
      // nothing else goes.
      model::set_rows_hidden_as(s, first_record, last_record, hide, true);
    }
    // Hidden rows change what SUBTOTAL and AGGREGATE give: every formula is recomputed, unless none
    // reads a cell or is volatile.
    tx.full_recalc = tx.graph == nullptr || !tx.graph->get().precedents.empty() || !tx.graph->get().volatile_cells.empty();
    tx.skip_protection_check = true;  // no cell changes
    return Json(nullptr);
  });
  if (!done) return core::Err{done.error()};
  Json out = Json::object();
  out["matched"] = matched;
  // Includes the duplicates hidden by `unique`, since they were taken off the count of matches.
  out["hiddenRows"] = records - matched;
  return out;
}

}  // namespace quorvel::engine::whatif
