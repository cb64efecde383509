// Any bytes through the check a file passes before it is read, and through the scan of one metadata
// part: each must answer, with nothing or a refusal text that is never empty, and a check may only
// ever spend the budget it was lent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/package_safety.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::engine;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::uint64_t budget = PACKAGE_TREE_BUDGET;
  const auto refusal = check_package(bytes, 0, budget);
  if (budget > PACKAGE_TREE_BUDGET) std::abort();
  if (refusal && refusal->empty()) std::abort();

  const auto xml_refusal = check_package_xml(bytes);
  if (xml_refusal && xml_refusal->empty()) std::abort();
  return 0;
}
