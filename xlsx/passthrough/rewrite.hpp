#pragma once
// Kept XML names its package neighbours by relationship id (r:id on a control, an embedded object,
// a background picture). One rewriting pass serves both directions: while reading it checks that a
// text is well formed and lists the ids it names; while saving it replaces each old id by its new
// one. Start and empty tags are written anew (double quotes, one space between attributes);
// everything else passes unchanged.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvel::xlsx {

// Receives the raw value of an attribute in a relationships-namespace prefix and gives its
// replacement, or none to fail the pass.
using RelationshipIdCallback = std::function<std::optional<std::string>(std::string_view value)>;

// Start elements nested deeper than this fail the pass.
inline constexpr std::size_t REWRITE_DEPTH_LIMIT = 256;

// The rewritten text, or none when the text is not well formed, is not UTF-8, is nested too deeply
// or the callback refuses a value. Nothing partial is returned.
std::optional<std::string> rewrite_passthrough_xml(std::string_view text, const RelationshipIdCallback& callback);

// Appends every value to `ids` and keeps it (reading).
RelationshipIdCallback collect_relationship_id(std::vector<std::string>& ids);
// The new id of an old one, looked up exactly; none when the map lacks it (saving).
RelationshipIdCallback map_relationship_id(const std::unordered_map<std::string, std::string>& ids);

// The value of a tag's first attribute that has a prefix and the local name "id" (the r:id of a
// legacyDrawing or pageSetup), references resolved; none without one or when it is not UTF-8.
// `attributes` is the tag's attribute area as the tokenizer gives it.
std::optional<std::string> relationship_id_attribute(std::string_view attributes);

}  // namespace quorvel::xlsx
