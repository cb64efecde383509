#pragma once
// The parsed form of a formula: an immutable expression tree whose nodes are shared.
//
// Nodes are held through ExprPtr (std::shared_ptr<const Expr>). A tree is never changed after it is
// built: rewriting builds new nodes and keeps every unchanged subtree shared, so copying a tree is
// copying one pointer. Destroying, comparing, walking and printing work with explicit work stacks,
// so trees thousands of levels deep (long operator chains) never exhaust the call stack.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/value.hpp"

namespace quorvel::formula {

struct Expr;
using ExprPtr = std::shared_ptr<const Expr>;

// One cell corner of a reference. Rows below 1,048,576, columns below 16,384.
struct CellAddress {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool row_abs = false;
  bool col_abs = false;
  friend bool operator==(const CellAddress&, const CellAddress&) = default;
};

// Which sheet or sheets a reference points into.
struct RefSheet {
  enum class Kind : std::uint8_t { Current, One, Span };
  Kind kind = Kind::Current;
  std::string first;  // One: the sheet name; Span: the first sheet (unquoted, apostrophes single)
  std::string last;   // Span: the last sheet

  static RefSheet current() { return RefSheet{}; }
  static RefSheet one(std::string name) { return RefSheet{Kind::One, std::move(name), {}}; }
  static RefSheet span(std::string first, std::string last) {
    return RefSheet{Kind::Span, std::move(first), std::move(last)};
  }
  bool is_current() const { return kind == Kind::Current; }
  friend bool operator==(const RefSheet&, const RefSheet&) = default;
};

// Which cells a reference covers. Range corners and line ends stay in written order.
struct RefArea {
  enum class Kind : std::uint8_t { Cell, Range, Rows, Cols };
  Kind kind = Kind::Cell;
  CellAddress cell;   // Cell: the cell; Range: the first corner
  CellAddress cell2;  // Range: the second corner
  // Rows / Cols: 0-based first and last row (or column) as written, with their "$" flags.
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool first_abs = false;
  bool last_abs = false;

  static RefArea make_cell(CellAddress c) { return RefArea{Kind::Cell, c, {}, 0, 0, false, false}; }
  static RefArea make_range(CellAddress a, CellAddress b) { return RefArea{Kind::Range, a, b, 0, 0, false, false}; }
  static RefArea make_rows(std::uint32_t first, std::uint32_t last, bool first_abs, bool last_abs) {
    return RefArea{Kind::Rows, {}, {}, first, last, first_abs, last_abs};
  }
  static RefArea make_cols(std::uint32_t first, std::uint32_t last, bool first_abs, bool last_abs) {
    return RefArea{Kind::Cols, {}, {}, first, last, first_abs, last_abs};
  }
  friend bool operator==(const RefArea&, const RefArea&) = default;
};

struct FormulaRef {
  RefSheet sheet;
  RefArea area;
  friend bool operator==(const FormulaRef&, const FormulaRef&) = default;
};

enum class TableSpecifier : std::uint8_t { All, Data, Headers, Totals, ThisRow };

struct StructuredRef {
  std::string table;  // empty for a bare [@Col] written inside a table
  std::vector<TableSpecifier> specifiers;
  std::optional<std::string> first_column;
  std::optional<std::string> last_column;  // only together with first_column
  friend bool operator==(const StructuredRef&, const StructuredRef&) = default;
};

enum class TrimKind : std::uint8_t { Leading, Trailing, All };

// One byte; the three trim operators come first, in TrimKind order.
enum class UnaryOp : std::uint8_t {
  TrimLeading,           // ".:"
  TrimTrailing,          // ":."
  TrimAll,               // ".:."
  Neg,                   // prefix "-"
  Plus,                  // prefix "+"
  Percent,               // postfix "%"
  ImplicitIntersection,  // prefix "@"
  Spill,                 // postfix "#"
};

constexpr UnaryOp trim_op(TrimKind kind) { return static_cast<UnaryOp>(static_cast<std::uint8_t>(kind)); }
constexpr bool is_trim(UnaryOp op) { return static_cast<std::uint8_t>(op) <= 2; }
// The kind of a trim operator; only meaningful when is_trim(op).
constexpr TrimKind trim_kind(UnaryOp op) { return static_cast<TrimKind>(static_cast<std::uint8_t>(op)); }

enum class BinaryOp : std::uint8_t {
  Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge, Range, Union, Intersect,
};

// "+", "-", ..., ":", "," and " " (intersection).
const char* binary_op_text(BinaryOp op);

// The variant numbers of Expr, 0 to 13.
enum class ExprKind : std::uint8_t {
  Number, Text, Bool, Error, Array, Ref, Name, StructRef, Unary, Binary, Call, Invoke, Missing, Paren,
};

struct Expr {
  struct Number { double value = 0; };
  struct Text { core::SharedText value; };
  struct Bool { bool value = false; };
  struct Error { core::ErrorKind value = core::ErrorKind::Ref; };
  // Rows of literal elements (Number, Text, Bool, Error); all rows of one length.
  struct Array { std::vector<std::vector<ExprPtr>> rows; };
  struct Ref { FormulaRef ref; };
  // A defined name, "Sheet!Name" in one text, or the upper-cased name of a function passed as a value.
  struct Name { std::string name; };
  // The largest payload and among the rarest: kept in a box of its own, so that every other node is
  // smaller.
  struct StructRef {
    StructRef(StructuredRef r) : box(std::make_shared<const StructuredRef>(std::move(r))) {}  // NOLINT
    const StructuredRef& ref() const { return *box; }
    std::shared_ptr<const StructuredRef> box;
  };
  struct Unary { UnaryOp op; ExprPtr operand; };
  struct Binary { BinaryOp op; ExprPtr left; ExprPtr right; };
  struct Call { std::string name; std::vector<ExprPtr> args; };
  struct Invoke { ExprPtr callee; std::vector<ExprPtr> args; };
  struct Missing {};
  struct Paren { ExprPtr inner; };

