/*
 * Builds the lower-cased texts of one row's cells, with or without outer white space, so that
 * headings can be matched regardless of case.
 */
#include "engine/cmd/whatif/criteria_headers.hpp"

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "display/text_case.hpp"

namespace quorvel::engine {

std::vector<std::string> row_texts_lower(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                         std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> out;
  // The 64-bit counter lets the loop end even when `last` is the largest 32-bit value. With
  // `first` above `last` the result is empty.
  for (std::uint64_t col = first; col <= last; ++col) {
    const auto c = static_cast<std::uint32_t>(col);
    const std::string text = display::shown_text(workbook, sheet, row, c);
    out.push_back(display::lower_case(text));
  }
  return out;
}

std::vector<std::string> row_texts_trimmed_lower(const model::Workbook& workbook, const model::Sheet& sheet,
                                                 std::uint32_t row, std::uint32_t first, std::uint32_t last) {
  std::vector<std::string> out;
  for (std::uint64_t col = first; col <= last; ++col) {
    const auto c = static_cast<std::uint32_t>(col);
    const std::string text = display::shown_text(workbook, sheet, row, c);
    // An empty text still takes its place, so entry k belongs to column first + k.
    out.push_back(display::lower_case(core::trim_white_space(text)));
  }
  return out;
}

}  // namespace quorvel::engine
