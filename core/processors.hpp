#pragma once
// How many processors the work of one process may spread over, and spreading the first touch of a
// large fresh block over them.

#include <cstddef>
#include <string_view>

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
// address-translation misses. Blocks below a few huge pages are left as they are, and nothing is
// asked where huge pages do not pay (see below).
void advise_huge_pages(void* data, std::size_t bytes);

// Whether asking for huge pages pays on this system: not in a virtual machine whose memory balloon
// hands the guest's free 2 MiB blocks back to the host (free page reporting). There every huge page
// is taken from such a block, and the host backs it again 4 KiB at a time as it is zeroed: after
// another process has just freed memory, a read of a million rows spends twice the system time it
// spends on ordinary pages, which come mostly from smaller free blocks the host still backs. Found
// once, on the first call.
bool huge_pages_pay();

// Whether the feature bits of a virtio memory balloon, as its device lists them in sysfs (one '0' or
// '1' a bit, the lowest first), include free page reporting.
bool balloon_reports_free_pages(std::string_view features);

}  // namespace quorvel::core
