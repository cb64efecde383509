// Typed input, number reading and text coercion must accept any bytes without failing, and must
// never produce NaN; typed input's quick readings must answer as its general reading does; and the
// entry form of what it read, in every shape, must read back as the same value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/coerce.hpp"
#include "core/entry_text.hpp"
#include "core/typed_input.hpp"
#include "core/value.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool date1904 : {false, true}) {
    const auto input = quorvel::core::parse_input(text, date1904);
    const auto general = quorvel::core::parse_input_general(text, date1904);
    if (input.value.type() != general.value.type() || input.implied_format != general.implied_format) std::abort();
    if (input.value.is_number()) {
      const double a = input.value.as_number();
      const double b = general.value.as_number();
      if (std::memcmp(&a, &b, sizeof a) != 0) std::abort();
    }
    if (input.value.is_text() && input.value.as_text() != general.value.as_text()) std::abort();
    if (input.value.is_bool() && input.value.as_bool() != general.value.as_bool()) std::abort();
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
    using quorvel::core::EntryShape;
    for (const EntryShape shape :
         {EntryShape::General, EntryShape::Percent, EntryShape::Date, EntryShape::Time, EntryShape::Elapsed}) {
      const std::string entry = quorvel::core::entry_text(input.value, shape, date1904);
      const auto back = quorvel::core::parse_input(entry, date1904).value;
      if (back.type() != input.value.type()) std::abort();
      if (back.is_number() && back.as_number() != input.value.as_number() &&
          quorvel::core::number_to_text(back.as_number()) != quorvel::core::number_to_text(input.value.as_number()))
        std::abort();
      if (!back.is_number() && !(back == input.value)) std::abort();
    }
  }
  return 0;
}
