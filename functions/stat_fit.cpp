// Least-squares fitting: LINEST, LOGEST, TREND and GROWTH.

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "functions/stat_impls.hpp"
#include "functions/stat_routines.hpp"

namespace quorvel::functions {

namespace {

using core::Err;

// The most x variables one fit takes. The normal equations cost n·k² to build and k³ to solve on
// the calling thread, and their three k × k matrices grow quadratically; a block of thousands of
// x columns would stall the sheet for minutes, so wider fits are refused with #NUM!.
constexpr std::size_t MAX_REGRESSORS = 64;

// Holds the observations in one flat form, whatever shape the sheet gave them. xs.size() has to
// equal ys.size() · k; least_squares checks this before it reads through x().
struct RegressionInputs {
  NumberList ys;
  NumberList xs;  // n observations of k values, observation-major
  std::size_t k = 1;
  // The shape of known_ys, kept so that TREND and GROWTH can return their predictions in it when
  // no new x values are given.
  std::uint64_t y_rows = 1;
  std::uint64_t y_cols = 1;
  // True when known_ys is one row of at least two cells. Variables are then rows of known_xs, and
  // trend_growth reads new x values the same way round. A single y cell counts as a column.
  bool row_flag = false;
  std::size_t count() const { return ys.size(); }
  // With k = 3, variable 2 of observation 4 sits at 4 · 3 + 2 = 14. i must stay below count() and
  // l below k.
  double x(std::size_t i, std::size_t l) const { return xs[i * k + l]; }
};

// The error of a cell that is not a number: its own error, else #VALUE!.
ErrorKind not_a_number(const Value& cell) { return cell.is_error() ? cell.as_error() : ErrorKind::Value; }

// The shapes decide what a variable is: known_ys of 1 × 5 with known_xs of 5 columns and 3 rows
// gives k = 3, as does 5 × 1 with 5 rows and 3 columns. The y cells are checked first, so a bad y
// cell is reported ahead of mismatched shapes.
ArgResult<RegressionInputs> regression_inputs(const Value& known_ys, const Value* known_xs) {
  RegressionInputs in;
  const core::SharedArray ya = value_as_array(known_ys);
  in.y_rows = ya->rows;
  in.y_cols = ya->cols;
  const std::uint64_t n = ya->rows * ya->cols;
  in.ys.reserve(n);
  for (std::uint64_t r = 0; r < ya->rows; ++r) {
    for (std::uint64_t c = 0; c < ya->cols; ++c) {
      const Value& cell = ya->at(r, c);
      if (!cell.is_number()) return Err{not_a_number(cell)};
      in.ys.push_back(cell.as_number());
    }
  }
  in.row_flag = ya->rows == 1 && ya->cols >= 2;
  if (known_xs == nullptr) {
    in.k = 1;
    in.xs.resize(n);
    // Without known_xs the x values are the positions 1, 2, … n in row order.
    for (std::uint64_t i = 0; i < n; ++i) in.xs[i] = static_cast<double>(i + 1);
    return in;
  }
  const core::SharedArray xa = value_as_array(*known_xs);
  enum class Layout { Cells, Columns, Rows } layout;
  // This test has to come first: 2 × 3 y values with 2 × 3 x values are six pairs of one variable,
  // while the last branch would demand six rows and answer #REF!.
  if (xa->rows == ya->rows && xa->cols == ya->cols) {
    layout = Layout::Cells;
    in.k = 1;
  } else if (in.row_flag) {
    if (xa->cols != n) return Err{ErrorKind::Ref};
    layout = Layout::Columns;
    in.k = static_cast<std::size_t>(xa->rows);
  } else {
    // A known_ys of several rows and columns lands here too and counts as one column in row order,
    // so 2 × 3 y values need six rows of x values.
    if (xa->rows != n) return Err{ErrorKind::Ref};
    layout = Layout::Rows;
    in.k = static_cast<std::size_t>(xa->cols);
  }
  // Refused before the x cells are reserved or read, so a block that is too wide gives #NUM! even
  // if it also holds a bad cell.
  if (in.k > MAX_REGRESSORS) return Err{ErrorKind::Num};
  in.xs.reserve(n * in.k);
  for (std::uint64_t i = 0; i < n; ++i) {
    for (std::size_t l = 0; l < in.k; ++l) {
      const Value* cell;
      switch (layout) {
        // Row by row, like the reading of ys, so that pairs match: in a 2 × 3 block, i = 4 is row
        // 1, column 1 on both sides.
        case Layout::Cells: cell = &xa->at(i / xa->cols, i % xa->cols); break;
        case Layout::Columns: cell = &xa->at(l, i); break;
        default: cell = &xa->at(i, l); break;
      }
      if (!cell->is_number()) return Err{not_a_number(*cell)};
      in.xs.push_back(cell->as_number());
    }
  }
  return in;
}

// A statistic that may be refused (#NUM!) on its own.
using Stat = std::optional<double>;

// The fit on the scale it was solved on. For LOGEST and GROWTH that is ln y: the callers apply exp
// to coefficients and predictions, while standard errors and sums of squares stay logarithmic.
struct LeastSquaresFit {
  NumberList b;   // coefficients in variable order (0 for a dropped variable)
  NumberList se;  // their standard errors (0 for a dropped variable)
  double intercept = 0;
  // Left empty by a fit without constant, which LINEST shows as #N/A; an empty Stat shows as #NUM!
  // instead.
  std::optional<double> se_intercept;  // only for a fit with constant
  Stat r_squared;
  Stat se_y;
  Stat f;
  double df = 0;
  double ss_reg = 0;
  double ss_res = 0;
};

// Builds the normal equations, inverts their matrix, multiplies the inverse by g for the
// coefficients, then takes the residuals from the original x values. Without a constant the means
// and my stay 0, so the same steps fit through the origin.
ArgResult<LeastSquaresFit> least_squares(const RegressionInputs& in, bool constant) {
  const std::size_t n = in.count();
  const std::size_t k = in.k;
  if (n == 0 || in.xs.size() != n * k) return Err{ErrorKind::Value};
  const auto nd = static_cast<double>(n);

  NumberList means(k, 0.0);
  double my = 0;
  if (constant) {
    for (std::size_t l = 0; l < k; ++l) {
      // Starting from -0.0 keeps the sign of a sum of negative zeros; starting from 0.0 would turn
      // it positive.
      double sum = -0.0;
      for (std::size_t i = 0; i < n; ++i) sum += in.x(i, l);
      means[l] = sum / nd;
    }
    my = list_mean(in.ys);
  }

  // Normal equations of the centred observations.
  std::vector<double> a(k * k, 0.0);
  NumberList g(k, 0.0);
  NumberList d(k);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t l = 0; l < k; ++l) d[l] = in.x(i, l) - means[l];
    const double dy = in.ys[i] - my;
    for (std::size_t l = 0; l < k; ++l) {
      double* row = &a[l * k];
      for (std::size_t m = 0; m < k; ++m) row[m] += d[l] * d[m];
      g[l] += d[l] * dy;
    }
  }
  // The diagonal as it was before elimination overwrites a; the pivot test below measures against
  // it.
  NumberList diag(k);
  for (std::size_t l = 0; l < k; ++l) diag[l] = std::fabs(a[l * k + l]);

