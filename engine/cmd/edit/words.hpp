#pragma once
// The words of a text, as the fill series detection reads them.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvel::engine {

// The words of a text, one at a time: maximal runs of apostrophes and letters or digits of any script.
class WordWalker {
 public:
  explicit WordWalker(std::string_view text) : text_(text) {}
  std::optional<std::string_view> next_word();

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace quorvel::engine
