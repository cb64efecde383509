#pragma once
// Page header and footer texts: display codes such as "&[Page]" turned into the stored codes ("&P"),
// a stored text split into its left, centre and right sections and joined again, and the page size of
// a paper name.

#include <cstdint>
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


// "&P" → "&[Page]" and the other seven stored field codes (either case) back to display codes; other
// "&" pairs are copied, a final lone "&" is dropped.
std::string decode_header_footer_codes(std::string_view text);

// What the field codes of a header or footer stand for on one printed page.
struct HeaderFooterContext {
  std::string sheet_name;
  std::string file_name;
  std::string path;
  std::string date_text;
  std::string time_text;
  std::int64_t page = 1;
  std::uint64_t pages = 1;
};

// One section of an expanded header or footer: plain text and its one style.
struct HeaderFooterPiece {
  std::string text;
  bool bold = false;
  bool italic = false;
  std::optional<float> size;  // points, when the text set one
};
struct ExpandedHeaderFooter {
  HeaderFooterPiece left, centre, right;
};
// The stored text for one page: fields replaced, formatting codes read into each section's style.
ExpandedHeaderFooter expand_header_footer(std::string_view text, const HeaderFooterContext& context);

// The date text ("m/d/yyyy") and time text ("h:mm AM/PM") of a moment given in seconds since 1970
// (UTC), in the date system given.
struct HeaderFooterMoment {
  std::string date_text;
  std::string time_text;
};
HeaderFooterMoment header_footer_date_time_at(double unix_seconds, bool date1904);
// The same for the system clock now.
HeaderFooterMoment header_footer_date_time(bool date1904);

}  // namespace quorvel::engine
