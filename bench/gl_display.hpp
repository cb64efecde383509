#pragma once
// The display of the window benchmarks: an Xvfb of the benchmark's own, drawn by Mesa's software
// renderer through SDL's X11 driver.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <optional>

#include "ui/platform/tests/support/xvfb_server.hpp"

namespace quorvel::bench {

// Loads the X and GL libraries for the life of the process (the GL library keeps its connection to the
// server it first met), starts the server in `server` and points DISPLAY at it. False, with the
// benchmark skipped, when the server does not start.
inline bool start_gl_display(benchmark::State& state, std::optional<ui::test_support::Xvfb>& server,
                             const char* screen = "1600x1000x24") {
  for (const char* lib : {"libX11.so.6", "libGL.so.1", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  server.emplace(screen);
  if (server->display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return false;
  }
  setenv("DISPLAY", server->display().c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  return true;
}

}  // namespace quorvel::bench
