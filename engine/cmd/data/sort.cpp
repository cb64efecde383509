// Sorting the lines of a range: the key table read once, a stable order of line numbers, then every
// cell (with its note, comment thread and link), cell picture, row record and floating object moved
// in one transaction.

#include <algorithm>
#include <array>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "engine/cmd/data/autofilter.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/object_reanchor.hpp"
#include "engine/cmd/data/sort_keys.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/formula.hpp"
#include "model/chart.hpp"
#include "model/cell_store_rows.hpp"
#include "model/column_reads.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::data {

namespace {

constexpr std::string_view SORT_COMMAND = "data.sort";
constexpr std::uint64_t SORT_CELL_LIMIT = 20'000'000;
constexpr std::size_t SORT_KEY_LIMIT = 64;
constexpr std::uint32_t SORT_AUTO_COLOUR = 0xFFFF'FFFFu;

// Long key columns and ranges are read in pieces of this many rows, side by side.
constexpr std::uint32_t SORT_PIECE_ROWS = 65'536;

struct SortKeyRequest {
  std::uint32_t index = 0;
  bool descending = false;
  std::string by = "values";
  std::optional<std::vector<std::string>> custom_list;
};

struct SortRequest {
  core::RangeRef range;
  bool header = false;
  std::vector<SortKeyRequest> keys;
  bool columns = false;
  bool match_case = false;
};

// -1 before, 0 equal, 1 after.
int sort_compare_case(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = core::decode_utf8(a, i);
    const char32_t cb = core::decode_utf8(b, j);
    if (ca == cb) continue;
    const bool la = u_islower(static_cast<UChar32>(ca)) != 0;
    const bool lb = u_islower(static_cast<UChar32>(cb)) != 0;
    if (la == lb) return 0;
    return la ? -1 : 1;
  }
  return 0;
}

int sort_compare_values(const core::Value& a, const core::Value& b, bool match_case) {
  if (a.is_empty() && b.is_empty()) return 0;
  if (a.is_empty()) return 1;
  if (b.is_empty()) return -1;
  if (a.is_error() && b.is_error()) return 0;
  const std::weak_ordering o = core::compare_values(a, b);
  if (o < 0) return -1;
  if (o > 0) return 1;
  if (match_case && a.is_text() && b.is_text()) return sort_compare_case(a.as_text(), b.as_text());
  return 0;
}

std::size_t sort_rank(const core::Value& v, const std::vector<std::string>& list) {
  if (v.is_text()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (core::equals_ascii_nocase(list[i], v.as_text())) return i;
    }
  }
  return list.size();
}

// The order of the n lines of a key of numbers and empty cells alone (`empty(i)` tells whether line
// i's is empty, `number(i)` gives its number): the numbers by a radix sort of their bits, equal numbers
// in their first order, then the empty cells in theirs. None when a number is NaN or two different
// numbers lie within the comparison's tolerance, where only the full comparison decides.
// `on_number(line, fresh)` is told each number's line in the order found, `fresh` when its number
// differs from the one before (what it was told counts only when an order is returned).
struct NoNumberCall {
  void operator()(std::uint32_t, bool) const {}
};
template <class Empty, class Number, class OnNumber = NoNumberCall>
std::optional<std::vector<std::uint32_t>> sort_numbers_order(std::uint32_t n, const Empty& empty, const Number& number,
                                                             bool descending, const OnNumber& on_number = {}) {
  struct Item {
    std::uint64_t key;
    std::uint32_t line;
  };
  std::vector<Item> items;
  items.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (empty(i)) continue;
    double x = number(i);
    if (std::isnan(x)) return std::nullopt;
    if (x == 0) x = 0.0;  // -0 equals 0
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    // Ascending bits for ascending numbers: negatives have every bit flipped, the others the sign bit.
    bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t(1) << 63);
    items.push_back(Item{descending ? ~bits : bits, i});
  }
  // Eleven bits at a time, the least significant first, each pass stable; a digit that every key
  // shares is passed over.
  constexpr unsigned DIGIT_BITS = 11, DIGITS = (64 + DIGIT_BITS - 1) / DIGIT_BITS;
  constexpr std::uint64_t DIGIT_MASK = (std::uint64_t(1) << DIGIT_BITS) - 1;
  std::vector<std::array<std::uint32_t, std::size_t(1) << DIGIT_BITS>> counts(DIGITS);
  for (auto& c : counts) c.fill(0);
  for (const Item& it : items) {
    for (unsigned d = 0; d < DIGITS; ++d) ++counts[d][(it.key >> (DIGIT_BITS * d)) & DIGIT_MASK];
  }
  std::vector<Item> spare(items.size());
  for (unsigned d = 0; d < DIGITS; ++d) {
    auto& c = counts[d];
    const unsigned shift = DIGIT_BITS * d;
    if (!items.empty() && c[(items[0].key >> shift) & DIGIT_MASK] == items.size()) continue;
    std::uint32_t at = 0;
    for (std::uint32_t& k : c) {
      const std::uint32_t here = k;
      k = at;
      at += here;
    }
    for (const Item& it : items) spare[c[(it.key >> shift) & DIGIT_MASK]++] = it;
    items.swap(spare);
  }
  const auto number_of = [descending](std::uint64_t key) {
    std::uint64_t bits = descending ? ~key : key;
    bits = (bits >> 63) != 0 ? bits & ~(std::uint64_t(1) << 63) : ~bits;
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  };
  std::vector<std::uint32_t> order;
  order.reserve(n);
  double previous = 0;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const double x = number_of(items[k].key);
    if (k > 0 && x != previous && std::fabs(x - previous) <= 1e-13 * std::max(std::fabs(x), std::fabs(previous))) {
      return std::nullopt;
    }
    on_number(items[k].line, k == 0 || x != previous);
    previous = x;
    order.push_back(items[k].line);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    if (empty(i)) order.push_back(i);
  }
  return order;
}