  // Gauss-Jordan elimination without row exchanges, the inverse built in c.
  std::vector<double> c(k * k, 0.0);
  for (std::size_t l = 0; l < k; ++l) c[l * k + l] = 1;
  std::vector<bool> dropped(k, false);
  for (std::size_t l = 0; l < k; ++l) {
    const double w = a[l * k + l];
    // A pivot that has nearly vanished against its original size marks a variable that earlier
    // ones already explain. With x1 = 1, 2, 3 and x2 = 2, 4, 6 the centred matrix is (2 4; 4 8);
    // after the first step the second pivot is 8 − 4 · 2 = 0, so x2 is dropped and x1 carries the
    // slope.
    if (std::fabs(w) < 1e-300 || std::fabs(w) <= 1e-12 * diag[l]) {
      dropped[l] = true;
      // Clearing column l detaches the variable from the remaining rows, and the zero row in c
      // makes its coefficient come out as 0.
      for (std::size_t r = 0; r < k; ++r) a[r * k + l] = 0;
      for (std::size_t m = 0; m < k; ++m) {
        a[l * k + m] = 0;
        c[l * k + m] = 0;
      }
      continue;
    }
    for (std::size_t m = 0; m < k; ++m) {
      a[l * k + m] /= w;
      c[l * k + m] /= w;
    }
    // Column l is cleared above and below the pivot, so no back substitution is needed and c ends
    // as the inverse for the kept variables.
    for (std::size_t r = 0; r < k; ++r) {
      if (r == l) continue;
      // Copied first, because the inner loop overwrites this element when m reaches l.
      const double factor = a[r * k + l];
      if (factor == 0) continue;  // a NaN factor is not 0 and is applied
      for (std::size_t m = 0; m < k; ++m) {
        a[r * k + m] -= factor * a[l * k + m];
        c[r * k + m] -= factor * c[l * k + m];
      }
    }
  }

