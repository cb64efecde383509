// Any bytes as a package whose workbook relationships lead to the cell-picture chain (metadata,
// rich values, their structures and relationships, the images). Nothing may crash or hang, and
// the table may never hold more entries than the records allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xlsx/cell_pictures.hpp"
#include "xlsx/package.hpp"

using namespace quorvel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto package = open_package(bytes);
  if (!package) return 0;
  auto rels = read_part_relationships(*package, "xl/workbook.xml");
  if (!rels) return 0;
  ImportWarnings warnings;
  auto table = read_cell_pictures(*package, warnings, *rels);
  if (table && table->size() > MAX_METADATA_RECORDS) std::abort();
  if (table) {
    for (const auto& picture : *table) {
      if (picture && !sniff_picture_format(picture->data)) std::abort();
    }
  }
  return 0;
}