// What ranking a key needs of each line's value, taken from the cells as they are read (the values
// lie apart in the cells' rows, and each later pass over them would wait on memory again): its kind,
// and its number or its text (in one word). A text is the one the cell holds, alive while the sheet is.
struct SortKeyColumn {
  enum Kind : std::uint8_t { KEY_NONE, KEY_NUMBER, KEY_TEXT, KEY_FALSE, KEY_TRUE, KEY_ERROR, KEY_OTHER };
  std::vector<std::uint8_t> kind;
  // A number's bits or a text's address, set only where the kind is one of them: the words are not
  // written ahead (their pages are first touched by the reads side by side).
  std::unique_ptr<std::uint64_t[]> word;

  explicit SortKeyColumn(std::uint32_t n) : kind(n, KEY_NONE), word(new std::uint64_t[n]) {}

  double number_at(std::uint32_t i) const { return std::bit_cast<double>(word[i]); }
  const std::string* text_at(std::uint32_t i) const {
    return reinterpret_cast<const std::string*>(static_cast<std::uintptr_t>(word[i]));
  }

  void put(std::uint32_t i, const core::Value& v) {
    switch (v.type()) {
      case core::ValueType::Number:
        kind[i] = KEY_NUMBER;
        word[i] = std::bit_cast<std::uint64_t>(v.as_number());
        break;
      case core::ValueType::Text:
        kind[i] = KEY_TEXT;
        word[i] = reinterpret_cast<std::uintptr_t>(v.shared_text().get());
        break;
      case core::ValueType::Bool: kind[i] = v.as_bool() ? KEY_TRUE : KEY_FALSE; break;
      case core::ValueType::Error: kind[i] = KEY_ERROR; break;
      case core::ValueType::Empty: kind[i] = KEY_NONE; break;
      default: kind[i] = KEY_OTHER; break;
    }
  }
};

