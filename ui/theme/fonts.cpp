// Font families from the machine's font files: candidate lists, loading, fall-backs and the
// family-name rules of cell fonts.
//
// [SECTION] Candidate lists
// [SECTION] Loading and checking a font
// [SECTION] build_fonts
// [SECTION] Registered families and font_family_for_name
// [SECTION] Installed font families

#include "ui/theme/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <shared_mutex>
#include <utility>

#include "core/log.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/utf8.hpp"

namespace quorvel::ui::theme {

namespace {

// Turns family names into ordered lists of font files, and loads the first file of each list that
// exists and parses. build_fonts runs the whole path: stock fonts, script fall-backs, one chain of
// font keys per family, pruning, and last the registration of the family names. While it runs,
// file contents and parse verdicts sit in a per-thread memo, so its steps share their reads.
// install_font_definitions then passes the chains to a text context as file paths.
// font_family_for_name picks a cell font's family from the registered names, so its answers follow
// the latest registration.
constexpr std::string_view LOG_TARGET = "quorvel::ui::theme";

// An unset variable and one that is not valid UTF-8 both give no value, while a variable set to
// nothing gives an empty string. Callers that use a default for "no value" therefore do not use it
// for an empty one.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  std::string s(v);
  if (platform::sanitize_utf8(s) != s) return std::nullopt;  // not valid text
  return s;
}

}  // namespace

FontSearch system_font_search() {
  FontSearch s;
  s.windir = env_text("WINDIR");
  s.home = env_text("HOME");
  return s;
}

// Without a home the result is "/Library/Fonts/" plus the file, which is the machine-wide folder.
// With home "/home/me" and "Calibri.ttf" it is "/home/me/Library/Fonts/Calibri.ttf". The slash is
// added here, so the file name comes without one.
std::string user_font_path(std::string_view file, const std::optional<std::string>& home) {
  std::string out = home.value_or(std::string());
  out += "/Library/Fonts/";
  out += file;
  return out;
}

std::string user_font_path(std::string_view file) { return user_font_path(file, env_text("HOME")); }

// ---- [SECTION] Candidate lists ----

namespace {

// The order is the search order. Folders have no closing slash, because the file parts joined to
// them begin with one.
constexpr std::string_view LINUX[] = {"/usr/share/fonts/truetype", "/usr/share/fonts", "/usr/local/share/fonts",
                                      "/usr/share/fonts/TTF", "/usr/share/fonts/chromeos"};
constexpr std::string_view CJK[] = {"/usr/share/fonts/opentype/noto", "/usr/share/fonts/google-noto-cjk",
                                    "/usr/share/fonts/noto-cjk", "/usr/share/fonts/truetype/noto",
                                    "/usr/share/fonts/noto", "/usr/share/fonts/truetype", "/usr/share/fonts/TTF",
                                    "/usr/share/fonts", "/usr/local/share/fonts", "/usr/local/share/fonts/noto-cjk",
                                    "/usr/share/fonts/chromeos/notocjk"};
constexpr std::string_view SCRIPT[] = {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto",
                                       "/usr/share/fonts/truetype", "/usr/share/fonts", "/usr/share/fonts/chromeos/noto"};
constexpr std::string_view DEJAVU[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu-sans-fonts",
                                       "/usr/share/fonts/TTF", "/usr/share/fonts/dejavu",
                                       "/usr/share/fonts/truetype/ttf-dejavu", "/usr/local/share/fonts/dejavu",
                                       "/usr/local/share/fonts"};
constexpr std::string_view NOTO[] = {"/usr/share/fonts/noto", "/usr/share/fonts/truetype/noto",
                                     "/usr/share/fonts/opentype/noto", "/usr/share/fonts/google-noto-sans-symbols-2-fonts",
                                     "/usr/share/fonts/google-noto", "/usr/local/share/fonts/noto",
                                     "/usr/share/fonts/chromeos/noto"};

// Builds candidate lists with the search's folders.
class Candidates {
 public:
  // Keeps a reference to the search, which must outlive this object. Without a windir the usual
  // Windows folder is used.
  explicit Candidates(const FontSearch& s) : s_(s) {
    win_ = s.windir ? *s.windir + "\\Fonts" : std::string("C:\\Windows\\Fonts");
  }
  void mac(std::string_view file, std::uint32_t face = 0) { abs("/System/Library/Fonts", file, face); }
  void mac2(std::string_view file) { abs("/System/Library/Fonts/Supplemental", file, 0); }
  // The search's root is not put before Windows paths, and the file must bring its own leading
  // backslash.
  void win(std::string_view file) { out_.push_back({win_ + std::string(file), 0}); }
  void user(std::string_view file) {
    std::string p = user_font_path(file, s_.home);
    // The root moves absolute paths only; a path built from a relative home is left as it is.
    if (!p.empty() && p[0] == '/') p = s_.root + p;
    out_.push_back({std::move(p), 0});
  }
  // The three parts are joined with no separator, so a missing or doubled slash in a caller's
  // strings ends up in the path. The face picks one font inside a collection file and is 0 for a
  // plain file.
  void abs(std::string_view folder, std::string_view file, std::uint32_t face = 0) {
    out_.push_back({s_.root + std::string(folder) + std::string(file), face});
  }
  // All files of one folder come before the next folder. Folders F1, F2 with files a, b give F1/a,
  // F1/b, F2/a, F2/b, so a second-choice file in an early folder beats the first choice in a later
  // one.
  void each(std::span<const std::string_view> folders, std::initializer_list<std::pair<std::string_view, std::uint32_t>> files) {
    for (std::string_view f : folders)
      for (const auto& [file, face] : files) abs(f, file, face);
  }
  // Moves the list out, so the object is spent after this call.
  std::vector<FontCandidate> take() { return std::move(out_); }

