// The financial function table: 56 records in their fixed order, PMT first and EUROCONVERT last.
// Each row reads its arguments in position order (the first that fails decides, before any range
// check) and hands plain numbers to the numeric core in financial_core and securities_core.

#include <cmath>
#include <span>
#include <vector>

#include "core/coerce.hpp"
#include "functions/args.hpp"
#include "functions/day_count.hpp"
#include "functions/financial_core.hpp"
#include "functions/registry.hpp"
#include "functions/securities_core.hpp"

namespace quorvel::functions {

namespace {

namespace fin = finance;
namespace sec = securities;

// Bridges the numeric core to the table: a core result that carries an error becomes the worksheet
// error, anything else a number value. The bodies below use this where the core can fail and call
// Value::number directly where they already hold a plain double.
FnResult number(ArgResult<double> x) {
  if (!x) return Err{x.error()};
  return Value::number(*x);
}

// ---- annuities ----

FnResult fn_pmt(Args args, CallContext&) {
  // Every QUORVEL_TRY leaves the function with the error as soon as its read fails, so the order
  // of these lines decides which error the cell shows. With errors in both nper and pv, the one in
  // nper is returned and pv is not looked at.
  QUORVEL_TRY(double r, number_arg(args, 0));
  QUORVEL_TRY(double n, number_arg(args, 1));
  QUORVEL_TRY(double pv, number_arg(args, 2));
  QUORVEL_TRY(double fv, number_arg_or(args, 3, 0));
  QUORVEL_TRY(double type, number_arg_or(args, 4, 0));
  // The type argument goes through payment_timing before it reaches the core; the other annuity
  // functions that take an optional type do the same, so they agree on how a given type is
  // understood.
  return number(fin::pmt(r, n, pv, fv, fin::payment_timing(type)));
}

// Shared reader of IPMT and PPMT, whose arguments are identical; only the core call depends on the
// template flag. A change to positions or defaults here alters both functions.
template <bool Principal>
FnResult period_part(Args args) {
  QUORVEL_TRY(double r, number_arg(args, 0));
  QUORVEL_TRY(double per, number_arg(args, 1));
  QUORVEL_TRY(double n, number_arg(args, 2));
  QUORVEL_TRY(double pv, number_arg(args, 3));
  QUORVEL_TRY(double fv, number_arg_or(args, 4, 0));
  QUORVEL_TRY(double type, number_arg_or(args, 5, 0));
  const double t = fin::payment_timing(type);
  return number(Principal ? fin::ppmt(r, per, n, pv, fv, t) : fin::ipmt(r, per, n, pv, fv, t));
}
FnResult fn_ipmt(Args args, CallContext&) { return period_part<false>(args); }
FnResult fn_ppmt(Args args, CallContext&) { return period_part<true>(args); }

// The core returns a plain double for PV and FV, so the argument reads are the only source of
// errors in these two bodies.
FnResult fn_pv(Args args, CallContext&) {
  QUORVEL_TRY(double r, number_arg(args, 0));
  QUORVEL_TRY(double n, number_arg(args, 1));
  QUORVEL_TRY(double payment, number_arg(args, 2));
  QUORVEL_TRY(double fv, number_arg_or(args, 3, 0));
  QUORVEL_TRY(double type, number_arg_or(args, 4, 0));
  return Value::number(fin::pv(r, n, payment, fv, fin::payment_timing(type)));
}

// Mirrors PV with the roles swapped: position 3 is now the optional present value, 0 when left
// out, and the payment stays required at position 2.
FnResult fn_fv(Args args, CallContext&) {
  QUORVEL_TRY(double r, number_arg(args, 0));
  QUORVEL_TRY(double n, number_arg(args, 1));
  QUORVEL_TRY(double payment, number_arg(args, 2));
  QUORVEL_TRY(double pv, number_arg_or(args, 3, 0));
  QUORVEL_TRY(double type, number_arg_or(args, 4, 0));
  return Value::number(fin::fv(r, n, payment, pv, fin::payment_timing(type)));
}

FnResult fn_nper(Args args, CallContext&) {
  QUORVEL_TRY(double r, number_arg(args, 0));
  QUORVEL_TRY(double payment, number_arg(args, 1));
  QUORVEL_TRY(double pv, number_arg(args, 2));
  QUORVEL_TRY(double fv, number_arg_or(args, 3, 0));
  QUORVEL_TRY(double type, number_arg_or(args, 4, 0));
  return number(fin::nper(r, payment, pv, fv, fin::payment_timing(type)));
}

// The argument order differs from PMT: the number of periods comes first because the rate is the
// unknown. The guess at position 5 is 0.1 when left out and gives the core's search its starting
// rate; the result goes through number because the search can end in an error.
FnResult fn_rate(Args args, CallContext&) {
  QUORVEL_TRY(double n, number_arg(args, 0));
  QUORVEL_TRY(double payment, number_arg(args, 1));
  QUORVEL_TRY(double pv, number_arg(args, 2));
  QUORVEL_TRY(double fv, number_arg_or(args, 3, 0));
  QUORVEL_TRY(double type, number_arg_or(args, 4, 0));
  QUORVEL_TRY(double guess, number_arg_or(args, 5, 0.1));
  return number(fin::rate(n, payment, pv, fv, fin::payment_timing(type), guess));
}

// Shared reader of CUMIPMT and CUMPRINC. All six arguments are required, the type included, and
// the type is handed to the core as read, without payment_timing, unlike in the annuity functions
// above.
template <bool Principal>
FnResult cumulative(Args args) {
  double x[6];
  for (std::size_t i = 0; i < 6; ++i) {
    // Assigns into an existing slot instead of declaring a variable, and still returns from the
    // whole function on an error: a failure at i = 2 means positions 3 to 5 are never read. The
    // slots follow the signature: rate, nper, pv, start period, end period, type.
    QUORVEL_TRY(x[i], number_arg(args, i));
  }
  return number(fin::cumulative_parts(x[0], x[1], x[2], x[3], x[4], x[5], Principal));
}
FnResult fn_cumipmt(Args args, CallContext&) { return cumulative<false>(args); }
FnResult fn_cumprinc(Args args, CallContext&) { return cumulative<true>(args); }

FnResult fn_ispmt(Args args, CallContext&) {
  QUORVEL_TRY(double r, number_arg(args, 0));
  QUORVEL_TRY(double per, number_arg(args, 1));
  QUORVEL_TRY(double n, number_arg(args, 2));
  QUORVEL_TRY(double pv, number_arg(args, 3));
  return number(fin::ispmt(r, per, n, pv));
}

// ---- cash flows ----

struct DatedFlows {
  // Parallel vectors: values[i] is paid on dates[i]. After dated_cash_flows succeeds, both have
  // the same size of at least one, the dates are whole numbers not below zero, and none is earlier
  // than dates[0]. Apart from that first entry the dates need not be sorted.
  std::vector<double> values;
  std::vector<double> dates;
};

// The cells of a value: an array's in row order, any other value as one cell.
std::vector<Value> cells_of(const Value& v) {
  // A single value counts as a one-cell range, so the callers need no separate path for XNPV or
  // XIRR given plain numbers instead of arrays.
  if (!v.is_array()) return {v};
  const core::Array& a = v.as_array();
  std::vector<Value> out;
  const std::uint64_t n = a.rows * a.cols;
  out.reserve(n);
  // The stored data may be shorter than rows times cols; the positions past its end become empty
  // values. The cell count therefore always equals the array's declared size, which the size
  // comparison in dated_cash_flows relies on.
  for (std::uint64_t k = 0; k < n; ++k) out.push_back(k < a.data.size() ? a.data[k] : Value());
  return out;
}

// Pairs the cells of the two arguments by position and checks them in two passes: first the kind
// of each cell, then the range of the dates. A cell of the wrong kind anywhere is therefore
// reported before a date that is out of range.
ArgResult<DatedFlows> dated_cash_flows(const Value& values, const Value& dates) {
  const std::vector<Value> v = cells_of(values);
  const std::vector<Value> d = cells_of(dates);
  // Only the number of cells is compared, not the shape, so a row of three values pairs with a
  // column of three dates. Unequal counts or no cells at all give #NUM!.
  if (v.size() != d.size() || v.empty()) return Err{ErrorKind::Num};
  DatedFlows flows;
  flows.values.reserve(v.size());
  flows.dates.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Within a pair the value is examined before its date, and an earlier pair before a later one.
    // If values[1] and dates[1] both hold errors, the error of values[1] is returned.
    if (v[i].is_error()) return Err{v[i].as_error()};
    // Amounts must be real numbers: text that looks like a number, a blank or a logical value
    // gives #VALUE!. Cells are not skipped, since dropping one would break its pairing with the
    // date.
    if (!v[i].is_number()) return Err{ErrorKind::Value};
    flows.values.push_back(v[i].as_number());
    double date = 0;
    if (d[i].is_number()) {
      date = d[i].as_number();
    } else if (d[i].is_text()) {
      // Dates are more lenient than amounts: text is accepted when parse_number can read it, and
      // gives #VALUE! otherwise.
      auto x = core::parse_number(d[i].as_text());
      if (!x) return Err{ErrorKind::Value};
      date = *x;
    } else if (d[i].is_error()) {
      return Err{d[i].as_error()};
    } else {
      return Err{ErrorKind::Value};
    }
    // The time of day is dropped, so 45000.75 counts as day 45000 and the distances between flows
    // are whole days.
    flows.dates.push_back(std::trunc(date));
  }
  for (double date : flows.dates) {
    // The first date is the lower bound for all others, as it is the day the flows are discounted
    // to. Dates 45000, 45090, 45030 pass although they are unsorted; 45000, 44999 gives #NUM!. The
    // negated comparison also rejects a date that is not a number, which a plain date < 0 would
    // let through.
    if (!(date >= 0) || date < flows.dates.front()) return Err{ErrorKind::Num};
  }
  return flows;
}

// The arguments after the rate are collected into one series, so NPV(0.1, A, B) discounts the
// numbers of B as the periods that follow those of A.
FnResult fn_npv(Args args, CallContext&) {
  QUORVEL_TRY(double r, number_arg(args, 0));
  // At a rate of -1 the discount base 1 + r is zero, and dividing by it has no result. The test
  // stands before the flows are collected, so this rate gives #DIV/0! even when a flow holds an
  // error.
  if (r == -1) return Err{ErrorKind::Div0};
  QUORVEL_TRY(std::vector<double> values, collect(args.subspan(1)));
  return Value::number(fin::npv(r, values));
}

FnResult fn_xnpv(Args args, CallContext&) {
  QUORVEL_TRY(double r, number_arg(args, 0));
  // The discount base 1 + r must stay positive here, because dated flows raise it to fractions of
  // a year and a negative base has no real result for those. As in NPV, the rate is judged before
  // the flows are read.
  if (r <= -1) return Err{ErrorKind::Num};
  QUORVEL_TRY(DatedFlows flows, dated_cash_flows(args[1].value, args[2].value));
  return Value::number(fin::xnpv(r, flows.values, flows.dates));
}

// The values are collected before the guess is read, so an error among the flows wins over a bad
// guess. The guess is 0.1 when left out.
FnResult fn_irr(Args args, CallContext&) {
  QUORVEL_TRY(std::vector<double> values, collect(args[0].value));
  QUORVEL_TRY(double guess, number_arg_or(args, 1, 0.1));
  return number(fin::irr(values, guess));
}

// Applies the same pairing and date rules as XNPV through dated_cash_flows, so a set of flows that
// one of them refuses for its cells or dates is refused by the other with the same error.
FnResult fn_xirr(Args args, CallContext&) {
  QUORVEL_TRY(DatedFlows flows, dated_cash_flows(args[0].value, args[1].value));
  QUORVEL_TRY(double guess, number_arg_or(args, 2, 0.1));
  return number(fin::xirr(flows.values, flows.dates, guess));
}

FnResult fn_mirr(Args args, CallContext&) {
  QUORVEL_TRY(std::vector<double> values, collect(args[0].value));
  QUORVEL_TRY(double finance_rate, number_arg(args, 1));
  QUORVEL_TRY(double reinvest_rate, number_arg(args, 2));
  return number(fin::mirr(values, finance_rate, reinvest_rate));
}

// ---- rate conversion, price notation and the euro ----

FnResult fn_fvschedule(Args args, CallContext&) {
  QUORVEL_TRY(double principal, number_arg(args, 0));
  // The principal is compounded in place, one factor for each rate: a principal of 1000 with rates
  // 0.1 and 0.05 goes 1000, 1100, 1155. With no rates, or only blanks, the principal comes back
  // unchanged.
  double product = principal;
  for (const Value& v : flatten_args(args.subspan(1, 1))) {
    // A blank is a period without interest, the same as a factor of 1. Any other cell that is not
    // a number ends the calculation, with its own error if it is one and with #VALUE! otherwise;
    // the first such cell decides.
    if (v.is_empty()) continue;
    if (v.is_number()) {
      product *= 1 + v.as_number();
    } else if (v.is_error()) {
      return Err{v.as_error()};
    } else {
      return Err{ErrorKind::Value};
    }
  }
  return Value::number(product);
}

// Takes the core function as a template argument, so functions that differ only in the calculation
// share one reader. The thin wrappers below remain necessary: the table's finish takes a function
// with the signature (Args, CallContext&) as its own template argument.
template <fin::Amount (*Convert)(double, double)>
FnResult two_numbers(Args args) {
  QUORVEL_TRY(double a, number_arg(args, 0));
  QUORVEL_TRY(double b, number_arg(args, 1));
  return number(Convert(a, b));
}
template <fin::Amount (*Convert)(double, double, double)>
FnResult three_numbers(Args args) {
  QUORVEL_TRY(double a, number_arg(args, 0));
  QUORVEL_TRY(double b, number_arg(args, 1));
  QUORVEL_TRY(double c, number_arg(args, 2));
  return number(Convert(a, b, c));
}
FnResult fn_effect(Args args, CallContext&) { return two_numbers<fin::effect>(args); }
FnResult fn_nominal(Args args, CallContext&) { return two_numbers<fin::nominal>(args); }
FnResult fn_pduration(Args args, CallContext&) { return three_numbers<fin::pduration>(args); }
FnResult fn_rri(Args args, CallContext&) { return three_numbers<fin::rri>(args); }
FnResult fn_dollarde(Args args, CallContext&) { return two_numbers<fin::dollarde>(args); }
FnResult fn_dollarfr(Args args, CallContext&) { return two_numbers<fin::dollarfr>(args); }

// Reads a currency code and looks up its fixed rate. On success the pointer is never null, which
// lets EUROCONVERT dereference it without a test; an unknown code gives #VALUE!.
ArgResult<const fin::EuroRate*> currency_arg(Args args, std::size_t i) {
  if (i >= args.size()) return Err{ErrorKind::Value};
  QUORVEL_TRY(std::string code, text_arg(args, i));
  const fin::EuroRate* rate = fin::find_euro_rate(code);
  if (rate == nullptr) return Err{ErrorKind::Value};
  return rate;
}

FnResult fn_euroconvert(Args args, CallContext&) {
  QUORVEL_TRY(double amount, number_arg(args, 0));
  QUORVEL_TRY(const fin::EuroRate* source, currency_arg(args, 1));
  QUORVEL_TRY(const fin::EuroRate* target, currency_arg(args, 2));
  bool full_precision = false;
  if (args.size() > 3) {
    QUORVEL_TRY(full_precision, bool_arg(args, 3));
  }
  // -1 lies outside the accepted range of digits and tells euro_convert that no triangulation
  // precision was given.
  std::int32_t triangulation = -1;
  if (arg_given(args, 4)) {
    QUORVEL_TRY(double digits, number_arg(args, 4));
    digits = std::trunc(digits);
    // The digits are truncated first, so 3.9 counts as 3 and 2.9 fails with #VALUE!. Written as a
    // negation, the test also refuses a value that is not a number.
    if (!(digits >= 3)) return Err{ErrorKind::Value};
    // More than 17 digits is treated as 17, about the limit of what a double can hold. The cap is
    // applied before the conversion to an integer, so a huge input such as 1e20 cannot overflow
    // it.
    triangulation = digits > 17 ? 17 : std::int32_t(digits);
  }
  return Value::number(fin::euro_convert(amount, *source, *target, full_precision, triangulation));
}

// ---- depreciation ----

FnResult fn_sln(Args args, CallContext&) { return three_numbers<fin::sln>(args); }

FnResult fn_syd(Args args, CallContext&) {
  QUORVEL_TRY(double cost, number_arg(args, 0));
  QUORVEL_TRY(double salvage, number_arg(args, 1));
  QUORVEL_TRY(double life, number_arg(args, 2));
  QUORVEL_TRY(double per, number_arg(args, 3));
  return number(fin::syd(cost, salvage, life, per));
}

// Shared reader of DB and DDB, which differ in the core function and in what the optional fifth
// argument means: for DB the months in the first year, 12 when left out, for DDB the declining
// factor, 2 when left out.
template <fin::Amount (*Schedule)(double, double, double, double, double), int Default>
FnResult four_and_optional(Args args) {
  QUORVEL_TRY(double cost, number_arg(args, 0));
  QUORVEL_TRY(double salvage, number_arg(args, 1));
  QUORVEL_TRY(double life, number_arg(args, 2));
  QUORVEL_TRY(double period, number_arg(args, 3));
  QUORVEL_TRY(double fifth, number_arg_or(args, 4, Default));
  return number(Schedule(cost, salvage, life, period, fifth));
}
FnResult fn_db(Args args, CallContext&) { return four_and_optional<fin::db, 12>(args); }
FnResult fn_ddb(Args args, CallContext&) { return four_and_optional<fin::ddb, 2>(args); }

// The factor is 2 when left out, the same as in DDB. no_switch is false by default, so the change
// to straight line takes place unless the caller turns it off.
FnResult fn_vdb(Args args, CallContext&) {
  QUORVEL_TRY(double cost, number_arg(args, 0));
  QUORVEL_TRY(double salvage, number_arg(args, 1));
  QUORVEL_TRY(double life, number_arg(args, 2));
  QUORVEL_TRY(double start, number_arg(args, 3));
  QUORVEL_TRY(double end, number_arg(args, 4));
  QUORVEL_TRY(double factor, number_arg_or(args, 5, 2));
  QUORVEL_TRY(bool no_switch, bool_arg_or(args, 6, false));
  return number(fin::vdb(cost, salvage, life, start, end, factor, no_switch));
}

// Shared reader of AMORLINC and AMORDEGRC. Positions 1 and 2 are read as dates and the salvage
// value comes only after them, unlike in the other depreciation functions, where it follows the
// cost.
template <fin::Amount (*Schedule)(double, double, double, double, double, double, std::uint32_t)>
FnResult french(Args args) {
  QUORVEL_TRY(double cost, number_arg(args, 0));
  QUORVEL_TRY(double purchased, date_arg(args, 1));
  QUORVEL_TRY(double first_period, date_arg(args, 2));
  QUORVEL_TRY(double salvage, number_arg(args, 3));
  QUORVEL_TRY(double period, number_arg(args, 4));
  QUORVEL_TRY(double rate, number_arg(args, 5));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 6));
  return number(Schedule(cost, purchased, first_period, salvage, period, rate, basis));
}
FnResult fn_amorlinc(Args args, CallContext&) { return french<fin::amorlinc>(args); }
FnResult fn_amordegrc(Args args, CallContext&) { return french<fin::amordegrc>(args); }

