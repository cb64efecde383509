/*
 * Cuts captured text into excerpts of bounded size and writes excerpts as indented JSON.
 * push_excerpt keeps the running byte total and the partial flag in the record, so repeated calls
 * on one record share its limits. Cuts back up to a UTF-8 character start.
 */
#include "local-ai/excerpts.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace quorvel::local_ai {

namespace {
bool excerpt_is_continuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }
}  // namespace

std::string_view cut_at_boundary(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[n] is the first byte left out, so a continuation byte there means the cut splits a
  // character. With "a€" (61 E2 82 AC) and limit 3, n goes 3, 2, 1 and "a" remains.
  std::size_t n = limit;
  while (n > 0 && excerpt_is_continuation(static_cast<unsigned char>(text[n]))) --n;
  return text.substr(0, n);
}

bool push_excerpt(ExtractedContent& content, std::string_view location, std::string_view text) {
  std::string_view rest = core::trim_white_space(text);
  const std::string_view label = cut_at_boundary(location, LOCATION_LIMIT);
  while (!rest.empty()) {
    if (content.total >= CONTENT_TEXT_LIMIT || content.excerpts.size() >= EXCERPT_COUNT_LIMIT) {
      content.partial = true;
      return false;
    }
    std::size_t n = std::min({CONTENT_TEXT_LIMIT - content.total, rest.size(), EXCERPT_TEXT_LIMIT});
    if (n < rest.size())
      while (n > 0 && excerpt_is_continuation(static_cast<unsigned char>(rest[n]))) --n;
    // The room left can be smaller than the next character, such as 2 bytes before "€". Stopping
    // here matters, since an empty piece would never shorten rest.
    if (n == 0) {
      content.partial = true;
      return false;
    }
    content.total += n;
    content.excerpts.push_back(SourceExcerpt{std::string(), std::string(label), std::string(rest.substr(0, n))});
    rest.remove_prefix(n);
  }
  return true;
}

namespace {
void excerpt_append_object(std::string& out, const SourceExcerpt& e, std::string_view indent) {
  out += indent;
  out += "{\n";
  out += indent;
  out += "  \"id\": ";
  append_json_string(out, e.id);
  out += ",\n";
  out += indent;
  out += "  \"location\": ";
  append_json_string(out, e.location);
  out += ",\n";
  out += indent;
  out += "  \"text\": ";
  append_json_string(out, e.text);
  out += '\n';
  out += indent;
  out += '}';
}
}  // namespace

std::string excerpt_to_json(const SourceExcerpt& excerpt) {
  std::string out;
  excerpt_append_object(out, excerpt, "");
  return out;
}

std::string excerpts_to_json(const std::vector<SourceExcerpt>& excerpts) {
  if (excerpts.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < excerpts.size(); ++i) {
    excerpt_append_object(out, excerpts[i], "  ");
    out += i + 1 < excerpts.size() ? ",\n" : "\n";
  }
  out += ']';
  return out;
}

}  // namespace quorvel::local_ai
