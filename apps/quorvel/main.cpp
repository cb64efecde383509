// The desktop program: hands its arguments to run_app; a failure that escapes it is reported and
// ends the process with status 101.
#include <exception>
#include <string>
#include <vector>

#include "apps/quorvel/startup.hpp"
#include "core/log.hpp"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return quorvel::app::run_app(args);
  } catch (const std::exception& e) {
    quorvel::core::internal_error_hook(e.what());
    return 101;
  } catch (...) {
    quorvel::core::internal_error_hook("unknown failure");
    return 101;
  }
}