// The number of each distinct text storage, in an open-addressed table (a power of two of slots, at
// most half full): asked once per line, it stays small where the texts repeat.
class SortTextIds {
 public:
  // The text's number, and whether it was given `next` just now.
  std::pair<std::uint32_t, bool> id_of(const std::string* text, std::uint32_t next) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(text) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.text == text) return {slot.id, false};
      if (slot.text == nullptr) {
        slot = Slot{text, next};
        ++count_;
        return {next, true};
      }
    }
  }

 private:
  struct Slot {
    const std::string* text = nullptr;
    std::uint32_t id = 0;
  };
  static std::size_t hash(const std::string* text) {
    const std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(text)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 29));
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& o : old) {
      if (o.text == nullptr) continue;
      std::size_t i = hash(o.text) & mask;
      while (slots_[i].text != nullptr) i = (i + 1) & mask;
      slots_[i] = o;
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// Each line's place under one key's comparison of values: lines whose values compare equal share a
// number, a smaller number sorts first (turned round for a descending key), and empty cells (a null
// value) come last either way. None where that comparison is no plain order over these values (a
// NaN, two different numbers within its tolerance, an array), which the full comparison then decides.
// The lines are read on up to `threads` threads.
std::optional<std::vector<std::uint32_t>> sort_value_ranks(const SortKeyColumn& column, bool descending, unsigned threads) {
  const auto n = static_cast<std::uint32_t>(column.kind.size());
  const std::vector<std::uint8_t>& kind = column.kind;
  using Kind = SortKeyColumn::Kind;
  std::vector<std::uint32_t> rank(n, 0);
  std::vector<std::uint8_t> ranked(n, 0);
  std::uint32_t next = 0;
  // Numbers first, in the order of their bits.
  if (std::find(kind.begin(), kind.end(), std::uint8_t(Kind::KEY_NUMBER)) != kind.end()) {
    const auto numbers = sort_numbers_order(
        n, [&](std::uint32_t i) { return kind[i] != Kind::KEY_NUMBER; }, [&](std::uint32_t i) { return column.number_at(i); },
        false,
        [&](std::uint32_t line, bool fresh) {
          if (fresh) ++next;
          rank[line] = next - 1;
          ranked[line] = 1;
        });
    if (!numbers) return std::nullopt;
  }
  // Then texts: each distinct text once, ordered by the text comparison, equal ones sharing a place.
  // The lines are read in pieces side by side, each numbering the texts it meets in its own order;
  // the pieces' texts are then numbered for the key, piece by piece.
  const std::size_t pieces = (std::size_t(n) + SORT_PIECE_ROWS - 1) / SORT_PIECE_ROWS;
  const auto piece_lines = [&](std::size_t piece) {
    const std::uint32_t from = static_cast<std::uint32_t>(piece * SORT_PIECE_ROWS);
    return std::make_pair(from, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, std::uint64_t(from) + SORT_PIECE_ROWS)));
  };
  struct TextPiece {
    std::vector<const std::string*> texts;  // by the piece's own numbers
    bool booleans[2] = {false, false};
    bool errors = false, other = false;
    std::vector<std::uint32_t> rank_of;     // the rank of each of the piece's numbers
  };
  std::vector<TextPiece> found(pieces);
  // The piece's number of the line's text, set and read for the lines holding a text alone.
  const std::unique_ptr<std::uint32_t[]> text_of(new std::uint32_t[n]);
  const unsigned piece_threads = core::row_piece_threads(pieces, threads);
  core::run_tasks(piece_threads, pieces, [&](unsigned, std::size_t piece) {
    TextPiece& p = found[piece];
    SortTextIds ids;
    const auto [from, to] = piece_lines(piece);
    for (std::uint32_t i = from; i < to; ++i) {
      switch (kind[i]) {
        case Kind::KEY_TEXT: {
          const std::string* text = column.text_at(i);
          const auto [id, added] = ids.id_of(text, static_cast<std::uint32_t>(p.texts.size()));
          if (added) p.texts.push_back(text);
          text_of[i] = id;
          break;
        }
        case Kind::KEY_FALSE: p.booleans[0] = true; break;
        case Kind::KEY_TRUE: p.booleans[1] = true; break;
        case Kind::KEY_ERROR: p.errors = true; break;
        case Kind::KEY_OTHER: p.other = true; return;
        default: break;
      }
    }
  });
  SortTextIds distinct;
  std::vector<const std::string*> texts;
  std::vector<std::vector<std::uint32_t>> text_in_key(pieces);
  bool booleans[2] = {false, false};
  bool errors = false;
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const TextPiece& p = found[piece];
    if (p.other) return std::nullopt;
    booleans[0] = booleans[0] || p.booleans[0];
    booleans[1] = booleans[1] || p.booleans[1];
    errors = errors || p.errors;
    for (const std::string* text : p.texts) {
      const auto [id, added] = distinct.id_of(text, static_cast<std::uint32_t>(texts.size()));
      if (added) texts.push_back(text);
      text_in_key[piece].push_back(id);
    }
  }
  std::vector<std::uint32_t> by_text(texts.size());
  for (std::uint32_t t = 0; t < by_text.size(); ++t) by_text[t] = t;
  std::sort(by_text.begin(), by_text.end(),
            [&](std::uint32_t a, std::uint32_t b) { return core::compare_text_nocase(*texts[a], *texts[b]) < 0; });
  std::vector<std::uint32_t> text_rank(texts.size(), 0);
  for (std::size_t k = 0; k < by_text.size(); ++k) {
    if (k == 0 || core::compare_text_nocase(*texts[by_text[k - 1]], *texts[by_text[k]]) != 0) ++next;
    text_rank[by_text[k]] = next - 1;
  }
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    for (const std::uint32_t id : text_in_key[piece]) found[piece].rank_of.push_back(text_rank[id]);
  }
  // Then FALSE, TRUE, and the errors, which all compare equal.
  const std::uint32_t false_rank = next, true_rank = next + (booleans[0] ? 1 : 0);
  next = true_rank + (booleans[1] ? 1 : 0);
  const std::uint32_t error_rank = next;
  if (errors) ++next;
  core::run_tasks(piece_threads, pieces, [&](unsigned, std::size_t piece) {
    const std::vector<std::uint32_t>& rank_of = found[piece].rank_of;
    const auto [from, to] = piece_lines(piece);
    for (std::uint32_t i = from; i < to; ++i) {
      if (!ranked[i]) {
        std::uint32_t r = next;  // empty: after every value, whichever the direction
        switch (kind[i]) {
          case Kind::KEY_TEXT: r = rank_of[text_of[i]]; break;
          case Kind::KEY_FALSE: r = false_rank; break;
          case Kind::KEY_TRUE: r = true_rank; break;
          case Kind::KEY_ERROR: r = error_rank; break;
          default: break;
        }
        rank[i] = r;
        ranked[i] = r < next ? 1 : 0;
      }
      if (descending && ranked[i]) rank[i] = next - 1 - rank[i];
    }
  });
  return rank;
}

