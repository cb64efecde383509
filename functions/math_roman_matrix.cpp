// Roman numerals in both directions, and the matrix functions.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/text.hpp"
#include "functions/math_helpers.hpp"

namespace quorvel::functions {

// Turns whole numbers into Roman numerals and back, and computes matrix products, determinants,
// inverses and identity matrices. The functions that take a matrix first copy it through
// matrix_arg into a dense row-major block of doubles, so their loops can index row * cols + col
// without looking at cell types again. Products and inverses leave through number_array_result,
// where a non-finite entry spoils its own cell and not the whole result. For Roman text,
// numerals_for_form lists the numerals a style allows and fn_roman spends the number on them
// greedily, while fn_arabic adds up the letter values from numeral_value.
ArgResult<NumericMatrix> matrix_arg(const Value& value) {
  const core::SharedArray array = value_as_array(value);
  NumericMatrix m;
  m.rows = array->rows;
  m.cols = array->cols;
  const std::uint64_t n = cell_count(*array);
  m.cells.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    // Positions past the stored data read as an Empty value and take the same checks, so a matrix
    // that is returned has exactly rows * cols cells.
    const Value& v = array_cell(*array, k);
    if (v.is_number()) {
      m.cells.push_back(v.as_number());
    } else if (v.is_error()) {
      return Err{v.as_error()};
    } else {
      // Text and other non-numbers are refused rather than counted as 0.
      return Err{ErrorKind::Value};
    }
  }
  return m;
}

FnResult number_array_result(std::uint64_t rows, std::uint64_t cols, const std::vector<double>& numbers) {
  std::vector<Value> cells;
  cells.reserve(numbers.size());
  for (double x : numbers) {
    // The x == 0 test also matches -0.0 and stores it as plain 0.0.
    cells.push_back(std::isfinite(x) ? Value::number(x == 0 ? 0.0 : x) : Value::error(ErrorKind::Num));
  }
  return array_result(rows, cols, std::move(cells));
}

namespace math {

namespace {

struct Numeral {
  std::string text;
  int value;
};

// Shares its index with NUMERAL_VALUES. Even positions hold powers of ten and odd ones hold fives,
// which numerals_for_form relies on when it picks a ratio by s % 2.
constexpr char NUMERAL_LETTERS[] = {'I', 'V', 'X', 'L', 'C', 'D', 'M'};
constexpr int NUMERAL_VALUES[] = {1, 5, 10, 50, 100, 500, 1000};
// Largest big / small ratio of a subtractive pair, by form: for a ten-numeral, for a five-numeral.
constexpr int FORM_RATIOS[5][2] = {{10, 0}, {10, 20}, {100, 20}, {100, 200}, {1000, 200}};

// form must be 0 to 4, since it indexes FORM_RATIOS unchecked. Form 0 adds IV, IX, XL, XC, CD and
// CM to the seven letters; form 1 also allows VL, VC, LD and LM, and form 4 goes as far as IM for
// 999.
std::vector<Numeral> numerals_for_form(int form) {
  std::vector<Numeral> list;
  for (int i = 0; i < 7; ++i) list.push_back({std::string(1, NUMERAL_LETTERS[i]), NUMERAL_VALUES[i]});
  for (int s = 0; s < 7; ++s) {
    const int limit = FORM_RATIOS[form][s % 2 == 0 ? 0 : 1];
    for (int b = s + 1; b < 7; ++b) {
      const int difference = NUMERAL_VALUES[b] - NUMERAL_VALUES[s];
      // V before X would be worth 5, L before C 50 and D before M 500, and each of these already
      // has a letter of its own.
      const bool is_plain =
          std::find(std::begin(NUMERAL_VALUES), std::end(NUMERAL_VALUES), difference) != std::end(NUMERAL_VALUES);
      if (NUMERAL_VALUES[b] / NUMERAL_VALUES[s] <= limit && !is_plain) {
        list.push_back({std::string{NUMERAL_LETTERS[s], NUMERAL_LETTERS[b]}, difference});
      }
    }
  }
  // Largest first, because fn_roman takes the first entry that fits.
  std::stable_sort(list.begin(), list.end(), [](const Numeral& a, const Numeral& b) {
    if (a.value != b.value) return a.value > b.value;
    return a.text.size() < b.text.size();
  });
  return list;
}

// 0 stands for "not a numeral", which is unambiguous since no letter is worth 0.
int numeral_value(char c) {
  switch (c) {
    case 'I':
    case 'i':
      return 1;
    case 'V':
    case 'v':
      return 5;
    case 'X':
    case 'x':
      return 10;
    case 'L':
    case 'l':
      return 50;
    case 'C':
    case 'c':
      return 100;
    case 'D':
    case 'd':
      return 500;
    case 'M':
    case 'm':
      return 1000;
    default:
      return 0;
  }
}

}  // namespace

// 499 comes out as CDXCIX in form 0, LDVLIV in form 1, XDIX in form 2, VDIV in form 3 and ID in
// form 4.
QUORVEL_FUNCTION(fn_roman) {
  QUORVEL_TRY(double number, number_arg(args, 0));
  double form = 0;
  if (args.size() > 1) {
    const Value& f = args[1].value;
    // For an array, the first element decides whether the form was given as a boolean.
    const Value& first = (f.is_array() && !f.as_array().data.empty()) ? f.as_array().data.front() : f;
    if (first.is_bool()) {
      form = first.as_bool() ? 0 : 4;
    } else {
      QUORVEL_TRY(double read, number_arg(args, 1));
      form = std::trunc(read);
    }
  }
  const double n = std::trunc(number);
  // Written as negated ranges so that NaN fails too, and placed before the casts to int, which are
  // undefined for values out of range.
  if (!(n >= 0 && n <= 3999) || !(form >= 0 && form <= 4)) return Err{ErrorKind::Value};
  const std::vector<Numeral> list = numerals_for_form(static_cast<int>(form));
  int remaining = static_cast<int>(n);
  std::string out;
  while (remaining > 0) {
    for (const Numeral& numeral : list) {
      if (numeral.value <= remaining) {
        out += numeral.text;
        remaining -= numeral.value;
        break;
      }
    }
  }
  return core::text_value_owned(std::move(out));
}

QUORVEL_FUNCTION(fn_arabic) {
  QUORVEL_TRY(std::string raw, text_arg(args, 0));
  std::string_view text = core::trim_white_space(raw);
  std::size_t characters = 0;
  // decode_utf8 moves pos on, so the limit counts characters, not bytes, and a minus sign is
  // counted too.
  for (std::size_t pos = 0; pos < text.size(); ++characters) core::decode_utf8(text, pos);
  if (characters >= 256) return Err{ErrorKind::Value};
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  double total = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int v = numeral_value(text[i]);
    if (v == 0) return Err{ErrorKind::Value};
    const int next = i + 1 < text.size() ? numeral_value(text[i + 1]) : 0;
    if (next == 0 && i + 1 < text.size()) return Err{ErrorKind::Value};
    // A letter is subtracted when its right neighbour is worth more: XIV is 10 - 1 + 5 = 14. The
    // size of the step does not matter, so ID reads as -1 + 500 = 499.
    total += next > v ? -v : v;
  }
  return number_result(negative ? -total : total);
}

