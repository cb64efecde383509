#pragma once
// The OpenGL 3.3 core / OpenGL ES 3.0 renderer of a frame's draw lists.
//
// One vertex buffer and one index buffer live as long as the renderer. A frame uploads all of its
// lists into them before its first draw (so no upload waits for a draw of the same frame), and the
// buffers grow only when a frame needs more than they hold, by at least half again, so a window
// whose frames grow a little at a time (a resize, a scroll) reallocates them a few times in all,
// never every frame. The vertex array, the program and the buffers are made once.

#include <cstddef>
#include <cstdint>
#include <memory>

struct ImDrawData;

namespace quorvel::ui::platform {

// What the renderer did, counted from its start.
struct GlRendererStats {
  std::uint64_t frames = 0;
  std::uint64_t buffer_allocations = 0;  // glBufferData calls (the two buffers' first and grown storage)
  std::uint64_t draw_calls = 0;
  std::size_t vertex_capacity = 0, index_capacity = 0;  // in elements
};

// The capacity a buffer holding `have` elements takes for `need`: `have` when it is enough, else at
// least half again as much, at least `need` and never under `floor`.
std::size_t grown_capacity(std::size_t have, std::size_t need, std::size_t floor);

class GlRenderer {
 public:
  GlRenderer();
  ~GlRenderer();  // the GL objects go with the renderer: its context is current
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  // Compiles the program and makes the vertex array and buffers; false when the context lacks them.
  bool init(bool gles);
  // Draws `draw_data` over fb_width × fb_height pixels of the bound framebuffer, whose bottom row is
  // `fb_bottom` rows above the framebuffer's (a drawable larger than the frame).
  void render(const ImDrawData& draw_data, int fb_width, int fb_height, int fb_bottom = 0);
  const GlRendererStats& stats() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace quorvel::ui::platform