// The stable order of the lines by their ranks under every key, the first key deciding first: one
// counting pass per key from the last to the first, each keeping the order the later keys left.
std::vector<std::uint32_t> order_by_ranks(const std::vector<std::vector<std::uint32_t>>& ranks, std::uint32_t n) {
  std::vector<std::uint32_t> order(n), spare(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
  std::vector<std::uint32_t> counts;
  for (std::size_t k = ranks.size(); k-- > 0;) {
    const std::vector<std::uint32_t>& rank = ranks[k];
    std::uint32_t most = 0;
    for (const std::uint32_t r : rank) most = std::max(most, r);
    if (most == 0) continue;
    counts.assign(std::size_t(most) + 2, 0);
    for (const std::uint32_t r : rank) ++counts[r + 1];
    for (std::size_t r = 1; r < counts.size(); ++r) counts[r] += counts[r - 1];
    for (const std::uint32_t line : order) spare[counts[rank[line]]++] = line;
    order.swap(spare);
  }
  return order;
}

// The anchor an object keeps after its lines moved: its top-left line follows its line, and a
// move-and-size object whose far corner lies in the range too is sized between its two corners again.
model::Anchor move_anchor_after_sort(const model::Sheet& sheet, model::Anchor anchor, const FarCorner& corner,
                                     bool columns, std::uint32_t first, std::uint32_t last,
                                     const std::vector<std::uint32_t>& q) {
  if (anchor.mode == model::AnchorMode::Absolute) return anchor;
  std::uint32_t& line = columns ? anchor.cell.col : anchor.cell.row;
  if (line < first || line > last) return anchor;
  line = first + q[line - first];
  const std::uint32_t corner_line = columns ? corner.cell.col : corner.cell.row;
  if (anchor.mode == model::AnchorMode::MoveOnly || corner_line < first || corner_line > last) return anchor;
  FarCorner moved = corner;
  (columns ? moved.cell.col : moved.cell.row) = first + q[corner_line - first];
  anchor.width = static_cast<float>(std::max(0.0, model::column_offset(sheet, moved.cell.col) + moved.dx -
                                                      (model::column_offset(sheet, anchor.cell.col) + anchor.dx)));
  anchor.height = static_cast<float>(std::max(0.0, model::row_offset(sheet, moved.cell.row) + moved.dy -
                                                       (model::row_offset(sheet, anchor.cell.row) + anchor.dy)));
  return anchor;
}

// Every floating picture, chart and shape of the sheet, in one fixed order.
template <class S, class Fn>
void sort_each_anchor(S& sheet, Fn&& fn) {
  if constexpr (std::is_const_v<S>) {
    for (const auto& o : sheet.images) fn(o.anchor);
  } else {
    // Pictures sit in runs shared with other versions of the sheet: only a moved one is written.
    for (std::size_t k = 0; k < sheet.images.size(); ++k) {
      model::Anchor anchor = std::as_const(sheet.images)[k].anchor;
      fn(anchor);
      if (!(anchor == std::as_const(sheet.images)[k].anchor)) sheet.images.mut(k).anchor = anchor;
    }
  }
  if constexpr (std::is_const_v<S>) {
    for (const auto& o : sheet.charts) fn(o.anchor);
  } else {
    sheet.charts.for_each_mut([&](model::Chart& o) { fn(o.anchor); });
  }
  if constexpr (std::is_const_v<S>) {
    for (const auto& o : sheet.shapes) fn(o.anchor);
  } else {
    sheet.shapes.for_each_mut([&](model::Shape& o) { fn(o.anchor); });
  }
}

// ---- The phases of a sort ----

// The keys a sort reads: the line of each level and how it compares (0: values, 1: values by a custom
// list, 2: colour numbers).
struct SortPlan {
  core::RangeRef range;
  bool columns = false;
  std::uint32_t first = 0, last = 0, n = 0;  // the lines sorted, and how many
  std::vector<SortLevel> levels;
  std::vector<int> kinds;
};

// Keys of values down the rows are read straight from the key columns' stored cells
// when no spill reaches into them, and each key's values ranked once; the lines are then ordered by
// their ranks without comparing values again. None when the request takes another road.
std::optional<std::vector<std::uint32_t>> ranked_order(const model::Sheet& before, const SortRequest& request,
                                                       const SortPlan& plan) {
  const std::uint32_t first = plan.first, last = plan.last, n = plan.n;
  const std::vector<SortLevel>& levels = plan.levels;
  const std::vector<int>& kinds = plan.kinds;
  const auto spill_free = [&](std::uint32_t col) {
    const core::RangeRef column{{first, col}, {last, col}};
    return std::none_of(before.spill_areas.begin(), before.spill_areas.end(),
                        [&](const auto& spill) { return spill.second.overlaps(column); });
  };
  if (plan.columns || request.match_case || request.keys.empty() ||
      !std::all_of(kinds.begin(), kinds.end(), [](int k) { return k == 0; }) ||
      !std::all_of(levels.begin(), levels.end(), [&](const SortLevel& l) { return spill_free(l.line); })) {
    return std::nullopt;
  }
  const std::size_t keys = levels.size();
  std::vector<SortKeyColumn> values;
  values.reserve(keys);
  for (std::size_t k = 0; k < keys; ++k) values.emplace_back(n);
  const std::size_t pieces = (std::size_t(n) + SORT_PIECE_ROWS - 1) / SORT_PIECE_ROWS;
  core::run_tasks(core::row_piece_threads(pieces * keys), pieces * keys, [&](unsigned, std::size_t task) {
    const std::size_t k = task % keys, piece = task / keys;
    const std::uint32_t from = first + static_cast<std::uint32_t>(piece * SORT_PIECE_ROWS);
    const std::uint32_t to = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, std::uint64_t(from) + SORT_PIECE_ROWS - 1));
    model::for_each_column_row(before.cells, levels[k].line, from, to,
                               [&](std::uint32_t row, const model::RowCells&, const model::Cell* cell) {
                                 if (cell != nullptr) values[k].put(row - first, cell->value);
                               });
  });
  std::vector<std::optional<std::vector<std::uint32_t>>> ranks(keys);
  // The keys side by side, each key's lines in pieces on its share of the threads.
  const unsigned key_threads = std::min<unsigned>(core::usable_processors(), static_cast<unsigned>(keys));
  const unsigned line_threads = std::max(1u, core::usable_processors() / key_threads);
  core::run_tasks(key_threads, keys, [&](unsigned, std::size_t k) {
    ranks[k] = sort_value_ranks(values[k], request.keys[k].descending, line_threads);
  });
  if (!std::all_of(ranks.begin(), ranks.end(), [](const auto& r) { return r.has_value(); })) return std::nullopt;
  std::vector<SortKeyColumn>().swap(values);
  std::vector<std::vector<std::uint32_t>> plain;
  for (auto& rk : ranks) plain.push_back(std::move(*rk));
  ranks = {};
  return order_by_ranks(plain, n);
}

