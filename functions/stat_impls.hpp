/*
 * Declares the entry points of the statistical worksheet functions, grouped by subject. They share
 * one signature, so callers can treat them uniformly: evaluated arguments go in as a span with the
 * call context, and one Value comes out. That Value may be a number, an array or an error, which
 * is how the order and fitting functions report bad input. The span does not own the arguments, so
 * they have to outlive the call. Definitions may write the parameter as Args, which has to name
 * this same span type; otherwise they would define a separate overload and leave the declaration
 * here without a body.
 */
#pragma once
// The implementations of the statistical function table, one per shared behaviour.

#include <span>

#include "functions/function_spec.hpp"

namespace quorvel::functions {

// Averages, deviations and counts.
Value fn_average(std::span<const EvalArg> args, CallContext& ctx);
Value fn_averagea(std::span<const EvalArg> args, CallContext& ctx);
Value fn_stdev_s(std::span<const EvalArg> args, CallContext& ctx);
Value fn_stdev_p(std::span<const EvalArg> args, CallContext& ctx);
Value fn_stdeva(std::span<const EvalArg> args, CallContext& ctx);
Value fn_stdevpa(std::span<const EvalArg> args, CallContext& ctx);
Value fn_var_s(std::span<const EvalArg> args, CallContext& ctx);
Value fn_var_p(std::span<const EvalArg> args, CallContext& ctx);
Value fn_vara(std::span<const EvalArg> args, CallContext& ctx);
Value fn_varpa(std::span<const EvalArg> args, CallContext& ctx);
Value fn_min(std::span<const EvalArg> args, CallContext& ctx);
Value fn_mina(std::span<const EvalArg> args, CallContext& ctx);
Value fn_max(std::span<const EvalArg> args, CallContext& ctx);
Value fn_maxa(std::span<const EvalArg> args, CallContext& ctx);
Value fn_count(std::span<const EvalArg> args, CallContext& ctx);
Value fn_counta(std::span<const EvalArg> args, CallContext& ctx);
Value fn_countblank(std::span<const EvalArg> args, CallContext& ctx);
Value fn_devsq(std::span<const EvalArg> args, CallContext& ctx);
Value fn_avedev(std::span<const EvalArg> args, CallContext& ctx);
Value fn_geomean(std::span<const EvalArg> args, CallContext& ctx);
Value fn_harmean(std::span<const EvalArg> args, CallContext& ctx);
Value fn_kurt(std::span<const EvalArg> args, CallContext& ctx);
Value fn_skew(std::span<const EvalArg> args, CallContext& ctx);
Value fn_skew_p(std::span<const EvalArg> args, CallContext& ctx);
Value fn_standardize(std::span<const EvalArg> args, CallContext& ctx);

// Order statistics.
Value fn_median(std::span<const EvalArg> args, CallContext& ctx);
// Text and logical values are skipped, an error is passed on, and data without a mode gives #N/A.
Value fn_mode_sngl(std::span<const EvalArg> args, CallContext& ctx);
// Reads its data as fn_mode_sngl does, but returns the modes as one column, so the height of the
// result depends on the data.
Value fn_mode_mult(std::span<const EvalArg> args, CallContext& ctx);
// Takes the data first and k second; when both are bad, the error of the data is returned.
Value fn_large(std::span<const EvalArg> args, CallContext& ctx);
// Shares its implementation with fn_large and differs only in the end of the data it counts from.
Value fn_small(std::span<const EvalArg> args, CallContext& ctx);
// Tied values get the same rank, the best one of their group: in 7, 5, 3, 3 the value 3 ranks
// third in descending order.
Value fn_rank_eq(std::span<const EvalArg> args, CallContext& ctx);
// Tied values get the mean of the ranks they occupy: in 7, 5, 3, 3 the value 3 ranks 3.5 in
// descending order.
Value fn_rank_avg(std::span<const EvalArg> args, CallContext& ctx);
Value fn_percentile_inc(std::span<const EvalArg> args, CallContext& ctx);
Value fn_percentile_exc(std::span<const EvalArg> args, CallContext& ctx);
// The quartile number is cut to an integer, and 0 to 4 are accepted; anything else gives #NUM!.
Value fn_quartile_inc(std::span<const EvalArg> args, CallContext& ctx);
// Accepts quartiles 1 to 3 only, since the exclusive method leaves out both ends.
Value fn_quartile_exc(std::span<const EvalArg> args, CallContext& ctx);
// The optional third argument is the number of decimal digits, 3 by default. The result is cut to
// them, not rounded, and a value outside the range of the data gives #N/A.
Value fn_percentrank_inc(std::span<const EvalArg> args, CallContext& ctx);
Value fn_percentrank_exc(std::span<const EvalArg> args, CallContext& ctx);
// The second argument is the total share to remove, split evenly between both ends; it must be at
// least 0 and below 1.
Value fn_trimmean(std::span<const EvalArg> args, CallContext& ctx);
// Returns a column with one row more than there are bins, the last row counting the data above the
// highest bin.
Value fn_frequency(std::span<const EvalArg> args, CallContext& ctx);

// Paired regression, correlation and covariance.
Value fn_correl(std::span<const EvalArg> args, CallContext& ctx);
Value fn_rsq(std::span<const EvalArg> args, CallContext& ctx);
Value fn_slope(std::span<const EvalArg> args, CallContext& ctx);
Value fn_intercept(std::span<const EvalArg> args, CallContext& ctx);
Value fn_steyx(std::span<const EvalArg> args, CallContext& ctx);
Value fn_forecast(std::span<const EvalArg> args, CallContext& ctx);
Value fn_covariance_p(std::span<const EvalArg> args, CallContext& ctx);
Value fn_covariance_s(std::span<const EvalArg> args, CallContext& ctx);

// Least-squares fitting.
Value fn_trend(std::span<const EvalArg> args, CallContext& ctx);
// Fits a straight line to ln y and returns exp of the predictions, so a known y of zero or less
// gives #NUM!.
Value fn_growth(std::span<const EvalArg> args, CallContext& ctx);
// Returns one row, or five when the fourth argument asks for statistics, and one column more than
// there are x variables.
Value fn_linest(std::span<const EvalArg> args, CallContext& ctx);
// Has the layout of fn_linest, but the coefficients are factors: the model is the intercept cell
// times each coefficient raised to its x.
Value fn_logest(std::span<const EvalArg> args, CallContext& ctx);

// Discrete distributions and tests.
Value fn_prob(std::span<const EvalArg> args, CallContext& ctx);
Value fn_binom_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_binom_dist_range(std::span<const EvalArg> args, CallContext& ctx);
Value fn_binom_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_poisson_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_hypgeom_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_negbinom_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_t_test(std::span<const EvalArg> args, CallContext& ctx);
Value fn_chisq_test(std::span<const EvalArg> args, CallContext& ctx);
Value fn_f_test(std::span<const EvalArg> args, CallContext& ctx);
Value fn_z_test(std::span<const EvalArg> args, CallContext& ctx);

// Continuous distributions.
Value fn_norm_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_norm_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_norm_s_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_norm_s_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_lognorm_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_lognorm_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_phi(std::span<const EvalArg> args, CallContext& ctx);
Value fn_gauss(std::span<const EvalArg> args, CallContext& ctx);
Value fn_confidence_norm(std::span<const EvalArg> args, CallContext& ctx);
Value fn_confidence_t(std::span<const EvalArg> args, CallContext& ctx);
Value fn_expon_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_weibull_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_fisher(std::span<const EvalArg> args, CallContext& ctx);
Value fn_fisherinv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_gamma(std::span<const EvalArg> args, CallContext& ctx);
Value fn_gamma_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_gamma_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_gammaln(std::span<const EvalArg> args, CallContext& ctx);
Value fn_t_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_t_dist_2t(std::span<const EvalArg> args, CallContext& ctx);
Value fn_t_dist_rt(std::span<const EvalArg> args, CallContext& ctx);
Value fn_tdist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_t_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_t_inv_2t(std::span<const EvalArg> args, CallContext& ctx);
Value fn_chisq_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_chisq_dist_rt(std::span<const EvalArg> args, CallContext& ctx);
Value fn_chisq_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_chisq_inv_rt(std::span<const EvalArg> args, CallContext& ctx);
Value fn_f_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_f_dist_rt(std::span<const EvalArg> args, CallContext& ctx);
Value fn_f_inv(std::span<const EvalArg> args, CallContext& ctx);
Value fn_f_inv_rt(std::span<const EvalArg> args, CallContext& ctx);
Value fn_beta_dist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_betadist(std::span<const EvalArg> args, CallContext& ctx);
Value fn_beta_inv(std::span<const EvalArg> args, CallContext& ctx);

}  // namespace quorvel::functions
