#include "model/formula.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_MODEL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_MODEL_ASAN 1
#endif
#if defined(QUORVEL_MODEL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"

namespace quorvel::model {

// ---- Shared records ----

namespace {

struct NodeBlock;

// The record first, so that a handle's pointer to it is a pointer to its node as well.
struct FormulaNode {
  Formula formula;
  mutable std::atomic<std::uint64_t> holders{1};
  NodeBlock* block;  // the block the node was carved from
};
static_assert(std::is_standard_layout_v<FormulaNode>, "a record's address is its node's");
// In its block, a node takes no more than the 80-byte heap block a record and its count would take
// on their own.
static_assert(sizeof(void*) != 8 || sizeof(FormulaNode) <= 80, "a node takes no more than a heap block would");

// Nodes are carved a block at a time by the thread that makes them: a book's read makes hundreds
// of thousands of records on its parsing threads, and one allocation each cost more than the rest
// of making one. A block is freed when the last of its nodes is let go and its thread carves no
// more from it. Few nodes to a block, so that a record kept long keeps little memory with it.
constexpr std::uint32_t NODES_PER_BLOCK = 32;

struct NodeBlock {
  // Nodes not yet let go, counting every node the block can hold until its thread stops carving
  // from it (then the nodes it never carved are taken off): carving needs no count of its own.
  std::atomic<std::uint32_t> live{NODES_PER_BLOCK};
  alignas(FormulaNode) unsigned char bytes[NODES_PER_BLOCK * sizeof(FormulaNode)];
};

// A node let go is marked unreadable where the address sanitizer runs, as its own allocation freed
// would be: its block may live on for the others.
void forget_node(const FormulaNode* node) {
#if defined(QUORVEL_MODEL_ASAN)
  ASAN_POISON_MEMORY_REGION(node, sizeof(FormulaNode));
#else
  (void)node;
#endif
}

void let_go_nodes(NodeBlock* block, std::uint32_t count) {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) delete block;
}

// The block a thread carves from, how many of its nodes it has carved, and a few nodes let go on
// the thread, made again first: a record replaced as soon as it is made (the reader's storing
// thread remakes those a parsing thread made against a formula the column no longer has) takes the
// place of the one it replaces instead of leaving it empty in its block.
struct Carver {
  static constexpr std::uint32_t MAX_SPARE = 64;
  struct Spare {
    FormulaNode* node;
    NodeBlock* block;
  };
  NodeBlock* block = nullptr;
  std::uint32_t used = 0;
  std::uint32_t spares = 0;
  Spare spare[MAX_SPARE];

  Carver();
  Carver(const Carver&) = delete;
  Carver& operator=(const Carver&) = delete;
  ~Carver();

  FormulaNode* make(Formula&& formula) {
    if (spares > 0) {
      const Spare s = spare[--spares];
#if defined(QUORVEL_MODEL_ASAN)
      ASAN_UNPOISON_MEMORY_REGION(s.node, sizeof(FormulaNode));
#endif
      return new (s.node) FormulaNode{std::move(formula), {1}, s.block};
    }
    if (block == nullptr || used == NODES_PER_BLOCK) {
      block = new NodeBlock;
      used = 0;
    }
    void* at = block->bytes + std::size_t(used) * sizeof(FormulaNode);
    auto* node = new (at) FormulaNode{std::move(formula), {1}, block};
    ++used;
    return node;
  }

  // A node just destroyed, kept to be made again while there is room, else let go to its block.
  void keep(FormulaNode* node, NodeBlock* node_block) {
    if (spares < MAX_SPARE) {
      spare[spares++] = Spare{node, node_block};
      return;
    }
    let_go_nodes(node_block, 1);
  }
};

thread_local Carver carver;
// Whether this thread's carver is there to keep nodes: records let go while a thread ends, after
// its carver went, go straight back to their blocks. Plain data, readable until the thread is gone.
thread_local bool carver_here = false;

Carver::Carver() { carver_here = true; }

Carver::~Carver() {
  carver_here = false;
  for (std::uint32_t i = 0; i < spares; ++i) let_go_nodes(spare[i].block, 1);
  if (block != nullptr && used < NODES_PER_BLOCK) let_go_nodes(block, NODES_PER_BLOCK - used);
}

const FormulaNode* formula_node(const Formula* formula) { return reinterpret_cast<const FormulaNode*>(formula); }

}  // namespace

