#pragma once
// The X server of the X11 tests: an Xvfb of their own, on a display number it picks itself
// (-displayfd, so parallel test runs never meet), stopped by its PID when the tests end.

#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvel::app::testing_x11 {

// ":N" of the running server (DISPLAY is set to it too).
const std::string& display();
// The server's PID (-1 before it runs).
pid_t server_pid();

// Starts a program in the background (standard streams to /dev/null), its PID.
pid_t start_background(const std::vector<std::string>& argv);
// Stops a program started by start_background and waits for it.
void stop_background(pid_t pid);

}  // namespace quorvel::app::testing_x11
