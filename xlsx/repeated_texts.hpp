#pragma once
// Short texts that a sheet or a delimited file repeats (a category, a status), stored once.

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/value.hpp"

namespace quorvel::xlsx {

// Texts written in the cells themselves that a sheet repeats (a category, a status) are stored once:
// the first this many distinct short texts are remembered.
inline constexpr std::size_t MAX_REPEATED_TEXTS = 16'384;
inline constexpr std::size_t MAX_REPEATED_TEXT_BYTES = 64;

// Short texts met so far, by content: open addressing over the texts' hashes, so a lookup costs no
// allocation and mostly one cache line.
class RepeatedTexts {
 public:
  // The text remembered equal to `text` (whose std::hash is `hash`), or null.
  const core::SharedText* find(std::string_view text, std::size_t hash) const;
  // Remembers a text not remembered yet.
  void insert(core::SharedText text, std::size_t hash);
  std::size_t size() const { return count_; }
  // A text value of `text`: the remembered one when a short text repeats, else a new one, which is
  // remembered while there is room.
  core::Value text_value(std::string_view text);

 private:
  struct Entry {
    std::size_t hash = 0;
    core::SharedText text;  // null: a free slot
  };
  std::vector<Entry> slots_;  // a power of two in size, at most half full
  std::size_t count_ = 0;
};

}  // namespace quorvel::xlsx