 private:
  const FontSearch& s_;
  std::string win_;
  std::vector<FontCandidate> out_;
};

// One style's file names, as family_candidates places them: a and d for the macOS folders, b and e
// for Windows, c, g and h for the Linux folders, with c also tried in the user's folder. They
// carry no leading slash; the caller adds it where the folder has none.
struct CellFiles {
  std::string_view a, b, c, d, e, g, h;
};
// The row order is a contract with family_candidates, which indexes it 0 regular, 1 bold, 2
// italic, 3 bold italic.
constexpr CellFiles CELL_FILES[] = {
    {"Calibri.ttf", "calibri.ttf", "Carlito-Regular.ttf", "Arial.ttf", "arial.ttf", "LiberationSans-Regular.ttf",
     "DejaVuSans.ttf"},
    {"Calibri Bold.ttf", "calibrib.ttf", "Carlito-Bold.ttf", "Arial Bold.ttf", "arialbd.ttf",
     "LiberationSans-Bold.ttf", "DejaVuSans-Bold.ttf"},
    {"Calibri Italic.ttf", "calibrii.ttf", "Carlito-Italic.ttf", "Arial Italic.ttf", "ariali.ttf",
     "LiberationSans-Italic.ttf", "DejaVuSans-Oblique.ttf"},
    {"Calibri Bold Italic.ttf", "calibriz.ttf", "Carlito-BoldItalic.ttf", "Arial Bold Italic.ttf", "arialbi.ttf",
     "LiberationSans-BoldItalic.ttf", "DejaVuSans-BoldOblique.ttf"},
};

std::string slash(std::string_view file) { return "/" + std::string(file); }

}  // namespace

// Lists where a family's font may be, best choice first, without looking at the disk. An unknown
// family gives an empty list.
std::vector<FontCandidate> family_candidates(std::string_view family, const FontSearch& search) {
  Candidates c(search);
  if (family == "ui") {
    c.mac("/SFNS.ttf");
    c.mac("/HelveticaNeue.ttc");
    c.win("\\segoeui.ttf");
    c.each(LINUX, {{"/cantarell/Cantarell-Regular.otf", 0}, {"/noto/NotoSans-Regular.ttf", 0},
                   {"/dejavu/DejaVuSans.ttf", 0}, {"/liberation/LiberationSans-Regular.ttf", 0}});
    // These folders are named after packages and do not fit the folder-and-file pairs above, so
    // the whole path is given and the folder part stays empty.
    c.abs("", "/usr/share/fonts/abattis-cantarell-fonts/Cantarell-Regular.otf");
    c.abs("", "/usr/share/fonts/google-noto/NotoSans-Regular.ttf");
    c.abs("", "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf");
    c.abs("", "/usr/share/fonts/liberation-sans-fonts/LiberationSans-Regular.ttf");
  } else if (family == "ui-bold") {
    // Regular and bold share this collection; face 1 is the bold one, as FILE_FACES also records.
    c.mac("/HelveticaNeue.ttc", 1);
    c.win("\\segoeuib.ttf");
    c.each(LINUX, {{"/noto/NotoSans-Bold.ttf", 0}, {"/dejavu/DejaVuSans-Bold.ttf", 0},
                   {"/liberation/LiberationSans-Bold.ttf", 0}});
    c.abs("", "/usr/share/fonts/google-noto/NotoSans-Bold.ttf");
    c.abs("", "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans-Bold.ttf");
    c.abs("", "/usr/share/fonts/liberation-sans-fonts/LiberationSans-Bold.ttf");
  } else if (family == "serif") {
    c.mac2("/Times New Roman.ttf");
    c.win("\\times.ttf");
    c.each(LINUX, {{"/liberation/LiberationSerif-Regular.ttf", 0}, {"/dejavu/DejaVuSerif.ttf", 0}});
  } else if (family == "mono") {
    c.mac("/SFNSMono.ttf");
    c.mac("/Menlo.ttc");
    c.win("\\consola.ttf");
    c.each(LINUX, {{"/dejavu/DejaVuSansMono.ttf", 0}});
  } else {
    int i = -1;
    if (family == "cell") i = 0;
    else if (family == "cell-bold") i = 1;
    else if (family == "cell-italic") i = 2;
    else if (family == "cell-bold-italic") i = 3;
    // A name that is none of the known families ends here; without this check the index -1 would
    // read before the table.
    if (i < 0) return {};
    const CellFiles& f = CELL_FILES[i];
    // This folder string ends in a slash, so the bare file name is right here, unlike in the calls
    // that use LINUX. Without a home the next line names the same path again, which costs a second
    // look and changes nothing.
    c.abs("/Library/Fonts/", f.a);
    c.user(f.a);
    c.win("\\" + std::string(f.b));
    // Carlito has the same character widths as Calibri, so all its places are tried before Arial.
    // Column widths and wrapped text then stay close to those of a machine that has Calibri.
    for (std::string_view folder : LINUX) {
      c.abs(folder, "/crosextra/" + std::string(f.c));
      c.abs(folder, "/carlito/" + std::string(f.c));
    }
    c.user(f.c);
    c.mac2(slash(f.d));
    c.win("\\" + std::string(f.e));
    // Liberation Sans, which has Arial's widths, goes before DejaVu within a folder. A DejaVu file
    // in an earlier folder still goes before Liberation in a later one.
    for (std::string_view folder : LINUX) {
      c.abs(folder, "/liberation/" + std::string(f.g));
      c.abs(folder, "/dejavu/" + std::string(f.h));
    }
  }
  return c.take();
}

