// Shared routines of the statistical functions: list sums, order statistics, paired observations.

#include "functions/stat_routines.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel::functions {

Value number_cell(double x) {
  if (!std::isfinite(x)) return Value::error(ErrorKind::Num);
  if (x == 0) return Value::number(0);
  return Value::number(x);
}

double list_sum(const NumberList& xs) {
  double sum = -0.0;
  for (double x : xs) sum += x;
  return sum;
}

double list_mean(const NumberList& xs) { return list_sum(xs) / static_cast<double>(xs.size()); }

double squared_deviations(const NumberList& xs, double mean) {
  double sum = -0.0;
  for (double x : xs) {
    const double d = x - mean;
    sum += d * d;
  }
  return sum;
}

ArgResult<double> sample_variance(const NumberList& xs) {
  if (xs.size() < 2) return core::Err{ErrorKind::Div0};
  return squared_deviations(xs, list_mean(xs)) / static_cast<double>(xs.size() - 1);
}

namespace {

// The bits of a double as an unsigned key in the total order (−0 before 0).
std::uint64_t order_key(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

double from_order_key(std::uint64_t key) {
  const std::uint64_t bits = (key >> 63) != 0 ? key & ~(std::uint64_t{1} << 63) : ~key;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// A stable least-significant-digit radix sort by a 64-bit key, byte by byte; a byte that is the
// same in every key costs no pass.
template <class T, class KeyOf>
void radix_sort(std::vector<T>& items, KeyOf key_of) {
  const std::size_t n = items.size();
  std::vector<std::array<std::size_t, 256>> counts(8);
  for (auto& c : counts) c.fill(0);
  for (const T& item : items) {
    const std::uint64_t key = key_of(item);
    for (int d = 0; d < 8; ++d) ++counts[d][(key >> (8 * d)) & 255];
  }
  std::vector<T> scratch(n);
  for (int d = 0; d < 8; ++d) {
    std::array<std::size_t, 256>& count = counts[d];
    bool single = false;
    for (std::size_t c : count) single = single || c == n;
    if (single) continue;
    std::size_t sum = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = sum;
      sum += here;
    }
    for (const T& item : items) scratch[count[(key_of(item) >> (8 * d)) & 255]++] = item;
    items.swap(scratch);
  }
}

constexpr std::size_t RADIX_THRESHOLD = 2048;

}  // namespace

void sort_numbers(NumberList& xs) {
  if (xs.size() < RADIX_THRESHOLD) {
    // Elements that compare equal in the total order are bit-identical, so an unstable sort gives
    // the same sequence as a stable one.
    std::sort(xs.begin(), xs.end(), [](double a, double b) { return total_less(a, b); });
    return;
  }
  std::vector<std::uint64_t> keys(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) keys[i] = order_key(xs[i]);
  radix_sort(keys, [](std::uint64_t k) { return k; });
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = from_order_key(keys[i]);
}

std::vector<std::size_t> sorted_positions(const NumberList& xs) {
  struct Entry {
    std::uint64_t key;
    std::size_t position;
  };
  std::vector<Entry> entries(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) entries[i] = {order_key(xs[i]), i};
  radix_sort(entries, [](const Entry& e) { return e.key; });
  std::vector<std::size_t> positions(xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) positions[i] = entries[i].position;
  return positions;
}

namespace {

// The element that a full sort would place at index i (the list partly reordered).
double select_at(NumberList& xs, std::size_t i) {
  std::nth_element(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(i), xs.end(),
                   [](double a, double b) { return total_less(a, b); });
  return xs[i];
}

// After select_at(xs, i): the element a sort would place at i + 1.
double next_after_selected(const NumberList& xs, std::size_t i) {
  return *std::min_element(xs.begin() + static_cast<std::ptrdiff_t>(i) + 1, xs.end(),
                           [](double a, double b) { return total_less(a, b); });
}

// v[i] + f·(v[i+1] − v[i]) on the sorted order, without sorting the whole list.
double interpolate_sorted(NumberList& xs, double h) {
  const double fi = std::floor(h);
  const auto i = static_cast<std::size_t>(fi);
  const double f = h - fi;
  const double lower = select_at(xs, i);
  if (f > 0 && i + 1 < xs.size()) {
    const double upper = next_after_selected(xs, i);
    return f * (upper - lower) + lower;
  }
  return lower;
}

}  // namespace

ArgResult<double> median_of(NumberList& xs) {
  const std::size_t n = xs.size();
  if (n == 0) return core::Err{ErrorKind::Num};
  if (n == 1) return xs[0];
  if (n % 2 == 1) return select_at(xs, n / 2);
  const double a = select_at(xs, n / 2 - 1);
  const double b = next_after_selected(xs, n / 2 - 1);
  constexpr double HALF_MAX = 8.988465674311579e307;
  if (std::fabs(a) <= HALF_MAX && std::fabs(b) <= HALF_MAX) return (b + a) * 0.5;
  return b * 0.5 + a * 0.5;
}

ArgResult<double> kth_value(NumberList& xs, double k, bool largest) {
  const double kc = std::ceil(k);
  const auto n = static_cast<double>(xs.size());
  if (!(kc >= 1) || kc > n) return core::Err{ErrorKind::Num};
  const auto ki = static_cast<std::size_t>(kc);
  return select_at(xs, largest ? xs.size() - ki : ki - 1);
}

ArgResult<double> percentile_inc(NumberList& xs, double p) {
  if (xs.empty() || p < 0 || p > 1 || std::isnan(p)) return core::Err{ErrorKind::Num};
  return interpolate_sorted(xs, p * static_cast<double>(xs.size() - 1));
}

ArgResult<double> percentile_exc(NumberList& xs, double p) {
  if (!(p > 0 && p < 1)) return core::Err{ErrorKind::Num};
  if (xs.empty()) return core::Err{ErrorKind::Num};
  const auto n = static_cast<double>(xs.size());
  const double h = p * (n + 1);
  if (h < 1 || h > n) return core::Err{ErrorKind::Num};
  return interpolate_sorted(xs, h - 1);
}

namespace {

// Counting equal values for find_modes. Values are keyed by their bits (−0 folded into 0, as the
// two compare equal). A long list is first split by hash into partitions small enough that each
// one's table stays in cache; the order of first appearance is kept through the position of each
// value's first occurrence.

struct Tally {
  std::uint64_t bits;
  std::size_t first;  // position of the first occurrence in the list
  std::size_t count;
};

std::uint64_t mix_bits(std::uint64_t bits) {
  // The bits of round numbers differ only high up; spread every bit over the whole word.
  std::uint64_t h = bits ^ (bits >> 30);
  h *= 0xBF58476D1CE4E5B9ULL;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBULL;
  return h ^ (h >> 31);
}

std::uint64_t key_bits(double x) {
  const double v = x == 0 ? 0.0 : x;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Tallies one run of keys, given in list order, appending one Tally per distinct key.
void tally_run(const std::uint64_t* keys, const std::uint64_t* mixes, const std::size_t* firsts, std::size_t len,
               std::vector<Tally>& out, std::vector<std::uint32_t>& slots) {
  std::size_t capacity = 16;
  while (capacity < len * 2) capacity <<= 1;
  slots.assign(capacity, 0);
  const std::size_t mask = capacity - 1;
  const std::size_t base = out.size();
  for (std::size_t i = 0; i < len; ++i) {
    std::size_t pos = static_cast<std::size_t>(mixes[i]) & mask;
    while (true) {
      const std::uint32_t entry = slots[pos];
      if (entry == 0) {
        out.push_back({keys[i], firsts[i], 1});
        slots[pos] = static_cast<std::uint32_t>(out.size() - base);
        break;
      }
      Tally& t = out[base + entry - 1];
      if (t.bits == keys[i]) {
        ++t.count;
        break;
      }
      pos = (pos + 1) & mask;
    }
  }
}

}  // namespace

NumberList find_modes(const NumberList& xs) {
  const std::size_t n = xs.size();
  std::vector<std::uint64_t> keys(n);
  std::vector<std::uint64_t> mixes(n);
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = key_bits(xs[i]);
    mixes[i] = mix_bits(keys[i]);
  }
  // Partitions of about 2,048 values, chosen by the top bits of the mixed key (the slots within a
  // partition use the low bits).
  unsigned shift_bits = 0;
  while (shift_bits < 16 && (n >> shift_bits) > 2048) ++shift_bits;
  const std::size_t partitions = std::size_t{1} << shift_bits;
  std::vector<Tally> tallies;
  std::vector<std::uint32_t> slots;
  if (partitions == 1) {
    std::vector<std::size_t> firsts(n);
    for (std::size_t i = 0; i < n; ++i) firsts[i] = i;
    tally_run(keys.data(), mixes.data(), firsts.data(), n, tallies, slots);
  } else {
    auto part_of = [&](std::uint64_t mix) { return static_cast<std::size_t>(mix >> (64 - shift_bits)); };
    std::vector<std::size_t> starts(partitions + 1, 0);
    for (std::uint64_t m : mixes) ++starts[part_of(m) + 1];
    for (std::size_t p = 0; p < partitions; ++p) starts[p + 1] += starts[p];
    std::vector<std::uint64_t> part_keys(n);
    std::vector<std::uint64_t> part_mixes(n);
    std::vector<std::size_t> part_firsts(n);
    std::vector<std::size_t> fill(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t at = fill[part_of(mixes[i])]++;
      part_keys[at] = keys[i];
      part_mixes[at] = mixes[i];
      part_firsts[at] = i;
    }
    for (std::size_t p = 0; p < partitions; ++p) {
      const std::size_t begin = starts[p];
      tally_run(&part_keys[begin], &part_mixes[begin], &part_firsts[begin], starts[p + 1] - begin, tallies, slots);
    }
  }
  std::size_t best = 0;
  for (const Tally& t : tallies) best = std::max(best, t.count);
  NumberList modes;
  if (best < 2) return modes;
  std::vector<std::size_t> firsts;
  for (const Tally& t : tallies) {
    if (t.count == best) firsts.push_back(t.first);
  }
  std::sort(firsts.begin(), firsts.end());
  modes.reserve(firsts.size());
  for (std::size_t i : firsts) modes.push_back(xs[i]);
  return modes;
}

double rank_fraction(const NumberList& sorted, double y, bool exclusive) {
  const auto below = std::lower_bound(sorted.begin(), sorted.end(), y,
                                      [](double a, double b) { return a < b; });
  const auto c = static_cast<double>(below - sorted.begin());
  const auto n = static_cast<double>(sorted.size());
  if (exclusive) return (c + 1) / (n + 1);
  if (sorted.size() <= 1) return 1;
  return c / (n - 1);
}

ArgResult<Pairs> paired_numbers(Args args, std::size_t i, std::size_t j) {
  if (i >= args.size() || j >= args.size()) return core::Err{ErrorKind::Value};
  // An argument that is itself an error (an undefined name gives #NAME?) wins over a count that
  // does not match.
  if (args[i].value.is_error()) return core::Err{args[i].value.as_error()};
  if (args[j].value.is_error()) return core::Err{args[j].value.as_error()};
  const core::SharedArray a = value_as_array(args[i].value);
  const core::SharedArray b = value_as_array(args[j].value);
  const std::uint64_t count = a->rows * a->cols;
  if (count != b->rows * b->cols) return core::Err{ErrorKind::NA};
  static const Value empty;
  auto cell = [](const core::Array& arr, std::uint64_t k) -> const Value& {
    return k < arr.data.size() ? arr.data[k] : empty;
  };
  Pairs pairs;
  for (std::uint64_t k = 0; k < count; ++k) {
    const Value& x = cell(*a, k);
    const Value& y = cell(*b, k);
    if (x.is_error()) return core::Err{x.as_error()};
    if (y.is_error()) return core::Err{y.as_error()};
    if (x.is_number() && y.is_number()) {
      pairs.x.push_back(x.as_number());
      pairs.y.push_back(y.as_number());
    }
  }
  return pairs;
}

FnResult spread(const NumberList& xs, bool sample, bool root) {
  const std::size_t n = xs.size();
  if (sample ? n < 2 : n == 0) return core::Err{ErrorKind::Div0};
  const double v = squared_deviations(xs, list_mean(xs)) / static_cast<double>(sample ? n - 1 : n);
  return Value::number(root ? std::sqrt(v) : v);
}

FnResult from_number(const ArgResult<double>& r) {
  if (!r) return core::Err{r.error()};
  return Value::number(*r);
}

}  // namespace quorvel::functions
