// Accuracy against a second spreadsheet implementation: every statistical function on ordinary
// arguments, the expected values computed once by LibreOffice Calc 7.4 (15 significant digits; a
// few marked cases by Gnumeric 1.12) and kept here as numbers. SKEW.P and BINOM.DIST.RANGE were
// computed there as SKEWP and B, its names for the same quantities. Where this system's rule and
// the peers differ, the case says so and expects this system's value.

#include <set>

#include "functions/tests/stat_test_support.hpp"

namespace quorvel::functions::stat_test {
namespace {

// One expected number for one call. A function with an array result needs a row for each cell to
// be checked, so LINEST appears many times with the same arguments and different cells. The rows
// of the table are written as plain brace lists, so the order of the fields here is the order of
// the values there; row and col share a type, and swapping them would still compile.
struct PeerCase {
  // Name as passed to the evaluator and as looked up by the coverage test. The table fills it with
  // string literals, which live as long as the program, so views of it stay valid.
  const char* fn;
  // Arguments in the order a formula gives them; the regression functions take the known y values
  // before the x values. Arrays are given as rows, columns and then the cells row by row: the 7 ×
  // 2 block {1, 4, 2, 3, ...} has 1 to 7 as its first predictor and 4, 3, 7, 1, 6, 2, 9 as its
  // second.
  std::vector<EvalArg> args;
  // Several values can be checked by hand. The sample 2, 4, 4, 4, 5, 5, 7, 9 has mean 5 and
  // squared deviations 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32, as DEVSQ expects; VAR is then 32 / 7 =
  // 4.571..., VAR.P is 32 / 8 = 4 and STDEV.P is 2.
  double expected;
  // Scalar results use row 1 and column 1. FREQUENCY with bins 3 and 5 is read at row 2, the cell
  // that counts the values above 3 and up to 5: three 4s and two 5s give 5. MODE.MULT is read at
  // row 2 for its second mode, 3.
  std::uint64_t row;  // 1-based cell of an array result
  // Differs from 1 only for LINEST and LOGEST. LINEST lists the coefficients from the last
  // predictor to the first and then the constant, so with two predictors column 1 holds 0.0048 for
  // the second one, column 2 holds 1.9837 for the first and column 3 the constant 0.0577. LOGEST
  // has its base in column 1 and its constant factor in column 2.
  std::uint64_t col;
};

// The peer prints 15 significant digits; agreement to 1e-9 relative is asked everywhere.
constexpr double PEER_TOLERANCE = 1e-9;

// Gives both tests below the same table. It is built on the first call instead of at program
// start, so the argument helpers run only once a test asks for them. A new statistical function
// needs at least one row here, or the coverage test fails; older and newer names of one function,
// such as NORMDIST and NORM.DIST, need a row each.
const std::vector<PeerCase>& peer_cases() {
  // For the PERCENTRANK rows that follow this system's rule, take x = 4.5 in the eight values: one
  // value lies below 4 and four lie below 5, so the ends are 1/7 and 4/7, the midpoint is 2.5/7 =
  // 0.35714 and three digits are kept, 0.357. For x = 6 the ends are 4/7 and 6/7, giving 5/7 =
  // 0.71428, cut to 0.7142 at four digits. The exclusive rank of 5 is (4 + 1) / 9 = 0.5555, cut to
  // 0.555, not rounded to 0.556.
  static const std::vector<PeerCase> cases = {
    {"AVERAGE", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 5.0, 1, 1},
    {"AVERAGE", {num(1), num(2.5), arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 4.35, 1, 1},
    {"AVERAGEA", {arr(1, 3, {1, 2, 3}), boolean(true)}, 1.75, 1, 1},
    {"MEDIAN", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 4.5, 1, 1},
    {"MEDIAN", {arr(1, 6, {3, 1, 4, 1, 5, 9})}, 3.5, 1, 1},
    {"MODE", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 4.0, 1, 1},
    {"MODE.SNGL", {arr(1, 5, {1, 2, 2, 3, 3})}, 2.0, 1, 1},
    {"MODE.MULT", {arr(1, 5, {1, 2, 2, 3, 3})}, 3.0, 2, 1},
    {"STDEV", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 2.1380899352994, 1, 1},
    {"STDEV.S", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 2.97609523657138, 1, 1},
    {"STDEV.P", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 2.0, 1, 1},
    {"STDEVP", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 2.78388218141501, 1, 1},
    {"STDEVA", {arr(1, 3, {1, 2, 3}), boolean(true)}, 0.957427107756338, 1, 1},
    {"STDEVPA", {arr(1, 3, {1, 2, 3}), boolean(true)}, 0.82915619758885, 1, 1},
    {"VAR", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 4.57142857142857, 1, 1},
    {"VAR.S", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 8.85714285714286, 1, 1},
    {"VAR.P", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 4.0, 1, 1},
    {"VARP", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 7.75, 1, 1},
    {"VARA", {arr(1, 3, {1, 2, 3}), boolean(true)}, 0.916666666666667, 1, 1},
    {"VARPA", {arr(1, 3, {1, 2, 3}), boolean(false)}, 1.25, 1, 1},
    {"MIN", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(3)}, 2.0, 1, 1},
    {"MINA", {arr(1, 3, {1, 2, 3}), boolean(false)}, 0.0, 1, 1},
    {"MAX", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(3)}, 9.0, 1, 1},
    {"MAXA", {arr(1, 2, {-1, -2}), boolean(true)}, 1.0, 1, 1},
    {"LARGE", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(3)}, 5.0, 1, 1},
    {"SMALL", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(2)}, 4.0, 1, 1},
    {"RANK", {num(4), arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 5.0, 1, 1},
    {"RANK.EQ", {num(5), arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(1)}, 5.0, 1, 1},
    {"RANK.AVG", {num(4), arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 6.0, 1, 1},
    {"PERCENTILE", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(0.3)}, 4.0, 1, 1},
    {"PERCENTILE.INC", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(0.85)}, 6.9, 1, 1},
    {"PERCENTILE.EXC", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(0.3)}, 4.0, 1, 1},
    {"QUARTILE", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(1)}, 4.0, 1, 1},
    {"QUARTILE.INC", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(3)}, 5.5, 1, 1},
    {"QUARTILE.EXC", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(1)}, 4.0, 1, 1},
    // Not from a peer: both peers give 0.5, interpolating from the last of the equal elements
    // below x; here each end of the interpolation counts the elements strictly below it.
    {"PERCENTRANK", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(4.5)}, 0.357, 1, 1},
    {"PERCENTRANK", {arr(1, 4, {1, 3, 6, 10}), num(4.5)}, 0.5, 1, 1},
    {"PERCENTRANK.INC", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(7)}, 0.857, 1, 1},
    // Not from a peer: both peers give 0.7857 (see the case above).
    {"PERCENTRANK.INC", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(6), num(4)}, 0.7142, 1, 1},
    // From Gnumeric; LibreOffice rounds to 0.556 where the digits are truncated.
    {"PERCENTRANK.EXC", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(5)}, 0.555, 1, 1},
    {"COUNT", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(1), num(2)}, 10.0, 1, 1},
    {"COUNTA", {num(1), txt("a"), boolean(true)}, 3.0, 1, 1},
    {"CORREL", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 0.942927835640568, 1, 1},
    {"PEARSON", {arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8})}, 0.999172912755884, 1, 1},
    {"RSQ", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7})}, 0.998346509585077, 1, 1},
    {"SLOPE", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7})}, 1.98571428571429, 1, 1},
    {"INTERCEPT", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7})}, 0.0714285714285712, 1, 1},
    {"STEYX", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7})}, 0.191236577493498, 1, 1},
    {"FORECAST", {num(8), arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7})}, 15.9571428571429, 1, 1},
    {"FORECAST.LINEAR", {num(2.5), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12}), arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 3.21875, 1, 1},
    {"TREND", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), num(9)}, 17.9428571428571, 1, 1},
    {"TREND", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), arr(1, 2, {8, 5})}, 15.9509615384615, 1, 1},
    {"GROWTH", {arr(7, 1, {1.5, 2.7, 4.1, 7.9, 11.8, 20.5, 33.0}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), num(8)}, 56.5524908363923, 1, 1},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7})}, 1.98571428571429, 1, 1},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), boolean(true), boolean(true)}, 0.03614031611621, 2, 1},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), boolean(true), boolean(true)}, 0.191236577493503, 3, 2},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), boolean(true), boolean(true)}, 0.0048076923076924, 1, 1},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), boolean(true), boolean(true)}, 1.98365384615385, 1, 2},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), boolean(true), boolean(true)}, 0.0576923076923084, 1, 3},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), boolean(true), boolean(true)}, 0.201976488662385, 2, 3},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), boolean(true), boolean(true)}, 0.998355825373923, 3, 1},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), boolean(true), boolean(true)}, 1214.41580418524, 4, 1},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 2, {1, 4, 2, 3, 3, 7, 4, 1, 5, 6, 6, 2, 7, 9}), boolean(true), boolean(true)}, 0.181826923076922, 5, 2},
    {"LINEST", {arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), boolean(false), boolean(true)}, 0.0150396301879559, 2, 1},
    {"LOGEST", {arr(7, 1, {1.5, 2.7, 4.1, 7.9, 11.8, 20.5, 33.0}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7})}, 1.67152305441348, 1, 1},
    {"LOGEST", {arr(7, 1, {1.5, 2.7, 4.1, 7.9, 11.8, 20.5, 33.0}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), boolean(true), boolean(true)}, 0.928010244202307, 1, 2},
    {"LOGEST", {arr(7, 1, {1.5, 2.7, 4.1, 7.9, 11.8, 20.5, 33.0}), arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), boolean(true), boolean(true)}, 0.998000647935677, 3, 1},
    {"COVARIANCE.P", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 5.25, 1, 1},
    {"COVARIANCE.S", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 6.0, 1, 1},
    {"COVAR", {arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8})}, 7.94285714285714, 1, 1},
    {"DEVSQ", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 32.0, 1, 1},
    {"AVEDEV", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 1.5, 1, 1},
    {"GEOMEAN", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 4.60321559604674, 1, 1},
    {"HARMEAN", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9})}, 4.20175072947061, 1, 1},
    {"TRIMMEAN", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12}), num(0.25)}, 6.16666666666667, 1, 1},
    {"KURT", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 0.163163371488032, 1, 1},
    {"SKEW", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 0.867124522622254, 1, 1},
    {"SKEW.P", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 0.695246330426226, 1, 1},
    {"STANDARDIZE", {num(3), num(2), num(1.5)}, 0.666666666666667, 1, 1},
    {"FREQUENCY", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(2, 1, {3, 5})}, 5.0, 2, 1},
    {"PROB", {arr(4, 1, {1, 2, 3, 4}), arr(4, 1, {0.1, 0.2, 0.3, 0.4}), num(2), num(3)}, 0.5, 1, 1},
    {"PROB", {arr(4, 1, {1, 2, 3, 4}), arr(4, 1, {0.1, 0.2, 0.3, 0.4}), num(3)}, 0.3, 1, 1},
    {"NORM.DIST", {num(1.5), num(1), num(2), boolean(true)}, 0.598706325682924, 1, 1},
    {"NORM.DIST", {num(1.5), num(1), num(2), boolean(false)}, 0.193334058401425, 1, 1},
    {"NORMDIST", {num(-0.3), num(0.5), num(1.5), boolean(true)}, 0.296901428603851, 1, 1},
    {"NORM.INV", {num(0.3), num(1), num(2)}, -0.0488010254160813, 1, 1},
    {"NORMINV", {num(0.999), num(10), num(3)}, 19.2706969185034, 1, 1},
    {"NORM.S.DIST", {num(1.2), boolean(true)}, 0.884930329778292, 1, 1},
    {"NORM.S.DIST", {num(-8), boolean(true)}, 6.22096057427182e-16, 1, 1},
    {"NORM.S.DIST", {num(0.3), boolean(true)}, 0.617911422188953, 1, 1},
    {"NORM.S.DIST", {num(0.5), boolean(false)}, 0.3520653267643, 1, 1},
    {"NORMSDIST", {num(-0.7)}, 0.241963652223073, 1, 1},
    {"NORM.S.INV", {num(0.9)}, 1.2815515655446, 1, 1},
    {"NORMSINV", {num(0.01)}, -2.32634787404084, 1, 1},
    {"NORM.S.INV", {num(1e-10)}, -6.36134090240406, 1, 1},
    {"T.DIST", {num(1.3), num(7), boolean(true)}, 0.882616082303811, 1, 1},
    {"T.DIST", {num(1.3), num(7), boolean(false)}, 0.162092955089521, 1, 1},
    {"T.DIST", {num(-20), num(3), boolean(true)}, 0.000136601625123656, 1, 1},
    {"T.DIST.2T", {num(1.3), num(7)}, 0.234767835392378, 1, 1},
    {"T.DIST.RT", {num(1.3), num(7)}, 0.117383917696189, 1, 1},
    {"TDIST", {num(1.3), num(7), num(1)}, 0.117383917696189, 1, 1},
    {"TDIST", {num(2.2), num(30), num(2)}, 0.0356484399968357, 1, 1},
    {"T.INV", {num(0.3), num(7)}, -0.549109657947284, 1, 1},
    {"T.INV", {num(0.995), num(3)}, 5.84090930973337, 1, 1},
    {"T.INV.2T", {num(0.05), num(12)}, 2.17881282966723, 1, 1},
    {"TINV", {num(0.1), num(4)}, 2.13184678632665, 1, 1},
    {"T.TEST", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12}), num(2), num(1)}, 0.00934815333719503, 1, 1},
    {"T.TEST", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12}), num(1), num(2)}, 0.13316489556601, 1, 1},
    {"TTEST", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12}), num(2), num(3)}, 0.268259835449143, 1, 1},
    {"CHISQ.DIST", {num(3.5), num(4), boolean(true)}, 0.522121655511276, 1, 1},
    {"CHISQ.DIST", {num(3.5), num(4), boolean(false)}, 0.15205220051914, 1, 1},
    {"CHISQ.DIST.RT", {num(3.5), num(4)}, 0.477878344488724, 1, 1},
    {"CHIDIST", {num(100), num(3)}, 1.5541594313896e-21, 1, 1},
    {"CHISQ.INV", {num(0.4), num(6)}, 4.57015380800676, 1, 1},
    {"CHISQ.INV.RT", {num(0.05), num(10)}, 18.3070380532752, 1, 1},
    {"CHIINV", {num(0.3), num(2)}, 2.40794560865187, 1, 1},
    {"CHISQ.TEST", {arr(2, 3, {58, 35, 12, 11, 25, 30}), arr(2, 3, {45.4, 33.5, 26.1, 23.6, 26.5, 15.9})}, 2.3858030524662e-07, 1, 1},
    {"CHITEST", {arr(1, 4, {10, 20, 30, 40}), arr(1, 4, {12, 18, 33, 37})}, 0.783951864474223, 1, 1},
    {"F.DIST", {num(1.5), num(3), num(8), boolean(true)}, 0.71311104, 1, 1},
    {"F.DIST", {num(1.5), num(3), num(8), boolean(false)}, 0.2378170368, 1, 1},
    {"F.DIST.RT", {num(1.5), num(3), num(8)}, 0.28688896, 1, 1},
    {"FDIST", {num(2.5), num(5), num(10)}, 0.10200227664427, 1, 1},
    {"F.INV", {num(0.4), num(3), num(8)}, 0.65878063737144, 1, 1},
    {"F.INV.RT", {num(0.05), num(4), num(12)}, 3.25916672690125, 1, 1},
    {"FINV", {num(0.1), num(2), num(5)}, 3.77971607877395, 1, 1},
    {"F.TEST", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12})}, 0.402522664053635, 1, 1},
    {"FTEST", {arr(7, 1, {1, 2, 3, 4, 5, 6, 7}), arr(7, 1, {2.1, 3.9, 6.2, 7.8, 10.1, 12.2, 13.8})}, 0.118992522704507, 1, 1},
    {"BINOM.DIST", {num(4), num(12), num(0.3), boolean(true)}, 0.72365546953, 1, 1},
    {"BINOM.DIST", {num(4), num(12), num(0.3), boolean(false)}, 0.231139696095, 1, 1},
    {"BINOMDIST", {num(3), num(8), num(0.6), boolean(false)}, 0.12386304, 1, 1},
    {"BINOM.DIST", {num(9900), num(20000), num(0.5), boolean(true)}, 0.0796917179923122, 1, 1},
    {"BINOM.DIST.RANGE", {num(20), num(0.4), num(5), num(9)}, 0.704385250122227, 1, 1},
    {"BINOM.INV", {num(20), num(0.4), num(0.6)}, 9.0, 1, 1},
    {"CRITBINOM", {num(15), num(0.3), num(0.9)}, 7.0, 1, 1},
    {"POISSON.DIST", {num(4), num(3.2), boolean(true)}, 0.780612511067304, 1, 1},
    {"POISSON.DIST", {num(4), num(3.2), boolean(false)}, 0.178092786661747, 1, 1},
    {"POISSON", {num(2), num(1.5), boolean(false)}, 0.251021430166984, 1, 1},
    {"POISSON.DIST", {num(1500), num(1500), boolean(true)}, 0.506866511984211, 1, 1},
    {"EXPON.DIST", {num(0.8), num(1.7), boolean(true)}, 0.743339223046444, 1, 1},
    {"EXPONDIST", {num(0.8), num(1.7), boolean(false)}, 0.436323320821045, 1, 1},
    {"GAMMA", {num(4.3)}, 8.85534336045403, 1, 1},
    {"GAMMA", {num(-1.5)}, 2.36327180120735, 1, 1},
    {"GAMMA", {num(0.2)}, 4.59084371199881, 1, 1},
    {"GAMMA.DIST", {num(2.5), num(3), num(1.5), boolean(true)}, 0.234004499603221, 1, 1},
    {"GAMMA.DIST", {num(2.5), num(3), num(1.5), boolean(false)}, 0.174884817442187, 1, 1},
    {"GAMMADIST", {num(7), num(2), num(1), boolean(true)}, 0.992704944275564, 1, 1},
    {"GAMMA.INV", {num(0.6), num(3), num(1.5)}, 4.65806789589503, 1, 1},
    {"GAMMAINV", {num(0.1), num(0.5), num(2)}, 0.0157907740934312, 1, 1},
    {"GAMMALN", {num(10.5)}, 13.9406252194038, 1, 1},
    {"GAMMALN", {num(30)}, 71.257038967168, 1, 1},
    {"GAMMALN.PRECISE", {num(0.3)}, 1.09579799481807, 1, 1},
    {"BETA.DIST", {num(0.4), num(2), num(3), boolean(true)}, 0.5248, 1, 1},
    {"BETA.DIST", {num(2.5), num(2), num(3), boolean(false), num(1), num(4)}, 0.5, 1, 1},
    {"BETADIST", {num(0.4), num(2), num(3)}, 0.5248, 1, 1},
    {"BETADIST", {num(2), num(1.5), num(2.5), num(1), num(3)}, 0.712206590789194, 1, 1},
    {"BETA.INV", {num(0.3), num(2), num(3)}, 0.272383942075105, 1, 1},
    {"BETAINV", {num(0.7), num(2), num(3), num(1), num(5)}, 3.03361901949034, 1, 1},
    {"LOGNORM.DIST", {num(2), num(0.5), num(1.2), boolean(true)}, 0.563935965811867, 1, 1},
    {"LOGNORM.DIST", {num(2), num(0.5), num(1.2), boolean(false)}, 0.164086642141886, 1, 1},
    {"LOGNORMDIST", {num(2), num(0.5), num(1.2)}, 0.563935965811867, 1, 1},
    {"LOGNORM.INV", {num(0.4), num(0.5), num(1.2)}, 1.21650680389817, 1, 1},
    {"LOGINV", {num(0.9), num(1), num(0.5)}, 5.15917035562259, 1, 1},
    {"WEIBULL.DIST", {num(1.5), num(2), num(3), boolean(true)}, 0.221199216928595, 1, 1},
    {"WEIBULL.DIST", {num(1.5), num(2), num(3), boolean(false)}, 0.259600261023802, 1, 1},
    {"WEIBULL", {num(2), num(0.7), num(1.5), boolean(false)}, 0.125992737408668, 1, 1},
    {"HYPGEOM.DIST", {num(2), num(6), num(8), num(20), boolean(true)}, 0.544891640866873, 1, 1},
    {"HYPGEOM.DIST", {num(2), num(6), num(8), num(20), boolean(false)}, 0.357585139318886, 1, 1},
    {"HYPGEOMDIST", {num(1), num(4), num(8), num(20)}, 0.363261093911249, 1, 1},
    {"NEGBINOM.DIST", {num(3), num(5), num(0.4), boolean(false)}, 0.0774144, 1, 1},
    {"NEGBINOM.DIST", {num(3), num(5), num(0.4), boolean(true)}, 0.1736704, 1, 1},
    {"NEGBINOMDIST", {num(3), num(5), num(0.4)}, 0.0774144, 1, 1},
    {"CONFIDENCE", {num(0.05), num(2.5), num(50)}, 0.692951912174839, 1, 1},
    {"CONFIDENCE.NORM", {num(0.1), num(1), num(20)}, 0.367800452290057, 1, 1},
    {"CONFIDENCE.T", {num(0.05), num(1), num(10)}, 0.715356905970665, 1, 1},
    {"Z.TEST", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(4)}, 0.0929383661829379, 1, 1},
    {"Z.TEST", {arr(8, 1, {2, 4, 4, 4, 5, 5, 7, 9}), num(4), num(2)}, 0.0786496035251426, 1, 1},
    {"ZTEST", {arr(8, 1, {3, 5, 4, 6, 8, 5, 9, 12}), num(7)}, 0.682674566230603, 1, 1},
    {"FISHER", {num(0.4)}, 0.423648930193602, 1, 1},
    {"FISHERINV", {num(0.6)}, 0.537049566998035, 1, 1},
    {"PHI", {num(0.75)}, 0.301137432154804, 1, 1},
    {"GAUSS", {num(1.3)}, 0.40319951541439, 1, 1},
    {"GAUSS", {num(0.3)}, 0.117911422188953, 1, 1},
    // From Gnumeric.
    {"COUNTBLANK", {ref(empty_block(3, 1))}, 3.0, 1, 1},
  };
  // A reference is enough because the table is static and outlives the call; returning by value
  // would copy the argument lists of every row for each test.
  return cases;
}

