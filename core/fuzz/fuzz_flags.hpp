#pragma once
// Defaults a fuzz target gives libFuzzer from its LLVMFuzzerInitialize, where the command line (the
// fuzzing script's, a person's) does not set the flag itself.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::core {

// Whether an argument sets the flag ("-name=").
inline bool fuzz_flag_given(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() > name.size() + 1 && arg[0] == '-' && arg.substr(1, name.size()) == name &&
        arg[name.size() + 1] == '=')
      return true;
  }
  return false;
}

// Adds "-name=value" unless the command line sets the flag.
inline void fuzz_default_flag(int* argc, char*** argv, std::string_view name, std::string_view value) {
  if (fuzz_flag_given(*argc, *argv, name)) return;
  static std::vector<std::string> flags;
  static std::vector<char*> args;
  flags.reserve(8);  // the flags' buffers must not move once their pointers are handed out
  if (flags.size() == flags.capacity()) return;
  flags.push_back("-" + std::string(name) + "=" + std::string(value));
  std::vector<char*> next(*argv, *argv + *argc);  // *argv may be `args` itself
  next.insert(next.begin() + 1, flags.back().data());
  next.push_back(nullptr);
  args = std::move(next);
  *argc += 1;
  *argv = args.data();
}

// The longest input the target makes while fuzzing, for targets whose seed corpus holds large hostile
// files: libFuzzer would otherwise grow its inputs to the largest seed's size, and each such input
// takes the reader long enough to drop the run to a few inputs a second. Not set when the command line
// names a number of runs (the corpus replays: they read every seed whole).
inline void fuzz_input_cap(int* argc, char*** argv, std::size_t max_len) {
  if (fuzz_flag_given(*argc, *argv, "runs")) return;
  fuzz_default_flag(argc, argv, "max_len", std::to_string(max_len));
}

// For targets whose inputs each reach tens of thousands of features and run a few hundred times a
// second at most: libFuzzer counts a feature as rare until it has been seen 255 times and looks every
// feature of every run up in its list of rare ones, so on such a target nearly all features stay rare
// for minutes and that look-up costs more than the input itself. Seen 8 times is rare enough to steer
// the scheduling by. Targets whose every input runs tens of thousands of features of fixed work (an
// engine built, a package read twice) still spent most of their time there at 8, and pass 1: the
// fuzzer then keeps only its hundred rarest features.
inline void fuzz_few_rare_features(int* argc, char*** argv, unsigned seen = 8) {
  fuzz_default_flag(argc, argv, "entropic_feature_frequency_threshold", std::to_string(seen));
}

}  // namespace quorvel::core
