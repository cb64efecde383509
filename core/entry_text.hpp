#pragma once
// The entry form of a value: the text that, typed into a cell unchanged, reads back (parse_input) as
// the same value of the same type. Editing a cell starts from it, and Replace rewrites it.

#include <cstdint>
#include <string>

#include "core/value.hpp"

namespace quorvel::core {

// How the cell's number format shows a number, as far as its entry form goes.
enum class EntryShape : std::uint8_t {
  General,  // the number's General text, every digit it holds (at most 15)
  Percent,  // the number times 100, then "%"
  Date,     // m/d/yyyy, with h:mm:ss after a space when the number has a time
  Time,     // h:mm:ss, after the date when the number has one
  Elapsed,  // h:mm:ss with the hours counted past 24
  Text,     // a text-formatted cell: typing keeps any entry as the text it is
};

// The entry form of `value` at a cell whose format has `shape`. A number keeps at least the 15
// significant digits of its General text; a date or time that no such text gives back is written
// in its General form. A text takes a leading apostrophe where typing it would give another value
// or a formula.
std::string entry_text(const Value& value, EntryShape shape, bool date1904);

}  // namespace quorvel::core