QUORVEL_FUNCTION(fn_mmult) {
  if (args.size() < 2) return Err{ErrorKind::Value};
  QUORVEL_TRY(NumericMatrix a, matrix_arg(args[0].value));
  QUORVEL_TRY(NumericMatrix b, matrix_arg(args[1].value));
  if (a.cols != b.rows) return Err{ErrorKind::Value};
  const std::uint64_t r = a.rows;
  const std::uint64_t k = a.cols;
  const std::uint64_t c = b.cols;
  // Dividing the limit by c tests r * c without letting the product wrap; c = 0 is kept out of the
  // division.
  if (c != 0 && r > MAX_ARRAY_RESULT_CELLS / c) return Err{ErrorKind::Num};
  const std::uint64_t cells = r * c;
  if (cells > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
  // Caps the multiply-adds r * c * k at two billion: a 1000 by 1000 result allows k up to 2000.
  if (cells != 0 && k > 2'000'000'000ULL / cells) return Err{ErrorKind::Num};
  std::vector<double> out(cells, 0.0);
  for (std::uint64_t i = 0; i < r; ++i) {
    double* row = out.data() + i * c;
    // With the inner loop over columns, both the output and b are walked along their rows in
    // memory order, and a zero in a skips a whole row of b.
    for (std::uint64_t j = 0; j < k; ++j) {
      const double e = a.cells[i * k + j];
      if (e == 0) continue;
      const double* other = b.cells.data() + j * c;
      for (std::uint64_t col = 0; col < c; ++col) row[col] += e * other[col];
    }
  }
  return number_array_result(r, c, out);
}

// Gaussian elimination with row swaps: the determinant is the product of the pivots, negated once
// per swap. For {0,2;3,4} the rows swap, the pivots are 3 and 2, and the result is -6.
QUORVEL_FUNCTION(fn_mdeterm) {
  if (args.empty()) return Err{ErrorKind::Value};
  QUORVEL_TRY(NumericMatrix m, matrix_arg(args[0].value));
  if (m.rows != m.cols) return Err{ErrorKind::Value};
  if (m.rows > 2000) return Err{ErrorKind::Num};
  const std::uint64_t n = m.rows;
  std::vector<double>& a = m.cells;
  double det = 1;
  for (std::uint64_t col = 0; col < n; ++col) {
    std::uint64_t pivot = col;
    double best = std::fabs(a[col * n + col]);
    for (std::uint64_t row = col + 1; row < n; ++row) {
      const double magnitude = std::fabs(a[row * n + col]);
      if (magnitude > best) {
        best = magnitude;
        pivot = row;
      }
    }
    // With nothing left to pivot on, the matrix is singular. Leaving here also keeps p below from
    // being 0.
    if (best == 0) return number_result(0);
    if (pivot != col) {
      std::swap_ranges(a.begin() + pivot * n, a.begin() + pivot * n + n, a.begin() + col * n);
      det = -det;
    }
    const double p = a[col * n + col];
    det *= p;
    for (std::uint64_t row = col + 1; row < n; ++row) {
      const double factor = a[row * n + col] / p;
      if (factor == 0) continue;
      // Columns left of col no longer affect the result, so the update starts at col.
      for (std::uint64_t j = col; j < n; ++j) a[row * n + j] -= factor * a[col * n + j];
    }
  }
  // Rounds off the last digits, where elimination noise sits; results of size 1e-300 or smaller
  // are left as they are.
  if (std::fabs(det) > 1e-300) det = round_significant(det, 15);
  return number_result(det);
}

// Gauss-Jordan elimination: inv starts as the identity and receives each row operation applied to
// a, so once a has been reduced to the identity, inv holds the inverse.
QUORVEL_FUNCTION(fn_minverse) {
  if (args.empty()) return Err{ErrorKind::Value};
  QUORVEL_TRY(NumericMatrix m, matrix_arg(args[0].value));
  if (m.rows != m.cols) return Err{ErrorKind::Value};
  if (m.rows > 2000) return Err{ErrorKind::Num};
  const std::uint64_t n = m.rows;
  std::vector<double>& a = m.cells;
  std::vector<double> inv(n * n, 0.0);
  for (std::uint64_t i = 0; i < n; ++i) inv[i * n + i] = 1;
  double largest = 0;
  for (double x : a) largest = std::max(largest, std::fabs(x));
  // The limit is relative to the largest entry: if that is 1000, a pivot must exceed 1e-12.
  const double threshold = 1e-15 * std::max(1e-300, largest);
  for (std::uint64_t col = 0; col < n; ++col) {
    std::uint64_t pivot = col;
    double best = std::fabs(a[col * n + col]);
    for (std::uint64_t row = col + 1; row < n; ++row) {
      const double magnitude = std::fabs(a[row * n + col]);
      if (magnitude > best) {
        best = magnitude;
        pivot = row;
      }
    }
    // Negated so that a NaN pivot fails as well. {1,2;2,4} ends here, because clearing the first
    // column leaves its second row all 0.
    if (!(best > threshold)) return Err{ErrorKind::Num};
    if (pivot != col) {
      std::swap_ranges(a.begin() + pivot * n, a.begin() + pivot * n + n, a.begin() + col * n);
      std::swap_ranges(inv.begin() + pivot * n, inv.begin() + pivot * n + n, inv.begin() + col * n);
    }
    // Kept in a local because the loop also divides a[col * n + col] itself, turning it into 1.
    const double p = a[col * n + col];
    for (std::uint64_t j = 0; j < n; ++j) {
      a[col * n + j] /= p;
      inv[col * n + j] /= p;
    }
    // Rows above the pivot are cleared as well as those below, so no back substitution is needed.
    for (std::uint64_t row = 0; row < n; ++row) {
      if (row == col) continue;
      const double factor = a[row * n + col];
      if (factor == 0) continue;
      for (std::uint64_t j = 0; j < n; ++j) {
        a[row * n + j] -= factor * a[col * n + j];
        inv[row * n + j] -= factor * inv[col * n + j];
      }
    }
  }
  // Entries this small are treated as leftovers of elimination. This limit is absolute, unlike
  // threshold.
  for (double& x : inv) {
    if (std::fabs(x) < 1e-15) x = 0;
  }
  return number_array_result(n, n, inv);
}

QUORVEL_FUNCTION(fn_munit) {
  QUORVEL_TRY(double dimension, number_arg(args, 0));
  const double n = std::trunc(dimension);
  if (!std::isfinite(n) || n < 1) return Err{ErrorKind::Value};
  // Tested on the double, before the cast, so n * n cannot wrap; 16384 is the largest size the
  // first test lets through.
  if (n >= 16385 || n * n > double(MAX_ARRAY_RESULT_CELLS)) return Err{ErrorKind::Num};
  const auto size = static_cast<std::uint64_t>(n);
  std::vector<Value> cells(size * size, Value::number(0));
  for (std::uint64_t i = 0; i < size; ++i) cells[i * size + i] = Value::number(1);
  return array_result(size, size, std::move(cells));
}

}  // namespace math

}  // namespace quorvel::functions
