// The dynamic-array family: filtering, sorting and de-duplicating, generated arrays, and stacking
// and reshaping. Every function takes its arguments whole and returns an array.
//
// Sections:
//   Shared routines
//   FILTER, SORT, SORTBY, UNIQUE
//   SEQUENCE and RANDARRAY
//   Stacking and reshaping
//   The table

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "functions/args.hpp"
#include "functions/dynamic_routines.hpp"
#include "functions/registry.hpp"

namespace quorvel::functions {

// ---- Shared routines ----

ArgResult<core::SharedArray> array_arg(const EvalArg& arg) {
  // Only an argument that is itself an error stops the caller here. Error cells inside an array
  // stay in it as data, so FILTER or VSTACK can carry them through to the result.
  if (arg.value.is_error()) return Err{arg.value.as_error()};
  return value_as_array(arg.value);
}

// Tells an omitted argument from a blank one. An empty value counts as omitted unless it came from
// a reference, so SORT(A1:A9,,-1) falls back to the default index while a reference to a blank
// cell is still read as a value.
bool is_given(Args args, std::size_t i) {
  return i < args.size() && (!args[i].value.is_empty() || args[i].from_reference);
}

// Turns rows of uneven length into one rectangle as wide as the longest row. Rows of 3 and 1 cells
// give a 2 by 3 array whose last two cells are `pad`. No rows at all, or only zero-width rows,
// give #CALC!.
FnResult rows_to_array(const std::vector<std::vector<Value>>& rows, const Value& pad) {
  if (rows.empty()) return Err{ErrorKind::Calc};
  std::uint64_t width = 0;
  for (const auto& row : rows) width = std::max<std::uint64_t>(width, row.size());
  if (width == 0) return Err{ErrorKind::Calc};
  std::uint64_t cells = 0;
  // The product is checked for 64-bit overflow before it is compared with the limit, because a
  // wrapped product could look small and pass. Nothing is allocated until both tests succeed.
  if (__builtin_mul_overflow(std::uint64_t(rows.size()), width, &cells) || cells > MAX_ARRAY_RESULT_CELLS) {
    return Err{ErrorKind::Num};
  }
  std::vector<Value> out;
  out.reserve(cells);
  for (const auto& row : rows) {
    out.insert(out.end(), row.begin(), row.end());
    for (std::size_t k = row.size(); k < width; ++k) out.push_back(pad);
  }
  return array_result(rows.size(), width, std::move(out));
}

// Stops at the first cell that does not convert and returns that cell's error. Fractions are cut
// toward zero, so 2.9 becomes 2 and -1.9 becomes -1.
ArgResult<std::vector<std::int64_t>> values_to_integers(std::span<const Value> values) {
  std::vector<std::int64_t> out;
  out.reserve(values.size());
  for (const Value& v : values) {
    auto x = core::value_to_number_1900(v);
    if (!x) return Err{x.error()};
    // The bound comes before the cast because converting a double outside the range of int64 is
    // undefined. Up to 1e15 a double also holds every whole number exactly.
    if (!std::isfinite(*x) || std::fabs(*x) > 1e15) return Err{ErrorKind::Value};
    out.push_back(std::int64_t(std::trunc(*x)));
  }
  return out;
}

// A single value is viewed in place as a list of one, so callers treat SORT(a,2) and SORT(a,{2,3})
// alike.
ArgResult<std::vector<std::int64_t>> integer_list(const Value& value) {
  if (value.is_array()) return values_to_integers(value.as_array().data);
  return values_to_integers(std::span<const Value>(&value, 1));
}

namespace {

// Writes one cell as a type letter, its content and a closing separator. The letter keeps the
// number 1 apart from the text "1", and TRUE apart from the text "true".
void append_key_piece(std::string& key, const Value& v) {
  switch (v.type()) {
    case core::ValueType::Number: {
      double x = v.as_number();
      if (x == 0) x = 0;  // -0 and +0 are one key
      // The bit pattern is printed as an unsigned 64-bit integer of at most 20 decimal digits, so
      // 24 characters suffice and the conversion needs no error check. Using the bits rather than
      // a rounded decimal keeps any two different numbers apart.
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, std::bit_cast<std::uint64_t>(x)).ptr;
      key += 'n';
      key.append(digits, end);
      break;
    }
    case core::ValueType::Text:
      key += 't';
      // Folding makes texts that differ only in case share a key, so UNIQUE treats "Abc" and "ABC"
      // as duplicates and keeps the first spelling it meets.
      key += core::fold_case(v.as_text());
      break;
    case core::ValueType::Bool: key += v.as_bool() ? "btrue" : "bfalse"; break;
    case core::ValueType::Error:
      key += 'x';
      key += std::to_string(core::error_code(v.as_error()));
      break;
    case core::ValueType::Empty: key += 'e'; break;
    case core::ValueType::Array: {
      const core::Array& a = v.as_array();
      if (a.data.empty()) {
        key += 'e';
      } else {
        append_key_piece(key, a.data.front());
        // The nested call has already written the separator for this cell; falling through would
        // add a second one and give the cell a different key from the same value held directly.
        return;
      }
      break;
    }
  }
  // The separator marks where a cell ends, so the rows ("ab", "c") and ("a", "bc") do not run
  // together into the same key.
  key += '\x01';
}

}  // namespace

std::string row_key(std::span<const Value> row) {
  std::string key;
  for (const Value& v : row) append_key_piece(key, v);
  return key;
}

