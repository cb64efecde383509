/*
 * Walks a formula's expression tree to find where it yields several values and where such a value
 * meets a place that takes one. Each node hands a Flags up to its parent, and Analysis::analyse
 * and Analysis::call combine them using the tables of functions that accept, return or natively
 * compute arrays. Given an output pointer, the same walk also rebuilds the tree with "@" at those
 * places. The public functions each start a fresh Analysis at the formula's cell. They use it to
 * mark a legacy formula, to test whether it would be marked, and to choose the form in which a
 * formula is stored.
 */
#include "xlsx/dynamic_array.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <unordered_set>
#include <vector>

#include "core/text.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::xlsx {

using formula::Expr;
using formula::ExprKind;

namespace {

// Bounds the recursion of one walk. Defined names count too, since a name's body is analysed one
// level deeper, so a name that refers to itself ends here.
constexpr int MAX_DEPTH = 64;
// Nodes one walk may visit, bodies of defined names included. A name's body is walked again at
// each use, so a short formula can still reach this.
constexpr std::uint64_t NODE_BUDGET = 4096;
constexpr std::size_t MAX_ARGUMENTS = 256;
// Length of the longest key in accept_table, "FORECAST.ETS.SEASONALITY". A longer name is turned
// away before the lookup, so listing one means raising this as well.
constexpr std::size_t MAX_LISTED_NAME = 24;

// What a subtree tells its parent. The first two flags are independent: SUM(A1:A3*2) gives one
// value, yet its product works on a whole range outside array context, so without marking it comes
// out with multi_valued false and array_evaluated true.
struct Flags {
  bool multi_valued = false;     // may be more than one value
  bool array_evaluated = false;  // a multi-valued value meets a single-value place outside array context
  // Multi-valued only through array constants: a reader that intersects implicitly leaves those whole
  // wherever they meet one-value places (TYPE({1,2,3}) is 64 there), so they are never marked; only
  // the cell itself takes the first value of such a result.
  bool constant_array = false;
};

// The cautious answer for a subtree that was not looked at because a limit was reached.
constexpr Flags BOTH{true, true};

// Where a function takes a range or an array.
enum class Accept : std::uint8_t {
  // The numbers are zero-based argument positions; accepts_array turns each into a test.
  Every, Only0, Only1, Only2, Only3, ZeroAndOne, ZeroAndTwo, OneAndTwo, AllButZero, AllButOne, ZeroAndOdd, Even,
  TwoAndAbove, Odd, SwitchResults,
};

// Names match exactly as spelled here, in upper case. emplace keeps an existing entry, so a name
// added to a second list would silently keep its first rule. The keys are views of string
// literals, which live as long as the table.
const std::unordered_map<std::string_view, Accept>& accept_table() {
  static const std::unordered_map<std::string_view, Accept> table = [] {
    std::unordered_map<std::string_view, Accept> t;
    for (std::string_view n :
         {"OR", "SUM", "MIN", "MAX", "VAR", "AND", "XOR", "RSQ", "ROW", "MINA", "MAXA", "MODE", "VARP", "KURT",
          "SKEW", "ROWS", "COUNT", "SUMSQ", "STDEV", "VAR.S", "VAR.P", "DEVSQ", "COVAR", "SLOPE", "STEYX", "AREAS",
          "ISREF", "MMULT", "COUNTA", "MEDIAN", "STDEVP", "AVEDEV", "SKEW.P", "CORREL", "COLUMN", "CONCAT", "VSTACK",
          "HSTACK", "AVERAGE", "PRODUCT", "STDEV.S", "STDEV.P", "GEOMEAN", "HARMEAN", "SUMXMY2", "PEARSON",
          "COLUMNS", "MDETERM", "AVERAGEA", "SUMX2MY2", "SUMX2PY2", "MINVERSE", "MODE.SNGL", "INTERCEPT",
          "TRANSPOSE", "FREQUENCY", "COUNTBLANK", "SUMPRODUCT", "ANCHORARRAY", "COVARIANCE.P", "COVARIANCE.S"})
      t.emplace(n, Accept::Every);
    for (std::string_view n :
         {"IRR", "MIRR", "SORT", "TAKE", "DROP", "INDEX", "LARGE", "SMALL", "TOROW", "TOCOL", "OFFSET", "UNIQUE",
          "EXPAND", "COUNTIF", "QUARTILE", "WRAPROWS", "WRAPCOLS", "PERCENTILE", "CHOOSECOLS", "CHOOSEROWS",
          "QUARTILE.INC", "QUARTILE.EXC", "PERCENTILE.INC", "PERCENTILE.EXC"})
      t.emplace(n, Accept::Only0);
    for (std::string_view n : {"RANK", "RANK.EQ", "RANK.AVG", "MATCH", "XMATCH", "VLOOKUP", "HLOOKUP"})
      t.emplace(n, Accept::Only1);
    for (std::string_view n : {"XIRR", "TREND", "FILTER", "SORTBY", "LINEST", "LOGEST", "GROWTH", "FORECAST.ETS.STAT",
                               "FORECAST.ETS.SEASONALITY"})
      t.emplace(n, Accept::ZeroAndOne);
    for (std::string_view n : {"XLOOKUP", "FORECAST.ETS", "FORECAST.ETS.CONFINT"}) t.emplace(n, Accept::OneAndTwo);
    for (std::string_view n : {"NPV", "XNPV", "LOOKUP", "SUBTOTAL", "FORECAST", "FORECAST.LINEAR"})
      t.emplace(n, Accept::AllButZero);
    // The second argument is the criterion, which takes one value: a range given there is marked,
    // while the ranges on either side of it stay whole.
    for (std::string_view n : {"SUMIF", "AVERAGEIF"}) t.emplace(n, Accept::AllButOne);
    // The result range comes first, then pairs of range and criterion: ranges sit at 0, 1, 3, 5
    // and criteria at 2, 4, 6.
    for (std::string_view n : {"SUMIFS", "MINIFS", "MAXIFS", "AVERAGEIFS"}) t.emplace(n, Accept::ZeroAndOdd);
    // There is no leading result range here, so the pairs start at 0 and the ranges are the even
    // positions.
    t.emplace("COUNTIFS", Accept::Even);
    for (std::string_view n : {"TEXTJOIN", "AGGREGATE"}) t.emplace(n, Accept::TwoAndAbove);
    // Further functions whose parameters take ranges or arrays, so that a reader intersecting
    // implicitly leaves them whole.
    for (std::string_view n : {"STDEVA", "STDEVPA", "VARA", "VARPA", "GCD", "LCM", "MULTINOMIAL", "IMSUM",
                               "IMPRODUCT", "MODE.MULT"})
      t.emplace(n, Accept::Every);
    for (std::string_view n : {"PERCENTRANK", "PERCENTRANK.INC", "PERCENTRANK.EXC", "TRIMMEAN", "ZTEST", "Z.TEST"})
      t.emplace(n, Accept::Only0);
    for (std::string_view n : {"FVSCHEDULE", "CELL"}) t.emplace(n, Accept::Only1);
    for (std::string_view n : {"NETWORKDAYS", "WORKDAY"}) t.emplace(n, Accept::Only2);
    for (std::string_view n : {"NETWORKDAYS.INTL", "WORKDAY.INTL", "SERIESSUM"}) t.emplace(n, Accept::Only3);
    for (std::string_view n : {"TTEST", "T.TEST", "FTEST", "F.TEST", "CHITEST", "CHISQ.TEST", "PROB"})
      t.emplace(n, Accept::ZeroAndOne);
    for (std::string_view n : {"DAVERAGE", "DCOUNT", "DCOUNTA", "DGET", "DMAX", "DMIN", "DPRODUCT", "DSTDEV",
                               "DSTDEVP", "DSUM", "DVAR", "DVARP"})
      t.emplace(n, Accept::ZeroAndTwo);
    // The functions that hand a range or an array on as their result take one where the result comes from.
    t.emplace("IF", Accept::OneAndTwo);
    for (std::string_view n : {"IFERROR", "IFNA"}) t.emplace(n, Accept::ZeroAndOne);
    t.emplace("CHOOSE", Accept::AllButZero);
    // Conditions and results alternate from position 0, so the results are the odd positions.
    t.emplace("IFS", Accept::Odd);
    t.emplace("SWITCH", Accept::SwitchResults);
    return t;
  }();
  return table;
}

// Whether argument `pos` (from zero) of `count` may stay a whole range or array. A function
// missing from the table accepts none anywhere, so a range passed to an unknown function counts as
// meeting a one-value place.
bool accepts_array(std::string_view name, std::size_t pos, std::size_t count) {
  if (name.size() > MAX_LISTED_NAME) return false;
  const auto& table = accept_table();
  const auto it = table.find(name);
  if (it == table.end()) return false;
  // Only the SWITCH rule needs `count`. With 4 arguments position 3 is the default and is
  // accepted; with 5 arguments position 3 is the second match value and is not, while 2 and 4 are
  // results.
  switch (it->second) {
    case Accept::Every: return true;
    case Accept::Only0: return pos == 0;
    case Accept::Only1: return pos == 1;
    case Accept::Only2: return pos == 2;
    case Accept::Only3: return pos == 3;
    case Accept::ZeroAndOne: return pos <= 1;
    case Accept::ZeroAndTwo: return pos == 0 || pos == 2;
    case Accept::Odd: return pos % 2 == 1;
    // SWITCH(value, match1, result1, ..., [default]): the results, and a default after the last pair.
    case Accept::SwitchResults: return (pos >= 2 && pos % 2 == 0) || (pos + 1 == count && count % 2 == 0);
    case Accept::OneAndTwo: return pos == 1 || pos == 2;
    case Accept::AllButZero: return pos != 0;
    case Accept::AllButOne: return pos != 1;
    case Accept::ZeroAndOdd: return pos == 0 || pos % 2 == 1;
    case Accept::Even: return pos % 2 == 0;
    case Accept::TwoAndAbove: return pos >= 2;
  }
  return false;
}

// Functions whose result counts as several values whatever their arguments are, so even
// SEQUENCE(1) does.
const std::unordered_set<std::string_view>& always_array() {
  static const std::unordered_set<std::string_view> set{
      "SORT",     "TAKE",      "DROP",     "SCAN",      "TOROW",      "TOCOL",      "MMULT",       "TREND",
      "BYROW",    "BYCOL",     "FILTER",   "SORTBY",    "UNIQUE",     "VSTACK",     "HSTACK",      "EXPAND",
      "LINEST",   "LOGEST",    "GROWTH",   "GROUPBY",   "PIVOTBY",    "SEQUENCE",   "WRAPROWS",    "WRAPCOLS",
      "MINVERSE", "RANDARRAY", "TRANSPOSE", "FREQUENCY", "MAKEARRAY", "CHOOSEROWS", "CHOOSECOLS", "ANCHORARRAY",
      "MAP"};
  return set;
}

// Functions that evaluate their arguments as arrays by themselves. Their arguments are analysed in
// array context, so the product in SUMPRODUCT(A1:A3*B1:B3) is neither marked nor reported, while
// the same product inside SUM is.
bool array_native(std::string_view name) {
  static const std::unordered_set<std::string_view> set{"MMULT",     "TREND",    "LINEST",    "LOGEST",
                                                        "GROWTH",    "MDETERM",  "MINVERSE",  "TRANSPOSE",
                                                        "FREQUENCY", "SUMPRODUCT"};
  return set.count(name) != 0;
}

// Functions that hand on one of their arguments, so their result is multi-valued when an argument
// still is after marking.
bool passes_multi(std::string_view name) {
  return name == "IF" || name == "IFS" || name == "IFNA" || name == "IFERROR" || name == "SWITCH" || name == "CHOOSE";
}

// The value of a plain number node. A number inside parentheses or under a unary operator gives
// nothing, and callers then treat the size or position as unknown.
std::optional<double> number_literal(const formula::ExprPtr& e) {
  if (e && e->is<Expr::Number>()) return e->as<Expr::Number>()->value;
  return std::nullopt;
}

bool is_false_literal(const formula::ExprPtr& e) { return e && e->is<Expr::Bool>() && !e->as<Expr::Bool>()->value; }

// A LET name and what is known of its value, so that each use of the name takes these flags
// without walking the value again.
struct Binding {
  std::string name;
  Flags flags;
};

// With `out` given, the analysis also rebuilds the node into *out with "@" put at each place where a
// multi-valued value meets a one-value place outside array context, which then counts as resolved:
// its value is single and it leaves `array_evaluated` unset. What is still set afterwards (inside a
// defined name, past the limits) could not be marked.
struct Analysis {
  const model::Workbook& workbook;
  std::size_t sheet;  // the formula's sheet
  std::uint32_t row;
  std::uint32_t col;
  std::uint64_t budget = NODE_BUDGET;
  // A stack: LET pushes its names and cuts back to the old size after its body.
  std::vector<Binding> bindings;
  // Never cleared during a walk. Functions that return or test a marked tree must check it first,
  // because a tree cut short by a limit is only partly marked.
  bool limited = false;  // the depth limit or the node budget was reached
  // Keyed by the DefinedName's address, so the cache holds only while the workbook's names are
  // neither moved nor changed.
  ParsedNames* parsed_names = nullptr;  // when set, each defined name is parsed once
  // The tree looked at as if moved by this much (its references; a defined name's are not moved).
  std::int64_t moved_rows = 0;
  std::int64_t moved_cols = 0;

