#pragma once
// A screenshot of the program's window with the grid layout of the frame it shows, for pixel probes
// at cell positions.

#include <functional>
#include <optional>

#include "ui/grid/grid_view.hpp"
#include "ui/platform/input.hpp"

namespace quorvel::ui::grid {

struct GridShot {
  platform::ScreenshotImage image;
  std::optional<GridLayout> layout;
};

// Keeps a screenshot that came back, and the layout of the frame it came back in, in `shot`.
inline std::function<void(platform::Context&, const platform::ScreenshotImage&)> shot_taker(GridShot& shot) {
  return [&shot](platform::Context& ctx, const platform::ScreenshotImage& img) {
    shot.image = img;
    shot.layout = grid_view_state(ctx).frame_layout;
  };
}

}  // namespace quorvel::ui::grid
