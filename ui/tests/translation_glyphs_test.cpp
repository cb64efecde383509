// Every translated text can be drawn with the fonts the interface finds for its language: no
// character lays out as the missing-glyph box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/language.hpp"
#include "ui/platform/harness.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/translations/catalogues.hpp"

namespace quorvel::ui {
namespace {

TEST(TranslationGlyphs, EveryTextHasItsGlyphs) {
  const std::vector<std::pair<Language, std::span<const Translation>>> catalogues = {
      {Language::Spanish, tr_es_rows()},  {Language::Chinese, tr_zh_rows()}, {Language::Japanese, japanese_pairs()},
      {Language::Korean, tr_ko_rows()},   {Language::Russian, tr_ru_rows()}, {Language::Portuguese, tr_pt_rows()},
      {Language::German, tr_de_rows()},   {Language::Czech, tr_cs_rows()},   {Language::French, tr_fr_rows()},
      {Language::Serbian, tr_sr_rows()}};
  for (const auto& [language, rows] : catalogues) {
    platform::LambdaApp app([](platform::Context&) {});
    platform::Harness h(app);
    theme::install_font_definitions(h.ctx(), theme::build_fonts(language, {}));
    platform::TextEngine& te = h.ctx().text();
    const auto family = te.family("ui");
    ASSERT_TRUE(family) << language_code(language);
    // The check sees a missing glyph: U+0378 is no character at all.
    const auto none = te.layout_text("\xCD\xB8", *family, 12.0f, platform::Color::rgb(0, 0, 0));
    ASSERT_FALSE(none->glyphs.empty());
    EXPECT_EQ(none->glyphs.front().glyph, 0u);
    std::size_t missing = 0;
    for (const Translation& row : rows) {
      const auto galley = te.layout_text(row.text, *family, 12.0f, platform::Color::rgb(0, 0, 0));
      for (const platform::PositionedGlyph& g : galley->glyphs) {
        if (g.glyph == 0 && ++missing <= 5) ADD_FAILURE() << language_code(language) << ": a glyph of \"" << row.text << "\" is missing";
      }
    }
    EXPECT_EQ(missing, 0u) << language_code(language);
  }
}

}  // namespace
}  // namespace quorvel::ui
