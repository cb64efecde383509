#pragma once
// TEXT-style formatting, the Format Cells category of a format, and the caches of parsed formats.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/value.hpp"
#include "numfmt/format_code.hpp"

namespace quorvel::numfmt {

enum class FormatCategory : std::uint8_t {
  General,
  Number,
  Currency,
  Accounting,
  Date,
  Time,
  Percentage,
  Fraction,
  Scientific,
  Text,
  Special,
  Custom,
};

// The text the TEXT worksheet function returns for a value and a format code.
core::Result<std::string, core::ErrorKind> format_text_value(const core::Value& value, std::string_view code,
                                                             bool date1904);

FormatCategory classify_number_format(const NumberFormat& format);

// The parsed format of a code from this thread's cache (at most 64 entries, emptied whole when a
// miss finds it full). Never fails.
SharedNumberFormat cached_number_format(std::string_view code);

// The parsed format of a code from one process-wide cache guarded by a lock, for callers that hand
// formats between threads. At most 4096 entries, emptied whole when a miss finds it full.
SharedNumberFormat shared_number_format(std::string_view code);

}  // namespace quorvel::numfmt
