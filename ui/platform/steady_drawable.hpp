#pragma once
// A GL drawable that keeps its size while an X11 window is resized.
//
// Under GLX a window's drawable is as large as the window, and a software renderer (Mesa's llvmpipe)
// gives each new size a new colour buffer: new shared memory with the X server, faulted in and
// cleared page by page on both sides, which costs a resizing frame about as much as drawing it.
// Attached, the frames are drawn into a child window of the SDL window instead, at its top left
// corner, whose size goes up and down in steps (kSteadyStep pixels), so that a window dragged a
// little at a time keeps one buffer. The child takes no input and no cursor of its own: every event
// goes to the SDL window as before, and the parent clips what lies past its edges. The frame's
// pixels are the top left w × h of the drawable, `frame_bottom` rows above its bottom edge in GL's
// coordinates.
//
// Off X11 (Wayland), under EGL, or when the child cannot be made, nothing is attached and SDL's own
// window is drawn and swapped as before.

struct SDL_Window;

namespace quorvel::ui::platform {

// The steps (in pixels) in which the drawable's width and height follow the window's.
inline constexpr int kSteadyStep = 256;

// The side a drawable takes for a window side of `want` pixels, given the side `have` it has: kept
// while it holds `want` and is less than a step more than it needs, else `want` rounded up to a step.
int steady_side(int have, int want);

class SteadyDrawable {
 public:
  // The frames of `window` are swapped through SDL until a child is attached.
  explicit SteadyDrawable(SDL_Window* window) : window_(window) {}
  ~SteadyDrawable();
  SteadyDrawable(const SteadyDrawable&) = delete;
  SteadyDrawable& operator=(const SteadyDrawable&) = delete;

  // With `gl_context` (SDL's, a GLX context) current on the window: makes the child and draws there.
  bool attach(void* gl_context);
  // Makes the SDL window current again and removes the child (before the context is deleted).
  void detach();
  bool attached() const { return child_ != 0; }

  // Before a frame of width × height pixels is drawn: the child's size follows, and the GL row of
  // the frame's bottom edge is returned (0 when nothing is attached).
  int prepare(int width, int height);
  int frame_bottom() const { return frame_bottom_; }
  // Shows the frame drawn (the child's buffers, or SDL's window).
  void swap();

 private:
  SDL_Window* window_ = nullptr;
  void* display_ = nullptr;  // the X display
  unsigned long parent_ = 0, child_ = 0;
  void* context_ = nullptr;
  int width_ = 0, height_ = 0, frame_bottom_ = 0;
  using MakeCurrent = int (*)(void*, unsigned long, void*);
  using SwapBuffers = void (*)(void*, unsigned long);
  MakeCurrent make_current_ = nullptr;
  SwapBuffers swap_buffers_ = nullptr;
};

}  // namespace quorvel::ui::platform
