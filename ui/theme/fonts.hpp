#pragma once
// The font families of the interface and the cells, built from the machine's font files.
//
// `build_fonts` walks fixed candidate files for eight families ("ui", "ui-bold", "cell",
// "cell-bold", "cell-italic", "cell-bold-italic", "serif", "mono") and seven script fall-back groups,
// loads the first file that parses as a font with a character map, and returns font definitions:
// font data by key and families as ordered key lists. `install_font_definitions` hands them to the
// toolkit's text engine. Painters of cells pick a family with `font_family_for_name`.
//
// On Linux a candidate path that is missing is looked up once more through fontconfig by the
// family and style that file holds (exact family and style only), so a font installed in another
// folder than the candidate's (fonts-liberation2's "liberation2/") still serves at its place in the
// order.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/language.hpp"

namespace quorvel::ui::platform {
class Context;
}

namespace quorvel::ui::theme {

struct FontCandidate {
  std::string path;
  std::uint32_t face_index = 0;
};

struct FontData {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the whole file
  std::string path;                                        // where it was read
  std::uint32_t face_index = 0;
};

struct FontDefinitions {
  std::map<std::string, FontData> fonts;                      // font key → data
  std::map<std::string, std::vector<std::string>> families;   // named family → font keys in order
  std::vector<std::string> proportional, monospace;           // the toolkit's two generic families
  std::vector<std::string> warnings;                          // also logged (target quorvel::ui::theme)
};

// Where the candidates are looked for. `root` goes before every absolute path (tests use a
// temporary folder); `windir` and `home` stand for the environment variables WINDIR and HOME.
struct FontSearch {
  std::string root;
  std::optional<std::string> windir, home;
  bool use_fontconfig = true;
};
// The search of this process: no root, the environment's WINDIR and HOME, fontconfig on.
FontSearch system_font_search();

inline constexpr std::string_view FONT_FAMILIES[] = {"ui", "ui-bold", "cell", "cell-bold", "cell-italic",
                                                     "cell-bold-italic", "serif", "mono"};

// The stock definitions: the fonts fontconfig gives for "sans-serif" and "monospace" as the
// proportional and monospace families (none without fontconfig).
FontDefinitions stock_font_definitions(const FontSearch& search);

// Everything the interface draws with, for the language and the workbook's font names. Replaces the
// registered-family set.
FontDefinitions build_fonts(Language language, std::span<const std::string> workbook_fonts,
                            const FontSearch& search = system_font_search());
// The fall-back groups; returns the keys found in group order.
std::vector<std::string> load_fallback_font(FontDefinitions& defs, bool prefer_chinese, const FontSearch& search);
// The first candidate that reads and parses with a character map of at least 4 bytes.
std::optional<FontData> load_first_font(std::span<const FontCandidate> candidates, const FontSearch& search,
                                        std::vector<std::string>* warnings = nullptr);
// Whether the bytes hold a face at that index that parses with a character map ("cmap") of at least 4
// bytes.
bool font_data_usable(std::span<const std::uint8_t> bytes, std::uint32_t face_index);
// The candidate list of one of the eight families, in order (without the fontconfig look-ups).
std::vector<FontCandidate> family_candidates(std::string_view family, const FontSearch& search);
// The candidate lists of the fall-back groups: key and candidates, in the order they are tried.
std::vector<std::pair<std::string, std::vector<FontCandidate>>> fallback_groups(bool prefer_chinese,
                                                                               const FontSearch& search);

// HOME + "/Library/Fonts/" + file (an empty prefix without HOME).
std::string user_font_path(std::string_view file);
std::string user_font_path(std::string_view file, const std::optional<std::string>& home);

// The family to draw a cell font with.
std::string font_family_for_name(std::string_view name, bool bold, bool italic);
// The same into `out`, whose capacity is reused: a painter that keeps `out` allocates nothing.
void font_family_for_name(std::string_view name, bool bold, bool italic, std::string& out);
bool is_registered_family(std::string_view name);
void set_registered_families(std::span<const std::string> names);

// Defines every named family of the definitions in the context's text engine.
void install_font_definitions(platform::Context& ctx, const FontDefinitions& defs);

// ---- Installed font families ----

inline constexpr std::string_view FONT_NAME_CHOICES[] = {
    "Aptos", "Aptos Narrow", "Arial", "Calibri", "Cambria", "Candara", "Consolas", "Courier New", "Garamond",
    "Georgia", "Helvetica", "Helvetica Neue", "Segoe UI", "Tahoma", "Times New Roman", "Trebuchet MS", "Verdana"};

// The font names to offer: the fixed names, then the catalogue's (none: no catalogue is filled).
std::vector<std::string> installed_font_list();
// The catalogue's spellings of the names that are installed (none without a catalogue).
std::vector<std::string> resolve_installed_font_names(std::span<const std::string> names);
// The families added for one installed font (none without a catalogue).
std::vector<std::string> load_installed_font_families(FontDefinitions& defs, std::string_view name);

}  // namespace quorvel::ui::theme
