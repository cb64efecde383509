// Information and logical functions, and the registered forms of the conditional functions.

#include <gtest/gtest.h>

#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Checks the functions that inspect, combine or select values, giving each one ready-made
// arguments under its registered name. Because the arguments are already values, an error in a
// branch that is not taken is plain data, and the rows show when it must be ignored and when it
// must win. Many cases differ only in where a value comes from: a literal, a cell, a range, an
// array or an omitted argument. The later tests repeat the selection functions with arrays, where
// each element makes its own choice.
TEST(MathInfo, IsFunctionsAndTypes) {
  // ISEVEN and ISODD work on numbers, unlike the other IS functions: they convert "4", refuse TRUE
  // with #VALUE!, pass #N/A on and cut 2.9 to 2. ISNUMBER("1") converts nothing and is FALSE, and
  // N("7") is 0 for the same reason. A cell holding "" is not blank. TYPE looks through a 1x1
  // range to its cell, but reports 64 for the 1x1 array {1}.
  run_cases({
      {"ISBLANK(A1) with A1 empty", "ISBLANK", {blank_cell()}, B(true)},
      {"ISBLANK(A1) with A1 holding \"\"", "ISBLANK", {ref(txt(""))}, B(false)},
      {"ISNONTEXT(A1) with A1 empty", "ISNONTEXT", {blank_cell()}, B(true)},
      {"ISNONTEXT(\"a\")", "ISNONTEXT", {s("a")}, B(false)},
      {"ISERR(NA())", "ISERR", {e(NA)}, B(false)},
      {"ISERR(1/0)", "ISERR", {e(DIV0)}, B(true)},
      {"ISERROR(NA())", "ISERROR", {e(NA)}, B(true)},
      {"ISNA(NA())", "ISNA", {e(NA)}, B(true)},
      {"ISNA(1/0)", "ISNA", {e(DIV0)}, B(false)},
      {"ISNUMBER(\"1\")", "ISNUMBER", {s("1")}, B(false)},
      {"ISNUMBER(1)", "ISNUMBER", {n(1)}, B(true)},
      {"ISTEXT(\"\")", "ISTEXT", {s("")}, B(true)},
      {"ISLOGICAL(FALSE)", "ISLOGICAL", {b(false)}, B(true)},
      {"ISLOGICAL(0)", "ISLOGICAL", {n(0)}, B(false)},
      {"ISEVEN(-3)", "ISEVEN", {n(-3)}, B(false)},
      {"ISODD(-3)", "ISODD", {n(-3)}, B(true)},
      {"ISEVEN(2.9)", "ISEVEN", {n(2.9)}, B(true)},
      {"ISEVEN(A1) with A1 empty", "ISEVEN", {blank_cell()}, B(true)},
      {"ISEVEN(\"4\")", "ISEVEN", {s("4")}, B(true)},
      {"ISEVEN(\"x\")", "ISEVEN", {s("x")}, E(VALUE)},
      {"ISEVEN(TRUE)", "ISEVEN", {b(true)}, E(VALUE)},
      {"ISEVEN(1E16)", "ISEVEN", {n(1e16)}, E(NUM)},
      {"ISODD(2^53)", "ISODD", {n(9007199254740992.0)}, B(false)},
      {"ISODD(#N/A)", "ISODD", {e(NA)}, E(NA)},
      {"TYPE(A1) with A1 empty", "TYPE", {range(1, 1, {empty()})}, EXACT(1)},
      {"TYPE(A1) with A1 text", "TYPE", {range(1, 1, {txt("a")})}, EXACT(2)},
      {"TYPE(A1:B2)", "TYPE", {range(2, 2, {num(1), num(2), num(3), num(4)})}, EXACT(64)},
      {"TYPE({1})", "TYPE", {array(1, 1, {num(1)})}, EXACT(64)},
      {"TYPE(1/0)", "TYPE", {e(DIV0)}, EXACT(16)},
      {"TYPE(TRUE)", "TYPE", {b(true)}, EXACT(4)},
      {"TYPE(omitted)", "TYPE", {omitted()}, EXACT(1)},
      {"ERROR.TYPE(#SPILL!)", "ERROR.TYPE", {e(ErrorKind::Spill)}, EXACT(9)},
      {"ERROR.TYPE(#CALC!)", "ERROR.TYPE", {e(ErrorKind::Calc)}, EXACT(14)},
      {"ERROR.TYPE(#CIRC!)", "ERROR.TYPE", {e(ErrorKind::Circ)}, EXACT(15)},
      {"ERROR.TYPE(#NULL!)", "ERROR.TYPE", {e(ErrorKind::Null)}, EXACT(1)},
      {"ERROR.TYPE(1)", "ERROR.TYPE", {n(1)}, E(NA)},
      {"NA()", "NA", {}, E(NA)},
      {"N(\"7\")", "N", {s("7")}, EXACT(0)},
      {"N(TRUE)", "N", {b(true)}, EXACT(1)},
      {"N(A1:A3) reads the first cell", "N", {column({num(4), num(5), num(6)})}, EXACT(4)},
      {"N(#N/A)", "N", {e(NA)}, E(NA)},
  });
  // IS functions over a range give one result per cell.
  expect_array(call("ISBLANK", {column({empty(), num(1), txt("")})}), 3, 1, {B(true), B(false), B(false)},
               "ISBLANK(A1:A3)");
}

