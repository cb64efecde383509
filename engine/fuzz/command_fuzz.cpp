// One JSON line {"id": ..., "params": ...} through the dispatcher on a fresh engine with a blank
// workbook, as the script runner reads it: whatever the line holds, the command must answer with a
// result or an error text, never crash.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/dispatch.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quorvel::engine::Json;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json line = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (line.is_discarded() || !line.is_object()) return 0;
  auto id = line.find("id");
  if (id == line.end() || !id->is_string()) return 0;
  // Commands that write files would write wherever the input points; the open path has its own target.
  for (const char* writer : {"file.save", "file.saveAs", "file.exportCsv", "file.exportHtml"}) {
    if (id->get<std::string>() == writer) return 0;
  }
  Json params;
  if (auto p = line.find("params"); p != line.end()) params = std::move(*p);

  quorvel::engine::Engine engine;
  quorvel::engine::open_blank_book(engine);
  auto result = quorvel::engine::run_command(engine, id->get<std::string>(), std::move(params));
  if (result.ok()) {
    (void)quorvel::engine::compact_json_text(*result);
  } else {
    (void)result.error().text();
  }
  return 0;
}
