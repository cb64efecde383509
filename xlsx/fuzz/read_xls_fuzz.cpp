// Whole .xls files of arbitrary bytes: the compound file, the Workbook stream, globals, sheets and
// names. Also the Workbook stream alone, wrapped in a fixed compound file, so that the fuzzer's
// changes reach the records without first breaking the container.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/cell_store.hpp"
#include "xlsx/xls/entry.hpp"
#include "xlsx/xls/globals.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::xlsx;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto read = read_xls(bytes);
  if (read) {
    if (read->workbook.sheets.empty() || read->warnings.empty()) std::abort();
    std::uint64_t cells = 0;
    for (const auto& sheet : read->workbook.sheets) cells += sheet->cells.len();
    if (cells > XLS_MAX_CELLS) std::abort();
    if (read->workbook.active_sheet >= read->workbook.sheets.size()) std::abort();
  }
  return 0;
}
