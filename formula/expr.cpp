#include "formula/expr.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "core/processors.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace quorvel::formula {

namespace {

// Releasing a tree recurses through its nodes, but only to a fixed depth: below that, a dying node
// hands its children to the list of the outermost release on this thread, which releases them one
// by one. Normal trees release without any list; a chain of any length releases in bounded stack.
constexpr int kMaxReleaseDepth = 48;
thread_local int release_depth = 0;
thread_local std::vector<ExprPtr>* release_list = nullptr;

bool has_children(const Expr::Node& node) {
  switch (static_cast<ExprKind>(node.index())) {
    case ExprKind::Array:
    case ExprKind::Unary:
    case ExprKind::Binary:
    case ExprKind::Call:
    case ExprKind::Invoke:
    case ExprKind::Paren:
      return true;
    default:
      return false;
  }
}

void push_if(std::vector<ExprPtr>& out, ExprPtr&& p) {
  if (p) out.push_back(std::move(p));
}

void move_children(Expr::Node& node, std::vector<ExprPtr>& out) {
  if (auto* a = std::get_if<Expr::Array>(&node)) {
    for (auto& row : a->rows)
      for (auto& e : row) push_if(out, std::move(e));
  } else if (auto* u = std::get_if<Expr::Unary>(&node)) {
    push_if(out, std::move(u->operand));
  } else if (auto* b = std::get_if<Expr::Binary>(&node)) {
    push_if(out, std::move(b->left));
    push_if(out, std::move(b->right));
  } else if (auto* c = std::get_if<Expr::Call>(&node)) {
    for (auto& e : c->args) push_if(out, std::move(e));
  } else if (auto* v = std::get_if<Expr::Invoke>(&node)) {
    push_if(out, std::move(v->callee));
    for (auto& e : v->args) push_if(out, std::move(e));
  } else if (auto* p = std::get_if<Expr::Paren>(&node)) {
    push_if(out, std::move(p->inner));
  }
}

// Drops the node's hold on its children now, while the release depth counts this node.
void release_children(Expr::Node& node) {
  if (auto* u = std::get_if<Expr::Unary>(&node)) {
    u->operand.reset();
  } else if (auto* b = std::get_if<Expr::Binary>(&node)) {
    b->left.reset();
    b->right.reset();
  } else if (auto* c = std::get_if<Expr::Call>(&node)) {
    for (auto& e : c->args) e.reset();
  } else if (auto* v = std::get_if<Expr::Invoke>(&node)) {
    v->callee.reset();
    for (auto& e : v->args) e.reset();
  } else if (auto* p = std::get_if<Expr::Paren>(&node)) {
    p->inner.reset();
  } else if (auto* a = std::get_if<Expr::Array>(&node)) {
    for (auto& row : a->rows)
      for (auto& e : row) e.reset();
  }
}

bool same_leaf(const Expr::Node& a, const Expr::Node& b) {
  switch (static_cast<ExprKind>(a.index())) {
    case ExprKind::Number: return std::get<Expr::Number>(a).value == std::get<Expr::Number>(b).value;
    case ExprKind::Text: {
      const auto& x = std::get<Expr::Text>(a).value;
      const auto& y = std::get<Expr::Text>(b).value;
      if (x == y) return true;
      if (!x || !y) return false;
      return *x == *y;
    }
    case ExprKind::Bool: return std::get<Expr::Bool>(a).value == std::get<Expr::Bool>(b).value;
    case ExprKind::Error: return std::get<Expr::Error>(a).value == std::get<Expr::Error>(b).value;
    case ExprKind::Ref: return std::get<Expr::Ref>(a).ref == std::get<Expr::Ref>(b).ref;
    case ExprKind::Name: return std::get<Expr::Name>(a).name == std::get<Expr::Name>(b).name;
    case ExprKind::StructRef: return std::get<Expr::StructRef>(a).ref() == std::get<Expr::StructRef>(b).ref();
    case ExprKind::Missing: return true;
    default: return true;  // inner nodes: compared by their operator and children
  }
}

}  // namespace

Expr::~Expr() {
  if (!has_children(node)) return;
  if (release_depth >= kMaxReleaseDepth) {
    move_children(node, *release_list);
    return;
  }
  const bool outermost = release_depth == 0;
  std::vector<ExprPtr> deferred;  // allocates only when a chain goes deeper than the limit
  if (outermost) release_list = &deferred;
  ++release_depth;
  release_children(node);
  if (outermost) {
    while (!deferred.empty()) {
      ExprPtr p = std::move(deferred.back());
      deferred.pop_back();
      p.reset();
    }
    release_list = nullptr;
  }
  --release_depth;
}

