// Lexes and parses arbitrary text. Whatever parses must print to text that parses again and prints
// the same (printing is a fixed point); so must the trees that shifting and offsetting make, and the
// tree with a spill of a cell after it on the right of ":" or of a trim operator (ANCHORARRAY in a
// file gives such shapes, which typed text never does). A parse error shows tokens as written.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/fuzz/fuzz_flags.hpp"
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

// After "found " or "unexpected " comes the token as written (in backticks), "character `", or the
// end of the formula; never the lexer's names for its tokens (Op("#"), LParen). Words inside a quoted
// token are the formula's own text (a sheet named "found Mar"), not the message's; tokens are quoted
// as written, so a formula holding a backtick is not checked.
void check_message(const std::string& message) {
  bool quoted = false;
  for (std::size_t at = 0; at < message.size(); ++at) {
    if (message[at] == '`') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    for (std::string_view lead : {"found ", "unexpected "}) {
      if (std::string_view(message).substr(at).starts_with(lead)) {
        const std::string_view rest = std::string_view(message).substr(at + lead.size());
        if (rest.starts_with('`') || rest.starts_with("character `") || rest.starts_with("end of formula")) continue;
        std::abort();
      }
    }
  }
}

}  // namespace

// The corpus holds formulas at the length limit for its replay; each takes milliseconds through the
// checks below, so fuzzing stays at a quarter of it (nesting to the limit takes far less).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_input_cap(argc, argv, 2048);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)lex_formula(text, size % 2 == 1);
  if (auto spanish = parse_formula(text, true); spanish.ok()) (void)print_formula_a1(**spanish);
  auto tree = parse_formula(text, false);
  if (!tree) {
    if (tree.error().position > text.size()) std::abort();
    // A token as written that holds a backtick ends its quotes early; the words after it are then
    // the formula's own text again, so only formulas without one have their messages checked.
    if (text.find('`') == std::string_view::npos) check_message(tree.error().message);
    return 0;
  }
  const ExprPtr& root = *tree;
  check_fixed_point(*root);
  std::string r1c1;
  print_formula(*root, r1c1, RefStyle::r1c1(5, 5));
  check_fixed_point(*shift_references(root, -3, 2));
  check_fixed_point(*offset_references(root, -1, -1));
  const ExprPtr spill =
      make_unary(UnaryOp::Spill, make_ref(FormulaRef{RefSheet::current(), RefArea::make_cell(CellAddress{1, 1, false, false})}));
  check_fixed_point(*make_binary_node(BinaryOp::Range, root, spill));
  check_fixed_point(*make_unary(UnaryOp::TrimAll, make_binary_node(BinaryOp::Range, root, spill)));
  (void)has_relative_reference(*root);
  return 0;
}
