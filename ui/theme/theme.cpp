// The context's theme: the two styles, the preference that picks one, and Dear ImGui's mirror of it.

#include "ui/theme/theme.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvel::ui::theme {

using platform::Context;
using platform::Id;
using platform::Vec2;

namespace {

// Takes 0xRRGGBB; each cast keeps the low byte, so 0x005C80 becomes red 0x00, green 0x5C and blue
// 0x80.
constexpr Color rgb(std::uint32_t v) { return Color::rgb(std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)); }

Id theme_id() { return Id::fixed("quorvel.theme"); }

// The styles are shared as const, so a holder's copy of the pointer keeps its values while the
// state moves on to a new style.
ThemeState stock_state() {
  ThemeState s;
  Style light, dark;
  light.visuals = stock_visuals(false);
  dark.visuals = stock_visuals(true);
  s.light = std::make_shared<const Style>(light);
  s.dark = std::make_shared<const Style>(dark);
  return s;
}

// Creates the stock state on first use, so setters work before apply_visuals has run. The lookup
// is repeated after set to get the stored object and not the temporary.
ThemeState& state_mut(Context& ctx) {
  ThemeState* s = ctx.memory().find_mut<ThemeState>(theme_id());
  if (!s) {
    ctx.memory().set(theme_id(), stock_state());
    s = ctx.memory().find_mut<ThemeState>(theme_id());
  }
  return *s;
}

ImVec4 im(Color c) { return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

}  // namespace

// Radii are not set here and keep the defaults of Visuals; program_visuals later overrides the
// window and menu ones.
Visuals stock_visuals(bool dark) {
  Visuals v;
  v.dark_mode = dark;
  if (dark) {
    v.noninteractive_text = {1, rgb(0x8C8C8C)};
    v.inactive_text = {1, rgb(0xB4B4B4)};
    v.hovered_text = {1.5f, rgb(0xF0F0F0)};
    v.active_text = {2, rgb(0xFFFFFF)};
    v.noninteractive_border = {1, rgb(0x3C3C3C)};
    v.inactive_border = {0, Color::transparent()};
    v.hovered_border = {1, rgb(0x969696)};
    v.active_border = {1, rgb(0xFFFFFF)};
    v.inactive_weak_bg = rgb(0x3C3C3C);
    v.hovered_weak_bg = rgb(0x464646);
    v.active_weak_bg = rgb(0x373737);
    v.inactive_bg = rgb(0x3C3C3C);
    v.hovered_bg = rgb(0x464646);
    v.active_bg = rgb(0x373737);
    v.selection_fill = rgb(0x005C80);
    v.selection_stroke = {1, rgb(0xC0DEFF)};
    v.hyperlink = rgb(0x5AAAFF);
    v.extreme_bg = rgb(0x0A0A0A);
    v.faint_bg = rgb(0x050505);
    v.window_fill = rgb(0x1B1B1B);
    v.window_stroke = {1, rgb(0x3C3C3C)};
    v.panel_fill = rgb(0x1B1B1B);
    v.popup_shadow = {{6, 10}, 8, 0, Color::rgba(0, 0, 0, 96)};
    v.window_shadow = {{10, 20}, 15, 0, Color::rgba(0, 0, 0, 96)};
  } else {
    v.noninteractive_text = {1, rgb(0x505050)};
    v.inactive_text = {1, rgb(0x3C3C3C)};
    v.hovered_text = {1.5f, rgb(0x000000)};
    v.active_text = {2, rgb(0x000000)};
    v.noninteractive_border = {1, rgb(0xBEBEBE)};
    v.inactive_border = {0, Color::transparent()};
    v.hovered_border = {1, rgb(0x696969)};
    v.active_border = {1, rgb(0x000000)};
    v.inactive_weak_bg = rgb(0xE6E6E6);
    v.hovered_weak_bg = rgb(0xDCDCDC);
    v.active_weak_bg = rgb(0xA5A5A5);
    v.inactive_bg = rgb(0xE6E6E6);
    v.hovered_bg = rgb(0xDCDCDC);
    v.active_bg = rgb(0xA5A5A5);
    v.selection_fill = rgb(0x90D1FF);
    v.selection_stroke = {1, rgb(0x00539B)};
    v.hyperlink = rgb(0x009BFF);
    v.extreme_bg = rgb(0xFFFFFF);
    v.faint_bg = rgb(0xF7F7F7);
    v.window_fill = rgb(0xF8F8F8);
    v.window_stroke = {1, rgb(0xBEBEBE)};
    v.panel_fill = rgb(0xF8F8F8);
    v.popup_shadow = {{6, 10}, 8, 0, Color::rgba(0, 0, 0, 25)};
    v.window_shadow = {{10, 20}, 15, 0, Color::rgba(0, 0, 0, 25)};
  }
  return v;
}

