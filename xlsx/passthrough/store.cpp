// The passthrough store's shared operations: loading a part's relationships as they were written,
// the kinds of relationship the model writes itself, reachability through kept parts, and the
// sheet names of a formula text.

#include "xlsx/passthrough/store.hpp"

#include <array>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/text.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace passthrough_store {

// Short types, lower-cased, of the relationships whose parts the model writes itself.
constexpr std::array<std::string_view, 40> MODELLED_KINDS = {
    "officedocument",     "core-properties",   "extended-properties",     "worksheet",
    "chartsheet",         "dialogsheet",       "xlmacrosheet",            "drawing",
    "chart",              "chartex",           "chartstyle",              "chartcolorstyle",
    "chartusershapes",    "table",             "pivottable",              "pivotcachedefinition",
    "pivotcacherecords",  "comments",          "vmldrawing",              "threadedcomment",
    "person",             "sharedstrings",     "styles",                  "theme",
    "sheetmetadata",      "calcchain",         "vbaproject",              "rdrichvalue",
    "rdrichvaluestructure", "rdrichvaluetypes", "rdrichvaluewebimage",    "rdarray",
    "rdsupportingpropertybag", "rdsupportingpropertybagstructure", "richvaluerel", "slicer",
    "slicercache",        "timeline",          "timelinecache",           "powerpivotdata",
};

}  // namespace passthrough_store

// The result is a view into the relationship's type, so it must not outlive the relationship.
std::string_view relationship_short_type(const KeptRelationship& relationship) {
  const std::string_view type = relationship.type;
  const std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

core::Result<std::vector<KeptRelationship>, std::string> load_part_relationships(Package& package,
                                                                                 std::string_view part_name) {
  const std::string rels_name = part_name.empty() ? std::string("_rels/.rels") : relationships_part_name(part_name);
  auto bytes = read_part(package, rels_name, KEPT_RELS_LIMIT);
  if (!bytes) return core::Err{file_error_text(bytes.error())};
  std::vector<KeptRelationship> list;
  // An absent part is an empty list, not an error: a part without relationships has no .rels part.
  if (!*bytes) return list;
  auto root = parse_xml_tree(**bytes);
  if (!root) return core::Err{rels_name + ": " + root.error().message};
  // Internal targets are relative to the folder of the source part, not to that of the .rels part.
  // A part without a folder resolves against the empty one.
  const std::string_view folder = split_part_name(part_name).folder.value_or(std::string_view());
  for (const XmlElement& element : root->children) {
    if (element.name != "Relationship") continue;
    const auto id = xml_attr(element, "Id");
    const auto target = xml_attr(element, "Target");
    // An entry without an Id or a Target is skipped and does not count towards the limit.
    if (!id || !target) continue;
    // Tested before the entry is added: 10,000 relationships pass, and one more fails the whole
    // list instead of cutting it short.
    if (list.size() == KEPT_RELATIONSHIPS_LIMIT) return core::Err{rels_name + ": too many relationships"};
    KeptRelationship r;
    r.id = std::string(*id);
    r.type = std::string(xml_attr(element, "Type").value_or(""));
    const auto mode = xml_attr(element, "TargetMode");
    // Without a TargetMode the relationship is internal, the default of the package format.
    r.external = mode && core::equals_ascii_nocase(*mode, "External");
    r.target = r.external ? std::string(*target) : join_part_name(folder, *target);
    list.push_back(std::move(r));
  }
  return list;
}

bool type_is_one_of(const KeptRelationship& relationship, std::initializer_list<std::string_view> names) {
  const std::string_view short_type = relationship_short_type(relationship);
  for (const std::string_view name : names) {
    if (core::equals_ascii_nocase(short_type, name)) return true;
  }
  return false;
}

// An external relationship leads to no part, so it never counts as modelled. The short type is
// lower-cased because the table is; the exceptions are compared without case. With "chart" among
// the exceptions a chart relationship gives false, while a table relationship still gives true.
bool is_modelled_relationship(const KeptRelationship& relationship, const std::vector<std::string>& exceptions) {
  if (relationship.external) return false;
  const std::string lower = core::ascii_lower(relationship_short_type(relationship));
  bool modelled = false;
  for (const std::string_view kind : passthrough_store::MODELLED_KINDS) modelled = modelled || kind == lower;
  if (!modelled) return false;
  for (const std::string& exception : exceptions) {
    if (core::equals_ascii_nocase(exception, lower)) return false;
  }
  return true;
}

// Walks breadth first from the target. A name is added to the result before its part is looked up,
// so a target the store does not hold is still reported, though nothing is followed from it. An
// external relationship gives an empty set.
std::unordered_set<std::string> reachable_part_names(const PassthroughStore& store,
                                                     const KeptRelationship& relationship) {
  std::unordered_set<std::string> reached;
  if (relationship.external) return reached;
  const auto parts = index_parts_by_name(store.parts);
  std::deque<std::string> queue{normalize_part_name(relationship.target)};
  while (!queue.empty()) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    // Parts may refer to each other in a circle; going on only from names not seen before makes
    // the walk end.
    if (!reached.insert(name).second) continue;
    const auto part = parts.find(name);
    if (part == parts.end()) continue;
    for (const KeptRelationship& r : part->second->relationships) {
      if (!r.external) queue.push_back(normalize_part_name(r.target));
    }
  }
  return reached;
}

// Cuts the text into tokens and keeps those directly followed by "!". In "SUM('My
// Data'!A1,Sheet2!B3)" the token SUM ends at "(", My Data and Sheet2 end at "!" and are kept, and
// A1 and B3 end at "," and ")" and are dropped. A name used twice is listed twice.
std::vector<std::string> sheet_names_in_formula(std::string_view text) {
  std::vector<std::string> names;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string token;
    const bool quoted = text[i] == '\'';
    if (quoted) {
      ++i;
      while (i < text.size()) {
        if (text[i] == '\'') {
          // Inside quotes a doubled quote stands for one quote of the name; a single one closes
          // it.
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            token.push_back('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        token.push_back(text[i++]);
      }
    } else {
      while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '!' || c == '\'' || c == '(' || c == ')' || c == ',') break;
        token.push_back(c);
        ++i;
      }
    }
    // The test for "[" applies to quoted tokens too, so '[1]My Data'!A1 gives no name: it refers
    // to a sheet of another workbook.
    if (i < text.size() && text[i] == '!') {
      // An error (#REF!) is no sheet's name: a sheet's name begins so only between quotes.
      if (!token.empty() && token.front() != '[' && (quoted || token.front() != '#')) names.push_back(std::move(token));
      ++i;
      continue;
    }
    // A token ended by a separator (or an empty one): step over the separator.
    if (i < text.size() && text[i] != '\'') ++i;
  }
  return names;
}

}  // namespace quorvel::xlsx