// Gives the fall-back groups in the order in which missing characters are looked up.
// load_fallback_font takes at most one font from each group, so the candidates within a group are
// alternatives, not additions.
std::vector<std::pair<std::string, std::vector<FontCandidate>>> fallback_groups(bool prefer_chinese,
                                                                               const FontSearch& search) {
  std::vector<std::pair<std::string, std::vector<FontCandidate>>> groups;
  {
    Candidates c(search);
    c.win("\\msyh.ttc");
    c.win("\\simsun.ttc");
    c.win("\\simhei.ttf");
    c.mac("/Hiragino Sans GB.ttc");
    c.mac("/PingFang.ttc");
    // One Noto collection serves three groups through its face index: 2 here, 0 in the Japanese
    // group and 1 in the Korean one. A wrong index would still load, but with another region's
    // letter shapes.
    c.each(CJK, {{"/NotoSansCJKsc-Regular.otf", 0}, {"/NotoSansCJK-Regular.ttc", 2}});
    // A separate call, so that every CJK folder is searched for Noto before any is searched for
    // WenQuanYi.
    c.each(CJK, {{"/wqy/wqy-microhei.ttc", 0}, {"/wenquanyi/wqy-microhei.ttc", 0}, {"/wqy-microhei.ttc", 0}});
    groups.emplace_back("sys-cjk-han-zh", c.take());
  }
  {
    Candidates c(search);
    c.win("\\YuGothR.ttc");
    c.win("\\msgothic.ttc");
    c.mac("/ヒラギノ角ゴシック W3.ttc");
    c.each(CJK, {{"/NotoSansCJKjp-Regular.otf", 0}, {"/NotoSansCJK-Regular.ttc", 0}});
    groups.emplace_back("sys-cjk-han-ja", c.take());
  }
  // Chinese and Japanese share many code points, and the first font that has a character decides
  // its shape. The swap puts the Japanese group first and keeps the Chinese one behind it for
  // characters the first lacks.
  if (!prefer_chinese) std::swap(groups[0], groups[1]);
  {
    Candidates c(search);
    c.win("\\malgun.ttf");
    c.mac("/AppleSDGothicNeo.ttc");
    c.each(CJK, {{"/NotoSansCJKkr-Regular.otf", 0}, {"/NotoSansCJK-Regular.ttc", 1}});
    groups.emplace_back("sys-cjk-hangul", c.take());
  }
  {
    Candidates c(search);
    c.win("\\LeelawUI.ttf");
    c.win("\\tahoma.ttf");
    c.win("\\micross.ttf");
    c.mac2("/Thonburi.ttc");
    c.mac("/SukhumvitSet.ttc");
    c.each(SCRIPT, {{"/NotoSansThai-Regular.ttf", 0}, {"/tlwg/Garuda.ttf", 0}, {"/garuda/Garuda.ttf", 0}});
    groups.emplace_back("sys-thai", c.take());
  }
  {
    Candidates c(search);
    c.win("\\david.ttf");
    c.win("\\frank.ttf");
    c.win("\\tahoma.ttf");
    c.mac("/ArialHB.ttc");
    c.mac("/SFHebrew.ttf");
    c.mac2("/Arial Hebrew.ttf");
    c.mac2("/David.ttf");
    c.mac("/LucidaGrande.ttc");
    c.mac("/Lucida Grande.ttc");
    // The DejaVu path built here can be the very file the symbols group looks for;
    // load_fallback_font handles that overlap.
    c.each(SCRIPT, {{"/NotoSansHebrew-Regular.ttf", 0}, {"/dejavu/DejaVuSans.ttf", 0}, {"/freefont/FreeSans.ttf", 0}});
    groups.emplace_back("sys-hebrew", c.take());
  }
  {
    Candidates c(search);
    c.win("\\seguisym.ttf");
    c.abs("", "/System/Library/Fonts/Apple Symbols.ttf");
    c.each(DEJAVU, {{"/DejaVuSans.ttf", 0}});
    groups.emplace_back("sys-symbols", c.take());
  }
  {
    Candidates c(search);
    c.each(NOTO, {{"/NotoSansSymbols2-Regular.ttf", 0}});
    groups.emplace_back("sys-symbols-2", c.take());
  }
  return groups;
}

// ---- [SECTION] Loading and checking a font ----

namespace {

// The text is logged before it is moved into the list. The list may be null, and then the log is
// the only record.
void warn(std::vector<std::string>* warnings, std::string text) {
  QUORVEL_LOG_WARN(LOG_TARGET, text);
  if (warnings) warnings->push_back(std::move(text));
}

// Owns one FreeType library. A failed start leaves lib null, which font_data_usable tests, and
// copying is barred because two owners would free the same library.
struct FreeType {
  FT_Library lib = nullptr;
  FreeType() { FT_Init_FreeType(&lib); }
  ~FreeType() { if (lib) FT_Done_FreeType(lib); }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
};

}  // namespace

