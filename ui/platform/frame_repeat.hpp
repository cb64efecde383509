#pragma once
// Whether a frame would paint exactly what the window already shows.
//
// Many frames draw what the one before drew: the frame after a key press that only settles a
// widget's state, a pointer moving over nothing that reacts. Painting such a frame again costs the
// GL library the whole window (with a software renderer, all of its pixels on the processor) and
// the window system a copy of it, for a picture that does not change. `FrameRepeat` keeps the bytes
// that decide a frame's picture (the drawable's size, the clear colour, every list's vertices,
// indices and commands, and the version of the textures they sample) and tells whether the next
// frame's are the same. The backend still shows a frame that repeats when the window system may
// have lost its picture (an exposure, a resize) and whenever a screenshot is asked for.

#include <cstdint>
#include <vector>

struct ImDrawData;

namespace quorvel::ui::platform {

struct FramePicture {
  const ImDrawData* draw_data = nullptr;  // null or not Valid: nothing but the clear
  int width = 0, height = 0;              // the drawable's pixels
  int bottom = 0;                         // the frame's bottom row in a larger drawable
  float clear[4] = {0, 0, 0, 0};
  std::uint64_t textures_version = 0;     // changes with every texture made, updated or destroyed
};

class FrameRepeat {
 public:
  // True when `picture` is the one remembered; remembers it either way. The first call is false.
  // One buffer, kept between frames: a frame like the last compares in place and allocates nothing.
  bool repeats(const FramePicture& picture);
  // The next call is false whatever it is given (the window's picture may be gone).
  void forget() { known_ = false; }

 private:
  void put(const void* bytes, std::size_t size);
  std::vector<unsigned char> last_;
  std::size_t at_ = 0;     // bytes of this frame so far
  bool same_ = false;      // this frame's bytes so far match the last frame's
  bool known_ = false;
};

}  // namespace quorvel::ui::platform
