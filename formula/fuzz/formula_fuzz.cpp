// Lexes and parses arbitrary text. Whatever parses must print to text that parses again and prints
// the same (printing is a fixed point); so must the trees that shifting and offsetting make.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/token.hpp"
#include "formula/walk.hpp"

namespace {

using namespace quorvel::formula;

void check_fixed_point(const Expr& tree) {
  const std::string printed = print_formula_a1(tree);
  auto again = parse_formula(printed, false);
  if (!again) {
    // A rewritten tree may print beyond the length limit (A1 moved to XFD1048576); that text is
    // refused by design. Anything else must read back.
    if (again.error().message == "formula is longer than 8192 characters") return;
    std::abort();
  }
  if (print_formula_a1(**again) != printed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)lex_formula(text, size % 2 == 1);
  if (auto spanish = parse_formula(text, true); spanish.ok()) (void)print_formula_a1(**spanish);
  auto tree = parse_formula(text, false);
  if (!tree) {
    if (tree.error().position > text.size()) std::abort();
    return 0;
  }
  const ExprPtr& root = *tree;
  check_fixed_point(*root);
  std::string r1c1;
  print_formula(*root, r1c1, RefStyle::r1c1(5, 5));
  check_fixed_point(*shift_references(root, -3, 2));
  check_fixed_point(*offset_references(root, -1, -1));
  (void)has_relative_reference(*root);
  return 0;
}