// The INFO key is compared without regard to case, so "SYSTEM" and "Recalc" are found, but it is
// not trimmed, so " system" is #VALUE!. The answers are fixed texts or numbers that do not depend
// on the machine running the test. The web functions are expected to give #VALUE! and the cube
// functions #N/A, whatever text they receive here.
TEST(MathInfo, InfoAndWebAndCube) {
  // HYPERLINK returns its second argument when there is one. A reference to an empty cell counts
  // as given and shows 0, while an omitted name falls back to the link text. ENCODEURL works on
  // UTF-8 bytes, so one accented letter becomes the two escapes %C3%A9, and a space becomes %20,
  // not a plus sign.
  run_cases({
      {"INFO(\"SYSTEM\")", "INFO", {s("SYSTEM")}, T("pcdos")},
      {"INFO(\" system\")", "INFO", {s(" system")}, E(VALUE)},
      {"INFO(\"numfile\")", "INFO", {s("numfile")}, EXACT(1)},
      {"INFO(\"directory\")", "INFO", {s("directory")}, T("/")},
      {"INFO(\"origin\")", "INFO", {s("origin")}, T("$A:$A$1")},
      {"INFO(\"osversion\")", "INFO", {s("osversion")}, T("Quorvel")},
      {"INFO(\"Recalc\")", "INFO", {s("Recalc")}, T("Automatic")},
      {"INFO(\"release\")", "INFO", {s("release")}, T("16.0")},
      {"INFO(#N/A)", "INFO", {e(NA)}, E(NA)},
      {"HYPERLINK(\"x\", 5)", "HYPERLINK", {s("x"), n(5)}, EXACT(5)},
      {"HYPERLINK(\"x\")", "HYPERLINK", {s("x")}, T("x")},
      {"HYPERLINK(\"x\", A1) with A1 empty", "HYPERLINK", {s("x"), blank_cell()}, EXACT(0)},
      {"HYPERLINK(\"x\", ) omitted name", "HYPERLINK", {s("x"), omitted()}, T("x")},
      {"HYPERLINK(#N/A)", "HYPERLINK", {e(NA)}, E(NA)},
      {"ENCODEURL(\"a b/c\")", "ENCODEURL", {s("a b/c")}, T("a%20b%2Fc")},
      {"ENCODEURL keeps - . _ ~", "ENCODEURL", {s("Az09-._~")}, T("Az09-._~")},
      {"ENCODEURL(\"é\")", "ENCODEURL", {s("\u00e9")}, T("%C3%A9")},
      {"ENCODEURL(12.5)", "ENCODEURL", {n(12.5)}, T("12.5")},
      {"WEBSERVICE(\"x\")", "WEBSERVICE", {s("x")}, E(VALUE)},
      {"FILTERXML(\"x\", \"y\")", "FILTERXML", {s("x"), s("y")}, E(VALUE)},
      {"CUBEVALUE(\"x\")", "CUBEVALUE", {s("x")}, E(NA)},
      {"CUBEMEMBER(\"x\", \"y\")", "CUBEMEMBER", {s("x"), s("y")}, E(NA)},
      {"CUBESETCOUNT(\"x\")", "CUBESETCOUNT", {s("x")}, E(NA)},
  });
}