// ---- accrued interest ----

FnResult fn_accrint(Args args, CallContext&) {
  QUORVEL_TRY(double issue, date_arg(args, 0));
  QUORVEL_TRY(double first_interest, date_arg(args, 1));
  QUORVEL_TRY(double settlement, date_arg(args, 2));
  QUORVEL_TRY(double rate, number_arg(args, 3));
  // par sits in front of the required frequency, so it is left out by leaving its place blank, as
  // in ACCRINT(a, b, c, 0.1, , 2). It then stays at 1000 and the later positions do not move.
  double par = 1000;
  if (arg_given(args, 4)) {
    QUORVEL_TRY(par, number_arg(args, 4));
  }
  QUORVEL_TRY(double f, frequency_arg(args, 5));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 6));
  // The calculation method is true when left out, which makes the interest count from the issue
  // date.
  QUORVEL_TRY(bool from_issue, bool_arg_or(args, 7, true));
  return number(sec::accrued_interest(issue, first_interest, settlement, rate, par, f, basis, from_issue));
}

FnResult fn_accrintm(Args args, CallContext&) {
  QUORVEL_TRY(double issue, date_arg(args, 0));
  QUORVEL_TRY(double settlement, date_arg(args, 1));
  QUORVEL_TRY(double rate, number_arg(args, 2));
  // The same default par of 1000 as in ACCRINT, but here par is followed only by the optional
  // basis, so both may simply be missing from the end of the call.
  double par = 1000;
  if (arg_given(args, 3)) {
    QUORVEL_TRY(par, number_arg(args, 3));
  }
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 4));
  return number(sec::accrued_at_maturity(issue, settlement, rate, par, basis));
}

