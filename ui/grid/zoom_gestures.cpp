/*
 * Turns zoom input into a target percentage and walks the sheet's zoom there over later frames.
 * Both steps share the optional `app.zoom_gesture`: the gesture step stores the place, the
 * leftover gesture and a target with the zoom it was based on, and the animation step sends one
 * percentage at a time until it meets that target. The base is how both notice that the zoom was
 * changed elsewhere, which ends the walk.
 */
#include "ui/grid/zoom_gestures.hpp"

#include <algorithm>
#include <cmath>

#include "ui/grid/selection_moves.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::grid {

namespace {

constexpr double ZOOM_PAUSE = 0.75;
constexpr float ZOOM_THRESHOLD = 0.6f, ZOOM_LIMIT = 32;

struct ZoomPlace {
  std::uint64_t window = 0;
  std::size_t sheet = 0;
};

// `window` takes the active workbook's id; without a workbook or model the place is window 0,
// sheet 0.
ZoomPlace zoom_place(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return {};
  return {book->id, std::size_t(book->model->active_sheet)};
}

}  // namespace

std::uint16_t zoom_step(std::uint16_t percent, bool zoom_in) {
  const unsigned z = std::clamp<unsigned>(percent, 10, 400);
  if (zoom_in) {
    std::optional<unsigned> last;
    for (const std::uint16_t c : ZOOM_PRESETS) {
      if (c <= z) continue;
      // The 5 % rule in whole numbers: from 82, 85 is too near (8500 < 8610) and is only
      // remembered, then 100 is returned. From 390 the list ends with 400 remembered, so 400 is
      // the answer.
      if (c == 100 || c * 100 >= z * 105) return c;
      last = c;
    }
    return std::uint16_t(last.value_or(z));
  }
  std::optional<unsigned> last;
  for (auto it = ZOOM_PRESETS.rbegin(); it != ZOOM_PRESETS.rend(); ++it) {
    const unsigned c = *it;
    if (c >= z) continue;
    if (c == 100 || z * 100 >= c * 105) return std::uint16_t(c);
    last = c;
  }
  return std::uint16_t(last.value_or(z));
}

void zoom_gesture(UiApp& app, std::uint16_t sheet_zoom, float zoom_factor, float zoom_scale, double time) {
  if (zoom_factor == 1.0f) return;
  const ZoomPlace here = zoom_place(app);
  std::optional<ZoomGestureState>& st = app.zoom_gesture;
  const bool same = st && st->window == here.window && st->sheet == here.sheet;
  float a = 0;
  if (same && !(time - st->last_event > ZOOM_PAUSE)) a = st->accumulator;
  const float k = zoom_scale > 0 ? zoom_scale : 1;
  const float amount = std::log(zoom_factor) / k;
  // A factor of 0 or below has no finite logarithm; adding it would spoil the accumulator for
  // later events.
  if (std::isfinite(amount)) a = std::clamp(a + amount, -ZOOM_LIMIT, ZOOM_LIMIT);
  // While a walk is under way, new steps count from its target, not from the zoom shown: at 110 on
  // the way to 120, one step in gives 140.
  const bool continue_target = same && st->pending && st->base == sheet_zoom;
  const std::uint16_t s = continue_target ? st->target : sheet_zoom;
  std::uint16_t z = s;
  // A step costs 1 though it fires at 0.6, so 0.6 leaves -0.4, which cannot trigger a step back.
  // 1.7 gives two steps and leaves -0.3. The clamp above keeps this to 32 turns.
  while (a >= ZOOM_THRESHOLD) {
    z = zoom_step(z, true);
    a -= 1;
  }
  while (a <= -ZOOM_THRESHOLD) {
    z = zoom_step(z, false);
    a += 1;
  }
  ZoomGestureState next = st.value_or(ZoomGestureState{});
  next.window = here.window;
  next.sheet = here.sheet;
  next.last_event = time;
  next.accumulator = a;
  if (z != s) {
    next.pending = true;
    next.target = z;
    next.base = sheet_zoom;
  } else {
    // Without a step, a walk still valid here keeps its old target.
    next.pending = same && st->pending && st->base == sheet_zoom;
  }
  st = next;
}

ZoomAnimation zoom_animation_step(UiApp& app, std::uint16_t sheet_zoom, double time, float predicted_dt, bool animate) {
  std::optional<ZoomGestureState>& st = app.zoom_gesture;
  if (!st) return {};
  const ZoomPlace here = zoom_place(app);
  // A target belongs to the sheet it was made on, so it is dropped when another one is active.
  if ((st->window != here.window || st->sheet != here.sheet)) {
    if (st->pending) {
      st->window = here.window;
      st->sheet = here.sheet;
      st->last_event = time;
      st->accumulator = 0;
      st->pending = false;
    }
    return {};
  }
  if (!st->pending) return {};
  if (st->base != sheet_zoom) {
    st->pending = false;  // the zoom was changed by other means
    return {};
  }
  const std::uint16_t c = sheet_zoom, g = st->target;
  std::uint16_t n = g;
  if (animate) {
    const float dt = std::isfinite(predicted_dt) ? std::max(predicted_dt, 0.0f) : 0.1f;
    const double t = std::clamp(1.0 - std::pow(0.1, double(std::min(dt, 0.1f)) / 0.1), 0.0, 1.0);
    const double c1 = std::max<double>(c, 1), g1 = std::max<double>(g, 1);
    // Equal ratios rather than equal differences: from 100 to 200 a frame of 1/60 s gives t ≈
    // 0.319 and 125, a frame of 0.1 s or longer t = 0.9 and 187.
    const double v = std::round(c1 * std::pow(g1 / c1, t));
    n = c;
    if (std::isfinite(v)) n = std::uint16_t(std::clamp(v, double(std::min(c, g)), std::min(double(std::max(c, g)), 65535.0)));
    // Rounding can give the present zoom again, as from 119 to 120 in a short frame; moving by at
    // least 1 lets the walk end.
    if (n == c && c != g) n = g > c ? std::uint16_t(c + 1) : std::uint16_t(c - 1);
  }
  send_zoom_percent(app, n);
  // The next frame goes on only if the sheet then reports this same percentage.
  st->base = n;
  st->pending = n != g;
  return {true, n};
}

}  // namespace quorvel::ui::grid
