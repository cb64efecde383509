#pragma once
// An optional value kept on the heap, for a member of a widely included record whose type the
// record's header only declares (the open dialog's state, a command's JSON answer): the value is made,
// copied and read where its type is complete, and the holder is destroyed anywhere, by the function
// its maker left. It reads as std::optional does.

#include <optional>
#include <utility>

namespace quorvel::ui {

template <class T>
class HeapOptional {
 public:
  HeapOptional() noexcept = default;
  HeapOptional(std::nullopt_t) noexcept {}
  HeapOptional(const HeapOptional& other) {
    if (other) emplace(*other);
  }
  HeapOptional(HeapOptional&& other) noexcept
      : value_(std::exchange(other.value_, nullptr)), drop_(std::exchange(other.drop_, nullptr)) {}
  ~HeapOptional() { reset(); }

  HeapOptional& operator=(const HeapOptional& other) {
    if (this == &other) return *this;
    if (other) return *this = *other;
    reset();
    return *this;
  }
  HeapOptional& operator=(HeapOptional&& other) noexcept {
    if (this == &other) return *this;
    reset();
    value_ = std::exchange(other.value_, nullptr);
    drop_ = std::exchange(other.drop_, nullptr);
    return *this;
  }
  HeapOptional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  HeapOptional& operator=(const T& value) {
    if (value_) *value_ = value;
    else emplace(value);
    return *this;
  }
  HeapOptional& operator=(T&& value) {
    if (value_) *value_ = std::move(value);
    else emplace(std::move(value));
    return *this;
  }
  HeapOptional& operator=(std::optional<T>&& value) {
    if (value) return *this = std::move(*value);
    reset();
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    reset();
    value_ = new T(std::forward<Args>(args)...);
    drop_ = [](T* p) { delete p; };
    return *value_;
  }
  void reset() noexcept {
    if (value_ == nullptr) return;
    T* gone = std::exchange(value_, nullptr);
    drop_(gone);
  }

  bool has_value() const noexcept { return value_ != nullptr; }
  explicit operator bool() const noexcept { return value_ != nullptr; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }
  T& value() {
    if (value_ == nullptr) throw std::bad_optional_access();
    return *value_;
  }
  const T& value() const {
    if (value_ == nullptr) throw std::bad_optional_access();
    return *value_;
  }
  // As std::optional compares with a value: equal when it holds an equal one.
  friend bool operator==(const HeapOptional& held, const T& value) { return held && *held == value; }

 private:
  T* value_ = nullptr;
  void (*drop_)(T*) = nullptr;
};

}  // namespace quorvel::ui
