#pragma once
// Zooming the sheet with Ctrl and the wheel or with a pinch: the gesture moves through 22 preset
// percentages (10 … 400, 100 never skipped, no step under 5 %), and the animation walks the sheet's
// zoom to the target over a few frames, each frame one `view.zoom`.

#include <array>
#include <cstdint>

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

inline constexpr std::array<std::uint16_t, 22> ZOOM_PRESETS = {10,  12,  15,  18,  21,  25,  30,  35,  42,  50,  60,
                                                               70,  85,  100, 120, 140, 170, 200, 240, 280, 340, 400};

// The next preset from `percent` (clamped to 10..400) in the direction asked: the first that is 100
// or at least 5 % away; the last preset when none is; `percent` itself when none lies that way.
std::uint16_t zoom_step(std::uint16_t percent, bool zoom_in);

// The input step of a frame whose zoom factor is not 1: the gesture (ln factor / k, k the input's zoom
// scale) accumulated within 0.75 s of the last, clamped to ±32, turned into preset steps at ±0.6.
void zoom_gesture(UiApp& app, std::uint16_t sheet_zoom, float zoom_factor, float zoom_scale, double time);

// What the animation step did this frame.
struct ZoomAnimation {
  bool sent = false;
  std::uint16_t percent = 0;
};
// The animation step, every frame: one step toward a pending target (straight to it with animations
// off, else the share 1 − 0.1^(min(dt, 0.1) / 0.1) of the remaining ratio), sent as `view.zoom`.
ZoomAnimation zoom_animation_step(UiApp& app, std::uint16_t sheet_zoom, double time, float predicted_dt,
                                  bool animate);

}  // namespace quorvel::ui::grid
