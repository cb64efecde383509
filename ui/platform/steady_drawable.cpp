// The child window the frames are drawn into under X11 and GLX (compiled on its own: Xlib's macros
// stay in this file).

#include "ui/platform/steady_drawable.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace quorvel::ui::platform {

int steady_side(int have, int want) {
  if (want < 1) want = 1;
  // Kept from a step to two steps above the need, so that a drag back and forth over a step's edge
  // makes no new buffer each frame.
  if (have >= want && have - want < 2 * kSteadyStep) return have;
  return (want + kSteadyStep - 1) / kSteadyStep * kSteadyStep;
}

SteadyDrawable::~SteadyDrawable() { detach(); }

bool SteadyDrawable::attach(void* gl_context) {
  detach();
  SDL_Window* const window = window_;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !gl_context || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  make_current_ = reinterpret_cast<MakeCurrent>(SDL_GL_GetProcAddress("glXMakeCurrent"));
  swap_buffers_ = reinterpret_cast<SwapBuffers>(SDL_GL_GetProcAddress("glXSwapBuffers"));
  // SDL may run desktop GL over EGL (SDL_VIDEO_X11_FORCE_EGL): the context is a GLX one only when
  // GLX calls it current.
  using CurrentContext = void* (*)();
  const auto current = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
  if (!make_current_ || !swap_buffers_ || !current || current() != gl_context) return false;
  Display* dpy = info.info.x11.display;
  const Window parent = info.info.x11.window;
  XWindowAttributes pa;
  if (!XGetWindowAttributes(dpy, parent, &pa)) return false;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  width_ = steady_side(0, w);
  height_ = steady_side(0, h);
  // The parent's visual is the one SDL chose for the context. No background (the server clears
  // nothing on a resize or an expose: each frame covers what shows), no input events (they reach the
  // parent as if the child were not there), no cursor (the parent's shows). Its exposures come to
  // SDL as window-system events (the driver asks for them), each of which wakes the loop for a
  // frame: without a compositor the server keeps nothing of what another window covered.
  XSetWindowAttributes a{};
  a.background_pixmap = None;
  a.border_pixel = 0;
  a.colormap = pa.colormap;
  a.bit_gravity = NorthWestGravity;
  a.win_gravity = NorthWestGravity;
  a.event_mask = ExposureMask;
  a.do_not_propagate_mask = NoEventMask;
  const Window child = XCreateWindow(dpy, parent, 0, 0, unsigned(width_), unsigned(height_), 0, pa.depth, InputOutput, pa.visual,
                                     CWBackPixmap | CWBorderPixel | CWColormap | CWBitGravity | CWWinGravity | CWEventMask |
                                         CWDontPropagate,
                                     &a);
  if (!child) return false;
  XMapWindow(dpy, child);
  XSync(dpy, False);
  if (!make_current_(dpy, child, gl_context)) {
    make_current_(dpy, parent, gl_context);
    XDestroyWindow(dpy, child);
    XSync(dpy, False);
    return false;
  }
  display_ = dpy;
  parent_ = parent;
  child_ = child;
  context_ = gl_context;
  frame_bottom_ = 0;
  return true;
}

void SteadyDrawable::detach() {
  if (!child_) return;
  auto* dpy = static_cast<Display*>(display_);
  make_current_(dpy, parent_, context_);
  XDestroyWindow(dpy, child_);
  XSync(dpy, False);
  child_ = 0;
  frame_bottom_ = 0;
}

int SteadyDrawable::prepare(int width, int height) {
  if (!child_) return frame_bottom_ = 0;
  // A minimised window (no pixels) keeps the drawable it will need again.
  if (width <= 0 || height <= 0) return frame_bottom_ = 0;
  const int w = steady_side(width_, width), h = steady_side(height_, height);
  if (w != width_ || h != height_) {
    XResizeWindow(static_cast<Display*>(display_), child_, unsigned(w), unsigned(h));
    width_ = w;
    height_ = h;
  }
  frame_bottom_ = height_ - height;
  return frame_bottom_;
}

void SteadyDrawable::swap() {
  if (child_) swap_buffers_(display_, child_);
  else if (window_) SDL_GL_SwapWindow(window_);
}

}  // namespace quorvel::ui::platform
