// Numbers in base 2, 8 and 16, the bit functions and CONVERT, as formulas would call them.

#include <gtest/gtest.h>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using testing::run;

// Ten digits is the full width in each base, and the first of the ten carries the sign.
TEST(EngineeringBases, ReadingBasedNumbers) {
  // 1000000000 is 512 as plain binary, and with the sign digit set 1024 is taken off, giving -512.
  // Nine digits never reach the sign, so 111111111 stays 511. The length limit counts leading
  // zeros: eleven digits fail even when the value is 1. Blank text and an empty cell read as 0,
  // but a written plus or minus sign is no digit.
  run("BIN2DEC", {
                     {"ten digits are two's complement", {"\"1111111111\""}, "-1"},
                     {"lowest binary", {"\"1000000000\""}, "-512"},
                     {"nine digits stay positive", {"\"111111111\""}, "511"},
                     {"a number reads as its digits", {"1010"}, "10"},
                     {"negative number", {"-1"}, "#NUM!"},
                     {"fraction", {"1.5"}, "#NUM!"},
                     {"logical", {"TRUE"}, "#VALUE!"},
                     {"empty text", {"\"\""}, "0"},
                     {"spaces only", {"\"   \""}, "0"},
                     {"empty cell", {"@"}, "0"},
                     {"trimmed", {"\" 101 \""}, "5"},
                     {"plus sign", {"\"+101\""}, "#NUM!"},
                     {"minus sign", {"\"-1\""}, "#NUM!"},
                     {"eleven digits", {"\"00000000001\""}, "#NUM!"},
                     {"non-binary digit", {"\"102\""}, "#NUM!"},
                     {"error passes", {"#DIV/0!"}, "#DIV/0!"},
                 });
  // Ten hex digits are 40 bits, so 8000000000 is 2^39 - 2^40 = -549755813888.
  run("HEX2DEC", {
                     {"all ones", {"\"FFFFFFFFFF\""}, "-1"},
                     {"lowest", {"\"8000000000\""}, "-549755813888"},
                     {"lower case", {"\"ff\""}, "255"},
                     {"g is no digit", {"\"1G\""}, "#NUM!"},
                 });
  // Ten octal digits are 30 bits, so ten sevens are 2^30 - 1 - 2^30 = -1.
  run("OCT2DEC", {{"all sevens", {"\"7777777777\""}, "-1"}, {"eight is no digit", {"\"8\""}, "#NUM!"}});
  // Padding applies to results of zero or more. A negative one keeps its ten digits, even with 2
  // places asked for.
  run("BIN2HEX", {
                     {"empty text", {"\"\""}, "\"0\""},
                     {"empty cell padded", {"@", "3"}, "\"000\""},
                     {"negative stays ten digits", {"\"1111111111\"", "2"}, "\"FFFFFFFFFF\""},
                 });
  // Hex 200 is 512, one above the largest binary result of 511, while FFFFFFFE00 is -512 and just
  // fits.
  run("HEX2BIN", {
                     {"beyond binary range", {"\"200\""}, "#NUM!"},
                     {"lowest binary", {"\"FFFFFFFE00\""}, "\"1000000000\""},
                     {"places text", {"\"1\"", "\"x\""}, "#VALUE!"},
                 });
  // The value passes through as a signed number, so the sign spreads from 30 bits to 40 and -1
  // gives ten Fs.
  run("OCT2HEX", {{"negative", {"\"7777777777\""}, "\"FFFFFFFFFF\""}});
  // FFDFFFFFFF is -(2^29 + 1), one below the lowest ten-digit octal value of -2^29.
  run("HEX2OCT", {{"beyond octal", {"\"FFDFFFFFFF\""}, "#NUM!"}, {"plain", {"\"1F\""}, "\"37\""}});
  // Octal 17 is 15, or 1111 in binary, padded with zeros to six digits.
  run("OCT2BIN", {{"plain", {"\"17\"", "6"}, "\"001111\""}});
}

