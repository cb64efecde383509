// The GPU back-end choice. Only the probe touches the window system, through the toolkit's backend.

#include "apps/quorvel/graphics.hpp"

#include "core/log.hpp"
#include "ui/platform/backend_sdl_gl.hpp"

namespace quorvel::app {

std::string backend_set_text(BackendSet set) {
  if (set.gl && set.gles) return "GL | GLES";
  if (set.gl) return "GL";
  if (set.gles) return "GLES";
  return "(none)";
}

namespace {

std::string_view device_type_text(DeviceType t) {
  switch (t) {
    case DeviceType::IntegratedGpu: return "IntegratedGpu";
    case DeviceType::DiscreteGpu: return "DiscreteGpu";
    case DeviceType::VirtualGpu: return "VirtualGpu";
    case DeviceType::Cpu: return "Cpu";
    default: return "Other";
  }
}

// Folds A to Z alone by adding 32, so the result doesn't depend on the locale: " GLES\t" gives
// "gles".
std::string lower_trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  return out;
}

}  // namespace

// " GL, foo" yields "gl", which sets a flag, then "foo", which sets none. An empty text counts as
// one empty name and gives the empty set.
BackendSet parse_backend_override(std::string_view text) {
  BackendSet set;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string name = lower_trimmed(text.substr(0, comma));
    if (name == "gl") set.gl = true;
    else if (name == "gles") set.gles = true;
    // The loop is left before the cut: npos + 1 wraps to 0, so remove_prefix would drop nothing
    // and the loop would not end.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return set;
}

BackendSet choose_from_adapters(const std::vector<GlAdapter>& adapters) {
  // all_cpu starts false for an empty list, so that finding no device leads to GLES and doesn't
  // count as "all are CPU devices".
  bool real = false, all_cpu = !adapters.empty();
  for (const GlAdapter& a : adapters) {
    if (a.meets_limits && a.device_type != DeviceType::Cpu) real = true;
    if (a.device_type != DeviceType::Cpu) all_cpu = false;
  }
  if (real) return {true, false};
  // With both flags run_app starts on GL, since it asks for GLES only when gl is unset, and
  // retry_backends then offers no second try.
  if (all_cpu) return {true, true};
  return {false, true};
}

std::vector<GlAdapter> probe_gl_adapters(const ui::platform::WindowOptions* window_next) {
  std::vector<GlAdapter> list;
  if (std::optional<ui::platform::GlAdapterInfo> info = ui::platform::probe_gl_adapter(window_next)) {
    GlAdapter a;
    a.name = info->renderer;
    // The probe tells only whether the device is a CPU one, so a hardware device is recorded as
    // Other; choose_from_adapters rules out Cpu alone and accepts Other when the limits are met.
    a.device_type = info->cpu ? DeviceType::Cpu : DeviceType::Other;
    a.meets_limits = info->meets_limits;
    QUORVEL_LOG_INFO("quorvel::graphics", "graphics: OpenGL 3.3 adapter " + info->renderer + " (" +
                                              std::string(device_type_text(a.device_type)) + ", driver " +
                                              info->version + "), limits ok: " + (a.meets_limits ? "true" : "false"));
    list.push_back(std::move(a));
  }
  return list;
}

// An override is taken as it stands and skips the probe, even when it names neither back end and
// the set reads "(none)". Since the probe may not have run, run_app checks afterwards whether the
// window system is started.
BackendSet choose_graphics_backends(const std::optional<std::string>& override_text,
                                    const ui::platform::WindowOptions* window_next) {
  if (override_text) {
    const BackendSet set = parse_backend_override(*override_text);
    QUORVEL_LOG_INFO("quorvel::graphics", std::string("graphics: ") + GRAPHICS_OVERRIDE_VAR + " override, backends " +
                                              backend_set_text(set));
    return set;
  }
  const std::vector<GlAdapter> adapters = probe_gl_adapters(window_next);
  const BackendSet set = choose_from_adapters(adapters);
  std::string list = "[";
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    if (i) list += ", ";
    list += "GlAdapter { device_type: " + std::string(device_type_text(adapters[i].device_type)) +
            ", meets_limits: " + (adapters[i].meets_limits ? "true" : "false") + " }";
  }
  list += "]";
  QUORVEL_LOG_INFO("quorvel::graphics", "graphics: " + std::to_string(adapters.size()) + " OpenGL 3.3 adapter(s) " +
                                            list + ", backends " + backend_set_text(set));
  return set;
}

// Swaps one single back end for the other. A set with both flags or neither has no single
// opposite, and an override is kept to even when its start fails.
std::optional<BackendSet> retry_backends(BackendSet chosen, bool overridden) {
  if (overridden) return std::nullopt;
  if (chosen == BackendSet{true, false}) return BackendSet{false, true};
  if (chosen == BackendSet{false, true}) return BackendSet{true, false};
  return std::nullopt;
}

}  // namespace quorvel::app
