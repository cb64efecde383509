#pragma once
// One sheet as delimited text (.csv, .tsv, .tab, .txt): the used range from its own top-left cell,
// every record ending in CR LF, fields quoted only when they must be, numbers under "General" at full
// precision and every other cell as it is displayed.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"

namespace quorvel::engine {

// The cap that saving and exporting pass: 512 MiB.
inline constexpr std::uint64_t DELIMITED_TEXT_CAP = 536'870'912;

// The sheet's used range as UTF-8 text (no byte-order mark). `delimiter` 0 means ","; bytes from 0x80
// are written as the characters U+0080..U+00FF. A text longer than `cap` is the TooLarge error.
core::Result<std::string, xlsx::FileError> write_delimited_text(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                std::uint64_t cap, const model::Workbook& workbook);

// Takes each piece of a text written in pieces, in order.
using DelimitedSink = std::function<void(std::string_view)>;

// The same text handed to `sink` in pieces as it is made, through one reused buffer of `block` bytes
// (at least 1 KiB): no piece is longer than the buffer except a single field longer than half of it.
// The answer is the length of the whole text; on an error some of it may have been handed over.
core::Result<std::uint64_t, xlsx::FileError> write_delimited_blocks(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                    std::uint64_t cap, const model::Workbook& workbook,
                                                                    std::size_t block, const DelimitedSink& sink);

// How a big sheet's text is spread over threads: a used range of at least `min_cells` cells is cut
// into bands of `band_rows` rows (0: chosen from the number of columns), written on `threads` worker
// threads and handed on in order, the sink still called only from the calling thread. `threads` 0
// means the usable processors, and then one processor, or a range of a single band, is written on
// the calling thread alone. The text and the errors are the same whichever way it is made.
struct DelimitedSpread {
  std::uint64_t min_cells = 262'144;
  std::uint32_t band_rows = 0;
  unsigned threads = 0;
};

// As above, spread as `spread` says (the forms above use the defaults).
core::Result<std::string, xlsx::FileError> write_delimited_text(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                std::uint64_t cap, const model::Workbook& workbook,
                                                                const DelimitedSpread& spread);
core::Result<std::uint64_t, xlsx::FileError> write_delimited_blocks(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                    std::uint64_t cap, const model::Workbook& workbook,
                                                                    std::size_t block, const DelimitedSink& sink,
                                                                    const DelimitedSpread& spread);

// The fewest significant digits that read back to the same double, positional (no exponent), "."
// as decimal point, "-" before negative values and negative zero, no point for whole numbers.
std::string shortest_plain_number(double x);

}  // namespace quorvel::engine
