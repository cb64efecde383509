// The BIFF8 formula decoder.
//
// Sections:
//   The function numbers
//   Reading the bytes
//   The decoder
//   Functions, names and sheets
//   Decoding a formula

#include "xlsx/xls/formula.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "xlsx/binary_errors.hpp"

namespace quorvel::xlsx {

namespace {

// ---- The function numbers ----

// Generated from the BIFF8 built-in function numbers: number, name, fixed argument count (255: varies).
constexpr BiffFunction BIFF_FUNCTION_TABLE[] = {
    {0, "COUNT", 255},
    {1, "IF", 255},
    {2, "ISNA", 1},
    {3, "ISERROR", 1},
    {4, "SUM", 255},
    {5, "AVERAGE", 255},
    {6, "MIN", 255},
    {7, "MAX", 255},
    {8, "ROW", 255},
    {9, "COLUMN", 255},
    {10, "NA", 0},
    {11, "NPV", 255},
    {12, "STDEV", 255},
    {13, "DOLLAR", 255},
    {14, "FIXED", 255},
    {15, "SIN", 1},
    {16, "COS", 1},
    {17, "TAN", 1},
    {18, "ATAN", 1},
    {19, "PI", 0},
    {20, "SQRT", 1},
    {21, "EXP", 1},
    {22, "LN", 1},
    {23, "LOG10", 1},
    {24, "ABS", 1},
    {25, "INT", 1},
    {26, "SIGN", 1},
    {27, "ROUND", 2},
    {28, "LOOKUP", 255},
    {29, "INDEX", 255},
    {30, "REPT", 2},
    {31, "MID", 3},
    {32, "LEN", 1},
    {33, "VALUE", 1},
    {34, "TRUE", 0},
    {35, "FALSE", 0},
    {36, "AND", 255},
    {37, "OR", 255},
    {38, "NOT", 1},
    {39, "MOD", 2},
    {40, "DCOUNT", 3},
    {41, "DSUM", 3},
    {42, "DAVERAGE", 3},
    {43, "DMIN", 3},
    {44, "DMAX", 3},
    {45, "DSTDEV", 3},
    {46, "VAR", 255},
    {47, "DVAR", 3},
    {48, "TEXT", 2},
    {49, "LINEST", 255},
    {50, "TREND", 255},
    {51, "LOGEST", 255},
    {52, "GROWTH", 255},
    {53, "GOTO", 1},
    {54, "HALT", 255},
    {55, "RETURN", 255},
    {56, "PV", 255},
    {57, "FV", 255},
    {58, "NPER", 255},
    {59, "PMT", 255},
    {60, "RATE", 255},
    {61, "MIRR", 3},
    {62, "IRR", 255},
    {63, "RAND", 0},
    {64, "MATCH", 255},
    {65, "DATE", 3},
    {66, "TIME", 3},
    {67, "DAY", 1},
    {68, "MONTH", 1},
    {69, "YEAR", 1},
    {70, "WEEKDAY", 255},
    {71, "HOUR", 1},
    {72, "MINUTE", 1},
    {73, "SECOND", 1},
    {74, "NOW", 0},
    {75, "AREAS", 1},
    {76, "ROWS", 1},
    {77, "COLUMNS", 1},
    {78, "OFFSET", 255},
    {79, "ABSREF", 2},
    {80, "RELREF", 2},
    {81, "ARGUMENT", 255},
    {82, "SEARCH", 255},
    {83, "TRANSPOSE", 1},
    {84, "ERROR", 255},
    {85, "STEP", 0},
    {86, "TYPE", 1},
    {87, "ECHO", 255},
    {88, "SET.NAME", 255},
    {89, "CALLER", 0},
    {90, "DEREF", 1},
    {91, "WINDOWS", 255},
    {92, "SERIES", 255},
    {93, "DOCUMENTS", 255},
    {94, "ACTIVE.CELL", 0},
    {95, "SELECTION", 0},
    {96, "RESULT", 255},
    {97, "ATAN2", 2},
    {98, "ASIN", 1},
    {99, "ACOS", 1},
    {100, "CHOOSE", 255},
    {101, "HLOOKUP", 255},
    {102, "VLOOKUP", 255},
    {103, "LINKS", 255},
    {104, "INPUT", 255},
    {105, "ISREF", 1},
    {106, "GET.FORMULA", 1},
    {107, "GET.NAME", 255},
    {108, "SET.VALUE", 2},
    {109, "LOG", 255},
    {110, "EXEC", 255},
    {111, "CHAR", 1},
    {112, "LOWER", 1},
    {113, "UPPER", 1},
    {114, "PROPER", 1},
    {115, "LEFT", 255},
    {116, "RIGHT", 255},
    {117, "EXACT", 2},
    {118, "TRIM", 1},
    {119, "REPLACE", 4},
    {120, "SUBSTITUTE", 255},
    {121, "CODE", 1},
    {122, "NAMES", 255},
    {123, "DIRECTORY", 255},
    {124, "FIND", 255},
    {125, "CELL", 255},
    {126, "ISERR", 1},
    {127, "ISTEXT", 1},
    {128, "ISNUMBER", 1},
    {129, "ISBLANK", 1},
    {130, "T", 1},
    {131, "N", 1},
    {132, "FOPEN", 255},
    {133, "FCLOSE", 1},
    {134, "FSIZE", 1},
    {135, "FREADLN", 1},
    {136, "FREAD", 2},
    {137, "FWRITELN", 2},
    {138, "FWRITE", 2},
    {139, "FPOS", 255},
    {140, "DATEVALUE", 1},
    {141, "TIMEVALUE", 1},
    {142, "SLN", 3},
    {143, "SYD", 4},
    {144, "DDB", 255},
    {145, "GET.DEF", 255},
    {146, "REFTEXT", 255},
    {147, "TEXTREF", 255},
    {148, "INDIRECT", 255},
    {149, "REGISTER", 255},
    {150, "CALL", 255},
    {151, "ADD.BAR", 255},
    {152, "ADD.MENU", 255},
    {153, "ADD.COMMAND", 255},
    {154, "ENABLE.COMMAND", 255},
    {155, "CHECK.COMMAND", 255},
    {156, "RENAME.COMMAND", 255},
    {157, "SHOW.BAR", 255},
    {158, "DELETE.MENU", 255},
    {159, "DELETE.COMMAND", 255},
    {160, "GET.CHART.ITEM", 255},
    {161, "DIALOG.BOX", 1},
    {162, "CLEAN", 1},
    {163, "MDETERM", 1},
    {164, "MINVERSE", 1},
    {165, "MMULT", 2},
    {166, "FILES", 255},
    {167, "IPMT", 255},
    {168, "PPMT", 255},
    {169, "COUNTA", 255},
    {170, "CANCEL.KEY", 255},
    {171, "FOR", 255},
    {172, "WHILE", 1},
    {173, "BREAK", 0},
    {174, "NEXT", 0},
    {175, "INITIATE", 2},
    {176, "REQUEST", 2},
    {177, "POKE", 3},
    {178, "EXECUTE", 2},
    {179, "TERMINATE", 1},
    {180, "RESTART", 255},
    {181, "HELP", 255},
    {182, "GET.BAR", 255},
    {183, "PRODUCT", 255},
    {184, "FACT", 1},
    {185, "GET.CELL", 255},
    {186, "GET.WORKSPACE", 1},
    {187, "GET.WINDOW", 255},
    {188, "GET.DOCUMENT", 255},
    {189, "DPRODUCT", 3},
    {190, "ISNONTEXT", 1},
    {191, "GET.NOTE", 255},
    {192, "NOTE", 255},
    {193, "STDEVP", 255},
    {194, "VARP", 255},
    {195, "DSTDEVP", 3},
    {196, "DVARP", 3},
    {197, "TRUNC", 255},
    {198, "ISLOGICAL", 1},
    {199, "DCOUNTA", 3},
    {200, "DELETE.BAR", 1},
    {201, "UNREGISTER", 1},
    {204, "USDOLLAR", 255},
    {205, "FINDB", 255},
    {206, "SEARCHB", 255},
    {207, "REPLACEB", 4},
    {208, "LEFTB", 255},
    {209, "RIGHTB", 255},
    {210, "MIDB", 3},
    {211, "LENB", 1},
    {212, "ROUNDUP", 2},
    {213, "ROUNDDOWN", 2},
    {214, "ASC", 1},
    {215, "DBCS", 1},
    {216, "RANK", 255},
    {219, "ADDRESS", 255},
    {220, "DAYS360", 255},
    {221, "TODAY", 0},
    {222, "VDB", 255},
    {223, "ELSE", 0},
    {224, "ELSE.IF", 1},
    {225, "END.IF", 0},
    {226, "FOR.CELL", 255},
    {227, "MEDIAN", 255},
    {228, "SUMPRODUCT", 255},
    {229, "SINH", 1},
    {230, "COSH", 1},
    {231, "TANH", 1},
    {232, "ASINH", 1},
    {233, "ACOSH", 1},
    {234, "ATANH", 1},
    {235, "DGET", 3},
    {236, "CREATE.OBJECT", 255},
    {237, "VOLATILE", 255},
    {238, "LAST.ERROR", 0},
    {239, "CUSTOM.UNDO", 255},
    {240, "CUSTOM.REPEAT", 255},
    {241, "FORMULA.CONVERT", 255},
    {242, "GET.LINK.INFO", 255},
    {243, "TEXT.BOX", 255},
    {244, "INFO", 1},
    {245, "GROUP", 0},
    {246, "GET.OBJECT", 255},
    {247, "DB", 255},
    {248, "PAUSE", 255},
    {251, "RESUME", 255},
    {252, "FREQUENCY", 2},
    {253, "ADD.TOOLBAR", 255},
    {254, "DELETE.TOOLBAR", 1},
    {256, "RESET.TOOLBAR", 1},
    {257, "EVALUATE", 1},
    {258, "GET.TOOLBAR", 255},
    {259, "GET.TOOL", 255},
    {260, "SPELLING.CHECK", 255},
    {261, "ERROR.TYPE", 1},
    {262, "APP.TITLE", 255},
    {263, "WINDOW.TITLE", 255},
    {264, "SAVE.TOOLBAR", 255},
    {265, "ENABLE.TOOL", 3},
    {266, "PRESS.TOOL", 3},
    {267, "REGISTER.ID", 255},
    {268, "GET.WORKBOOK", 255},
    {269, "AVEDEV", 255},
    {270, "BETADIST", 255},
    {271, "GAMMALN", 1},
    {272, "BETAINV", 255},
    {273, "BINOMDIST", 4},
    {274, "CHIDIST", 2},
    {275, "CHIINV", 2},
    {276, "COMBIN", 2},
    {277, "CONFIDENCE", 3},
    {278, "CRITBINOM", 3},
    {279, "EVEN", 1},
    {280, "EXPONDIST", 3},
    {281, "FDIST", 3},
    {282, "FINV", 3},
    {283, "FISHER", 1},
    {284, "FISHERINV", 1},
    {285, "FLOOR", 2},
    {286, "GAMMADIST", 4},
    {287, "GAMMAINV", 3},
    {288, "CEILING", 2},
    {289, "HYPGEOMDIST", 4},
    {290, "LOGNORMDIST", 3},
    {291, "LOGINV", 3},
    {292, "NEGBINOMDIST", 3},
    {293, "NORMDIST", 4},
    {294, "NORMSDIST", 1},
    {295, "NORMINV", 3},
    {296, "NORMSINV", 1},
    {297, "STANDARDIZE", 3},
    {298, "ODD", 1},
    {299, "PERMUT", 2},
    {300, "POISSON", 3},
    {301, "TDIST", 3},
    {302, "WEIBULL", 4},
    {303, "SUMXMY2", 2},
    {304, "SUMX2MY2", 2},
    {305, "SUMX2PY2", 2},
    {306, "CHITEST", 2},
    {307, "CORREL", 2},
    {308, "COVAR", 2},
    {309, "FORECAST", 3},
    {310, "FTEST", 2},
    {311, "INTERCEPT", 2},
    {312, "PEARSON", 2},
    {313, "RSQ", 2},
    {314, "STEYX", 2},
    {315, "SLOPE", 2},
    {316, "TTEST", 4},
    {317, "PROB", 255},
    {318, "DEVSQ", 255},
    {319, "GEOMEAN", 255},
    {320, "HARMEAN", 255},
    {321, "SUMSQ", 255},
    {322, "KURT", 255},
    {323, "SKEW", 255},
    {324, "ZTEST", 255},
    {325, "LARGE", 2},
    {326, "SMALL", 2},
    {327, "QUARTILE", 2},
    {328, "PERCENTILE", 2},
    {329, "PERCENTRANK", 255},
    {330, "MODE", 255},
    {331, "TRIMMEAN", 2},
    {332, "TINV", 2},
    {334, "MOVIE.COMMAND", 255},
    {335, "GET.MOVIE", 255},
    {336, "CONCATENATE", 255},
    {337, "POWER", 2},
    {338, "PIVOT.ADD.DATA", 255},
    {339, "GET.PIVOT.TABLE", 255},
    {340, "GET.PIVOT.FIELD", 255},
    {341, "GET.PIVOT.ITEM", 255},
    {342, "RADIANS", 1},
    {343, "DEGREES", 1},
    {344, "SUBTOTAL", 255},
    {345, "SUMIF", 255},
    {346, "COUNTIF", 2},
    {347, "COUNTBLANK", 1},
    {348, "SCENARIO.GET", 255},
    {349, "OPTIONS.LISTS.GET", 1},
    {350, "ISPMT", 4},
    {351, "DATEDIF", 3},
    {352, "DATESTRING", 1},
    {353, "NUMBERSTRING", 2},
    {354, "ROMAN", 255},
    {355, "OPEN.DIALOG", 255},
    {356, "SAVE.DIALOG", 255},
    {357, "VIEW.GET", 255},
    {358, "GETPIVOTDATA", 255},
    {359, "HYPERLINK", 255},
    {360, "PHONETIC", 1},
    {361, "AVERAGEA", 255},
    {362, "MAXA", 255},
    {363, "MINA", 255},
    {364, "STDEVPA", 255},
    {365, "VARPA", 255},
    {366, "STDEVA", 255},
    {367, "VARA", 255},
    {368, "BAHTTEXT", 1},
    {369, "THAIDAYOFWEEK", 1},
    {370, "THAIDIGIT", 1},
    {371, "THAIMONTHOFYEAR", 1},
    {372, "THAINUMSOUND", 1},
    {373, "THAINUMSTRING", 1},
    {374, "THAISTRINGLENGTH", 1},
    {375, "ISTHAIDIGIT", 1},
    {376, "ROUNDBAHTDOWN", 1},
    {377, "ROUNDBAHTUP", 1},
    {378, "THAIYEAR", 1},
    {379, "RTD", 255},
};

// ---- Reading the bytes ----

using formula::CellAddress;
using formula::ExprPtr;
using formula::FormulaRef;
using formula::RefArea;
using formula::RefSheet;

// An operand waiting on the decoder's stack. `depth` is the height of its tree, 1 for a leaf,
// carried along so that the nesting limit can be checked without walking the tree.
struct BiffEntry {
  ExprPtr expr;
  std::uint64_t depth;
};

// Reads little-endian fields from a byte run; every read is checked by the caller with `has`.
struct BiffBytes {
  std::string_view bytes;
  std::size_t at = 0;
  // Taking the smaller of `at` and the size keeps the unsigned subtraction from wrapping once `at`
  // is past the end; the second test then answers false. With 10 bytes and `at` at 8, has(2) holds
  // and has(3) does not.
  bool has(std::size_t n) const { return n <= bytes.size() - std::min(at, bytes.size()) && at <= bytes.size(); }
  std::uint8_t u8() { return std::uint8_t(bytes[at++]); }
  std::uint16_t u16() {
    // Each byte passes through an unsigned type first, since a plain char of 0x80 or more could be
    // negative and would spread its sign into the high byte. The bytes 34 12 give 0x1234.
    const std::uint16_t v = std::uint16_t(std::uint8_t(bytes[at]) | (std::uint16_t(std::uint8_t(bytes[at + 1])) << 8));
    at += 2;
    return v;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    // Built from the highest byte down, so the result does not depend on the byte order of the
    // machine.
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    at += 4;
    return v;
  }
  double f64() {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    at += 8;
    double v = 0;
    // Copies the bit pattern instead of converting the integer's value. Infinities and NaN come
    // through unchanged, which is why both callers test the result with isfinite.
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

// Reasons are string literals, so the views stay valid after the decoder is gone. An empty view
// means success, so no reason may be empty. Callers can set them into a sentence, as the
// defined-name import does with "Some defined names use ... and were skipped", so new ones should
// read well there.
constexpr std::string_view R_TOO_LONG = "formula too long";
constexpr std::string_view R_TRUNCATED = "truncated formula";
constexpr std::string_view R_OPERAND = "malformed formula (operand missing)";
constexpr std::string_view R_UNUSED = "malformed formula (unused operands)";
constexpr std::string_view R_ARGUMENT = "malformed formula (argument missing)";
constexpr std::string_view R_DEEP = "formula nested too deeply";
constexpr std::string_view R_COMPLEX = "formula too complex";
constexpr std::string_view R_UNKNOWN_TOKEN = "unknown formula token";
constexpr std::string_view R_UNKNOWN_ERROR = "unknown error constant";
constexpr std::string_view R_BAD_NUMBER = "invalid number constant";

// Characters of a formula string: one byte or one UTF-16 unit each; the run must lie inside.
std::optional<std::string> read_formula_chars(BiffBytes& in, std::size_t count, bool two_byte) {
  const std::size_t width = two_byte ? 2 : 1;
  // The entire run is checked once, which covers all the reads in the loop. Counts come from one
  // or two byte fields, so the product stays at or below 131,070.
  if (!in.has(count * width)) return std::nullopt;
  std::vector<std::uint16_t> units;
  units.reserve(count);
  // One-byte characters are widened to units with a zero high byte, so both forms share the same
  // UTF-16 conversion: the byte E9 becomes the unit 00E9.
  for (std::size_t i = 0; i < count; ++i) units.push_back(two_byte ? in.u16() : in.u8());
  std::string out;
  append_utf16_lossy(out, units);
  return out;
}

// ---- The decoder ----

class BiffDecoder {
 public:
  // `rgce` holds the tokens in postfix order; `extra` holds the data that some of them keep
  // outside the token run. The context is held by reference and must outlive the decoder. The base
  // cell matters only for references stored as offsets.
  BiffDecoder(std::string_view rgce, std::string_view extra, std::uint32_t base_row, std::uint32_t base_col,
              BiffFormulaKind kind, const BiffNameContext& context)
      : rgce_{rgce}, extra_{extra}, base_row_(base_row), base_col_(base_col), kind_(kind), context_(context) {}

  BiffDecoded run();

 private:
  // Each step answers a reason, or an empty view to go on.
  std::string_view step();
  // The single way onto the stack, so both limits hold for every node. The size is tested after
  // the entry is added, which does no harm because any reason ends the run and the stack is
  // discarded.
  std::string_view push(ExprPtr expr, std::uint64_t depth) {
    if (depth > BIFF_MAX_DEPTH) return R_DEEP;
    stack_.push_back(BiffEntry{std::move(expr), depth});
    if (stack_.size() > BIFF_MAX_STACK) return R_COMPLEX;
    return {};
  }
  std::string_view binary(formula::BinaryOp op);
  std::string_view unary(formula::UnaryOp op);
  std::string_view call(std::uint16_t number, std::size_t argc, bool fixed);
  std::string_view array_constant();
  std::string_view reference(std::uint8_t token);
  std::string_view name_token(std::uint8_t token);
  CellAddress address(std::uint16_t row, std::uint16_t col_word, bool offset) const;

  // Two independent cursors. Tokens with outside data take it from `extra_` in the order they
  // appear, so each must consume exactly its own share or the next one would read from the wrong
  // place.
  BiffBytes rgce_;
  BiffBytes extra_;
  std::uint32_t base_row_;
  std::uint32_t base_col_;
  BiffFormulaKind kind_;
  const BiffNameContext& context_;
  std::vector<BiffEntry> stack_;
};

// Evaluates the postfix tokens on a stack that holds trees instead of values. The bytes 1E 02 00
// 1E 03 00 03 push 2, push 3, then replace both with 2+3 at depth 2. A valid formula leaves
// exactly one entry: none means that no operand was given, more than one that some were never
// used.
BiffDecoded BiffDecoder::run() {
  if (rgce_.bytes.size() > BIFF_MAX_RGCE) return R_TOO_LONG;
  while (rgce_.at < rgce_.bytes.size()) {
    const std::string_view reason = step();
    // The first reason stops the decoding; a partly built tree is never returned.
    if (!reason.empty()) return reason;
  }
  if (stack_.empty()) return R_OPERAND;
  if (stack_.size() > 1) return R_UNUSED;
  return std::move(stack_.back().expr);
}

std::string_view BiffDecoder::binary(formula::BinaryOp op) {
  if (stack_.size() < 2) return R_OPERAND;
  // The operand pushed last is on top and is the right-hand one. Popping in the other order would
  // turn 5-3 into 3-5.
  BiffEntry right = std::move(stack_.back());
  stack_.pop_back();
  BiffEntry left = std::move(stack_.back());
  stack_.pop_back();
  const std::uint64_t depth = 1 + std::max(left.depth, right.depth);
  return push(formula::make_binary_node(op, std::move(left.expr), std::move(right.expr)), depth);
}

std::string_view BiffDecoder::unary(formula::UnaryOp op) {
  if (stack_.empty()) return R_OPERAND;
  BiffEntry operand = std::move(stack_.back());
  stack_.pop_back();
  // Only `expr` is moved out of the entry, so its depth can still be read in the same call.
  return push(formula::make_unary(op, std::move(operand.expr)), operand.depth + 1);
}

// Replaces the top `argc` entries with one call node. `fixed` tells whether the count came from
// the function table or from the token itself. With zero arguments nothing is taken, and the call
// is pushed at depth 1.
std::string_view BiffDecoder::call(std::uint16_t number, std::size_t argc, bool fixed) {
  if (stack_.size() < argc) return R_ARGUMENT;
  std::vector<ExprPtr> args;
  args.reserve(argc);
  std::uint64_t depth = 0;
  // Goes upward from the deepest argument, which was pushed first, so the arguments keep their
  // written order without a reversal.
  for (std::size_t i = stack_.size() - argc; i < stack_.size(); ++i) {
    depth = std::max(depth, stack_[i].depth);
    args.push_back(std::move(stack_[i].expr));
  }
  stack_.resize(stack_.size() - argc);
  std::string name;
  // Here 255 is a function number, meaning a call by name, and not the table's mark for a varying
  // count. The callee is the first argument and is included in `argc`: the name MYFUNC, 1 and 2
  // arrive with a count of 3 and become MYFUNC(1,2).
  if (!fixed && number == 255) {
    if (args.empty()) return "malformed function call";
    // The callee has to be a plain name, as the name tokens push it; a computed callee has no text
    // to write as the function's name.
    const auto* callee = args.front()->as<formula::Expr::Name>();
    if (callee == nullptr) return "function call through an expression";
    name = user_function_name(callee->name);
    args.erase(args.begin());
  } else {
    // The table gives only the name at this point. For a call with a varying count, the number of
    // arguments is taken from the token and not compared with the table.
    const BiffFunction* fn = find_biff_function(number);
    if (fn == nullptr) return "unknown function";
    name = fn->name;
  }
  return push(formula::make_call(std::move(name), std::move(args)), depth + 1);
}

// Reads the next array from `extra_`: a header of 3 bytes, then the values row by row. Sizes are
// stored less one, so 01 02 00 means 2 columns and 3 rows. The result is a single leaf of depth 1,
// as its elements are constants and cannot nest.
std::string_view BiffDecoder::array_constant() {
  if (!extra_.has(3)) return R_TRUNCATED;
  const std::uint64_t cols = std::uint64_t(extra_.u8()) + 1;
  const std::uint64_t rows = std::uint64_t(extra_.u16()) + 1;
  // The header alone could ask for 256 x 65,536 values, so the product is limited before anything
  // is allocated.
  if (cols * rows > 65'536) return "array constant too large";
  formula::Expr::Array array;
  // Each row takes at least one byte, so more rows than there are bytes could not be read anyway;
  // the reservation is kept to that bound.
  array.rows.reserve(std::size_t(std::min<std::uint64_t>(rows, extra_.bytes.size())));
  for (std::uint64_t r = 0; r < rows; ++r) {
    std::vector<ExprPtr> row;
    for (std::uint64_t c = 0; c < cols; ++c) {
      if (!extra_.has(1)) return R_TRUNCATED;
      const std::uint8_t type = extra_.u8();
      switch (type) {
        // Values other than text fill 8 bytes after the type byte, even an empty one. The unused
        // part must be skipped for the next type byte to be found.
        case 0x00:
          if (!extra_.has(8)) return R_TRUNCATED;
          extra_.at += 8;
          row.push_back(formula::make_missing());
          break;
        case 0x01: {
          if (!extra_.has(8)) return R_TRUNCATED;
          const double v = extra_.f64();
          if (!std::isfinite(v)) return R_BAD_NUMBER;
          row.push_back(formula::make_number(v));
          break;
        }
        case 0x02: {
          // Text is the one element of varying length: a two-byte character count, a flag byte
          // whose lowest bit selects two-byte characters, then the characters.
          if (!extra_.has(3)) return R_TRUNCATED;
          const std::uint16_t count = extra_.u16();
          const bool two = (extra_.u8() & 0x01) != 0;
          auto text = read_formula_chars(extra_, count, two);
          if (!text) return R_TRUNCATED;
          row.push_back(formula::make_text(std::move(*text)));
          break;
        }
        case 0x04: {
          if (!extra_.has(8)) return R_TRUNCATED;
          const bool b = extra_.u8() != 0;
          extra_.at += 7;
          row.push_back(formula::make_bool(b));
          break;
        }
        case 0x10: {
          if (!extra_.has(8)) return R_TRUNCATED;
          // The code sits in the first of the 8 bytes. The other 7 are passed over before the code
          // is judged.
          const auto kind = binary_error_code(extra_.u8());
          extra_.at += 7;
          if (!kind) return R_UNKNOWN_ERROR;
          row.push_back(formula::make_error(*kind));
          break;
        }
        default:
          return "unknown array constant value";
      }
    }
    array.rows.push_back(std::move(row));
  }
  return push(formula::make_expr(std::move(array)), 1);
}

// Splits the column word into the column in its low 8 bits and two flags: 0x4000 for a relative
// column, 0x8000 for a relative row. 0xC003 is column D with both parts relative, while 0x0003 is
// $D with an absolute row.
CellAddress BiffDecoder::address(std::uint16_t row, std::uint16_t col_word, bool offset) const {
  CellAddress a;
  const bool col_rel = (col_word & 0x4000) != 0;
  const bool row_rel = (col_word & 0x8000) != 0;
  std::uint32_t r = row;
  std::uint32_t c = col_word & 0x00FF;
  // Offsets wrap around the sheet of 65,536 rows and 256 columns, which is how a negative one is
  // expressed. A stored row of 65,535 with base row 5 gives 65,540 % 65,536 = 4, one row up.
  // Absolute parts are never shifted.
  if (offset && row_rel) r = (r + base_row_) % 65'536;
  if (offset && col_rel) c = (c + base_col_) % 256;
  a.row = r;
  a.col = c;
  a.row_abs = !row_rel;
  a.col_abs = !col_rel;
  return a;
}

// Handles single cells and areas, with or without a sheet link, by deriving the layout from the
// token: 4 or 8 bytes of address, plus 2 for the link. The size is checked once, so the field
// reads that follow need no checks of their own.
std::string_view BiffDecoder::reference(std::uint8_t token) {
  const bool three_d = token >= 0x3A;
  const bool area = token == 0x25 || token == 0x2D || token == 0x3B;
  const bool relative_form = token == 0x2C || token == 0x2D;
  const std::size_t size = (area ? 8 : 4) + (three_d ? 2 : 0);
  if (!rgce_.has(size)) return R_TRUNCATED;
  RefSheet sheet;
  bool ref_error = false;
  if (three_d) {
    const BiffSheetRef resolved = resolve_externsheet(context_, rgce_.u16());
    if (resolved.kind == BiffSheetRef::Failure) return resolved.reason;
    // A link to a sheet that is gone does not stop here: the address bytes still have to be read
    // so that the next token starts in the right place. The #REF! value is pushed at the end.
    ref_error = resolved.kind == BiffSheetRef::RefError;
    sheet = resolved.sheet;
  }
  // References with a sheet link have no separate offset form, so inside a defined name their
  // relative parts are taken as offsets from the base cell. With a base of 0,0, as the
  // defined-name import passes, the stored numbers come out unchanged.
  const bool offset = relative_form || (three_d && kind_ == BiffFormulaKind::NameFormula);
  FormulaRef ref;
  ref.sheet = std::move(sheet);
  if (area) {
    // Both rows are stored before both columns, so the corners cannot be read one after the other.
    const std::uint16_t r1 = rgce_.u16();
    const std::uint16_t r2 = rgce_.u16();
    const std::uint16_t c1 = rgce_.u16();
    const std::uint16_t c2 = rgce_.u16();
    const CellAddress a = address(r1, c1, offset);
    const CellAddress b = address(r2, c2, offset);
    // An area over all 65,536 rows is kept as whole columns: rows 0 to 65,535 with columns 0 to 2
    // become A:C and not A1:C65536. This test comes first, so an area covering the full sheet also
    // counts as columns.
    if (a.row == 0 && b.row == 65'535) {
      ref.area = RefArea::make_cols(a.col, b.col, a.col_abs, b.col_abs);
    } else if (a.col == 0 && b.col == 255) {
      ref.area = RefArea::make_rows(a.row, b.row, a.row_abs, b.row_abs);
    } else {
      ref.area = RefArea::make_range(a, b);
    }
  } else {
    const std::uint16_t r = rgce_.u16();
    const std::uint16_t c = rgce_.u16();
    ref.area = RefArea::make_cell(address(r, c, offset));
  }
  if (ref_error) return push(formula::make_error(core::ErrorKind::Ref), 1);
  return push(formula::make_ref(std::move(ref)), 1);
}

// Token 0x23 names an entry of this workbook's own name list; 0x39 goes through a sheet link to
// the name list of a linked book. Both lists are numbered from 1. The pushed name may stand alone
// or serve as the callee of a call with function number 255.
std::string_view BiffDecoder::name_token(std::uint8_t token) {
  if (token == 0x23) {
    if (!rgce_.has(4)) return R_TRUNCATED;
    const std::uint32_t number = rgce_.u32();
    // Zero is refused first, because `number - 1` would otherwise wrap. A name without text counts
    // as missing.
    if (number == 0 || number > context_.name_texts.size() || context_.name_texts[number - 1].empty()) {
      return "reference to a missing defined name";
    }
    // A cell formula that uses a name whose own formula failed is refused, since the import leaves
    // such a name out. Formulas of names are exempt: the failure list is made by decoding them. A
    // name beyond the end of the list counts as usable.
    if (kind_ != BiffFormulaKind::NameFormula && number - 1 < context_.name_failed.size() &&
        context_.name_failed[number - 1]) {
      return "defined names Quorvel skipped";
    }
    return push(formula::make_name(context_.name_texts[number - 1]), 1);
  }
  if (!rgce_.has(6)) return R_TRUNCATED;
  const std::uint16_t xti = rgce_.u16();
  const std::uint32_t number = rgce_.u32();
  if (xti >= context_.externsheets.size()) return "reference to a missing name link";
  const XtiEntry& entry = context_.externsheets[xti];
  if (entry.supbook >= context_.supbooks.size()) return "reference to a missing workbook link";
  const SupBook& book = context_.supbooks[entry.supbook];
  // Names are accepted from this workbook and from add-ins, whose functions are called by name.
  // Names of other workbooks are refused.
  if (!book.is_self && !book.is_addin) return "names in other workbooks (external links)";
  if (number == 0) return "invalid name index";
  if (number > book.external_names.size()) return "reference to a missing name";
  return push(formula::make_name(book.external_names[number - 1]), 1);
}

// Decodes one token together with the bytes that follow it. Each case checks that its bytes are
// present before reading them and consumes all of them, since tokens carry no length of their own
// and the next one starts where this one stops.
std::string_view BiffDecoder::step() {
  using formula::BinaryOp;
  using formula::UnaryOp;
  std::uint8_t t = rgce_.u8();
  // Operand tokens exist in three classes that differ only in bits 0x20 and 0x40. Folding them
  // into the first class lets one case serve all: 0x44 and 0x64 both become 0x24, and 0x5A becomes
  // 0x3A. Tokens below 0x20 have no class and stay as they are.
  if ((t & 0x60) != 0) t = std::uint8_t((t & 0x1F) | 0x20);
  switch (t) {
    case 0x01: return "nested shared or array formula reference";
    case 0x02: return "what-if data tables";
    case 0x03: return binary(BinaryOp::Add);
    case 0x04: return binary(BinaryOp::Sub);
    case 0x05: return binary(BinaryOp::Mul);
    case 0x06: return binary(BinaryOp::Div);
    case 0x07: return binary(BinaryOp::Pow);
    case 0x08: return binary(BinaryOp::Concat);
    case 0x09: return binary(BinaryOp::Lt);
    case 0x0A: return binary(BinaryOp::Le);
    case 0x0B: return binary(BinaryOp::Eq);
    case 0x0C: return binary(BinaryOp::Ge);
    case 0x0D: return binary(BinaryOp::Gt);
    case 0x0E: return binary(BinaryOp::Ne);
    case 0x0F: return binary(BinaryOp::Intersect);
    case 0x10: return binary(BinaryOp::Union);
    case 0x11: return binary(BinaryOp::Range);
    case 0x12: return unary(UnaryOp::Plus);
    case 0x13: return unary(UnaryOp::Neg);
    case 0x14: return unary(UnaryOp::Percent);
    // Postfix order already fixes the evaluation, so this token changes no value. It is kept as a
    // node so that the parentheses the user typed reappear when the formula is printed.
    case 0x15: {
      if (stack_.empty()) return R_OPERAND;
      BiffEntry inner = std::move(stack_.back());
      stack_.pop_back();
      return push(formula::make_paren(std::move(inner.expr)), inner.depth + 1);
    }
    // An omitted argument still takes a stack entry, because the argument count of the call
    // includes it.
    case 0x16: return push(formula::make_missing(), 1);
    case 0x17: {
      if (!rgce_.has(2)) return R_TRUNCATED;
      const std::uint8_t count = rgce_.u8();
      const bool two = (rgce_.u8() & 0x01) != 0;
      auto text = read_formula_chars(rgce_, count, two);
      if (!text) return R_TRUNCATED;
      return push(formula::make_text(std::move(*text)), 1);
    }
    case 0x18: return "natural-language formulas";
    // Attribute tokens mostly carry hints for evaluation or layout, so an option not handled below
    // leaves the stack untouched and only its 3 bytes are consumed.
    case 0x19: {
      if (!rgce_.has(3)) return R_TRUNCATED;
      const std::uint8_t option = rgce_.u8();
      const std::uint16_t word = rgce_.u16();
      if ((option & 0x04) != 0) {
        // This option is followed by a jump table of `word` + 1 entries of two bytes each. With
        // `word` at 3, 8 bytes are skipped; left in place, they would be decoded as tokens.
        const std::size_t skip = 2 * (std::size_t(word) + 1);
        if (!rgce_.has(skip)) return R_TRUNCATED;
        rgce_.at += skip;
      }
      // A SUM with one argument is stored as an attribute instead of a function token, so the call
      // is rebuilt here from the top of the stack.
      if ((option & 0x10) != 0) {
        if (stack_.empty()) return R_OPERAND;
        BiffEntry arg = std::move(stack_.back());
        stack_.pop_back();
        std::vector<ExprPtr> args;
        args.push_back(std::move(arg.expr));
        return push(formula::make_call("SUM", std::move(args)), arg.depth + 1);
      }
      return {};
    }
    case 0x1C: {
      if (!rgce_.has(1)) return R_TRUNCATED;
      const auto kind = binary_error_code(rgce_.u8());
      if (!kind) return R_UNKNOWN_ERROR;
      return push(formula::make_error(*kind), 1);
    }
    case 0x1D:
      if (!rgce_.has(1)) return R_TRUNCATED;
      return push(formula::make_bool(rgce_.u8() != 0), 1);
    case 0x1E:
      if (!rgce_.has(2)) return R_TRUNCATED;
      // The integer form is unsigned, from 0 to 65,535; a negative number arrives as a number
      // followed by the negation token, or in the 8-byte form below.
      return push(formula::make_number(rgce_.u16()), 1);
    case 0x1F: {
      if (!rgce_.has(8)) return R_TRUNCATED;
      const double v = rgce_.f64();
      if (!std::isfinite(v)) return R_BAD_NUMBER;
      return push(formula::make_number(v), 1);
    }
    case 0x20:
      if (!rgce_.has(7)) return R_TRUNCATED;
      // The 7 bytes after the token hold nothing the decoder uses; the size and the values of the
      // array are in the extra data.
      rgce_.at += 7;
      return array_constant();
    case 0x21: {
      if (!rgce_.has(2)) return R_TRUNCATED;
      const std::uint16_t number = rgce_.u16();
      const BiffFunction* fn = find_biff_function(number);
      if (fn == nullptr) return "unknown function";
      // This token has no argument count of its own, so a function whose count varies cannot be
      // decoded from it.
      if (fn->fixed_args == 255) return "unknown function argument count";
      return call(number, fn->fixed_args, true);
    }
    // The count comes first, then the function number: 22 03 01 00 is IF with 3 arguments. The top
    // bit of the number marks a macro command, which is not a worksheet function.
    case 0x22: {
      if (!rgce_.has(3)) return R_TRUNCATED;
      const std::uint8_t argc = rgce_.u8();
      const std::uint16_t word = rgce_.u16();
      if ((word & 0x8000) != 0) return "macro sheet commands";
      return call(word & 0x7FFF, argc, false);
    }
    case 0x23:
    case 0x39:
      return name_token(t);
    case 0x24:
    case 0x25:
    case 0x2C:
    case 0x2D:
    case 0x3A:
    case 0x3B:
      return reference(t);
    // A cached area list for the expression that follows. It adds nothing to the tree, but its
    // rectangles of 8 bytes each must be skipped in the extra data, or a later array constant
    // would start reading in the middle of them.
    case 0x26: {
      if (!rgce_.has(6)) return R_TRUNCATED;
      rgce_.at += 6;
      if (!extra_.has(2)) return R_TRUNCATED;
      const std::size_t count = extra_.u16();
      if (!extra_.has(count * 8)) return R_TRUNCATED;
      extra_.at += count * 8;
      return {};
    }
    // The same kind of marker without extra data, so only the 6 bytes in the token run are passed
    // over.
    case 0x27:
    case 0x28:
      if (!rgce_.has(6)) return R_TRUNCATED;
      rgce_.at += 6;
      return {};
    case 0x29:
      if (!rgce_.has(2)) return R_TRUNCATED;
      rgce_.at += 2;
      return {};
    // References whose target was deleted. They take the same number of bytes as the live forms
    // 0x24, 0x25, 0x3A and 0x3B, and become #REF! without looking at the address or the sheet
    // link, so the rest of the formula survives.
    case 0x2A:
    case 0x2B:
    case 0x3C:
    case 0x3D: {
      const std::size_t size = t == 0x2A ? 4 : t == 0x2B ? 8 : t == 0x3C ? 6 : 10;
      if (!rgce_.has(size)) return R_TRUNCATED;
      rgce_.at += size;
      return push(formula::make_error(core::ErrorKind::Ref), 1);
    }
    // The length of an unknown token is unknown too, so there is no way to step over it and
    // continue.
    default:
      return R_UNKNOWN_TOKEN;
  }
}

}  // namespace

// ---- Functions, names and sheets ----

const BiffFunction* find_biff_function(std::uint16_t number) {
  // Binary search, which needs the table to stay in ascending order of number. The numbers have
  // gaps, so the entry found must be compared again: a search for 202 stops at 204 and has to
  // answer null.
  const BiffFunction* begin = std::begin(BIFF_FUNCTION_TABLE);
  const BiffFunction* end = std::end(BIFF_FUNCTION_TABLE);
  const BiffFunction* it =
      std::lower_bound(begin, end, number, [](const BiffFunction& f, std::uint16_t n) { return f.number < n; });
  if (it == end || it->number != number) return nullptr;
  return it;
}

// Removes at most one storage prefix, matched in lower case exactly, then raises the ASCII
// letters: "_xlfn.Stdev.s" becomes "STDEV.S". Bytes outside a to z are left alone, so UTF-8 text
// stays valid.
std::string user_function_name(std::string_view text) {
  if (text.size() >= 6 && (text.substr(0, 6) == "_xlfn." || text.substr(0, 6) == "_xlws.")) text.remove_prefix(6);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

// Follows a link index to its entry, then to the linked book, then to sheet names. The two
// unsuccessful outcomes differ: Failure makes the whole formula undecodable and gives the reason,
// while RefError turns just this reference into #REF!.
BiffSheetRef resolve_externsheet(const BiffNameContext& context, std::uint16_t xti) {
  BiffSheetRef out;
  if (xti >= context.externsheets.size()) return {BiffSheetRef::Failure, {}, "reference to a missing sheet link"};
  const XtiEntry& entry = context.externsheets[xti];
  if (entry.supbook >= context.supbooks.size()) return {BiffSheetRef::Failure, {}, "reference to a missing workbook link"};
  // Sheets can only be looked up in this workbook, so an add-in book is refused here as well,
  // although names from it are accepted.
  if (!context.supbooks[entry.supbook].is_self) {
    return {BiffSheetRef::Failure, {}, "references to other workbooks (external links)"};
  }
  // Read as signed, so that special values such as 0xFFFE for a deleted sheet turn negative (-2)
  // and fall under the range test below, together with positions past the last sheet.
  const auto first = std::int16_t(entry.first_sheet);
  const auto last = std::int16_t(entry.last_sheet);
  const auto count = std::int64_t(context.sheet_names.size());
  if (first < 0 || last < 0 || first >= count || last >= count) {
    out.kind = BiffSheetRef::RefError;
    return out;
  }
  // Equal ends give a single sheet, different ends a span: 0 and 2 refer to everything from the
  // first sheet to the third. Names are stored instead of positions, so skipped sheets do not
  // shift the reference.
  out.sheet = first == last ? RefSheet::one(context.sheet_names[std::size_t(first)])
                            : RefSheet::span(context.sheet_names[std::size_t(first)],
                                             context.sheet_names[std::size_t(last)]);
  return out;
}

// ---- Decoding a formula ----

BiffDecoded decode_biff_formula(std::string_view rgce, std::string_view extra, std::uint32_t base_row,
                                std::uint32_t base_col, BiffFormulaKind kind, const BiffNameContext& context) {
  // A fresh decoder for each formula, so no stack or cursor position carries over. The answer is
  // either the finished tree or the reason, and the input bytes are needed only during the call.
  return BiffDecoder(rgce, extra, base_row, base_col, kind, context).run();
}

}  // namespace quorvel::xlsx