SharedFormula share_formula_record(const Formula* adopted);
SharedFormula share_formula_record(const Formula* adopted) { return SharedFormula(adopted); }

SharedFormula share_formula(Formula formula) {
  const FormulaNode* node = carver.make(std::move(formula));
  return share_formula_record(&node->formula);
}

namespace detail {

void hold_formula(const Formula* formula) noexcept {
  formula_node(formula)->holders.fetch_add(1, std::memory_order_relaxed);
}

void let_go_formula(const Formula* formula) noexcept {
  const FormulaNode* node = formula_node(formula);
  if (node->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    NodeBlock* block = node->block;
    auto* place = const_cast<FormulaNode*>(node);
    place->~FormulaNode();
    forget_node(place);
    if (carver_here) {
      carver.keep(place, block);
    } else {
      let_go_nodes(block, 1);
    }
  }
}

long formula_holders(const Formula* formula) noexcept {
  return static_cast<long>(formula_node(formula)->holders.load(std::memory_order_relaxed));
}

}  // namespace detail

Formula formula_from_text(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  auto parsed = formula::parse_formula(text);
  if (!parsed.ok()) return Formula{std::string(text), std::nullopt, nullptr};
  SharedExpr tree = std::move(parsed).value();
  std::string printed = formula::print_formula_a1(*tree);
  return Formula{std::move(printed), std::nullopt, std::move(tree)};
}

Formula formula_from_expr(SharedExpr tree) {
  if (!tree) return Formula{};
  std::string printed = formula::print_formula_a1(*tree);
  return Formula{std::move(printed), std::nullopt, std::move(tree)};
}

SharedExpr formula_expr(const Formula& formula) {
  if (formula.tree) {
    if (!formula.shifted()) return formula.tree;
    return formula::shift_references(formula.tree, formula.shift_rows, formula.shift_cols);
  }
  auto parsed = formula::parse_formula(formula.text);
  if (!parsed.ok()) return nullptr;
  return std::move(parsed).value();
}

std::optional<Formula> formula_moved(const Formula& formula, std::int64_t rows, std::int64_t cols) {
  SharedExpr tree = formula.tree;
  if (tree) {
    rows += formula.shift_rows;
    cols += formula.shift_cols;
  } else {
    tree = formula_expr(formula);
    if (!tree) return std::nullopt;
  }
  std::string text;
  if (formula::print_formula_shifted(*tree, text, rows, cols)) {
    Formula moved{std::move(text), std::nullopt, std::move(tree)};
    moved.shift_rows = static_cast<std::int32_t>(rows);
    moved.shift_cols = static_cast<std::int32_t>(cols);
    return moved;
  }
  return formula_from_expr(formula::shift_references(tree, rows, cols));
}

const FilledFormulas::Last* FilledFormulas::last_above(std::uint32_t row, std::uint32_t col) const {
  if (col >= by_col_.size() || !by_col_[col].tree || by_col_[col].row >= row) return nullptr;
  return &by_col_[col];
}

namespace {

bool prints_moved_as(const formula::Expr& tree, std::string_view text, std::int64_t rows, std::int64_t cols) {
  // Printed into a buffer kept from cell to cell.
  thread_local std::string printed;
  printed.clear();
  return formula::print_formula_shifted(tree, printed, rows, cols) && printed == text;
}

// A member of the fill group of `tree`, written for the cell (tree_row, tree_col): the formula's
// text is one exact allocation.
Formula group_member(std::string_view text, const SharedExpr& tree, std::int64_t rows, std::int64_t cols) {
  Formula filled{std::string(text), std::nullopt, tree};
  filled.shift_rows = static_cast<std::int32_t>(rows);
  filled.shift_cols = static_cast<std::int32_t>(cols);
  return filled;
}

}  // namespace

