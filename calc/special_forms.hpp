#pragma once
// The calls the calculation treats apart from the registry's plain functions, in one table: the forms
// the evaluator handles itself (their arguments are evaluated lazily, or read as references), and
// the calls whose dependencies are not their references alone. The evaluator's dispatch, the
// dependency scan and the function help all read this table; a registry function's own volatility
// is its row's FN_VOLATILE flag.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::calc {

// How the evaluator handles a call (None: the registry's function, called with evaluated arguments).
enum class Form : std::uint8_t {
  None, If, Ifs, IfError, IfNa, Choose, Switch, Text, XLookup, Index, Offset, TrimRange,
  Let, Lambda, IsOmitted, Map, Reduce, Scan, ByRow, ByCol, MakeArray, GroupBy,
  RefInfo, Indirect, Subtotal, Aggregate,
};

// What the dependency scan makes of a call beyond its references.
enum class ScanRule : std::uint8_t {
  References,  // its references are what it reads
  Volatile,    // what it reads is known only when it runs: it is calculated at every recalculation
  SumRange,    // three arguments: the first argument's shape placed at the third's corner is read
};

struct SpecialForm {
  std::string_view name;  // upper case, as the parser gives call names
  Form form;
  ScanRule scan;
  // The function help's texts, for forms that no registry table carries (else empty: the registry
  // record's own texts are listed).
  std::string_view category;
  std::string_view signature;
  std::string_view help;
};

