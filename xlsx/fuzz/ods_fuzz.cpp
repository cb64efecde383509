// ODS import of arbitrary bytes: as content.xml handed straight to the content walk, and as a whole
// package. Whatever the input, the import ends with a workbook inside the grid and the limits, or
// with an error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/cell_ref.hpp"
#include "core/fuzz/fuzz_flags.hpp"
#include "model/cell_store.hpp"
#include "model/workbook.hpp"
#include "xlsx/ods_import.hpp"

namespace {

void check(const quorvel::xlsx::OdsReadOutput& out) {
  using namespace quorvel;
  const model::Workbook& workbook = out.workbook;
  if (workbook.sheets.empty() || workbook.sheets.size() > xlsx::ODS_MAX_SHEETS) std::abort();
  if (out.warnings.empty()) std::abort();
  std::uint64_t cells = 0;
  std::uint64_t merges = 0;
  for (const auto& sheet : workbook.sheets) {
    cells += sheet->cells.len();
    merges += sheet->merges.size();
    for (const auto& m : sheet->merges) {
      if (m.end.row > core::MAX_ROW || m.end.col > core::MAX_COL || m.start.row > m.end.row ||
          m.start.col > m.end.col) {
        std::abort();
      }
    }
    for (const auto entry : model::all_cells(sheet->cells)) {
      if (entry.cell.formula || entry.cell.style >= workbook.styles->styles.size()) std::abort();
    }
  }
  if (cells > xlsx::ODS_MAX_CELLS || merges > xlsx::ODS_MAX_MERGES) std::abort();
}

}  // namespace

// Each input reaches thousands of features.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_few_rare_features(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto content = quorvel::xlsx::read_ods_content(bytes)) check(*content);
  if (auto whole = quorvel::xlsx::read_ods(bytes)) check(*whole);
  (void)quorvel::xlsx::check_ods_manifest(bytes);
  return 0;
}