// The number of directions sets how many keys are compared, and a key cell missing from a shorter
// row reads as blank. The first key that differs decides; 0 means the rows tie on all of them.
int compare_keys(std::span<const Value> a, std::span<const Value> b, std::span<const int> directions) {
  static const Value empty;
  const std::size_t n = directions.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Value& x = k < a.size() ? a[k] : empty;
    const Value& y = k < b.size() ? b[k] : empty;
    const bool xe = x.is_empty();
    const bool ye = y.is_empty();
    if (xe && ye) continue;
    // Blanks return here, before the direction is applied, so they come last in a descending sort
    // as well as in an ascending one.
    if (xe) return 1;
    if (ye) return -1;
    // Two errors tie whatever their kinds, which leaves the decision to the next key.
    if (x.is_error() && y.is_error()) continue;
    const auto c = core::compare_values(x, y);
    int r = c < 0 ? -1 : (c > 0 ? 1 : 0);
    if (directions[k] < 0) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

namespace {

Value na() { return Value::error(ErrorKind::NA); }

core::Array transposed(const core::Array& a) { return core::transpose_array(a); }

ArgResult<bool> scalar_bool(const EvalArg& arg) {
  return core::value_to_bool(core::value_to_scalar(arg.value));
}

ArgResult<double> scalar_number(const EvalArg& arg) {
  return core::value_to_number_1900(core::value_to_scalar(arg.value));
}

FnResult from_array(core::Array a) {
  const std::uint64_t rows = a.rows;
  const std::uint64_t cols = a.cols;
  return array_result(rows, cols, std::move(a.data));
}

// A sort key cell prepared once per row: its class in the order of compare_values (numbers, text,
// truth values, errors; blanks last), its number and its case-folded text.
struct SortKey {
  // 0 is a number, 1 text, 2 a truth value, 3 an error and 4 a blank. The default makes an
  // untouched SortKey the blank key, which sort_key_of relies on for its last return.
  std::uint8_t cls = 4;
  // Holds the number itself, or 1 and 0 for TRUE and FALSE; it stays 0 and is not compared for the
  // other classes.
  double x = 0;
  std::string folded;
};

// Case folding happens here, once per cell, rather than inside the comparison, which a sort calls
// many times for the same row.
SortKey sort_key_of(const Value& v) {
  switch (v.type()) {
    case core::ValueType::Number: return SortKey{0, v.as_number(), {}};
    case core::ValueType::Text: return SortKey{1, 0, core::fold_case(v.as_text())};
    case core::ValueType::Bool: return SortKey{2, v.as_bool() ? 1.0 : 0.0, {}};
    case core::ValueType::Error: return SortKey{3, 0, {}};
    // A nested array is ranked by its first cell, and an empty one as a blank, matching how
    // append_key_piece reads such a cell.
    case core::ValueType::Array: return sort_key_of(v.as_array().data.empty() ? Value() : v.as_array().data.front());
    case core::ValueType::Empty: break;
  }
  return SortKey{};
}

// compare_keys on prepared keys.
int compare_sort_keys(const SortKey* a, const SortKey* b, std::span<const int> directions) {
  // `a` and `b` must each point to as many consecutive keys as there are directions, which is why
  // sort_rows lays its keys out row by row.
  for (std::size_t k = 0; k < directions.size(); ++k) {
    const SortKey& x = a[k];
    const SortKey& y = b[k];
    // Settled before the direction is looked at, so blanks stay at the end in both directions.
    if (x.cls == 4 || y.cls == 4) {
      if (x.cls == y.cls) continue;
      return x.cls == 4 ? 1 : -1;
    }
    int r = 0;
    if (x.cls != y.cls) {
      // Unlike blanks, the other classes do turn round with the direction: descending gives
      // errors, truth values, text and then numbers.
      r = x.cls < y.cls ? -1 : 1;
    } else if (x.cls == 1) {
      const int c = x.folded.compare(y.folded);
      r = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else if (x.cls != 3) {
      // Class 3 is left out so that two errors keep r at 0 and tie.
      r = x.x < y.x ? -1 : (x.x > y.x ? 1 : 0);
    }
    if (directions[k] < 0) r = -r;
    if (r != 0) return r;
  }
  return 0;
}

template <class KeyOf>
bool all_texts(std::uint64_t rows, KeyOf key_of) {
  // Looks at the first key only, so the answer covers the whole sort only when there is a single
  // key, as sort_rows checks beforehand.
  for (std::uint64_t r = 0; r < rows; ++r) {
    if (!key_of(r, 0).is_text()) return false;
  }
  return true;
}

// A copy of a cell; numbers are built directly rather than through the general copy.
Value copied(const Value& v) { return v.is_number() ? Value::number(v.as_number()) : v; }

// A key of 64 bits with its row, for the radix sort below.
struct RadixItem {
  std::uint64_t key;
  std::uint64_t row;
};

// Sorts the items by key, stable (items of equal keys keep their order): least significant digit
// first, 11 bits a pass (few enough buckets to stay in cache), a pass skipped when every key has
// the same digit there.
void dynamic_radix_sort(std::vector<RadixItem>& items) {
  // Steps of 11 bits over 64 give six passes, at shifts 0 to 55, and the last one sees only the
  // top 9 bits.
  constexpr unsigned BITS = 11;
  constexpr std::size_t DIGITS = std::size_t(1) << BITS;
  std::vector<RadixItem> spare(items.size());
  std::vector<std::uint64_t> counts(DIGITS);
  for (unsigned shift = 0; shift < 64; shift += BITS) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const RadixItem& it : items) ++counts[(it.key >> shift) & (DIGITS - 1)];
    // If the bucket of the first item holds every item, the pass would move nothing. Reading the
    // front item requires a non-empty list, which both callers ensure.
    if (counts[(items.front().key >> shift) & (DIGITS - 1)] == items.size()) continue;
    // Turns each count into the position where its bucket starts: counts of 2, 0 and 3 become 0, 2
    // and 2.
    std::uint64_t at = 0;
    for (std::uint64_t& c : counts) {
      const std::uint64_t n = c;
      c = at;
      at += n;
    }
    // Items are placed in their current order, each taking the next free slot of its bucket. That
    // keeps equal digits in the order left by the lower digits, without which the earlier passes
    // would be lost.
    for (const RadixItem& it : items) spare[counts[(it.key >> shift) & (DIGITS - 1)]++] = it;
    // The result of a pass always ends up in `items`, so skipped passes need no final copy back.
    items.swap(spare);
  }
}

// A number as 64 bits that order like the numbers (-0 and +0 as one), reversed for a descending sort.
std::uint64_t number_order_bits(double x, bool ascending) {
  if (x == 0) x = 0;
  std::uint64_t u = std::bit_cast<std::uint64_t>(x);
  // Negative numbers have larger bit patterns the further they lie below zero, so all their bits
  // are inverted; the others only get the top bit set, which lifts them above the negatives. For
  // example -2 becomes 3FFF..., -1 becomes 400F... and 1 becomes BFF0... in hexadecimal.
  u = (u >> 63) != 0 ? ~u : u | (std::uint64_t(1) << 63);
  // Inverting the key reverses the order but keeps equal numbers equal, so ties stay in input
  // order. Reversing the sorted list afterwards would turn the ties round too.
  return ascending ? u : ~u;
}

// Orders texts by their folded bytes (`byte` folds one byte of a text), stable: radix-sorted by the
// first eight bytes after the prefix all the texts share, then each run of texts tying there sorted
// by the rest.
template <class Byte>
std::vector<RadixItem> order_texts(const std::vector<std::string_view>& texts, Byte byte, bool ascending) {
  const std::size_t rows = texts.size();
  // Starts from the whole first text and can only shrink, so there must be at least one text.
  // "item10", "item9" and "item" share 4 bytes, and the keys are then built from "10", "9" and
  // nothing.
  std::size_t common = texts[0].size();
  for (std::size_t r = 1; r < rows && common > 0; ++r) {
    const std::string_view t = texts[r];
    const std::size_t n = std::min(common, t.size());
    std::size_t i = 0;
    while (i < n && byte(t[i]) == byte(texts[0][i])) ++i;
    common = i;
  }
  std::vector<RadixItem> items(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    const std::string_view t = texts[r];
    std::uint64_t lead = 0;
    for (std::size_t i = common; i < common + 8; ++i) {
      lead <<= 8;
      // Bytes are read as unsigned so that those from 0x80 up rank above ASCII. A text that ends
      // early leaves zeros in the low places, which puts "ab" ahead of "abc" when ascending.
      if (i < t.size()) lead |= static_cast<unsigned char>(byte(t[i]));
    }
    items[r] = {ascending ? lead : ~lead, r};
  }
  dynamic_radix_sort(items);
  // The folded texts compared bytewise past the shared prefix, a shorter text first.
  auto compare = [&](std::string_view x, std::string_view y) {
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = common; i < n; ++i) {
      const auto p = static_cast<unsigned char>(byte(x[i]));
      const auto q = static_cast<unsigned char>(byte(y[i]));
      if (p != q) return p < q ? -1 : 1;
    }
    // Reached when one text is the start of the other. It also settles texts whose eight-byte keys
    // tie only because the zero padding equals real zero bytes.
    return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
  };
  for (std::size_t i = 0; i < rows;) {
    // Finds the end of a run of equal keys. Only runs of two or more need the slower full
    // comparison; the radix sort has already placed everything else.
    std::size_t j = i + 1;
    while (j < rows && items[j].key == items[i].key) ++j;
    if (j - i > 1) {
      std::stable_sort(items.begin() + std::ptrdiff_t(i), items.begin() + std::ptrdiff_t(j),
                       [&](const RadixItem& x, const RadixItem& y) {
                         const int c = compare(texts[x.row], texts[y.row]);
                         // Descending tests c > 0 rather than negating the ascending test. Equal
                         // texts must compare as false both ways, both for a valid ordering and to
                         // keep them in input order.
                         return ascending ? c < 0 : c > 0;
                       });
    }
    i = j;
  }
  return items;
}

