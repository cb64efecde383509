// The autofilter's evaluation: thresholds first, then each data row against the criteria in order,
// then the hidden flags written in one pass.

#include "engine/cmd/data/autofilter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "core/coerce.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "display/display_text.hpp"
#include "engine/cmd/data/shown_key.hpp"
#include "functions/criteria.hpp"
#include "model/column_reads.hpp"
#include "model/geometry.hpp"
#include "model/hidden_rows.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace autofilter_eval {

// The value's own text: numbers in general form, TRUE/FALSE, an error's literal.
std::string plain_text(const core::Value& value) {
  // Errors are answered first with their literal; any other value that cannot be turned into text
  // becomes the empty text.
  if (value.is_error()) return std::string(core::error_literal(value.as_error()));
  auto text = core::value_to_text(value);
  return text.ok() ? std::move(*text) : std::string();
}

// Unordered is the outcome when either number is NaN: it satisfies `<>` and no other operator.
enum class Order : std::uint8_t { Less, Equal, Greater, Unordered };

bool has_wildcard(std::string_view text) {
  return text.find('*') != std::string_view::npos || text.find('?') != std::string_view::npos;
}

// Kept at the same index as its criterion. Only top/bottom and average criteria fill it in, and
// `cut` stays empty when the column holds no number.
struct Threshold {
  double mean = 0;
  std::optional<double> cut;
};

const model::Style& style_at(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                             std::uint32_t col) {
  return model::style_by_id(workbook.styles, model::effective_style_id(sheet, row, col));
}

}  // namespace autofilter_eval

// Decides in a fixed order: the text operators, then unknown operators, then wildcards, then
// numbers, and last a comparison of the displayed texts. Case is folded wherever text is compared.
bool test_custom_condition(bool is_number, double number, std::string_view display, std::string_view op,
                           std::string_view value) {
  using autofilter_eval::Order;
  const auto lower_contains = [&](auto test) { return test(core::fold_case(display), core::fold_case(value)); };
  if (op == "beginsWith") return lower_contains([](const std::string& d, const std::string& v) { return d.starts_with(v); });
  if (op == "endsWith") return lower_contains([](const std::string& d, const std::string& v) { return d.ends_with(v); });
  if (op == "contains") {
    return lower_contains([](const std::string& d, const std::string& v) { return d.find(v) != std::string::npos; });
  }
  if (op == "notContains") {
    return lower_contains([](const std::string& d, const std::string& v) { return d.find(v) == std::string::npos; });
  }
  const bool ordered_op = op == "<" || op == ">" || op == "<=" || op == ">=";
  // An operator that is not known lets the row through instead of hiding it.
  if (!ordered_op && op != "=" && op != "<>") return true;
  // Comes before the operand is read as a number, so a pattern is matched against what the cell
  // shows: `=1*` accepts a number shown as 12. The ordering operators do not treat * and ? as
  // wildcards.
  if ((op == "=" || op == "<>") && autofilter_eval::has_wildcard(value)) {
    const bool match = functions::wildcard_match(core::fold_case(value), core::fold_case(display));
    return op == "=" ? match : !match;
  }
  const std::optional<core::ParsedNumber> parsed = core::parse_number_input(core::trim_white_space(value), false);
  Order c = Order::Unordered;
  if (is_number && parsed) {
    const double a = number, b = parsed->value;
    // NaN has to be asked about first: it is neither less nor greater, so the chain would
    // otherwise end at Equal.
    c = std::isnan(a) || std::isnan(b) ? Order::Unordered : a < b ? Order::Less : a > b ? Order::Greater : Order::Equal;
  } else if (!is_number && parsed && ordered_op) {
    // A cell that is no number never satisfies an ordering against a number: "abc" fails both `>
    // 5` and `<= 5`. For `=` and `<>` the texts are compared below, so a text cell showing 5 does
    // equal the operand 5.
    return false;
  } else {
    // Also reached by a number cell whose operand does not read as a number; its displayed text is
    // then compared.
    const int cmp = core::fold_case(display).compare(core::fold_case(value));
    c = cmp < 0 ? Order::Less : cmp > 0 ? Order::Greater : Order::Equal;
  }
  if (op == "=") return c == Order::Equal;
  if (op == "<>") return c != Order::Equal;
  if (op == ">") return c == Order::Greater;
  if (op == ">=") return c == Order::Greater || c == Order::Equal;
  if (op == "<") return c == Order::Less;
  // Only `<=` is left here, as every other operator has returned.
  return c == Order::Less || c == Order::Equal;
}