// ---- coupon dates ----

struct CouponArgs {
  // The checked arguments of a COUP function together with the coupon period around settlement:
  // schedule.previous and schedule.next bound that period, and schedule.count is the number of
  // coupons still to be paid.
  double settlement, maturity, f;
  std::uint32_t basis;
  CouponSchedule schedule;
};

// Common front end of the six COUP functions. The schedule is built last, from arguments that have
// already been read, so the basis is checked even for COUPNCD, COUPPCD and COUPNUM, which do not
// use it in their result.
ArgResult<CouponArgs> coupon_args(Args args) {
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double f, frequency_arg(args, 2));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 3));
  QUORVEL_TRY(CouponSchedule schedule, coupon_schedule(settlement, maturity, f));
  return CouponArgs{settlement, maturity, f, basis, schedule};
}

FnResult fn_coupdaybs(Args args, CallContext&) {
  QUORVEL_TRY(CouponArgs c, coupon_args(args));
  return number(day_count(c.schedule.previous, c.settlement, c.basis));
}

FnResult fn_coupdays(Args args, CallContext&) {
  QUORVEL_TRY(CouponArgs c, coupon_args(args));
  // Only basis 1 uses the real length of the period, the difference of two date serials: from 1
  // January to 1 July of a common year that is 181. The other bases use a nominal year divided by
  // the frequency.
  if (c.basis == 1) return Value::number(c.schedule.next - c.schedule.previous);
  // f is a double, so the division keeps its fraction: basis 3 with two coupons a year gives 182.5
  // and with four gives 91.25, while the 360-day bases give 180 and 90.
  return Value::number((c.basis == 3 ? 365 : 360) / c.f);
}

