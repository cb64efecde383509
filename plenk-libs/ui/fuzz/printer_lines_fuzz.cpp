// The discovery output of the spooler's tools: any bytes give records, at most one of them default.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plenk-libs/ui/printing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int defaults = 0;
  for (const auto& printer : quorvel::plenk::parse_printer_lines(text)) {
    defaults += printer.is_default ? 1 : 0;
    if (printer.name.find('\n') != std::string::npos) __builtin_trap();
  }
  if (defaults > 1) __builtin_trap();
  return 0;
}
