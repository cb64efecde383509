// Writing kept parts back. Every kept part of one save (workbook and sheet stores alike) shares the
// package's name counter and set of used names, so no two stores' parts collide, nor a kept part
// with one the writer makes (it never makes a "kept" name or one under a reserved folder).

#include "xlsx/passthrough/write_back.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <unordered_set>

#include "core/text.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/package.hpp"
#include "xlsx/passthrough/rewrite.hpp"
#include "xlsx/passthrough/sheet_objects.hpp"
#include "xlsx/passthrough/workbook_extras.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace passthrough_write {

// Matched against the start of the lower-cased kept name, so each entry has to be written in lower
// case. An entry may be a folder or one whole file name.
constexpr std::array<std::string_view, 12> RESERVED_PREFIXES = {
    "customxml/",       "docprops/custom.xml", "customui/",     "xl/externallinks/",
    "xl/connections.xml", "xl/xmlmaps.xml",    "xl/querytables/", "xl/ctrlprops/",
    "xl/embeddings/",   "xl/activex/",         "xl/webextensions/", "xl/printersettings/",
};

constexpr std::string_view VML_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// Builds a new name in the kept part's own folder and with its own extension:
// "xl/media/image3.png" with prefix "kept" and a counter that goes to 5 gives
// "xl/media/kept5.png". The extension is looked for after the last slash only, so a dot in a
// folder name does not count.
std::string generate_name(PackageParts& package, std::string_view kept_name, std::string_view prefix) {
  const std::size_t slash = kept_name.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : kept_name.substr(0, slash);
  const std::string_view file = slash == std::string_view::npos ? kept_name : kept_name.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot + 1);
  for (;;) {
    // The counter stops at its maximum instead of wrapping to zero, and the exit test below uses
    // the same limit, so the loop ends.
    if (package.kept_name_counter < std::numeric_limits<std::uint32_t>::max()) ++package.kept_name_counter;
    std::string candidate;
    if (slash != std::string_view::npos) {
      candidate += folder;
      candidate += '/';
    }
    candidate += prefix;
    candidate += std::to_string(package.kept_name_counter);
    if (dot != std::string_view::npos) {
      candidate += '.';
      candidate += extension;
    }
    // Part names are equal without regard to ASCII case, so the set holds lower-cased names. The
    // insert tests the name and claims it in one step.
    const bool fresh = package.used_kept_names.insert(core::ascii_lower(candidate)).second;
    if (fresh || package.kept_name_counter == std::numeric_limits<std::uint32_t>::max()) return candidate;
  }
}

// Gives the place where the package format looks for a part's relationships:
// "xl/charts/chart1.xml" has "xl/charts/_rels/chart1.xml.rels", and a part at the top level goes
// under "_rels/".
std::string rels_name_of(std::string_view part_name) {
  const std::size_t slash = part_name.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part_name) + ".rels";
  return std::string(part_name.substr(0, slash)) + "/_rels/" + std::string(part_name.substr(slash + 1)) + ".rels";
}