inline constexpr SpecialForm SPECIAL_FORMS[] = {
    {"IF", Form::If, ScanRule::References, "Logical", "IF(logical_test, [value_if_true], [value_if_false])",
     "Returns one value if a condition is true and another if it's false."},
    {"IFS", Form::Ifs, ScanRule::References, "Logical", "IFS(test1, value1, ...)",
     "Returns the value of the first true condition."},
    {"IFERROR", Form::IfError, ScanRule::References, "Logical", "IFERROR(value, value_if_error)",
     "Returns a fallback when a value is an error."},
    {"IFNA", Form::IfNa, ScanRule::References, "Logical", "IFNA(value, value_if_na)",
     "Returns a fallback when a value is #N/A."},
    {"CHOOSE", Form::Choose, ScanRule::References, "Lookup", "CHOOSE(index_num, value1, [value2], ...)",
     "Picks a value from a list by position."},
    {"SWITCH", Form::Switch, ScanRule::References, "Logical", "SWITCH(expression, value1, result1, ..., [default])",
     "Matches a value against a list of cases."},
    {"ROW", Form::RefInfo, ScanRule::References, "Lookup", "ROW([reference])", "Row number of a reference."},
    {"COLUMN", Form::RefInfo, ScanRule::References, "Lookup", "COLUMN([reference])", "Column number of a reference."},
    {"ROWS", Form::RefInfo, ScanRule::References, "Lookup", "ROWS(array)", "Number of rows in a reference or array."},
    {"COLUMNS", Form::RefInfo, ScanRule::References, "Lookup", "COLUMNS(array)",
     "Number of columns in a reference or array."},
    {"OFFSET", Form::Offset, ScanRule::Volatile, "Lookup", "OFFSET(reference, rows, cols, [height], [width])",
     "A reference shifted from a starting point."},
    {"INDIRECT", Form::Indirect, ScanRule::Volatile, "Lookup", "INDIRECT(ref_text, [a1])",
     "The reference named by a text string."},
    {"INDEX", Form::Index, ScanRule::References, "Lookup", "INDEX(array, row_num, [column_num], [area_num])",
     "The value or reference at a position."},
    {"SUBTOTAL", Form::Subtotal, ScanRule::References, "MathTrig", "SUBTOTAL(function_num, ref1, ...)",
     "A subtotal that can skip hidden rows."},
    {"AGGREGATE", Form::Aggregate, ScanRule::References, "MathTrig", "AGGREGATE(function_num, options, ref1, ...)",
     "An aggregate that can skip hidden rows and errors."},
    {"TEXT", Form::Text, ScanRule::References, "Text", "TEXT(value, format_text)", "Formats a number as text."},
    {"LET", Form::Let, ScanRule::References, "Logical", "LET(name1, value1, ..., calculation)",
     "Names intermediate results."},
    {"LAMBDA", Form::Lambda, ScanRule::References, "Logical", "LAMBDA([parameter1, ...], calculation)",
     "Creates a reusable custom function."},
    {"MAP", Form::Map, ScanRule::References, "Logical", "MAP(array1, ..., lambda)", "Applies a LAMBDA to each value."},
    {"REDUCE", Form::Reduce, ScanRule::References, "Logical", "REDUCE(initial_value, array, lambda)",
     "Accumulates an array into one value."},
    {"SCAN", Form::Scan, ScanRule::References, "Logical", "SCAN(initial_value, array, lambda)",
     "Running accumulation of an array."},
    {"BYROW", Form::ByRow, ScanRule::References, "Logical", "BYROW(array, lambda)", "Applies a LAMBDA to each row."},
    {"BYCOL", Form::ByCol, ScanRule::References, "Logical", "BYCOL(array, lambda)",
     "Applies a LAMBDA to each column."},
    {"MAKEARRAY", Form::MakeArray, ScanRule::References, "Logical", "MAKEARRAY(rows, cols, lambda)",
     "Builds an array from a LAMBDA."},
    {"CELL", Form::RefInfo, ScanRule::Volatile, "Information", "CELL(info_type, [reference])",
     "Information about a cell."},
    {"ISREF", Form::RefInfo, ScanRule::References, "Information", "ISREF(value)", "TRUE for references."},
    {"ISFORMULA", Form::RefInfo, ScanRule::References, "Information", "ISFORMULA(reference)",
     "TRUE when the cell has a formula."},
    {"FORMULATEXT", Form::RefInfo, ScanRule::References, "Lookup", "FORMULATEXT(reference)",
     "The formula of a cell as text."},
    {"SHEET", Form::RefInfo, ScanRule::References, "Information", "SHEET([value])", "Sheet number."},
    {"SHEETS", Form::RefInfo, ScanRule::References, "Information", "SHEETS([reference])", "Number of sheets."},
    {"AREAS", Form::RefInfo, ScanRule::References, "Lookup", "AREAS(reference)", "Number of areas in a reference."},
    {"TRIMRANGE", Form::TrimRange, ScanRule::References, "Lookup", "TRIMRANGE(range, [trim_rows], [trim_cols])",
     "A range or array without its blank outer rows and columns."},
    {"ISOMITTED", Form::IsOmitted, ScanRule::References, "Information", "ISOMITTED(argument)",
     "TRUE when a LAMBDA argument was left out."},
    // Registry functions the evaluator calls in a form of its own, with the registry's texts.
    {"XLOOKUP", Form::XLookup, ScanRule::References, {}, {}, {}},
    {"GROUPBY", Form::GroupBy, ScanRule::References, {}, {}, {}},
    {"PIVOTBY", Form::GroupBy, ScanRule::References, {}, {}, {}},
    // Registry functions whose dependencies are not their references.
    {"INFO", Form::None, ScanRule::Volatile, {}, {}, {}},
    {"SUMIF", Form::None, ScanRule::SumRange, {}, {}, {}},
    {"AVERAGEIF", Form::None, ScanRule::SumRange, {}, {}, {}},
};

inline constexpr std::size_t LONGEST_SPECIAL_FORM = 11;
static_assert([] {
  for (const SpecialForm& f : SPECIAL_FORMS) {
    if (f.name.size() < 2 || f.name.size() > LONGEST_SPECIAL_FORM) return false;
  }
  return true;
}());

// The row of a call name (compared exactly), or null.
constexpr const SpecialForm* find_special_form(std::string_view name) {
  if (name.size() < 2 || name.size() > LONGEST_SPECIAL_FORM) return nullptr;
  for (const SpecialForm& f : SPECIAL_FORMS) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace quorvel::calc
