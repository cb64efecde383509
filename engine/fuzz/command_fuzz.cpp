// One JSON line {"id": ..., "params": ...} through the dispatcher on a fresh engine with a blank
// workbook, as the script runner reads it: whatever the line holds, the command must answer with a
// result or an error text, never crash. A command that writes a file (an export, a print to a file)
// writes it where the line names, so each command runs in a folder of the target's own, and a line
// that names a place outside it is left out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"

namespace {

// Commands over millions of cells are allowed and take seconds by design; the fuzzer looks for
// faults, not for the cost of legitimately large edits, so it leaves out parameters naming a range
// of more than this many cells.
constexpr std::uint64_t MAX_FUZZ_RANGE_CELLS = 100'000;

bool names_a_large_range(const quorvel::engine::Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find(',', start);
      if (end == std::string::npos) end = text.size();
      std::string_view part(text.data() + start, end - start);
      if (auto bang = part.rfind('!'); bang != std::string_view::npos) part.remove_prefix(bang + 1);
      if (auto range = quorvel::core::parse_a1(part)) {
        const std::uint64_t cells = (std::uint64_t(range->end.row) - range->start.row + 1) *
                                    (std::uint64_t(range->end.col) - range->start.col + 1);
        if (cells > MAX_FUZZ_RANGE_CELLS) return true;
      }
      start = end + 1;
    }
    return false;
  }
  if (value.is_array() || value.is_object()) {
    for (const auto& item : value) {
      if (names_a_large_range(item)) return true;
    }
  }
  return false;
}

// A text that names a place outside the current folder: an absolute path (a drive's too, but not a
// whole column such as A:A), a home folder, or a way up.
bool names_a_place_outside(const quorvel::engine::Json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    return text.starts_with('/') || text.starts_with('\\') || text.starts_with('~') ||
           text.find("..") != std::string::npos ||
           (text.size() > 2 && text[1] == ':' && (text[2] == '/' || text[2] == '\\'));
  }
  if (value.is_array() || value.is_object()) {
    for (const auto& item : value) {
      if (names_a_place_outside(item)) return true;
    }
  }
  return false;
}

// The folder the commands run in (made once, under the system's temporary folder), and the one the
// fuzzer runs in, which it needs back for its corpus and artifacts.
class OwnFolder {
 public:
  OwnFolder() {
    std::string pattern = "/tmp/quorvel-command-fuzz-XXXXXX";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
      pattern = std::string(tmp) + "/quorvel-command-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    own_ = open(pattern.c_str(), O_RDONLY | O_DIRECTORY);
    back_ = open(".", O_RDONLY | O_DIRECTORY);
    if (own_ < 0 || back_ < 0) std::abort();
  }
  ~OwnFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  void enter() const {
    if (fchdir(own_) != 0) std::abort();
  }
  void leave() const {
    if (fchdir(back_) != 0) std::abort();
  }

 private:
  std::string path_;
  int own_ = -1;
  int back_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quorvel::engine::Json;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json line = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (line.is_discarded() || !line.is_object()) return 0;
  auto id = line.find("id");
  if (id == line.end() || !id->is_string()) return 0;
  // Commands that write files would write wherever the input points; the open path has its own target.
  for (const char* writer : {"file.save", "file.saveAs", "file.exportCsv", "file.exportHtml"}) {
    if (id->get<std::string>() == writer) return 0;
  }
  Json params;
  if (auto p = line.find("params"); p != line.end()) params = std::move(*p);
  if (names_a_large_range(params) || names_a_place_outside(params)) return 0;

  static const OwnFolder folder;
  folder.enter();
  quorvel::engine::Engine engine;
  quorvel::engine::open_blank_book(engine);
  auto result = quorvel::engine::run_command(engine, id->get<std::string>(), std::move(params));
  folder.leave();
  if (result.ok()) {
    (void)quorvel::engine::compact_json_text(*result);
  } else {
    (void)result.error().text();
  }
  return 0;
}
