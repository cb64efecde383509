// Whole .xlsb packages of arbitrary bytes: package, workbook part, shared strings and worksheets.
// The limits of one import hold for any input that reads, and worksheet parts read in windows of a
// few bytes give the same answer as parts read whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/cell_store.hpp"
#include "xlsx/package.hpp"
#include "xlsx/xlsb_read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::xlsx;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto read = read_xlsb(bytes);
  if (read) {
    if (read->workbook.sheets.empty() || read->warnings.empty()) std::abort();
    if (read->workbook.sheets.size() > XLSB_MAX_SHEETS) std::abort();
    std::uint64_t cells = 0;
    for (const auto& sheet : read->workbook.sheets) cells += sheet->cells.len();
    if (cells > XLSB_MAX_CELLS) std::abort();
  }
  if (auto package = open_package(bytes)) {
    PartWindows windows;
    windows.window = 7;
    windows.front = 2;
    windows.ahead = 0;
    windows.whole_up_to = 0;
    auto cut = read_xlsb(std::move(*package), windows);
    if (cut.ok() != read.ok()) std::abort();
    if (!cut && !(cut.error() == read.error())) std::abort();
    if (cut && cut->warnings.entries() != read->warnings.entries()) std::abort();
  }
  // Each worksheet part reader on the raw bytes as well, without a package around them.
  XlsbSharedStrings strings;
  XlsbBudget budget;
  ImportWarnings warnings;
  (void)xlsb_read_worksheet_part(bytes, "Sheet1", strings, budget, warnings);
  quorvel::model::Workbook workbook;
  (void)xlsb_read_workbook_part(bytes, workbook, warnings);
  return 0;
}
