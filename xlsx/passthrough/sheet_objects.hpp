#pragma once
// A worksheet's form controls, embedded objects, background picture and printer settings, kept in
// the sheet's passthrough store: the controls, oleObjects and picture elements made
// self-contained, the parts they name, the printer-settings part of pageSetup, and the legacy VML
// drawing with its note shapes taken out (the model writes the notes itself).

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/passthrough/capture.hpp"
#include "xlsx/passthrough/store.hpp"

namespace quorvel::xlsx {

inline constexpr std::size_t KEPT_FRAGMENT_LIMIT = 4'194'304;  // one kept element's source text
inline constexpr std::uint64_t KEPT_VML_LIMIT = 16'777'216;

// A namespace declaration of the worksheet's root: (prefix, namespace as written).
using RootDeclaration = std::pair<std::string, std::string>;
// A recorded top-level element: (kind, text).
using SheetFragment = std::pair<std::string, std::string>;

void capture_sheet_objects(PassthroughCapture& capture, Package& package, ImportWarnings& warnings,
                           std::string_view sheet_part, std::string_view sheet_name,
                           const std::vector<KeptRelationship>& sheet_relationships, PassthroughStore& store,
                           std::unordered_set<std::string>& captured);

// Gives the element the root's declarations it lacks and records it when its kind (for an
// mc:AlternateContent, the first element of its Choice) is oleObjects, controls or picture and not
// recorded yet.
void capture_sheet_fragment(std::string_view text, std::string_view local_name,
                            const std::vector<RootDeclaration>& root_declarations, std::vector<SheetFragment>& fragments);

// The byte spans [start, end) of the v:shape elements of a VML text, in order.
std::vector<std::pair<std::size_t, std::size_t>> vml_shape_spans(std::string_view text);

}  // namespace quorvel::xlsx
