#pragma once
// Page header and footer texts: display codes such as "&[Page]" turned into the stored codes ("&P"),
// a stored text split into its left, centre and right sections and joined again, and the page size of
// a paper name.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::engine {

// Only this many characters (code points) of a header or footer text are read.
inline constexpr std::size_t HEADER_FOOTER_READ_LIMIT = 10'000;

// "&[Page]" → "&P", "&[Pages]" → "&N", "&[Date]" → "&D", "&[Time]" → "&T", "&[Path]" → "&Z",
// "&[File]" → "&F", "&[Tab]" → "&A", "&[Picture]" → "&G" (exact case); "&&" stays, a lone "&" as
// the last character becomes "&&", everything else is copied.
std::string encode_header_footer_codes(std::string_view text);

struct HeaderFooterSections {
  std::string left;
  std::string centre;
  std::string right;
  friend bool operator==(const HeaderFooterSections&, const HeaderFooterSections&) = default;
};

// Text ahead of any section code is the centre's; "&L", "&C", "&R" (either case) switch the section
// and are dropped; a quoted font code and every other "&" pair are copied into the current section.
HeaderFooterSections split_header_footer_sections(std::string_view text);
// "&L" left, "&C" centre, "&R" right, each written only when its section is not empty.
std::string join_header_footer_sections(const HeaderFooterSections& sections);

// The first `count` characters (code points) of the text.
std::string first_characters(std::string_view text, std::size_t count);

// A page size in points, portrait.
struct PaperSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const PaperSize&, const PaperSize&) = default;
};
inline constexpr PaperSize LETTER_PAPER{612, 792};

// The size of a paper name, compared without case, spaces, hyphens and underscores; none for a name
// that is not known (pages then print on Letter).
std::optional<PaperSize> paper_size_of_name(std::string_view name);

}  // namespace quorvel::engine