// Tells whether FreeType can open this face and map Unicode characters to its glyphs. The library
// is per thread because FreeType does not allow faces to be opened from several threads on one
// library without a lock. The size and index limits keep the casts to FT_Long in range.
bool font_data_usable(std::span<const std::uint8_t> bytes, std::uint32_t face_index) {
  static thread_local FreeType ft;
  if (!ft.lib || bytes.empty() || bytes.size() > 0x7FFFFFFF || face_index > 0x7FFF) return false;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(ft.lib, bytes.data(), FT_Long(bytes.size()), FT_Long(face_index), &face) != 0) return false;
  bool ok = false;
  FT_ULong length = 0;
  // Called with no buffer, FreeType only reports the table's length. Fonts without such tables,
  // for example Type 1, fail here. The cmap header alone takes 4 bytes, so a shorter table cannot
  // be valid.
  if (FT_Load_Sfnt_Table(face, FT_MAKE_TAG('c', 'm', 'a', 'p'), 0, nullptr, &length) == 0 && length >= 4) {
    std::vector<FT_Byte> table(length);
    // FreeType selects a character map on opening only if it finds a Unicode one. A null charmap
    // therefore refuses a font whose maps all use other encodings.
    ok = FT_Load_Sfnt_Table(face, FT_MAKE_TAG('c', 'm', 'a', 'p'), 0, table.data(), &length) == 0 &&
         face->num_charmaps > 0 && face->charmap != nullptr;
  }
  // The face reads from the caller's bytes without copying them, so it is closed before they can
  // go away.
  FT_Done_Face(face);
  return ok;
}

namespace {

bool parses_with_cmap(const std::vector<std::uint8_t>& bytes, std::uint32_t face_index) {
  return font_data_usable(bytes, face_index);
}

// Missing is passed over silently and NotAFile gives a warning. Read says only that the path was a
// regular file: its bytes may be empty or no font at all, which the parse check decides.
enum class ReadResult : std::uint8_t { Missing, NotAFile, Read };

ReadResult read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  std::error_code ec;
  // Links are followed, so a link to a font counts as a regular file and a broken link as Missing.
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return ReadResult::Missing;
  if (!std::filesystem::is_regular_file(status)) return ReadResult::NotAFile;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // A file removed since the status call, or one that cannot be opened below, counts as Missing
  // too and gives no warning.
  if (ec) return ReadResult::Missing;
  // No font file is anywhere near 2 GiB; a larger one is refused by the parser unread.
  if (size > 0x7FFFFFFF) return ReadResult::Read;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::Missing;
  out.resize(std::size_t(size));
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(size));
  out.resize(std::size_t(in.gcount()));  // a file that shrank while being read is what was read
  // A short read sets the end and fail flags but not the bad flag, so it still counts as Read.
  return in.bad() ? ReadResult::Missing : ReadResult::Read;
}

std::string not_a_font(const FontCandidate& c) {
  return c.path + " (face " + std::to_string(c.face_index) + ") is not a font file that the GUI toolkit can read";
}

// The family and style that a candidate's file holds, for the fontconfig look-up of a missing path.
struct FileFace {
  std::string_view file;
  std::uint32_t face;
  std::string_view family, style;
};
// Names are compared exactly, hence both "Calibri.ttf" and "calibri.ttf". DejaVu calls its regular
// style "Book", and the style must be spelled as the font itself spells it. A candidate not listed
// here, such as "SFNS.ttf", is tried at its path alone.
constexpr FileFace FILE_FACES[] = {
    {"HelveticaNeue.ttc", 0, "Helvetica Neue", "Regular"}, {"HelveticaNeue.ttc", 1, "Helvetica Neue", "Bold"},
    {"segoeui.ttf", 0, "Segoe UI", "Regular"}, {"segoeuib.ttf", 0, "Segoe UI", "Bold"},
    {"Cantarell-Regular.otf", 0, "Cantarell", "Regular"},
    {"NotoSans-Regular.ttf", 0, "Noto Sans", "Regular"}, {"NotoSans-Bold.ttf", 0, "Noto Sans", "Bold"},
    {"DejaVuSans.ttf", 0, "DejaVu Sans", "Book"}, {"DejaVuSans-Bold.ttf", 0, "DejaVu Sans", "Bold"},
    {"DejaVuSans-Oblique.ttf", 0, "DejaVu Sans", "Oblique"},
    {"DejaVuSans-BoldOblique.ttf", 0, "DejaVu Sans", "Bold Oblique"},
    {"DejaVuSerif.ttf", 0, "DejaVu Serif", "Book"}, {"DejaVuSansMono.ttf", 0, "DejaVu Sans Mono", "Book"},
    {"LiberationSans-Regular.ttf", 0, "Liberation Sans", "Regular"},
    {"LiberationSans-Bold.ttf", 0, "Liberation Sans", "Bold"},
    {"LiberationSans-Italic.ttf", 0, "Liberation Sans", "Italic"},
    {"LiberationSans-BoldItalic.ttf", 0, "Liberation Sans", "Bold Italic"},
    {"LiberationSerif-Regular.ttf", 0, "Liberation Serif", "Regular"},
    {"Times New Roman.ttf", 0, "Times New Roman", "Regular"}, {"times.ttf", 0, "Times New Roman", "Regular"},
    {"Menlo.ttc", 0, "Menlo", "Regular"}, {"consola.ttf", 0, "Consolas", "Regular"},
    {"Calibri.ttf", 0, "Calibri", "Regular"}, {"calibri.ttf", 0, "Calibri", "Regular"},
    {"Calibri Bold.ttf", 0, "Calibri", "Bold"}, {"calibrib.ttf", 0, "Calibri", "Bold"},
    {"Calibri Italic.ttf", 0, "Calibri", "Italic"}, {"calibrii.ttf", 0, "Calibri", "Italic"},
    {"Calibri Bold Italic.ttf", 0, "Calibri", "Bold Italic"}, {"calibriz.ttf", 0, "Calibri", "Bold Italic"},
    {"Carlito-Regular.ttf", 0, "Carlito", "Regular"}, {"Carlito-Bold.ttf", 0, "Carlito", "Bold"},
    {"Carlito-Italic.ttf", 0, "Carlito", "Italic"}, {"Carlito-BoldItalic.ttf", 0, "Carlito", "Bold Italic"},
    {"Arial.ttf", 0, "Arial", "Regular"}, {"arial.ttf", 0, "Arial", "Regular"},
    {"Arial Bold.ttf", 0, "Arial", "Bold"}, {"arialbd.ttf", 0, "Arial", "Bold"},
    {"Arial Italic.ttf", 0, "Arial", "Italic"}, {"ariali.ttf", 0, "Arial", "Italic"},
    {"Arial Bold Italic.ttf", 0, "Arial", "Bold Italic"}, {"arialbi.ttf", 0, "Arial", "Bold Italic"},
};

