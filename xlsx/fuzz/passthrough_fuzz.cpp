// Any bytes as a package whose worksheets' unmodelled parts are captured. Nothing may crash or
// hang; a store never holds two parts of one name, nor more parts than a load allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>

#include "xlsx/package.hpp"
#include "xlsx/passthrough/capture.hpp"

using namespace quorvel::xlsx;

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
  return 0;
}
