// Any bytes go through the package reader, the relationship readers and the sniffer; every part is
// read under a small limit. Nothing may crash, hang or break the package's budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xlsx/other_formats.hpp"
#include "xlsx/package.hpp"
#include "xlsx/sniff.hpp"
#include "xlsx/strict.hpp"

using namespace quorvel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)sniff_format(bytes);
  (void)is_ods_package(bytes);
  auto package = open_package(bytes);
  if (!package) return 0;
  if (package->entry_count() > ENTRY_LIMIT) std::abort();
  const std::size_t n = package->entry_count() < 64 ? package->entry_count() : 64;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = package->entry_name(i);
    const std::uint64_t before = package->bytes_read();
    auto part = read_part(*package, name, 1 << 20);
    if (part && *part) {
      if ((*part)->size() > (1u << 20)) std::abort();
      if (package->bytes_read() != before + (*part)->size()) std::abort();
    } else if (package->bytes_read() != before) {
      std::abort();
    }
    (void)read_part_relationships(*package, name);
    (void)read_relationships(*package, name);
  }
  (void)read_content_types(*package);
  (void)read_relationships(*package, "");
  (void)read_xml_part(*package, "xl/workbook.xml");
  return 0;
}
