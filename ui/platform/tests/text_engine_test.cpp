#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <span>
#include <string>

#include "ui/platform/harness.hpp"
#include "ui/platform/text_engine.hpp"

namespace quorvel::ui::platform {
namespace {

class TextEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<TextEngine>();  // shared: fontconfig's start-up is slow
    define_test_families(*engine_);
  }
  static void TearDownTestSuite() { engine_.reset(); }
  TextEngine& te() { return *engine_; }
  FamilyId sans() { return *te().family("sans"); }
  static std::unique_ptr<TextEngine> engine_;
};
std::unique_ptr<TextEngine> TextEngineTest::engine_;

TEST_F(TextEngineTest, FamiliesResolveThroughFontconfig) {
  const auto files = te().family_files(sans());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("DejaVuSans"), std::string::npos);
  const auto ui = te().family_files(*te().family("ui"));
  ASSERT_EQ(ui.size(), 2u);
  EXPECT_NE(ui[0].find("Carlito"), std::string::npos);
  const std::string none[] = {"No Such Font Family 123"};
  const FamilyId missing = te().define_family("missing", none);
  EXPECT_EQ(te().family_files(missing).size(), 1u);  // falls back to the system's sans-serif
}

TEST_F(TextEngineTest, SecondLayoutDoesNoShaping) {
  auto g1 = te().layout_text("Hello, world", sans(), 14, Color::rgb(0, 0, 0));
  const auto calls = te().stats().shaper_calls;
  auto g2 = te().layout_text("Hello, world", sans(), 14, Color::rgb(0, 0, 0));
  EXPECT_EQ(te().stats().shaper_calls, calls);
  EXPECT_EQ(g1.get(), g2.get());
  EXPECT_EQ(g1->glyphs.size(), 11u);  // the space draws nothing
  EXPECT_GT(g1->size.x, 50);
  EXPECT_GT(g1->size.y, 14);
  auto g3 = te().layout_text("Hello, world", sans(), 15, Color::rgb(0, 0, 0));
  EXPECT_NE(g1.get(), g3.get());
  EXPECT_GT(te().stats().shaper_calls, calls);
}

