// The workbook theme: presets by name, twelve given colours, fonts, and the colour texts.

#include <string>

#include <gtest/gtest.h>

#include "engine/cmd/view/view_bodies.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// Gives a reference into the engine's current model, so its content follows later commands. A test
// that needs the earlier theme must copy it, as `before` does further down.
const model::Theme& theme_of(const Engine& engine) { return model_of(engine).theme.get(); }

// Matches the name exactly, case included, unlike the command, which finds "OCEAN" too. An unknown
// name is recorded as a failure and gives value-initialised colours, so the calling test carries
// on to its own comparisons.
ThemeColors preset(std::string_view name) {
  for (const ThemePreset& p : theme_presets()) {
    if (p.name == name) return p.colors;
  }
  ADD_FAILURE() << name;
  return {};
}

TEST(ViewTheme, PresetsInGalleryOrder) {
  const std::vector<ThemePreset> presets = theme_presets();
  ASSERT_EQ(presets.size(), 7U);
  const char* names[] = {"Plenk", "Slate", "Meadow", "Ember", "Ocean", "Orchid", "Graphite"};
  for (std::size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].name, names[i]);
    EXPECT_EQ(presets[i].colors[0], 0xFFFFFFU) << names[i];
  }
  // The first preset has the same colours as the theme of a new workbook; the two definitions must
  // change together.
  EXPECT_EQ(presets[0].colors, model::default_theme().colors);
  EXPECT_EQ(presets[1].colors[1], 0x1F2328U);
  EXPECT_EQ(presets[4].colors[4], 0x1F78B4U);
  // Colours may repeat within one preset, so code must not take a colour as the key of its place.
  EXPECT_EQ(presets[6].colors[7], presets[6].colors[10]);
  EXPECT_EQ(presets[6].colors[11], 0x8E7CC3U);
  EXPECT_EQ(presets[5].colors[9], 0x63CDDAU);
}

