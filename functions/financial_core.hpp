#pragma once
// The numeric core of the annuity, cash-flow, depreciation and rate-conversion functions, over
// plain numbers: the table's rows read their arguments and call these. Cash flows carry signs (money
// received positive, paid out negative). A result that is not finite is left for the caller's
// result check, which turns it into #NUM!; the failures these routines define are error values.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "functions/args.hpp"

namespace quorvel::functions::finance {

using Amount = ArgResult<double>;

// The payment timing of a `type` argument: 0 is the end of the period (0), any other value the
// beginning (1).
inline double payment_timing(double type) { return type == 0 ? 0.0 : 1.0; }

// Annuities; t is the timing (0 or 1).
Amount pmt(double rate, double nper, double pv, double fv, double t);
double pv(double rate, double nper, double pmt, double fv, double t);
double fv(double rate, double nper, double pmt, double pv, double t);
Amount nper(double rate, double pmt, double pv, double fv, double t);
double interest_part(double rate, double per, double nper, double pv, double fv, double t);
Amount ipmt(double rate, double per, double nper, double pv, double fv, double t);
Amount ppmt(double rate, double per, double nper, double pv, double fv, double t);
Amount ispmt(double rate, double per, double nper, double pv);
// CUMIPMT (principal false) and CUMPRINC (principal true); `type` must be exactly 0 or 1.
Amount cumulative_parts(double rate, double nper, double pv, double start, double end, double type,
                        bool principal);
Amount rate(double nper, double pmt, double pv, double fv, double t, double guess);

// The rate at which `f` is zero: Newton's method from ten starts (the guess first), then a bracket
// on a fixed grid of rates halved 200 times. #NUM! when neither finds a rate.
Amount solve_rate(const std::function<double(double)>& f, double guess);

// Cash flows.
double npv(double rate, std::span<const double> values);
double xnpv(double rate, std::span<const double> values, std::span<const double> dates);
Amount irr(std::span<const double> values, double guess);
Amount xirr(std::span<const double> values, std::span<const double> dates, double guess);
Amount mirr(std::span<const double> values, double finance_rate, double reinvest_rate);

// Depreciation.
Amount sln(double cost, double salvage, double life);
Amount syd(double cost, double salvage, double life, double per);
Amount db(double cost, double salvage, double life, double period, double month);
Amount ddb(double cost, double salvage, double life, double period, double factor);
// The depreciation of each of the periods 0 to n - 1.
std::vector<double> vdb_schedule(double cost, double salvage, double life, double factor, bool no_switch,
                                 std::uint64_t n);
Amount vdb(double cost, double salvage, double life, double start, double end, double factor, bool no_switch);
// The French schedules; dates are whole serials already range-checked, `basis` 0 to 4.
Amount amorlinc(double cost, double purchased, double first_period, double salvage, double period, double rate,
                std::uint32_t basis);
Amount amordegrc(double cost, double purchased, double first_period, double salvage, double period, double rate,
                 std::uint32_t basis);
// The degressive coefficient for a life of 1 / rate years.
double amordegrc_coefficient(double rate);

// Rate conversion and price notation.
Amount effect(double nominal_rate, double npery);
Amount nominal(double effect_rate, double npery);
Amount pduration(double rate, double pv, double fv);
Amount rri(double nper, double pv, double fv);
Amount dollarde(double fractional_dollar, double fraction);
Amount dollarfr(double decimal_dollar, double fraction);

// The euro and the currencies it replaced, at their fixed rates.
struct EuroRate {
  std::string_view code;
  double units_per_euro;
  std::int32_t decimals;
};
std::span<const EuroRate> euro_rates();
// The entry of a currency code, letters compared without regard to case; null when unknown.
const EuroRate* find_euro_rate(std::string_view code);
// `triangulation` below 0 means no triangulation precision was given; otherwise it is 3 to 17.
double euro_convert(double number, const EuroRate& source, const EuroRate& target, bool full_precision,
                    std::int32_t triangulation);

}  // namespace quorvel::functions::finance
