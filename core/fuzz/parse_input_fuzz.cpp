// Typed input, number reading and text coercion must accept any bytes without failing, and must
// never produce NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/coerce.hpp"
#include "core/typed_input.hpp"
#include "core/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool date1904 : {false, true}) {
    const auto input = quorvel::core::parse_input(text, date1904);
    if (input.value.is_number()) {
      const double x = input.value.as_number();
      if (!std::isfinite(x) || std::signbit(x) != (x < 0)) std::abort();
    }
    if (const auto n = quorvel::core::parse_number_input(text, date1904)) {
      if (std::isnan(n->value)) std::abort();
    }
    const auto num = quorvel::core::value_to_number(quorvel::core::text_value(text), date1904);
    if (num.ok() && std::isnan(*num)) std::abort();
    // The value must order consistently against itself and its display text must be producible.
    if (quorvel::core::compare_values(input.value, input.value) != 0) std::abort();
    (void)quorvel::core::value_to_display_text(input.value);
  }
  return 0;
}
