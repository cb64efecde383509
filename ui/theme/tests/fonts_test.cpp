/*
 * Checks how font families are named, searched for, loaded and handed to the text engine. Most
 * cases fill a throwaway directory tree, point a search at it through its root, and read back
 * which file or key a family starts with. Building definitions also updates a process-wide list of
 * registered family names, so the name cases set or clear that list themselves. The copied fonts
 * come from fixed system paths, and some cases depend on what else the machine has installed.
 * Installed definitions are checked through the text engine of a harness context.
 */
#include "ui/theme/fonts.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/tests/support/test_files.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::theme {
namespace {

namespace fs = std::filesystem;
using core::test_support::TempFolder;

// These files must exist on the machine that runs the tests. copy_file without an error code
// throws when its source is missing, so the case fails with that exception and not with a puzzling
// wrong choice of font.
const fs::path DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const fs::path DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const fs::path LIBERATION_SERIF = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// A temporary font root: DejaVu copied under the candidate names a case asks for.
struct FontRoot {
  TempFolder folder{"quorvel-fonts"};
  // Turns fontconfig off so that a case sees just the files it placed itself; otherwise a font
  // installed on the machine could stand in for a missing candidate. The home folder is looked up
  // below the root too, so a case places such a file at root + "/home/someone/Library/Fonts/...".
  FontSearch search() const {
    FontSearch s;
    s.root = folder.path.string();
    s.home = "/home/someone";
    s.use_fontconfig = false;
    return s;
  }
  std::string put(const std::string& path, const fs::path& from = DEJAVU) const {
    // The path starts with a slash, so it is joined as text. With the / operator of fs::path an
    // absolute right-hand side would replace the root, and the file would land in the real system
    // folders.
    const fs::path target = folder.path.string() + path;
    fs::create_directories(target.parent_path());
    // Overwriting lets a case put the same path twice without an exception.
    fs::copy_file(from, target, fs::copy_options::overwrite_existing);
    return target.string();
  }
  std::string write(const std::string& path, std::string_view bytes) const {
    const fs::path target = folder.path.string() + path;
    fs::create_directories(target.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is returned to a caller that loads it. Binary mode and string_view keep zero
    // bytes in the content.
    std::ofstream(target, std::ios::binary) << bytes;
    return target.string();
  }
};

// Sets FONTCONFIG_FILE for the life of the object (fontconfig reads it on every configuration load).
struct FontconfigFile {
  // Holds both the configuration and fontconfig's cache, which keeps the test from writing to the
  // user's cache. Members are destroyed after the destructor's body, so the variable is restored
  // before this folder object goes away.
  TempFolder folder{"quorvel-fc"};
  // Empty means the variable was not set at all, which differs from being set to an empty string;
  // the destructor unsets it in the first case and restores the text in the second.
  std::optional<std::string> previous;
  explicit FontconfigFile(const fs::path& font_dir) {
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // after the setenv below.
    if (const char* v = std::getenv("FONTCONFIG_FILE")) previous = v;
    const fs::path conf = folder.path / "fonts.conf";
    // The only font directory listed is font_dir, so lookups find the test's fonts and none of the
    // machine's. The temporary stream closes here, before the variable makes the file visible to
    // fontconfig.
    std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" << font_dir.string() << "</dir>\n<cachedir>"
                        << (folder.path / "cache").string() << "</cachedir>\n</fontconfig>\n";
    ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  }
  ~FontconfigFile() {
    if (previous) ::setenv("FONTCONFIG_FILE", previous->c_str(), 1);
    else ::unsetenv("FONTCONFIG_FILE");
  }
};

// Follows a family to its first font key and that key to the file it was loaded from. Returns an
// empty string when the family is unknown, when its list is empty, or when the key has no font
// data, so a caller comparing with "" accepts all three. Later fall-back fonts in the list are not
// looked at.
std::string file_of(const FontDefinitions& defs, const std::string& family) {
  auto it = defs.families.find(family);
  if (it == defs.families.end() || it->second.empty()) return {};
  auto font = defs.fonts.find(it->second.front());
  return font == defs.fonts.end() ? std::string() : font->second.path;
}

TEST(FontFamilyForName, NameRules) {
  // Registered names win over the rules below, so names left by an earlier case in the same
  // process must be cleared first.
  set_registered_families({});
  struct Case { const char* name; bool bold, italic; const char* family; };
  // The rows show that matching ignores case and that "sans" outweighs "serif": "Noto Serif" gives
  // serif, but "Noto Sans Serif" gives cell. Bold and italic add a suffix just for the cell
  // family; bold CONSOLAS stays "mono" and italic Georgia stays "serif". An empty name falls
  // through to cell.
  const Case cases[] = {
      {"Courier New", false, false, "mono"},
      {"CONSOLAS", true, false, "mono"},
      {"coNsOlAs", false, false, "mono"},
      {"Monotype Corsiva", false, false, "mono"},  // merely contains the letters mono
      {"Times New Roman", false, false, "serif"},
      {"Georgia", false, true, "serif"},
      {"Cambria", false, false, "serif"},
      {"Noto Serif", false, false, "serif"},
      {"Noto Sans Serif", false, false, "cell"},
      {"PT Sans Serif", true, false, "cell-bold"},
      {"Garamond", false, false, "serif"},
      {"Calibri", true, true, "cell-bold-italic"},
      {"Calibri", false, true, "cell-italic"},
      {"Calibri", false, false, "cell"},
      {"", false, false, "cell"},
  };
  for (const Case& c : cases) EXPECT_EQ(font_family_for_name(c.name, c.bold, c.italic), c.family) << c.name;
}

TEST(FontFamilyForName, ARegisteredFamilyOfTheFontWins) {
  // The registered name carries the style in its ending: this one answers a request for bold
  // without italic. The same font without bold misses it and goes back to the name rules.
  const std::vector<std::string> names{"fnt:Courier New:bn"};
  set_registered_families(names);
  EXPECT_EQ(font_family_for_name("Courier New", true, false), "fnt:Courier New:bn");
  EXPECT_EQ(font_family_for_name("Courier New", false, false), "mono");
  EXPECT_EQ(font_family_for_name("courier new", true, false), "mono");  // the name goes in unchanged
  // Setting the list replaces the old one, which the next line confirms, and leaves nothing behind
  // for later cases.
  set_registered_families({});
  EXPECT_FALSE(is_registered_family("fnt:Courier New:bn"));
}

TEST(InstalledFonts, TheFixedListAndNoCatalogue) {
  const std::vector<std::string> want{"Aptos", "Aptos Narrow", "Arial", "Calibri", "Cambria", "Candara",
                                      "Consolas", "Courier New", "Garamond", "Georgia", "Helvetica",
                                      "Helvetica Neue", "Segoe UI", "Tahoma", "Times New Roman",
                                      "Trebuchet MS", "Verdana"};
  EXPECT_EQ(installed_font_list(), want);
  // Both names are in the fixed list above, yet neither resolves and loading adds no family: being
  // listed does not mean that a font can be loaded by that name.
  const std::vector<std::string> asked{"Calibri", "Arial"};
  EXPECT_TRUE(resolve_installed_font_names(asked).empty());
  FontDefinitions defs;
  EXPECT_TRUE(load_installed_font_families(defs, "Calibri").empty());
}

TEST(FontCandidates, FoldersAndTheWindowsAndHomeVariables) {
  FontSearch s;
  // The root is put in front of Unix and macOS paths but not of Windows ones, which the
  // expectations below show side by side. Home and the Windows folder are left unset at first to
  // check their defaults.
  s.root = "/r";
  const std::vector<FontCandidate> ui = family_candidates("ui", s);
  ASSERT_GE(ui.size(), 3u);
  EXPECT_EQ(ui[0].path, "/r/System/Library/Fonts/SFNS.ttf");
  EXPECT_EQ(ui[2].path, "C:\\Windows\\Fonts\\segoeui.ttf");  // no WINDIR
  EXPECT_EQ(ui[3].path, "/r/usr/share/fonts/truetype/cantarell/Cantarell-Regular.otf");
  // Cantarell comes back four places after its first entry, so the names tried in one folder are
  // used up before the search moves to the next folder. Adding a name per folder shifts these
  // indexes.
  EXPECT_EQ(ui[7].path, "/r/usr/share/fonts/cantarell/Cantarell-Regular.otf");  // next folder of the list
  EXPECT_EQ(ui.back().path, "/r/usr/share/fonts/liberation-sans-fonts/LiberationSans-Regular.ttf");
  EXPECT_EQ(family_candidates("ui-bold", s)[0].face_index, 1u);  // HelveticaNeue.ttc face 1
  s.windir = "D:\\Win";
  s.home = "/home/u";
  const std::vector<FontCandidate> cell = family_candidates("cell-bold", s);
  // For each file name the system-wide macOS folder comes before the one in the home folder, and
  // the Windows path follows. The metric-compatible Carlito starts at index 3, and Arial is not
  // reached before index 14.
  EXPECT_EQ(cell[0].path, "/r/Library/Fonts/Calibri Bold.ttf");
  EXPECT_EQ(cell[1].path, "/r/home/u/Library/Fonts/Calibri Bold.ttf");
  EXPECT_EQ(cell[2].path, "D:\\Win\\Fonts\\calibrib.ttf");
  EXPECT_EQ(cell[3].path, "/r/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf");
  EXPECT_EQ(cell[4].path, "/r/usr/share/fonts/truetype/carlito/Carlito-Bold.ttf");
  EXPECT_EQ(cell[13].path, "/r/home/u/Library/Fonts/Carlito-Bold.ttf");
  EXPECT_EQ(cell[14].path, "/r/System/Library/Fonts/Supplemental/Arial Bold.ttf");
  EXPECT_EQ(cell[15].path, "D:\\Win\\Fonts\\arialbd.ttf");
  EXPECT_EQ(cell.back().path, "/r/usr/share/fonts/chromeos/dejavu/DejaVuSans-Bold.ttf");
  // Pins the total, so a candidate added or dropped in the middle is noticed even where no index
  // above covers it.
  EXPECT_EQ(cell.size(), 26u);
  // Without a home folder the prefix is dropped, which leaves the system-wide folder.
  EXPECT_EQ(user_font_path("x.ttf", std::nullopt), "/Library/Fonts/x.ttf");
}

TEST(BuildFonts, CandidateOrderOnAFontRoot) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // placed under the root
    const char* family;
    const char* chosen;              // the file the family starts with, under the root ("" none)
  };
  // Each row gives two competing files, or one file far down the list, and the file that must win.
  // In the last rows the styled font is missing: the bold family then starts with its regular
  // font, and with no files at all the family starts with nothing.
  const Case cases[] = {
      {"noto before dejavu in one folder", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
       "ui", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
      {"each folder in turn", {"/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"},
       "ui", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"},
      {"the distribution folders last", {"/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf"},
       "ui", "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf"},
      {"macOS first", {"/System/Library/Fonts/SFNS.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
       "ui", "/System/Library/Fonts/SFNS.ttf"},
      {"Carlito before Liberation", {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "/usr/local/share/fonts/carlito/Carlito-Regular.ttf"},
       "cell", "/usr/local/share/fonts/carlito/Carlito-Regular.ttf"},
      {"the home folder's Carlito before Arial", {"/System/Library/Fonts/Supplemental/Arial.ttf", "/home/someone/Library/Fonts/Carlito-Regular.ttf"},
       "cell", "/home/someone/Library/Fonts/Carlito-Regular.ttf"},
      {"Liberation Serif before DejaVu Serif", {"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"},
       "serif", "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"},
      {"mono", {"/usr/share/fonts/TTF/dejavu/DejaVuSansMono.ttf"}, "mono", "/usr/share/fonts/TTF/dejavu/DejaVuSansMono.ttf"},
      {"no bold: the regular font first", {"/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"},
       "cell-bold", "/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"},
      {"no bold ui: the ui font first", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
       "ui-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"nothing at all", {}, "cell-italic", ""},
  };
  for (const Case& c : cases) {
    // A fresh root for each row, so files from an earlier row cannot win in a later one.
    FontRoot root;
    for (const std::string& f : c.files) root.put(f);
    const FontDefinitions defs = build_fonts(Language::English, {}, root.search());
    // An empty chosen string stays empty and does not become the root path, because file_of
    // returns "" for a family without fonts.
    const std::string want = *c.chosen ? root.folder.path.string() + c.chosen : "";
    EXPECT_EQ(file_of(defs, c.family), want) << c.what;
    // Registration is process-wide, so this also shows that a new build replaces what the rows
    // before it registered.
    EXPECT_EQ(is_registered_family(c.family), !want.empty()) << c.what;  // no empty family is registered
  }
}

TEST(BuildFonts, FallbackGroupsFollowTheLanguageAndShareNoFile) {
  // Holds one Chinese and one Japanese file, a cell font, an interface font and a mono font, but
  // no serif font, which is what the expectation on the serif list relies on.
  FontRoot root;
  root.put("/usr/share/fonts/opentype/noto/NotoSansCJKsc-Regular.otf");
  root.put("/usr/share/fonts/opentype/noto/NotoSansCJKjp-Regular.otf");
  root.put("/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf");
  root.put("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  root.put("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  for (Language language : {Language::English, Language::Japanese}) {
    const FontDefinitions defs = build_fonts(language, {}, root.search());
    // The Hebrew and symbol groups find DejaVuSans.ttf through their own folders.
    const std::vector<std::string> first_two = language == Language::Japanese
                                                   ? std::vector<std::string>{"sys-cjk-han-ja", "sys-cjk-han-zh"}
                                                   : std::vector<std::string>{"sys-cjk-han-zh", "sys-cjk-han-ja"};
    for (const std::string family : {"ui", "cell", "mono", "serif"}) {
      const std::vector<std::string>& list = defs.families.at(family);
      // Index 0 is the group expected earlier, whatever its language. In the Japanese round zh
      // therefore points at "sys-cjk-han-ja" and ja at "sys-cjk-han-zh"; the comparison below
      // checks their order in the list.
      auto zh = std::find(list.begin(), list.end(), first_two[0]);
      auto ja = std::find(list.begin(), list.end(), first_two[1]);
      ASSERT_NE(zh, list.end()) << family;
      ASSERT_NE(ja, list.end()) << family;
      EXPECT_LT(zh, ja) << family;
    }
    // The cell font goes before the first fall-back in the interface, serif and mono families.
    const std::vector<std::string>& mono = defs.families.at("mono");
    EXPECT_EQ(mono[0], "sys-mono");
    EXPECT_EQ(mono[1], "sys-cell");
    const std::vector<std::string>& ui = defs.families.at("ui");
    EXPECT_EQ(ui[0], "sys-ui");
    EXPECT_EQ(ui[1], "sys-cell");
    EXPECT_EQ(ui[2], first_two[0]);
    EXPECT_EQ(defs.families.at("serif")[0], "sys-cell");  // no serif font: the list starts with the cell font
    // The proportional default must have the same fonts in the same order as the interface family,
    // fall-backs included.
    EXPECT_EQ(defs.proportional, ui);
  }
}

TEST(BuildFonts, ACollectionAnEarlierGroupLoadedEndsTheLaterGroups) {
  FontRoot root;
  // A one-face file under the collection's name: face 2 (Chinese) fails, face 0 (Japanese) loads,
  // and the Korean group stops at the same path.
  root.put("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  root.put("/usr/share/fonts/truetype/noto/NotoSansCJKkr-Regular.otf");  // after the shared path: never reached
  FontDefinitions defs;
  const std::vector<std::string> keys = load_fallback_font(defs, true, root.search());
  // One key remains: the Chinese face failed to load and the Korean group stopped at a path
  // already in use, although a usable Korean file exists further on.
  EXPECT_EQ(keys, std::vector<std::string>{"sys-cjk-han-ja"});
  // Stops the case here when there is no warning, since the next line reads the first element.
  ASSERT_FALSE(defs.warnings.empty());
  EXPECT_NE(defs.warnings[0].find("NotoSansCJK-Regular.ttc (face 2)"), std::string::npos) << defs.warnings[0];
}

TEST(BuildFonts, BadCandidatesWarnAndTheNextOneServes) {
  FontRoot root;
  std::string dejavu;
  {
    // Reads the whole font so that a cut-off copy can be made from its first 2000 bytes. The inner
    // block closes the stream before any candidate is written.
    std::ifstream in(DEJAVU, std::ios::binary);
    dejavu.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::create_directories(root.folder.path / "folder.ttf");
  // The files are created while the list is built. Between a missing file and a good one stand six
  // that exist but cannot be used: a directory, an empty file, a truncated font, plain text, a
  // bare 12-byte header, and a valid font asked for a face it does not have.
  const std::vector<FontCandidate> candidates{
      {root.folder.path.string() + "/missing.ttf", 0},
      {(root.folder.path / "folder.ttf").string(), 0},
      {root.write("/empty.ttf", ""), 0},
      {root.write("/truncated.ttf", std::string_view(dejavu).substr(0, 2000)), 0},
      {root.write("/text.ttf", "this is not a font\n"), 0},
      {root.write("/header.ttf", std::string("\0\1\0\0\0\0\0\0\0\0\0\0", 12)), 0},
      {root.put("/one-face.ttf"), 3},
      {root.put("/good.ttf"), 0},
  };
  std::vector<std::string> warnings;
  const std::optional<FontData> data = load_first_font(candidates, root.search(), &warnings);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->path, candidates.back().path);
  // Eight candidates less the missing one and the good one leave six warnings. They come in
  // candidate order, so the directory is first and the wrong face index is last.
  ASSERT_EQ(warnings.size(), 6u);  // the missing file is skipped silently
  EXPECT_NE(warnings[0].find("folder.ttf (face 0)"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[5].find("one-face.ttf (face 3)"), std::string::npos) << warnings[5];
  for (const std::string& w : warnings) EXPECT_NE(w.find("not a font file that the GUI toolkit can read"), std::string::npos);

  // Bad files at every candidate of a family: the family stays empty and unregistered; text still draws.
  FontRoot bad;
  bad.write("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "junk");
  bad.write("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "");
  const FontDefinitions defs = build_fonts(Language::English, {}, bad.search());
  // The family keeps an entry with an empty list; at() would throw if the entry were left out.
  EXPECT_TRUE(defs.families.at("ui").empty());
  EXPECT_FALSE(is_registered_family("ui"));
  platform::LambdaApp app([](platform::Context&) {});
  platform::Harness h(app);
  install_font_definitions(h.ctx(), defs);
  // The text engine still knows "ui" although the build did not register it, and laying out text
  // with it must give glyphs from some other font.
  const auto family = h.ctx().text().family("ui");
  ASSERT_TRUE(family);
  EXPECT_GT(h.ctx().text().layout_text("Text", *family, 13, platform::Color::rgb(0, 0, 0))->glyphs.size(), 0u);
}

TEST(BuildFonts, FontconfigFindsAMissingCandidateByFamilyAndStyle) {
  TempFolder fonts("quorvel-fc-fonts");
  // The file names match no candidate path, so these fonts can be found just by the family and
  // style stored inside them.
  fs::copy_file(LIBERATION_SERIF, fonts.path / "serif-elsewhere.ttf");
  fs::copy_file(DEJAVU_BOLD, fonts.path / "bold-elsewhere.ttf");
  // Must come before build_fonts, since fontconfig reads the variable when it loads its
  // configuration, and must stay alive until the build is done.
  FontconfigFile config(fonts.path);
  // An empty root makes each direct path fail, which leaves fontconfig as the one source of fonts.
  FontRoot root;
  FontSearch search = root.search();
  search.use_fontconfig = true;
  const FontDefinitions defs = build_fonts(Language::English, {}, search);
  EXPECT_EQ(file_of(defs, "serif"), (fonts.path / "serif-elsewhere.ttf").string());
  EXPECT_EQ(file_of(defs, "ui-bold"), (fonts.path / "bold-elsewhere.ttf").string());
  // DejaVu Sans Bold is not DejaVu Sans Book: "ui" finds no font of its own.
  EXPECT_EQ(defs.fonts.count("sys-ui"), 0u);
}

TEST(BuildFonts, TheMachinesFonts) {
  // Uses the default search, so this case needs Carlito, DejaVu and Liberation installed. File
  // names alone are compared, which leaves the folder free to differ between distributions.
  const FontDefinitions defs = build_fonts(Language::English, {});
  EXPECT_EQ(fs::path(file_of(defs, "cell")).filename(), "Carlito-Regular.ttf");
  EXPECT_EQ(fs::path(file_of(defs, "ui")).filename(), "DejaVuSans.ttf");
  EXPECT_EQ(fs::path(file_of(defs, "serif")).filename(), "LiberationSerif-Regular.ttf");
  EXPECT_EQ(fs::path(file_of(defs, "cell-bold-italic")).filename(), "Carlito-BoldItalic.ttf");
  EXPECT_EQ(fs::path(file_of(defs, "mono")).filename(), "DejaVuSansMono.ttf");
  for (std::string_view family : FONT_FAMILIES) EXPECT_TRUE(is_registered_family(family)) << family;
  // A plain build registers the built-in families but no "fnt:" name.
  EXPECT_FALSE(is_registered_family("fnt:Calibri:nn"));

  platform::LambdaApp app([](platform::Context&) {});
  platform::Harness h(app);
  install_font_definitions(h.ctx(), defs);
  const auto cell = h.ctx().text().family("cell");
  ASSERT_TRUE(cell);
  // Reads the files back from the engine, so this covers the hand-over as well as the choice: the
  // first file must match the cell font found above.
  const std::vector<std::string> files = h.ctx().text().family_files(*cell);
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(fs::path(files.front()).filename(), "Carlito-Regular.ttf");
}

TEST(InstallFonts, AFaceOfACollectionIsNamedPathHashIndex) {
  platform::LambdaApp app([](platform::Context&) {});
  platform::Harness h(app);
  platform::TextEngine& te = h.ctx().text();
  const std::string face0[] = {DEJAVU.string() + "#0"};
  // The engine splits the "#0" off again and reports the bare path.
  EXPECT_EQ(te.family_files(te.define_family("x0", face0)), std::vector<std::string>{DEJAVU.string()});
  // A one-face file has no face 1: the family falls back to what fontconfig calls sans-serif.
  const std::string face1[] = {DEJAVU_BOLD.string() + "#1"};
  const std::vector<std::string> files = te.family_files(te.define_family("x1", face1));
  ASSERT_EQ(files.size(), 1u);
  // The fall-back is whatever the machine offers, so the test checks just that one file was found
  // and that it is not the one with the missing face.
  EXPECT_NE(files[0], DEJAVU_BOLD.string());
}

}  // namespace
}  // namespace quorvel::ui::theme
