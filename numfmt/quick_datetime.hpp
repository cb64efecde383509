#pragma once
// Dates and times shown without the general machinery, for writers of many numbers under one format.
// Implemented beside the general renderer (render.cpp), whose rules it follows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "numfmt/format_code.hpp"

namespace quorvel::numfmt {

// A format whose first section shows dates or times and holds no fill and no condition (yyyy-mm-dd,
// yyyy-mm-dd hh:mm:ss, d mmm yy h:mm AM/PM, [h]:mm:ss.00 and the like). Every text it writes is
// exactly the one render_number_format gives for the number.
class QuickDateTime {
 public:
  // The quick form of the format, or none when it is not of that kind.
  static std::optional<QuickDateTime> of(const NumberFormat& format);

  // The most bytes `write` puts.
  std::size_t room() const { return room_; }
  // Writes the text of the number x at `out` (room() bytes) and gives its end; nullptr when x is
  // shown another way (not finite, negative, zero under a third section, or no date there).
  char* write(double x, bool date1904, char* out) const;

 private:
  struct Part {
    bool literal = false;
    DatePart part = DatePart::Year;
    std::uint8_t count = 0;
    char am_letter = 0;
    char pm_letter = 0;
    std::string text;  // of a literal
  };
  std::vector<Part> parts_;
  std::size_t room_ = 0;
  std::size_t numeric_sections_ = 0;
  double unit_ = 1000;  // milliseconds the time is rounded to
  bool needs_date_ = false;
  bool twelve_hour_ = false;
};

}  // namespace quorvel::numfmt