// Cuts at the last separator of either kind, because the Windows candidates use backslashes on
// every platform. A path ending in "\segoeui.ttf" with face 0 gives Segoe UI Regular. The face
// must match as well: "HelveticaNeue.ttc" is Regular for 0 and Bold for 1. The result points into
// the static table, or is null.
const FileFace* file_face(const FontCandidate& c) {
  std::string_view path = c.path;
  const std::size_t cut = path.find_last_of("/\\");
  const std::string_view file = cut == std::string_view::npos ? path : path.substr(cut + 1);
  for (const FileFace& f : FILE_FACES)
    if (f.file == file && f.face == c.face_index) return &f;
  return nullptr;
}

// fontconfig's configuration for one build (FONTCONFIG_FILE is honoured), loaded on first need.
class FontconfigLookup {
 public:
  explicit FontconfigLookup(bool enabled) : enabled_(enabled) {}
  ~FontconfigLookup() { if (config_) FcConfigDestroy(config_); }
  // Not copyable, since both copies would destroy the one configuration.
  FontconfigLookup(const FontconfigLookup&) = delete;
  FontconfigLookup& operator=(const FontconfigLookup&) = delete;

  // The file and face of exactly this family and style, if fontconfig knows one.
  std::optional<FontCandidate> find(std::string_view family, std::string_view style) {
    // The line feed keeps the two parts apart. Without it "DejaVu Sans" with "Mono Book" and
    // "DejaVu Sans Mono" with "Book" could run together into similar keys.
    const std::string key = std::string(family) + "\n" + std::string(style);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    std::optional<FontCandidate> found = query(family, style);
    // Misses are stored too, so a font that is not installed is searched for once per build
    // however many lists name it.
    cache_.emplace(key, found);
    return found;
  }
  // What fontconfig gives for a generic name ("sans-serif").
  std::optional<FontCandidate> match(std::string_view name) {
    FcConfig* cfg = config();
    if (!cfg) return std::nullopt;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(std::string(name).c_str()));
    if (!pat) return std::nullopt;
    // fontconfig expects both substitutions, the configuration's rules first and then the
    // defaults, before a match. Without them a generic name such as "monospace" would not be
    // mapped to a real family.
    FcConfigSubstitute(cfg, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult r;
    // Unlike find, this gives the closest font and not an exact one, so the family returned may
    // have another name than the one asked for.
    FcPattern* m = FcFontMatch(cfg, pat, &r);
    FcPatternDestroy(pat);
    if (!m) return std::nullopt;
    std::optional<FontCandidate> out;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(m, FC_INDEX, 0, &index);
      // The path is copied out here because file points into the pattern destroyed below. A
      // negative index becomes 0; as an unsigned number it would turn into a huge face index.
      out = FontCandidate{reinterpret_cast<const char*>(file), std::uint32_t(std::max(0, index))};
    }
    FcPatternDestroy(m);
    return out;
  }

 private:
  FcConfig* config() {
    if (!enabled_) return nullptr;
    if (!loaded_) {
      // Set before loading, so a configuration that fails to load is not tried again; config_ then
      // stays null and each look-up finds nothing.
      loaded_ = true;
      config_ = FcInitLoadConfigAndFonts();
    }
    return config_;
  }
  std::optional<FontCandidate> query(std::string_view family, std::string_view style) {
    FcConfig* cfg = config();
    if (!cfg) return std::nullopt;
    const std::string fam(family), sty(style);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    FcPatternAddString(pat, FC_STYLE, reinterpret_cast<const FcChar8*>(sty.c_str()));
    // Names the properties the listed patterns will hold. The loop below reads exactly these four,
    // so a new one must be added here as well.
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(cfg, pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    if (!set) return std::nullopt;
    std::vector<FontCandidate> hits;
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      // fontconfig ignores case when it lists, so the names are compared again exactly. A font can
      // carry several family or style names, for instance in different languages, and one match
      // among them is enough.
      auto has = [&](const char* object, const std::string& want) {
        FcChar8* v = nullptr;
        for (int k = 0; FcPatternGetString(p, object, k, &v) == FcResultMatch; ++k)
          if (want == reinterpret_cast<const char*>(v)) return true;
        return false;
      };
      FcChar8* file = nullptr;
      int index = 0;
      if (!has(FC_FAMILY, fam) || !has(FC_STYLE, sty)) continue;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      hits.push_back({reinterpret_cast<const char*>(file), std::uint32_t(std::max(0, index))});
    }
    // The hits hold copies of the paths, so the set can go before they are sorted.
    FcFontSetDestroy(set);
    if (hits.empty()) return std::nullopt;
    // Several files of one family and style: the first by path, so that every build picks the same.
    std::sort(hits.begin(), hits.end(), [](const FontCandidate& a, const FontCandidate& b) {
      // The face index breaks ties between two faces of one collection, which keeps the choice
      // independent of fontconfig's order.
      return a.path != b.path ? a.path < b.path : a.face_index < b.face_index;
    });
    return hits.front();
  }

  bool enabled_;
  bool loaded_ = false;
  FcConfig* config_ = nullptr;
  std::map<std::string, std::optional<FontCandidate>> cache_;
};