FnResult fn_coupdaysnc(Args args, CallContext&) {
  QUORVEL_TRY(CouponArgs c, coupon_args(args));
  // On the two 30/360 bases the remaining days are the nominal period less the days already
  // passed, not a second day count. This keeps COUPDAYBS plus COUPDAYSNC equal to COUPDAYS: with
  // two coupons a year and 40 days passed, 180 - 40 = 140.
  if (c.basis == 0 || c.basis == 4) {
    QUORVEL_TRY(double since, day_count(c.schedule.previous, c.settlement, c.basis));
    return Value::number(360 / c.f - since);
  }
  // The other bases count calendar days. For bases 2 and 3 COUPDAYS is nominal, so there the two
  // parts of a period need not add up to it.
  return Value::number(c.schedule.next - c.settlement);
}

FnResult fn_coupncd(Args args, CallContext&) {
  QUORVEL_TRY(CouponArgs c, coupon_args(args));
  return Value::number(c.schedule.next);
}

FnResult fn_couppcd(Args args, CallContext&) {
  QUORVEL_TRY(CouponArgs c, coupon_args(args));
  return Value::number(c.schedule.previous);
}

FnResult fn_coupnum(Args args, CallContext&) {
  QUORVEL_TRY(CouponArgs c, coupon_args(args));
  return Value::number(c.schedule.count);
}

