// Font file bytes as the font set-up checks them and, when it takes them, as the interface then
// uses the file: a family of the text engine names it ("path#N" for a later face), and a line of
// text is laid out in it and its glyphs drawn into the atlas. The first byte picks the face index
// (its low two bits) and the pixel size (the next two); the rest is the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>

#include "core/fuzz/fuzz_flags.hpp"
#include "ui/platform/text_engine.hpp"
#include "ui/theme/fonts.hpp"

using namespace quorvel::ui;

namespace {

// 600 px is above the largest size glyphs are drawn at, so those are drawn smaller and scaled.
constexpr float SIZES[4] = {7, 13, 31, 600};
// An engine keeps every face it has loaded; a new one after this many files bounds the memory.
constexpr int FILES_PER_ENGINE = 64;
// Characters the base family (DejaVu Sans) has, so that those the fuzzed face lacks always fall
// back to it, whatever faces earlier inputs left in the engine.
constexpr const char* TEXT = "Aa1 fi\xC3\xA9 Bq";

struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    dir = std::filesystem::temp_directory_path() / ("quorvel-font-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

// fontconfig keeps some of what it allocates for the process's life; a new engine loads it again.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

// The engine keeps each face it loads, so nearly every input ends with more allocated than before,
// and libFuzzer's leak search after each such input would take most of the time. Leaks are still
// searched for when the process ends, after the engine is gone.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::core::fuzz_default_flag(argc, argv, "detect_leaks", "0");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::uint32_t face = data[0] % 4;
  if (!theme::font_data_usable(bytes, face)) return 0;

  static Scratch scratch;
  static std::unique_ptr<platform::TextEngine> engine;
  static int files = 0;
  static std::uint64_t serial = 0;
  if (!engine || files == FILES_PER_ENGINE) {
    engine.reset();
    engine = std::make_unique<platform::TextEngine>();
    const std::string base = "DejaVu Sans";
    engine->define_family("base", std::span<const std::string>(&base, 1));
    files = 0;
  }
  ++files;

  const std::filesystem::path path = scratch.dir / (std::to_string(++serial) + ".font");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) std::abort();
  }
  std::string name = path.string();
  if (face != 0) name += "#" + std::to_string(face);
  const platform::FamilyId family = engine->define_family("fuzz", std::span<const std::string>(&name, 1));
  std::filesystem::remove(path);  // the engine holds the bytes it read

  engine->begin_frame(serial);
  const auto galley = engine->layout_text(TEXT, family, SIZES[(data[0] >> 2) % 4], platform::Color::rgb(0, 0, 0));
  for (const auto& row : galley->rows) {
    if (row.first_glyph + row.glyph_count > galley->glyphs.size()) std::abort();
  }
  for (const auto& quad : engine->glyph_quads(*galley)) {
    if (quad.glyph >= galley->glyphs.size()) std::abort();
  }
  return 0;
}