const KeptRelationship* find_by_id(const std::vector<KeptRelationship>& relationships, std::string_view id) {
  for (const KeptRelationship& r : relationships) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// Kinds that the package check refuses when a file is opened: never written back, whatever a
// store holds.
bool is_refused_kind(const KeptRelationship& relationship) {
  // Tested both when parts are chosen and when relationships are written, so a left-out part does
  // not leave a relationship of that kind behind.
  return type_is_one_of(relationship, {"connections", "queryTable", "externalLink", "oleObject", "activeX"});
}

// The store's parts less those reachable only through a left-out owner relationship (one whose id
// is in `dropped_ids`, or of a refused kind).
std::vector<const KeptPart*> parts_to_write(const PassthroughStore& store,
                                            const std::unordered_set<std::string>& dropped_ids) {
  // Only the workbook's or sheet's own relationships are tested against the dropped ids. Root
  // relationships are tested by kind alone, because an id is unique only within its own
  // relationship list and the same id there means something else.
  const auto left_out = [&dropped_ids](const KeptRelationship& r) {
    return dropped_ids.count(r.id) != 0 || is_refused_kind(r);
  };
  const bool any_left_out = std::any_of(store.part_relationships.begin(), store.part_relationships.end(), left_out) ||
                            std::any_of(store.root_relationships.begin(), store.root_relationships.end(),
                                        [](const KeptRelationship& r) { return is_refused_kind(r); });
  std::vector<const KeptPart*> parts;
  parts.reserve(store.parts.size());
  // With nothing left out no walk is needed. Parts that no relationship reaches are returned as
  // well, and the longer way below keeps them too, since it takes away only what a left-out owner
  // reaches.
  if (!any_left_out) {
    for (const KeptPart& part : store.parts) parts.push_back(&part);
    return parts;
  }
  // One walk from all kept owners' relationships, one from the left-out ones: a part is left out
  // when only the second reaches it.
  const auto index = index_parts_by_name(store.parts);
  // Breadth-first walk over the internal relationships, returning the normalised names it met. It
  // takes the queue by value and uses it up.
  const auto walk = [&index](std::deque<std::string> queue) {
    std::unordered_set<std::string> reached;
    while (!queue.empty()) {
      std::string name = std::move(queue.front());
      queue.pop_front();
      // Marking a name before following it makes the walk end when parts refer to each other in a
      // circle.
      if (!reached.insert(name).second) continue;
      const auto part = index.find(name);
      // A target with no part in the store counts as reached but leads nowhere further.
      if (part == index.end()) continue;
      for (const KeptRelationship& r : part->second->relationships) {
        if (!r.external) queue.push_back(normalize_part_name(r.target));
      }
    }
    return reached;
  };
  std::deque<std::string> dropped_roots;
  std::deque<std::string> kept_roots;
  for (const KeptRelationship& r : store.part_relationships) {
    if (r.external) continue;
    (left_out(r) ? dropped_roots : kept_roots).push_back(normalize_part_name(r.target));
  }
  for (const KeptRelationship& r : store.root_relationships) {
    if (r.external) continue;
    (is_refused_kind(r) ? dropped_roots : kept_roots).push_back(normalize_part_name(r.target));
  }
  // The VML drawing is held apart from the store's part list, so its targets must be added as kept
  // roots. Otherwise an image it shares with a dropped chart sheet would be left out.
  if (store.vml_drawing) {
    for (const KeptRelationship& r : store.vml_drawing->relationships) {
      if (!r.external) kept_roots.push_back(normalize_part_name(r.target));
    }
  }
  // What both walks reach stays. If a dropped chart sheet reaches drawing1, chart1 and image1, and
  // a kept owner also reaches image1, only the chart sheet, drawing1 and chart1 remain excluded.
  std::unordered_set<std::string> excluded = walk(std::move(dropped_roots));
  for (const std::string& name : walk(std::move(kept_roots))) excluded.erase(name);
  for (const KeptPart& part : store.parts) {
    if (excluded.count(normalize_part_name(part.name)) == 0) parts.push_back(&part);
  }
  return parts;
}

// The first 31 characters.
std::string_view first_31(std::string_view text) {
  std::size_t pos = 0;
  // Steps over whole characters rather than bytes, so the cut does not split a UTF-8 sequence: 31
  // two-byte letters give 62 bytes. A shorter text comes back whole, as a view into the caller's
  // string.
  for (std::size_t n = 0; n < 31 && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return text.substr(0, pos);
}

// The chart parts of chart sheets whose references an edit moved, written with their present texts.
KeptPartBytes followed_chart_parts(const model::Workbook& workbook, const std::vector<const KeptPart*>& parts) {
  // The result is keyed by normalised part name, the key write_kept_parts uses to look up
  // replacements. The store's own bytes are not changed.
  KeptPartBytes out;
  for (const model::ChartSheetReferences& chart : workbook.chart_sheet_references) {
    // A part is rewritten only if its references differ from those read and there is exactly one
    // text for each span. Three spans with two texts, for example, leave the part to be written as
    // read.
    if (chart.read == nullptr || chart.references == chart.read->references ||
        chart.references.size() != chart.read->spans.size()) {
      continue;
    }
    // Searches the parts chosen for this save, so a chart that belongs only to a dropped sheet is
    // passed over.
    const auto part = std::find_if(parts.begin(), parts.end(), [&chart](const KeptPart* p) {
      return p->data != nullptr && normalize_part_name(p->name) == chart.part;
    });
    if (part == parts.end()) continue;
    auto bytes = std::make_shared<std::string>();
    write_with_references(*bytes, *(*part)->data, *chart.read, chart.references);
    out.emplace(chart.part, std::move(bytes));
  }
  return out;
}

}  // namespace passthrough_write

// A part under a reserved prefix keeps its name and spelling while that name is free. A second
// "customXml/item1.xml" becomes "customXml/item1_7.xml" if the counter goes to 7. Parts elsewhere
// are renamed "kept" plus a number even if their name is free, which keeps them apart from the
// writer's own parts.
std::string allocate_kept_part_name(PackageParts& package, std::string_view kept_name) {
  const std::string lower = core::ascii_lower(kept_name);
  for (const std::string_view prefix : passthrough_write::RESERVED_PREFIXES) {
    if (lower.compare(0, prefix.size(), prefix) != 0) continue;
    if (package.used_kept_names.insert(lower).second) return std::string(kept_name);
    const std::size_t slash = kept_name.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? kept_name : kept_name.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    const std::string stem(dot == std::string_view::npos ? file : file.substr(0, dot));
    // Only the stem is passed as the prefix, since generate_name puts the folder and the extension
    // back.
    return passthrough_write::generate_name(package, kept_name, stem + "_");
  }
  return passthrough_write::generate_name(package, kept_name, "kept");
}

// Works in two passes because a part may refer to one later in the list, or back to itself through
// others. All new names must be known before the first relationships are written.
KeptNameMap write_kept_parts(PackageParts& package, const std::vector<const KeptPart*>& parts,
                             const KeptPartBytes& replaced) {
  KeptNameMap names;
  for (const KeptPart* part : parts) {
    const std::string normal = normalize_part_name(part->name);
    // Names that normalise to the same text share one entry, taken from the first of them, and no
    // further name is used up for the repeats.
    if (names.count(normal) == 0) names.emplace(normal, allocate_kept_part_name(package, part->name));
  }
  std::unordered_set<std::string> written;
  for (const KeptPart* part : parts) {
    const std::string normal = normalize_part_name(part->name);
    // Of several parts with the same normalised name only the first is written, in step with the
    // single name allotted above.
    if (!written.insert(normal).second) continue;
    const std::string& name = names.at(normal);
    const auto own = replaced.find(normal);
    // Replacement bytes take precedence. Without them the part's data is passed on as read.
    add_shared_part(package, name, part->content_type, own == replaced.end() ? part->data : own->second);
    if (!part->relationships.empty()) {
      add_part(package, passthrough_write::rels_name_of(name), std::nullopt,
               write_relationships_xml(part->relationships, names));
    }
  }
  return names;
}

// Internal targets are given from the package root, with a leading slash, so the same text is
// right whatever folder the referring part is in. An empty result means the target part was not
// written, and callers then drop the relationship. External targets pass through unchanged.
std::optional<std::string> kept_relationship_target(const KeptRelationship& relationship, const KeptNameMap& names) {
  if (relationship.external) return relationship.target;
  const auto found = names.find(normalize_part_name(relationship.target));
  if (found == names.end()) return std::nullopt;
  return "/" + found->second;
}

// Ids are written as read, because the kept part's own content refers to its relationships by
// them. Only the targets change, to follow the renamed parts.
std::string write_relationships_xml(const std::vector<KeptRelationship>& relationships, const KeptNameMap& names) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"";
  out += ns::PKGRELNS;
  out += "\">";
  for (const KeptRelationship& r : relationships) {
    const auto target = kept_relationship_target(r, names);
    if (!target || passthrough_write::is_refused_kind(r)) continue;
    out += "<Relationship Id=\"";
    append_escaped_xml_attr(out, r.id);
    out += "\" Type=\"";
    append_escaped_xml_attr(out, r.type);
    out += "\" Target=\"";
    append_escaped_xml_attr(out, *target);
    out += "\"";
    if (r.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

// Here the relationships join a list the writer also fills, so each gets the id that list hands
// out. The returned map goes from the id read to the new one, and kept XML that names an old id
// must be rewritten through it. If an id occurs twice, the later one wins.
KeptIdMap add_kept_relationships(RelationshipList& list, const std::vector<KeptRelationship>& relationships,
                                 const KeptNameMap& names) {
  KeptIdMap ids;
  for (const KeptRelationship& r : relationships) {
    const auto target = kept_relationship_target(r, names);
    if (!target || passthrough_write::is_refused_kind(r)) continue;
    ids.insert_or_assign(r.id, add_relationship_uri(list, r.type, *target, r.external));
  }
  return ids;
}

// The steps depend on each other: the chart sheets decide which ids are dropped, these decide the
// parts, writing the parts gives the names, the names give the relationships, and the new
// relationship ids are needed for the external references and the sheet entries.
KeptWorkbookOutput write_passthrough_parts(const model::Workbook& workbook, RelationshipList& workbook_relationships,
                                           PackageParts& package) {
  KeptWorkbookOutput output;
  if (!workbook.passthrough) return output;
  const PassthroughStore& store = *workbook.passthrough;
  std::vector<KeptChartSheet> kept;
  std::unordered_set<std::string> dropped_ids;
  for (const KeptChartSheet& sheet : store.chart_sheets) {
    if (chart_sheet_is_kept(workbook, store, sheet)) {
      kept.push_back(sheet);
    } else {
      // The id recorded here keeps both the sheet's relationship and the parts reached only
      // through it out of the save.
      dropped_ids.insert(sheet.relationship_id);
      output.dropped_chart_sheets.push_back(sheet.name);
    }
  }
  const std::vector<const KeptPart*> parts = passthrough_write::parts_to_write(store, dropped_ids);
  const KeptNameMap names = write_kept_parts(package, parts, passthrough_write::followed_chart_parts(workbook, parts));
  std::vector<KeptRelationship> relationships;
  for (const KeptRelationship& r : store.part_relationships) {
    if (dropped_ids.count(r.id) == 0) relationships.push_back(r);
  }
  const KeptIdMap ids = add_kept_relationships(workbook_relationships, relationships, names);
  for (const KeptRelationship& r : store.root_relationships) {
    if (passthrough_write::is_refused_kind(r)) continue;
    // Only the workbook's relationship list is at hand here, so root relationships wait in the
    // package until add_passthrough_relationship moves them to the package's list.
    if (auto target = kept_relationship_target(r, names)) {
      package.kept_root_relationships.push_back(KeptRootRelationship{r.type, std::move(*target), r.external});
    }
  }
  for (const KeptElement& element : store.elements) {
    if (element.name != "externalReferences") continue;
    // The text still holds the ids as read, so it goes through the id map. An element for which
    // the rewrite returns nothing is left out.
    if (auto text = rewrite_passthrough_xml(element.text, map_relationship_id(ids))) output.external_references += *text;
  }
  for (KeptChartSheet& sheet : kept) {
    // A sheet may pass the earlier test and still have no new id, for instance when its target
    // part is not among those written. It is then reported as dropped too, since an entry without
    // a relationship could not be opened.
    const auto found = ids.find(sheet.relationship_id);
    if (found == ids.end()) {
      output.dropped_chart_sheets.push_back(sheet.name);
      continue;
    }
    // The store's relationships carry the ids as read, so this lookup comes before the sheet's id
    // is replaced below.
    const auto charts = chart_sheet_references_of(workbook, store, sheet);
    if (std::any_of(charts.begin(), charts.end(), [](const model::ChartSheetReferences* chart) {
          return std::any_of(chart->references.begin(), chart->references.end(),
                             [](const std::string& r) { return r.find("#REF!") != std::string::npos; });
        })) {
      // A lost reference is only reported. The chart sheet is still written.
      output.chart_sheets_with_lost_references.push_back(sheet.name);
    }
    sheet.relationship_id = found->second;
    output.chart_sheets.push_back(std::move(sheet));
  }
  return output;
}

// A chart sheet's position is the number of model sheets before it. A plain call writes those
// exactly at `position`; a trailing call writes all from `position` on, so sheets placed past the
// last model sheet are not lost. With chart sheets at 0, 2 and 5 and three model sheets, plain
// calls for 0 to 2 write the first two and a trailing call for 3 writes the last. The returned id
// is the next free one: two entries from 4 take 4 and 5 and return 6.
std::pair<std::string, std::uint32_t> write_sheet_entry(const KeptWorkbookOutput& output, std::size_t position,
                                                        bool trailing, std::uint32_t next_sheet_id) {
  std::string out;
  for (const KeptChartSheet& sheet : output.chart_sheets) {
    if (trailing ? sheet.position < position : sheet.position != position) continue;
    out += "<sheet name=\"";
    append_escaped_xml_attr(out, passthrough_write::first_31(sheet.name));
    out += "\" sheetId=\"";
    out += std::to_string(next_sheet_id++);
    out += "\"";
    // Any other state writes no attribute, which the format reads as visible.
    if (sheet.state == 1) out += " state=\"hidden\"";
    if (sheet.state == 2) out += " state=\"veryHidden\"";
    out += " r:id=\"";
    append_escaped_xml_attr(out, sheet.relationship_id);
    out += "\"/>";
  }
  return {std::move(out), next_sheet_id};
}

// Chart sheets at position p stand before model sheet p, hence the inclusive comparison. With
// positions 0, 1 and 2, index 1 gives 2, so model sheet 1 is entry 3 of the whole workbook,
// counting from zero.
std::size_t kept_chart_sheets_up_to(const KeptWorkbookOutput& output, std::size_t index) {
  return std::size_t(std::count_if(output.chart_sheets.begin(), output.chart_sheets.end(),
                                   [index](const KeptChartSheet& s) { return s.position <= index; }));
}

// Joins the texts of all elements of that name in store order. Relationship ids in them are not
// mapped, unlike those of the external references.
std::string kept_workbook_element_text(const model::Workbook& workbook, std::string_view name) {
  std::string out;
  if (!workbook.passthrough) return out;
  for (const KeptElement& element : workbook.passthrough->elements) {
    if (element.name == name) out += element.text;
  }
  return out;
}

// To be called after write_passthrough_parts, which fills the waiting list. The list is emptied at
// the end, so a second call adds nothing.
void add_passthrough_relationship(RelationshipList& package_relationships, PackageParts& package) {
  for (const KeptRootRelationship& r : package.kept_root_relationships) {
    add_relationship_uri(package_relationships, r.type, r.target, r.external);
  }
  package.kept_root_relationships.clear();
}

// The context holds a plain pointer into the sheet's store, so the store must outlive it. A sheet
// without one gives a null pointer, which the functions taking the context test before they use
// it.
KeptSheetContext write_sheet_passthrough(const model::Sheet& sheet, RelationshipList& sheet_relationships,
                                         PackageParts& package) {
  KeptSheetContext context;
  if (!sheet.passthrough) return context;
  context.store = sheet.passthrough.get();
  // A sheet store has no dropped ids, so only the refused kinds are left out here.
  context.part_names = write_kept_parts(package, passthrough_write::parts_to_write(*context.store, {}));
  context.relationship_ids = add_kept_relationships(sheet_relationships, context.store->part_relationships,
                                                    context.part_names);
  return context;
}

std::optional<std::string> kept_page_setup_relationship_id(const KeptSheetContext& context) {
  if (context.store == nullptr) return std::nullopt;
  for (const KeptElement& element : context.store->elements) {
    if (element.name != "pageSetup") continue;
    // For this element the stored text is the relationship id itself, not XML. The first such
    // element decides the result, even when its id has no new counterpart.
    const auto found = context.relationship_ids.find(element.text);
    if (found == context.relationship_ids.end()) return std::nullopt;
    return found->second;
  }
  return std::nullopt;
}

std::string kept_sheet_elements_text(const KeptSheetContext& context) {
  std::string out;
  if (context.store == nullptr) return out;
  // The worksheet schema fixes the order of these elements, so they are gathered by name in that
  // order and not in the store's order.
  for (const std::string_view name : {"picture", "oleObjects", "controls"}) {
    for (const KeptElement& element : context.store->elements) {
      if (element.name != name) continue;
      if (auto text = rewrite_passthrough_xml(element.text, map_relationship_id(context.relationship_ids))) {
        out += *text;
      }
    }
  }
  return out;
}

// `vml_part` is the name the drawing is written under, which may differ from the name it was read
// with. Without relationships no part is made.
void write_vml_relationships(const KeptNameMap& names, const std::vector<KeptRelationship>& relationships,
                             std::string_view vml_part, PackageParts& package) {
  if (relationships.empty()) return;
  add_part(package, passthrough_write::rels_name_of(vml_part), std::nullopt,
           write_relationships_xml(relationships, names));
}

// Writes the kept drawing as a part of its own, bytes unchanged, and returns the id of its
// relationship in the sheet's list. Its own relationships keep their ids, so references inside the
// drawing still hold.
std::optional<std::string> write_kept_vml_drawing(const KeptSheetContext& context, RelationshipList& sheet_relationships,
                                                  PackageParts& package) {
  if (context.store == nullptr || !context.store->vml_drawing) return std::nullopt;
  const KeptPart& vml = *context.store->vml_drawing;
  const std::string name = allocate_kept_part_name(package, vml.name);
  add_shared_part(package, name, passthrough_write::VML_CONTENT_TYPE, vml.data);
  write_vml_relationships(context.part_names, vml.relationships, name, package);
  return add_relationship(sheet_relationships, "vmlDrawing", "/" + name);
}

// A sheet has one legacy drawing, so the note shapes are put into the kept text just before its
// closing tag. The returned text belongs to the part `notes_vml_part`, which is why the kept
// drawing's relationships are written under that name.
std::string merge_notes_into_kept_vml(const KeptSheetContext& context, std::string_view notes_vml,
                                      std::string_view notes_vml_part, PackageParts& package) {
  if (context.store == nullptr || !context.store->vml_drawing) return std::string(notes_vml);
  const KeptPart& vml = *context.store->vml_drawing;
  write_vml_relationships(context.part_names, vml.relationships, notes_vml_part, package);
  const std::string_view kept = *vml.data;
  const std::size_t close = kept.rfind("</xml>");
  if (close == std::string_view::npos) return std::string(notes_vml);

  // The first free block of shape ids above the kept shapes.
  std::uint64_t largest = 0;
  bool any = false;
  constexpr std::string_view shape_id = "_x0000_s";
  for (std::size_t pos = kept.find(shape_id); pos != std::string_view::npos; pos = kept.find(shape_id, pos + 1)) {
    std::size_t digit = pos + shape_id.size();
    std::uint64_t number = 0;
    std::size_t count = 0;
    while (digit < kept.size() && kept[digit] >= '0' && kept[digit] <= '9') {
      // Only the first 18 digits are added up, which fits in 64 bits. The remaining digits are
      // still stepped over.
      if (count < 18) number = number * 10 + std::uint64_t(kept[digit] - '0');
      ++count;
      ++digit;
    }
    if (count == 0) continue;
    any = true;
    largest = std::max(largest, number);
  }
  // Shape ids come in blocks of 1024. A largest id of 2051 lies in block 2, so the notes take
  // block 3 and start at 3073; with no numbered shape they take block 1 and start at 1025.
  const std::uint64_t block = any ? largest / 1024 + 1 : 1;

  std::string added;
  // The text box shape type is copied from the notes only if the kept text does not define that
  // id, so it is not defined twice. The 14 is the length of the closing tag, which is included.
  if (kept.find("id=\"_x0000_t202\"") == std::string_view::npos) {
    const std::size_t start = notes_vml.find("<v:shapetype");
    if (start != std::string_view::npos) {
      const std::size_t end = notes_vml.find("</v:shapetype>", start);
      if (end != std::string_view::npos) added.append(notes_vml.substr(start, end + 14 - start));
    }
  }
  std::uint64_t k = 0;
  for (const auto& [start, end] : vml_shape_spans(notes_vml)) {
    ++k;
    const std::string_view span = notes_vml.substr(start, end - start);
    constexpr std::string_view id_open = "id=\"_x0000_s";
    const std::size_t id = span.find(id_open);
    const std::size_t quote = id == std::string_view::npos ? id : span.find('"', id + id_open.size());
    // A shape without an id of this form is copied as it stands, though it still uses up a number.
    if (quote == std::string_view::npos) {
      added.append(span);
      continue;
    }
    // The 4 keeps the opening id=" of the span; the part from the closing quote on is added after
    // the new number.
    added.append(span.substr(0, id + 4));
    added += "_x0000_s";
    added += std::to_string(block * 1024 + k);
    added.append(span.substr(quote));
  }

  std::string head(kept.substr(0, close));
  const std::size_t idmap = head.find("<o:idmap");
  // A failed search is carried through to the last test, so a drawing without an id map is left
  // alone. Otherwise the new block joins the list: data="1" becomes data="1,3" for block 3.
  const std::size_t data = idmap == std::string::npos ? idmap : head.find("data=\"", idmap);
  const std::size_t data_end = data == std::string::npos ? data : head.find('"', data + 6);
  if (data_end != std::string::npos) head.insert(data_end, "," + std::to_string(block));
  head += added;
  // The offset of the closing tag belongs to the kept text. The head may have grown since, so the
  // tail is taken from the original.
  head.append(kept.substr(close));
  return head;
}

}  // namespace quorvel::xlsx