// ---- discounted securities and Treasury bills ----

template <sec::Discounted Kind>
FnResult discounted(Args args) {
  // Shared reader of five functions; Kind selects the formula and thereby the meaning of a and b.
  // They are price and redemption for DISC and YIELDDISC, discount and redemption for PRICEDISC,
  // investment and redemption for INTRATE, and investment and discount for RECEIVED.
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double a, number_arg(args, 2));
  QUORVEL_TRY(double b, number_arg(args, 3));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 4));
  return number(sec::discounted(Kind, settlement, maturity, a, b, basis));
}
FnResult fn_disc(Args args, CallContext&) { return discounted<sec::Discounted::Disc>(args); }
FnResult fn_pricedisc(Args args, CallContext&) { return discounted<sec::Discounted::PriceDisc>(args); }
FnResult fn_yielddisc(Args args, CallContext&) { return discounted<sec::Discounted::YieldDisc>(args); }
FnResult fn_intrate(Args args, CallContext&) { return discounted<sec::Discounted::IntRate>(args); }
FnResult fn_received(Args args, CallContext&) { return discounted<sec::Discounted::Received>(args); }

template <sec::Amount (*Bill)(double, double)>
FnResult tbill(Args args) {
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double x, number_arg(args, 2));
  // tbill_days receives both dates and x and can refuse them, so the bill formulas below run only
  // on a day count that it has accepted. x is the discount for TBILLPRICE and TBILLEQ and the
  // price for TBILLYIELD.
  QUORVEL_TRY(double dsm, sec::tbill_days(settlement, maturity, x));
  return number(Bill(dsm, x));
}
FnResult fn_tbillprice(Args args, CallContext&) { return tbill<sec::tbill_price>(args); }
FnResult fn_tbillyield(Args args, CallContext&) { return tbill<sec::tbill_yield>(args); }
FnResult fn_tbilleq(Args args, CallContext&) { return tbill<sec::tbill_eq>(args); }

// Shared reader of PRICEMAT and YIELDMAT. x is the known one of the pair: the yield when the price
// is wanted, the price when the yield is wanted.
template <sec::Amount (*AtMaturity)(double, double, double, double, double, std::uint32_t)>
FnResult at_maturity(Args args) {
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double issue, date_arg(args, 2));
  QUORVEL_TRY(double rate, number_arg(args, 3));
  QUORVEL_TRY(double x, number_arg(args, 4));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 5));
  return number(AtMaturity(settlement, maturity, issue, rate, x, basis));
}
FnResult fn_pricemat(Args args, CallContext&) { return at_maturity<sec::price_at_maturity>(args); }
FnResult fn_yieldmat(Args args, CallContext&) { return at_maturity<sec::yield_at_maturity>(args); }

// ---- coupon bonds ----

template <bool Yield>
FnResult bond(Args args) {
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double rate, number_arg(args, 2));
  QUORVEL_TRY(double x, number_arg(args, 3));
  QUORVEL_TRY(double redemption, number_arg(args, 4));
  QUORVEL_TRY(double f, frequency_arg(args, 5));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 6));
  // x is a price for YIELD and must be above zero; for PRICE it is a yield, where zero is allowed.
  // This test comes after all reads, so an error in a later argument such as the basis is returned
  // rather than the #NUM! of a negative rate.
  if (rate < 0 || (Yield ? x <= 0 : x < 0) || redemption <= 0) return Err{ErrorKind::Num};
  // Both directions work from the same schedule, so PRICE and YIELD agree on the coupon periods
  // and the day count for equal dates, frequency and basis.
  QUORVEL_TRY(sec::BondSchedule s, sec::bond_schedule(settlement, maturity, f, basis));
  if (Yield) return number(sec::bond_yield(rate, x, redemption, s));
  return Value::number(sec::bond_price(rate, x, redemption, s));
}
FnResult fn_price(Args args, CallContext&) { return bond<false>(args); }
FnResult fn_yield(Args args, CallContext&) { return bond<true>(args); }

template <bool Modified>
FnResult duration(Args args) {
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double coupon, number_arg(args, 2));
  QUORVEL_TRY(double yld, number_arg(args, 3));
  QUORVEL_TRY(double f, frequency_arg(args, 4));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 5));
  if (coupon < 0 || yld < 0) return Err{ErrorKind::Num};
  QUORVEL_TRY(sec::BondSchedule s, sec::bond_schedule(settlement, maturity, f, basis));
  QUORVEL_TRY(double d, sec::macaulay_duration(coupon, yld, s));
  // The modified duration is the Macaulay duration divided by one plus the yield per coupon
  // period: 6 years at a yield of 0.08 with two coupons a year gives 6 / 1.04, about 5.77. With
  // yld not negative and f a checked frequency, the divisor is at least 1.
  return Value::number(Modified ? d / (1 + yld / f) : d);
}
FnResult fn_duration(Args args, CallContext&) { return duration<false>(args); }
FnResult fn_mduration(Args args, CallContext&) { return duration<true>(args); }

