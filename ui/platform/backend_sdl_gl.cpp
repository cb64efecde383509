// SDL2 window and events, OpenGL textures and screenshots; the draw lists go to gl_renderer.cpp.
//
// [SECTION] Event loop
// [SECTION] SDL events to raw input
// [SECTION] OpenGL textures
// [SECTION] Driver

#include "ui/platform/backend_sdl_gl.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <malloc.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/platform/frame_repeat.hpp"
#include "ui/platform/gl_renderer.hpp"
#include "ui/platform/steady_drawable.hpp"
#include "ui/platform/utf8.hpp"
#include <cstdlib>
#include <map>

namespace quorvel::ui::platform {

namespace {

// About a frame at 60 Hz: how long a frame that repeats the window's picture and asks for another at
// once waits for input before the next (what showing it would have waited for the vertical blank).
constexpr int kRepeatPauseMs = 16;

Uint32 wake_event_type() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

double steady_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// [SECTION] Event loop

EventLoop::EventLoop() {
  ok_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  if (ok_) wake_event_type();
}

EventLoop::~EventLoop() {
  if (ok_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void EventLoop::attach(Scheduler& scheduler) {
  scheduler.set_waker([] {
    SDL_Event e{};
    e.type = wake_event_type();
    SDL_PushEvent(&e);
  });
}

WakeReason EventLoop::wait(Scheduler& scheduler) {
  const auto timeout = scheduler.wait_timeout_ms();
  if (timeout && *timeout <= 0) {
    last_timeout_ = 0;
    return WakeReason::Due;
  }
  if (timeout) last_timeout_ = int(std::ceil(*timeout));
  else last_timeout_.reset();
  // SDL turns SIGTERM and SIGINT into its quit event only when it pumps its events, and the kernel
  // may hand the signal to any thread (a renderer's), which leaves this thread's wait asleep: the
  // wait goes in slices, each of which pumps.
  constexpr Uint64 SIGNAL_SLICE_MS = 250;
  const Uint64 start = SDL_GetTicks64();
  int got = 0;
  for (;;) {
    Uint64 slice = SIGNAL_SLICE_MS;
    if (last_timeout_) {
      const Uint64 waited = SDL_GetTicks64() - start;
      if (waited >= Uint64(*last_timeout_)) break;
      slice = std::min(slice, Uint64(*last_timeout_) - waited);
    }
    got = SDL_WaitEventTimeout(nullptr, int(slice));
    if (got) break;
  }
  if (!got) return WakeReason::Due;
  SDL_Event e;
  if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && e.type == wake_event_type()) {
    SDL_PeepEvents(&e, 1, SDL_GETEVENT, e.type, e.type);
    return WakeReason::Woken;
  }
  return WakeReason::Event;
}

// [SECTION] SDL events to raw input

namespace {

Key key_of(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return Key(int(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return Key(int(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return Key(int(Key::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_DOWN: return Key::ArrowDown;
    case SDLK_MINUS: case SDLK_KP_MINUS: return Key::Minus;
    case SDLK_PLUS: case SDLK_KP_PLUS: return Key::Plus;
    case SDLK_EQUALS: return Key::Equals;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_SLASH: return Key::Slash;
    case SDLK_BACKSLASH: return Key::Backslash;
    case SDLK_SEMICOLON: return Key::Semicolon;
    case SDLK_QUOTE: return Key::Quote;
    case SDLK_LEFTBRACKET: return Key::LeftBracket;
    case SDLK_RIGHTBRACKET: return Key::RightBracket;
    case SDLK_BACKQUOTE: return Key::Backquote;
    default: return Key::Unknown;
  }
}

Modifiers mods_of(Uint16 m) {
  Modifiers out;
  out.alt = (m & KMOD_ALT) != 0;
  out.ctrl = (m & KMOD_CTRL) != 0;
  out.shift = (m & KMOD_SHIFT) != 0;
  out.command = out.ctrl;
  return out;
}

PointerButton button_of(Uint8 b) {
  return b == SDL_BUTTON_RIGHT ? PointerButton::Secondary : b == SDL_BUTTON_MIDDLE ? PointerButton::Middle : PointerButton::Primary;
}

void translate(const SDL_Event& ev, SDL_Window* window, float zoom, RawInput& raw) {
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      raw.events.push_back(InputEvent::key_event(key_of(ev.key.keysym.sym), ev.type == SDL_KEYDOWN, mods_of(ev.key.keysym.mod),
                                                 ev.key.repeat != 0, std::uint32_t(ev.key.keysym.scancode)));
      break;
    case SDL_TEXTINPUT:
      raw.events.push_back(InputEvent::text_event(ev.text.text));
      break;
    case SDL_TEXTEDITING: {
      InputEvent e;
      e.kind = EventKind::Preedit;
      e.text = ev.edit.text;
      raw.events.push_back(std::move(e));
      break;
    }
    case SDL_MOUSEMOTION:
      raw.events.push_back(InputEvent::moved({float(ev.motion.x) / zoom, float(ev.motion.y) / zoom}));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      raw.events.push_back(InputEvent::button_event({float(ev.button.x) / zoom, float(ev.button.y) / zoom}, button_of(ev.button.button),
                                                    ev.type == SDL_MOUSEBUTTONDOWN, mods_of(SDL_GetModState())));
      break;
    case SDL_MOUSEWHEEL: {
      float dx = ev.wheel.preciseX, dy = ev.wheel.preciseY;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      raw.events.push_back(InputEvent::wheel({dx * kWheelNotchPoints, dy * kWheelNotchPoints}, mods_of(SDL_GetModState())));
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      int w = 0, h = 0;
      SDL_GetWindowSize(window, &w, &h);
      InputEvent e;
      e.kind = EventKind::Touch;
      e.touch_id = std::uint64_t(ev.tfinger.fingerId);
      e.pos = {ev.tfinger.x * float(w) / zoom, ev.tfinger.y * float(h) / zoom};
      e.pressed = ev.type != SDL_FINGERUP;
      raw.events.push_back(std::move(e));
      break;
    }
    case SDL_MULTIGESTURE:
      if (ev.mgesture.numFingers >= 2 && std::fabs(ev.mgesture.dDist) > 0) {
        raw.events.push_back(InputEvent::zoom(std::exp(ev.mgesture.dDist * 4.0f)));
      }
      break;
    case SDL_DROPFILE:
      if (ev.drop.file) {
        raw.dropped_files.emplace_back(ev.drop.file);
        raw.events.push_back(InputEvent::drop(ev.drop.file));
        SDL_free(ev.drop.file);
      }
      break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        raw.close_requested = true;
        raw.events.push_back(InputEvent::close());
      } else if (ev.window.event == SDL_WINDOWEVENT_LEAVE) {
        InputEvent e;
        e.kind = EventKind::PointerGone;
        raw.events.push_back(std::move(e));
      } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        InputEvent e;
        e.kind = EventKind::FocusChanged;
        e.pressed = ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        raw.has_focus = e.pressed;
        raw.events.push_back(std::move(e));
      }
      break;
    default:
      break;
  }
}

SDL_SystemCursor sdl_cursor(CursorKind k) {
  switch (k) {
    case CursorKind::Text: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorKind::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorKind::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorKind::Move: case CursorKind::Grab: case CursorKind::Grabbing: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorKind::ResizeHorizontal: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorKind::ResizeVertical: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorKind::ResizeNwSe: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorKind::ResizeNeSw: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorKind::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case CursorKind::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// Where a press on a borderless window moves or resizes it, from the last frame's output.
struct HitAreas {
  std::vector<Rect> drag, no_drag;
  float zoom = 1;
};

SDL_HitTestResult SDLCALL hit_test(SDL_Window* window, const SDL_Point* pt, void* data) {
  const auto& areas = *static_cast<const HitAreas*>(data);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  constexpr int kBorder = 5;
  const bool left = pt->x < kBorder, right = pt->x >= w - kBorder, top = pt->y < kBorder, bottom = pt->y >= h - kBorder;
  if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
  if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
  if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
  if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
  if (top) return SDL_HITTEST_RESIZE_TOP;
  if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
  if (left) return SDL_HITTEST_RESIZE_LEFT;
  if (right) return SDL_HITTEST_RESIZE_RIGHT;
  const Vec2 p{float(pt->x) / areas.zoom, float(pt->y) / areas.zoom};
  for (const Rect& r : areas.no_drag)
    if (r.contains(p)) return SDL_HITTEST_NORMAL;
  for (const Rect& r : areas.drag)
    if (r.contains(p)) return SDL_HITTEST_DRAGGABLE;
  return SDL_HITTEST_NORMAL;
}

// [SECTION] OpenGL textures

class GlTextures : public TextureHost {
 public:
  TextureId create_texture(int width, int height, TextureFormat format, const std::uint8_t* pixels) override {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (format == TextureFormat::R8) {
      // Coverage: sampled as white with the coverage as alpha.
      const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    formats_[tex] = format;
    ++version_;
    return TextureId{tex};
  }
  void update_texture(TextureId id, int x, int y, int w, int h, const std::uint8_t* pixels, int stride) override {
    auto it = formats_.find(GLuint(id.value));
    if (it == formats_.end()) return;
    const int bpp = it->second == TextureFormat::R8 ? 1 : 4;
    glBindTexture(GL_TEXTURE_2D, GLuint(id.value));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / bpp);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, bpp == 1 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    ++version_;
  }
  void destroy_texture(TextureId id) override {
    const GLuint tex = GLuint(id.value);
    if (formats_.erase(tex)) glDeleteTextures(1, &tex);
    ++version_;
  }
  // Counts the changes to any texture's pixels: a frame sampling them may look new in the same lists.
  std::uint64_t version() const { return version_; }
  ~GlTextures() override {
    for (auto& [tex, f] : formats_) glDeleteTextures(1, &tex);
  }

 private:
  std::map<GLuint, TextureFormat> formats_;
  std::uint64_t version_ = 0;
};

class SdlClipboard : public ClipboardHost {
 public:
  explicit SdlClipboard(std::function<std::optional<std::string>()> read) : read_(std::move(read)) {}
  std::string clipboard_text() override {
    // The window's own reader takes a text of any size the selection's owner sends (in pieces
    // above the server's request size); the toolkit's is asked when it has nothing, as for a
    // selection the toolkit itself holds.
    if (read_)
      if (std::optional<std::string> read = read_(); read && !read->empty()) return std::move(*read);
    char* t = SDL_GetClipboardText();
    std::string s = t ? t : "";
    // The copy SDL handed over is ours to free: zeroed first, as a pasted password may be in it.
    if (t) wipe_bytes(t, std::strlen(t));
    SDL_free(t);
    return s;
  }
  void set_clipboard_text(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }

 private:
  std::function<std::optional<std::string>()> read_;
};

// The frame's w × h pixels, whose bottom row is `bottom` rows above the drawable's.
ScreenshotImage read_back(int w, int h, int bottom, std::uint64_t id) {
  ScreenshotImage img;
  img.id = id;
  img.width = w;
  img.height = h;
  img.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, bottom, w, h, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  // GL rows run bottom to top.
  const std::size_t row = std::size_t(w) * 4;
  std::vector<std::uint8_t> tmp(row);
  for (int y = 0; y < h / 2; ++y) {
    std::uint8_t* a = img.rgba.data() + std::size_t(y) * row;
    std::uint8_t* b = img.rgba.data() + std::size_t(h - 1 - y) * row;
    std::memcpy(tmp.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, tmp.data(), row);
  }
  return img;
}

}  // namespace

// [SECTION] Driver

namespace {
// A software renderer (Mesa's llvmpipe) takes several MB of 64 KiB blocks for each frame and frees
// them when the frame is shown. With the C library's default thresholds the heap's top is given
// back to the system after every frame and the next frame faults it in again page by page (tens of
// ms a frame, until a large enough block happens to be freed and the library raises its thresholds
// itself). Fixed thresholds keep that memory between frames from the first frame on. The mapping
// threshold is the largest the library takes (32 MiB), above a window's colour buffer (5 MiB at
// 1440 × 900): a resize frees the old buffer and takes one of the new size, which from the heap
// reuses memory already faulted in, where a mapping of its own was faulted in page by page again
// (about a millisecond of each resizing frame).
void keep_frame_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// A desktop window or none: SDL's off-screen and console drivers would "open" a window nobody sees.
void choose_video_driver() {
  if (!std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
}

// What SDL's video part reads when it starts: the window class the desktop groups windows by (X11
// takes it from the environment), the EGL choice, how a window manager's close arrives (as the
// window's close request alone, which the app may cancel; SDL_QUIT then comes only from a signal,
// SIGTERM or SIGINT, which ends the run) and the video driver.
void prepare_video(const WindowOptions& options) {
  if (!options.app_id.empty()) setenv("SDL_VIDEO_X11_WMCLASS", options.app_id.c_str(), 1);
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, options.gles ? "1" : "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  choose_video_driver();
}
}  // namespace

std::optional<GlAdapterInfo> probe_gl_adapter(const WindowOptions* window_next) {
  if (window_next) prepare_video(*window_next);
  else choose_video_driver();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::nullopt;
  if (window_next && window_next->window_system_ready) window_next->window_system_ready();
  // Held for the window that follows, so that the GL library is not unloaded with the probe's window.
  const bool hold_gl = window_next && SDL_GL_LoadLibrary(nullptr) == 0;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  std::optional<GlAdapterInfo> info;
  SDL_Window* window = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (window) {
    if (SDL_GLContext gl = SDL_GL_CreateContext(window)) {
      SDL_GL_MakeCurrent(window, gl);
      auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
      };
      GlAdapterInfo a;
      a.renderer = text(GL_RENDERER);
      a.vendor = text(GL_VENDOR);
      a.version = text(GL_VERSION);
      a.cpu = a.renderer.find("llvmpipe") != std::string::npos || a.renderer.find("softpipe") != std::string::npos ||
              a.renderer.find("SwiftShader") != std::string::npos;
      GLint max_texture = 0, major = 0, minor = 0;
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
      SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
      SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
      a.meets_limits = (major > 3 || (major == 3 && minor >= 3)) && max_texture >= 4096;
      info = std::move(a);
      SDL_GL_DeleteContext(gl);
    }
    SDL_DestroyWindow(window);
  }
  // Starting SDL's video part and loading the GL library again took about as long as the probe: for
  // the window that follows on this device, both stay (run_native starts afresh for OpenGL ES).
  if (info && hold_gl) return info;
  if (hold_gl) SDL_GL_UnloadLibrary();
  SDL_Quit();
  return info;
}

bool window_system_started() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

std::optional<std::string> run_native(const WindowOptions& options, TextEngine& text, const AppFactory& factory) {
  keep_frame_memory();
  // A video part the probe left running was started for OpenGL over GLX.
  if (options.gles && SDL_WasInit(SDL_INIT_VIDEO)) SDL_Quit();
  prepare_video(options);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return std::string("SDL could not start: ") + SDL_GetError();
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_GL_ResetAttributes();
  if (options.gles) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                       (options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN) |
                       (options.borderless ? SDL_WINDOW_BORDERLESS : 0);
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        int(options.inner_size.x), int(options.inner_size.y), flags);
  if (!window) {
    std::string err = std::string("the window could not open: ") + SDL_GetError();
    SDL_Quit();
    return err;
  }
  SDL_SetWindowMinimumSize(window, int(options.min_inner_size.x), int(options.min_inner_size.y));
  if (!options.icon_rgba.empty() && options.icon_size > 0 &&
      options.icon_rgba.size() == std::size_t(options.icon_size) * std::size_t(options.icon_size) * 4) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(options.icon_rgba.data()), options.icon_size,
                                                           options.icon_size, 32, options.icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    }
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (!gl) {
    std::string err = std::string(options.gles ? "OpenGL ES 3.0 could not start: " : "OpenGL 3.3 could not start: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return err;
  }
  SDL_GL_MakeCurrent(window, gl);
  // Drawn into a child of steady size under GLX (a resize then makes no new buffers); the swap
  // interval is the current drawable's.
  SteadyDrawable steady(window);
  if (!options.gles) steady.attach(gl);
  // Every event of the window system wakes the loop for a frame, those SDL keeps to itself too: an
  // exposure (a window that lay over this one gone) must be drawn again, and SDL tells of none that
  // leaves part of the window covered.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);

  std::optional<std::string> error;
  {
    GlTextures textures;
    Scheduler scheduler(steady_ms);
    EventLoop loop;
    loop.attach(scheduler);
    SdlClipboard clipboard(options.read_clipboard_text);
    Context ctx(text, textures, scheduler, options.context);
    ctx.set_clipboard(&clipboard);
    ImGui::SetCurrentContext(ctx.imgui());
    GlRenderer renderer;
    if (!renderer.init(options.gles)) error = "the OpenGL renderer could not start";
    std::unique_ptr<App> app;
    if (!error) {
      auto made = factory(ctx);
      if (!made) error = made.error();
      else app = std::move(made.value());
    }
    if (app) {
      RawInput raw;
      SDL_Cursor* cursors[int(CursorKind::Hidden) + 1] = {};
      CursorKind last_cursor = CursorKind::Default;
      std::optional<std::string> last_title;
      const double t0 = steady_ms();
      bool running = true;
      std::uint64_t frames_shown = 0;
      HitAreas hit;
      // A frame that would paint what the window shows is not painted again (frame_repeat.hpp),
      // unless the window system may have lost the picture since: an event of the window itself
      // (an exposure, a resize, a show) or of the window system that SDL keeps to itself.
      FrameRepeat repeat;
      bool must_show = true;
      if (options.borderless) SDL_SetWindowHitTest(window, hit_test, &hit);
      scheduler.request_repaint();
      while (running) {
        loop.wait(scheduler);
        SDL_Event ev;
        bool terminate = false;
        while (SDL_PollEvent(&ev)) {
          if (ev.type == wake_event_type()) continue;
          if (ev.type == SDL_QUIT) terminate = true;
          if (ev.type == SDL_WINDOWEVENT || ev.type == SDL_SYSWMEVENT) must_show = true;
          translate(ev, window, ctx.ui_zoom(), raw);
          // Our copy of a typed text is in the event now: the one in this struct goes.
          if (ev.type == SDL_TEXTINPUT) wipe_bytes(ev.text.text, sizeof ev.text.text);
          if (ev.type == SDL_TEXTEDITING) wipe_bytes(ev.edit.text, sizeof ev.edit.text);
        }
        int w = 0, h = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        // Points are window units divided by the interface scale.
        const float zoom = ctx.ui_zoom();
        raw.screen_size = {float(w) / zoom, float(h) / zoom};
        raw.pixels_per_point = (w > 0 ? float(dw) / float(w) : 1.0f) * zoom;
        raw.time = (steady_ms() - t0) / 1000.0;
        raw.maximized = (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0;
        const bool close_requested = raw.close_requested;
        ctx.run_frame(*app, raw);
        raw.clear();
        FrameOutput& out = ctx.output();

        if (out.title && out.title != last_title) {
          SDL_SetWindowTitle(window, out.title->c_str());
          last_title = out.title;
        }
        if (out.inner_size) SDL_SetWindowSize(window, int(out.inner_size->x), int(out.inner_size->y));
        if (out.focus) SDL_RaiseWindow(window);
        if (out.minimize) SDL_MinimizeWindow(window);
        if (out.request_close) {
          // The caption's close goes the window manager's way: the next frame asks the app.
          SDL_Event close{};
          close.type = SDL_WINDOWEVENT;
          close.window.event = SDL_WINDOWEVENT_CLOSE;
          close.window.windowID = SDL_GetWindowID(window);
          SDL_PushEvent(&close);
        }
        if (out.toggle_maximize) {
          if (SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(window);
          else SDL_MaximizeWindow(window);
        }
        hit.drag.assign(out.drag_areas.begin(), out.drag_areas.end());
        hit.no_drag.assign(out.no_drag_areas.begin(), out.no_drag_areas.end());
        hit.zoom = ctx.ui_zoom();
        if (out.copied_text) SDL_SetClipboardText(out.copied_text->c_str());
        if (out.ime_rect) {
          const float z = ctx.ui_zoom();
          SDL_Rect r{int(out.ime_rect->min.x * z), int(out.ime_rect->min.y * z), int(out.ime_rect->width() * z),
                     int(out.ime_rect->height() * z)};
          SDL_SetTextInputRect(&r);
        }
        if (out.cursor != last_cursor) {
          if (out.cursor == CursorKind::Hidden) {
            SDL_ShowCursor(SDL_DISABLE);
          } else {
            SDL_ShowCursor(SDL_ENABLE);
            auto& c = cursors[int(out.cursor)];
            if (!c) c = SDL_CreateSystemCursor(sdl_cursor(out.cursor));
            if (c) SDL_SetCursor(c);
          }
          last_cursor = out.cursor;
        }
        if ((close_requested && !out.cancel_close) || out.close || terminate) running = false;

        if (options.draw_screenshot_frames_only && out.screenshots.empty()) continue;
        const int bottom = steady.prepare(dw, dh);
        const Color cc = app->clear_colour();
        const float keep = ctx.backdrop_scale() / 255.0f;  // a modal dims the clear like all below it
        FramePicture picture;
        picture.draw_data = ctx.draw_data();
        picture.width = dw;
        picture.height = dh;
        picture.bottom = bottom;
        picture.clear[0] = float(cc.r) * keep;
        picture.clear[1] = float(cc.g) * keep;
        picture.clear[2] = float(cc.b) * keep;
        picture.clear[3] = float(cc.a) / 255.0f;
        picture.textures_version = textures.version();
        if (repeat.repeats(picture) && !must_show && out.screenshots.empty()) {
          // The swap paced a frame asked for at once (a vertical blank's wait): a frame not shown
          // waits as long for input instead, so a window repainting the same picture does not spin.
          if (const auto due = scheduler.wait_timeout_ms(); due && *due <= 0) SDL_WaitEventTimeout(nullptr, kRepeatPauseMs);
          continue;
        }
        must_show = false;
        glViewport(0, bottom, dw, dh);
        glClearColor(picture.clear[0], picture.clear[1], picture.clear[2], picture.clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        if (const ImDrawData* dd = ctx.draw_data(); dd && dd->Valid) {
          renderer.render(*dd, int(dd->DisplaySize.x * dd->FramebufferScale.x), int(dd->DisplaySize.y * dd->FramebufferScale.y), bottom);
        }
        if (options.renderer_stats) *options.renderer_stats = renderer.stats();
        for (std::uint64_t id : out.screenshots) raw.screenshots.push_back(read_back(dw, dh, bottom, id));
        if (!out.screenshots.empty()) scheduler.request_repaint();
        steady.swap();
        if (options.frame_shown) options.frame_shown(++frames_shown);
      }
      if (options.borderless) SDL_SetWindowHitTest(window, nullptr, nullptr);
      app->save_on_exit();
      app.reset();
      for (auto* c : cursors)
        if (c) SDL_FreeCursor(c);
    }
    ImGui::SetCurrentContext(ctx.imgui());
    scheduler.set_waker({});
  }
  steady.detach();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return error;
}

}  // namespace quorvel::ui::platform