  // `scope` is the sheet from which defined names are looked up, which can differ from the
  // formula's own sheet inside a name's body. `array_context` means an enclosing function already
  // computes with arrays, so nothing below needs marking.
  Flags analyse(const formula::ExprPtr& node, std::size_t scope, bool array_context, int depth,
                formula::ExprPtr* out = nullptr);

 private:
  Flags reference(const formula::FormulaRef& ref) const;
  Flags name(const std::string& text, std::size_t scope, bool array_context, int depth);
  Flags structured(const formula::StructuredRef& ref) const;
  Flags call(const formula::ExprPtr& node, std::size_t scope, bool array_context, int depth, formula::ExprPtr* out);
};

formula::ExprPtr intersect(formula::ExprPtr operand) {
  return formula::make_unary(formula::UnaryOp::ImplicitIntersection, std::move(operand));
}

// Whole rows and columns count as several values even for a single row or column. A range does so
// only when its two corners differ, so A1:A1 is one value.
Flags Analysis::reference(const formula::FormulaRef& ref) const {
  using Kind = formula::RefArea::Kind;
  const formula::RefArea& area = ref.area;
  if (area.kind == Kind::Rows || area.kind == Kind::Cols) return {true, false};
  if (area.kind == Kind::Range) {
    // Only relative coordinates move, so a move can change whether a range is one cell: A$1:A2
    // moved up one row has both corners on the same cell. Signed 64-bit arithmetic keeps a move
    // above the first row or column from wrapping.
    const auto at = [](std::uint32_t place, bool fixed, std::int64_t by) {
      return fixed ? std::int64_t(place) : std::int64_t(place) + by;
    };
    if (at(area.cell.row, area.cell.row_abs, moved_rows) != at(area.cell2.row, area.cell2.row_abs, moved_rows) ||
        at(area.cell.col, area.cell.col_abs, moved_cols) != at(area.cell2.col, area.cell2.col_abs, moved_cols)) {
      return {true, false};
    }
  }
  // A single cell still stands for several values when it is taken across a span of sheets.
  return {ref.sheet.kind == formula::RefSheet::Kind::Span, false};
}

// Looks for a LET name first, then a defined name, then a table. The body of a defined name is
// analysed without rewriting, since marks can only go into the formula itself; a multi-valued
// result is marked where the name is used.
Flags Analysis::name(const std::string& text, std::size_t scope, bool array_context, int depth) {
  // Backwards, so that an inner LET's name hides an outer one spelled the same.
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (core::equals_ascii_nocase(it->name, text)) return it->flags;
  }
  std::string_view bare = text;
  // The last "!" is the separator, because a quoted sheet name may contain one itself.
  const std::size_t bang = text.rfind('!');
  if (bang != std::string::npos) {
    std::string_view sheet = std::string_view(text).substr(0, bang);
    if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') sheet = sheet.substr(1, sheet.size() - 2);
    // When no sheet has this name, the caller's scope stays and the part after "!" is looked up
    // from there.
    if (const auto index = model::sheet_index(workbook.sheets, formula::unquote_sheet_name(sheet))) scope = *index;
    bare = std::string_view(text).substr(bang + 1);
  }
  if (const model::DefinedName* defined = model::find_defined_name(workbook.names, bare, scope)) {
    formula::ExprPtr tree;
    if (parsed_names != nullptr && parsed_names->count(defined) != 0) {
      tree = parsed_names->at(defined);
    } else {
      std::string_view body = defined->formula;
      if (!body.empty() && body.front() == '=') body.remove_prefix(1);
      auto parsed = formula::parse_formula(body);
      if (parsed) tree = std::move(*parsed);
      // A failed parse is stored too, as a null tree, so a broken name is not parsed again at its
      // next use.
      if (parsed_names != nullptr) parsed_names->emplace(defined, tree);
    }
    // Nothing is known of a name that does not parse, so it counts as several values.
    if (!tree) return {true, false};
    // The move applies to the formula's own references only. It is set to zero while the body is
    // walked and put back afterwards for the rest of the formula.
    const std::int64_t rows = std::exchange(moved_rows, 0);
    const std::int64_t cols = std::exchange(moved_cols, 0);
    // A name bound to a sheet resolves the names in its body from that sheet; one without a scope
    // resolves them from where it is used.
    const Flags flags = analyse(tree, defined->scope.value_or(scope), array_context, depth + 1);
    moved_rows = rows;
    moved_cols = cols;
    return flags;
  }
  // A bare table name stands for the table's cells. A name found nowhere counts as one value.
  if (model::find_table(workbook, bare)) return {true, false};
  return {};
}