TEST(StatPeer, AgreesWithThePeerOnEveryFunction) {
  for (const PeerCase& c : peer_cases()) {
    // The table counts cells from 1 and cell_of from 0. The fields are unsigned, so a row or
    // column of 0 in the table would wrap to a huge index instead of becoming -1. Scalar functions
    // are read at cell 0, 0 too, so they need no branch of their own.
    const Value got = cell_of(call(c.fn, c.args), c.row - 1, c.col - 1);
    // The tolerance has to be wider than the printed digits: the same standard error of y stands
    // in the table as 0.191236577493498 for STEYX and 0.191236577493503 for LINEST. A mismatch
    // does not stop the loop, so one run reports all failing rows, and the message carries the
    // name and cell because the macro text is the same for each row.
    EXPECT_TRUE(matches(got, approx(c.expected, PEER_TOLERANCE))) << c.fn << " cell " << c.row << "," << c.col;
  }
}

// Guards against a function that is registered but never compared. It looks in one direction only:
// each registered name must occur among the cases. It checks names, not cells or argument forms,
// so a single row satisfies it even for a function with a large array result.
TEST(StatPeer, CoversEveryRowOfTheTable) {
  // Views compare by their text, not by the address of the literal, so repeated names collapse
  // into one entry. They point into the static table's literals and stay valid for the whole test.
  std::set<std::string_view> covered;
  for (const PeerCase& c : peer_cases()) covered.insert(c.fn);
  // The list comes from the function table itself, so a newly registered name is checked here
  // without any change to this loop.
  for (const FunctionSpec& def : statistics_functions()) {
    // In a set the count is 0 or 1, so 1 simply means present, however many rows the function has.
    // The check is not fatal, and one run therefore names all functions that lack a case.
    EXPECT_EQ(covered.count(def.name), 1u) << def.name;
  }
}

}  // namespace
}  // namespace quorvel::functions::stat_test
