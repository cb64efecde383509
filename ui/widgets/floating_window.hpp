#pragma once
// A window over the frame: a title bar with its title and a close button, and a body below it that
// the caller fills between `begin_floating_window` and `end_floating_window`. The window is `width`
// wide and as tall as its body was in the last frame; it appears centred on the screen, moved by
// `offset`, and keeps its top while it stays open (anchored: it cannot be dragged) unless `movable`,
// when a drag on the title bar (not on its close button) moves it. A `resizable` window has a grip
// at its bottom-right corner: its width (at least `min_width`) and its body's height follow a drag.
// Where it was moved to and the size it was given stay with its id for the rest of the run. A modal
// window dims the frame below it and takes its input; a press on the ground of another gives it the
// keyboard focus (under its id) until a press elsewhere or Escape.
//
//   widgets::Area body = widgets::begin_floating_window(ctx, id, title, options);
//   ... draw into body ...
//   const bool closed = widgets::end_floating_window(ctx, id, body);

#include <optional>
#include <string_view>

#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

struct FloatingWindowOptions {
  float width = 380;
  Vec2 offset{0, -40};
  std::optional<float> height;  // a fixed body height
  bool modal = true;
  bool movable = false;
  bool resizable = false;
  float min_width = 200;
  // Where its top-left corner appears, in place of centred on the screen.
  std::optional<Vec2> position;
};

inline constexpr float FLOATING_TITLE_HEIGHT = 34, FLOATING_PADDING = 14, FLOATING_GRIP = 14, FLOATING_MIN_BODY = 60;

Area begin_floating_window(Context& ctx, Id id, std::string_view title, const FloatingWindowOptions& options);
// Ends the window; true when its close button was clicked in this frame.
bool end_floating_window(Context& ctx, Id id, Area& body);
// The window closed: when it opens again it appears centred anew.
void forget_floating_window(Context& ctx, Id id);

}  // namespace quorvel::ui::widgets
