#pragma once
// Calls to functions that the workbook defines itself (defined names holding a LAMBDA) are spelt as
// the defined name spells them.

#include <string>
#include <vector>

#include "model/formula.hpp"

namespace quorvel::model {

struct Workbook;

// The names, as spelt, of the workbook's defined names (any scope, stored order) whose formula, after
// its leading "=" characters and then leading white space, begins with "lambda(" in any letter case.
std::vector<std::string> lambda_names(const Workbook& workbook);

// The tree with every call to a LAMBDA name respelt to that name's spelling (letters compared without
// regard to ASCII case; the first matching name wins). Unchanged subtrees stay shared; without LAMBDA
// names the tree comes back as it is.
SharedExpr match_defined_name_case(const Workbook& workbook, const SharedExpr& tree);

// After a workbook file has been read: respells such calls in every cell formula and defined name.
// Does nothing, not even parsing, without LAMBDA names; copies only the sheets and bands it changes.
void normalize_all_formulas(Workbook& workbook);

}  // namespace quorvel::model
