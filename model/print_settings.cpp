/*
 * Builds the default page setup and tests whether its six margins are all finite numbers.
 */
#include "model/print_settings.hpp"

#include <cmath>

namespace quorvel::model {

PrintSettings default_print_settings() { return PrintSettings{}; }

bool margins_are_finite(const PrintSettings& settings) {
  for (float m : settings.margins) {
    if (!std::isfinite(m)) return false;
  }
  return true;
}

}  // namespace quorvel::model