template <bool Yield>
FnResult odd_last(Args args) {
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double last_interest, date_arg(args, 2));
  QUORVEL_TRY(double rate, number_arg(args, 3));
  QUORVEL_TRY(double x, number_arg(args, 4));
  QUORVEL_TRY(double redemption, number_arg(args, 5));
  QUORVEL_TRY(double f, frequency_arg(args, 6));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 7));
  if (rate < 0 || redemption <= 0) return Err{ErrorKind::Num};
  // The period lengths depend only on dates, frequency and basis, so they are worked out once and
  // serve both the price and the yield formula.
  QUORVEL_TRY(sec::OddLastPeriods p, sec::odd_last_periods(settlement, maturity, last_interest, f, basis));
  if (Yield) return number(sec::odd_last_yield(p, rate, x, redemption, f));
  // Here x is a yield, as the price version is the only one to reach this line; a negative one
  // gives #NUM!, zero is allowed.
  if (x < 0) return Err{ErrorKind::Num};
  return Value::number(sec::odd_last_price(p, rate, x, redemption, f));
}
FnResult fn_oddlprice(Args args, CallContext&) { return odd_last<false>(args); }
FnResult fn_oddlyield(Args args, CallContext&) { return odd_last<true>(args); }

template <bool Yield>
FnResult odd_first(Args args) {
  QUORVEL_TRY(double settlement, date_arg(args, 0));
  QUORVEL_TRY(double maturity, date_arg(args, 1));
  QUORVEL_TRY(double issue, date_arg(args, 2));
  QUORVEL_TRY(double first_coupon, date_arg(args, 3));
  QUORVEL_TRY(double rate, number_arg(args, 4));
  QUORVEL_TRY(double x, number_arg(args, 5));
  QUORVEL_TRY(double redemption, number_arg(args, 6));
  QUORVEL_TRY(double f, frequency_arg(args, 7));
  QUORVEL_TRY(std::uint32_t basis, basis_arg(args, 8));
  if (rate < 0 || redemption <= 0) return Err{ErrorKind::Num};
  // Neither the rate nor x enters the periods. That lets the yield search below price the bond
  // again and again from the same p.
  QUORVEL_TRY(sec::OddFirstPeriods p, sec::odd_first_periods(settlement, maturity, issue, first_coupon, f, basis));
  if (Yield) {
    if (x <= 0) return Err{ErrorKind::Num};
    // The yield is found by search: the lambda prices the bond at a trial yield y, and
    // bisect_yield looks for the y whose price is x. ODDFYIELD thus inverts the very formula
    // ODDFPRICE uses. The lambda captures by reference, which holds because p, rate and redemption
    // outlive the call.
    return number(
        sec::bisect_yield([&](double y) { return sec::odd_first_price(p, rate, y, redemption); }, x, f));
  }
  if (x < 0) return Err{ErrorKind::Num};
  return Value::number(sec::odd_first_price(p, rate, x, redemption));
}
FnResult fn_oddfprice(Args args, CallContext&) { return odd_first<false>(args); }
FnResult fn_oddfyield(Args args, CallContext&) { return odd_first<true>(args); }

using enum ArgKind;
// The kinds follow argument positions. AsIs marks the places where the body takes a whole range,
// by collect, flatten_args or dated_cash_flows, and Lifted those read as one number. A body that
// changes how it reads a position needs its entry here changed as well.
constexpr ArgKind KINDS_NPV[] = {Lifted, AsIs};
constexpr ArgKind KINDS_XNPV[] = {Lifted, AsIs, AsIs};
constexpr ArgKind KINDS_IRR[] = {AsIs, Lifted};
constexpr ArgKind KINDS_XIRR[] = {AsIs, AsIs, Lifted};
constexpr ArgKind KINDS_MIRR[] = {AsIs, Lifted, Lifted};
constexpr ArgKind KINDS_FVSCHEDULE[] = {Lifted, AsIs};
// A short name for the category the rows below share; EUROCONVERT, the last row, is the exception
// and is listed under AddIn.
constexpr auto F = FunctionCategory::Financial;

}  // namespace