// What one build has read: each file once (several families and groups name the same file), the
// verdict of each face, and one fontconfig configuration.
struct BuildMemo {
  explicit BuildMemo(bool fontconfig) : fc(fontconfig) {}
  FontconfigLookup fc;
  // The bytes are shared, so font entries made from one file, such as two faces of a collection,
  // hold one buffer between them.
  std::map<std::string, std::pair<ReadResult, std::shared_ptr<const std::vector<std::uint8_t>>>> files;
  // The face is part of the key because one face of a collection may parse while another does not.
  std::map<std::pair<std::string, std::uint32_t>, bool> usable;
};
// Points to the memo of the build running on this thread. While it is null, read_once and
// usable_once still work but remember nothing.
thread_local BuildMemo* current_build = nullptr;

// Makes its memo the current one for as long as it lives and then puts the previous one back, so
// scopes may nest. The memo is declared first because its address is published while the second
// member is being set. Copying is barred since current_build points into this very object.
struct BuildScope {
  BuildMemo memo;
  BuildMemo* previous;
  explicit BuildScope(bool fontconfig) : memo(fontconfig), previous(std::exchange(current_build, &memo)) {}
  ~BuildScope() { current_build = previous; }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
};

// Failures are remembered as well: a path found missing stays missing until the build ends, even
// if the file turns up meanwhile.
std::pair<ReadResult, std::shared_ptr<const std::vector<std::uint8_t>>> read_once(const std::string& path) {
  if (current_build) {
    if (auto it = current_build->files.find(path); it != current_build->files.end()) return it->second;
  }
  auto bytes = std::make_shared<std::vector<std::uint8_t>>();
  const ReadResult r = read_file(path, *bytes);
  std::pair<ReadResult, std::shared_ptr<const std::vector<std::uint8_t>>> out{r, std::move(bytes)};
  if (current_build) current_build->files.emplace(path, out);
  return out;
}

// Within a build the verdict belongs to the path and face, and after the first call the bytes are
// not looked at. Callers must therefore pass the bytes that were read from that same path.
bool usable_once(const std::string& path, const std::vector<std::uint8_t>& bytes, std::uint32_t face) {
  if (!current_build) return parses_with_cmap(bytes, face);
  // One look-up either finds the old verdict or adds a placeholder, and fresh tells which; the
  // placeholder is overwritten on the next line.
  auto [it, fresh] = current_build->usable.try_emplace({path, face}, false);
  if (fresh) it->second = parses_with_cmap(bytes, face);
  return it->second;
}

// Loads one candidate: Missing (silent), Bad (warned) or the data.
std::optional<FontData> load_one(const FontCandidate& c, std::vector<std::string>* warnings, bool& bad) {
  // Both failures return no value, and this flag tells them apart for first_font: only a missing
  // file is worth looking up elsewhere.
  bad = false;
  auto [read, bytes] = read_once(c.path);
  switch (read) {
    case ReadResult::Missing: return std::nullopt;
    case ReadResult::NotAFile:
      bad = true;
      warn(warnings, not_a_font(c));
      return std::nullopt;
    case ReadResult::Read: break;
  }
  if (!usable_once(c.path, *bytes, c.face_index)) {
    bad = true;
    warn(warnings, not_a_font(c));
    return std::nullopt;
  }
  // Moves this function's own pointer; the memo keeps another, so the next request for the file
  // needs no read.
  return FontData{std::move(bytes), c.path, c.face_index};
}

// load_first_font with the fontconfig look-up of missing paths.
std::optional<FontData> first_font(std::span<const FontCandidate> candidates, FontconfigLookup* fc,
                                   std::vector<std::string>* warnings) {
  // Each candidate is finished, fontconfig look-up included, before the next is tried. If Segoe UI
  // is missing at its Windows path but fontconfig knows it elsewhere, it wins over a Cantarell
  // file further down the list.
  for (const FontCandidate& c : candidates) {
    bool bad = false;
    if (auto data = load_one(c, warnings, bad)) return data;
    // A file that is there but unreadable as a font has been warned about, and the search goes on
    // to the next candidate without asking fontconfig.
    if (bad || !fc) continue;
    const FileFace* face = file_face(c);
    if (!face) continue;
    if (std::optional<FontCandidate> other = fc->find(face->family, face->style)) {
      if (auto data = load_one(*other, warnings, bad)) return data;
    }
  }
  return std::nullopt;
}

}  // namespace

// Tries the paths as given, with no look-up by name. Outside a build each call reads its files
// again.
std::optional<FontData> load_first_font(std::span<const FontCandidate> candidates, const FontSearch&,
                                        std::vector<std::string>* warnings) {
  return first_font(candidates, nullptr, warnings);
}

// Loads at most one font per group into defs and returns the keys in group order, which
// build_fonts appends to each family's chain. Groups without a font leave no key.
std::vector<std::string> load_fallback_font(FontDefinitions& defs, bool prefer_chinese, const FontSearch& search) {
  std::vector<std::string> keys;
  std::set<std::string> loaded;
  for (auto& [key, candidates] : fallback_groups(prefer_chinese, search)) {
    for (const FontCandidate& c : candidates) {
      // The test is by path and ignores the face. If the Chinese group took
      // NotoSansCJK-Regular.ttc as face 2, the Japanese group stops when it reaches that file as
      // face 0 and adds no key.
      if (loaded.count(c.path)) break;  // a file an earlier group took ends this group
      // Candidates go in one at a time, so that the path of the one that loaded is known and can
      // be recorded below.
      const FontCandidate one[] = {c};
      if (std::optional<FontData> data = first_font(one, nullptr, &defs.warnings)) {
        loaded.insert(c.path);
        defs.fonts[key] = std::move(*data);
        keys.push_back(key);
        break;
      }
    }
  }
  return keys;
}