// A text inside a range or a referenced cell is skipped, whereas a text passed directly must read
// as TRUE or FALSE. So TRUE beside a text cell is TRUE, but "yes" is #VALUE!. If skipping leaves
// nothing to judge, as in the range of two texts, the result is also #VALUE!.
TEST(MathInfo, LogicalFunctions) {
  // OR does not stop at the first TRUE: the range holding TRUE and #N/A still gives #N/A. XOR is
  // TRUE for an odd number of TRUE values, so three give TRUE and two give FALSE.
  run_cases({
      {"AND over a range of texts", "AND", {column({txt("a"), txt("b")})}, E(VALUE)},
      {"AND(A1:A2) with TRUE and a text", "AND", {column({boolean(true), txt("x")})}, B(true)},
      {"AND(\"true\", 1)", "AND", {s("true"), n(1)}, B(true)},
      {"AND(\"yes\")", "AND", {s("yes")}, E(VALUE)},
      {"AND(TRUE, 0)", "AND", {b(true), n(0)}, B(false)},
      {"AND(A1, TRUE) with A1 a text cell", "AND", {ref(txt("x")), b(true)}, B(true)},
      {"AND(TRUE, ) an omitted argument is FALSE", "AND", {b(true), omitted()}, B(false)},
      {"OR(0, 1/0)", "OR", {n(0), e(DIV0)}, E(DIV0)},
      {"OR(0, range{FALSE, 2})", "OR", {n(0), column({boolean(false), num(2)})}, B(true)},
      {"OR(range with #N/A)", "OR", {column({boolean(true), err(NA)})}, E(NA)},
      {"XOR(TRUE, TRUE, TRUE)", "XOR", {b(true), b(true), b(true)}, B(true)},
      {"XOR(TRUE, TRUE)", "XOR", {b(true), b(true)}, B(false)},
      {"NOT(A1) with A1 empty", "NOT", {blank_cell()}, B(true)},
      {"NOT(2)", "NOT", {n(2)}, B(false)},
      {"NOT(\"FALSE\")", "NOT", {s("FALSE")}, B(true)},
      {"NOT(\"x\")", "NOT", {s("x")}, E(VALUE)},
      {"TRUE()", "TRUE", {}, B(true)},
      {"FALSE()", "FALSE", {}, B(false)},
  });
}

