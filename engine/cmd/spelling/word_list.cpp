// Reading the system word list.

#include "engine/cmd/spelling/word_list.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "engine/file_policy.hpp"

namespace quorvel::engine::spelling {

namespace word_list_cpp {

// Turns the first usable file of WORD_FILES into a set of lower-case words. `word_list` loads
// through the system source once, `load_word_list` picks the file, and `word_list_from_text` cuts
// it into lines that `word_list_entry` normalises.
class SystemWordSource final : public WordSource {
 public:
  std::optional<std::string> read(std::string_view path) const override {
    auto bytes = read_local_file(path, WORD_FILE_MAX_BYTES);
    // Every read failure becomes none, which sends `load_word_list` on to the next path.
    if (!bytes.ok()) return std::nullopt;
    return std::move(bytes.value());
  }
};

// A line's entry: trimmed and lower-cased, ASCII without a detour through the Unicode tables.
std::string word_list_entry(std::string_view line) {
  bool ascii = true;
  for (char c : line) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  // One byte outside ASCII sends the whole line through `fold_case`, the folding that lookups
  // apply to their words.
  if (!ascii) return core::fold_case(core::trim_white_space(line));
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t b = 0, e = line.size();
  while (b < e && space(line[b])) ++b;
  while (e > b && space(line[e - 1])) --e;
  std::string out(line.substr(b, e - b));
  for (char& c : out) c = core::ascii_lower_char(c);
  return out;
}

}  // namespace word_list_cpp

const WordSource& system_word_source() {
  static const word_list_cpp::SystemWordSource source;
  return source;
}

WordList word_list_from_text(std::string_view text) {
  WordList list;
  // About nine bytes a line in the usual lists.
  list.reserve(std::min<std::size_t>(text.size() / 8 + 1, WORD_FILE_MAX_LINES));
  std::size_t pos = 0, lines = 0;
  while (pos < text.size() && lines < WORD_FILE_MAX_LINES) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    list.insert(word_list_cpp::word_list_entry(line));
    // Counts lines, not entries, so blank and repeated lines use up the limit too.
    ++lines;
    // After a last line without a line feed this lands past the end and stops the loop.
    pos = end + 1;
  }
  return list;
}

WordList load_word_list(const WordSource& source) {
  for (std::string_view path : WORD_FILES) {
    const std::optional<std::string> bytes = source.read(path);
    // Invalid UTF-8 counts as a missing file, but an empty file is valid and ends the search with
    // an empty list.
    if (!bytes || !core::is_valid_utf8(*bytes)) continue;
    return word_list_from_text(*bytes);
  }
  return WordList();
}

const WordList& word_list() {
  // An empty result is kept as well, so a failed load is not tried again in this process.
  static const WordList list = load_word_list(system_word_source());
  return list;
}

}  // namespace quorvel::engine::spelling
