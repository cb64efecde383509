#pragma once
// A small result type: a value or an error, for failures that are part of an operation's contract.
// (std::expected is not available with every compiler this project builds with.)

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace quorvel::core {

template <class E>
struct Err {
  E error;
};
template <class E>
Err(E) -> Err<E>;

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  template <class F, class = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Err<F> err) : v_(std::in_place_index<1>, std::move(err.error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const { assert(!ok()); return std::get<1>(v_); }
  E& error() { assert(!ok()); return std::get<1>(v_); }

  template <class U>
  T value_or(U&& fallback) const& { return ok() ? std::get<0>(v_) : T(std::forward<U>(fallback)); }

 private:
  std::variant<T, E> v_;
};

// Result<void, E>: success carries nothing.
struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

}  // namespace quorvel::core

// Declares `var` as the result of `expr` and returns its error from the enclosing function when it
// holds one: a reader's step through the fields of a record.
#define QUORVEL_STEP(var, expr) \
  auto var = (expr);            \
  if (!var) return ::quorvel::core::Err{std::move(var.error())}
