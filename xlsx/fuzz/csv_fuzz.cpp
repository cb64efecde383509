// Delimited-text import of arbitrary bytes. The first byte picks the options (typed values, the
// delimiter, the quote, the date system, one thread or pieces on three); the rest is the file content.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/fuzz/fuzz_flags.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "xlsx/csv_import.hpp"

namespace {

constexpr std::uint8_t DELIMITERS[8] = {0, 0, '"', ',', ';', '\t', '|', 0xA7};
constexpr std::uint8_t QUOTES[4] = {0, 0, '\'', 0xA8};

}  // namespace

// The corpus holds a line of a megabyte for its replay; fuzzing stays below this.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_input_cap(argc, argv, 8192);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  xlsx::CsvOptions options;
  options.typed = (pick & 1) != 0;
  options.delimiter = DELIMITERS[(pick >> 1) & 7];
  options.quote = QUOTES[(pick >> 4) & 3];
  options.date_system = (pick >> 6) & 1;
  options.threads = (pick & 0x80) != 0 ? 3 : 1;  // in pieces on threads, or in order on this one
  const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

  auto result = xlsx::read_csv(content, options);
  if (!result) {
    const std::uint8_t quote = options.quote ? options.quote : 0x22;
    // Only an explicit delimiter can equal the quote: detection never picks the quote character.
    if (options.delimiter != quote) std::abort();
    return 0;
  }
  const model::Workbook& workbook = *result;
  if (workbook.sheets.size() != 1 || !workbook.csv_delimiter) std::abort();
  const model::CellStore& cells = workbook.sheets[0]->cells;
  // Every stored cell needs at least one byte of content, and styles are interned per format code.
  if (cells.len() > content.size()) std::abort();
  for (const auto entry : model::all_cells(cells)) {
    if (entry.cell.formula || entry.cell.style >= workbook.styles->styles.size()) std::abort();
    if (!options.typed && !entry.cell.value.is_text()) std::abort();
  }
  return 0;
}