// One value only when both a single row and a single column are selected: T[@Price] is one value,
// T[Price] is several.
Flags Analysis::structured(const formula::StructuredRef& ref) const {
  const model::Table* table = nullptr;
  if (!ref.table.empty()) {
    if (const auto at = model::find_table(workbook, ref.table)) table = &workbook.sheets[at->sheet]->tables[at->table];
  } else if (sheet < workbook.sheets.size()) {
    // A reference without a table name means the table around the formula's cell, which is why the
    // analysis carries the row and column.
    table = model::table_at(*workbook.sheets[sheet], row, col);
  }
  bool single_column = false;
  if (ref.first_column) {
    single_column = !ref.last_column || core::equals_ascii_nocase(*ref.first_column, *ref.last_column);
  } else {
    // Without a column the reference spans the table's width, so it is one column only in a
    // one-column table. An unknown table is taken as wider.
    single_column = table != nullptr && table->columns.size() == 1;
  }
  bool single_row = false;
  for (const formula::TableSpecifier s : ref.specifiers) {
    if (s == formula::TableSpecifier::Headers || s == formula::TableSpecifier::Totals ||
        s == formula::TableSpecifier::ThisRow) {
      single_row = true;
    }
  }
  return {!(single_row && single_column), false};
}

// Analyses the arguments, marking those that need it, then derives the result's flags by function.
// LET comes first because its names must be bound while its body is walked.
Flags Analysis::call(const formula::ExprPtr& node, std::size_t scope, bool a, int depth, formula::ExprPtr* out) {
  const Expr::Call& c = *node->as<Expr::Call>();
  const std::string& fn = c.name;
  const auto& args = c.args;
  // The rewritten arguments, made only when one of them changes.
  std::vector<formula::ExprPtr> new_args;
  // Pointer equality means "unchanged". The argument list is copied at the first change only, so
  // an untouched call keeps its original node and callers can detect a rewrite by comparing
  // pointers.
  const auto keep_arg = [&](std::size_t i, formula::ExprPtr arg) {
    if (out == nullptr || (new_args.empty() && arg == args[i])) return;
    if (new_args.empty()) new_args.assign(args.begin(), args.end());
    new_args[i] = std::move(arg);
  };
  // Moves the new arguments out, so it runs once, when all of them are in place.
  const auto finish = [&](Flags flags) {
    if (out != nullptr && !new_args.empty()) *out = formula::make_call(fn, std::move(new_args));
    return flags;
  };

  // Arguments are name and value pairs followed by the body. A value that is a range is not marked
  // here but where its name meets a one-value place: LET(x,A1:A3,x+1) becomes LET(x,A1:A3,@x+1),
  // while SUM(x) would leave it whole.
  if (fn == "LET" && args.size() >= 3) {
    const std::size_t mark = bindings.size();
    Flags result;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
      if (!args[i] || !args[i]->is<Expr::Name>()) continue;
      formula::ExprPtr value_node = args[i + 1];
      const Flags value = analyse(args[i + 1], scope, a, depth + 1, out != nullptr ? &value_node : nullptr);
      keep_arg(i + 1, std::move(value_node));
      result.array_evaluated = result.array_evaluated || value.array_evaluated;
      // Bound only after its value has been analysed, so a value sees the names before it but not
      // its own.
      bindings.push_back(Binding{args[i]->as<Expr::Name>()->name, value});
    }
    formula::ExprPtr body_node = args.back();
    const Flags body = analyse(args.back(), scope, a, depth + 1, out != nullptr ? &body_node : nullptr);
    keep_arg(args.size() - 1, std::move(body_node));
    bindings.resize(mark);
    result.multi_valued = body.multi_valued;
    result.constant_array = body.constant_array;
    result.array_evaluated = result.array_evaluated || body.array_evaluated;
    return finish(result);
  }
  if (args.size() >= MAX_ARGUMENTS) {
    limited = true;
    return BOTH;
  }

  const bool native = array_native(fn);
  Flags result;
  bool rejected = false;
  bool rejected_constant = true;  // every argument rejected so far holds array constants only
  std::vector<Flags> arg_flags;
  arg_flags.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    // INDEX picks from a computed array, so its first argument is in array context: A1:A3*2 there
    // stays unmarked.
    const bool arg_context = a || native || (fn == "INDEX" && i == 0);
    formula::ExprPtr arg_node = args[i];
    Flags f = analyse(args[i], scope, arg_context, depth + 1, out != nullptr ? &arg_node : nullptr);
    // A multi-valued argument at a one-value place. When rewriting, ABS(A1:A3) becomes ABS(@A1:A3)
    // and gives one value. Without rewriting, the call is noted as yielding several values and as
    // evaluated over an array. ABS({1,2}) is left whole and yields a constant array.
    if (f.multi_valued && !accepts_array(fn, i, args.size())) {
      if (f.constant_array) {
        rejected = true;  // kept whole: the function's result comes of the whole array
      } else if (out != nullptr && !arg_context) {
        arg_node = intersect(std::move(arg_node));
        f.multi_valued = false;
      } else {
        rejected = true;
        rejected_constant = false;
        // In array context the function still runs once per element, so its result is
        // multi-valued, but that is expected there and not reported.
        if (!arg_context) result.array_evaluated = true;
      }
    }
    keep_arg(i, std::move(arg_node));
    arg_flags.push_back(f);
    result.array_evaluated = result.array_evaluated || f.array_evaluated;
  }
  const auto multi = [&](std::size_t i) { return i < arg_flags.size() && arg_flags[i].multi_valued; };

  if (always_array().count(fn) != 0) {
    result.multi_valued = true;
  } else if (passes_multi(fn)) {
    // Starts true and is cleared by a multi-valued argument that is not constant: IF(A1,{1,2},3)
    // stays a constant array, IF(A1,{1,2},B1:B3) does not.
    result.constant_array = true;
    for (const Flags& f : arg_flags) {
      result.multi_valued = result.multi_valued || f.multi_valued;
      result.constant_array = result.constant_array && (!f.multi_valued || f.constant_array);
    }
    // Without a multi-valued argument the loop leaves the flag true, so it is dropped here.
    result.constant_array = result.constant_array && result.multi_valued;
  } else if (fn == "ROW" || fn == "COLUMN") {
    // The range itself is accepted, but the function returns one number per row or column of it.
    // Outside array context the whole call is marked, giving @ROW(A1:A3), even inside a function
    // that accepts arrays.
    result.multi_valued = multi(0);
    if (multi(0) && !a) {
      if (out == nullptr) {
        result.array_evaluated = true;
      } else {
        // The rewritten arguments must be in *out before the "@" is wrapped around it.
        finish(result);
        *out = intersect(*out);
        result.multi_valued = false;
        return result;
      }
    }
  } else if (fn == "INDEX") {
    // One value only when the position is certain. INDEX(A1:C9,3,2) and INDEX(A1:A9,3) are;
    // INDEX(A1:C9,3) yields a row, and zero selects a whole row or column. A position taken from a
    // cell is unknown and counts as several.
    bool single = false;
    const auto row_arg = args.size() >= 2 ? number_literal(args[1]) : std::nullopt;
    if (row_arg && *row_arg >= 1) {
      if (args.size() >= 3) {
        const auto col_arg = number_literal(args[2]);
        single = col_arg && *col_arg >= 1;
      } else if (args.size() == 2 && args[0] && args[0]->is<Expr::Ref>()) {
        single = formula::reference_bounds(args[0]->as<Expr::Ref>()->ref).cols() == 1;
      }
    }
    result.multi_valued = !single;
  } else if (fn == "OFFSET") {
    // Without a height and width the result has the size of the base reference, so its flag
    // carries over. A height or width that is not the literal 1 counts as several values:
    // OFFSET(A1,1,0,1,1) is one, OFFSET(A1,1,0,B1) is several.
    if (args.size() < 4) {
      result.multi_valued = multi(0);
    } else {
      const auto height = number_literal(args[3]);
      if (height && *height == 1) {
        if (args.size() < 5) {
          result.multi_valued = multi(0);
        } else {
          const auto width = number_literal(args[4]);
          result.multi_valued = !(width && *width == 1);
        }
      } else {
        result.multi_valued = true;
      }
    }
  } else if (fn == "XLOOKUP") {
    // The result's shape can be told only from two plain references; anything else counts as
    // several values.
    if (args.size() < 3 || rejected || !args[1] || !args[2] || !args[1]->is<Expr::Ref>() ||
        !args[2]->is<Expr::Ref>()) {
      result.multi_valued = true;
    } else {
      const core::RangeRef lookup = formula::reference_bounds(args[1]->as<Expr::Ref>()->ref);
      const core::RangeRef ret = formula::reference_bounds(args[2]->as<Expr::Ref>()->ref);
      // A vertical lookup range picks one row of the return range: with A1:A9 as lookup, B1:B9
      // yields one value and B1:D9 three. Any other lookup range is taken as horizontal and picks
      // one column.
      result.multi_valued = lookup.cols() == 1 ? ret.cols() > 1 : ret.rows() > 1;
    }
  } else if (fn == "INDIRECT") {
    // Only a text literal can be examined in advance. A literal FALSE as second argument selects
    // R1C1 notation, so that text is not parsed here.
    const bool literal = !args.empty() && args[0] && args[0]->is<Expr::Text>() &&
                         !(args.size() >= 2 && is_false_literal(args[1]));
    if (!literal) {
      result.multi_valued = true;
    } else {
      const auto& text = args[0]->as<Expr::Text>()->value;
      auto parsed = formula::parse_formula(text ? std::string_view(*text) : std::string_view());
      // Text that does not parse counts as several values. No output is passed, because marks
      // cannot be put inside a text literal.
      result.multi_valued = !parsed || analyse(*parsed, scope, a, depth + 1).multi_valued;
    }
  } else {
    // A call whose name is a defined name runs that name's formula, which is not examined here, so
    // its result counts as several values and not as a constant array.
    const bool named = model::find_defined_name(workbook.names, fn, scope) != nullptr;
    result.multi_valued = rejected || named;
    result.constant_array = rejected && rejected_constant && !named;
  }
  return finish(result);
}