// The order found by comparing keys; none when the lines are in order already. One key of values down
// the rows is read straight from the key column's stored cells, when no spill reaches into it; any other
// request reads a key table.
std::optional<std::vector<std::uint32_t>> compared_order(const model::Workbook& before_book, const model::Sheet& before,
                                                         const SortRequest& request, const SortPlan& plan) {
  const std::uint32_t first = plan.first, last = plan.last, n = plan.n;
  const std::vector<SortLevel>& levels = plan.levels;
  const std::vector<int>& kinds = plan.kinds;
  std::vector<SortKey> column_keys;
  std::vector<std::vector<SortKey>> table;
  const core::RangeRef key_column{{first, levels[0].line}, {last, levels[0].line}};
  const bool one_column_key = !plan.columns && request.keys.size() == 1 && kinds[0] == 0 &&
                              std::none_of(before.spill_areas.begin(), before.spill_areas.end(),
                                           [&](const auto& spill) { return spill.second.overlaps(key_column); });
  if (one_column_key) {
    column_keys.resize(n);
    const std::size_t pieces = (std::size_t(n) + SORT_PIECE_ROWS - 1) / SORT_PIECE_ROWS;
    core::run_tasks(core::row_piece_threads(pieces), pieces, [&](unsigned, std::size_t piece) {
      const std::uint32_t from = first + static_cast<std::uint32_t>(piece * SORT_PIECE_ROWS);
      const std::uint32_t to = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, std::uint64_t(from) + SORT_PIECE_ROWS - 1));
      model::for_each_column_row(before.cells, levels[0].line, from, to,
                                 [&](std::uint32_t row, const model::RowCells&, const model::Cell* cell) {
                                   if (cell != nullptr) column_keys[row - first].value = cell->value;
                                 });
    });
  } else {
    table = collect_sort_keys(before_book, before, plan.range, !plan.columns, levels, first, last + 1);
  }
  const auto colour = [](std::int64_t c) { return c < 0 ? SORT_AUTO_COLOUR : static_cast<std::uint32_t>(c); };
  const auto compare_key = [&](std::size_t k, const SortKey& ka, const SortKey& kb) {
    const SortKeyRequest& key = request.keys[k];
    int c = 0;
    if (kinds[k] == 0) {
      c = sort_compare_values(ka.value, kb.value, request.match_case);
    } else if (kinds[k] == 1) {
      const std::size_t ra = sort_rank(ka.value, *key.custom_list), rb = sort_rank(kb.value, *key.custom_list);
      c = ra < rb ? -1 : ra > rb ? 1 : 0;
    } else {
      const std::uint32_t ca = colour(ka.color), cb = colour(kb.color);
      c = ca < cb ? -1 : ca > cb ? 1 : 0;
    }
    if (key.descending && !ka.value.is_empty() && !kb.value.is_empty()) c = -c;
    return c;
  };
  // The sort moves small plain entries: the line number and where its first key is; the other keys are
  // looked up only when the first ones tie.
  // A first key that is a number sorted by value travels as that number too.
  struct SortEntry {
    const SortKey* first;
    double number;
    std::uint32_t line;
    bool plain_number;
  };
  const bool first_by_value = kinds[0] == 0;
  const bool first_descending = request.keys[0].descending;
  std::vector<SortEntry> entries;
  entries.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const SortKey& key = one_column_key ? column_keys[i] : table[i][0];
    const bool number = first_by_value && key.value.is_number();
    entries.push_back(SortEntry{&key, number ? key.value.as_number() : 0.0, i, number});
  }
  const auto before_entry = [&](const SortEntry& a, const SortEntry& b) {
    if (a.plain_number && b.plain_number) {
      // Numbers that lie apart by more than the comparison's tolerance compare by their order alone.
      const double x = a.number, y = b.number;
      if (std::fabs(x - y) > 1e-13 * std::max(std::fabs(x), std::fabs(y))) return first_descending ? x > y : x < y;
    }
    if (const int c = compare_key(0, *a.first, *b.first); c != 0) return c < 0;
    for (std::size_t k = 1; k < request.keys.size(); ++k) {
      if (const int c = compare_key(k, table[a.line][k], table[b.line][k]); c != 0) return c < 0;
    }
    return false;
  };
  // A range in order already is found in one pass and left as it is.
  bool in_order = true;
  for (std::size_t i = 1; i < entries.size() && in_order; ++i) in_order = !before_entry(entries[i], entries[i - 1]);
  if (in_order) return std::nullopt;
  if (request.keys.size() == 1 && first_by_value &&
      std::all_of(entries.begin(), entries.end(), [](const SortEntry& e) { return e.plain_number || e.first->value.is_empty(); })) {
    if (std::optional<std::vector<std::uint32_t>> numbers = sort_numbers_order(
            n, [&](std::uint32_t i) { return !entries[i].plain_number; }, [&](std::uint32_t i) { return entries[i].number; },
            first_descending)) {
      return numbers;
    }
  }
  std::stable_sort(entries.begin(), entries.end(), before_entry);
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = entries[i].line;
  return order;
}

// What moves besides the cells, read from the sheet as it was before anything is written.
struct SortMoves {
  std::vector<model::Anchor> anchors;
  std::vector<FarCorner> corners;
  std::vector<std::pair<core::CellRef, model::SharedCellPicture>> pictures;  // at their new cells
  // The notes, threaded comments and links of the range: they belong to their cell's record, so
  // they go where its value goes (at their old cells, then at their new ones).
  std::vector<core::CellRef> remarks_from;
  std::vector<std::pair<core::CellRef, model::Comment>> comments;
  std::vector<std::pair<core::CellRef, model::Hyperlink>> links;
  std::vector<std::pair<std::uint32_t, std::optional<model::LineInfo>>> row_records;
};

