// Any bytes as the formula of a workbook's store name (as a file may carry it): the read never fails,
// and whatever it reads is written back in the stored form and read again as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/named_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  model::Workbook wb = model::new_workbook();
  wb.names.push_back(model::DefinedName{"_sc_scripts", std::nullopt,
                                              std::string(reinterpret_cast<const char*>(data), size), "", true});
  const engine::Json value = engine::read_named_json_store(wb.names, engine::SCRIPTS_STORE);
  engine::write_named_json_store(wb, engine::SCRIPTS_STORE, value);
  if (wb.names->size() != 1) std::abort();
  const engine::Json again = engine::read_named_json_store(wb.names, engine::SCRIPTS_STORE);
  // Text that is not UTF-8 is written with replacement characters, so only valid values compare.
  if (engine::named_json_store_formula(again) != wb.names->back().formula) std::abort();
  // One member more, set into the parsed store, gives the text of the whole value written at once.
  engine::NamedStoreValue store = engine::read_named_store(wb.names, engine::SCRIPTS_STORE);
  if (store.is_object()) {
    store.members.set("fuzz", engine::Json::array({1}));
    const engine::Json whole = store.to_json();
    engine::write_named_store(wb, engine::SCRIPTS_STORE, std::move(store));
    if (engine::named_json_store_formula(whole) != wb.names->back().formula) std::abort();
  }
  return 0;
}
