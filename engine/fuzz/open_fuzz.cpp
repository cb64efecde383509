// The open path on bytes in hand, as file.open runs it after reading a file or decoding a payload:
// the first byte chooses the file name's extension, whether a password is given and whether text
// stays text; the rest is the content. Every input must end in a workbook or an error text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fuzz/fuzz_flags.hpp"
#include "engine/open_file.hpp"

// Each input reaches thousands of features.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_few_rare_features(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view names[] = {"in.xlsx", "in.csv", "in.tsv",  "in.txt", "in.ods",
                                               "in.xlsb", "in.xls", "in.json", "in",     "in.html"};
  const std::uint8_t selector = data[0];
  const std::string_view name = names[selector % std::size(names)];
  const bool with_password = (selector & 0x10) != 0;
  const bool as_text = (selector & 0x20) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  auto loaded = quorvel::engine::load_workbook_bytes(
      name, bytes, with_password ? std::optional<std::string_view>("secret") : std::nullopt, as_text);
  if (loaded.ok()) {
    (void)loaded->workbook.sheets.size();
  } else {
    (void)loaded.error().size();
  }
  // The payload decoder on the same bytes.
  (void)quorvel::engine::decode_base64_payload(bytes);
  return 0;
}
