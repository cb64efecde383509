#pragma once
// Routines shared by the statistical functions and by SUBTOTAL/AGGREGATE: sums in list order,
// order statistics on number lists, paired observations. Internal to the function library.

#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "functions/args.hpp"
#include "functions/function_entry.hpp"

namespace quorvel::functions {

using NumberList = std::vector<double>;

// A number as an array cell: non-finite becomes #NUM!, −0 becomes 0.
Value number_cell(double x);

// Running sum from −0 in list order (no reordering, no compensation).
double list_sum(const NumberList& xs);
// The mean: list_sum / n.
double list_mean(const NumberList& xs);
// Σ (x − m)², each term (x − m)·(x − m) added in list order.
double squared_deviations(const NumberList& xs, double mean);
// SS / (n − 1); #DIV/0! below two numbers.
ArgResult<double> sample_variance(const NumberList& xs);

// The variance of a list (sample: n − 1 in the denominator, at least two numbers; population: n, at
// least one), or its square root with `root`; #DIV/0! for too few numbers.
FnResult spread(const NumberList& xs, bool sample, bool root);
// A reader's number as a result.
FnResult from_number(const ArgResult<double>& r);

// Ascending order of doubles with −0 before 0.
inline bool total_less(double a, double b) {
  if (a < b) return true;
  return a == b && std::signbit(a) && !std::signbit(b);
}
void sort_numbers(NumberList& xs);
// The positions 0 … n − 1 ordered by their values in that order, equal values in position order.
std::vector<std::size_t> sorted_positions(const NumberList& xs);

// Order statistics; each may reorder the list it is given.
ArgResult<double> median_of(NumberList& xs);
ArgResult<double> kth_value(NumberList& xs, double k, bool largest);
ArgResult<double> percentile_inc(NumberList& xs, double p);
ArgResult<double> percentile_exc(NumberList& xs, double p);
// The modal values in order of first appearance (empty when no value occurs twice).
NumberList find_modes(const NumberList& xs);
// The share of a sorted list below y, inclusive or exclusive method.
double rank_fraction(const NumberList& sorted, double y, bool exclusive);

// Two lists of equal length from arguments i and j, taken position by position in row-major order;
// only positions where both cells are numbers count.
struct Pairs {
  NumberList x;
  NumberList y;
};
ArgResult<Pairs> paired_numbers(Args args, std::size_t i, std::size_t j);

}  // namespace quorvel::functions