  LeastSquaresFit fit;
  fit.b.assign(k, 0.0);
  for (std::size_t l = 0; l < k; ++l) {
    double sum = 0;
    for (std::size_t m = 0; m < k; ++m) sum += c[l * k + m] * g[m];
    fit.b[l] = sum;
  }
  if (constant) {
    double sum = 0;
    for (std::size_t l = 0; l < k; ++l) sum += fit.b[l] * means[l];
    // Undoes the centring: with mean x 2, mean y 5 and slope 2 the intercept is 5 − 2 · 2 = 1.
    fit.intercept = my - sum;
  }

  double ss_res = 0;
  double ss_tot = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double predicted = fit.intercept;
    for (std::size_t l = 0; l < k; ++l) predicted += fit.b[l] * in.x(i, l);
    const double e = in.ys[i] - predicted;
    ss_res += e * e;
    // The total is measured around the mean with a constant and around zero without one, so
    // r_squared of the two kinds of fit is not comparable.
    const double t = constant ? in.ys[i] - my : in.ys[i];
    ss_tot += t * t;
  }
  const double ss_reg = ss_tot - ss_res;

  std::size_t kept = 0;
  for (bool dr : dropped) kept += dr ? 0 : 1;
  // Dropped variables use up no degree of freedom: 10 observations, 2 kept variables and a
  // constant leave 10 − 2 − 1 = 7.
  const double df = nd - static_cast<double>(kept) - (constant ? 1 : 0);
  const auto df_reg = static_cast<double>(kept);
  const double s2 = ss_res / df;
  // With no degrees of freedom left the variance is undefined, and NaN carries that into the
  // standard errors of the kept variables and the intercept.
  const double s2_usable = df > 0 ? s2 : std::nan("");

  fit.se.assign(k, 0.0);
  for (std::size_t l = 0; l < k; ++l) {
    if (!dropped[l]) fit.se[l] = std::sqrt(c[l * k + l] * s2_usable);
  }
  if (constant) {
    // The intercept is my minus the slopes times the means, so its variance adds the slopes'
    // share, means · c · means, to the 1/n of the mean.
    double quad = 0;
    for (std::size_t l = 0; l < k; ++l) {
      for (std::size_t m = 0; m < k; ++m) quad += means[l] * means[m] * c[l * k + m];
    }
    fit.se_intercept = std::sqrt(s2_usable * (1 / nd + quad));
  }
  if (ss_tot != 0) fit.r_squared = ss_reg / ss_tot;
  if (df > 0) fit.se_y = std::sqrt(s2);
  // An exact fit has s2 = 0 and would divide by zero, so F stays empty, as it does when all
  // variables were dropped.
  if (s2 > 0 && df_reg > 0 && df > 0) fit.f = (ss_reg / df_reg) / s2;
  fit.df = df;
  fit.ss_reg = ss_reg;
  fit.ss_res = ss_res;
  return fit;
}

// Reads known_ys and the optional known_xs, and takes logarithms for the exponential fits.
ArgResult<RegressionInputs> fit_inputs(Args args, bool exponential) {
  if (args.empty()) return Err{ErrorKind::Value};
  const Value* known_xs = arg_given(args, 1) ? &args[1].value : nullptr;
  auto in = regression_inputs(args[0].value, known_xs);
  if (!in) return Err{in.error()};
  if (exponential) {
    // Checked before any logarithm is taken. known_xs has been read by now, so a bad x cell is
    // reported ahead of a y value that is zero or negative.
    for (double y : in->ys) {
      if (y <= 0) return Err{ErrorKind::Num};
    }
    for (double& y : in->ys) y = std::log(y);
  }
  return in;
}

ArgResult<bool> optional_flag(Args args, std::size_t i, bool fallback) {
  if (!arg_given(args, i)) return fallback;
  return bool_arg(args, i);
}

Value stat_cell(const Stat& s) { return s ? number_cell(*s) : Value::error(ErrorKind::Num); }

