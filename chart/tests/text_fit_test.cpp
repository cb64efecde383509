/*
 * Checks how text is cut to a width, how text shapes are appended, and which colors series and
 * their labels get. The fitting tests pass in their own measures, so widths are plain arithmetic
 * instead of depending on a font: one proportional to the character count, one constant, and one
 * that also counts its calls. The color tests compare returned values directly and need no scene.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "chart/tests/test_measure.hpp"
#include "chart/text_fit.hpp"
#include "model/color.hpp"

namespace quorvel::chart {
namespace {

using testing::ConstantMeasure;
using testing::FixedMeasure;

// Counts the measurements and the length of the longest candidate.
class CountingMeasure : public TextMeasure {
 public:
  // Uses the same width rule as FixedMeasure, so counting does not change which candidate fits.
  float text_width(std::string_view text, float size, bool) const override {
    ++calls;
    return 0.6f * size * float(core::code_point_count(text));
  }
  // Mutable because text_width is const in the interface and still has to count.
  mutable int calls = 0;
};

TEST(FitTextTest, Cuts) {
  const FixedMeasure m;
  // Size 10: 6 units a character. 13 characters (12 + "…") take 78.
  EXPECT_EQ(fit_text(m, "Seventeen chars!!", 10, 78), "Seventeen ch\xE2\x80\xA6");
  // A 14th character would need 84, so 83.9 gives the same cut as 78.
  EXPECT_EQ(fit_text(m, "Seventeen chars!!", 10, 83.9f), "Seventeen ch\xE2\x80\xA6");
  // Five characters take exactly 30; a text as wide as the limit fits.
  EXPECT_EQ(fit_text(m, "whole", 10, 30), "whole");
  EXPECT_EQ(fit_text(m, "whole", 10, 12), "w\xE2\x80\xA6");
  EXPECT_EQ(fit_text(m, "whole", 10, 6), "");  // only the bare ellipsis would fit
  EXPECT_EQ(fit_text(m, "whole", 10, 2), "");
  EXPECT_EQ(fit_text(m, "whole", 10, std::numeric_limits<float>::quiet_NaN()), "");
  EXPECT_EQ(fit_text(m, "", 10, 0), "");
  // Characters, not bytes: "Größe" has five.
  EXPECT_EQ(fit_text(m, "Gr\xC3\xB6\xC3\x9F" "e", 10, 24), "Gr\xC3\xB6\xE2\x80\xA6");
}

TEST(FitTextTest, AtMost400Candidates) {
  CountingMeasure m;
  const std::string long_text(1000, 'x');
  EXPECT_EQ(fit_text(m, long_text, 10, 0.5f), "");
  EXPECT_EQ(m.calls, 1 + 400);  // the whole text, then 399 ... 0 characters plus the ellipsis
  CountingMeasure first;
  // 2,400 units hold 400 characters, so the first shortened candidate, 399 and the ellipsis,
  // already fits: two measurements.
  const std::string fitted = fit_text(first, long_text, 10, 400 * 6);
  EXPECT_EQ(fitted, std::string(399, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(first.calls, 2);
}

TEST(FitTextTest, UnusableWidthsCountAsZero) {
  EXPECT_EQ(fit_text(ConstantMeasure(std::numeric_limits<float>::quiet_NaN()), "abc", 9, 0), "abc");
  EXPECT_EQ(fit_text(ConstantMeasure(-5), "abc", 9, 0), "abc");
  EXPECT_EQ(fit_text(ConstantMeasure(std::numeric_limits<float>::infinity()), "abc", 9, 0), "abc");
  // A usable width of 100 exceeds 50 for every candidate, so nothing is left, in contrast to the
  // unusable widths above.
  EXPECT_EQ(fit_text(ConstantMeasure(100), "abc", 9, 50), "");
}

TEST(PushTextTest, EmptyAppendsNothing) {
  ChartScene scene;
  push_text(scene, 1, 2, "", 9, rgb(0), HAnchor::Center, VAnchor::Top);
  EXPECT_TRUE(scene.shapes.empty());
  push_text(scene, 1, 2, "a", 9, rgb(0x595959), HAnchor::End, VAnchor::Middle);
  ASSERT_EQ(scene.shapes.size(), 1u);
  const Text& t = std::get<Text>(scene.shapes[0]);
  EXPECT_EQ(t.text, "a");
  EXPECT_FLOAT_EQ(t.angle, 0);
  EXPECT_FALSE(t.bold);
  EXPECT_EQ(t.h_anchor, HAnchor::End);
  EXPECT_EQ(t.v_anchor, VAnchor::Middle);
}

TEST(DefaultSeriesColorTest, AccentsAndRounds) {
  // Builds the expected color with the model's own tint function, fully opaque.
  auto tinted = [](std::uint32_t accent, double tint) {
    const model::RgbTriple c = model::apply_tint(model::rgb_triple(accent), tint);
    return Rgba{c.r, c.g, c.b, 255};
  };
  EXPECT_EQ(default_series_color(0), rgb(0x156082));
  EXPECT_EQ(default_series_color(5), rgb(0x4EA72E));
  // Six accents repeat in rounds of different tint. Index 6 is accent 0 in round 1, 13 is accent 1
  // in round 2 (2 * 6 + 1), 35 is accent 5 in round 5, and 36 starts over.
  EXPECT_EQ(default_series_color(6), tinted(0x156082, 0.4));
  EXPECT_NE(default_series_color(6), rgb(0x156082));
  EXPECT_EQ(default_series_color(13), tinted(0xE97132, -0.25));
  EXPECT_EQ(default_series_color(35), tinted(0x4EA72E, 0.2));
  EXPECT_EQ(default_series_color(36), default_series_color(0));
}

TEST(LabelColorTest, Luminance) {
  // A dark fill gets white text, a bright one near-black text.
  EXPECT_EQ(label_color_on(rgb(0x156082)), rgb(0xFFFFFF));
  EXPECT_EQ(label_color_on(rgb(0xFFFF00)), rgb(0x262626));
}

}  // namespace
}  // namespace quorvel::chart
