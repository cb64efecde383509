// The log filter comes from the environment: any text parses, and every decision stays within the
// levels.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const quorvel::core::LogFilter filter = quorvel::core::parse_log_filter(text);
  const auto max = static_cast<int>(filter.max_level());
  for (const std::string_view target : {"quorvel", "quorvel::print", "engine::paste", ""}) {
    if (static_cast<int>(filter.level_for(target)) > max) __builtin_trap();
  }
  const std::string line = quorvel::core::format_log_line(0, quorvel::core::LogLevel::Warn, "main", "quorvel", text);
  if (line.find('\n') != line.size() - 1) __builtin_trap();  // one record, one line
  return 0;
}
