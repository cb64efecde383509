#pragma once
// Text that must not outlive its use in memory: every buffer that held it is overwritten with
// zeros, over its whole capacity, before it is released.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/wipe.hpp"

namespace quorvel::local_ai {

using core::wipe_bytes;
using core::WipingAllocator;
using core::WipingString;

// A string whose inline and heap storage are both wiped when it changes or goes.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { assign(text); }
  SecretText(const SecretText& other) { assign(other.view()); }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  SecretText(SecretText&& other) noexcept { take(other); }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) take(other);
    return *this;
  }
  ~SecretText() { clear(); }

  void assign(std::string_view text) {
    clear();
    text_.reserve(text.size());
    text_.assign(text.data(), text.size());
  }
  void clear() noexcept {
    wipe_bytes(text_.data(), text_.capacity());
    text_.clear();
  }
  std::string_view view() const { return text_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  // The buffer itself, for an editing field that writes into it in place.
  WipingString& buffer() { return text_; }

 private:
  void take(SecretText& other) noexcept {
    clear();
    text_.swap(other.text_);
    other.clear();
  }
  WipingString text_;
};

}  // namespace quorvel::local_ai