// Sorts the rows of `a` by the key cells `key_of(row, k)` (stable) and rebuilds the array.
template <class KeyOf>
FnResult sort_rows(const core::Array& a, std::span<const int> directions, std::size_t key_count, KeyOf key_of,
                   bool transpose_back) {
  // One of three routes produces the order: a radix sort for a single key of numbers, order_texts
  // for a single key of texts, or a stable comparison sort for anything else. Each keeps tied rows
  // in input order, so the choice does not show in the result.
  const std::uint64_t rows = a.rows;
  // The rows in their sorted order, as items of a radix sort or as plain row numbers.
  std::vector<RadixItem> items;
  std::vector<std::uint64_t> order;
  // One key of numbers only: the numbers' order bits radix-sorted with their rows.
  bool numbers_only = key_count == 1 && rows > 0;
  // One blank, text or error among the keys is enough to rule this route out, since the order bits
  // can rank nothing but numbers.
  for (std::uint64_t r = 0; numbers_only && r < rows; ++r) numbers_only = key_of(r, 0).is_number();
  if (numbers_only) {
    const bool ascending = directions[0] > 0;
    items.resize(rows);
    for (std::uint64_t r = 0; r < rows; ++r) items[r] = {number_order_bits(key_of(r, 0).as_number(), ascending), r};
    dynamic_radix_sort(items);
  } else if (key_count == 1 && rows > 0 && all_texts(rows, key_of)) {
    // One key of texts only. ASCII texts fold byte by byte and are read in place; otherwise each
    // text is folded once.
    std::vector<std::string_view> texts(rows);
    bool ascii = true;
    for (std::uint64_t r = 0; r < rows; ++r) {
      texts[r] = key_of(r, 0).as_text();
      for (const char c : texts[r]) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    const bool ascending = directions[0] > 0;
    if (ascii) {
      items = order_texts(texts, core::ascii_lower_char, ascending);
    } else {
      std::vector<std::string> folded(rows);
      // Each folded text is stored first and then viewed. `folded` has its full size from the
      // start, so its strings do not move and the views hold through the call to order_texts; the
      // items it returns carry only row numbers.
      for (std::uint64_t r = 0; r < rows; ++r) texts[r] = folded[r] = core::fold_case(texts[r]);
      items = order_texts(texts, [](char c) { return c; }, ascending);
    }
  } else {
    // The keys of row r occupy positions r * key_count onwards, the layout compare_sort_keys
    // expects.
    std::vector<SortKey> keys(rows * key_count);
    for (std::uint64_t r = 0; r < rows; ++r) {
      for (std::size_t k = 0; k < key_count; ++k) keys[r * key_count + k] = sort_key_of(key_of(r, k));
    }
    order.resize(rows);
    std::iota(order.begin(), order.end(), 0);
    // Row numbers are sorted instead of the rows or their keys, so moving an entry is cheap
    // however wide the array is.
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t x, std::uint64_t y) {
      return compare_sort_keys(&keys[x * key_count], &keys[y * key_count], directions) < 0;
    });
  }
  // Only one of the two lists is filled. With no rows both are empty, and the loops below then
  // never call this.
  auto row_at = [&](std::uint64_t i) { return items.empty() ? order[i] : items[i].row; };
  core::Array out;
  out.rows = rows;
  out.cols = a.cols;
  if (a.data.size() >= rows * a.cols) {
    // Every cell present: whole rows copied straight into place.
    out.data.reserve(static_cast<std::size_t>(rows * a.cols));
    for (std::uint64_t i = 0; i < rows; ++i) {
      const Value* from = a.data.data() + row_at(i) * a.cols;
      for (std::uint64_t c = 0; c < a.cols; ++c) out.data.push_back(copied(from[c]));
    }
  } else {
    // Here the array stores fewer cells than its size calls for, so a raw pointer would run past
    // the end of the data; each cell is fetched through at() instead.
    out.data.reserve(a.data.size());
    for (std::uint64_t i = 0; i < rows; ++i) {
      for (std::uint64_t c = 0; c < a.cols; ++c) out.data.push_back(a.at(row_at(i), c));
    }
  }
  // Callers sorting columns pass in a transposed array and have it turned back here.
  if (transpose_back) out = transposed(out);
  return from_array(std::move(out));
}