Flags Analysis::analyse(const formula::ExprPtr& node, std::size_t scope, bool a, int depth, formula::ExprPtr* out) {
  // Set before any return, so a subtree that is unchanged or cut off by a limit comes back as the
  // same node.
  if (out != nullptr) *out = node;
  if (depth >= MAX_DEPTH || budget == 0) {
    limited = true;
    return BOTH;
  }
  --budget;
  if (!node) return {};
  const Expr& e = *node;
  formula::ExprPtr* const rewrite = out;
  // A multi-valued operand that meets a one-value place outside array context.
  const auto meets_single = [&](Flags& f, formula::ExprPtr& operand) {
    if (!f.multi_valued || a || f.constant_array) return false;
    if (rewrite == nullptr) return true;
    operand = intersect(std::move(operand));
    f.multi_valued = false;
    return false;
  };
  switch (e.kind()) {
    case ExprKind::Number:
    case ExprKind::Text:
    case ExprKind::Bool:
    case ExprKind::Error:
    case ExprKind::Missing:
      return {};
    // {5} is one value; {1,2} and {1;2} are several and constant, so they go unmarked at one-value
    // places.
    case ExprKind::Array: {
      const auto& rows = e.as<Expr::Array>()->rows;
      const bool several = rows.size() >= 2 || (rows.size() == 1 && rows[0].size() >= 2);
      return {several, false, several};
    }
    case ExprKind::Ref:
      return reference(e.as<Expr::Ref>()->ref);
    case ExprKind::Name:
      return name(e.as<Expr::Name>()->name, scope, a, depth);
    case ExprKind::StructRef:
      return structured(e.as<Expr::StructRef>()->ref());
    case ExprKind::Unary: {
      const auto& u = *e.as<Expr::Unary>();
      formula::ExprPtr operand_node = u.operand;
      Flags operand = analyse(u.operand, scope, a, depth + 1, rewrite != nullptr ? &operand_node : nullptr);
      Flags result;
      // These operators produce an array whatever the operand is, whereas an explicit "@" just
      // below always gives one value. Array evaluation inside the operand is still passed up.
      if (formula::is_trim(u.op) || u.op == formula::UnaryOp::Spill) {
        result = {true, operand.array_evaluated};
      } else if (u.op == formula::UnaryOp::ImplicitIntersection) {
        result = {false, operand.array_evaluated};
      } else {
        const bool evaluated = meets_single(operand, operand_node);
        result = {operand.multi_valued, operand.array_evaluated || evaluated, operand.constant_array};
      }
      if (rewrite != nullptr && operand_node != u.operand) *rewrite = formula::make_unary(u.op, std::move(operand_node));
      return result;
    }
    case ExprKind::Binary: {
      const auto& b = *e.as<Expr::Binary>();
      formula::ExprPtr left_node = b.left;
      formula::ExprPtr right_node = b.right;
      Flags l = analyse(b.left, scope, a, depth + 1, rewrite != nullptr ? &left_node : nullptr);
      Flags r = analyse(b.right, scope, a, depth + 1, rewrite != nullptr ? &right_node : nullptr);
      // Range, union and intersection combine references, not values, so their operands are never
      // marked and the result is taken as several cells.
      const bool reference_op = b.op == formula::BinaryOp::Range || b.op == formula::BinaryOp::Union ||
                                b.op == formula::BinaryOp::Intersect;
      Flags result;
      if (reference_op) {
        result = {true, l.array_evaluated || r.array_evaluated};
      } else {
        const bool left_evaluated = meets_single(l, left_node);
        const bool right_evaluated = meets_single(r, right_node);
        // Read after meets_single, which may have cleared the flags: A1:A3*{1,2} becomes
        // @A1:A3*{1,2}, and the result is then a constant array.
        const bool multi = l.multi_valued || r.multi_valued;
        result = {multi, l.array_evaluated || r.array_evaluated || left_evaluated || right_evaluated,
                  multi && (!l.multi_valued || l.constant_array) && (!r.multi_valued || r.constant_array)};
      }
      if (rewrite != nullptr && (left_node != b.left || right_node != b.right)) {
        *rewrite = formula::make_binary_node(b.op, std::move(left_node), std::move(right_node));
      }
      return result;
    }
    case ExprKind::Paren: {
      const auto& p = *e.as<Expr::Paren>();
      formula::ExprPtr inner_node = p.inner;
      const Flags inner = analyse(p.inner, scope, a, depth + 1, rewrite != nullptr ? &inner_node : nullptr);
      if (rewrite != nullptr && inner_node != p.inner) *rewrite = formula::make_paren(std::move(inner_node));
      return inner;
    }
    case ExprKind::Call:
      return call(node, scope, a, depth, rewrite);
    // What an invoked expression returns cannot be told here, so it counts as several values and
    // its parts are not walked.
    case ExprKind::Invoke:
      return {true, false};
  }
  return {};
}

