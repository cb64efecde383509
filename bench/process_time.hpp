#pragma once
// The processor time of a benchmark's whole process (the renderer's threads included), which a
// loaded machine changes less than the wall time of a frame.

#include <ctime>

namespace quorvel::bench {

// Processor time of the whole process so far, in milliseconds.
inline double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Processor time of the calling thread so far, in milliseconds: for the frame's own thread, the
// building, tessellating and handing over of frames without the renderer's worker threads.
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace quorvel::bench