// ---- FILTER, SORT, SORTBY, UNIQUE ----

FnResult fn_filter(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  QUORVEL_TRY(core::SharedArray include, array_arg(args[1]));
  const core::Array& a = *array;
  const core::Array& inc = *include;
  bool by_rows = false;
  // A column of flags is tried first. A single flag therefore governs a whole one-row array as one
  // row, while for a one-column array of several rows it falls to the test below and governs that
  // column.
  if (inc.cols == 1 && inc.rows == a.rows) {
    by_rows = true;
  } else if (!(inc.rows == 1 && inc.cols == a.cols)) {
    return Err{ErrorKind::Value};
  }
  QUORVEL_TRY(std::vector<bool> flags, values_to_bools(inc.data));
  std::vector<Value> out;
  std::uint64_t kept_rows = 0;
  std::uint64_t kept_cols = a.cols;
  if (by_rows) {
    for (std::uint64_t r = 0; r < a.rows; ++r) {
      if (!flags[r]) continue;
      ++kept_rows;
      for (std::uint64_t c = 0; c < a.cols; ++c) out.push_back(a.at(r, c));
    }
  } else {
    // The kept columns are counted ahead because each output row has that width. If none is kept
    // the loops are skipped and the empty result is handled below.
    kept_cols = std::uint64_t(std::count(flags.begin(), flags.end(), true));
    if (kept_cols > 0) {
      kept_rows = a.rows;
      out.reserve(a.rows * kept_cols);
      for (std::uint64_t r = 0; r < a.rows; ++r) {
        for (std::uint64_t c = 0; c < a.cols; ++c) {
          if (flags[c]) out.push_back(a.at(r, c));
        }
      }
    }
  }
  if (out.empty()) {
    // The fallback is returned whole, so it may itself be an array. Without one, an empty result
    // is #CALC!.
    if (is_given(args, 2)) return args[2].value;
    return Err{ErrorKind::Calc};
  }
  return array_result(kept_rows, kept_cols, std::move(out));
}

// SORT passes orders already truncated to integers, so 1.7 counts as 1, while 0 or 2 gives
// #VALUE!.
ArgResult<std::vector<int>> directions_of(const std::vector<std::int64_t>& orders) {
  std::vector<int> out;
  for (std::int64_t o : orders) {
    if (o != 1 && o != -1) return Err{ErrorKind::Value};
    out.push_back(int(o));
  }
  return out;
}

// Sorting by column reuses the row sort: the array is transposed, its rows are sorted, and
// sort_rows transposes the result back.
FnResult fn_sort(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  bool by_col = false;
  if (args.size() >= 4) {
    QUORVEL_TRY(bool b, scalar_bool(args[3]));
    by_col = b;
  }
  std::vector<std::int64_t> indices{1};
  if (is_given(args, 1)) {
    QUORVEL_TRY(auto list, integer_list(args[1].value));
    indices = std::move(list);
  }
  std::vector<std::int64_t> orders{1};
  if (is_given(args, 2)) {
    QUORVEL_TRY(auto list, integer_list(args[2].value));
    orders = std::move(list);
  }
  core::Array flipped;
  if (by_col) flipped = transposed(*array);
  // Binds to whichever array is in use without copying it. `flipped` is declared outside the
  // condition so that it outlives this reference and the key lookups made through it.
  const core::Array& a = by_col ? flipped : *array;
  if (indices.empty()) return Err{ErrorKind::Value};
  for (std::int64_t i : indices) {
    // Indices count from 1 and are checked against the array after any transposing, so with by_col
    // set they name rows of the original.
    if (i < 1 || std::uint64_t(i) > a.cols) return Err{ErrorKind::Value};
  }
  QUORVEL_TRY(std::vector<int> given, directions_of(orders));
  // One order serves every index, otherwise there must be one per index. Indices {2,1} with order
  // -1 sort both descending; with {1,-1} column 2 ascends and column 1 breaks ties descending;
  // three orders would be #VALUE!.
  if (given.size() != 1 && given.size() != indices.size()) return Err{ErrorKind::Value};
  std::vector<int> directions(indices.size());
  for (std::size_t k = 0; k < indices.size(); ++k) directions[k] = k < given.size() ? given[k] : given[0];
  return sort_rows(
      a, directions, indices.size(),
      [&](std::uint64_t r, std::size_t k) -> const Value& { return a.at(r, std::uint64_t(indices[k] - 1)); },
      by_col);
}

