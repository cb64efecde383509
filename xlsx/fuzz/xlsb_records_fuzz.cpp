// XLSB record streams of arbitrary bytes: the records of a part (blocks skipped), the shared-string
// table, the string forms read from each record's payload, and the sniffer's package test.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xlsx/other_formats.hpp"
#include "xlsx/xlsb_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::xlsx;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ImportWarnings warnings;

  XlsbRecordReader reader(bytes);
  for (;;) {
    auto next = xlsb_next_record(reader, warnings);
    if (!next || !next->has_value()) break;
    const XlsbRecord& record = **next;
    if (record.record_type >= XLSB_FRT_BEGIN && record.record_type <= XLSB_AC_END) std::abort();
    if (record.payload.data() < bytes.data() || record.payload.data() + record.payload.size() > bytes.data() + size) {
      std::abort();
    }
    XlsbCursor rich{record.payload};
    if (auto text = xlsb_read_rich_string(rich); text && text->size() > 3 * XLSB_MAX_RICH_CHARS) std::abort();
    XlsbCursor plain{record.payload};
    (void)xlsb_read_wide_string(plain, 255, true);
  }

  XlsbBudget budget;
  if (auto table = xlsb_read_shared_strings(bytes, budget, warnings)) {
    if (table->items.size() > XLSB_MAX_SHARED_STRINGS || budget.text_bytes > XLSB_MAX_TEXT_BYTES) std::abort();
  }
  (void)is_xlsb_package(bytes);
  return 0;
}
