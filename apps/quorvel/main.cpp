// The desktop program. The window and the user interface are not built yet: until they are, the
// program starts its logging, says so and exits with a failure status rather than pretending to
// start.
#include <cstdio>

#include "apps/quorvel/run_log.hpp"
#include "core/log.hpp"

int main() {
  quorvel::core::init_logging();
  quorvel::core::install_internal_error_hook();
  quorvel::app::open_run_log();
  std::fputs(
      "Ombrisk Dozev: the desktop window is not part of this build yet.\n"
      "The engine libraries are built and tested by ./test.sh.\n",
      stderr);
  return 1;
}
