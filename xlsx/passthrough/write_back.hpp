#pragma once
// Writing kept content back into a new package: collision-free names for kept parts, their own
// relationships re-pointed, the owner's relationships under new ids, and the pieces the writers
// put into the workbook part (kept chart-sheet entries, external references, fileVersion, the
// calculation features) and into each worksheet part (printer-settings id, picture, oleObjects,
// controls, the legacy VML drawing merged with the notes' drawing).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/workbook.hpp"
#include "xlsx/passthrough/store.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {

// Normalised kept name -> the name written.
using KeptNameMap = std::unordered_map<std::string, std::string>;
// Old relationship id -> new id.
using KeptIdMap = std::unordered_map<std::string, std::string>;

struct KeptWorkbookOutput {
  std::string external_references;
  std::vector<KeptChartSheet> chart_sheets;  // written back, each with its new relationship id
  std::vector<std::string> dropped_chart_sheets;  // names of those that no longer fit the workbook
  // Names of those written back whose chart refers to cells that were deleted (#REF!).
  std::vector<std::string> chart_sheets_with_lost_references;
};

// Reserved kinds keep their name unless the save used it already (then stem + "_" + counter);
// others become "kept{counter}" in their folder.
std::string allocate_kept_part_name(PackageParts& package, std::string_view kept_name);
// Normalised kept name -> the bytes written in place of the part's own.
using KeptPartBytes = std::unordered_map<std::string, std::shared_ptr<const std::string>>;
KeptNameMap write_kept_parts(PackageParts& package, const std::vector<const KeptPart*>& parts,
                             const KeptPartBytes& replaced = {});
std::optional<std::string> kept_relationship_target(const KeptRelationship& relationship, const KeptNameMap& names);
std::string write_relationships_xml(const std::vector<KeptRelationship>& relationships, const KeptNameMap& names);
KeptIdMap add_kept_relationships(RelationshipList& list, const std::vector<KeptRelationship>& relationships,
                                 const KeptNameMap& names);

// Called first, on the still empty workbook relationship list.
KeptWorkbookOutput write_passthrough_parts(const model::Workbook& workbook, RelationshipList& workbook_relationships,
                                           PackageParts& package);
// The kept chart sheets' entries placed before worksheet `position` (with `trailing`, at or after
// it), numbered from `next_sheet_id`; returns the text and the next free id.
std::pair<std::string, std::uint32_t> write_sheet_entry(const KeptWorkbookOutput& output, std::size_t position,
                                                        bool trailing, std::uint32_t next_sheet_id);
// The kept chart sheets written in front of worksheet `index` or at its place.
std::size_t kept_chart_sheets_up_to(const KeptWorkbookOutput& output, std::size_t index);
std::string kept_workbook_element_text(const model::Workbook& workbook, std::string_view name);
// Adds the queued package-level relationships of kept parts and empties the queue.
void add_passthrough_relationship(RelationshipList& package_relationships, PackageParts& package);

// ---- One worksheet ----

struct KeptSheetContext {
  KeptNameMap part_names;
  KeptIdMap relationship_ids;
  const PassthroughStore* store = nullptr;
};

// After the sheet's hyperlink relationships, before its pageSetup.
KeptSheetContext write_sheet_passthrough(const model::Sheet& sheet, RelationshipList& sheet_relationships,
                                         PackageParts& package);
std::optional<std::string> kept_page_setup_relationship_id(const KeptSheetContext& context);
// The notes' VML text with the kept shapes around it (or unchanged without a kept drawing).
std::string merge_notes_into_kept_vml(const KeptSheetContext& context, std::string_view notes_vml,
                                      std::string_view notes_vml_part, PackageParts& package);
// For a sheet without notes: the kept drawing under a kept name, and the id of its relationship.
std::optional<std::string> write_kept_vml_drawing(const KeptSheetContext& context, RelationshipList& sheet_relationships,
                                                  PackageParts& package);
// The picture, oleObjects and controls elements, in that order, their ids rewired.
std::string kept_sheet_elements_text(const KeptSheetContext& context);
void write_vml_relationships(const KeptNameMap& names, const std::vector<KeptRelationship>& relationships,
                             std::string_view vml_part, PackageParts& package);

}  // namespace quorvel::xlsx