  using Node = std::variant<Number, Text, Bool, Error, Array, Ref, Name, StructRef, Unary, Binary, Call,
                            Invoke, Missing, Paren>;

  Node node;

  explicit Expr(Node n) : node(std::move(n)) {}
  template <class T, class U>
  Expr(std::in_place_type_t<T> tag, U&& payload) : node(tag, std::forward<U>(payload)) {}
  Expr(const Expr&) = default;  // shallow: the copy shares the children
  Expr(Expr&&) noexcept = default;
  Expr& operator=(const Expr&) = default;
  Expr& operator=(Expr&&) noexcept = default;
  ~Expr();  // releases chains of children of any depth in bounded stack

  ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
  template <class T>
  const T* as() const { return std::get_if<T>(&node); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(node); }

  // Structural equality of whole trees (numbers by ==, texts by content); iterative.
  friend bool operator==(const Expr& a, const Expr& b);
};

bool expr_equal(const ExprPtr& a, const ExprPtr& b);  // null equals only null

namespace detail {
// Storage for nodes: blocks carved from large slabs that are never handed back, with a per-thread
// reuse list (freed nodes are kept for the next allocation on the thread that frees them, and handed
// to the other threads a batch at a time), or plain operator new in sanitizer builds.
void* allocate_node_block(std::size_t size);
void free_node_block(void* block, std::size_t size) noexcept;
// The memory the node slabs hold (none in sanitizer builds), for tests and benchmarks.
std::size_t node_slab_bytes();

template <class T>
struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <class U>
  NodeAllocator(const NodeAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_node_block(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { free_node_block(p, n * sizeof(T)); }
  template <class U>
  friend bool operator==(const NodeAllocator&, const NodeAllocator<U>&) noexcept { return true; }
};
}  // namespace detail

// Node constructors.
template <class T>
ExprPtr make_expr(T&& payload) {
  using Payload = std::decay_t<T>;
  return std::allocate_shared<Expr>(detail::NodeAllocator<Expr>(), std::in_place_type<Payload>, std::forward<T>(payload));
}
ExprPtr make_number(double value);
ExprPtr make_text(std::string text);
ExprPtr make_bool(bool value);
ExprPtr make_error(core::ErrorKind kind);
ExprPtr make_ref(FormulaRef ref);
ExprPtr make_name(std::string name);
ExprPtr make_unary(UnaryOp op, ExprPtr operand);
ExprPtr make_binary_node(BinaryOp op, ExprPtr left, ExprPtr right);  // no range merging
ExprPtr make_call(std::string name, std::vector<ExprPtr> args);
ExprPtr make_missing();
ExprPtr make_paren(ExprPtr inner);

// Trees are immutable and shared, so a "copy" for a caller that rewrites is the same pointer.
inline ExprPtr clone_expr(const ExprPtr& tree) { return tree; }

}  // namespace quorvel::formula