// Input is truncated toward zero first, then checked against the range that ten digits can hold.
TEST(EngineeringBases, WritingBasedNumbers) {
  // The order of checks decides which error wins. 1E16 fails a magnitude test before places is
  // read, so it gives #NUM!, but 1000 passes that test and the bad places text gives #VALUE!
  // before the -512 to 511 range is looked at. Places is truncated too: 3.9 becomes 3, just enough
  // for 101. An empty cell means 0 places, which is too few, whereas a left-out argument means no
  // padding.
  run("DEC2BIN", {
                     {"minus one", {"-1"}, "\"1111111111\""},
                     {"places ignored when negative", {"-1", "0"}, "\"1111111111\""},
                     {"largest", {"511"}, "\"111111111\""},
                     {"too large", {"512"}, "#NUM!"},
                     {"too small", {"-513"}, "#NUM!"},
                     {"padded", {"5", "8"}, "\"00000101\""},
                     {"places too few", {"5", "2"}, "#NUM!"},
                     {"places above ten", {"5", "11"}, "#NUM!"},
                     {"places truncated", {"5", "3.9"}, "\"101\""},
                     {"places from an empty cell is 0", {"5", "@"}, "#NUM!"},
                     {"places left out", {"5", "_"}, "\"101\""},
                     {"fraction truncated", {"5.9"}, "\"101\""},
                     {"small negative truncates to 0", {"-0.5"}, "\"0\""},
                     {"number text", {"\"12\""}, "\"1100\""},
                     {"other text", {"\"twelve\""}, "#VALUE!"},
                     {"logical", {"TRUE"}, "#VALUE!"},
                     {"places read before the range test", {"1000", "\"x\""}, "#VALUE!"},
                     {"magnitude test before places", {"1E16", "\"x\""}, "#NUM!"},
                 });
  run("DEC2OCT", {{"minus one", {"-1"}, "\"7777777777\""}, {"eight", {"8"}, "\"10\""}});
  // The top value is 2^39 - 1; one more would need the sign digit.
  run("DEC2HEX", {
                     {"minus one", {"-1"}, "\"FFFFFFFFFF\""},
                     {"upper case", {"255"}, "\"FF\""},
                     {"largest", {"549755813887"}, "\"7FFFFFFFFF\""},
                     {"too large", {"549755813888"}, "#NUM!"},
                 });
}

// Operands must be whole numbers from 0 to 2^48 - 1. The first is fully checked before the second
// is read, so -1 beside bad text gives #NUM!.
TEST(EngineeringBases, Bits) {
  // 12 is 1100 and 10 is 1010, so they share only the bit worth 8.
  run("BITAND", {
                    {"and", {"12", "10"}, "8"},
                    {"negative", {"-1", "1"}, "#NUM!"},
                    {"fraction", {"1.5", "1"}, "#NUM!"},
                    {"2^48", {"281474976710656", "1"}, "#NUM!"},
                    {"first operand checked first", {"-1", "\"x\""}, "#NUM!"},
                    {"largest", {"281474976710655", "1"}, "1"},
                });
  // 1100 or 1010 is 1110, which is 14.
  run("BITOR", {{"or", {"12", "10"}, "14"}});
  // 1100 xor 1010 is 0110, which is 6.
  run("BITXOR", {{"xor", {"12", "10"}, "6"}});
  // The result must stay below 2^48, so 1 may move 47 places but not 48. The shift count may go up
  // to 53 and is truncated: 2.9 becomes 2 and 5 x 4 = 20. Zero shifted by 53 is still 0, so a
  // large shift alone is no error.
  run("BITLSHIFT", {
                       {"to the top bit", {"1", "47"}, "140737488355328"},
                       {"reaching 2^48", {"1", "48"}, "#NUM!"},
                       {"large value by a large shift", {"3", "53"}, "#NUM!"},
                       {"zero shifted far", {"0", "53"}, "0"},
                       {"negative shifts right", {"4", "-1"}, "2"},
                       {"fraction dropped", {"5", "2.9"}, "20"},
                       {"beyond 53", {"1", "54"}, "#NUM!"},
                   });
  // A negative count goes left and meets the same 2^48 ceiling as BITLSHIFT.
  run("BITRSHIFT", {
                       {"by 53", {"5", "53"}, "0"},
                       {"by 54", {"5", "54"}, "#NUM!"},
                       {"negative shifts left", {"1", "-47"}, "140737488355328"},
                       {"negative past the limit", {"1", "-48"}, "#NUM!"},
                   });
}

