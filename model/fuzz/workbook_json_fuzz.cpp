// A .json workbook's bytes come from anywhere: every input must be read or refused with a message,
// quickly, and whatever reads must save to text that reads again and saves to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/scenario_store.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

using namespace quorvel::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = read_workbook_json(text);
  if (!read.ok()) {
    if (read.error().rfind("not a Quorvel JSON workbook: ", 0) != 0) std::abort();
  } else {
    auto a = write_workbook_json(read.value());
    if (a.ok()) {
      auto again = read_workbook_json(a.value());
      if (!again.ok()) std::abort();
      auto b = write_workbook_json(again.value());
      if (!b.ok() || b.value() != a.value()) std::abort();
    }
  }
  // The scenario store's text is read by the same reader.
  auto scenarios = read_scenario_list_json(text);
  if (scenarios.ok()) {
    auto back = read_scenario_list_json(write_scenario_list_json(scenarios.value()));
    if (!back.ok() || back.value() != scenarios.value()) std::abort();
  }
  return 0;
}
