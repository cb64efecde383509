#include "engine/cmd/file/csv_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/text.hpp"
#include "engine/display_text.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

constexpr std::uint64_t MIB = 1'048'576;

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::string field_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                       std::uint32_t col) {
  const model::Style& style = model::style_by_id(workbook.styles, model::effective_style_id(sheet, row, col));
  if (core::equals_ascii_nocase(style.num_fmt_code(), "general")) {
    const core::Value* value = model::cell_or_spill_value(sheet, row, col);
    if (value != nullptr && value->is_number() && std::isfinite(value->as_number())) {
      return shortest_plain_number(value->as_number());
    }
  }
  return cell_display_text(workbook, sheet, row, col);
}

bool needs_quotes(std::string_view field, std::string_view delimiter) {
  return field.find(delimiter) != std::string_view::npos || field.find('"') != std::string_view::npos ||
         field.find('\n') != std::string_view::npos || field.find('\r') != std::string_view::npos;
}

void append_quoted(std::string& out, std::string_view field) {
  out.push_back('"');
  std::size_t start = 0;
  for (std::size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"', start)) {
    out.append(field.substr(start, quote + 1 - start));
    out.push_back('"');
    start = quote + 1;
  }
  out.append(field.substr(start));
  out.push_back('"');
}

}  // namespace

std::string shortest_plain_number(double x) {
  // Fixed notation of the shortest round trip: at most 309 integer digits, or "0." and 323 zeros
  // before the digits of the smallest subnormal.
  std::array<char, 400> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
  if (result.ec != std::errc{}) return "#NUM!";
  return std::string(buffer.data(), result.ptr);
}

core::Result<std::string, xlsx::FileError> write_delimited_text(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                std::uint64_t cap, const model::Workbook& workbook) {
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (!used) return std::string();

  std::string separator;
  const std::uint8_t d = delimiter == 0 ? std::uint8_t(',') : delimiter;
  if (d < 0x80) {
    separator.push_back(static_cast<char>(d));
  } else {
    separator.push_back(static_cast<char>(0xC0 | (d >> 6)));
    separator.push_back(static_cast<char>(0x80 | (d & 0x3F)));
  }

  const std::uint64_t rows = std::uint64_t(used->end.row) - used->start.row + 1;
  const std::uint64_t cols = std::uint64_t(used->end.col) - used->start.col + 1;
  const std::uint64_t per_record = saturating_add(saturating_mul(cols - 1, separator.size()), 2);
  const std::uint64_t lower_bound = saturating_mul(rows, per_record);
  if (lower_bound > cap) {
    return core::Err{
        xlsx::FileError{xlsx::FileError::TooLarge, "the CSV would be at least " + std::to_string(lower_bound / MIB) +
                                                       " MiB (" + std::to_string(rows) + " rows by " +
                                                       std::to_string(cols) + " columns), over the limit of " +
                                                       std::to_string(cap / MIB) + " MiB; export a smaller range"}};
  }

  std::string out;
  out.reserve(static_cast<std::size_t>(lower_bound));
  for (std::uint32_t r = used->start.row;; ++r) {
    for (std::uint32_t c = used->start.col;; ++c) {
      if (c != used->start.col) out.append(separator);
      const std::string field = field_text(workbook, sheet, r, c);
      if (needs_quotes(field, separator)) {
        append_quoted(out, field);
      } else {
        out.append(field);
      }
      if (c == used->end.col) break;
    }
    out.append("\r\n");
    if (out.size() > cap) {
      return core::Err{xlsx::FileError{xlsx::FileError::TooLarge,
                                       "the CSV would be more than " + std::to_string(cap / MIB) +
                                           " MiB (stopped at row " + std::to_string(std::uint64_t(r) + 1) +
                                           "), over the limit of " + std::to_string(cap / MIB) +
                                           " MiB; export a smaller range"}};
    }
    if (r == used->end.row) break;
  }
  return out;
}

}  // namespace quorvel::engine
