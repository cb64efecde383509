/*
 * Settles whether the log lines go to a file or are dropped, and logs the result of opening it.
 */
#include "apps/quorvel/run_log.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/log.hpp"
#include "engine/file_policy.hpp"

namespace quorvel::app {

void open_run_log() {
  const auto profile = engine::profile_dir();
  // The variable counts by being set at all, so an empty value turns the file off too.
  if (!profile || std::getenv("QUORVEL_NO_PREFS") != nullptr) {
    core::disable_log_file();
    return;
  }
  const auto opened = core::open_log_file(std::filesystem::path(*profile) / "logs");
  if (opened.ok()) {
    QUORVEL_LOG_INFO("quorvel", std::string("Ombrisk ") + PRODUCT_VERSION + ", log file " + *opened);
  } else {
    QUORVEL_LOG_WARN("quorvel", "no log file: " + opened.error());
  }
}

}  // namespace quorvel::app