// The registered rows of IF, IFS, IFERROR, IFNA, SWITCH and CHOOSE, as calls through the registry
// (lifted calls and lambda helpers) see them.
TEST(MathConditionalForms, IfAndIfs) {
  // A missing third argument of IF gives FALSE, but a branch that is present and omitted gives 0.
  // IFS(TRUE, 1, FALSE) is #N/A even though its first pair matches, so an unpaired condition has
  // to be noticed before a result is returned. IFERROR replaces every error tested here, while
  // IFNA lets #DIV/0! through.
  run_cases({
      {"IF(FALSE, 1/0, 2)", "IF", {b(false), e(DIV0), n(2)}, EXACT(2)},
      {"IF(\"yes\", 1, 2)", "IF", {s("yes"), n(1), n(2)}, E(VALUE)},
      {"IF(TRUE, 1)", "IF", {b(true), n(1)}, EXACT(1)},
      {"IF(FALSE, 1)", "IF", {b(false), n(1)}, B(false)},
      {"IF(TRUE, ) an Empty result is 0", "IF", {b(true), omitted()}, EXACT(0)},
      {"IF(#N/A, 1, 2)", "IF", {e(NA), n(1), n(2)}, E(NA)},
      {"IF(\"TRUE\", 1, 2)", "IF", {s("TRUE"), n(1), n(2)}, EXACT(1)},
      {"IF(TRUE)", "IF", {b(true)}, E(VALUE)},
      {"IFS(FALSE, 1, TRUE, 2)", "IFS", {b(false), n(1), b(true), n(2)}, EXACT(2)},
      {"IFS(FALSE, 1)", "IFS", {b(false), n(1)}, E(NA)},
      {"IFS(TRUE, 1, FALSE)", "IFS", {b(true), n(1), b(false)}, E(NA)},
      {"IFS(\"x\", 1)", "IFS", {s("x"), n(1)}, E(VALUE)},
      {"IFERROR(1/0, \"x\")", "IFERROR", {e(DIV0), s("x")}, T("x")},
      {"IFERROR(3, \"x\")", "IFERROR", {n(3), s("x")}, EXACT(3)},
      {"IFNA(1/0, \"x\")", "IFNA", {e(DIV0), s("x")}, E(DIV0)},
      {"IFNA(NA(), \"x\")", "IFNA", {e(NA), s("x")}, T("x")},
  });
  // IF(TRUE, A1:B2) returns the whole array.
  expect_array(call("IF", {b(true), range(1, 2, {num(1), num(2)})}), 1, 2, {EXACT(1), EXACT(2)}, "IF(TRUE, A1:B2)");
}

// Array arguments are spread to a common shape and the rule then runs once per position, so one
// result can mix values from different branches.
TEST(MathConditionalForms, LiftingOverArrays) {
  // The 2x1 condition and the 1x2 branch combine to 2x2. The first row is TRUE and takes 1 and 2;
  // the second is FALSE and takes the single value 3 twice.
  expect_array(call("IF", {array(2, 1, {boolean(true), boolean(false)}), array(1, 2, {num(1), num(2)}), n(3)}), 2, 2,
               {EXACT(1), EXACT(2), EXACT(3), EXACT(3)}, "IF({TRUE;FALSE}, {1,2}, 3)");
  // The branch has two columns and the condition three. Only a dimension of length 1 is repeated,
  // so the third position has no value and becomes #N/A.
  expect_array(call("IF", {array(1, 3, {boolean(true), boolean(true), boolean(true)}), array(1, 2, {num(1), num(2)})}),
               1, 3, {EXACT(1), EXACT(2), E(NA)}, "IF({TRUE,TRUE,TRUE}, {1,2})");
  // The missing third argument becomes FALSE only at the position whose condition is FALSE.
  expect_array(call("IF", {array(1, 2, {boolean(true), boolean(false)}), n(1)}), 1, 2, {EXACT(1), B(false)},
               "IF({TRUE,FALSE}, 1)");
  // An Empty element stays Empty inside a lifted result.
  expect_array(call("IF", {array(1, 2, {boolean(true), boolean(false)}), omitted(), n(2)}), 1, 2, {EMPTY(), EXACT(2)},
               "IF({TRUE,FALSE}, , 2)");
  // The index is the lifted argument: element 1 picks "a" and element 2 picks "b".
  expect_array(call("CHOOSE", {array(1, 2, {num(1), num(2)}), s("a"), s("b")}), 1, 2, {T("a"), T("b")},
               "CHOOSE({1,2}, \"a\", \"b\")");
  // Each element is tested separately, so 4 survives next to a replaced error.
  expect_array(call("IFERROR", {array(1, 2, {err(DIV0), num(4)}), s("x")}), 1, 2, {T("x"), EXACT(4)},
               "IFERROR({1/0,4}, \"x\")");
  // The first element fails the first condition and falls through to the TRUE pair, giving 2; the
  // second stops at once with 1.
  expect_array(call("IFS", {array(1, 2, {boolean(false), boolean(true)}), n(1), b(true), n(2)}), 1, 2,
               {EXACT(2), EXACT(1)}, "IFS({FALSE,TRUE}, 1, TRUE, 2)");
  // 5,000 x 2,001 cells are refused before the rule runs.
  std::vector<Value> tall(5000, boolean(true));
  // The inputs hold only 7,001 values; it is the combined shape of 10,005,000 cells that passes
  // the ten million limit. Building both arrays is cheap, so the test stays fast as long as the
  // refusal comes first.
  std::vector<Value> wide(2001, num(1));
  // The refusal is one #NUM! value, not an array of errors.
  EXPECT_TRUE(matches(call("IF", {array(5000, 1, tall), array(1, 2001, wide)}), E(NUM)));
}

