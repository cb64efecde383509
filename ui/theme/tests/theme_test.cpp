/*
 * Checks the colour tables, the choice between light and dark, the style values, and their copy in
 * Dear ImGui. Theme state lives in a harness context, so each case that changes it creates its own
 * harness and calls apply_visuals before looking at the result. The stock visuals serve as the
 * baseline for settings that the program leaves alone.
 */
#include "ui/theme/theme.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/platform/harness.hpp"

namespace quorvel::ui::theme {
namespace {

using platform::Harness;
using platform::LambdaApp;

TEST(ThemeColors, SelectionFillStoresPremultipliedComponents) {
  // Premultiplied bytes are each component scaled by alpha. The selection border's 0x7C green at
  // alpha 0x1C gives 124 * 28 / 255 = 13.6, stored as 0x0E; at the dark set's 0x24 it gives 17.5,
  // stored as 0x12. The shadow is black, so just its alpha remains.
  EXPECT_EQ(premultiplied(LIGHT_COLORS.selection_fill), (StoredColor{0x02, 0x0E, 0x07, 0x1C}));
  EXPECT_EQ(premultiplied(DARK_COLORS.selection_fill), (StoredColor{0x02, 0x12, 0x09, 0x24}));
  EXPECT_EQ(premultiplied(LIGHT_COLORS.shadow), (StoredColor{0, 0, 0, 0x28}));
  EXPECT_EQ(premultiplied(DARK_COLORS.shadow), (StoredColor{0, 0, 0, 0x5A}));
}

TEST(ThemeColors, TheSheetStaysWhiteInTheDarkSet) {
  // The member pointer lets one loop compare the same field in both sets; same tells whether the
  // two values must be equal or must differ.
  struct Case { const char* name; Color ThemeColors::*field; bool same; };
  const Case cases[] = {
      {"sheet_bg", &ThemeColors::sheet_bg, true},
      {"gridline", &ThemeColors::gridline, true},
      {"selection_border", &ThemeColors::selection_border, true},
      {"black", &ThemeColors::black, true},
      {"header_bg", &ThemeColors::header_bg, false},
      {"scroll_track", &ThemeColors::scroll_track, false},
      {"chrome_bg", &ThemeColors::chrome_bg, false},
      {"warning_bg", &ThemeColors::warning_bg, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LIGHT_COLORS.*c.field == DARK_COLORS.*c.field, c.same) << c.name;
  EXPECT_EQ(DARK_COLORS.sheet_bg, Color::rgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(DARK_COLORS.gridline, Color::rgb(0xE1, 0xE1, 0xE1));
  EXPECT_EQ(DARK_COLORS.selection_border, Color::rgb(0x10, 0x7C, 0x41));
  EXPECT_EQ(DARK_COLORS.warning_bg, Color::rgb(0x4A, 0x3F, 0x1E));
  EXPECT_EQ(DARK_COLORS.warning_border, Color::rgb(0x7A, 0x67, 0x30));
  EXPECT_FALSE(LIGHT_COLORS.is_dark);
  EXPECT_TRUE(DARK_COLORS.is_dark);
  // Every colour but the two translucent ones is opaque.
  for (bool dark : {false, true}) {
    const auto list = color_list(colors_for(dark));
    for (std::size_t i = 0; i < list.size(); ++i) {
      // These are positions in color_list, so a colour inserted ahead of them moves the two
      // exceptions and this line must move with them.
      if (i == 21 || i == 30) continue;
      EXPECT_EQ(list[i].a, 255) << i;
    }
  }
}

TEST(ThemeColors, FollowsThePreferenceAndTheDesktop) {
  struct Case { bool dark_setting; std::optional<ThemePreference> then; std::optional<bool> desktop; bool want_dark; };
  // An empty second column keeps the preference that apply_visuals derived from the setting. An
  // explicit Light or Dark wins over the desktop, as the last two rows show; the desktop value
  // counts just under System.
  const Case cases[] = {
      {false, std::nullopt, std::nullopt, false},
      {true, std::nullopt, std::nullopt, true},
      {true, ThemePreference::System, std::nullopt, false},  // nothing detected: the fallback, Light
      {false, ThemePreference::System, true, true},
      {true, ThemePreference::System, false, false},
      {true, ThemePreference::Light, true, false},
      {false, ThemePreference::Dark, false, true},
  };
  for (const Case& c : cases) {
    LambdaApp app([](platform::Context&) {});
    // A new harness for each row, because the preference and the desktop value stay in the
    // context's memory.
    Harness h(app);
    apply_visuals(h.ctx(), c.dark_setting);
    EXPECT_EQ(theme_state(h.ctx()).preference, c.dark_setting ? ThemePreference::Dark : ThemePreference::Light);
    EXPECT_EQ(theme_state(h.ctx()).fallback, ThemePreference::Light);
    if (c.then) set_theme_preference(h.ctx(), *c.then);
    // Runs after the preference is set, so the rows also show that a desktop change reaches a
    // context already in System mode.
    set_system_theme(h.ctx(), c.desktop);
    const ThemeColors colors = theme_colors(h.ctx());
    EXPECT_EQ(colors.is_dark, c.want_dark);
    EXPECT_EQ(colors.chrome_bg, c.want_dark ? Color::rgb(0x29, 0x29, 0x29) : Color::rgb(0xF3, 0xF3, 0xF3));
  }
}

TEST(Visuals, ButtonsHaveNoFillAtRestAndThemeFillsWhenHoveredOrPressed) {
  struct Case { bool dark; Color hover, pressed, text; };
  const Case cases[] = {
      {false, Color::rgb(0xEB, 0xEB, 0xEB), Color::rgb(0xDD, 0xDD, 0xDD), Color::rgb(0x24, 0x24, 0x24)},
      {true, Color::rgb(0x42, 0x42, 0x42), Color::rgb(0x4D, 0x4D, 0x4D), Color::rgb(0xEE, 0xEE, 0xEE)},
  };
  for (const Case& c : cases) {
    const Visuals v = program_visuals(c.dark);
    EXPECT_EQ(v.inactive_weak_bg.a, 0);
    EXPECT_EQ(v.hovered_weak_bg, c.hover);
    EXPECT_EQ(v.active_weak_bg, c.pressed);
    EXPECT_EQ(v.inactive_text, (WidgetStroke{1, c.text}));
    EXPECT_EQ(v.popup_shadow.offset, (platform::Vec2{0, 4}));
    EXPECT_EQ(v.popup_shadow.blur, 16);
    // 90 and 40 are 0x5A and 0x28, the alphas of the two shadow colours checked above.
    EXPECT_EQ(v.popup_shadow.color.a, c.dark ? 90 : 40);
    EXPECT_EQ(v.window_radius, 10);
    EXPECT_EQ(v.menu_radius, 8);
    // Settings the program does not name keep their stock values.
    const Visuals stock = stock_visuals(c.dark);
    EXPECT_EQ(v.hovered_text, stock.hovered_text);
    EXPECT_EQ(v.active_border, stock.active_border);
    EXPECT_EQ(v.window_shadow, stock.window_shadow);
  }
}

TEST(Visuals, ApplyTweaksBothStylesAndLeavesSharedOnesAlone) {
  LambdaApp app([](platform::Context&) {});
  Harness h(app);
  // Taken before apply_visuals, so it is the stock style. Holding the pointer shows that the call
  // swaps in a new style and does not edit the one others still read.
  const std::shared_ptr<const Style> held = theme_state(h.ctx()).light;
  apply_visuals(h.ctx(), false);
  EXPECT_EQ(held->item_spacing, (platform::Vec2{8, 3}));
  EXPECT_EQ(held->visuals, stock_visuals(false));
  // Both styles must carry the tweaks, not just the chosen one, because a later switch of
  // preference picks the other without rebuilding it.
  for (const auto& style : {theme_state(h.ctx()).light, theme_state(h.ctx()).dark}) {
    EXPECT_EQ(style->item_spacing, (platform::Vec2{6, 4}));
    EXPECT_EQ(style->button_padding, (platform::Vec2{6, 3}));
    EXPECT_EQ(style->interact_min_height, 22);
    EXPECT_EQ(style->small, (TextStyle{11, "ui"}));
    EXPECT_EQ(style->body, (TextStyle{13, "ui"}));
    EXPECT_EQ(style->button, (TextStyle{13, "ui"}));
    EXPECT_EQ(style->heading, (TextStyle{18, "ui-bold"}));
    EXPECT_EQ(style->monospace, (TextStyle{12, "mono"}));
  }
  EXPECT_TRUE(theme_state(h.ctx()).dark->visuals.dark_mode);
}

TEST(Visuals, DearImGuiFollowsTheCurrentStyle) {
  LambdaApp app([](platform::Context&) {});
  Harness h(app);
  apply_visuals(h.ctx(), true);
  // Dear ImGui's current context is global, so it is saved here and put back after each look at
  // the style.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(h.ctx().imgui());
  const ImVec4 hovered = ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered];
  // Dear ImGui keeps components as floats: 0x42 is 66, and 66 / 255 is about 0.259. The tolerance
  // absorbs the division.
  EXPECT_NEAR(hovered.x, 0x42 / 255.0f, 1e-4);
  EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Button].w, 0);
  ImGui::SetCurrentContext(previous);
  // No second apply_visuals follows: the change of preference must refresh Dear ImGui by itself,
  // whichever context is current at that moment.
  set_theme_preference(h.ctx(), ThemePreference::Light);
  ImGui::SetCurrentContext(h.ctx().imgui());
  EXPECT_NEAR(ImGui::GetStyle().Colors[ImGuiCol_ButtonHovered].x, 0xEB / 255.0f, 1e-4);
  EXPECT_EQ(ImGui::GetStyle().WindowRounding, 10);
  ImGui::SetCurrentContext(previous);
}

}  // namespace
}  // namespace quorvel::ui::theme
