#include "engine/restyle.hpp"

namespace quorvel::engine {

std::uint32_t restyle_number_format(model::StyleTable& table, std::uint32_t source, std::string_view code) {
  return derive_style(table, source, [&](model::Style& s) { s.num_fmt = model::make_format_text(code); });
}

std::uint32_t restyle_number_format_string(model::StyleTable& table, std::uint32_t source, std::string code) {
  return derive_style(table, source, [&](model::Style& s) {
    s.num_fmt = std::make_shared<const std::string>(std::move(code));
  });
}

std::uint32_t restyle_number_format_owned(model::StyleTable& table, std::uint32_t source, model::FormatText code) {
  return derive_style(table, source, [&](model::Style& s) {
    if (code) s.num_fmt = std::move(code);
  });
}

std::uint32_t restyle_number_format_shared(model::StyleTable& table, std::uint32_t source,
                                           const model::FormatText& code) {
  return derive_style(table, source, [&](model::Style& s) {
    if (code) s.num_fmt = code;
  });
}

std::uint32_t restyle_general_format(model::StyleTable& table, std::uint32_t source) {
  return derive_style(table, source, [](model::Style& s) { s.num_fmt = model::general_format_text(); });
}

std::uint32_t restyle_wrap_text(model::StyleTable& table, std::uint32_t source) {
  return derive_style(table, source, [](model::Style& s) { s.align.wrap = true; });
}

std::uint32_t restyle_borders(model::StyleTable& table, std::uint32_t source, const model::Borders& borders) {
  return derive_style(table, source, [&](model::Style& s) { s.borders = borders; });
}

}  // namespace quorvel::engine
