#pragma once
// Formula text at the file boundary. The engine keeps formulas in its own dialect (plain function
// names, plain LAMBDA and LET parameters, the "@", "#" and trim-range operators); a package stores
// them with the prefixes of newer spreadsheet versions ("_xlfn.", "_xlfn._xlws.", "_xlpm.") and with
// function calls in place of those operators. Neither direction wants a leading "=" (one is
// dropped), and text the formula parser refuses passes through unchanged.

#include <string>
#include <string_view>

#include "model/formula.hpp"

namespace quorvel::xlsx {

// Engine text to file text.
std::string formula_to_ooxml(std::string_view text);
// The same for a cell's formula, reusing its parsed tree when it has one.
std::string write_ooxml_formula_text(const model::Formula& formula);
// The file text of a cell formula's tree as model::formula_expr gives it (moved to its cell).
std::string write_ooxml_tree_text(const model::SharedExpr& tree);
// File text to engine text.
std::string formula_from_ooxml(std::string_view text);

}  // namespace quorvel::xlsx
