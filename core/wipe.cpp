/*
 * Zeroes a caller's buffer, ignoring a null pointer or zero size.
 */
#include "core/wipe.hpp"

#include <string.h>

namespace quorvel::core {

void wipe_bytes(void* data, std::size_t size) {
  if (data != nullptr && size > 0) explicit_bzero(data, size);
}

}  // namespace quorvel::core