// True when the range takes in the header row of a table that has filtered-out rows. Sharing a
// single column with the table is enough; the range need not cover its full width.
bool cut_holds_filtered_table_header(const model::Sheet& sheet, const core::RangeRef& range) {
  for (const model::Table& table : sheet.tables) {
    const std::uint32_t header = table.range.start.row;
    if (!table.header_row || header < range.start.row || header > range.end.row) continue;
    if (table.range.end.col < range.start.col || range.end.col < table.range.start.col) continue;
    if (!model::filtered_out_row_runs(sheet, table.range).empty()) return true;
  }
  return false;
}

// Works out the flag of each data row first and touches the sheet only at the end. Returns how
// many data rows the filter hides, whether or not any flag changed; without a filter, or with a
// header row alone, that is 0.
std::uint64_t apply_autofilter(model::Workbook& workbook, std::size_t sheet_index) {
  using namespace autofilter_eval;
  if (sheet_index >= workbook.sheets.size() || !workbook.sheets[sheet_index]->autofilter) return 0;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  const model::AutoFilter filter = *sheet.autofilter;
  const std::uint32_t header = filter.range.start.row, last = filter.range.end.row, c0 = filter.range.start.col;
  if (last <= header) return 0;

  // Means and cut-offs, once per criterion.
  std::vector<Threshold> thresholds(filter.criteria.size());
  for (std::size_t i = 0; i < filter.criteria.size(); ++i) {
    const model::FilterEntry& entry = filter.criteria[i];
    const auto* top = std::get_if<model::FilterTop10>(&entry.criterion);
    // Only these two kinds need a look at the whole column before a single row can be judged.
    if (top == nullptr && !std::holds_alternative<model::FilterAboveAverage>(entry.criterion)) continue;
    // Added in 64 bits and clamped, so a large column offset cannot wrap round to a column at the
    // left of the sheet.
    const std::uint32_t col = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(c0) + entry.column, UINT32_MAX));
    std::vector<double> numbers;
    double sum = 0;
    // The loop leaves through the break at `last`: were `last` the largest row number, r <= last
    // would hold for every r.
    for (std::uint32_t r = header + 1; r <= last && r != 0; ++r) {
      const core::Value* v = model::cell_or_spill_value(sheet, r, col);
      if (v != nullptr && v->is_number()) {
        numbers.push_back(v->as_number());
        sum += v->as_number();
      }
      if (r == last) break;
    }
    const std::size_t n = numbers.size();
    thresholds[i].mean = n == 0 ? 0 : sum / double(n);
    if (top != nullptr && n > 0) {
      double k = top->count;
      // A percentage is taken of the numbers found, not of the rows, and rounded up: 10 percent of
      // 25 numbers is 2.5, so k = 3 and the cut is the third number.
      if (top->percent) k = std::max(0.0, std::ceil(double(top->count) * double(n) / 100.0));
      // Turns the k-th item into a zero-based position. k is held to n so that asking for more
      // items than there are takes them all, and a k of 0 still uses the first position.
      const std::size_t pos = k <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(std::min(k, double(n))), n) - 1;
      if (top->bottom) {
        // Only the number at `pos` has to be in its sorted place, so a full sort is not needed.
        // Bottom filters order upwards, top filters downwards.
        std::nth_element(numbers.begin(), numbers.begin() + std::ptrdiff_t(pos), numbers.end());
      } else {
        std::nth_element(numbers.begin(), numbers.begin() + std::ptrdiff_t(pos), numbers.end(), std::greater<>());
      }
      thresholds[i].cut = numbers[pos];
    }
  }

  // Tells whether one row satisfies criterion i. The workers below call it at the same time, so it
  // must only read the workbook, the thresholds and the filter.
  const auto passes = [&](std::size_t i, std::uint32_t r) {
    const model::FilterEntry& entry = filter.criteria[i];
    const std::uint32_t col = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(c0) + entry.column, UINT32_MAX));
    static const core::Value EMPTY;
    const core::Value* found = model::cell_or_spill_value(sheet, r, col);
    const core::Value& value = found != nullptr ? *found : EMPTY;
    return std::visit(
        [&](const auto& c) -> bool {
          using C = std::decay_t<decltype(c)>;
          if constexpr (std::is_same_v<C, model::FilterValues>) {
            // An empty cell is governed by the `blanks` flag alone and is never compared with the
            // listed texts.
            if (value.is_empty()) return c.blanks;
            const std::string shown = display::shown_text(workbook, sheet, r, col);
            std::optional<std::string> plain;
            // An item may match the text as shown or the plain text: 0.5 shown as 50% is let
            // through by either "50%" or "0.5". The plain text is made at most once per row, and
            // only when the first item does not match as shown.
            for (const std::string& item : c.values) {
              if (core::equals_ascii_nocase(item, shown)) return true;
              if (!plain) plain = plain_text(value);
              if (core::equals_ascii_nocase(item, *plain)) return true;
            }
            return false;
          } else if constexpr (std::is_same_v<C, model::FilterCustom>) {
            const std::string shown = display::shown_text(workbook, sheet, r, col);
            const bool num = value.is_number();
            const double x = num ? value.as_number() : 0;
            const bool a = test_custom_condition(num, x, shown, c.a.op, c.a.operand);
            if (!c.b) return a;
            const bool b = test_custom_condition(num, x, shown, c.b->op, c.b->operand);
            // Without a second condition the first has already decided; with one, `and_` chooses
            // between needing both and needing either.
            return c.and_ ? (a && b) : (a || b);
          } else if constexpr (std::is_same_v<C, model::FilterTop10>) {
            if (!value.is_number()) return false;
            const std::optional<double>& cut = thresholds[i].cut;
            if (!cut) return true;
            // The comparison includes the cut, so ties all pass: the top 2 of 9, 8, 8, 7 has its
            // cut at 8 and lets three rows through.
            return c.bottom ? value.as_number() <= *cut : value.as_number() >= *cut;
          } else if constexpr (std::is_same_v<C, model::FilterAboveAverage>) {
            if (!value.is_number()) return false;
            // Strict both ways, so a number equal to the mean passes neither the above nor the
            // below filter.
            return c.above ? value.as_number() > thresholds[i].mean : value.as_number() < thresholds[i].mean;
          } else if constexpr (std::is_same_v<C, model::FilterFillColor>) {
            return style_at(workbook, sheet, r, col).fill.fg == c.color;
          } else if constexpr (std::is_same_v<C, model::FilterFontColor>) {
            return style_at(workbook, sheet, r, col).font.color == c.color;
          } else {
            // Kinds of criterion not evaluated here leave the row as it is. This reads the sheet's
            // present flags, which is why no flag may be written before all pieces are done.
            return !model::row_hidden(sheet, r);
          }
        },
        entry.criterion);
  };

  // A value or custom criterion tests the text a cell shows, which for a typed text or number is set
  // by its style and value alone: each such pair is tested once per criterion.
  // Rows are tested in pieces side by side, each worker with its own answers: a walk waits on memory,
  // row by row. A value or custom criterion tests a piece's rows in one walk down its column (a lookup
  // per row would find the row's band again each time): a typed text or number by its key, as the walk
  // reaches the cell; any other row is tested on its own after the walk.
  const auto keyed_criterion = [&](std::size_t i) {
    const model::FilterCriterion& c = filter.criteria[i].criterion;
    return std::holds_alternative<model::FilterValues>(c) || std::holds_alternative<model::FilterCustom>(c);
  };
  constexpr std::uint32_t PIECE_ROWS = 4'096;
  const std::uint32_t rows = last - header;
  // Rounds up, so the last piece may be short: 10,000 rows make three pieces of 4,096, 4,096 and
  // 1,808.
  const std::size_t pieces = (std::size_t(rows) + PIECE_ROWS - 1) / PIECE_ROWS;
  const unsigned threads = core::row_piece_threads(pieces, core::LIST_WALK_THREADS);
  // A text read in pieces side by side may sit in several storages, each its own key: a key not met
  // before is looked for by its style and text too, before its cell is tested.
  struct Worker {
    // One table per criterion, because the same cell may pass one criterion and fail another. Each
    // worker owns its tables, so they need no lock.
    std::vector<ShownKeyTable<bool>> seen;
    std::vector<std::unordered_map<std::string, bool>> seen_texts;  // by style and text
    std::string text_key;
    std::vector<std::uint8_t> keyed;  // the piece's rows the walk tested by their key
  };
  std::vector<Worker> workers(threads);
  for (Worker& w : workers) {
    w.seen.resize(filter.criteria.size());
    w.seen_texts.resize(filter.criteria.size());
  }
  // Index 0 is the row below the header. Whole bytes matter here: workers write neighbouring
  // elements at the same time, which the packed bits of a vector<bool> would not allow.
  std::vector<std::uint8_t> hide_row(rows, 0);
  // Each piece's count of hidden rows, and whether a row's flag changed there.
  std::vector<std::uint64_t> piece_hidden(pieces, 0);
  std::vector<std::uint8_t> piece_changed(pieces, 0);
  core::run_tasks(threads, pieces, [&](unsigned worker, std::size_t piece) {
    Worker& w = workers[worker];
    const std::uint32_t from = header + 1 + std::uint32_t(piece) * PIECE_ROWS;
    // Added in 64 bits so that the end of the last piece cannot wrap near the largest row number.
    const std::uint32_t to = std::uint32_t(std::min<std::uint64_t>(last, std::uint64_t(from) + PIECE_ROWS - 1));
    const std::size_t n = std::size_t(to - from) + 1;
    std::uint8_t* hide = &hide_row[from - header - 1];
    // The criteria in turn, each over the piece's rows that the ones before let through.
    for (std::size_t i = 0; i < filter.criteria.size(); ++i) {
      // Cleared for each criterion, since a mark left by the one before would make the loop below
      // skip a row this criterion has not tested.
      w.keyed.assign(n, 0);
      const std::uint64_t col = std::uint64_t(c0) + filter.criteria[i].column;
      // A column past the sheet's last is not walked; its rows are left to `passes`.
      if (keyed_criterion(i) && col <= core::MAX_COL) {
        ShownKeyTable<bool>& seen = w.seen[i];
        model::for_each_column_row(sheet.cells, std::uint32_t(col), from, to,
                                   [&](std::uint32_t row, const model::RowCells&, const model::Cell* stored) {
                                     const std::size_t k = row - from;
                                     // A row that an earlier criterion hid stays hidden, as all
                                     // criteria must hold. A row with no stored cell keeps
                                     // keyed[k] at 0, so the loop after the walk tests it; it may
                                     // still hold a spilled value.
                                     if (hide[k] != 0 || stored == nullptr) return;
                                     const std::optional<ShownKey> key = shown_key_of(*stored);
                                     if (!key) return;
                                     w.keyed[k] = 1;
                                     bool pass = false;
                                     if (const bool* known = seen.find(*key)) {
                                       pass = *known;
                                     } else if (key->text) {
                                       // The style's bytes come first and have a fixed width, so
                                       // two different pairs of style and text cannot run together
                                       // into the same key.
                                       w.text_key.assign(reinterpret_cast<const char*>(&stored->style), sizeof stored->style);
                                       w.text_key += stored->value.as_text();
                                       // The false put in here is only a placeholder: a fresh
                                       // entry gets its real answer on the next line, and an entry
                                       // already there is used as it stands.
                                       const auto [at, fresh] = w.seen_texts[i].try_emplace(w.text_key, false);
                                       if (fresh) at->second = passes(i, row);
                                       pass = at->second;
                                       // Remembers the answer under this storage's key too, so
                                       // that the next cell sharing it is settled by the first
                                       // lookup.
                                       seen.add(*key, pass);
                                     } else {
                                       pass = passes(i, row);
                                       seen.add(*key, pass);
                                     }
                                     hide[k] = pass ? 0 : 1;
                                   });
      }
      for (std::size_t k = 0; k < n; ++k) {
        // The two flags are read first, so the costly test runs only for rows still shown that the
        // walk did not settle.
        if (hide[k] == 0 && w.keyed[k] == 0 && !passes(i, from + std::uint32_t(k))) hide[k] = 1;
      }
    }
    std::uint64_t hidden_here = 0;
    for (std::uint32_t r = from;; ++r) {
      hidden_here += hide_row[r - header - 1] != 0 ? 1 : 0;
      if (r == to) break;
    }
    piece_hidden[piece] = hidden_here;
    // Only compares the wanted flags with the sheet's present ones. Each worker writes to its own
    // piece's slots, and the sheet itself is changed after all of them have finished.
    piece_changed[piece] = model::rows_hidden_as(sheet, from, to, &hide_row[from - header - 1]) ? 0 : 1;
  });

  // The records are written only when a row's flag changes.
  std::uint64_t hidden = 0;
  for (const std::uint64_t n : piece_hidden) hidden += n;
  // Returns before sheet_mut, so a filter applied again with the same outcome asks for no writable
  // sheet.
  if (std::find(piece_changed.begin(), piece_changed.end(), std::uint8_t(1)) == piece_changed.end()) return hidden;
  model::Sheet* out = model::sheet_mut(workbook, sheet_index);
  if (out == nullptr) return hidden;
  // A data row's record takes its flag, a row shown again keeps its record, and a hidden row without
  // one gets one.
  model::set_rows_hidden_as(*out, header + 1, last, hide_row, false);
  return hidden;
}