// Returns k + 1 columns: one row of coefficients, or five rows with statistics. For k = 2 these
// are b2, b1, intercept; their standard errors; then r² and se_y, F and df, ss_reg and ss_res,
// each of these pairs followed by one #N/A.
FnResult linest_logest(Args args, bool exponential) {
  auto in = fit_inputs(args, exponential);
  if (!in) return Err{in.error()};
  auto constant = optional_flag(args, 2, true);
  if (!constant) return Err{constant.error()};
  auto stats = optional_flag(args, 3, false);
  if (!stats) return Err{stats.error()};
  auto fit = least_squares(*in, *constant);
  if (!fit) return Err{fit.error()};
  const std::size_t k = in->k;
  const std::size_t cols = k + 1;
  // exp turns the additive fit of ln y into factors, so an intercept of 0 from a fit without
  // constant shows as 1.
  auto coefficient = [&](double v) { return number_cell(exponential ? std::exp(v) : v); };
  std::vector<Value> cells;
  cells.reserve(*stats ? 5 * cols : cols);
  // Counts down from k − 1 because the result lists the last x variable first. Testing before the
  // decrement ends the loop without relying on a negative unsigned index.
  for (std::size_t l = k; l-- > 0;) cells.push_back(coefficient(fit->b[l]));
  cells.push_back(coefficient(fit->intercept));
  if (!*stats) return array_result(1, cols, std::move(cells));
  const Value na = Value::error(ErrorKind::NA);
  for (std::size_t l = k; l-- > 0;) cells.push_back(number_cell(fit->se[l]));
  cells.push_back(fit->se_intercept ? number_cell(*fit->se_intercept) : na);
  auto stat_row = [&](Value first, Value second) {
    cells.push_back(std::move(first));
    cells.push_back(std::move(second));
    for (std::size_t i = 2; i < cols; ++i) cells.push_back(na);
  };
  stat_row(stat_cell(fit->r_squared), stat_cell(fit->se_y));
  stat_row(stat_cell(fit->f), number_cell(fit->df));
  stat_row(number_cell(fit->ss_reg), number_cell(fit->ss_res));
  return array_result(5, cols, std::move(cells));
}

// Here the constant flag is the fourth argument and the new x values the third. The fit is done
// before the new x values are looked at, so its errors come first.
FnResult trend_growth(Args args, bool exponential) {
  auto in = fit_inputs(args, exponential);
  if (!in) return Err{in.error()};
  auto constant = optional_flag(args, 3, true);
  if (!constant) return Err{constant.error()};
  auto fit = least_squares(*in, *constant);
  if (!fit) return Err{fit.error()};
  const std::size_t k = in->k;
  auto predict = [&](auto&& x_of) {
    double v = fit->intercept;
    for (std::size_t l = 0; l < k; ++l) v += fit->b[l] * x_of(l);
    return number_cell(exponential ? std::exp(v) : v);
  };
  std::vector<Value> cells;
  if (!arg_given(args, 2)) {
    const std::size_t n = in->count();
    cells.reserve(n);
    for (std::size_t i = 0; i < n; ++i) cells.push_back(predict([&](std::size_t l) { return in->x(i, l); }));
    return array_result(in->y_rows, in->y_cols, std::move(cells));
  }
  const core::SharedArray na = value_as_array(args[2].value);
  std::uint64_t out_rows;
  std::uint64_t out_cols;
  // One variable accepts new x values in any shape and answers in that shape. With more, they must
  // have the orientation of the fit, and the result is a single row or column.
  if (k == 1) {
    out_rows = na->rows;
    out_cols = na->cols;
  } else if (in->row_flag) {
    if (na->rows != k) return Err{ErrorKind::Ref};
    out_rows = 1;
    out_cols = na->cols;
  } else {
    if (na->cols != k) return Err{ErrorKind::Ref};
    out_rows = na->rows;
    out_cols = 1;
  }
  const std::uint64_t total = out_rows * out_cols;
  // Checked before reserving, so an oversized request allocates no result.
  if (total > MAX_ARRAY_RESULT_CELLS) return Err{ErrorKind::Num};
  cells.reserve(total);
  // predict expects plain numbers from x_of, so x_at notes the first bad cell here and returns 0
  // as a filler. The loop tests this after each prediction and discards the cells built so far.
  std::optional<ErrorKind> failure;
  auto x_at = [&](std::uint64_t obs, std::size_t l) -> double {
    const Value* cell;
    if (k == 1) {
      cell = &na->at(obs / na->cols, obs % na->cols);
    } else if (in->row_flag) {
      cell = &na->at(l, obs);
    } else {
      cell = &na->at(obs, l);
    }
    if (!cell->is_number()) {
      if (!failure) failure = not_a_number(*cell);
      return 0;
    }
    return cell->as_number();
  };
  for (std::uint64_t obs = 0; obs < total; ++obs) {
    cells.push_back(predict([&](std::size_t l) { return x_at(obs, l); }));
    if (failure) return Err{*failure};
  }
  return array_result(out_rows, out_cols, std::move(cells));
}

}  // namespace

Value fn_linest(Args args, CallContext&) { return result_to_value(linest_logest(args, false)); }
Value fn_logest(Args args, CallContext&) { return result_to_value(linest_logest(args, true)); }
Value fn_trend(Args args, CallContext&) { return result_to_value(trend_growth(args, false)); }
Value fn_growth(Args args, CallContext&) { return result_to_value(trend_growth(args, true)); }

}  // namespace quorvel::functions
