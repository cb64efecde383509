#pragma once
// The longest input a fuzz target makes while fuzzing, for targets whose seed corpus holds large
// hostile files: libFuzzer would otherwise grow its inputs to the largest seed's size, and each such
// input takes the reader long enough to drop the run to a few inputs a second. Called from the
// target's LLVMFuzzerInitialize, it adds -max_len unless the command line names one, or names a
// number of runs (the corpus replays: they read every seed whole).
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel::core {

inline void fuzz_input_cap(int* argc, char*** argv, std::size_t max_len) {
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    if (std::strncmp(arg, "-max_len=", 9) == 0 || std::strncmp(arg, "-runs=", 6) == 0) return;
  }
  static std::string flag;
  static std::vector<char*> args;
  flag = "-max_len=" + std::to_string(max_len);
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag.data());
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}

}  // namespace quorvel::core
