#pragma once
// The user's own words for the spelling check: a list in the order they were added, with the case
// they were given in, and beside it their texts with ASCII letters lowered, so that asking whether a
// word is among them, or adding one, reads no other word.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/text.hpp"

namespace quorvel::engine {

class UserWords {
 public:
  using value_type = std::string;
  using iterator = std::vector<std::string>::const_iterator;
  using const_iterator = iterator;

  UserWords() = default;
  UserWords(std::vector<std::string> words) { assign(std::move(words)); }  // NOLINT(google-explicit-constructor)
  UserWords(std::initializer_list<std::string> words) { assign(std::vector<std::string>(words)); }
  UserWords& operator=(std::vector<std::string> words) {
    assign(std::move(words));
    return *this;
  }
  UserWords& operator=(std::initializer_list<std::string> words) {
    assign(std::vector<std::string>(words));
    return *this;
  }

  const std::vector<std::string>& words() const { return words_; }
  operator const std::vector<std::string>&() const { return words_; }  // NOLINT(google-explicit-constructor)
  std::size_t size() const { return words_.size(); }
  bool empty() const { return words_.empty(); }
  const std::string& operator[](std::size_t i) const { return words_[i]; }
  iterator begin() const { return words_.begin(); }
  iterator end() const { return words_.end(); }
  void clear() {
    words_.clear();
    lowered_.clear();
  }

  // Whether a word equals the word with ASCII case ignored.
  bool contains(std::string_view word) const { return lowered_.contains(core::ascii_lower(word)); }
  // Appends the word unless it is among them already; gives whether it was added.
  bool add(std::string_view word) {
    if (!lowered_.insert(core::ascii_lower(word)).second) return false;
    words_.emplace_back(word);
    return true;
  }

  friend bool operator==(const UserWords& a, const UserWords& b) { return a.words_ == b.words_; }
  friend bool operator==(const UserWords& a, const std::vector<std::string>& b) { return a.words_ == b; }

 private:
  void assign(std::vector<std::string> words) {
    words_ = std::move(words);
    lowered_.clear();
    for (const std::string& w : words_) lowered_.insert(core::ascii_lower(w));
  }

  std::vector<std::string> words_;
  std::unordered_set<std::string> lowered_;
};

}  // namespace quorvel::engine
