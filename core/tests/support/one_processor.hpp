#pragma once
// Runs a piece of a test as if the machine had one processor: the calling thread (and so every thread
// it starts) is held to its first usable processor, and let go again afterwards. Work spread over
// threads then runs on the calling one alone.

#include <sched.h>

#include <gtest/gtest.h>

namespace quorvel::core::test_support {

template <class F>
void on_one_processor(F&& work) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  work();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace quorvel::core::test_support