bool has_implicit_intersection(const Expr& tree) {
  bool found = false;
  formula::visit_expr(tree, [&found](const Expr& e) {
    if (const auto* u = e.as<Expr::Unary>(); u && u->op == formula::UnaryOp::ImplicitIntersection) found = true;
  });
  return found;
}

formula::ExprPtr without_implicit_intersection(const formula::ExprPtr& tree) {
  return formula::rewrite_expr(tree, [](const formula::ExprPtr& node) -> formula::ExprPtr {
    const auto* u = node->as<Expr::Unary>();
    return u != nullptr && u->op == formula::UnaryOp::ImplicitIntersection ? u->operand : node;
  });
}

}  // namespace

// Returns nothing for a missing tree, when a limit was reached, and when there is nothing to mark,
// so the caller's tree then stands as it is.
std::optional<model::SharedExpr> intersect_legacy_formula(const model::Workbook& workbook, std::size_t sheet_index,
                                                          std::uint32_t row, std::uint32_t col,
                                                          const model::SharedExpr& tree, ParsedNames* names) {
  if (!tree) return std::nullopt;
  Analysis analysis{workbook, sheet_index, row, col, NODE_BUDGET, {}};
  analysis.parsed_names = names;
  formula::ExprPtr out = tree;
  const Flags root = analysis.analyse(tree, sheet_index, false, 0, &out);
  // A partly marked tree would change the formula's meaning in some places and not in others, so
  // it is thrown away.
  if (analysis.limited) return std::nullopt;
  // The cell itself takes one value.
  if (root.multi_valued) out = intersect(std::move(out));
  // Unchanged nodes keep their identity, so the same pointer means no mark was added.
  if (out == tree) return std::nullopt;
  return out;
}

