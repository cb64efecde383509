// The faces cells and the interface draw with, from the font set built of this machine's fonts:
// each font name and style reaches the file that fontconfig itself names for that family and style,
// and FreeType reads that file's face as bold or italic as asked.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ui/grid/cell_text.hpp"
#include "ui/platform/harness.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui::grid {
namespace {

namespace fs = std::filesystem;

// The file fontconfig matches for a pattern such as "Carlito:style=Bold".
std::string fontconfig_file(const std::string& pattern) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  FcConfigSubstitute(config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pat, &result);
  std::string file;
  FcChar8* f = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<const char*>(f);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pat);
  FcConfigDestroy(config);
  return file;
}

struct FaceStyle {
  bool read = false, bold = false, italic = false;
};
FaceStyle face_style(const std::string& file) {
  FaceStyle out;
  FT_Library ft = nullptr;
  if (FT_Init_FreeType(&ft) != 0) return out;
  FT_Face face = nullptr;
  if (FT_New_Face(ft, file.c_str(), 0, &face) == 0) {
    out.read = true;
    out.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    out.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(ft);
  return out;
}

class MachineFonts : public testing::Test {
 protected:
  void SetUp() override { theme::install_font_definitions(h_.ctx(), theme::build_fonts(Language::English, {})); }
  platform::TextEngine& text() { return h_.ctx().text(); }
  // The first file of a family: the face its Latin text draws with.
  std::string first_file(platform::FamilyId family) {
    const std::vector<std::string> files = text().family_files(family);
    return files.empty() ? std::string() : files.front();
  }

  platform::LambdaApp app_{[](platform::Context&) {}};
  platform::Harness h_{app_};
};

TEST_F(MachineFonts, CellFontNamesAndStylesReachTheirFaces) {
  struct Case {
    const char* name;
    bool bold, italic;
    const char* fontconfig;  // the face fontconfig names for what the cell draws with
  };
  const Case cases[] = {
      {"Calibri", false, false, "Carlito:style=Regular"},
      {"Calibri", true, false, "Carlito:style=Bold"},
      {"Calibri", false, true, "Carlito:style=Italic"},
      {"Calibri", true, true, "Carlito:style=Bold Italic"},
      {"Arial", true, false, "Carlito:style=Bold"},       // the cell families draw every sans name
      {"Segoe UI", false, true, "Carlito:style=Italic"},
      // The serif and monospace families have one face each: a bold Times draws upright Liberation Serif.
      {"Times New Roman", true, false, "Liberation Serif:style=Regular"},
      {"Courier New", false, true, "DejaVu Sans Mono:style=Book"},
  };
  for (const Case& c : cases) {
    const std::string file = first_file(cell_font_family(text(), c.name, c.bold, c.italic));
    const std::string expected = fontconfig_file(c.fontconfig);
    ASSERT_FALSE(expected.empty()) << c.fontconfig;
    ASSERT_FALSE(file.empty()) << c.name;
    EXPECT_TRUE(fs::equivalent(file, expected)) << c.name << " " << c.bold << c.italic << ": " << file << " vs " << expected;
    const bool styled = std::string_view(c.name) != "Times New Roman" && std::string_view(c.name) != "Courier New";
    const FaceStyle style = face_style(file);
    ASSERT_TRUE(style.read) << file;
    EXPECT_EQ(style.bold, c.bold && styled) << c.name << " " << file;
    EXPECT_EQ(style.italic, c.italic && styled) << c.name << " " << file;
  }
}

TEST_F(MachineFonts, InterfaceBoldIsABoldFace) {
  const std::string bold = first_file(theme::ui_bold_font(h_.ctx(), 13).family);
  const std::string plain = first_file(theme::ui_font(h_.ctx(), 13).family);
  EXPECT_TRUE(face_style(bold).bold) << bold;
  EXPECT_FALSE(face_style(plain).bold) << plain;
  EXPECT_TRUE(fs::equivalent(bold, fontconfig_file("DejaVu Sans:style=Bold"))) << bold;
}

TEST(CellFontFamily, WithoutTheFontSetCellTextFallsBackToTheInterfaceFamily) {
  platform::LambdaApp app([](platform::Context&) {});
  platform::Harness h(app);  // the test families: "sans", "serif" and "ui"
  platform::TextEngine& te = h.ctx().text();
  const platform::FamilyId ui = *te.family("ui");
  EXPECT_EQ(cell_font_family(te, "Calibri", true, true), ui);
  const std::string cell[] = {"DejaVu Sans"};
  const platform::FamilyId defined = te.define_family("cell", cell);
  EXPECT_EQ(cell_font_family(te, "Calibri", true, false), defined);  // no "cell-bold": "cell"
  EXPECT_EQ(cell_font_family(te, "Times New Roman", false, false), *te.family("serif"));
}

}  // namespace
}  // namespace quorvel::ui::grid