Visuals program_visuals(bool dark) {
  // Starts from the stock values so that fields not assigned below, such as the hovered text and
  // the window shadow, keep them.
  Visuals v = stock_visuals(dark);
  const ThemeColors& c = colors_for(dark);
  v.noninteractive_text = {1, c.text};
  v.inactive_text = {1, c.text};
  // The stock width is 0. Raising it to 1 also turns on frame borders in Dear ImGui, since
  // sync_imgui_style copies this width.
  v.inactive_border = {1, c.input_border};
  v.inactive_weak_bg = Color::transparent();
  v.hovered_weak_bg = c.hover_bg;
  v.active_weak_bg = c.pressed_bg;
  v.selection_fill = c.accent_soft;
  v.selection_stroke = {1, c.accent};
  v.hyperlink = c.accent;
  v.extreme_bg = c.input_bg;
  v.window_radius = 10;
  v.window_fill = c.window_bg;
  v.menu_radius = 8;
  v.panel_fill = c.app_bg;
  v.popup_shadow = {{0, 4}, 16, 0, c.shadow};
  return v;
}

// Assigns fixed values and scales nothing, so applying it again to a tweaked style changes
// nothing. The family names are resolved later, in font_of.
void tweak_style(Style& style) {
  style.item_spacing = {6, 4};
  style.button_padding = {6, 3};
  style.interact_min_height = 22;
  style.small = {11, "ui"};
  style.body = {13, "ui"};
  style.button = {13, "ui"};
  style.heading = {18, "ui-bold"};
  style.monospace = {12, "mono"};
}

// Reading does not create state: a context without any gets one stock state shared by all such
// contexts. state_mut is the writing counterpart.
const ThemeState& theme_state(Context& ctx) {
  if (const ThemeState* s = ctx.memory().find<ThemeState>(theme_id())) return *s;
  static const ThemeState stock = stock_state();
  return stock;
}

void apply_visuals(Context& ctx, bool dark) {
  ThemeState& s = state_mut(ctx);
  // A style another holder shares is copied, changed and put in its place.
  auto rebuilt = [](const std::shared_ptr<const Style>& old, bool dark_style) {
    Style st = *old;
    // Replaces the visuals as a whole, so earlier changes to them are lost, while style fields
    // that tweak_style does not name carry over from the old style.
    st.visuals = program_visuals(dark_style);
    tweak_style(st);
    return std::make_shared<const Style>(std::move(st));
  };
  s.light = rebuilt(s.light, false);
  s.dark = rebuilt(s.dark, true);
  s.fallback = ThemePreference::Light;
  s.preference = dark ? ThemePreference::Dark : ThemePreference::Light;
  // Must come last, because it reads the style that the new preference selects. The desktop value
  // is left as it was, so a later switch to System still uses it.
  sync_imgui_style(ctx);
}

void set_theme_preference(Context& ctx, ThemePreference preference) {
  ThemeState& s = state_mut(ctx);
  // An unchanged preference returns early and leaves Dear ImGui's style untouched.
  if (s.preference == preference) return;
  s.preference = preference;
  sync_imgui_style(ctx);
}

void set_system_theme(Context& ctx, std::optional<bool> dark) {
  ThemeState& s = state_mut(ctx);
  // Compares optionals, so going from unknown to a known light desktop counts as a change even
  // though both may lead to the light style.
  if (s.system_dark == dark) return;
  s.system_dark = dark;
  sync_imgui_style(ctx);
}

bool current_style_is_dark(const ThemeState& s) {
  switch (s.preference) {
    case ThemePreference::Dark: return true;
    case ThemePreference::Light: return false;
    case ThemePreference::System: break;
  }
  // Reached just for System. A known desktop value decides; otherwise the fallback does, so with
  // nothing detected and fallback Light the result is false.
  if (s.system_dark) return *s.system_dark;
  return s.fallback == ThemePreference::Dark;
}