// Lists the distinct values of one column for choosing filter items, each with whether the filter
// now lets it through. `column` is a sheet column, whereas criteria store offsets from the
// filter's first column, so it is converted before the search.
std::vector<FilterItem> autofilter_column_values(const model::Workbook& workbook, std::size_t sheet_index,
                                                 std::uint32_t column) {
  using namespace autofilter_eval;
  if (sheet_index >= workbook.sheets.size()) return {};
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  if (!sheet.autofilter) return {};
  const model::AutoFilter& filter = *sheet.autofilter;
  const std::uint32_t offset = column > filter.range.start.col ? column - filter.range.start.col : 0;
  const model::FilterEntry* entry = nullptr;
  for (const model::FilterEntry& e : filter.criteria) {
    if (e.column == offset) {
      entry = &e;
      break;
    }
  }
  // Only a list of values can leave an item unticked. With another kind of criterion on the
  // column, or none, `values` is null and every item comes out ticked.
  const auto* values = entry != nullptr ? std::get_if<model::FilterValues>(&entry->criterion) : nullptr;
  const std::uint32_t header = filter.range.start.row;
  if (filter.range.end.row <= header) return {};
  // Looks at no more than FILTER_VALUES_ROW_LIMIT rows below the header, so values further down
  // are not listed. The sum is made in 64 bits to keep it from wrapping.
  const std::uint32_t last =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(header) + FILTER_VALUES_ROW_LIMIT, filter.range.end.row));

  // (kind, number, sort text, item text) -> ticked
  using Key = std::tuple<int, std::int64_t, std::string, std::string>;
  // The map both removes duplicates and sets the order of the list: numbers (0), texts (1),
  // booleans (2), errors (3) and, with 9, the blanks last.
  std::map<Key, bool> items;
  // A plain value met again in the same style shows the same text: it is listed once, so it is
  // looked at once.
  std::unordered_set<std::string> plain_seen;
  std::string seen_key;
  for (std::uint32_t r = header + 1;; ++r) {
    const model::Cell* stored = model::get_cell(sheet.cells, r, column);
    // Formula cells, booleans, errors and spilled values skip this shortcut and are looked at each
    // time; the map still merges their duplicates.
    if (stored != nullptr && !stored->formula && (stored->value.is_text() || stored->value.is_number())) {
      seen_key.assign(reinterpret_cast<const char*>(&stored->style), sizeof stored->style);
      if (stored->value.is_number()) {
        const double x = stored->value.as_number();
        // The letter keeps the two kinds apart: without it, the eight bytes of a number could
        // equal those of a text in the same style.
        seen_key += 'n';
        seen_key.append(reinterpret_cast<const char*>(&x), sizeof x);
      } else {
        seen_key += 't';
        seen_key += stored->value.as_text();
      }
      if (!plain_seen.insert(seen_key).second) {
        // The loop has no end condition of its own, so this early path must check for the last row
        // too; a repeated value there would otherwise carry the walk past the range.
        if (r == last) break;
        continue;
      }
    }
    const core::Value* found = model::cell_or_spill_value(sheet, r, column);
    if (found == nullptr || found->is_empty()) {
      // Every blank has the same key, so however many there are, one item is listed.
      items.emplace(Key{9, 0, std::string(), "(Blanks)"}, values == nullptr || values->blanks);
    } else {
      const core::Value& v = *found;
      std::string shown = display::shown_text(workbook, sheet, r, column);
      bool ticked = values == nullptr;
      if (values != nullptr) {
        for (const std::string& item : values->values) {
          if (core::equals_ascii_nocase(item, shown)) {
            ticked = true;
            break;
          }
        }
      }
      Key key;
      if (v.is_number()) {
        // Numbers sort by their value in millionths, cut off rather than rounded: 1.5 becomes
        // 1,500,000. Those that agree that far are ordered by their shown text.
        const double scaled = std::trunc(v.as_number() * 1'000'000.0);
        // Converting a double outside the range of int64 is undefined, so NaN and both extremes
        // are settled before the cast.
        const std::int64_t n = std::isnan(scaled)                    ? 0
                               : scaled >= 9.2233720368547758e18     ? INT64_MAX
                               : scaled <= -9.2233720368547758e18    ? INT64_MIN
                                                                     : static_cast<std::int64_t>(scaled);
        key = Key{0, n, std::string(), std::move(shown)};
      } else if (v.is_text()) {
        key = Key{1, 0, core::fold_case(v.as_text()), std::move(shown)};
      } else if (v.is_bool()) {
        // FALSE is listed before TRUE.
        key = Key{2, v.as_bool() ? 1 : 0, std::string(), std::move(shown)};
      } else {
        key = Key{3, 0, plain_text(v), std::move(shown)};
      }
      // emplace keeps the entry already there. 1.0000001 and 1.0000002, both shown as 1, share the
      // key value 1,000,000 and make one item; their ticks agree because the tick depends on the
      // shown text alone.
      items.emplace(std::move(key), ticked);
    }
    if (r == last) break;
  }
  std::vector<FilterItem> out;
  out.reserve(items.size());
  for (auto& [key, ticked] : items) out.push_back(FilterItem{std::get<3>(key), ticked});
  return out;
}

