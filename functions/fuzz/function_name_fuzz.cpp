// Function names as written in formulas, and the decimal rounding helpers over arbitrary numbers.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "functions/args.hpp"
#include "functions/registry.hpp"

using namespace quorvel::functions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string normal = normalize_function_name(text);
  // No ASCII lower-case letter and no prefix survives (trimming comes first, so inner blanks may).
  for (char ch : normal) {
    if (ch >= 'a' && ch <= 'z') std::abort();
  }
  if (normal.rfind("_XLFN.", 0) == 0 || normal.rfind("_XLWS.", 0) == 0) std::abort();
  const FunctionEntry* def = find_function(text);
  if (def != nullptr && def->name != normal) std::abort();

  if (size >= 12) {
    double x = 0;
    std::int32_t n = 0;
    std::memcpy(&x, data, 8);
    std::memcpy(&n, data + 8, 4);
    double r = round_to_digits(x, n);
    if (std::isfinite(x) && std::isnan(r)) std::abort();
    if (std::isfinite(x) && std::isfinite(r) && std::fabs(r) > 0 && std::signbit(r) != std::signbit(x)) {
      std::abort();
    }
    double s = round_significant(x, static_cast<std::uint32_t>(n));
    if (std::isfinite(x) && !std::isfinite(s)) std::abort();
  }
  return 0;
}