// Tells whether intersect_legacy_formula would mark the tree once moved by the given rows and
// columns, without building the moved tree. On a limit it answers false, just as that function
// returns nothing.
bool legacy_formula_needs_marks(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                                std::uint32_t col, const model::SharedExpr& tree, std::int64_t moved_rows,
                                std::int64_t moved_cols, ParsedNames* names) {
  if (!tree) return false;
  Analysis analysis{workbook, sheet_index, row, col, NODE_BUDGET, {}};
  analysis.parsed_names = names;
  analysis.moved_rows = moved_rows;
  analysis.moved_cols = moved_cols;
  formula::ExprPtr out = tree;
  const Flags root = analysis.analyse(tree, sheet_index, false, 0, &out);
  if (analysis.limited) return false;
  // A multi-valued root counts as well, since the cell's own "@" would go around it.
  return root.multi_valued || out != tree;
}

namespace {

// formula_needs_dynamic_array for the formula's tree at its cell.
bool tree_needs_dynamic_array(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                              std::uint32_t col, const model::SharedExpr& tree) {
  // Analysed without an output, so a range at a one-value place is left standing and shows up in
  // array_evaluated.
  Analysis analysis{workbook, sheet_index, row, col, NODE_BUDGET, {}};
  const Flags root = analysis.analyse(tree, sheet_index, false, 0);
  if (root.multi_valued || root.array_evaluated) return true;
  // An explicit "@" counts too, even though it makes the result one value.
  return has_implicit_intersection(*tree);
}

}  // namespace

