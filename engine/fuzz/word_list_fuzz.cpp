// A word file's bytes through the word list's reader, and the same bytes as a cell's text through the
// word cutter, the known-word test, the suggestions and the related words against that list: any
// bytes, invalid UTF-8 and NULs included, must give an answer, never a crash.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fuzz/fuzz_flags.hpp"
#include "engine/cmd/spelling/handlers.hpp"
#include "engine/cmd/spelling/spell_checker.hpp"
#include "engine/cmd/spelling/word_list.hpp"

namespace {

class FuzzWordSource final : public quorvel::engine::spelling::WordSource {
 public:
  explicit FuzzWordSource(std::string_view bytes) : bytes_(bytes) {}
  std::optional<std::string> read(std::string_view path) const override {
    if (path != quorvel::engine::spelling::WORD_FILES[0]) return std::nullopt;
    return std::string(bytes_);
  }

 private:
  std::string_view bytes_;
};

}  // namespace

// The corpus holds word files of tens of kilobytes for its replay. Every input is read as a list twice
// and cut into words whole, so fuzzing stays at 2 KiB (a few hundred words).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_input_cap(argc, argv, 2048);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::engine::spelling;
  if (size > 65536) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const WordList list = load_word_list(FuzzWordSource(bytes));
  const WordList lenient = word_list_from_text(bytes);
  const std::vector<std::string> user = {std::string(bytes.substr(0, 8))};
  std::size_t checked = 0;
  for (std::string_view word : spelling_words(bytes)) {
    if (++checked > 64) break;
    (void)is_known_word(list, word, user);
    (void)is_known_word(lenient, word, user);
    // Suggestions try every edit of the word and a replacement walks the whole text: a few words
    // reach every path of both, sixty-four only take longer. The first word is replaced everywhere,
    // the second once.
    if (checked > 4) continue;
    (void)suggest_corrections(lenient, word);
    if (checked <= 2) (void)replace_spelling_word(bytes, word, "x", checked == 1);
  }
  (void)suggest_corrections(lenient, bytes.substr(0, 80));
  (void)related_words(lenient, bytes.substr(0, 80));
  return 0;
}