// A unit is looked up by its exact, case-sensitive name before a prefix is split off, and both
// units must measure the same kind of quantity.
TEST(EngineeringConvert, Units) {
  // "d" is the day itself, not a prefix, and "dam" is da + m = 10 m, so the longer prefix has to
  // be tried before d. A prefix is raised along with its unit: 1 cm3 is 0.01^3 m3, or 0.001 l.
  // Binary prefixes work on bits and bytes but not on the metre: kibyte is 1024 x 8 = 8192 bits
  // and kbyte 1000 x 8 = 8000. An unknown unit gives #N/A, a bad number #VALUE! and a result too
  // large #NUM!.
  run("CONVERT", {
                     {"inch to cm", {"1", "\"in\"", "\"cm\""}, "2.54"},
                     {"foot to metre", {"1", "\"ft\"", "\"m\""}, "0.3048"},
                     {"mile to km", {"1", "\"mi\"", "\"km\""}, "1.609344"},
                     {"kibibyte", {"1", "\"kibyte\"", "\"bit\""}, "8192"},
                     {"kilobyte", {"1", "\"kbyte\"", "\"bit\""}, "8000"},
                     {"mebibit", {"1", "\"Mibit\"", "\"bit\""}, "1048576"},
                     {"km^2", {"1", "\"km^2\"", "\"m2\""}, "1000000"},
                     {"km2", {"1", "\"km2\"", "\"m2\""}, "1000000"},
                     {"distance against area", {"1", "\"km\"", "\"m2\""}, "#N/A"},
                     {"parsec", {"1", "\"pc\"", "\"m\""}, "3.08567758149137E+16"},
                     {"no prefix on foot", {"1", "\"kft\"", "\"m\""}, "#N/A"},
                     {"M alone", {"1", "\"M\"", "\"m\""}, "#N/A"},
                     {"case-sensitive", {"1", "\"FT\"", "\"m\""}, "#N/A"},
                     {"not trimmed", {"1", "\" m\"", "\"m\""}, "#N/A"},
                     {"no binary prefix on metre", {"1", "\"kim\"", "\"m\""}, "#N/A"},
                     {"deka before deci", {"1", "\"dam\"", "\"m\""}, "10"},
                     {"cubic centimetre", {"1", "\"cm3\"", "\"l\""}, "0.001"},
                     {"day is exact before prefixes", {"1", "\"d\"", "\"hr\""}, "24"},
                     {"metre to second", {"1", "\"m\"", "\"sec\""}, "#N/A"},
                     {"number text", {"\"2\"", "\"m\"", "\"cm\""}, "200"},
                     {"bad number", {"\"x\"", "\"F\"", "\"K\""}, "#VALUE!"},
                     {"unit as a number", {"1", "1", "\"m\""}, "#N/A"},
                     {"error in the unit", {"1", "#REF!", "\"m\""}, "#REF!"},
                     {"overflow", {"1E308", "\"ly3\"", "\"m3\""}, "#NUM!"},
                 });
}

// These scales differ in their zero point as well as their step, so a single factor is not enough.
TEST(EngineeringConvert, Temperatures) {
  // 100 C becomes 100 x 9/5 + 32 = 212 F. A prefix scales the number before the offset is applied:
  // 1 kK is 1000 K, less 273.15 gives 726.85 C. "cel" and "C" name the same unit, so 5 comes back
  // unchanged.
  run("CONVERT", {
                     {"boiling", {"100", "\"C\"", "\"F\""}, "212"},
                     {"minus forty", {"-40", "\"C\"", "\"F\""}, "-40"},
                     {"body", {"37", "\"C\"", "\"F\""}, "98.6"},
                     {"freezing", {"32", "\"F\"", "\"C\""}, "0"},
                     {"to kelvin", {"0", "\"C\"", "\"K\""}, "273.15"},
                     {"reaumur", {"100", "\"C\"", "\"Reau\""}, "80"},
                     {"millikelvin", {"1", "\"mK\"", "\"K\""}, "0.001"},
                     {"kilokelvin", {"1", "\"kK\"", "\"C\""}, "726.85"},
                     {"same row", {"5", "\"cel\"", "\"C\""}, "5"},
                     {"rankine", {"0", "\"Rank\"", "\"K\""}, "0"},
                 });
}

}  // namespace
}  // namespace quorvel::functions
