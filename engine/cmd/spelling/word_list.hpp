#pragma once
// The spelling word list: the system's plain word file read once per process into a set of
// lower-case words. Where the files come from is a `WordSource`, so that a test can stand in its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace quorvel::engine::spelling {

// The word files tried, in order; the first that reads is the only one used.
inline constexpr std::string_view WORD_FILES[] = {"/usr/share/dict/words", "/usr/share/dict/american-english",
                                                  "/usr/share/dict/british-english"};
// A word file larger than this is passed over.
inline constexpr std::uint64_t WORD_FILE_MAX_BYTES = 64ull << 20;
// Lines past this many are ignored.
inline constexpr std::size_t WORD_FILE_MAX_LINES = 2'000'000;

// A set of lower-case words, looked up by exact text.
class WordList {
 public:
  bool contains(std::string_view word) const { return words_.find(word) != words_.end(); }
  bool empty() const { return words_.empty(); }
  std::size_t size() const { return words_.size(); }
  // Every entry, in no particular order.
  auto begin() const { return words_.begin(); }
  auto end() const { return words_.end(); }

  void reserve(std::size_t n) { words_.reserve(n); }
  void insert(std::string word) { words_.insert(std::move(word)); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_set<std::string, Hash, std::equal_to<>> words_;
};

// Where the word files' bytes come from.
class WordSource {
 public:
  virtual ~WordSource() = default;
  // The whole file at the path, or none when it is missing, cannot be read, is not a regular file
  // (after links) or is larger than WORD_FILE_MAX_BYTES.
  virtual std::optional<std::string> read(std::string_view path) const = 0;
};

// The files of this machine.
const WordSource& system_word_source();

// The entries of a word file's text: each of its first WORD_FILE_MAX_LINES lines (a carriage return
// before the line feed dropped) trimmed of white space and lower-cased. A blank line gives the empty
// entry, which no word matches.
WordList word_list_from_text(std::string_view text);

// The list of the first of WORD_FILES that the source reads as valid UTF-8; empty when none does.
WordList load_word_list(const WordSource& source);

// The process's list from the system's files: read on the first call (a caller arriving meanwhile
// waits), the same set on every later call, never read again.
const WordList& word_list();

}  // namespace quorvel::engine::spelling