SortMoves read_sort_moves(const model::Sheet& before, const SortPlan& plan, const std::vector<std::uint32_t>& order,
                          const std::vector<std::uint32_t>& q) {
  const core::RangeRef& r = plan.range;
  const bool columns = plan.columns;
  const std::uint32_t first = plan.first, last = plan.last, n = plan.n;
  SortMoves moves;
  std::vector<FloatingPlacement> placements;
  sort_each_anchor(before, [&](const model::Anchor& a) {
    moves.anchors.push_back(a);
    placements.push_back(FloatingPlacement{a.cell, a.dx, a.dy, a.width, a.height});
  });
  moves.corners = reanchor_objects(before, placements);
  for (const auto& [at, picture] : before.cell_pictures) {
    if (!r.contains(at)) continue;
    const std::uint32_t line = columns ? at.col : at.row;
    core::CellRef to = at;
    (columns ? to.col : to.row) = first + q[line - first];
    moves.pictures.emplace_back(to, picture);
  }
  const auto new_place = [&](core::CellRef at) {
    (columns ? at.col : at.row) = first + q[(columns ? at.col : at.row) - first];
    return at;
  };
  for (auto it = before.comments.lower_bound(r.start); it != before.comments.end() && it->first.row <= r.end.row; ++it) {
    if (!r.contains(it->first)) continue;
    moves.remarks_from.push_back(it->first);
    moves.comments.emplace_back(new_place(it->first), it->second);
  }
  for (auto it = before.hyperlinks.lower_bound(r.start); it != before.hyperlinks.end() && it->first.row <= r.end.row; ++it) {
    if (!r.contains(it->first)) continue;
    moves.remarks_from.push_back(it->first);
    moves.links.emplace_back(new_place(it->first), it->second);
  }
  const auto first_record = before.rows.get().lower_bound(first);
  if (!columns && first_record != before.rows.get().end() && first_record->first <= last) {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (order[i] == i) continue;
      const model::LineInfo* old_rec = before.rows.lookup(first + order[i]);
      const model::LineInfo* own = before.rows.lookup(first + i);
      if (old_rec != nullptr) {
        model::LineInfo rec = *old_rec;
        rec.hidden = model::row_hidden(before, first + i);
        moves.row_records.emplace_back(first + i, rec);
      } else if (own != nullptr) {
        model::LineInfo rec = *own;
        rec.size.reset();
        moves.row_records.emplace_back(first + i, rec);
      }
    }
  }
  return moves;
}

// The cells of the range in their new lines, their formulas moved with them; whole rows are permuted
// in place.
void write_sorted_cells(model::Sheet& sheet, const SortPlan& plan, const std::vector<std::uint32_t>& order,
                        const std::vector<std::uint32_t>& q, bool whole_rows) {
  const core::RangeRef& r = plan.range;
  const bool columns = plan.columns;
  const std::uint32_t first = plan.first, n = plan.n;
  if (whole_rows) {
    model::permute_rows(sheet.cells, first, order);
    return;
  }
  std::vector<model::PlacedCell> old = model::take_cells_in_range(sheet.cells, r);
  // The taken cells come by old row, then column: where each old row's run starts, and its length.
  std::vector<std::size_t> run_start(n, 0), run_length(n, 0);
  if (!columns) {
    for (std::size_t k = old.size(); k-- > 0;) {
      const std::uint32_t line = old[k].row - first;
      run_start[line] = k;
      ++run_length[line];
    }
  }
  for (model::PlacedCell& p : old) {
    std::uint32_t& line = columns ? p.col : p.row;
    const std::uint32_t to = first + q[line - first];
    if (p.cell.formula) {
      const std::int64_t shift = std::int64_t(to) - line;
      if (std::optional<model::Formula> moved =
              model::formula_moved(*p.cell.formula, columns ? 0 : shift, columns ? shift : 0)) {
        p.cell.formula = model::share_formula(std::move(*moved));
      }
    }
    line = to;
  }
  if (columns) {
    std::sort(old.begin(), old.end(), [](const model::PlacedCell& a, const model::PlacedCell& b) {
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    for (model::PlacedCell& p : old) model::store_set_cell(sheet.cells, p.row, p.col, std::move(p.cell));
  } else {
    // Row by row in the new order, each row's cells already in column order.
    constexpr std::uint32_t AHEAD = 16;  // the rows read next are fetched while this one is written
    std::vector<model::RowCells::Slot> row_slots;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i + AHEAD < n) {
        const std::uint32_t next = order[i + AHEAD];
        __builtin_prefetch(&run_start[next]);
        if (i + 2 * AHEAD < n) __builtin_prefetch(&run_start[order[i + 2 * AHEAD]]);
        if (run_length[next] > 0) __builtin_prefetch(&old[run_start[next]]);
      }
      const std::uint32_t k = order[i];
      if (run_length[k] == 0) continue;
      row_slots.clear();
      for (std::size_t j = run_start[k]; j < run_start[k] + run_length[k]; ++j) {
        row_slots.emplace_back(old[j].col, std::move(old[j].cell));
      }
      model::store_set_row_cells(sheet.cells, first + i, row_slots);
    }
  }
}

