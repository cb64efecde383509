/*
 * Sorts a link target into internal, external or refused by a chain of tests in which the first
 * match decides. Refusals for control characters and network paths come before the tests that
 * could accept the text.
 */
#include "display/link_target.hpp"

#include "core/cell_ref.hpp"
#include "core/text.hpp"

namespace quorvel::display {

namespace {

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool scheme_char(char c) { return ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

bool has_control_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // decode_utf8 moves pos past the character. Decoding is needed because U+0080 to U+009F take
    // two bytes each in UTF-8.
    const char32_t c = core::decode_utf8(text, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

}  // namespace

LinkTarget validate_link_target(std::string_view target) {
  const std::string_view t = core::trim_white_space(target);
  if (has_control_character(t)) return LinkRefused{"The link contains control characters."};
  if (t.starts_with("\\\\") || t.starts_with("//")) return LinkRefused{"Links to network locations aren't opened."};
  if (core::parse_a1(t)) return LinkInternal{std::string(t)};
  const std::size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon == 0 || !ascii_letter(t[0])) return LinkInternal{std::string(t)};
  // A colon alone does not make a scheme: in Sheet1!A1:B2 the "!" before it cannot belong to one,
  // so the text stays internal.
  for (std::size_t i = 0; i < colon; ++i)
    if (!scheme_char(t[i])) return LinkInternal{std::string(t)};
  std::string scheme(t.substr(0, colon));
  // Only this copy is lower-cased, so HTTPS: is accepted and the address keeps its own spelling.
  for (char& c : scheme) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  const bool allowed = scheme == "http" || scheme == "https" || scheme == "mailto";
  if (allowed && !core::trim_white_space(t.substr(colon + 1)).empty()) return LinkExternal{std::string(t)};
  return LinkRefused{"Links of type \"" + scheme + ":\" aren't opened. Only http, https and mailto links are allowed."};
}

}  // namespace quorvel::display
