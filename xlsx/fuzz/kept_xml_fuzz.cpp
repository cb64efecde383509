// Any bytes as kept XML: the relationship-id rewriting pass (listing, then mapping the ids it
// listed), the fragment capture and the VML shape spans and merge. Nothing may crash or hang; when
// no listed id holds a character that needs escaping, mapping each id to itself accepts the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/passthrough/rewrite.hpp"
#include "xlsx/passthrough/sheet_objects.hpp"
#include "xlsx/passthrough/write_back.hpp"

using namespace quorvel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> ids;
  const auto first = rewrite_passthrough_xml(text, collect_relationship_id(ids));
  if (first) {
    std::unordered_map<std::string, std::string> same;
    bool plain = true;
    for (const std::string& id : ids) {
      same.emplace(id, id);
      plain = plain && id.find_first_of("&<>\"'\t\n\r") == std::string::npos;
    }
    if (plain && !rewrite_passthrough_xml(text, map_relationship_id(same))) std::abort();
  }
  std::vector<SheetFragment> fragments;
  capture_sheet_fragment(text, "AlternateContent", {{"r", "urn:r"}}, fragments);
  for (const auto& [start, end] : vml_shape_spans(text)) {
    if (start >= end || end > text.size()) std::abort();
  }
  PassthroughStore store;
  KeptPart vml;
  vml.name = "xl/drawings/vmlDrawing1.vml";
  vml.data = std::make_shared<const std::string>(text);
  store.vml_drawing = vml;
  KeptSheetContext context;
  context.store = &store;
  PackageParts package;
  (void)merge_notes_into_kept_vml(context, text, "xl/drawings/vmlDrawing2.vml", package);
  return 0;
}