// The pictures in cells, the row records and the floating objects over the range, where their lines went.
void place_sort_moves(model::Sheet& sheet, const SortPlan& plan, const SortMoves& moves,
                      const std::vector<std::uint32_t>& q) {
  const core::RangeRef& r = plan.range;
  const bool columns = plan.columns;
  for (const auto& [at, picture] : moves.pictures) model::put_cell_picture(sheet, at.row, at.col, picture);
  for (const core::CellRef& at : moves.remarks_from) {
    sheet.comments.erase(at);
    sheet.hyperlinks.erase(at);
  }
  for (const auto& [at, comment] : moves.comments) sheet.comments.insert_or_assign(at, comment);
  for (const auto& [at, link] : moves.links) sheet.hyperlinks.insert_or_assign(at, link);
  if (!moves.row_records.empty()) {
    auto& rows = sheet.rows.edit();
    for (auto& [row, rec] : moves.row_records) rows[row] = *rec;
  }
  std::size_t i = 0;
  sort_each_anchor(sheet, [&](model::Anchor& a) {
    const model::Anchor& was = moves.anchors[i];
    const FarCorner& corner = moves.corners[i];
    ++i;
    const std::uint32_t other = columns ? was.cell.row : was.cell.col;
    const bool inside = columns ? (other >= r.start.row && other <= r.end.row) : (other >= r.start.col && other <= r.end.col);
    if (!inside) return;
    const model::Anchor moved = move_anchor_after_sort(sheet, was, corner, columns, plan.first, plan.last, q);
    if (!(moved == a)) a = moved;
  });
}

// The phases: plan the keys, find the order (by ranks, else by comparing keys), read what moves besides
// the cells, then write the cells and the rest in one edit transaction.
CommandResult run_sort(Engine& engine, SortRequest request) {
  SortPlan plan;
  core::RangeRef& r = plan.range;
  r = request.range;
  const bool columns = plan.columns = request.columns;
  if (request.header && (columns ? r.cols() : r.rows()) > 1) (columns ? r.start.col : r.start.row) += 1;
  if (r.cell_count() > SORT_CELL_LIMIT) return core::Err{invalid_params(SORT_COMMAND, "range too large")};
  const Json result = Json{{"sorted", core::range_ref_to_a1(r)}};

  const OpenWorkbook& book = *engine.active_book();
  const std::size_t sheet_index = book.model->active_sheet;
  const model::Workbook& before_book = *book.model;
  const model::Sheet& before = *before_book.sheets[sheet_index];
  for (const core::RangeRef& m : before.merges) {
    if (m.cell_count() > 1 && m.overlaps(r)) {
      return core::Err{EngineError::message("To do this, all the merged cells need to be the same size.")};
    }
  }
  // A spill is one result: its first cell moved to another row would read other cells, and its other
  // cells are not the sort's to move.
  if (auto message = spill_cut_by_range(before, r)) return core::Err{EngineError::message(std::move(*message))};

  // The key table, then the order of the line numbers.
  plan.first = columns ? r.start.col : r.start.row;
  plan.last = columns ? r.end.col : r.end.row;
  plan.n = plan.last - plan.first + 1;
  const std::uint32_t n = plan.n;
  for (const SortKeyRequest& k : request.keys) plan.levels.push_back(SortLevel{k.index, k.by});
  for (const SortKeyRequest& key : request.keys) plan.kinds.push_back(key.by != "values" ? 2 : key.custom_list ? 1 : 0);
  std::optional<std::vector<std::uint32_t>> order_found = ranked_order(before, request, plan);
  if (!order_found) {
    order_found = compared_order(before_book, before, request, plan);
    if (!order_found) return result;
  }
  std::vector<std::uint32_t> order = std::move(*order_found);
  bool identity = true;
  for (std::uint32_t i = 0; i < n && identity; ++i) identity = order[i] == i;
  if (identity) return result;
  // Rows that hold no formula and no cell outside the range move as whole rows, their cells untouched.
  const bool whole_rows = !columns && rows_move_whole(before.cells, r);
  // Moving the cells of a multi-cell array formula one by one would break it.
  if (!whole_rows) {
    for (const model::CellEntry& e : model::cells_in_range(before.cells, r)) {
      if (e.cell.formula && e.cell.formula->array && e.cell.formula->array->cell_count() > 1) {
        return core::Err{EngineError::message("You can't change part of an array.")};
      }
    }
  }
  std::vector<std::uint32_t> q(n);  // old line -> new line
  for (std::uint32_t i = 0; i < n; ++i) q[order[i]] = i;

  const SortMoves moves = read_sort_moves(before, plan, order, q);
  const bool refilter = before.autofilter && !before.autofilter->criteria.empty() &&
                        before.autofilter->range.overlaps(r);

  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    model::Sheet& sheet = **s;
    for (const auto& [at, picture] : moves.pictures) sheet.cell_pictures.erase(at);
    write_sorted_cells(sheet, plan, order, q, whole_rows);
    place_sort_moves(sheet, plan, moves, q);
    if (refilter) apply_autofilter(tx.workbook, sheet_index);
    if (r.cell_count() <= ROW_FIT_CHANGED_LIMIT) {
      for (std::uint32_t row = r.start.row;; ++row) {
        for (std::uint32_t col = r.start.col;; ++col) {
          tx.mark_changed(sheet_index, row, col);
          if (col == r.end.col) break;
        }
        if (row == r.end.row) break;
      }
    }
    recalculate_all_formulas(tx);
    return result;
  });
}