// Text matches without regard to case, including accented letters, but one letter is never
// expanded into two, so "straße" does not equal "STRASSE" and the default 2 is returned. An empty
// cell equals both 0 and "", yet 0 and "" do not equal each other, and TRUE does not equal 1.
TEST(MathConditionalForms, SwitchAndChoose) {
  // A last argument without a partner is the default: SWITCH(3, 1, 5, 7) gives 7, while SWITCH(3,
  // 1, 5, 2, 6) has only full pairs and ends in #N/A. An error among the compared values wins if
  // it comes before the match. CHOOSE cuts 2.9 to 2. An index of 1E300 fits no built-in integer
  // type, so its range has to be checked before any cast.
  run_cases({
      {"SWITCH(\"a\", \"A\", 1, 2)", "SWITCH", {s("a"), s("A"), n(1), n(2)}, EXACT(1)},
      {"SWITCH(A1, 0, 1) with A1 empty", "SWITCH", {blank_cell(), n(0), n(1)}, EXACT(1)},
      {"SWITCH(0, \"\", 1) never matches a text", "SWITCH", {n(0), s(""), n(1)}, E(NA)},
      {"SWITCH(\"\", A1, 1) with A1 empty", "SWITCH", {s(""), blank_cell(), n(1)}, EXACT(1)},
      {"SWITCH(TRUE, 1, 2)", "SWITCH", {b(true), n(1), n(2)}, E(NA)},
      {"SWITCH(3, 1, 5, 2, 6)", "SWITCH", {n(3), n(1), n(5), n(2), n(6)}, E(NA)},
      {"SWITCH(3, 1, 5, 7)", "SWITCH", {n(3), n(1), n(5), n(7)}, EXACT(7)},
      {"SWITCH(1, NA(), 5, 1, 6)", "SWITCH", {n(1), e(NA), n(5), n(1), n(6)}, E(NA)},
      {"SWITCH(1/0, 1, 2)", "SWITCH", {e(DIV0), n(1), n(2)}, E(DIV0)},
      {"SWITCH(\"straße\", \"STRASSE\", 1, 2)", "SWITCH", {s("straße"), s("STRASSE"), n(1), n(2)}, EXACT(2)},
      {"SWITCH(\"ÉTÉ\", \"été\", 1, 2)", "SWITCH", {s("ÉTÉ"), s("été"), n(1), n(2)}, EXACT(1)},
      {"CHOOSE(2.9, \"a\", \"b\")", "CHOOSE", {n(2.9), s("a"), s("b")}, T("b")},
      {"CHOOSE(\"2\", \"a\", \"b\")", "CHOOSE", {s("2"), s("a"), s("b")}, T("b")},
      {"CHOOSE(TRUE, \"a\", \"b\")", "CHOOSE", {b(true), s("a"), s("b")}, T("a")},
      {"CHOOSE(0, \"a\")", "CHOOSE", {n(0), s("a")}, E(VALUE)},
      {"CHOOSE(3, \"a\", \"b\")", "CHOOSE", {n(3), s("a"), s("b")}, E(VALUE)},
      {"CHOOSE(\"x\", \"a\")", "CHOOSE", {s("x"), s("a")}, E(VALUE)},
      {"CHOOSE(1E300, \"a\")", "CHOOSE", {n(1e300), s("a")}, E(VALUE)},
      {"CHOOSE(1, ) picks an omitted value as 0", "CHOOSE", {n(1), omitted()}, EXACT(0)},
      {"CHOOSE(2, 1/0, \"b\") ignores the unselected error", "CHOOSE", {n(2), e(DIV0), s("b")}, T("b")},
  });
}

}  // namespace
}  // namespace quorvel::functions
