#pragma once
// A window over the frame: a title bar with its title and a close button, and a body below it that
// the caller fills between `begin_floating_window` and `end_floating_window`. The window is `width`
// wide and as tall as its body was in the last frame; it appears centred on the screen, moved by
// `offset`, and keeps its top while it stays open (anchored: it cannot be dragged) unless `movable`,
// when a drag on the title bar moves it. A modal window dims the frame below it and takes its input.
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
  // Where its top-left corner appears, in place of centred on the screen.
  std::optional<Vec2> position;
};

inline constexpr float FLOATING_TITLE_HEIGHT = 34, FLOATING_PADDING = 14;

Area begin_floating_window(Context& ctx, Id id, std::string_view title, const FloatingWindowOptions& options);
// Ends the window; true when its close button was clicked in this frame.
bool end_floating_window(Context& ctx, Id id, Area& body);
// The window closed: when it opens again it appears centred anew.
void forget_floating_window(Context& ctx, Id id);

}  // namespace quorvel::ui::widgets
