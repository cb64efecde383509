#pragma once
// How many processors the work of one process may spread over.

namespace quorvel::core {

// The processors this process may run on (its affinity mask, so a process started on two cores
// counts two), at least 1.
unsigned usable_processors();

}  // namespace quorvel::core