TEST(ViewTheme, ColourTexts) {
  struct Case {
    Json value;
    std::optional<std::uint32_t> color;
  };
  // Leading `#` signs are dropped, then one `+` may follow, and the rest must be hex digits. The
  // limit is on the value, not the length: twelve digits ending in FF pass, while 100000000 is one
  // more than 32 bits hold. Numbers and null are refused even where a text of the same digits
  // would pass.
  const Case cases[] = {
      {"##1F2328", 0x1F2328}, {"1f2328", 0x1F2328}, {"+1F2328", 0x1F2328}, {"#+ff", 0xFF},
      {"FFFFFFFF", 0xFFFFFFFF}, {"0000000000FF", 0xFF}, {"#", std::nullopt}, {"-1", std::nullopt},
      {"+", std::nullopt}, {"1 2", std::nullopt}, {"100000000", std::nullopt}, {"++1", std::nullopt},
      {"1#", std::nullopt}, {"", std::nullopt}, {0x123, std::nullopt}, {nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_theme_color_text(c.value), c.color) << c.value.dump();
}

TEST(ViewTheme, Command) {
  const Json twelve = Json::array({"#010101", "020202", "#030303", "040404", "050505", "060606", "070707",
                                   "080808", "090909", "0A0A0A", "0b0b0b", "+0C0C0C"});
  ThemeColors given{};
  // Entry i repeats the byte i + 1 three times: i = 9 gives 0x0A0A0A, which is the tenth text
  // above.
  for (std::size_t i = 0; i < given.size(); ++i) given[i] = static_cast<std::uint32_t>(0x010101 * (i + 1));
  Json eleven = twelve;
  // Twelve entries of which one can't be read: the whole list is then passed over, not just that
  // entry.
  eleven[11] = "not a colour";
  Json eleven_and_number = twelve;
  eleven_and_number[11] = 12;
  Json thirteen = twelve;
  thirteen.push_back("0D0D0D");

  struct Case {
    Json params;
    const char* name;
    ThemeColors colors;
    const char* major;
    const char* minor;
  };
  // Twelve readable colours win over the name, which may then be anything, even empty. Otherwise
  // the name is looked up ignoring case but stored as typed. A name that is missing or not a text
  // means Plenk. An empty font text is stored as given, while a number is ignored.
  const Case cases[] = {
      {Json::object(), "Plenk", preset("Plenk"), "Start", "Start"},
      {{{"name", "OCEAN"}}, "OCEAN", preset("Ocean"), "Start", "Start"},
      {{{"name", "slate"}}, "slate", preset("Slate"), "Start", "Start"},
      {{{"name", "Mine"}, {"colors", twelve}}, "Mine", given, "Start", "Start"},
      {{{"name", ""}, {"colors", twelve}}, "", given, "Start", "Start"},
      {{{"name", "Slate"}, {"colors", eleven}}, "Slate", preset("Slate"), "Start", "Start"},
      {{{"colors", eleven_and_number}}, "Plenk", preset("Plenk"), "Start", "Start"},
      {{{"colors", thirteen}}, "Plenk", preset("Plenk"), "Start", "Start"},
      {{{"name", "Meadow"}, {"majorFont", "Georgia"}}, "Meadow", preset("Meadow"), "Georgia", "Start"},
      {{{"majorFont", "Georgia"}, {"minorFont", ""}}, "Plenk", preset("Plenk"), "Georgia", ""},
      {{{"name", 5}, {"minorFont", 5}}, "Plenk", preset("Plenk"), "Start", "Start"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // Starting from Graphite shows that a missing name really sets Plenk and doesn't keep the
    // present theme.
    ASSERT_TRUE(run(engine, "pageLayout.theme", R"({"name": "Graphite", "majorFont": "Start", "minorFont": "Start"})")
                    .ok());
    const CommandResult r = run_command(engine, "pageLayout.theme", c.params);
    ASSERT_TRUE(r.ok()) << c.params.dump() << ": " << outcome(r);
    EXPECT_EQ(r.value(), Json(nullptr));
    EXPECT_EQ(theme_of(engine).name, c.name) << c.params.dump();
    EXPECT_EQ(theme_of(engine).colors, c.colors) << c.params.dump();
    EXPECT_EQ(theme_of(engine).major_font, c.major) << c.params.dump();
    EXPECT_EQ(theme_of(engine).minor_font, c.minor) << c.params.dump();
  }
}

TEST(ViewTheme, UnknownNamesAreRefusedAndChangeNothing) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "pageLayout.theme", R"({"name": "Ember"})").ok());
  // A copy, not a reference; a reference would compare the theme with itself below.
  const model::Theme before = theme_of(engine);
  const std::size_t steps = engine.books[0].undo.size();
  struct Case {
    const char* params;
    const char* message;
  };
  // An empty name is refused here because no twelve colours come with it. Blanks aren't trimmed,
  // and a list of one colour doesn't save an unknown name.
  const Case cases[] = {
      {R"({"name": "Sunset"})", "unknown theme `Sunset`"},
      {R"({"name": ""})", "unknown theme ``"},
      {R"({"name": "Ocean "})", "unknown theme `Ocean `"},
      {R"({"name": "Sunset", "colors": ["FFFFFF"], "majorFont": "X"})", "unknown theme `Sunset`"},
  };
  for (const Case& c : cases) {
    const CommandResult r = run(engine, "pageLayout.theme", c.params);
    ASSERT_FALSE(r.ok()) << c.params;
    EXPECT_NE(r.error().text().find(c.message), std::string::npos) << r.error().text();
    EXPECT_EQ(theme_of(engine), before);
  }
  // A refused command must not leave an undo step, or the undo below would take back nothing
  // instead of Ember.
  EXPECT_EQ(engine.books[0].undo.size(), steps);
  // Undo brings back the whole previous theme.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(theme_of(engine), model::default_theme());
}

}  // namespace
}  // namespace quorvel::engine::testing
