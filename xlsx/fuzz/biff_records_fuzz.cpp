// BIFF8 record streams of arbitrary bytes: records with their continuations, then every cursor read
// on each record (numbers, the three string forms, formula bytes), and the globals reader.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/fuzz/fuzz_flags.hpp"
#include "xlsx/xls/globals.hpp"
#include "xlsx/xls/records.hpp"

// The corpus holds streams of a few hundred kilobytes for its replay. Fuzzing stays at 8 KiB, room for
// a record of the largest size with its continuations, and the globals of a few sheets: at the seeds'
// size every input took a quarter of a second.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_input_cap(argc, argv, 8192);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::xlsx;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BiffStream stream{bytes, 0};
  for (;;) {
    auto next = read_biff_record(stream);
    if (!next || !next->has_value()) break;
    const BiffRecord& record = **next;
    if (record.pieces.empty() || record.pieces.size() > BIFF_MAX_PIECES) std::abort();
    RecordCursor strings(record);
    (void)strings.read_u16();
    if (auto text = strings.read_rich_string(); text && text->size() > 3 * BIFF_MAX_STRING_CHARS) std::abort();
    (void)strings.read_unicode_string();
    (void)strings.read_short_string();
    RecordCursor numbers(record);
    (void)numbers.read_u32();
    (void)numbers.read_f64();
    if (auto formula = numbers.read_formula_bytes()) {
      if (numbers.remaining_bytes() != 0) std::abort();
    }
  }
  BiffStream globals_stream{bytes, 0};
  XlsLimits limits;
  ImportWarnings warnings;
  if (auto globals = read_xls_globals(globals_stream, limits, warnings)) {
    if (globals->sheets.size() > XLS_MAX_SHEETS || globals->xf_formats.size() > XLS_MAX_XF) std::abort();
    if (limits.text_bytes > XLS_MAX_TEXT_BYTES) std::abort();
  }
  return 0;
}