TEST_F(TextEngineTest, FallbackByCoverageAndNotdef) {
  struct Case {
    const char* name;
    std::string text;
    bool real_glyph;  // false: .notdef
  };
  const Case cases[] = {
      {"mathematical bold A in DejaVu Sans", "\xF0\x9D\x90\x80", true},
      {"CJK from a fallback font", "\xE6\xBC\xA2\xE5\xAD\x97", true},
      {"unassigned plane-16 code point", "\xF4\x8F\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    auto g = te().layout_text(c.text, sans(), 20, Color::rgb(0, 0, 0));
    ASSERT_FALSE(g->glyphs.empty()) << c.name;
    for (const auto& pg : g->glyphs) {
      EXPECT_EQ(pg.glyph != 0, c.real_glyph) << c.name;
      // Every glyph, .notdef included, has a bitmap to draw.
      EXPECT_NE(te().glyph(pg.face, pg.glyph, pg.px), nullptr) << c.name;
    }
  }
  auto latin = te().layout_text("A", sans(), 20, Color::rgb(0, 0, 0));
  auto cjk = te().layout_text("\xE6\xBC\xA2", sans(), 20, Color::rgb(0, 0, 0));
  EXPECT_NE(cjk->glyphs[0].face, latin->glyphs[0].face);
}

TEST_F(TextEngineTest, BadInput) {
  // Invalid UTF-8: one U+FFFD per bad byte.
  auto g = te().layout_text("a\xFF\xFE" "b", sans(), 14, Color::rgb(0, 0, 0));
  EXPECT_EQ(g->text, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(g->carets.size(), 5u);
  // Sizes that are not finite or not positive lay out empty.
  for (float px : {0.0f, -3.0f, NAN, INFINITY}) {
    auto e = te().layout_text("text", sans(), px, Color::rgb(0, 0, 0));
    EXPECT_TRUE(e->glyphs.empty()) << px;
    EXPECT_EQ(e->size.x, 0) << px;
  }
  // Above 512 px glyphs rasterise at 512 and scale; 1e38 allocates no giant bitmap.
  auto big = te().layout_text("W", sans(), 1e38f, Color::rgb(0, 0, 0));
  ASSERT_EQ(big->glyphs.size(), 1u);
  const AtlasGlyph* ag = te().glyph(big->glyphs[0].face, big->glyphs[0].glyph, 1e38f);
  ASSERT_NE(ag, nullptr);
  EXPECT_EQ(ag->raster_px, 512);
  EXPECT_LE(ag->w, 1024);
}

TEST_F(TextEngineTest, LineBreaksAtOpportunitiesWithinTheWidth) {
  auto one = te().layout_text("alpha beta gamma delta", sans(), 14, Color::rgb(0, 0, 0));
  auto wrapped = te().layout_text("alpha beta gamma delta", sans(), 14, Color::rgb(0, 0, 0), one->size.x * 0.6f);
  ASSERT_GE(wrapped->rows.size(), 2u);
  for (const auto& r : wrapped->rows) EXPECT_LE(r.width, one->size.x * 0.6f + 6);  // trailing space may hang
  EXPECT_EQ(wrapped->rows[1].first_char, 11u);  // "alpha beta " | "gamma delta"
  // Line feeds always break; an empty line keeps its height.
  auto lines = te().layout_text("a\n\nb", sans(), 14, Color::rgb(0, 0, 0));
  ASSERT_EQ(lines->rows.size(), 3u);
  EXPECT_GT(lines->rows[1].height, 10);
  EXPECT_EQ(lines->carets[3].row, 2u);
  // A word wider than the line breaks between characters.
  auto word = te().layout_text("abcdefghij", sans(), 14, Color::rgb(0, 0, 0), 30);
  EXPECT_GE(word->rows.size(), 2u);
}

TEST_F(TextEngineTest, RightToLeftRunsReadRightToLeft) {
  // "ab " then Hebrew alef, bet, gimel: the Hebrew carets descend from right to left.
  auto g = te().layout_text("ab \xD7\x90\xD7\x91\xD7\x92", sans(), 16, Color::rgb(0, 0, 0));
  ASSERT_EQ(g->carets.size(), 7u);
  EXPECT_LT(g->carets[0].x, g->carets[1].x);
  EXPECT_GT(g->carets[3].x, g->carets[4].x);
  EXPECT_GT(g->carets[4].x, g->carets[5].x);
  EXPECT_EQ(g->glyphs.size(), 5u);
}

TEST_F(TextEngineTest, SectionsCarryTheirOwnSizeAndColour) {
  LayoutJob job;
  job.sections.push_back({"Big", sans(), 30, Color::rgb(255, 0, 0)});
  job.sections.push_back({"small", *te().family("serif"), 10, Color::rgb(0, 0, 255)});
  auto g = te().layout(job);
  ASSERT_EQ(g->glyphs.size(), 8u);
  EXPECT_EQ(g->glyphs[0].px, 30);
  EXPECT_EQ(g->glyphs[0].color, Color::rgb(255, 0, 0));
  EXPECT_EQ(g->glyphs[7].px, 10);
  EXPECT_NE(g->glyphs[0].face, g->glyphs[7].face);
  EXPECT_EQ(g->rows.size(), 1u);
}

TEST_F(TextEngineTest, RegularAndBoldFacesKeepGlyphsOfTheirOwn) {
  // The two faces share glyph numbers: the atlas keeps each face's bitmap apart.
  const std::string regular[] = {"/usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf"};
  const std::string bold[] = {"/usr/share/fonts/truetype/crosextra/Carlito-Bold.ttf"};
  const FamilyId r = te().define_family("atlas-regular", regular), b = te().define_family("atlas-bold", bold);
  auto gr = te().layout_text("H", r, 40, Color::rgb(0, 0, 0));
  auto gb = te().layout_text("H", b, 40, Color::rgb(0, 0, 0));
  ASSERT_EQ(gr->glyphs.size(), 1u);
  ASSERT_EQ(gb->glyphs.size(), 1u);
  ASSERT_NE(gr->glyphs[0].face, gb->glyphs[0].face);
  ASSERT_EQ(gr->glyphs[0].glyph, gb->glyphs[0].glyph);
  const AtlasGlyph ar = *te().glyph(gr->glyphs[0].face, gr->glyphs[0].glyph, 40);
  const AtlasGlyph ab = *te().glyph(gb->glyphs[0].face, gb->glyphs[0].glyph, 40);
  EXPECT_FALSE(ar.page == ab.page && ar.x == ab.x && ar.y == ab.y);
  // The bold H's stems are wider: its bitmap sums more coverage.
  auto coverage = [&](const AtlasGlyph& g) {
    const auto pixels = te().page_pixels(g.page);
    long sum = 0;
    for (int y = g.y; y < g.y + g.h; ++y)
      for (int x = g.x; x < g.x + g.w; ++x) sum += pixels[std::size_t(y) * std::size_t(te().page_size()) + std::size_t(x)];
    return sum;
  };
  EXPECT_GT(coverage(ab), coverage(ar) * 5 / 4);
}

TEST(TextAtlas, PagesUploadByDirtyRectanglesAndEvictLeastRecentlyUsed) {
  TextEngine::Options o;
  o.page_size = 64;
  o.max_pages = 1;
  TextEngine te(o);
  define_test_families(te);
  const FamilyId sans = *te.family("sans");
  FakeTextures textures;
  auto draw = [&](std::string_view text, std::uint64_t frame) {
    te.begin_frame(frame);
    auto g = te.layout_text(text, sans, 24, Color::rgb(0, 0, 0));
    for (const auto& pg : g->glyphs) te.glyph(pg.face, pg.glyph, pg.px);
    te.upload(textures);
  };
  draw("AB", 1);
  ASSERT_EQ(te.pages().size(), 1u);
  EXPECT_EQ(textures.creates, 1u);
  const auto* tex = textures.find(te.page_texture(0));
  ASSERT_NE(tex, nullptr);
  int inked = 0;
  for (auto v : tex->pixels) inked += v > 0;
  EXPECT_GT(inked, 20);
  draw("C", 2);  // new glyph: a dirty rectangle, no new texture
  EXPECT_EQ(textures.creates, 1u);
  EXPECT_EQ(textures.updates, 1u);
  draw("DEFGHIJKLMNOP", 3);  // more than a 64 px page holds, all used in this frame: a page is added
  EXPECT_GT(te.pages().size(), 1u);
  EXPECT_EQ(te.stats().pages_evicted, 0u);
  draw("QRSTUVWXYZ", 4);  // pages of frame 3 are not of this frame: the oldest is emptied
  EXPECT_GT(te.stats().pages_evicted, 0u);
}

// A damaged font: glyph "B" has points 29,000 pixels off at 512 px, and "A" is a colour glyph with "B"
// as one of its layers. Glyphs that cannot fit a page are not drawn; at a large size these are not
// rendered either (their bitmaps would take gigabytes), at a small one they fit and draw.
TEST(TextAtlas, GlyphsThatCannotFitAPageAreNotRendered) {
  const std::string file = std::filesystem::absolute("tests/fixtures/far_point_layers.ttf").string();
  for (const float px : {600.0f, 7.0f}) {
    TextEngine te;
    const FamilyId damaged = te.define_family("damaged", std::span<const std::string>(&file, 1));
    te.begin_frame(1);
    const auto g = te.layout_text("AB", damaged, px, Color::rgb(0, 0, 0));
    ASSERT_EQ(g->glyphs.size(), 2u) << px;
    int drawn = 0;
    for (const auto& pg : g->glyphs) drawn += te.glyph(pg.face, pg.glyph, pg.px) != nullptr;
    if (px > 500) {
      EXPECT_EQ(drawn, 0);
      EXPECT_EQ(te.stats().glyphs_rasterised, 0u);
    } else {
      EXPECT_EQ(drawn, 2);
    }
  }
}

}  // namespace
}  // namespace quorvel::ui::platform

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>

