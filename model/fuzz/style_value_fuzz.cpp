// Style parameters come from commands and the clipboard as JSON values: any value must be read or
// refused with a message, a partial style either applies whole or leaves the style as it was, and a
// style that reads is in range and reads back the same from its own value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/fuzz/fuzz_flags.hpp"
#include "model/style_value.hpp"

using namespace quorvel::model;

namespace {

void check_in_range(const Style& s) {
  if (!std::isfinite(s.font.size) || s.font.size < 1 || s.font.size > 409) std::abort();
  if (s.align.indent > 250) std::abort();
  if (s.align.rotation != 255 && (s.align.rotation < -90 || s.align.rotation > 90)) std::abort();
  if (s.font.color.tint < -1000 || s.font.color.tint > 1000) std::abort();
}

void check_reads_back(const Style& s) {
  Style again;
  if (read_style_value(style_to_value(s), again)) std::abort();
  if (!(again == s)) std::abort();
}

}  // namespace

// The corpus holds deep and long values for its replay; a style's value fits in a few hundred bytes,
// so fuzzing stays at 4 KiB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_input_cap(argc, argv, 4096);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const JsonValue value = JsonValue::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;

  Style read;
  const ValueError error = read_style_value(value, read);
  if (error) {
    if (error->empty()) std::abort();
  } else {
    check_in_range(read);
    check_reads_back(read);
  }

  Style base = default_style();
  base.font.color = Color::from_theme(4, -250);
  base.set_num_fmt("0.00");
  const Style before = base;
  if (patch_style_json(base, value)) {
    check_in_range(base);
    check_reads_back(base);
  } else if (!(base == before)) {
    std::abort();
  }
  return 0;
}