const formula::ShiftedPrinter& FilledFormulas::printer_of(const Last& last) {
  if (!last.printer) last.printer = std::make_shared<const formula::ShiftedPrinter>(*last.tree);
  return *last.printer;
}

std::optional<Formula> FilledFormulas::filled_at(std::string_view text, std::uint32_t row, std::uint32_t col) const {
  const Last* last = last_above(row, col);
  if (last == nullptr) return std::nullopt;
  const std::int64_t rows = std::int64_t(row) - last->tree_row;
  const std::int64_t cols = std::int64_t(col) - last->tree_col;
  if (!printer_of(*last).matches(text, rows, cols)) return std::nullopt;
  return group_member(text, last->tree, rows, cols);
}

std::vector<FilledFormulas::Source> FilledFormulas::sources() const {
  std::vector<Source> out(by_col_.size());
  for (std::size_t c = 0; c < by_col_.size(); ++c) {
    if (!by_col_[c].tree) continue;
    printer_of(by_col_[c]);
    out[c] = Source{by_col_[c].tree, by_col_[c].tree_row, by_col_[c].tree_col, by_col_[c].printer};
  }
  return out;
}

bool FilledFormulas::fills(const Source& source, std::string_view text, std::uint32_t row, std::uint32_t col) {
  if (!source.tree) return false;
  const std::int64_t rows = std::int64_t(row) - source.tree_row;
  const std::int64_t cols = std::int64_t(col) - source.tree_col;
  if (!source.printer) return prints_moved_as(*source.tree, text, rows, cols);
  return source.printer->matches(text, rows, cols);
}

std::optional<Formula> FilledFormulas::filled_at(std::string_view text, std::uint32_t row, std::uint32_t col,
                                                 const Source& source, bool fills) const {
  if (!continues(source, row, col)) return filled_at(text, row, col);
  if (!fills) return std::nullopt;
  return member(source, text, row, col);
}

Formula FilledFormulas::member(const Source& source, std::string_view text, std::uint32_t row, std::uint32_t col) {
  return group_member(text, source.tree, std::int64_t(row) - source.tree_row, std::int64_t(col) - source.tree_col);
}

bool FilledFormulas::continues(const Source& source, std::uint32_t row, std::uint32_t col) const {
  const Last* last = last_above(row, col);
  return last != nullptr && source.tree && last->tree == source.tree && last->tree_row == source.tree_row &&
         last->tree_col == source.tree_col;
}

bool FilledFormulas::continue_with(const Source& source, std::uint32_t row, std::uint32_t col) {
  if (!continues(source, row, col)) return false;
  // The member's tree and the cell it was written for are the column's already: only the row moves.
  by_col_[col].row = row;
  return true;
}

std::optional<Formula> FilledFormulas::moved_to(std::string_view text, std::uint32_t row, std::uint32_t col) const {
  const Last* last = last_above(row, col);
  if (last == nullptr) return std::nullopt;
  SharedExpr moved = formula::shift_references(last->tree, std::int64_t(row) - last->tree_row,
                                               std::int64_t(col) - last->tree_col);
  thread_local std::string printed;
  printed.clear();
  formula::print_formula(*moved, printed, formula::RefStyle::a1());
  if (printed != text) return std::nullopt;
  return Formula{std::string(text), std::nullopt, std::move(moved)};
}

void FilledFormulas::remember(const Formula& formula, std::uint32_t row, std::uint32_t col) {
  if (col >= by_col_.size()) {
    if (!formula.tree || col > core::MAX_COL) return;
    by_col_.resize(std::size_t(col) + 1);
  }
  Last& last = by_col_[col];
  // A column filled down keeps its tree from cell to cell: the tree's count of holders, which the
  // threads reading the rows ahead change too, is left alone.
  if (last.tree != formula.tree) {
    last.printer = nullptr;
    last.tree = formula.tree;
  }
  last.row = row;
  last.tree_row = std::int64_t(row) - formula.shift_rows;
  last.tree_col = std::int64_t(col) - formula.shift_cols;
}

}  // namespace quorvel::model
