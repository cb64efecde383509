// Any bytes as a package whose worksheets' and workbook's unmodelled parts are captured, and the
// workbook's kept parts written back into a save. Nothing may crash or hang; a store never holds
// two parts of one name, nor more parts than a load allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/fuzz/fuzz_flags.hpp"
#include "xlsx/package.hpp"
#include "model/workbook.hpp"
#include "xlsx/passthrough/capture.hpp"
#include "xlsx/passthrough/workbook_extras.hpp"
#include "xlsx/writer.hpp"

using namespace quorvel::xlsx;

// The corpus holds packages of half a megabyte for its replay; fuzzing stays at 16 KiB, a package of
// a few small parts (each input of the seeds' size is unpacked, captured and saved again).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_input_cap(argc, argv, 16384);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto package = open_package(bytes);
  if (!package) return 0;
  PassthroughCapture capture = open_passthrough_capture(*package);
  auto rels = read_part_relationships(*package, "xl/workbook.xml");
  if (!rels) return 0;
  ImportWarnings warnings;
  std::size_t kept = 0;
  for (const Relationship& r : *rels) {
    if (r.external) continue;
    const auto store = capture_sheet_passthrough(capture, *package, warnings, r.target, "Sheet");
    if (!store) continue;
    std::unordered_set<std::string> names;
    for (const KeptPart& part : store->parts) {
      if (!names.insert(normalize_part_name(part.name)).second || !part.data) std::abort();
    }
    kept += store->parts.size();
  }
  if (kept > CAPTURE_PART_BUDGET) std::abort();
  auto root = read_xml_part(*package, "xl/workbook.xml");
  if (!root || !*root) return 0;
  const auto book = capture_passthrough_parts(capture, *package, warnings, "xl/workbook.xml", **root,
                                              std::vector<bool>(rels->size(), false));
  if (!book) return 0;
  kept += book->parts.size();
  if (kept > CAPTURE_PART_BUDGET) std::abort();
  quorvel::model::Workbook workbook = quorvel::model::new_workbook();
  workbook.passthrough = book;
  std::vector<std::string> save_warnings;
  (void)write_xlsx(workbook, XlsxKind::Xlsx, &save_warnings);
  return 0;
}
