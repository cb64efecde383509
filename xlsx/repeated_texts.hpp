#pragma once
// Short texts that a sheet or a delimited file repeats (a category, a status), stored once.

#include <cstddef>
#include <cstdint>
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
//
// While frozen, other threads may look texts up in what was remembered before (find, full): the
// texts remembered meanwhile are held aside, and join the others when thawed. Which texts are
// remembered, and so which values share their text, is the same either way.
class RepeatedTexts {
 public:
  // The hash find and text_value take: a few multiplications over the text's words (the texts are
  // short, and the hash never leaves the process).
  static std::size_t hash(std::string_view text);
  // The text remembered equal to `text` (whose hash is `hash`), or null; while frozen, among those
  // remembered before.
  const core::SharedText* find(std::string_view text, std::size_t hash) const { return kept_.find(text, hash); }
  // Remembers a text not remembered yet (one longer than MAX_REPEATED_TEXT_BYTES is not kept).
  void insert(core::SharedText text, std::size_t hash);
  std::size_t size() const { return kept_.count + aside_.count; }
  // Whether no more texts are remembered.
  bool full() const { return size() >= MAX_REPEATED_TEXTS; }
  // A text value of `text`: the remembered one when a short text repeats, else a new one, which is
  // remembered while there is room.
  core::Value text_value(std::string_view text);
  // The same for a short text whose `hash` is known, and (`not_kept`) that find has not found.
  core::Value text_value(std::string_view text, std::size_t hash, bool not_kept);

  void freeze() { frozen_ = true; }
  void thaw();

 private:
  // A text's first bytes and its length, as one entry holds them: most remembered texts are no
  // longer, so telling whether an entry holds a text seldom reads the text itself.
  static constexpr std::size_t HEAD = 15;
  struct Key {
    std::uint64_t words[2] = {};  // the first HEAD bytes (zeros past the text), then the length
    explicit Key(std::string_view text);
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Entry {
    core::SharedText text;  // null: a free slot
    Key key{std::string_view()};
  };
  struct Table {
    std::vector<Entry> slots;  // a power of two in size, at most half full
    // A few bits of each slot's hash, 0 for a free one: a lookup that misses reads only these.
    std::vector<std::uint32_t> tags;
    std::size_t count = 0;
    static std::uint32_t tag_of(std::size_t hash) { return std::uint32_t(std::uint64_t(hash) >> 32) | 1u; }
    const core::SharedText* find(std::string_view text, std::size_t hash) const;
    void insert(core::SharedText text, std::size_t hash);
  };
  Table kept_;
  Table aside_;  // remembered while frozen
  bool frozen_ = false;
};

}  // namespace quorvel::xlsx