core::Result<bool, EngineError> sort_header(const Engine& engine, const Json& params, const core::RangeRef& range) {
  if (const std::optional<bool> h = get_bool_param(params, "header")) return *h;
  const OpenWorkbook& book = *engine.active_book();
  return detect_header_row(*book.model, *book.model->sheets[book.model->active_sheet], range);
}

CommandResult sort_by_column(Engine& engine, const Json& params, bool ascending) {
  auto range = resolve_data_range(engine, params);
  if (!range.ok()) return core::Err{range.error()};
  const OpenWorkbook& book = *engine.active_book();
  SortRequest request;
  request.range = *range;
  request.header = detect_header_row(*book.model, *book.model->sheets[book.model->active_sheet], *range);
  std::uint32_t col = read_column_param(find_param(params, "column"), range->start.col).value_or(book.active_cell.col);
  col = std::clamp(col, range->start.col, range->end.col);
  request.keys.push_back(SortKeyRequest{col, !ascending, "values", std::nullopt});
  return run_sort(engine, std::move(request));
}

}  // namespace

bool rows_move_whole(const model::CellStore& cells, const core::RangeRef& r) {
  // A store without formulas whose cells are known to lie in the range's columns needs no walk.
  if (const std::optional<core::RangeRef> bounds = cells.known_bounds();
      cells.formula_free() && bounds && bounds->start.col >= r.start.col && bounds->end.col <= r.end.col) {
    return true;
  }
  // Long ranges are looked at in pieces side by side: the walk waits on memory, row by row.
  const std::uint64_t rows = std::uint64_t(r.end.row) - r.start.row + 1;
  const std::size_t pieces = static_cast<std::size_t>((rows + SORT_PIECE_ROWS - 1) / SORT_PIECE_ROWS);
  std::atomic<bool> whole{true};
  const auto& bands = cells.bands();
  core::run_tasks(core::row_piece_threads(pieces), pieces, [&](unsigned, std::size_t piece) {
    const std::uint32_t from = r.start.row + static_cast<std::uint32_t>(piece * SORT_PIECE_ROWS);
    const std::uint32_t to = static_cast<std::uint32_t>(std::min<std::uint64_t>(r.end.row, std::uint64_t(from) + SORT_PIECE_ROWS - 1));
    for (auto it = bands.lower_bound(model::band_of_row(from));
         it != bands.end() && it->first <= model::band_of_row(to) && whole.load(std::memory_order_relaxed); ++it) {
      for (std::uint32_t off = 0; off < model::BAND_ROWS; ++off) {
        const std::uint64_t row = std::uint64_t(it->first) * model::BAND_ROWS + off;
        if (row < from || row > to) continue;
        const model::RowCells& line = it->second->rows[off];
        if (!model::row_is_plain_within(line, r.start.col, r.end.col)) {
          whole.store(false, std::memory_order_relaxed);
          return;
        }
      }
    }
  });
  return whole.load();
}

CommandResult sort_ascending(Engine& engine, const Json& params) { return sort_by_column(engine, params, true); }
CommandResult sort_descending(Engine& engine, const Json& params) { return sort_by_column(engine, params, false); }

CommandResult sort(Engine& engine, const Json& params) {
  auto range = resolve_data_range(engine, params);
  if (!range.ok()) return core::Err{range.error()};
  SortRequest request;
  request.range = *range;
  request.header = *sort_header(engine, params, *range);
  request.columns = get_str_param(params, "orientation") == std::optional<std::string_view>("columns");
  request.match_case = get_bool_param(params, "matchCase").value_or(false);
  if (const Json* keys = find_param(params, "keys"); keys != nullptr && keys->is_array()) {
    for (const Json& k : *keys) {
      if (!k.is_object()) continue;
      SortKeyRequest key;
      std::optional<std::uint32_t> index;
      const Json* row = find_param(k, "row");
      if (request.columns && row != nullptr && (row->is_number_unsigned() || (row->is_number_integer() && row->get<std::int64_t>() >= 0))) {
        const std::uint64_t v = row->is_number_unsigned() ? row->get<std::uint64_t>() : std::uint64_t(row->get<std::int64_t>());
        if (v == 0 || v > UINT32_MAX) return core::Err{invalid_params(SORT_COMMAND, "sort key row must be 1 or greater")};
        index = static_cast<std::uint32_t>(v - 1);
      } else {
        index = read_column_param(find_param(k, "column"), request.columns ? range->start.row : range->start.col);
      }
      if (!index) continue;
      key.index = *index;
      key.descending = get_str_param(k, "order") == std::optional<std::string_view>("desc");
      if (const std::optional<std::string_view> by = get_str_param(k, "by")) key.by = std::string(*by);
      if (const Json* list = find_param(k, "customList"); list != nullptr && list->is_array()) {
        std::vector<std::string> entries;
        for (const Json& e : *list) {
          if (e.is_string()) entries.push_back(e.get<std::string>());
        }
        key.custom_list = std::move(entries);
      }
      request.keys.push_back(std::move(key));
    }
  }
  if (request.keys.empty()) {
    engine.ui_effects.push_back(UiEffect{UiEffect::Kind::OpenDialog, "sort",
                                         Json{{"header", request.header}, {"range", core::range_ref_to_a1(*range)}}, {}, {}});
    return Json(nullptr);
  }
  if (request.keys.size() > SORT_KEY_LIMIT) return core::Err{invalid_params(SORT_COMMAND, "too many sort levels (64 max)")};
  return run_sort(engine, std::move(request));
}

}  // namespace quorvel::engine::data
