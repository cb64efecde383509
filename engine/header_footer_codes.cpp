#include "engine/header_footer_codes.hpp"

#include <array>
#include <utility>

#include "core/text.hpp"

namespace quorvel::engine {

namespace {

// The byte length of the first `count` code points.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return pos;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> DISPLAY_CODES{{
    {"&[Page]", "&P"},
    {"&[Pages]", "&N"},
    {"&[Date]", "&D"},
    {"&[Time]", "&T"},
    {"&[Path]", "&Z"},
    {"&[File]", "&F"},
    {"&[Tab]", "&A"},
    {"&[Picture]", "&G"},
}};

}  // namespace

std::string first_characters(std::string_view text, std::size_t count) {
  return std::string(text.substr(0, prefix_bytes(text, count)));
}

std::string encode_header_footer_codes(std::string_view text) {
  text = text.substr(0, prefix_bytes(text, HEADER_FOOTER_READ_LIMIT));
  std::string out;
  out.reserve(text.size() + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    if (i + 1 == text.size()) {
      out += "&&";
      break;
    }
    if (text[i + 1] == '&') {
      out += "&&";
      i += 2;
      continue;
    }
    bool replaced = false;
    for (const auto& [display, stored] : DISPLAY_CODES) {
      if (text.substr(i, display.size()) == display) {
        out += stored;
        i += display.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

HeaderFooterSections split_header_footer_sections(std::string_view text) {
  text = text.substr(0, prefix_bytes(text, HEADER_FOOTER_READ_LIMIT));
  HeaderFooterSections sections;
  std::string* current = &sections.centre;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '&' || i + 1 == text.size()) {
      *current += c;
      ++i;
      continue;
    }
    const char next = text[i + 1];
    if (next == 'L' || next == 'l') {
      current = &sections.left;
      i += 2;
    } else if (next == 'C' || next == 'c') {
      current = &sections.centre;
      i += 2;
    } else if (next == 'R' || next == 'r') {
      current = &sections.right;
      i += 2;
    } else if (next == '"') {
      // A font code runs to the next double quote, which it includes.
      const std::size_t close = text.find('"', i + 2);
      const std::size_t end = close == std::string_view::npos ? text.size() : close + 1;
      current->append(text.substr(i, end - i));
      i = end;
    } else {
      current->append(text.substr(i, 2));
      i += 2;
    }
  }
  return sections;
}

std::string join_header_footer_sections(const HeaderFooterSections& sections) {
  std::string out;
  if (!sections.left.empty()) out += "&L" + sections.left;
  if (!sections.centre.empty()) out += "&C" + sections.centre;
  if (!sections.right.empty()) out += "&R" + sections.right;
  return out;
}

std::optional<PaperSize> paper_size_of_name(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  static constexpr std::array<std::pair<std::string_view, PaperSize>, 13> SIZES{{
      {"a4", {595.28, 841.89}},
      {"a3", {841.89, 1190.55}},
      {"a5", {419.53, 595.28}},
      {"b4", {708.66, 1000.63}},
      {"b5", {498.9, 708.66}},
      {"letter", {612, 792}},
      {"usletter", {612, 792}},
      {"legal", {612, 1008}},
      {"uslegal", {612, 1008}},
      {"tabloid", {792, 1224}},
      {"11x17", {792, 1224}},
      {"ledger", {1224, 792}},
      {"executive", {522, 756}},
  }};
  for (const auto& [n, size] : SIZES) {
    if (n == key) return size;
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