// The two counts in a row are the fewest and the most arguments, and they must match the positions
// its body reads: PMT reads 0 to 2 as required and 3 and 4 with defaults, hence 3 and 5. An
// optional argument in the middle still counts, so ACCRINT needs 6 although par may be blank.
std::vector<FunctionEntry> financial_functions() {
  return {
      {"PMT", KINDS_LIFTED, "PMT(rate, nper, pv, [fv], [type])",
       "Periodic payment for a loan or annuity with constant payments and rate.", 3, 5, finish<fn_pmt>, F, 0},
      {"IPMT", KINDS_LIFTED, "IPMT(rate, per, nper, pv, [fv], [type])", "Interest part of a given period's payment.",
       4, 6, finish<fn_ipmt>, F, 0},
      {"PPMT", KINDS_LIFTED, "PPMT(rate, per, nper, pv, [fv], [type])", "Principal part of a given period's payment.",
       4, 6, finish<fn_ppmt>, F, 0},
      {"PV", KINDS_LIFTED, "PV(rate, nper, pmt, [fv], [type])", "Present value of a series of equal future payments.",
       3, 5, finish<fn_pv>, F, 0},
      {"FV", KINDS_LIFTED, "FV(rate, nper, pmt, [pv], [type])",
       "Future value of an investment with constant payments and rate.", 3, 5, finish<fn_fv>, F, 0},
      {"NPER", KINDS_LIFTED, "NPER(rate, pmt, pv, [fv], [type])",
       "Number of periods needed to pay off or accumulate an amount.", 3, 5, finish<fn_nper>, F, 0},
      {"RATE", KINDS_LIFTED, "RATE(nper, pmt, pv, [fv], [type], [guess])",
       "Interest rate per period of an annuity, found iteratively.", 3, 6, finish<fn_rate>, F, 0},
      {"CUMIPMT", KINDS_LIFTED, "CUMIPMT(rate, nper, pv, start_period, end_period, type)",
       "Total interest paid between two periods.", 6, 6, finish<fn_cumipmt>, F, 0},
      {"CUMPRINC", KINDS_LIFTED, "CUMPRINC(rate, nper, pv, start_period, end_period, type)",
       "Total principal repaid between two periods.", 6, 6, finish<fn_cumprinc>, F, 0},
      {"NPV", KINDS_NPV, "NPV(rate, value1, [value2], ...)",
       "Net present value of periodic cash flows at a discount rate.", 2, UNLIMITED_ARGS, finish<fn_npv>, F, 0},
      {"XNPV", KINDS_XNPV, "XNPV(rate, values, dates)", "Net present value of cash flows on specific dates.", 3, 3,
       finish<fn_xnpv>, F, 0},
      {"IRR", KINDS_IRR, "IRR(values, [guess])", "Internal rate of return of periodic cash flows.", 1, 2, finish<fn_irr>, F,
       0},
      {"XIRR", KINDS_XIRR, "XIRR(values, dates, [guess])", "Internal rate of return of cash flows on specific dates.",
       2, 3, finish<fn_xirr>, F, 0},
      {"MIRR", KINDS_MIRR, "MIRR(values, finance_rate, reinvest_rate)",
       "Modified internal rate of return using separate borrow and reinvest rates.", 3, 3, finish<fn_mirr>, F, 0},
      {"FVSCHEDULE", KINDS_FVSCHEDULE, "FVSCHEDULE(principal, schedule)",
       "Future value of a principal after a series of compound rates.", 2, 2, finish<fn_fvschedule>, F, 0},
      {"EFFECT", KINDS_LIFTED, "EFFECT(nominal_rate, npery)",
       "Effective annual rate from a nominal rate and compounding periods.", 2, 2, finish<fn_effect>, F, 0},
      {"NOMINAL", KINDS_LIFTED, "NOMINAL(effect_rate, npery)",
       "Nominal annual rate from an effective rate and compounding periods.", 2, 2, finish<fn_nominal>, F, 0},
      {"ISPMT", KINDS_LIFTED, "ISPMT(rate, per, nper, pv)",
       "Interest paid in a period of a loan with even principal payments.", 4, 4, finish<fn_ispmt>, F, 0},
      {"PDURATION", KINDS_LIFTED, "PDURATION(rate, pv, fv)",
       "Periods needed for an investment to grow to a target value.", 3, 3, finish<fn_pduration>, F, 0},
      {"RRI", KINDS_LIFTED, "RRI(nper, pv, fv)", "Equivalent interest rate for the growth of an investment.", 3, 3,
       finish<fn_rri>, F, 0},
      {"DOLLARDE", KINDS_LIFTED, "DOLLARDE(fractional_dollar, fraction)",
       "Converts a fractional price notation to a decimal number.", 2, 2, finish<fn_dollarde>, F, 0},
      {"DOLLARFR", KINDS_LIFTED, "DOLLARFR(decimal_dollar, fraction)",
       "Converts a decimal price to fractional notation.", 2, 2, finish<fn_dollarfr>, F, 0},
      {"SLN", KINDS_LIFTED, "SLN(cost, salvage, life)", "Straight-line depreciation for one period.", 3, 3, finish<fn_sln>, F,
       0},
      {"SYD", KINDS_LIFTED, "SYD(cost, salvage, life, per)", "Sum-of-years'-digits depreciation for a period.", 4, 4,
       finish<fn_syd>, F, 0},
      {"DB", KINDS_LIFTED, "DB(cost, salvage, life, period, [month])",
       "Fixed-declining-balance depreciation for a period.", 4, 5, finish<fn_db>, F, 0},
      {"DDB", KINDS_LIFTED, "DDB(cost, salvage, life, period, [factor])",
       "Double-declining-balance (or other factor) depreciation for a period.", 4, 5, finish<fn_ddb>, F, 0},
      {"VDB", KINDS_LIFTED, "VDB(cost, salvage, life, start_period, end_period, [factor], [no_switch])",
       "Declining-balance depreciation over any span of periods, switching to straight line.", 5, 7, finish<fn_vdb>, F, 0},
      {"AMORLINC", KINDS_LIFTED, "AMORLINC(cost, date_purchased, first_period, salvage, period, rate, [basis])",
       "French linear depreciation prorated for the first period.", 6, 7, finish<fn_amorlinc>, F, 0},
      {"AMORDEGRC", KINDS_LIFTED, "AMORDEGRC(cost, date_purchased, first_period, salvage, period, rate, [basis])",
       "French degressive depreciation with a life-based coefficient.", 6, 7, finish<fn_amordegrc>, F, 0},
      {"ACCRINT", KINDS_LIFTED,
       "ACCRINT(issue, first_interest, settlement, rate, par, frequency, [basis], [calc_method])",
       "Accrued interest of a security paying periodic interest.", 6, 8, finish<fn_accrint>, F, 0},
      {"ACCRINTM", KINDS_LIFTED, "ACCRINTM(issue, settlement, rate, [par], [basis])",
       "Accrued interest of a security paying interest at maturity.", 3, 5, finish<fn_accrintm>, F, 0},
      {"COUPDAYBS", KINDS_LIFTED, "COUPDAYBS(settlement, maturity, frequency, [basis])",
       "Days from the start of the coupon period to settlement.", 3, 4, finish<fn_coupdaybs>, F, 0},
      {"COUPDAYS", KINDS_LIFTED, "COUPDAYS(settlement, maturity, frequency, [basis])",
       "Days in the coupon period that contains settlement.", 3, 4, finish<fn_coupdays>, F, 0},
      {"COUPDAYSNC", KINDS_LIFTED, "COUPDAYSNC(settlement, maturity, frequency, [basis])",
       "Days from settlement to the next coupon date.", 3, 4, finish<fn_coupdaysnc>, F, 0},
      {"COUPNCD", KINDS_LIFTED, "COUPNCD(settlement, maturity, frequency, [basis])", "Next coupon date after settlement.",
       3, 4, finish<fn_coupncd>, F, 0},
      {"COUPPCD", KINDS_LIFTED, "COUPPCD(settlement, maturity, frequency, [basis])",
       "Previous coupon date on or before settlement.", 3, 4, finish<fn_couppcd>, F, 0},
      {"COUPNUM", KINDS_LIFTED, "COUPNUM(settlement, maturity, frequency, [basis])",
       "Number of coupons payable between settlement and maturity.", 3, 4, finish<fn_coupnum>, F, 0},
      {"DISC", KINDS_LIFTED, "DISC(settlement, maturity, pr, redemption, [basis])", "Discount rate of a security.", 4,
       5, finish<fn_disc>, F, 0},
      {"PRICEDISC", KINDS_LIFTED, "PRICEDISC(settlement, maturity, discount, redemption, [basis])",
       "Price per 100 face value of a discounted security.", 4, 5, finish<fn_pricedisc>, F, 0},
      {"YIELDDISC", KINDS_LIFTED, "YIELDDISC(settlement, maturity, pr, redemption, [basis])",
       "Annual yield of a discounted security.", 4, 5, finish<fn_yielddisc>, F, 0},
      {"INTRATE", KINDS_LIFTED, "INTRATE(settlement, maturity, investment, redemption, [basis])",
       "Interest rate of a fully invested security.", 4, 5, finish<fn_intrate>, F, 0},
      {"RECEIVED", KINDS_LIFTED, "RECEIVED(settlement, maturity, investment, discount, [basis])",
       "Amount received at maturity for a fully invested security.", 4, 5, finish<fn_received>, F, 0},
      {"TBILLPRICE", KINDS_LIFTED, "TBILLPRICE(settlement, maturity, discount)",
       "Price per 100 face value of a Treasury bill.", 3, 3, finish<fn_tbillprice>, F, 0},
      {"TBILLYIELD", KINDS_LIFTED, "TBILLYIELD(settlement, maturity, pr)", "Yield of a Treasury bill.", 3, 3,
       finish<fn_tbillyield>, F, 0},
      {"TBILLEQ", KINDS_LIFTED, "TBILLEQ(settlement, maturity, discount)", "Bond-equivalent yield of a Treasury bill.",
       3, 3, finish<fn_tbilleq>, F, 0},
      {"PRICEMAT", KINDS_LIFTED, "PRICEMAT(settlement, maturity, issue, rate, yld, [basis])",
       "Price per 100 face value of a security paying interest at maturity.", 5, 6, finish<fn_pricemat>, F, 0},
      {"YIELDMAT", KINDS_LIFTED, "YIELDMAT(settlement, maturity, issue, rate, pr, [basis])",
       "Annual yield of a security paying interest at maturity.", 5, 6, finish<fn_yieldmat>, F, 0},
      {"PRICE", KINDS_LIFTED, "PRICE(settlement, maturity, rate, yld, redemption, frequency, [basis])",
       "Price per 100 face value of a security paying periodic interest.", 6, 7, finish<fn_price>, F, 0},
      {"YIELD", KINDS_LIFTED, "YIELD(settlement, maturity, rate, pr, redemption, frequency, [basis])",
       "Yield of a security paying periodic interest.", 6, 7, finish<fn_yield>, F, 0},
      {"DURATION", KINDS_LIFTED, "DURATION(settlement, maturity, coupon, yld, frequency, [basis])",
       "Macaulay duration of a security with periodic interest.", 5, 6, finish<fn_duration>, F, 0},
      {"MDURATION", KINDS_LIFTED, "MDURATION(settlement, maturity, coupon, yld, frequency, [basis])",
       "Modified duration of a security with periodic interest.", 5, 6, finish<fn_mduration>, F, 0},
      {"ODDFPRICE", KINDS_LIFTED,
       "ODDFPRICE(settlement, maturity, issue, first_coupon, rate, yld, redemption, frequency, [basis])",
       "Price per 100 face value of a security with an odd first period.", 8, 9, finish<fn_oddfprice>, F, 0},
      {"ODDFYIELD", KINDS_LIFTED,
       "ODDFYIELD(settlement, maturity, issue, first_coupon, rate, pr, redemption, frequency, [basis])",
       "Yield of a security with an odd first period.", 8, 9, finish<fn_oddfyield>, F, 0},
      {"ODDLPRICE", KINDS_LIFTED,
       "ODDLPRICE(settlement, maturity, last_interest, rate, yld, redemption, frequency, [basis])",
       "Price per 100 face value of a security with an odd last period.", 7, 8, finish<fn_oddlprice>, F, 0},
      {"ODDLYIELD", KINDS_LIFTED,
       "ODDLYIELD(settlement, maturity, last_interest, rate, pr, redemption, frequency, [basis])",
       "Yield of a security with an odd last period.", 7, 8, finish<fn_oddlyield>, F, 0},
      {"EUROCONVERT", KINDS_LIFTED,
       "EUROCONVERT(number, source, target, [full_precision], [triangulation_precision])",
       "Converts between the euro and the former euro member currencies at the fixed rates.", 3, 5,
       finish<fn_euroconvert>, FunctionCategory::AddIn, 0},
  };
}

}  // namespace quorvel::functions
