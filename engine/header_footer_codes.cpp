/*
 * Translates page header and footer text between its bracketed display form and its stored
 * two-byte codes, and turns stored text into what a page shows. Encoding, splitting and expanding
 * first cut the text to one shared limit of code points; decoding and joining take it whole. Each
 * scanner moves left to right and consumes an ampersand with the byte after it, so an escaped
 * ampersand cannot start another code. Splitting keeps the codes inside each section for joining
 * later, while expanding replaces or consumes them using the caller's context. Paper size lookup
 * and the date and time texts stand apart from these scans.
 */
#include "engine/header_footer_codes.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <utility>

#include "core/text.hpp"
#include "core/value.hpp"
#include "display/display_text.hpp"
#include "numfmt/render.hpp"

namespace quorvel::engine {

namespace {

// The byte length of the first `count` code points.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  // A count past the end stops at the text's size, so callers can pass the result to substr
  // directly.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return pos;
}

// Decoding compares only the second byte of the stored code, so each stored code must be an
// ampersand and one distinct letter. The closing bracket keeps "&[Page]" from matching the start
// of "&[Pages]", so their order does not matter.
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
  // A replacement is never longer than what it replaces; only a lone final ampersand adds a byte.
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
    // Copying the pair whole keeps "&&[Page]" literal: its second ampersand is never tested as the
    // start of a code.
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
    // Only the ampersand is copied here and the next byte follows as plain text, so codes already
    // stored, such as "&P", pass through unchanged.
    if (!replaced) out += text[i++];
  }
  return out;
}

HeaderFooterSections split_header_footer_sections(std::string_view text) {
  text = text.substr(0, prefix_bytes(text, HEADER_FOOTER_READ_LIMIT));
  HeaderFooterSections sections;
  // Text ahead of the first section code belongs to the centre. A section code met again appends:
  // "&LA&RB&LC" gives left "AC" and right "B".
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
      // Copying the font code as one block stops an ampersand in the quoted name from switching
      // sections. Without a closing quote the rest of the text goes to the current section.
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

// Empty sections leave no marker, and centre text always gains one: "Total" split and joined
// becomes "&CTotal".
std::string join_header_footer_sections(const HeaderFooterSections& sections) {
  std::string out;
  if (!sections.left.empty()) out += "&L" + sections.left;
  if (!sections.centre.empty()) out += "&C" + sections.centre;
  if (!sections.right.empty()) out += "&R" + sections.right;
  return out;
}

std::optional<PaperSize> paper_size_of_name(std::string_view name) {
  // Spaces, hyphens and underscores are dropped and ASCII capitals lowered, so "US Letter" finds
  // "usletter". Table keys must be in this reduced form. Sizes are width and height in points, 72
  // to the inch.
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


std::string decode_header_footer_codes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // A lone final ampersand has no code to show and is dropped.
    if (i + 1 >= text.size()) break;
    const char next = core::ascii_lower_char(text[i + 1]);
    bool replaced = false;
    for (const auto& [display, stored] : DISPLAY_CODES) {
      if (core::ascii_lower_char(stored[1]) == next) {
        out += display;
        replaced = true;
        break;
      }
    }
    // Codes without a display name stay as they are, "&&" included, so encoding the result still
    // sees an escaped ampersand.
    if (!replaced) {
      out += '&';
      out += text[i + 1];
    }
    ++i;
  }
  return out;
}

ExpandedHeaderFooter expand_header_footer(std::string_view text, const HeaderFooterContext& context) {
  text = text.substr(0, prefix_bytes(text, HEADER_FOOTER_READ_LIMIT));
  ExpandedHeaderFooter out;
  HeaderFooterPiece* current = &out.centre;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '&') {
      current->text += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;
    const char code = text[i + 1];
    const char lower = core::ascii_lower_char(code);
    // Stepping past the code first lets the branches below read their arguments from text[i].
    i += 2;
    if (code == '&') {
      current->text += '&';
    } else if (lower == 'a') {
      current->text += context.sheet_name;
    } else if (lower == 'f') {
      current->text += context.file_name;
    } else if (lower == 'z') {
      current->text += context.path;
    } else if (lower == 'd') {
      current->text += context.date_text;
    } else if (lower == 't') {
      current->text += context.time_text;
    } else if (lower == 'n') {
      current->text += std::to_string(context.pages);
    } else if (lower == 'p') {
      std::int64_t page = context.page;
      // An offset counts only when a digit follows the sign: on page 3 "&P+2" gives 5, while "&P-"
      // gives "3-". At most six digits are read; later ones print as text.
      if (i + 1 < text.size() && (text[i] == '+' || text[i] == '-') && is_digit(text[i + 1])) {
        const bool minus = text[i] == '-';
        std::int64_t n = 0;
        std::size_t j = i + 1;
        for (int k = 0; k < 6 && j < text.size() && is_digit(text[j]); ++k, ++j) n = n * 10 + (text[j] - '0');
        page = minus ? page - n : page + n;
        i = j;
      }
      current->text += std::to_string(page);
    } else if (lower == 'b') {
      current->bold = !current->bold;
    } else if (lower == 'i') {
      current->italic = !current->italic;
    } else if (lower == 'l') {
      current = &out.left;
    } else if (lower == 'c') {
      current = &out.centre;
    } else if (lower == 'r') {
      current = &out.right;
    } else if (code == '"') {
      const std::size_t close = text.find('"', i);
      const std::string font = core::ascii_lower(text.substr(i, close == std::string_view::npos ? text.npos : close - i));
      // A font code can only switch these flags on; a name without the words leaves them
      // unchanged.
      if (font.find("bold") != std::string::npos) current->bold = true;
      if (font.find("italic") != std::string::npos || font.find("oblique") != std::string::npos) current->italic = true;
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (is_digit(code)) {
      int n = code - '0';
      // Up to two more digits join the first, so "&1234" sets size 123 and prints "4"; "&0" is
      // raised to 1.
      for (int k = 0; k < 2 && i < text.size() && is_digit(text[i]); ++k, ++i) n = n * 10 + (text[i] - '0');
      current->size = static_cast<float>(std::clamp(n, 1, 409));
    } else if (lower == 'k') {
      // The six characters of the colour are skipped, so "&KFF0000Total" prints "Total".
      i = std::min(text.size(), i + 6);
    }
  }
  return out;
}

HeaderFooterMoment header_footer_date_time_at(double unix_seconds, bool date1904) {
  // Serial 25569 is 1 January 1970, so 108000 seconds give 25570.25, six in the morning of the
  // next day. Negative, infinite or NaN input takes the fixed serial.
  double serial = unix_seconds >= 0 && std::isfinite(unix_seconds) ? unix_seconds / 86400.0 + 25569.0 : 46302.5;
  // The 1904 date system starts 1462 days later; the same flag goes to the renderer, so both
  // systems show the same day.
  if (date1904) serial -= 1462;
  HeaderFooterMoment out;
  const auto date_format = display::lookup_number_format("m/d/yyyy");
  const auto time_format = display::lookup_number_format("h:mm AM/PM");
  out.date_text = numfmt::render_number_format(core::Value::number(std::floor(serial)), *date_format, date1904).text;
  out.time_text = numfmt::render_number_format(core::Value::number(serial), *time_format, date1904).text;
  return out;
}

HeaderFooterMoment header_footer_date_time(bool date1904) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return header_footer_date_time_at(std::chrono::duration<double>(now).count(), date1904);
}

}  // namespace quorvel::engine
