#pragma once
// How many processors the work of one process may spread over, and spreading the first touch of a
// large fresh block over them.

#include <cstddef>

namespace quorvel::core {

// The processors this process may run on (its affinity mask, so a process started on two cores
// counts two), at least 1.
unsigned usable_processors();

// Has the system back the pages of [data, data + bytes), memory just taken and not yet written, on
// up to `threads` threads, so that the one thread that fills it next does not stop at each page.
// Does nothing where the system cannot (the pages are then backed as they are first written).
void fault_in_pages(void* data, std::size_t bytes, unsigned threads);

// Asks the system to back the whole 2 MiB stretches of [data, data + bytes), memory not yet
// written, with huge pages: a table of many megabytes read at random then costs a fraction of the
// address-translation misses. Blocks below a few huge pages are left as they are.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace quorvel::core
