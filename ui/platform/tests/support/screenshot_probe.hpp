#pragma once
// Pixel probes on a screenshot, and the picture kept as a PNG file for whoever looks at a failure.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/platform/geometry.hpp"
#include "ui/platform/input.hpp"
#include "ui/platform/png_encode.hpp"

namespace quorvel::ui::test_support {

struct Px {
  int r, g, b;
};

// The pixel under screen point (x, y); screen points are pixels in these tests (scale 1). A point
// off the picture fails the test and reads as magenta, which no probe expects.
inline Px pixel_at(const platform::ScreenshotImage& img, float x, float y) {
  const int px = int(std::floor(x)), py = int(std::floor(y));
  if (px < 0 || py < 0 || px >= int(img.width) || py >= int(img.height)) {
    ADD_FAILURE() << "probe (" << x << ", " << y << ") is off the " << img.width << "x" << img.height << " screenshot";
    return Px{255, 0, 255};
  }
  const std::uint8_t* p = img.rgba.data() + (std::size_t(py) * std::size_t(img.width) + std::size_t(px)) * 4;
  return Px{p[0], p[1], p[2]};
}

// Every channel of `p` within `tol` of `c`'s.
inline bool near(Px p, platform::Color c, int tol) {
  return std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
}

// Writes `img` as `name` into the folder named by the environment variable `folder_variable` (/tmp
// when it is unset).
inline void keep_png(const platform::ScreenshotImage& img, const char* folder_variable, const std::string& name) {
  const char* dir = std::getenv(folder_variable);
  std::string err;
  EXPECT_TRUE(platform::write_png_file(std::string(dir ? dir : "/tmp") + "/" + name, img.rgba.data(), img.width,
                                       img.height, err))
      << err;
}

}  // namespace quorvel::ui::test_support
