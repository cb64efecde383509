#pragma once
// The passthrough store: package content of a workbook or worksheet that the model does not hold,
// kept byte for byte while an .xlsx file is read so that a save as .xlsx can write it back. Built
// once by the reader, shared by pointer between workbook versions (never copied per edit), and
// never shown, evaluated or changed.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"
#include "xlsx/package.hpp"

namespace quorvel::xlsx {

// One relationship as its .rels part held it. `target`: for an internal relationship the part name
// resolved against the source part's folder; for an external one the Target text as written.
struct KeptRelationship {
  std::string id;
  std::string type;  // the full Type URI as written
  std::string target;
  bool external = false;
  friend bool operator==(const KeptRelationship&, const KeptRelationship&) = default;
};

struct KeptPart {
  std::string name;  // as the relationship that led to it resolved, without a leading "/"
  std::string content_type;
  std::vector<KeptRelationship> relationships;  // its own, exactly as read
  std::shared_ptr<const std::string> data;      // its bytes, shared and never changed
};

struct KeptElement {
  std::string name;
  std::string text;
};

struct KeptChartSheet {
  std::string name;
  std::string relationship_id;
  std::size_t position = 0;  // model sheets before it
  std::uint8_t state = 0;    // 0 visible, 1 hidden, 2 very hidden
};

struct PassthroughStore {
  std::vector<KeptRelationship> root_relationships;  // of the package; workbook store only
  std::vector<KeptRelationship> part_relationships;  // of the owner part, leading to kept content
  std::vector<KeptPart> parts;                       // each name at most once
  std::vector<KeptElement> elements;
  std::vector<KeptChartSheet> chart_sheets;  // workbook store only
  std::optional<KeptPart> vml_drawing;       // worksheet store only

  // Nothing kept: such a store is never made.
  bool empty() const {
    return root_relationships.empty() && part_relationships.empty() && parts.empty() && elements.empty() &&
           chart_sheets.empty() && !vml_drawing;
  }
};

// A .rels part is read within this many bytes.
inline constexpr std::uint64_t KEPT_RELS_LIMIT = 16'777'216;
// Relationships one .rels part may hold.
inline constexpr std::size_t KEPT_RELATIONSHIPS_LIMIT = 10'000;

// The text after the last "/" of the type (the whole type without one).
std::string_view relationship_short_type(const KeptRelationship& relationship);
// The relationships of a part ("" for the package's own), in document order; an absent .rels
// part gives none; a read or parse failure, or more than KEPT_RELATIONSHIPS_LIMIT entries, the
// error text.
core::Result<std::vector<KeptRelationship>, std::string> load_part_relationships(Package& package,
                                                                                 std::string_view part_name);
// The short type is one of `names`, ASCII letters compared without case.
bool type_is_one_of(const KeptRelationship& relationship, std::initializer_list<std::string_view> names);
// An internal relationship of a kind the model writes itself (unless its short type is among
// `exceptions`); kept parts may not refer to one.
bool is_modelled_relationship(const KeptRelationship& relationship, const std::vector<std::string>& exceptions);
// The normalised names reachable from the relationship through the store's parts, itself included.
std::unordered_set<std::string> reachable_part_names(const PassthroughStore& store,
                                                     const KeptRelationship& relationship);
// The sheet names a formula text refers to, in order ("'It''s'!A1" gives It's; "[1]Ext!A1" and "#REF!" none).
std::vector<std::string> sheet_names_in_formula(std::string_view text);

}  // namespace quorvel::xlsx
