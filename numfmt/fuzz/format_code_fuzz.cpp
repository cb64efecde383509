// Parses arbitrary bytes as a number-format code and renders values through it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/value.hpp"
#include "numfmt/format_code.hpp"
#include "numfmt/general.hpp"
#include "numfmt/render.hpp"
#include "numfmt/text_format.hpp"

using namespace quorvel;

// Takes one input end to end: parses and classifies the code, then shows a spread of numbers, a
// text and a boolean through the parsed format or through format_text_value, which is given the
// code itself. Results are discarded, so only a crash or a sanitizer report tells anything. The
// width for format_general_fit comes from the input length and runs from -2 to 37, so widths with
// no room are tried too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first eight bytes (when there are enough) are one more value to show.
  double extra = 0;
  std::string_view code(reinterpret_cast<const char*>(data), size);
  // A leading 0xFF, which well-formed UTF-8 never contains, announces that the eight bytes after
  // it are the double; an input of exactly nine bytes leaves an empty code.
  if (size > 8 && data[0] == 0xFF) {
    // Copying bytes avoids a misaligned read and admits any bit pattern, NaNs included.
    std::memcpy(&extra, data + 1, sizeof extra);
    code.remove_prefix(9);
  }
  numfmt::SharedNumberFormat format = numfmt::parse_number_format(code);
  (void)numfmt::classify_number_format(*format);

  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.5,
                           0.5,
                           1234.5678,
                           -98765.4321,
                           0.000123,
                           45366.75,
                           2958465.99999999,
                           1e15,
                           1e300,
                           -1e-300,
                           3.14159,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           extra};
  for (double x : values) {
    (void)numfmt::render_number_format(core::Value::number(x), *format, false);
    (void)numfmt::render_number_format(core::Value::number(x), *format, true);
    (void)numfmt::format_text_value(core::Value::number(x), code, false);
  }
  (void)numfmt::render_number_format(core::text_value("abc"), *format, false);
  (void)numfmt::format_text_value(core::text_value("1,234.5"), code, false);
  (void)numfmt::format_text_value(core::Value::boolean(true), code, false);
  (void)numfmt::format_general_fit(extra, static_cast<int>(size % 40) - 2);
  return 0;
}