// The reference stays valid as long as something holds that style. apply_visuals replaces both
// pointers, so do not keep the reference across that call.
const Style& current_style(Context& ctx) {
  const ThemeState& s = theme_state(ctx);
  return current_style_is_dark(s) ? *s.dark : *s.light;
}

// Goes by the flag in the chosen style, which the stock styles set too, so the colours are right
// even before apply_visuals has run.
ThemeColors theme_colors(Context& ctx) { return colors_for(current_style(ctx).visuals.dark_mode); }

void sync_imgui_style(Context& ctx) {
  // Without a Dear ImGui context there is nothing to mirror; the state itself has already been
  // updated by the caller.
  if (!ctx.imgui()) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx.imgui());
  const Style& st = current_style(ctx);
  const Visuals& v = st.visuals;
  // Built from scratch on each call, so settings not copied below return to Dear ImGui's defaults,
  // and changes made directly to its style do not survive a theme change.
  ImGuiStyle style;
  if (v.dark_mode) ImGui::StyleColorsDark(&style);
  else ImGui::StyleColorsLight(&style);
  // Makes Dear ImGui draw anti-aliased lines as geometry instead of sampling the line texture in
  // its font atlas.
  style.AntiAliasedLinesUseTex = false;
  style.ItemSpacing = ImVec2(st.item_spacing.x, st.item_spacing.y);
  style.FramePadding = ImVec2(st.button_padding.x, st.button_padding.y);
  style.WindowRounding = v.window_radius;
  style.PopupRounding = v.menu_radius;
  style.FrameBorderSize = v.inactive_border.width;
  ImVec4* col = style.Colors;
  col[ImGuiCol_Text] = im(v.inactive_text.color);
  col[ImGuiCol_Border] = im(v.inactive_border.color);
  col[ImGuiCol_Button] = im(v.inactive_weak_bg);
  col[ImGuiCol_ButtonHovered] = im(v.hovered_weak_bg);
  col[ImGuiCol_ButtonActive] = im(v.active_weak_bg);
  col[ImGuiCol_Header] = im(v.selection_fill);
  col[ImGuiCol_HeaderHovered] = im(v.hovered_weak_bg);
  col[ImGuiCol_HeaderActive] = im(v.active_weak_bg);
  col[ImGuiCol_TextSelectedBg] = im(v.selection_fill);
  col[ImGuiCol_CheckMark] = im(v.selection_stroke.color);
  col[ImGuiCol_NavHighlight] = im(v.selection_stroke.color);
  col[ImGuiCol_FrameBg] = im(v.extreme_bg);
  col[ImGuiCol_WindowBg] = im(v.window_fill);
  col[ImGuiCol_PopupBg] = im(v.window_fill);
  col[ImGuiCol_ChildBg] = im(v.panel_fill);
  col[ImGuiCol_MenuBarBg] = im(v.panel_fill);
  // GetStyle refers to the current context, which is why the context is switched first and
  // restored straight after.
  ImGui::GetStyle() = style;
  ImGui::SetCurrentContext(previous);
}

FontId ui_font(Context& ctx, float size) { return {ctx.text().family("ui").value_or(0), size}; }
FontId ui_bold_font(Context& ctx, float size) {
  auto& text = ctx.text();
  // Falls back from bold to the regular interface font, and to id 0 when that is missing too.
  return {text.family("ui-bold").value_or(text.family("ui").value_or(0)), size};
}
FontId font_of(Context& ctx, const TextStyle& style) {
  auto& text = ctx.text();
  return {text.family(style.family).value_or(text.family("ui").value_or(0)), style.size};
}