FnResult fn_sortby(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  std::vector<core::SharedArray> by;
  std::vector<int> directions;
  // Key arrays sit at the odd positions, each followed by its optional order. A missing or omitted
  // order means ascending, so SORTBY(a,b,,c) sorts by b and then c, both ascending.
  for (std::size_t j = 1; j < args.size(); j += 2) {
    QUORVEL_TRY(core::SharedArray b, array_arg(args[j]));
    by.push_back(std::move(b));
    int direction = 1;
    if (j + 1 < args.size() && is_given(args, j + 1)) {
      QUORVEL_TRY(double o, number_arg(args, j + 1));
      const double t = std::trunc(o);
      if (t != 1 && t != -1) return Err{ErrorKind::Value};
      direction = int(t);
    }
    directions.push_back(direction);
  }
  const core::Array& a0 = *array;
  const core::Array& first = *by.front();
  bool columns = false;
  // The first key array decides whether rows or columns are sorted: a column as tall as the array
  // sorts its rows, a row as wide as the array sorts its columns.
  if (first.cols == 1 && first.rows == a0.rows) {
    columns = false;
  } else if (first.cols == 1) {
    // A one-cell key lands here when the array does not have exactly one row. It is accepted only
    // for a one-column array, where it acts as the key of that single column and the cells keep
    // their order.
    if (!(first.rows == 1 && a0.cols == 1)) return Err{ErrorKind::Value};
    columns = true;
  } else {
    if (first.rows != 1 || first.cols != a0.cols) return Err{ErrorKind::Value};
    columns = true;
  }
  // Every further key must have the same orientation and length as the first, so mixing row and
  // column keys is #VALUE!.
  for (const auto& b : by) {
    if (!columns && (b->cols != 1 || b->rows != a0.rows)) return Err{ErrorKind::Value};
    if (columns && (b->rows != 1 || b->cols != first.cols)) return Err{ErrorKind::Value};
  }
  core::Array flipped;
  if (columns) flipped = transposed(a0);
  const core::Array& a = columns ? flipped : a0;
  // Static because the lookup below returns a reference, which has to stay valid after the lambda
  // ends. Keys are single rows or columns, so a flat index reaches cell r in either orientation.
  static const Value blank;
  return sort_rows(
      a, directions, by.size(),
      [&](std::uint64_t r, std::size_t k) -> const Value& { return r < by[k]->data.size() ? by[k]->data[r] : blank; },
      columns);
}

FnResult fn_unique(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  bool by_col = false;
  bool exactly_once = false;
  if (args.size() >= 2) {
    QUORVEL_TRY(bool b, scalar_bool(args[1]));
    by_col = b;
  }
  if (args.size() >= 3) {
    QUORVEL_TRY(bool b, scalar_bool(args[2]));
    exactly_once = b;
  }
  core::Array flipped;
  if (by_col) flipped = transposed(*array);
  const core::Array& a = by_col ? flipped : *array;
  const std::uint64_t width = a.cols;
  // One column of numbers only: the rows' keys are the numbers' bit patterns (-0 as +0), what
  // row_key spells out, counted without building the texts.
  bool numbers_only = width == 1 && a.data.size() == a.rows;
  for (std::uint64_t r = 0; numbers_only && r < a.rows; ++r) numbers_only = a.data[r].is_number();
  if (numbers_only) {
    auto bits = [&](std::uint64_t r) {
      const double x = a.data[r].as_number();
      return std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x);
    };
    struct Seen {
      std::uint32_t count = 0;
      bool taken = false;
    };
    std::unordered_map<std::uint64_t, Seen> seen;
    seen.reserve(a.rows);
    // All rows are counted before any is chosen, since exactly_once depends on repeats that may
    // come later.
    for (std::uint64_t r = 0; r < a.rows; ++r) ++seen[bits(r)].count;
    std::vector<Value> out;
    for (std::uint64_t r = 0; r < a.rows; ++r) {
      Seen& k = seen[bits(r)];
      // Values come out in order of first appearance. From 3, 5, 3 the plain call keeps 3 and 5,
      // while exactly_once keeps only 5.
      if ((exactly_once && k.count > 1) || k.taken) continue;
      k.taken = true;
      out.push_back(copied(a.data[r]));
    }
    if (out.empty()) return Err{ErrorKind::Calc};
    const std::uint64_t rows = out.size();
    if (!by_col) return array_result(rows, 1, std::move(out));
    core::Array result{rows, 1, std::move(out)};
    return from_array(transposed(result));
  }
  // The two maps below hold views into these strings rather than copies, so the vector gets its
  // full size here and its strings must not change while the maps are in use.
  std::vector<std::string> keys(a.rows);
  std::unordered_map<std::string_view, std::uint32_t> counts;
  counts.reserve(a.rows);
  for (std::uint64_t r = 0; r < a.rows; ++r) {
    keys[r] = row_key(std::span<const Value>(a.data.data() + r * width, width));
    ++counts[keys[r]];
  }
  std::unordered_map<std::string_view, bool> taken;
  taken.reserve(counts.size());
  std::vector<Value> out;
  std::uint64_t rows = 0;
  for (std::uint64_t r = 0; r < a.rows; ++r) {
    if (exactly_once && counts[keys[r]] > 1) continue;
    // The insertion fails when the key is already there, which marks this row as a repeat of one
    // already kept.
    if (!taken.emplace(keys[r], true).second) continue;
    ++rows;
    out.insert(out.end(), a.data.begin() + std::ptrdiff_t(r * width), a.data.begin() + std::ptrdiff_t((r + 1) * width));
  }
  // Apart from an array without rows, this happens only with exactly_once, when every row has a
  // duplicate.
  if (rows == 0) return Err{ErrorKind::Calc};
  if (!by_col) return array_result(rows, width, std::move(out));
  core::Array result{rows, width, std::move(out)};
  return from_array(transposed(result));
}

// ---- SEQUENCE and RANDARRAY ----

struct Size {
  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
};

ArgResult<Size> dimension_args(Args args) {
  double dims[2] = {1, 1};
  for (std::size_t i = 0; i < 2 && i < args.size(); ++i) {
    if (!is_given(args, i)) continue;
    QUORVEL_TRY(double x, scalar_number(args[i]));
    dims[i] = std::trunc(x);
  }
  for (double d : dims) {
    // Written as a negated comparison so that NaN, which fails every comparison, is rejected too.
    if (!(d >= 0) || !std::isfinite(d)) return Err{ErrorKind::Value};
  }
  if (dims[0] == 0 || dims[1] == 0) return Err{ErrorKind::Calc};
  // The product is taken in doubles, so it cannot wrap round as an integer would, and the casts
  // below see only small whole numbers.
  if (dims[0] > 1'048'576 || dims[1] > 16'384 || dims[0] * dims[1] > double(MAX_ARRAY_RESULT_CELLS)) {
    return Err{ErrorKind::Num};
  }
  return Size{std::uint64_t(dims[0]), std::uint64_t(dims[1])};
}