namespace detail {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolNodes = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolNodes = false;
#else
constexpr bool kPoolNodes = true;
#endif
#else
constexpr bool kPoolNodes = true;
#endif

// Blocks of the one size that node allocations use (fixed by the first allocation on a thread) are
// carved from slabs: large regions asked for once and never handed back. A workbook holds millions of
// nodes, so this saves the heap's header on each and, as slabs ask for transparent huge pages, most of
// the page faults of first touching them. A freed block joins the reuse list of the thread that frees
// it (whichever thread carved it), and that thread's next allocations take it first. A list that
// grows past a batch goes to a common pool that other threads draw on before they ask for another
// slab: a thread that frees trees it never makes (the thread that frees old workbook versions) would
// otherwise keep their room to itself, and the thread making trees would take a new slab for each
// tree it makes in their place. When a thread ends, its list and the uncarved rest of its slab go to
// the pool too.
constexpr std::size_t kSlabBytes = std::size_t(8) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kBlockAlign = 16;

// The blocks a thread's list holds at most before it hands them to the common pool as one batch.
constexpr std::size_t kBatchBlocks = 4096;

struct FreeBlock {
  FreeBlock* next;
};

// A list of free blocks: its first and last block and how many it holds.
struct FreeChain {
  FreeBlock* head = nullptr;
  FreeBlock* tail = nullptr;
  std::size_t count = 0;
};

// What threads handed over: batches of freed blocks and the uncarved ends of ended threads' slabs;
// and every slab ever made, so that a block released after its thread's list is gone is known to be
// one.
struct CommonPool {
  std::mutex lock;
  std::vector<FreeChain> batches;
  std::vector<std::pair<char*, char*>> rests;
  std::vector<std::pair<char*, char*>> slabs;
};

CommonPool& common_pool() {
  // Never destroyed: it lives as long as the slabs, to the very end (blocks may be released by
  // other objects' destructors at exit).
  alignas(CommonPool) static unsigned char storage[sizeof(CommonPool)];
  static CommonPool* const pool = std::construct_at(reinterpret_cast<CommonPool*>(storage));
  return *pool;
}

bool in_slab(const void* p) {
  CommonPool& pool = common_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  const char* c = static_cast<const char*>(p);
  return std::any_of(pool.slabs.begin(), pool.slabs.end(), [&](const auto& s) { return c >= s.first && c < s.second; });
}

// A thread's first slab is backed page by page as it is carved: most threads make a few trees, and
// a huge page each would hold megabytes for them, more the more threads there are. Its later slabs
// are backed by huge pages.
char* new_slab(bool huge) {
  void* p = std::aligned_alloc(kHugePage, kSlabBytes);
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__)
  if (huge && core::huge_pages_pay()) ::madvise(p, kSlabBytes, MADV_HUGEPAGE);
#else
  (void)huge;
#endif
  char* c = static_cast<char*>(p);
  CommonPool& pool = common_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  pool.slabs.emplace_back(c, c + kSlabBytes);
  return c;
}

// The block size of node allocations, fixed by the first one on any thread.
std::atomic<std::size_t> node_size{0};

struct BlockList {
  FreeChain list;
  char* cursor = nullptr;  // the uncarved part of the current slab
  char* end = nullptr;
  std::size_t slabs_made = 0;
  ~BlockList();

  void* take(std::size_t size) {
    if (list.head == nullptr) {
      const std::size_t stride = (size + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
      if (std::size_t(end - cursor) >= stride) {
        void* b = cursor;
        cursor += stride;
        return b;
      }
      refill();
      if (list.head == nullptr) return take(size);
    }
    FreeBlock* b = list.head;
    list.head = b->next;
    if (--list.count == 0) list.tail = nullptr;
    return b;
  }
  void give(void* block) {
    auto* b = static_cast<FreeBlock*>(block);
    b->next = list.head;
    list.head = b;
    if (list.tail == nullptr) list.tail = b;
    if (++list.count >= kBatchBlocks) hand_over();
  }
  // The list, to the common pool as one batch.
  void hand_over() {
    if (list.head == nullptr) return;
    CommonPool& pool = common_pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    try {
      pool.batches.push_back(list);
    } catch (const std::bad_alloc&) {
      return;  // the thread keeps its list
    }
    list = FreeChain{};
  }
  // Gives the thread a batch of the common pool, else an uncarved rest, else a new slab.
  void refill() {
    {
      CommonPool& pool = common_pool();
      std::lock_guard<std::mutex> guard(pool.lock);
      if (!pool.batches.empty()) {
        list = pool.batches.back();
        pool.batches.pop_back();
        return;
      }
      if (!pool.rests.empty()) {
        std::tie(cursor, end) = pool.rests.back();
        pool.rests.pop_back();
        return;
      }
    }
    cursor = new_slab(slabs_made++ > 0);
    end = cursor + kSlabBytes;
  }
};

// Set once the thread's list is gone (nodes released later by thread-exit code are not reused).
thread_local bool blocks_gone = false;

BlockList::~BlockList() {
  blocks_gone = true;
  hand_over();
  if (cursor != end) {
    CommonPool& pool = common_pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    pool.rests.emplace_back(cursor, end);
  }
}

thread_local BlockList blocks;

bool is_node_size(std::size_t size) {
  std::size_t fixed = node_size.load(std::memory_order_relaxed);
  if (fixed == 0 && size >= sizeof(FreeBlock)) {
    node_size.compare_exchange_strong(fixed, size, std::memory_order_relaxed);
    fixed = node_size.load(std::memory_order_relaxed);
  }
  return size == fixed;
}

}  // namespace