void paint_shadow(platform::Painter& painter, platform::Rect rect, float radius, const Shadow& shadow) {
  // Written as a negated comparison so that a NaN size is rejected along with zero and negative
  // ones.
  if (shadow.color.a == 0 || !(rect.width() > 0) || !(rect.height() > 0)) return;
  // One mesh of three rounded outlines with the same number of points: the shadow's full colour
  // fades to nothing from the inner outline to the outer one over the blur's width, and inside the
  // inner outline it is solid only around a hole that the shadowed rectangle (opaque, drawn over it)
  // covers, so the pixels under the window are not blended at all.
  constexpr int ARC = 6, N = 4 * ARC;
  const platform::Rect base{rect.min + shadow.offset, rect.max + shadow.offset};
  // With blur 16 and no spread, the inner outline shrinks by 3 and the outer one grows by 4, so
  // the fade is 7 units wide. A radius of 8 then becomes 5 inside and 12 outside.
  const float inner_grow = shadow.spread - shadow.blur * 0.1875f, outer_grow = shadow.spread + shadow.blur * 0.25f;
  const platform::Rect inner = base.expand(inner_grow), outer = base.expand(outer_grow);
  const float inner_r = std::max(0.0f, radius + inner_grow), outer_r = std::max(0.0f, radius + outer_grow);
  // The hole: inside both the shadowed rectangle (clear of its rounded corners) and the inner outline.
  const float guard = std::max(radius, inner_r);
  // Take a 200 by 100 rectangle at the origin with radius 8, offset (0, 4) and the growth above.
  // The inner outline runs from (3, 7) to (197, 101), guard is 8, and the hole runs from (11, 15)
  // to (189, 92).
  platform::Rect hole{{std::max(rect.min.x + radius, inner.min.x + guard), std::max(rect.min.y + radius, inner.min.y + guard)},
                      {std::min(rect.max.x - radius, inner.max.x - guard), std::min(rect.max.y - radius, inner.max.y - guard)}};
  // When no hole fits, it shrinks to the centre point, so the first ring fills the whole inner
  // outline. Small windows thus still get a complete shadow.
  if (!(hole.max.x > hole.min.x) || !(hole.max.y > hole.min.y)) hole = platform::Rect{inner.center(), inner.center()};
  // A rectangle narrower than the inward shrink has no inner outline: a width of 5 less 3 on both
  // sides is -1, and nothing is drawn.
  if (!(inner.width() > 0) || !(inner.height() > 0)) return;

  std::array<platform::MeshVertex, 3 * N> v{};
  auto outline = [&](int ring, platform::Rect r, float rad, Color colour) {
    // Keeps opposite corners from overlapping when the radius exceeds half a side.
    rad = std::min({rad, r.width() / 2, r.height() / 2});
    // Corners clockwise from the top-left, each an arc of ARC points.
    const platform::Vec2 centres[4] = {{r.min.x + rad, r.min.y + rad}, {r.max.x - rad, r.min.y + rad},
                                       {r.max.x - rad, r.max.y - rad}, {r.min.x + rad, r.max.y - rad}};
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < ARC; ++k) {
        // The angle runs from pi, pointing left, by a quarter turn per corner. Dividing by ARC - 1
        // makes the arc include both of its ends, so neighbouring corners are joined by straight
        // edges.
        const float a = 3.14159265f * (1.0f + 0.5f * float(c) + 0.5f * float(k) / float(ARC - 1));
        v[std::size_t(ring * N + c * ARC + k)] = {{centres[c].x + rad * std::cos(a), centres[c].y + rad * std::sin(a)}, {0, 0}, colour};
      }
  };
  // Keeps red, green and blue and drops just alpha, so the outer edge fades out without changing
  // hue.
  Color clear = shadow.color;
  clear.a = 0;
  // Radius 0 puts the six points of each corner in one place. The point count still matches the
  // other outlines, which the index loop needs; some triangles merely have no area.
  outline(0, hole, 0, shadow.color);
  outline(1, inner, inner_r, shadow.color);
  outline(2, outer, outer_r, clear);
  std::array<std::uint32_t, 2 * N * 6> idx{};
  std::size_t n = 0;
  // Ring 0 joins the hole to the inner outline in solid colour, and ring 1 joins the inner outline
  // to the outer one as the fade.
  for (int ring = 0; ring < 2; ++ring)
    for (int i = 0; i < N; ++i) {
      // The modulo closes the ring. For ring 1 and i = 23, a is 47 and b wraps to 24, which gives
      // c = 71 and d = 48.
      const std::uint32_t a = std::uint32_t(ring * N + i), b = std::uint32_t(ring * N + (i + 1) % N);
      const std::uint32_t c = a + N, d = b + N;
      // Two triangles per quad: 2 rings of 24 quads with 6 indexes each fill the 288 entries
      // exactly.
      for (std::uint32_t x : {a, b, d, a, d, c}) idx[n++] = x;
    }
  painter.mesh(v, idx);
}

}  // namespace quorvel::ui::theme