// ---- [SECTION] build_fonts ----

FontDefinitions stock_font_definitions(const FontSearch& search) {
  FontDefinitions defs;
  std::optional<BuildScope> scope;
  // Called from build_fonts, this joins the running build and shares its files and configuration.
  // Called alone, it opens a scope of its own, so current_build is not null on the next line.
  if (!current_build) scope.emplace(search.use_fontconfig);
  FontconfigLookup& fc = current_build->fc;
  auto add = [&](const char* key, const char* pattern, std::vector<std::string>& family) {
    std::optional<FontCandidate> c = fc.match(pattern);
    // With fontconfig off or without a match the list stays empty, and the chains in build_fonts
    // do without a stock font.
    if (!c) return;
    bool bad = false;
    if (std::optional<FontData> data = load_one(*c, &defs.warnings, bad)) {
      defs.fonts[key] = std::move(*data);
      family.push_back(key);
    }
  };
  add("stock-proportional", "sans-serif", defs.proportional);
  add("stock-monospace", "monospace", defs.monospace);
  return defs;
}

// Builds all font chains for one language and registers the resulting family names. A missing or
// broken font shortens a chain and may add a warning; it does not stop the build.
FontDefinitions build_fonts(Language language, std::span<const std::string> workbook_fonts, const FontSearch& search) {
  BuildScope scope(search.use_fontconfig);
  FontconfigLookup& fc = scope.memo.fc;
  FontDefinitions defs = stock_font_definitions(search);
  // Copies, because defs.proportional is replaced by the ui chain further down while these must
  // stay the plain stock lists.
  const std::vector<std::string> p = defs.proportional, m = defs.monospace;
  // Every language but Japanese puts the Chinese group first.
  const std::vector<std::string> k = load_fallback_font(defs, language != Language::Japanese, search);
  std::vector<std::string> remembered;
  auto key_of = [](std::string_view family) { return "sys-" + std::string(family); };

  for (std::string_view family : FONT_FAMILIES) {
    const std::string key = key_of(family);
    std::vector<std::string> list;
    const std::vector<FontCandidate> candidates = family_candidates(family, search);
    if (std::optional<FontData> data = first_font(candidates, &fc, &defs.warnings)) {
      defs.fonts[key] = std::move(*data);
      list.push_back(key);
    } else if (family == "ui-bold") {
      // Without a bold file the regular one stands in. Its key survives the filter below only if
      // it is already loaded, so "ui" must come before "ui-bold" in FONT_FAMILIES, and "cell"
      // before its three styles.
      list.push_back(key_of("ui"));
    } else if (family == "cell-bold" || family == "cell-italic" || family == "cell-bold-italic") {
      list.push_back(key_of("cell"));
    }
    const std::vector<std::string>& generic = family == "mono" ? m : p;
    // The chain's order is the look-up order for a character: the family's own font, the stock
    // font, then the script fall-backs.
    list.insert(list.end(), generic.begin(), generic.end());
    list.insert(list.end(), k.begin(), k.end());
    // Drops keys with no loaded font behind them, such as a regular font that stood in above but
    // was not found itself.
    std::erase_if(list, [&](const std::string& f) { return !defs.fonts.count(f); });
    defs.families[std::string(family)] = std::move(list);
    remembered.emplace_back(family);
  }

  for (const std::string& name : resolve_installed_font_names(workbook_fonts))
    for (std::string& family : load_installed_font_families(defs, name)) remembered.push_back(std::move(family));

  const std::string cell_key = key_of("cell");
  if (defs.fonts.count(cell_key)) {
    for (std::string_view family : {"ui", "ui-bold", "serif", "mono"}) {
      auto it = defs.families.find(std::string(family));
      if (it == defs.families.end()) continue;
      std::vector<std::string>& list = it->second;
      // A chain that already holds the cell font is left alone, so no key appears twice through
      // this step.
      if (std::find(list.begin(), list.end(), cell_key) != list.end()) continue;
      // Finds the first script fall-back, or the end if there is none. [sys-ui,
      // stock-proportional, sys-cjk-han-zh] becomes [sys-ui, stock-proportional, sys-cell,
      // sys-cjk-han-zh], so letters the first two lack come from the cell font before a CJK one.
      auto at = std::find_if(list.begin(), list.end(),
                             [&](const std::string& f) { return std::find(k.begin(), k.end(), f) != k.end(); });
      list.insert(at, cell_key);
    }
  }
  if (auto it = defs.families.find("ui"); it != defs.families.end()) defs.proportional = it->second;

  std::vector<std::string> removed;
  for (auto it = defs.fonts.begin(); it != defs.fonts.end();) {
    // Fonts that came through load_one already have a verdict in the memo, so for them this costs
    // a look-up and no second parse.
    if (!it->second.bytes || !usable_once(it->second.path, *it->second.bytes, it->second.face_index)) {
      warn(&defs.warnings, "font " + it->first + ": the GUI toolkit cannot parse it");
      // The key is copied before the erase, which destroys it. The erase returns the next entry,
      // so the loop moves on without an increment.
      removed.push_back(it->first);
      it = defs.fonts.erase(it);
    } else {
      ++it;
    }
  }
  if (!removed.empty()) {
    // Takes the removed keys out of every chain, so that none names a font that defs no longer
    // holds.
    auto drop = [&](std::vector<std::string>& list) {
      std::erase_if(list, [&](const std::string& f) { return std::find(removed.begin(), removed.end(), f) != removed.end(); });
    };
    for (auto& [name, list] : defs.families) drop(list);
    drop(defs.proportional);
    drop(defs.monospace);
  }

  // A family left with an empty chain is not registered. This has to follow the pruning, which can
  // empty a chain.
  std::vector<std::string> registered;
  for (const std::string& name : remembered) {
    auto it = defs.families.find(name);
    if (it != defs.families.end() && !it->second.empty()) registered.push_back(name);
  }
  set_registered_families(registered);
  return defs;
}

