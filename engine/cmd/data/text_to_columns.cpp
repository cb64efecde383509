#include "engine/cmd/data/text_to_columns.hpp"

#include <algorithm>
#include "core/text.hpp"

namespace quorvel::engine {

namespace {

std::string utf8_of(const std::vector<char32_t>& chars, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end; ++i) core::append_utf8(out, chars[i]);
  return out;
}

}  // namespace

std::vector<std::string> slice_fixed_width_fields(const std::vector<char32_t>& line,
                                                  const std::vector<std::size_t>& breaks) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
    // A break past the end of a shorter line cuts the field at the line's end; a field that starts
    // beyond it is empty.
    const std::size_t start = breaks[i], end = breaks[i + 1];
    if (start <= end && start <= line.size()) {
      out.emplace_back(core::trim_white_space(utf8_of(line, start, std::min(end, line.size()))));
    } else {
      out.emplace_back();
    }
  }
  return out;
}

}  // namespace quorvel::engine
