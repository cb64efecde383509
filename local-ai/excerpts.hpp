#pragma once
// Captured text: excerpts with a location label, cut and bounded in UTF-8 bytes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_string.hpp"

namespace quorvel::local_ai {

inline constexpr std::size_t LOCATION_LIMIT = 180;
inline constexpr std::size_t EXCERPT_TEXT_LIMIT = 1600;
inline constexpr std::size_t EXCERPT_COUNT_LIMIT = 256;
inline constexpr std::size_t CONTENT_TEXT_LIMIT = 262'144;

struct SourceExcerpt {
  std::string id;        // empty while captured; "S1", "S2", ... once chosen for a preview
  std::string location;  // at most LOCATION_LIMIT bytes
  std::string text;      // never empty, at most EXCERPT_TEXT_LIMIT bytes, ends on a character boundary
  friend bool operator==(const SourceExcerpt&, const SourceExcerpt&) = default;
};

struct ExtractedContent {
  std::string scope;
  std::vector<SourceExcerpt> excerpts;
  std::size_t total = 0;  // bytes of excerpt text taken
  bool partial = false;
};

// Adds the trimmed text, cut into excerpts, to the record. False (and the record marked partial)
// once a limit stops it; what fitted before stays.
bool push_excerpt(ExtractedContent& content, std::string_view location, std::string_view text);

// The longest prefix of at most `limit` bytes that ends on a character boundary.
std::string_view cut_at_boundary(std::string_view text, std::size_t limit);

// JSON text of a string, with standard escaping; bytes that are not UTF-8 become U+FFFD.
using core::append_json_string;
std::string excerpt_to_json(const SourceExcerpt& excerpt);
std::string excerpts_to_json(const std::vector<SourceExcerpt>& excerpts);

}  // namespace quorvel::local_ai