// Settles in which of three ways a formula is stored: with no "@" in it, by whether it needs a
// dynamic array; with "@" that can be left out, as an ordinary formula plus the bare tree to
// write; otherwise with its "@" kept.
StoredFormulaForm stored_formula_form(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                                      std::uint32_t col, const model::Formula& formula) {
  // The tree is moved to the cell (or parsed) once, for the questions below and for the writer.
  model::SharedExpr tree = model::formula_expr(formula);
  if (!tree) return {};
  if (!has_implicit_intersection(*tree)) {
    const bool dynamic = tree_needs_dynamic_array(workbook, sheet_index, row, col, tree);
    return {dynamic, nullptr, std::move(tree)};
  }
  // Where the "@" are exactly the places at which a reader that intersects implicitly does so by
  // itself, the formula is stored without them.
  formula::ExprPtr bare = without_implicit_intersection(tree);
  // Strips the "@" and marks afresh. The trees are different nodes, so their printed text is
  // compared. @A1:A3*2 comes back the same and is stored as A1:A3*2. SUM(@A1:A3) does not, because
  // SUM(A1:A3) gets no marks, so its "@" must stay.
  const auto again = intersect_legacy_formula(workbook, sheet_index, row, col, bare);
  if (again && formula::print_formula_a1(**again) == formula::print_formula_a1(*tree)) {
    return {false, std::move(bare), std::move(tree)};
  }
  // Otherwise they stay; the formula is an ordinary one when nothing else in it yields several values.
  Analysis analysis{workbook, sheet_index, row, col, NODE_BUDGET, {}};
  // Here the "@" have already resolved their operands, so SUM(@A1:A3) comes out as an ordinary
  // formula.
  const Flags root = analysis.analyse(tree, sheet_index, false, 0);
  return {root.multi_valued || root.array_evaluated, nullptr, std::move(tree)};
}

// Unlike stored_formula_form, this answers true for any formula with an explicit "@", without
// testing whether the "@" could be left out.
bool formula_needs_dynamic_array(const model::Workbook& workbook, std::size_t sheet_index, std::uint32_t row,
                                 std::uint32_t col, const model::Formula& formula) {
  const model::SharedExpr tree = model::formula_expr(formula);
  if (!tree) return false;
  return tree_needs_dynamic_array(workbook, sheet_index, row, col, tree);
}

}  // namespace quorvel::xlsx