// A number that overflows spoils only its own cell with #NUM! and leaves the rest of the array
// usable. Negative zero is stored as plain zero.
Value finite_cell(double x) {
  if (!std::isfinite(x)) return Value::error(ErrorKind::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

FnResult fn_sequence(Args args, CallContext&) {
  QUORVEL_TRY(Size size, dimension_args(args));
  double start = 1;
  double step = 1;
  if (is_given(args, 2)) {
    QUORVEL_TRY(double x, scalar_number(args[2]));
    start = x;
  }
  if (is_given(args, 3)) {
    QUORVEL_TRY(double x, scalar_number(args[3]));
    step = x;
  }
  const std::uint64_t n = size.rows * size.cols;
  std::vector<Value> cells;
  cells.reserve(n);
  // Each cell is computed from the start rather than by adding to the one before, so rounding
  // errors do not build up. Cells run along the rows: SEQUENCE(2,3,10,5) gives 10, 15, 20 and then
  // 25, 30, 35.
  for (std::uint64_t i = 0; i < n; ++i) cells.push_back(finite_cell(start + double(i) * step));
  return array_result(size.rows, size.cols, std::move(cells));
}

FnResult fn_randarray(Args args, CallContext& ctx) {
  QUORVEL_TRY(Size size, dimension_args(args));
  double lo = 0;
  double hi = 1;
  bool whole = false;
  if (args.size() >= 3 && is_given(args, 2)) {
    QUORVEL_TRY(double x, scalar_number(args[2]));
    lo = x;
  }
  if (args.size() >= 4 && is_given(args, 3)) {
    QUORVEL_TRY(double x, scalar_number(args[3]));
    hi = x;
  }
  if (args.size() >= 5 && is_given(args, 4)) {
    QUORVEL_TRY(bool b, bool_arg_or(args, 4, false));
    whole = b;
  }
  // An omitted bound keeps its default before this test, so a minimum of 5 without a maximum is
  // compared with 1 and gives #VALUE!.
  if (args.size() >= 3 && lo > hi) return Err{ErrorKind::Value};
  const std::uint64_t n = size.rows * size.cols;
  std::vector<Value> cells;
  cells.reserve(n);
  if (!whole) {
    for (std::uint64_t i = 0; i < n; ++i) cells.push_back(finite_cell(ctx.next_random() * (hi - lo) + lo));
  } else {
    // The bounds move inward to whole numbers: 1.2 to 4.8 draws from 2 to 4. A range such as 1.2
    // to 1.8 holds no whole number, its ends become 2 and 1, and the result is #VALUE!.
    const double first = std::ceil(lo);
    const double last = std::floor(hi);
    if (first > last) return Err{ErrorKind::Value};
    for (std::uint64_t i = 0; i < n; ++i) {
      // Adding 1 gives the last number as wide a share of the draw as the others. For 2 to 4 a
      // draw of 0.5 gives floor(1.5) + 2 = 3.
      double x = std::floor(ctx.next_random() * (last - first + 1)) + first;
      // Catches a result that rounding pushes past the last number.
      if (!(x <= last)) x = last;
      cells.push_back(finite_cell(x));
    }
  }
  return array_result(size.rows, size.cols, std::move(cells));
}

// ---- Stacking and reshaping ----

FnResult fn_vstack(Args args, CallContext&) {
  std::vector<std::vector<Value>> rows;
  std::uint64_t total = 0;
  for (const EvalArg& arg : args) {
    QUORVEL_TRY(core::SharedArray a, array_arg(arg));
    total += a->rows * a->cols;
    // Tested before the cells of this array are copied, so the work stays bounded. The total
    // leaves out padding, which is why rows_to_array checks the full rectangle again.
    if (total > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
    for (std::uint64_t r = 0; r < a->rows; ++r) {
      std::vector<Value> row;
      row.reserve(a->cols);
      for (std::uint64_t c = 0; c < a->cols; ++c) row.push_back(a->at(r, c));
      rows.push_back(std::move(row));
    }
  }
  return rows_to_array(rows, na());
}

FnResult fn_hstack(Args args, CallContext&) {
  std::vector<core::SharedArray> parts;
  std::uint64_t total = 0;
  std::uint64_t height = 0;
  std::uint64_t width = 0;
  for (const EvalArg& arg : args) {
    QUORVEL_TRY(core::SharedArray a, array_arg(arg));
    total += a->rows * a->cols;
    if (total > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
    height = std::max(height, a->rows);
    width += a->cols;
    parts.push_back(std::move(a));
  }
  std::uint64_t cells = 0;
  // The padded rectangle can be far larger than the cells supplied: a 1000 by 1 column beside a 1
  // by 1000 row holds 2,000 cells but fills 1000 by 1001.
  if (__builtin_mul_overflow(height, width, &cells) || cells > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
  std::vector<Value> out;
  out.reserve(cells);
  for (std::uint64_t r = 0; r < height; ++r) {
    for (const auto& a : parts) {
      // Arrays shorter than the tallest one are filled below their last row with #N/A.
      for (std::uint64_t c = 0; c < a->cols; ++c) out.push_back(r < a->rows ? a->at(r, c) : na());
    }
  }
  return array_result(height, width, std::move(out));
}

template <bool to_column>
FnResult fn_flatten(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  std::int64_t ignore = 0;
  if (is_given(args, 1)) {
    QUORVEL_TRY(double x, scalar_number(args[1]));
    const double t = std::trunc(x);
    // 0 keeps everything, 1 skips blanks, 2 skips errors and 3 skips both. The negated range test
    // rejects NaN as well.
    if (!(t >= 0 && t <= 3)) return Err{ErrorKind::Value};
    ignore = std::int64_t(t);
  }
  bool by_column = false;
  if (args.size() >= 3) {
    QUORVEL_TRY(bool b, scalar_bool(args[2]));
    by_column = b;
  }
  // Cells are stored row by row, so reading them column by column is the same as transposing first
  // and then taking them in stored order.
  const core::Array a = by_column ? transposed(*array) : *array;
  std::vector<Value> cells;
  cells.reserve(a.data.size());
  for (const Value& v : a.data) {
    if (v.is_empty() && (ignore == 1 || ignore == 3)) continue;
    if (v.is_error() && (ignore == 2 || ignore == 3)) continue;
    cells.push_back(v);
  }
  if (cells.empty()) return Err{ErrorKind::Calc};
  const std::uint64_t n = cells.size();
  return to_column ? array_result(n, 1, std::move(cells)) : array_result(1, n, std::move(cells));
}

template <bool columns>
FnResult fn_wrap(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray v, array_arg(args[0]));
  // With a single row or column the stored order is already the reading order, so the cells can be
  // split by position alone.
  if (v->rows != 1 && v->cols != 1) return Err{ErrorKind::Value};
  QUORVEL_TRY(double count_value, scalar_number(args[1]));
  const double count = std::trunc(count_value);
  if (!(count >= 1) || !std::isfinite(count)) return Err{ErrorKind::Num};
  const Value pad = is_given(args, 2) ? core::value_to_scalar(args[2].value) : na();
  const std::uint64_t length = v->data.size();
  // A count beyond the length is reduced to it, so wrapping 3 cells by 10 gives one line of 3
  // without padding. The lower bound of 1 keeps the division below from dividing by zero.
  const std::uint64_t k = std::uint64_t(std::min(count, double(std::max<std::uint64_t>(length, 1))));
  // Rounds up so that a part-filled last line gets its own chunk: 5 cells by 2 make 3 chunks, and
  // the sixth cell is the pad.
  const std::uint64_t chunks = (length + k - 1) / k;
  std::vector<Value> cells;
  cells.reserve(chunks * k);
  for (std::uint64_t i = 0; i < chunks * k; ++i) cells.push_back(i < length ? v->data[i] : pad);
  if (chunks == 0) return Err{ErrorKind::Calc};
  if (!columns) return array_result(chunks, k, std::move(cells));
  // Columns are built as rows and then turned: 1 to 5 wrapped by 2 become the columns (1, 2), (3,
  // 4) and (5, pad).
  return from_array(transposed(core::Array{chunks, k, std::move(cells)}));
}

// The sign is kept, since TAKE and DROP read a negative count as counting from the end. Limiting
// the size also keeps the later casts to integers in range.
ArgResult<double> count_arg(const EvalArg& arg) {
  QUORVEL_TRY(double x, scalar_number(arg));
  if (!std::isfinite(x) || std::fabs(x) > 1e15) return Err{ErrorKind::Num};
  return std::trunc(x);
}

struct Span {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

// The lines TAKE or DROP keeps of `total`; none when nothing would be left.
ArgResult<Span> cut(bool take, double v, std::uint64_t total) {
  // Of 5 lines, take 2 keeps the first two and take -2 the last two, {3, 2}; drop 2 keeps {2, 3}
  // and drop -2 keeps {0, 3}. Counts beyond the total are clamped to it, so take 9 keeps all 5.
  const double t = double(total);
  if (take) {
    if (v == 0) return Err{ErrorKind::Calc};
    const auto n = std::uint64_t(std::min(std::fabs(v), t));
    return v > 0 ? Span{0, n} : Span{total - n, n};
  }
  const auto n = std::uint64_t(std::min(std::fabs(v), t));
  // Dropping every line leaves nothing, which is #CALC!. An axis of no lines ends here too, even
  // for a count of 0.
  if (n == total) return Err{ErrorKind::Calc};
  return v >= 0 ? Span{n, total - n} : Span{0, total - n};
}

template <bool take>
FnResult fn_take_drop(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  const core::Array& a = *array;
  // Both ranges start out whole, so an omitted count leaves that axis alone; TAKE(a,,2) keeps all
  // rows of the first two columns.
  Span rows{0, a.rows};
  Span cols{0, a.cols};
  if (is_given(args, 1)) {
    QUORVEL_TRY(double v, count_arg(args[1]));
    QUORVEL_TRY(Span s, cut(take, v, a.rows));
    rows = s;
  }
  if (args.size() >= 3 && is_given(args, 2)) {
    QUORVEL_TRY(double v, count_arg(args[2]));
    QUORVEL_TRY(Span s, cut(take, v, a.cols));
    cols = s;
  }
  std::vector<Value> out;
  out.reserve(rows.count * cols.count);
  for (std::uint64_t r = rows.first; r < rows.first + rows.count; ++r) {
    for (std::uint64_t c = cols.first; c < cols.first + cols.count; ++c) out.push_back(a.at(r, c));
  }
  return array_result(rows.count, cols.count, std::move(out));
}

template <bool columns>
FnResult fn_choose_lines(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  // Columns are chosen as rows of the transposed array, and the result is turned back at the end.
  const core::Array a = columns ? transposed(*array) : *array;
  const auto height = std::int64_t(a.rows);
  const std::uint64_t width = a.cols;
  std::vector<Value> out;
  std::uint64_t chosen = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    QUORVEL_TRY(auto positions, integer_list(args[i].value));
    for (std::int64_t x : positions) {
      std::int64_t row = 0;
      if (x >= 1 && x <= height) {
        row = x - 1;
      } else if (x <= -1 && x >= -height) {
        // Negative positions count from the end: with 4 rows, -1 is row index 3 and -4 is row
        // index 0. Zero and anything beyond either end give #VALUE!.
        row = height + x;
      } else {
        return Err{ErrorKind::Value};
      }
      ++chosen;
      // Positions may repeat, so the result can outgrow the source. The size is tested before each
      // line is copied rather than once at the end.
      if (chosen * width > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
      for (std::uint64_t c = 0; c < width; ++c) out.push_back(a.at(std::uint64_t(row), c));
    }
  }
  if (!columns) return array_result(chosen, width, std::move(out));
  return from_array(transposed(core::Array{chosen, width, std::move(out)}));
}

FnResult fn_expand(Args args, CallContext&) {
  QUORVEL_TRY(core::SharedArray array, array_arg(args[0]));
  const core::Array& a = *array;
  double rows = double(a.rows);
  double cols = double(a.cols);
  if (is_given(args, 1)) {
    QUORVEL_TRY(double v, count_arg(args[1]));
    rows = v;
  }
  if (args.size() >= 3 && is_given(args, 2)) {
    QUORVEL_TRY(double v, count_arg(args[2]));
    cols = v;
  }
  // EXPAND only grows: a size below the array's own, including any negative one, is #VALUE!. An
  // omitted size equals the array's and passes.
  if (cols < double(a.cols) || rows < double(a.rows)) return Err{ErrorKind::Value};
  if (rows > 1'048'576 || cols > 16'384 || rows * cols > double(MAX_ARRAY_RESULT_CELLS)) return Err{ErrorKind::Num};
  const Value pad = args.size() >= 4 && is_given(args, 3) ? core::value_to_scalar(args[3].value) : na();
  const auto r_count = std::uint64_t(rows);
  const auto c_count = std::uint64_t(cols);
  std::vector<Value> out;
  out.reserve(r_count * c_count);
  for (std::uint64_t r = 0; r < r_count; ++r) {
    // The original keeps the top left corner, and cells beyond its last row or column take the
    // pad.
    for (std::uint64_t c = 0; c < c_count; ++c) out.push_back(r < a.rows && c < a.cols ? a.at(r, c) : pad);
  }
  return array_result(r_count, c_count, std::move(out));
}

// ---- The table ----

constexpr auto LK = FunctionCategory::Lookup;
constexpr auto MT = FunctionCategory::MathTrig;

}  // namespace

// The minimum argument counts are preconditions of the handlers: many read args[0], and FILTER and
// the wrap functions args[1], without checking the size, and SORTBY needs its first key array.
// Lowering a minimum here would let them read past the arguments. RANDARRAY alone carries the
// volatile flag, because its result differs from call to call.
std::vector<FunctionEntry> dynamic_functions() {
  return {
      {"FILTER", KINDS_AS_IS, "FILTER(array, include, [if_empty])",
       "Keeps the rows or columns of an array whose include flag is TRUE.", 2, 3, finish<fn_filter>, LK, 0},
      {"SORT", KINDS_AS_IS, "SORT(array, [sort_index], [sort_order], [by_col])",
       "Sorts the rows (or columns) of an array by one or more of its columns.", 1, 4, finish<fn_sort>, LK, 0},
      {"SORTBY", KINDS_AS_IS, "SORTBY(array, by_array1, [sort_order1], ...)",
       "Sorts an array by the values of other arrays of matching size.", 2, UNLIMITED_ARGS, finish<fn_sortby>, LK, 0},
      {"UNIQUE", KINDS_AS_IS, "UNIQUE(array, [by_col], [exactly_once])",
       "Returns the distinct rows or columns of an array.", 1, 3, finish<fn_unique>, LK, 0},
      {"SEQUENCE", KINDS_AS_IS, "SEQUENCE(rows, [columns], [start], [step])",
       "Builds an array of evenly stepped numbers.", 1, 4, finish<fn_sequence>, MT, 0},
      {"RANDARRAY", KINDS_AS_IS, "RANDARRAY([rows], [columns], [min], [max], [whole_number])",
       "Builds an array of random numbers in a range.", 0, 5, finish<fn_randarray>, MT, FN_VOLATILE},
      {"VSTACK", KINDS_AS_IS, "VSTACK(array1, [array2], ...)", "Stacks arrays on top of each other.", 1,
       UNLIMITED_ARGS, finish<fn_vstack>, LK, 0},
      {"HSTACK", KINDS_AS_IS, "HSTACK(array1, [array2], ...)", "Places arrays side by side.", 1, UNLIMITED_ARGS,
       finish<fn_hstack>, LK, 0},
      {"TOROW", KINDS_AS_IS, "TOROW(array, [ignore], [scan_by_column])",
       "Flattens an array into a single row, optionally skipping blanks or errors.", 1, 3, finish<fn_flatten<false>>,
       LK, 0},
      {"TOCOL", KINDS_AS_IS, "TOCOL(array, [ignore], [scan_by_column])",
       "Flattens an array into a single column, optionally skipping blanks or errors.", 1, 3, finish<fn_flatten<true>>,
       LK, 0},
      {"WRAPROWS", KINDS_AS_IS, "WRAPROWS(vector, wrap_count, [pad_with])",
       "Breaks a row or column into rows of the given length.", 2, 3, finish<fn_wrap<false>>, LK, 0},
      {"WRAPCOLS", KINDS_AS_IS, "WRAPCOLS(vector, wrap_count, [pad_with])",
       "Breaks a row or column into columns of the given length.", 2, 3, finish<fn_wrap<true>>, LK, 0},
      {"TAKE", KINDS_AS_IS, "TAKE(array, rows, [columns])",
       "Keeps rows or columns from the start (or end) of an array.", 2, 3, finish<fn_take_drop<true>>, LK, 0},
      {"DROP", KINDS_AS_IS, "DROP(array, rows, [columns])",
       "Removes rows or columns from the start (or end) of an array.", 2, 3, finish<fn_take_drop<false>>, LK, 0},
      {"CHOOSEROWS", KINDS_AS_IS, "CHOOSEROWS(array, row_num1, [row_num2], ...)",
       "Picks rows of an array by position (negative counts from the end).", 2, UNLIMITED_ARGS,
       finish<fn_choose_lines<false>>, LK, 0},
      {"CHOOSECOLS", KINDS_AS_IS, "CHOOSECOLS(array, col_num1, [col_num2], ...)",
       "Picks columns of an array by position (negative counts from the end).", 2, UNLIMITED_ARGS,
       finish<fn_choose_lines<true>>, LK, 0},
      {"EXPAND", KINDS_AS_IS, "EXPAND(array, rows, [columns], [pad_with])",
       "Grows an array to the given size, filling new cells with a pad value.", 2, 4, finish<fn_expand>, LK, 0},
      {"GROUPBY", KINDS_AS_IS,
       "GROUPBY(row_fields, values, function, [field_headers], [total_depth], [sort_order], [filter_array], "
       "[field_relationship])",
       "Groups rows by key fields and aggregates the values of each group.", 3, 8, finish<group_by>, LK, 0},
      {"PIVOTBY", KINDS_AS_IS,
       "PIVOTBY(row_fields, col_fields, values, function, [field_headers], [row_total_depth], [row_sort_order], "
       "[col_total_depth], [col_sort_order], [filter_array], [relative_to])",
       "Builds a summary table grouping values by row and column fields.", 4, 11, finish<pivot_by>, LK, 0},
  };
}

}  // namespace quorvel::functions