// Brings hidden rows into line after an edit took criteria away. `before` is the sheet as it was
// and must still hold the old filters and hidden rows, since the rows to bring back are found
// there and not in the workbook.
void refilter_after_dropped_criteria(model::Workbook& workbook, std::size_t sheet_index, const model::Sheet& before) {
  if (sheet_index >= workbook.sheets.size()) return;
  const model::Sheet& after = *workbook.sheets[sheet_index];
  // The rows of `data` the filter hid come back (a filter with no criteria left, or none at all).
  const auto show_filtered = [&](const core::RangeRef& data) {
    const std::vector<model::RowRun> runs = model::filtered_out_row_runs(before, data);
    // With nothing to bring back, the sheet is not opened for writing.
    if (runs.empty()) return;
    model::Sheet* sheet = model::sheet_mut(workbook, sheet_index);
    for (const model::RowRun& run : runs) model::set_rows_hidden(*sheet, run.first, run.last, false);
  };
  if (before.autofilter && !before.autofilter->criteria.empty()) {
    const core::RangeRef range = before.autofilter->range;
    // No criteria left shows all the rows the filter hid; fewer than before means evaluating the
    // rest again, since some hidden rows may now pass. An equal or larger number of criteria
    // changes nothing here.
    if (!after.autofilter || after.autofilter->criteria.empty()) {
      // The header row is left out, and a range that is only a header has no rows to show.
      if (range.end.row > range.start.row) show_filtered({{range.start.row + 1, range.start.col}, range.end});
    } else if (after.autofilter->criteria.size() < before.autofilter->criteria.size()) {
      apply_autofilter(workbook, sheet_index);
    }
  }
  for (const model::Table& old : before.tables) {
    if (old.filter.empty()) continue;
    const model::Table* now = nullptr;
    // Goes through the workbook again instead of `after`, since the steps above may have written
    // to the sheet.
    for (const model::Table& t : workbook.sheets[sheet_index]->tables) {
      // Tables are matched by name, so one that was deleted or renamed is not found and its
      // filtered rows come back as well.
      if (t.name == old.name) now = &t;
    }
    // A table that still has a criterion is left as it is; only one whose filter is now empty, or
    // that is gone, gets its rows shown.
    if (now != nullptr && !now->filter.empty()) continue;
    if (const std::optional<core::RangeRef> body = model::table_data_rows(old)) show_filtered(*body);
  }
}

}  // namespace quorvel::engine
