// The readers of the engineering functions from arbitrary bytes: based numbers in base 2, 8 and
// 16, complex numbers written as text, and CONVERT unit names. Reading never fails; what reads
// stays in range, and a complex number written back reads as the same number to 15 digits.
// Input: one selector byte (its value modulo 3: based, complex, unit), then the text.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "functions/engineering.hpp"

using namespace quorvel;
using namespace quorvel::functions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Value value = core::text_value(text);
  switch (data[0] % 3) {
    case 0:
      for (int base : {2, 8, 16}) {
        const auto x = read_based(value, base);
        const int width = base == 2 ? 10 : base == 8 ? 30 : 40;
        if (x && (*x < -(std::int64_t{1} << (width - 1)) || *x >= (std::int64_t{1} << (width - 1)))) std::abort();
      }
      break;
    case 1: {
      const auto z = parse_complex(value);
      if (!z) break;
      if (!std::isfinite(z->re) || !std::isfinite(z->im)) std::abort();
      const FnResult written = format_complex(z->re, z->im, 'i');
      if (!written) std::abort();
      const auto again = parse_complex(*written);
      if (!again) std::abort();
      // The general number text keeps 15 significant digits, so the parts come back to within that.
      auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-14 * std::fabs(b); };
      if (!close(again->re, z->re) || !close(again->im, z->im)) std::abort();
      break;
    }
    default: {
      const auto unit = find_unit(text);
      if (unit && (unit->unit == nullptr || !(unit->multiplier > 0))) std::abort();
      break;
    }
  }
  return 0;
}