// Defines each family in the context by the paths of its fonts, in chain order; the loaded bytes
// are not passed on. Keys without a font are skipped, and the two generic names are defined only
// when their lists are not empty.
void install_font_definitions(platform::Context& ctx, const FontDefinitions& defs) {
  std::vector<std::string> files;
  auto define = [&](const std::string& name, const std::vector<std::string>& keys) {
    files.clear();
    for (const std::string& key : keys) {
      auto it = defs.fonts.find(key);
      if (it == defs.fonts.end()) continue;
      std::string file = it->second.path;
      // A face inside a collection is named "path#index".
      if (it->second.face_index != 0) file += "#" + std::to_string(it->second.face_index);
      files.push_back(std::move(file));
    }
    ctx.text().define_family(name, files);
  };
  for (const auto& [name, keys] : defs.families) define(name, keys);
  if (!defs.proportional.empty()) define("proportional", defs.proportional);
  if (!defs.monospace.empty()) define("monospace", defs.monospace);
}

// ---- [SECTION] Registered families and font_family_for_name ----

namespace {

struct RegisteredFamilies {
  std::shared_mutex lock;
  // The set is never changed in place; a new one takes its place. The transparent comparison lets
  // a string_view be looked up without building a string.
  std::shared_ptr<const std::set<std::string, std::less<>>> names;
};
RegisteredFamilies& registered() {
  // Made on first use, with an empty pointer, so before the first registration no name counts as
  // registered.
  static RegisteredFamilies r;
  return r;
}

}  // namespace

void set_registered_families(std::span<const std::string> names) {
  // Built before the lock is taken, so readers wait only for the exchange of two pointers. The new
  // set replaces the old one whole: names missing from it are no longer registered.
  auto fresh = std::make_shared<const std::set<std::string, std::less<>>>(names.begin(), names.end());
  RegisteredFamilies& r = registered();
  std::shared_ptr<const std::set<std::string, std::less<>>> old;
  {
    std::unique_lock g(r.lock);
    old = std::exchange(r.names, std::move(fresh));
  }
  // The old set is freed outside the lock.
}

bool is_registered_family(std::string_view name) {
  RegisteredFamilies& r = registered();
  // Readers share the lock, so look-ups do not hold each other up. It is kept until the search is
  // done because the set is used without taking a reference.
  std::shared_lock g(r.lock);
  return r.names && r.names->find(name) != r.names->end();
}

namespace {

// Whether `hay` contains `needle` (lower-case ASCII), comparing ASCII letters of `hay` in lower case.
bool contains_nocase(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    for (; k < needle.size(); ++k) {
      char c = hay[i + k];
      // Only A to Z are changed. The bytes of non-ASCII UTF-8 characters lie outside that range
      // and are compared as they are.
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != needle[k]) break;
    }
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

// Writes the family into the caller's string, so repeated calls can reuse its memory. The name
// must not be a view of that same string, which is overwritten first. "Arial" in bold gives
// "fnt:Arial:bn", and this is the answer if it is registered exactly so, case included; otherwise
// a built-in family is chosen by parts of the name.
void font_family_for_name(std::string_view name, bool bold, bool italic, std::string& out) {
  out.assign("fnt:");
  out += name;
  out += ':';
  out += bold ? 'b' : 'n';
  out += italic ? 'i' : 'n';
  if (is_registered_family(out)) return;
  // Tested first, so "DejaVu Sans Mono" is mono. Bold and italic are lost for the mono and serif
  // families, which have one name each.
  if (contains_nocase(name, "courier") || contains_nocase(name, "mono") || contains_nocase(name, "consolas")) {
    out.assign("mono");
  } else if (contains_nocase(name, "times") || contains_nocase(name, "georgia") || contains_nocase(name, "cambria") ||
             (contains_nocase(name, "serif") && !contains_nocase(name, "sans")) || contains_nocase(name, "garamond")) {
    // The test for "sans" matters: "Noto Serif" comes here, while "MS Sans Serif" goes on to the
    // cell family.
    out.assign("serif");
  } else {
    // Any other name, even an empty one, gets the cell family in the style asked for, for example
    // "cell-italic" for italic alone.
    out.assign(bold && italic ? "cell-bold-italic" : bold ? "cell-bold" : italic ? "cell-italic" : "cell");
  }
}

std::string font_family_for_name(std::string_view name, bool bold, bool italic) {
  std::string out;
  font_family_for_name(name, bold, italic, out);
  return out;
}

// ---- [SECTION] Installed font families ----
// No source fills the installed-font catalogue, so it stays unavailable: the fixed names alone.

std::vector<std::string> installed_font_list() {
  return std::vector<std::string>(std::begin(FONT_NAME_CHOICES), std::end(FONT_NAME_CHOICES));
}

// No names come back whatever is passed in, so build_fonts registers no family for a workbook's
// own fonts.
std::vector<std::string> resolve_installed_font_names(std::span<const std::string>) { return {}; }

// build_fonts treats returned names as keys of defs.families and registers only those whose chain
// is not empty.
std::vector<std::string> load_installed_font_families(FontDefinitions&, std::string_view) { return {}; }

}  // namespace quorvel::ui::theme