namespace quorvel::ui::platform {
namespace {

// A machine without any font: layouts keep their text and draw nothing, nothing crashes.
// Solid shapes sample a page's white block: every page has it, new or emptied, and no glyph is
// placed over it or beside it.
TEST(TextAtlas, EveryPageKeepsItsWhiteBlockClearOfGlyphs) {
  TextEngine::Options o;
  o.page_size = 64;
  o.max_pages = 2;
  TextEngine te(o);
  define_test_families(te);
  const FamilyId sans = *te.family("sans");
  const auto white = te.white_uv();
  ASSERT_TRUE(white.has_value());
  const int wx = int(white->x * 64), wy = int(white->y * 64);
  for (std::uint64_t frame = 1; frame <= 4; ++frame) {  // frames 3 and 4 empty pages for new glyphs
    te.begin_frame(frame);
    const std::string letters = frame % 2 ? "ABCDEFGHIJKLM" : "nopqrstuvwxyz";
    auto g = te.layout_text(letters, sans, 20 + float(frame), Color::rgb(0, 0, 0));
    for (const GlyphQuad& q : te.glyph_quads(*g)) EXPECT_LE(q.uv1.y * 64, float(wy - 2)) << frame;
    for (std::uint16_t page = 0; page < te.pages().size(); ++page) {
      const auto px = te.page_pixels(page);
      for (int y = wy - 1; y <= wy + 1; ++y)
        for (int x = wx - 1; x <= wx + 1; ++x) EXPECT_EQ(px[std::size_t(y * 64 + x)], 255) << frame << " " << page;
    }
  }
  EXPECT_GT(te.stats().pages_evicted, 0u);
  EXPECT_FALSE(TextEngine(TextEngine::Options{8, 1}).white_uv().has_value());  // too small to spare it
}

TEST(TextEngineNoFonts, LaysOutEmpty) {
  const auto dir = std::filesystem::temp_directory_path() / ("quorvel-nofonts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "none");
  std::ofstream(dir / "fonts.conf") << "<?xml version=\"1.0\"?><fontconfig><dir>" << (dir / "none").string()
                                    << "</dir><cachedir>" << (dir / "cache").string() << "</cachedir></fontconfig>";
  const char* old = std::getenv("FONTCONFIG_FILE");
  const std::string saved = old ? old : "";
  setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  {
    TextEngine te;
    define_test_families(te);
    auto g = te.layout_text("abc", *te.family("sans"), 14, Color::rgb(0, 0, 0));
    EXPECT_EQ(g->text, "abc");
    EXPECT_EQ(g->carets.size(), 4u);
    EXPECT_TRUE(g->glyphs.empty());
    EXPECT_GE(te.row_height(0, 14), 0);
  }
  if (old) setenv("FONTCONFIG_FILE", saved.c_str(), 1);
  else unsetenv("FONTCONFIG_FILE");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::ui::platform
