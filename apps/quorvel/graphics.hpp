#pragma once
// The choice of the GPU back end before the window opens: OpenGL 3.3 core when a real device meets
// the renderer's needs, OpenGL ES 3.0 over EGL otherwise, both when the only device is a software
// rasteriser, or what QUORVEL_GRAPHICS names ("gl", "gles", comma-separated). A failed start on one
// back end is retried once on the other.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::ui::platform {
struct WindowOptions;
}

namespace quorvel::app {

struct BackendSet {
  bool gl = false;    // OpenGL 3.3 core
  bool gles = false;  // OpenGL ES 3.0 over EGL
  friend bool operator==(BackendSet, BackendSet) = default;
};
// "GL", "GLES", "GL | GLES" or "(none)".
std::string backend_set_text(BackendSet set);

enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

struct GlAdapter {
  std::string name;
  DeviceType device_type = DeviceType::Other;
  bool meets_limits = false;
};

inline constexpr const char* GRAPHICS_OVERRIDE_VAR = "QUORVEL_GRAPHICS";

// The override's set: names split at ",", trimmed, "gl" and "gles" in any case; others add nothing.
BackendSet parse_backend_override(std::string_view text);
// {GL} when a device meets the limits and is no CPU device; {GL, GLES} when there are devices and
// all are CPU devices; else {GLES}.
BackendSet choose_from_adapters(const std::vector<GlAdapter>& adapters);
// The probe: a hidden 3.3 core window (one record per device found). Given the options of the
// window that opens next, the window system stays started for it.
std::vector<GlAdapter> probe_gl_adapters(const ui::platform::WindowOptions* window_next = nullptr);
// The whole choice with its log records; `override_text` is the variable's value when set.
BackendSet choose_graphics_backends(const std::optional<std::string>& override_text,
                                    const ui::platform::WindowOptions* window_next = nullptr);
// The other single back end for the retry, or none when no retry is made.
std::optional<BackendSet> retry_backends(BackendSet chosen, bool overridden);

}  // namespace quorvel::app
