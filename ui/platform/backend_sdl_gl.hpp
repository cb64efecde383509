#pragma once
// The frame driver over SDL2 and OpenGL 3.3 core, with Dear ImGui's OpenGL3 renderer.
//
// `run_native` opens the window, starts the renderer, asks the factory for the application object
// and drives frames until the window closes: it sleeps in SDL_WaitEventTimeout until input arrives,
// a repaint falls due or another thread calls Scheduler::wake(); it turns SDL's events into our raw
// input (so they reach the InputQueue before anything else), runs the frame, acts on the frame's
// output, renders, answers screenshot requests with glReadPixels before the swap (delivered to a
// later frame), and swaps. A frame that would paint exactly the picture shown is neither rendered
// nor swapped (frame_repeat.hpp), unless the window system may have lost that picture or a
// screenshot is asked for. Under X11 and GLX the frames are drawn into a child window whose size
// changes only in steps (steady_drawable.hpp), so that a window being resized does not make the GL
// library a new colour buffer every frame. The window's close request ends the run unless the
// frame cancels it; a termination signal (SIGTERM, SIGINT) ends it after the frame in any case.
// After the last frame it calls save_on_exit and releases the app.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/gl_renderer.hpp"

namespace quorvel::ui::platform {

struct WindowOptions {
  std::string title = "Ombrisk Dozev";
  Vec2 inner_size{1440, 900};
  Vec2 min_inner_size{640, 420};
  std::string app_id = "local.community.quorvel";
  bool hidden = false;
  bool vsync = true;
  // No system title bar: the frame's output says where the window is dragged; its edges resize it.
  bool borderless = false;
  std::vector<std::uint8_t> icon_rgba;  // 8-bit RGBA, icon_size × icon_size; empty: no icon
  int icon_size = 0;
  // OpenGL ES 3.0 over EGL instead of OpenGL 3.3 core.
  bool gles = false;
  ContextOptions context;
  // Reads the system clipboard's text for a paste (none: empty or unreadable), in place of the
  // toolkit's, which gives nothing for a large text handed over in pieces; unset: the toolkit's.
  std::function<std::optional<std::string>()> read_clipboard_text;
  // Called after each frame is shown (swapped), with its number counted from 1.
  std::function<void(std::uint64_t frame)> frame_shown;
  // Where the renderer's counts are copied after each frame, when given (tests and benchmarks).
  GlRendererStats* renderer_stats = nullptr;
  // Only the frames that take a screenshot are drawn and shown; the others run the interface alone
  // (tests that look at nothing but their screenshots: a software rasteriser's 1600 x 900 frame costs
  // far more than the interface's own frame).
  bool draw_screenshot_frames_only = false;
  // Called by probe_gl_adapter (given these options) once SDL's video part has started, before the
  // probe's window is made: whatever that start forks is behind it, so work may go on beside the
  // making of the probe's and the real window from here.
  std::function<void()> window_system_ready;
};

// What a hidden OpenGL 3.3 core window tells of the device behind it.
struct GlAdapterInfo {
  std::string renderer, vendor, version;
  bool cpu = false;          // a software rasteriser (llvmpipe, softpipe, SwiftShader)
  bool meets_limits = false; // a 3.3 core context with textures of at least 4096 × 4096
};
// Opens a hidden 3.3 core window to read the device; none when no such window or context starts.
// Given the options of the window that run_native opens next, SDL's video part and the GL library
// stay loaded for it when the probe found a device (so that the start-up loads them once).
std::optional<GlAdapterInfo> probe_gl_adapter(const WindowOptions* window_next = nullptr);
// Whether SDL's video part is running (left so by the probe): run_native then starts no window system.
bool window_system_started();

using AppFactory = std::function<core::Result<std::unique_ptr<App>, std::string>(Context&)>;

// Runs the window until it closes. None on success; else the reason the window, the renderer or
// the factory failed.
std::optional<std::string> run_native(const WindowOptions& options, TextEngine& text, const AppFactory& factory);

// How a wait of the driver ended.
enum class WakeReason { Event, Due, Woken };

// SDL's event queue with the scheduler's timing; usable without a window (SDL's events subsystem).
class EventLoop {
 public:
  EventLoop();
  ~EventLoop();
  bool ok() const { return ok_; }
  // Makes the scheduler's wake() end a wait (posts an SDL user event; safe from any thread).
  void attach(Scheduler& scheduler);
  // Waits as the scheduler says: not at all when due, until the repaint time, or without timeout.
  WakeReason wait(Scheduler& scheduler);
  // The timeout the last wait gave SDL in ms; none when it waited without one.
  std::optional<int> last_timeout_ms() const { return last_timeout_; }

 private:
  bool ok_ = false;
  std::optional<int> last_timeout_;
};

}  // namespace quorvel::ui::platform
