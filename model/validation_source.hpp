#pragma once
// How the texts of a validation rule read: the source of a list rule (a literal list of items, or a
// reference or a name whose value gives them) and the typed bounds of date and time rules. The check of an entry, the in-cell drop-down and the file writers ask the same.

#include <cstddef>
#include <optional>
#include <string_view>

#include "model/validation.hpp"

namespace quorvel::model {

struct Workbook;

// True when `source` (a list rule's f1) is a reference or a name to evaluate on the sheet at
// `sheet_index`; false when it is a literal list. A text that begins with a double quote is a literal
// list; one holding "!" a source; otherwise a single reference is a source, and so is a single name
// when it is written after "=" or names a defined name (of the sheet or the workbook) or a table.
// A bare word that names nothing is a list of that one item; anything else is a literal list.
bool list_source_is_evaluated(const Workbook& workbook, std::size_t sheet_index, std::string_view source);

// The number a bound of a date or time rule stands for when it is not a formula: a text that does not
// begin with "=" and that typed input reads as a number (a date, a time or a plain number) is that
// number, in the workbook's date system. None for other kinds and for every other text, which is
// then a formula to evaluate.
std::optional<double> typed_validation_bound(ValidationKind kind, std::string_view bound, bool date1904);

// Whether a text of the rule (`first`: f1, else f2) is no formula in any workbook: a list of items (a
// list source other than a single reference or name) or a bound that typed_validation_bound reads.
// Nothing in such a text moves when cells move or are copied.
bool validation_text_is_literal(const Validation& rule, std::string_view text, bool first);

}  // namespace quorvel::model
