// Settings files are outside bytes: both readers must refuse or accept any input without failing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/fuzz/fuzz_flags.hpp"
#include "ui/prefs_files.hpp"

// The corpus holds files of hundreds of kilobytes for its replay; fuzzing stays below this.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_input_cap(argc, argv, 8192);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto ui = quorvel::ui::read_ui_state(bytes)) {
    // What was accepted writes back as a file that reads back the same.
    if (quorvel::ui::read_ui_state(quorvel::ui::write_ui_state(*ui)) != ui) __builtin_trap();
  }
  if (const auto prefs = quorvel::ui::read_prefs(bytes)) {
    if (quorvel::ui::read_prefs(quorvel::ui::write_prefs(*prefs)) != prefs) __builtin_trap();
  }
  return 0;
}
