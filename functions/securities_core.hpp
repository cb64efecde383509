#pragma once
// The numeric core of the securities functions over plain numbers: discounted securities, Treasury
// bills, interest at maturity, accrued interest, coupon bonds and odd first and last periods. Dates
// are whole serials of the 1900 system, already range-checked by the argument readers; prices are
// per 100 of face value and rates annual fractions.

#include <cstdint>
#include <functional>

#include "functions/day_count.hpp"

namespace quorvel::functions::securities {

using Amount = ArgResult<double>;

// The year length of the discount functions (basis 1: 366 when settlement's year is a leap year).
double year_days(std::uint32_t basis, double settlement);

// DISC, PRICEDISC, YIELDDISC, INTRATE, RECEIVED after their common checks; a and b are the third
// and fourth arguments.
enum class Discounted { Disc, PriceDisc, YieldDisc, IntRate, Received };
Amount discounted(Discounted kind, double settlement, double maturity, double a, double b, std::uint32_t basis);

// Days from settlement to maturity of a Treasury bill, after its checks (at most one year).
Amount tbill_days(double settlement, double maturity, double x);
Amount tbill_price(double dsm, double discount);
Amount tbill_yield(double dsm, double pr);
Amount tbill_eq(double dsm, double discount);

// PRICEMAT (x the yield) and YIELDMAT (x the price) after their checks.
Amount price_at_maturity(double settlement, double maturity, double issue, double rate, double yld,
                         std::uint32_t basis);
Amount yield_at_maturity(double settlement, double maturity, double issue, double rate, double pr,
                         std::uint32_t basis);
Amount accrued_at_maturity(double issue, double settlement, double rate, double par, std::uint32_t basis);
Amount accrued_interest(double issue, double first_interest, double settlement, double rate, double par,
                        double frequency, std::uint32_t basis, bool from_issue);

struct BondSchedule {
  double n = 0;    // coupons from the next coupon date through maturity
  double e = 0;    // days in the coupon period that holds settlement
  double a = 0;    // days from the previous coupon date to settlement
  double dsc = 0;  // days from settlement to the next coupon date
  double f = 0;    // the frequency
};
ArgResult<BondSchedule> bond_schedule(double settlement, double maturity, double frequency, std::uint32_t basis);
double bond_price(double rate, double yld, double redemption, const BondSchedule& s);
// The yield at which `price` gives pr: exactly 200 halvings of [-0.999999 f, hi], hi doubled from 1
// at most 60 times.
Amount bisect_yield(const std::function<double(double)>& price, double pr, double frequency);
Amount bond_yield(double rate, double pr, double redemption, const BondSchedule& s);
Amount macaulay_duration(double coupon, double yld, const BondSchedule& s);

struct OddLastPeriods {
  double dc = 0;   // sum of DC / NL
  double a = 0;    // sum of A / NL
  double dsc = 0;  // sum of DSC / NL
};
ArgResult<OddLastPeriods> odd_last_periods(double settlement, double maturity, double last_interest,
                                           double frequency, std::uint32_t basis);
double odd_last_price(const OddLastPeriods& p, double rate, double yld, double redemption, double frequency);
Amount odd_last_yield(const OddLastPeriods& p, double rate, double pr, double redemption, double frequency);

struct OddFirstPeriods {
  double n = 0;      // coupons after first_coupon through maturity
  double nq = 0;     // whole quasi-coupon periods from settlement's period to first_coupon
  double dscq = 0;   // days from settlement to the end of its quasi-coupon period, over its length
  double dc = 0;     // sum of DC / NL
  double a = 0;      // sum of A / NL
  double f = 0;
};
ArgResult<OddFirstPeriods> odd_first_periods(double settlement, double maturity, double issue, double first_coupon,
                                             double frequency, std::uint32_t basis);
double odd_first_price(const OddFirstPeriods& p, double rate, double yld, double redemption);

}  // namespace quorvel::functions::securities