void* allocate_node_block(std::size_t size) {
  if (!kPoolNodes || blocks_gone || !is_node_size(size)) return ::operator new(size);
  return blocks.take(size);
}

std::size_t node_slab_bytes() {
  CommonPool& pool = common_pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return pool.slabs.size() * kSlabBytes;
}

void free_node_block(void* block, std::size_t size) noexcept {
  if (kPoolNodes && is_node_size(size)) {
    if (!blocks_gone) {
      blocks.give(block);
      return;
    }
    // A slab block released after its thread's list is gone stays where it is.
    if (in_slab(block)) return;
  }
  ::operator delete(block);
}

}  // namespace detail

const char* binary_op_text(BinaryOp op) {
  static const char* const texts[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">=", ":", ",", " "};
  return texts[static_cast<std::uint8_t>(op)];
}

bool operator==(const Expr& a, const Expr& b) {
  std::vector<std::pair<const Expr*, const Expr*>> work;
  work.emplace_back(&a, &b);
  auto push = [&](const ExprPtr& x, const ExprPtr& y) -> bool {
    if (x.get() == y.get()) return true;  // shared subtree, or both null
    if (!x || !y) return false;
    work.emplace_back(x.get(), y.get());
    return true;
  };
  auto push_list = [&](const std::vector<ExprPtr>& x, const std::vector<ExprPtr>& y) -> bool {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!push(x[i], y[i])) return false;
    return true;
  };
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y) continue;
    if (x->node.index() != y->node.index()) return false;
    if (!same_leaf(x->node, y->node)) return false;
    switch (x->kind()) {
      case ExprKind::Array: {
        const auto& ra = std::get<Expr::Array>(x->node).rows;
        const auto& rb = std::get<Expr::Array>(y->node).rows;
        if (ra.size() != rb.size()) return false;
        for (std::size_t i = 0; i < ra.size(); ++i)
          if (!push_list(ra[i], rb[i])) return false;
        break;
      }
      case ExprKind::Unary: {
        const auto& ua = std::get<Expr::Unary>(x->node);
        const auto& ub = std::get<Expr::Unary>(y->node);
        if (ua.op != ub.op || !push(ua.operand, ub.operand)) return false;
        break;
      }
      case ExprKind::Binary: {
        const auto& ba = std::get<Expr::Binary>(x->node);
        const auto& bb = std::get<Expr::Binary>(y->node);
        if (ba.op != bb.op || !push(ba.left, bb.left) || !push(ba.right, bb.right)) return false;
        break;
      }
      case ExprKind::Call: {
        const auto& ca = std::get<Expr::Call>(x->node);
        const auto& cb = std::get<Expr::Call>(y->node);
        if (ca.name != cb.name || !push_list(ca.args, cb.args)) return false;
        break;
      }
      case ExprKind::Invoke: {
        const auto& ia = std::get<Expr::Invoke>(x->node);
        const auto& ib = std::get<Expr::Invoke>(y->node);
        if (!push(ia.callee, ib.callee) || !push_list(ia.args, ib.args)) return false;
        break;
      }
      case ExprKind::Paren:
        if (!push(std::get<Expr::Paren>(x->node).inner, std::get<Expr::Paren>(y->node).inner)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool expr_equal(const ExprPtr& a, const ExprPtr& b) {
  if (a.get() == b.get()) return true;
  if (!a || !b) return false;
  return *a == *b;
}

ExprPtr make_number(double value) { return make_expr(Expr::Number{value}); }
ExprPtr make_text(std::string text) {
  return make_expr(Expr::Text{std::make_shared<const std::string>(std::move(text))});
}
ExprPtr make_bool(bool value) { return make_expr(Expr::Bool{value}); }
ExprPtr make_error(core::ErrorKind kind) { return make_expr(Expr::Error{kind}); }
ExprPtr make_ref(FormulaRef ref) { return make_expr(Expr::Ref{std::move(ref)}); }
ExprPtr make_name(std::string name) { return make_expr(Expr::Name{std::move(name)}); }
ExprPtr make_unary(UnaryOp op, ExprPtr operand) { return make_expr(Expr::Unary{op, std::move(operand)}); }
ExprPtr make_binary_node(BinaryOp op, ExprPtr left, ExprPtr right) {
  return make_expr(Expr::Binary{op, std::move(left), std::move(right)});
}
ExprPtr make_call(std::string name, std::vector<ExprPtr> args) {
  return make_expr(Expr::Call{std::move(name), std::move(args)});
}
ExprPtr make_missing() { return make_expr(Expr::Missing{}); }
ExprPtr make_paren(ExprPtr inner) { return make_expr(Expr::Paren{std::move(inner)}); }

}  // namespace quorvel::formula
