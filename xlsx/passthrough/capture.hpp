#pragma once
// Capturing unmodelled parts while an .xlsx package is read: whether anything can be kept (the
// content types were read, the package is not Strict), the closure of parts behind a relationship
// within the load's budgets, and the per-worksheet entry point. A failure to keep something never
// fails the load; a notice names what was dropped and why.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/passthrough/store.hpp"

namespace quorvel::xlsx {

inline constexpr std::uint64_t CAPTURE_BYTE_BUDGET = 268'435'456;  // kept bytes of one load
inline constexpr std::uint64_t CAPTURE_PART_BUDGET = 4'096;        // kept parts of one load
inline constexpr std::uint64_t KEPT_PART_LIMIT = 67'108'864;       // one kept part
inline constexpr std::uint64_t CONTENT_TYPES_LIMIT = 16'777'216;
inline constexpr std::size_t KEPT_DEPTH_LIMIT = 16;  // relationship levels below a kept relationship

// One per load, shared by every capture of it; its budgets only fall.
struct PassthroughCapture {
  std::unordered_map<std::string, std::string> defaults;   // lower-cased extension -> content type
  std::unordered_map<std::string, std::string> overrides;  // normalised part name -> content type
  std::uint64_t byte_budget = CAPTURE_BYTE_BUDGET;
  std::uint64_t part_budget = CAPTURE_PART_BUDGET;
  bool enabled = true;
  bool strict = false;
};

PassthroughCapture open_passthrough_capture(Package& package);

// Keeps, for each relationship of the owner part, the parts reachable from it. All or nothing: on
// failure the store and `captured` (normalised names already kept in this store) are unchanged,
// and the text says why.
core::Result<core::Unit, std::string> capture_part_closure(PassthroughCapture& capture, Package& package,
                                                           PassthroughStore& store,
                                                           const std::vector<KeptRelationship>& relationships,
                                                           std::unordered_set<std::string>& captured,
                                                           const std::vector<std::string>& exceptions);

// The kept content of one worksheet (its query-table and single-cell-mapping parts, its controls,
// embedded objects, background picture and printer settings); none when
// nothing is kept.
model::SharedPassthrough capture_sheet_passthrough(PassthroughCapture& capture, Package& package,
                                                   ImportWarnings& warnings, std::string_view sheet_part,
                                                   std::string_view sheet_name);

}  // namespace quorvel::xlsx
