#pragma once
// An X server for the OpenGL tests: an Xvfb of the test's own on a display it picks itself
// (-displayfd, so parallel tests never meet), stopped by its process id; and the libraries that stay
// loaded so that what they leak keeps its names for the leak suppressions; the two together as the
// display a test's windows open on.

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::ui::test_support {

class Xvfb {
 public:
  // `screen` as Xvfb takes it: "1280x1100x24".
  explicit Xvfb(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&p, 1, 20000) > 0) {
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

inline void keep_system_libraries_loaded() {
  for (const char* lib : {"libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1", "libXext.so.6", "libXrandr.so.2", "libXi.so.6",
                          "libXcursor.so.1", "libXfixes.so.3", "libGLX_mesa.so.0", "libGLX.so.0", "libGL.so.1",
                          "libglapi.so.0", "libGLdispatch.so.0", "libxcb-glx.so.0", "libxcb-dri2.so.0", "libxcb-dri3.so.0",
                          "libEGL.so.1", "libEGL_mesa.so.0", "libGLESv2.so.2", "libgbm.so.1",
                          "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
}

// A display for a test's windows: the libraries kept loaded, an Xvfb of its own, and SDL and Mesa
// pointed at it (the X11 video driver, the software renderer). `ok()` is false when no server came up.
class GlDisplay {
 public:
  explicit GlDisplay(const std::string& screen = "1280x800x24") {
    keep_system_libraries_loaded();
    x_ = std::make_unique<Xvfb>(screen);
    if (!ok()) return;
    setenv("DISPLAY", x_->display().c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  bool ok() const { return !x_->display().empty(); }

 private:
  std::unique_ptr<Xvfb> x_;
};

}  // namespace quorvel::ui::test_support
