// Workbook-level capture: package relationships, workbook-part relationships, chart sheets and the
// external references each succeed or fail alone, with their own notices; fileVersion and the
// calculation features are regenerated from the attributes the model knows to keep.

#include "xlsx/passthrough/workbook_extras.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"

namespace quorvel::xlsx {

namespace passthrough_workbook {

// Returns the first match as a pointer into the given vector, or null; the pointer is good only
// while the vector is unchanged.
const KeptRelationship* find_by_id(const std::vector<KeptRelationship>& relationships, std::string_view id) {
  for (const KeptRelationship& r : relationships) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

std::optional<std::string_view> id_attribute(const XmlElement& element) { return xml_attr(element, "id"); }

// The first 31 characters.
std::string_view first_31(std::string_view text) {
  // `pos` counts bytes and `n` counts code points, so 31 two-byte letters give 62 bytes and no
  // character is cut in half. A shorter text comes back whole.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < 31 && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return text.substr(0, pos);
}

// Sheet names in a workbook hold at most 31 characters, so longer spellings are compared by that
// much alone. Case is ignored for ASCII letters only.
bool same_sheet_name(std::string_view a, std::string_view b) { return core::equals_ascii_nocase(first_31(a), first_31(b)); }

bool has_worksheet(const model::Workbook& workbook, std::string_view name) {
  for (const model::SharedSheet& sheet : workbook.sheets) {
    if (same_sheet_name(sheet->name, name)) return true;
  }
  return false;
}

// Writes the element anew from these five attributes, in this order. An absent one is left out and
// any other attribute is lost.
std::string file_version_text(const XmlElement& element) {
  std::string out = "<fileVersion";
  for (const std::string_view name : {"appName", "lastEdited", "lowestEdited", "rupBuild", "codeName"}) {
    if (const auto value = xml_attr(element, name)) {
      out += " ";
      out += name;
      out += "=\"";
      append_escaped_xml_attr(out, *value);
      out += "\"";
    }
  }
  out += "/>";
  return out;
}

// Looks for the extension by its URI, ignoring case, and writes it anew with the constant's
// spelling. The first match decides: if it has no calcFeatures child, the search ends with none.
std::optional<std::string> calc_features_text(const XmlElement& root) {
  const XmlElement* ext_list = xml_child(root, "extLst");
  if (ext_list == nullptr) return std::nullopt;
  for (const XmlElement& ext : ext_list->children) {
    if (ext.name != "ext") continue;
    const auto uri = xml_attr(ext, "uri");
    if (!uri || uri->size() != CALC_FEATURES_URI.size() || !core::equals_ascii_nocase(*uri, CALC_FEATURES_URI)) continue;
    const XmlElement* features = xml_child(ext, "calcFeatures");
    if (features == nullptr) return std::nullopt;
    std::string out = "<ext uri=\"";
    out += CALC_FEATURES_URI;
    // The prefix is declared on the ext element itself, so the text stands on its own wherever it
    // is written.
    out += "\" xmlns:xcalcf=\"";
    out += CALC_FEATURES_NS;
    out += "\"><xcalcf:calcFeatures>";
    for (const XmlElement& feature : features->children) {
      if (feature.name != "feature") continue;
      const auto name = xml_attr(feature, "name");
      // A feature is known by its name alone; one without a name has nothing to write.
      if (!name) continue;
      out += "<xcalcf:feature name=\"";
      append_escaped_xml_attr(out, *name);
      out += "\"/>";
    }
    out += "</xcalcf:calcFeatures></ext>";
    return out;
  }
  return std::nullopt;
}

}  // namespace passthrough_workbook

// `sheet_flags` runs parallel to the sheet entries, and a set flag marks a sheet of the model. The
// number returned is the count of model sheets before the chart sheet. With the flags true, false,
// true, false and chart sheets at entries 1 and 3, the positions are 1 and 2. The element pointers
// lead into `workbook_root`, which must outlive the result.
std::vector<std::pair<std::size_t, const XmlElement*>> find_chart_sheets(
    const XmlElement& workbook_root, const std::vector<KeptRelationship>& workbook_relationships,
    const std::vector<bool>& sheet_flags) {
  std::vector<std::pair<std::size_t, const XmlElement*>> found;
  const XmlElement* sheets = xml_child(workbook_root, "sheets");
  if (sheets == nullptr || workbook_relationships.empty()) return found;
  std::unordered_map<std::string_view, const KeptRelationship*> by_id;
  for (const KeptRelationship& r : workbook_relationships) by_id.try_emplace(r.id, &r);
  std::size_t index = 0;
  std::size_t model_sheets = 0;
  for (const XmlElement& entry : sheets->children) {
    if (entry.name != "sheet") continue;
    // Counted before any entry is passed over, so the index stays in step with the flags. An entry
    // beyond the end of the flags is treated as one the model does not hold.
    const std::size_t i = index++;
    if (i < sheet_flags.size() && sheet_flags[i]) {
      ++model_sheets;
      continue;
    }
    const auto id = passthrough_workbook::id_attribute(entry);
    if (!id) continue;
    const auto rel = by_id.find(*id);
    if (rel != by_id.end() && type_is_one_of(*rel->second, {"chartsheet"})) found.emplace_back(model_sheets, &entry);
  }
  return found;
}

// Fills one store for the workbook, step by step, and returns null when capture is off or nothing
// was kept. A step that fails gives its notice and the later steps still run.
model::SharedPassthrough capture_passthrough_parts(PassthroughCapture& capture, Package& package,
                                                   ImportWarnings& warnings, std::string_view workbook_part,
                                                   const XmlElement& workbook_root,
                                                   const std::vector<bool>& sheet_flags) {
  using namespace passthrough_workbook;
  std::vector<KeptRelationship> workbook_rels;
  // If the relationships cannot be read the list stays empty and every lookup below misses.
  if (auto read = load_part_relationships(package, workbook_part)) workbook_rels = std::move(*read);
  const auto chart_sheets = find_chart_sheets(workbook_root, workbook_rels, sheet_flags);
  // With capture off the chart sheets are still looked up, only so that each can be named in a
  // notice.
  if (!capture.enabled) {
    for (const auto& [position, entry] : chart_sheets) {
      push_warning(warnings, "chart sheet \"" + std::string(xml_attr(*entry, "name").value_or("")) +
                                 "\" was skipped and is not kept on save");
    }
    if (capture.strict) {
      push_warning(warnings,
                   "unmodelled content of a Strict Open XML workbook (custom XML, links, controls\u2026) is not kept on "
                   "save");
    }
    return nullptr;
  }

  auto store = std::make_shared<PassthroughStore>();
  // One set goes through every capture call here, because the steps add to the same store and its
  // parts may hold each name only once.
  std::unordered_set<std::string> captured;

  if (auto root = load_part_relationships(package, "")) {
    for (const KeptRelationship& rel : *root) {
      if (!type_is_one_of(rel, {"extensibility", "custom-properties", "webextensiontaskpanes"})) continue;
      // The capture files the relationship under the store's part relationships, which belong to
      // the workbook part. A package-level one is caught in a temporary store and moved to the
      // root relationships instead.
      PassthroughStore temporary;
      auto kept = capture_part_closure(capture, package, temporary, {rel}, captured, {});
      if (!kept) {
        push_warning(warnings, std::string(relationship_short_type(rel)) + " was dropped: " + kept.error());
        continue;
      }
      for (KeptPart& part : temporary.parts) store->parts.push_back(std::move(part));
      for (KeptRelationship& r : temporary.part_relationships) store->root_relationships.push_back(std::move(r));
    }
  }

  for (const KeptRelationship& rel : workbook_rels) {
    if (!type_is_one_of(rel, {"xmlMaps", "customXml", "connections"})) continue;
    auto kept = capture_part_closure(capture, package, *store, {rel}, captured, {});
    if (!kept) {
      push_warning(warnings, std::string(relationship_short_type(rel)) + " part " + rel.target +
                                 " was dropped: " + kept.error());
    }
  }

  std::unordered_map<std::string, const KeptRelationship*> rels_by_id;  // the first of each id
  for (const KeptRelationship& r : workbook_rels) rels_by_id.try_emplace(r.id, &r);
  // These kinds count as written by the model, and kept parts may not normally refer to them. A
  // chart sheet consists of just such parts and the model does not hold it, so they are let
  // through for this step.
  const std::vector<std::string> chart_exceptions = {"chartsheet", "drawing", "chart", "chartex",
                                                     "chartstyle", "chartcolorstyle", "chartusershapes"};
  for (const auto& [position, entry] : chart_sheets) {
    const std::string name(xml_attr(*entry, "name").value_or(""));
    // The lookup cannot miss: find_chart_sheets returned only entries whose id is in this same
    // list of relationships. Both maps keep the first of a repeated id, so they agree on the
    // relationship.
    const KeptRelationship* rel = rels_by_id.at(std::string(*id_attribute(*entry)));
    auto kept = capture_part_closure(capture, package, *store, {*rel}, captured, chart_exceptions);
    if (!kept) {
      push_warning(warnings, "chart sheet \"" + name + "\" was dropped: " + kept.error());
      continue;
    }
    const std::string_view state = xml_attr(*entry, "state").value_or("");
    // Any state other than "hidden" and "veryHidden", an absent one included, is stored as
    // visible.
    store->chart_sheets.push_back(
        KeptChartSheet{name, rel->id, position, std::uint8_t(state == "hidden" ? 1 : state == "veryHidden" ? 2 : 0)});
  }

  if (const XmlElement* references = xml_child(workbook_root, "externalReferences")) {
    std::vector<std::string> ids;
    for (const XmlElement& reference : references->children) {
      if (reference.name != "externalReference") continue;
      if (const auto id = id_attribute(reference)) ids.emplace_back(*id);
    }
    if (!ids.empty()) {
      std::optional<std::string> error;
      std::vector<KeptRelationship> relationships;
      // The links are kept together or not at all. Formulas name an external workbook by its place
      // in this list, [1] being the first, so leaving one out would turn later numbers to the
      // wrong workbook.
      for (const std::string& id : ids) {
        const auto found = rels_by_id.find(id);
        const KeptRelationship* rel = found == rels_by_id.end() ? nullptr : found->second;
        if (rel == nullptr) {
          error = "a link has no part";
          break;
        }
        relationships.push_back(*rel);
      }
      if (!error) {
        auto kept = capture_part_closure(capture, package, *store, relationships, captured, {});
        if (!kept) error = std::move(kept.error());
      }
      if (error) {
        push_warning(warnings, "links to external workbooks were dropped: " + *error);
      } else {
        // Written anew with its own declaration of the r prefix, in the order and with the ids of
        // the source, so it does not lean on the workbook root's declarations.
        std::string text = "<externalReferences xmlns:r=\"";
        text += ns::REL;
        text += "\">";
        for (const std::string& id : ids) {
          text += "<externalReference r:id=\"";
          append_escaped_xml_attr(text, id);
          text += "\"/>";
        }
        text += "</externalReferences>";
        store->elements.push_back(KeptElement{"externalReferences", std::move(text)});
        push_warning(warnings, "links to external workbooks were kept; they are not followed or refreshed");
      }
    }
  }

  // These last two elements name no parts, so they are stored without a capture and cannot fail.
  if (const XmlElement* version = xml_child(workbook_root, "fileVersion")) {
    store->elements.push_back(KeptElement{"fileVersion", file_version_text(*version)});
  }
  if (auto features = calc_features_text(workbook_root)) {
    store->elements.push_back(KeptElement{"ext", std::move(*features)});
  }

  if (store->empty()) return nullptr;
  return store;
}

// Appends the trimmed text of each element named f, at any depth and in document order; blank ones
// are left out. In chart XML these elements hold the references to the cells being plotted.
// Earlier entries in `texts` stay.
void formula_element_texts(const XmlElement& element, std::vector<std::string>& texts) {
  if (element.name == "f") {
    const std::string_view trimmed = core::trim_white_space(element.text);
    if (!trimmed.empty()) texts.emplace_back(trimmed);
  }
  for (const XmlElement& child : element.children) formula_element_texts(child, texts);
}

namespace passthrough_workbook {

// Goes by the content type and not by the part's name. The match is broad: chart sheets, chart
// styles and chart colours contain the word as well as charts do.
bool is_chart_part(const KeptPart& part) { return part.content_type.find("chart") != std::string::npos; }

}  // namespace passthrough_workbook

// First gathers the names reachable from all kept chart sheets, then goes through the parts once.
// A chart shared by two chart sheets therefore gives one entry, and the entries follow the order
// of the store's parts.
std::vector<model::ChartSheetReferences> read_chart_sheet_references(const PassthroughStore& store) {
  using namespace passthrough_workbook;
  std::vector<model::ChartSheetReferences> out;
  std::unordered_set<std::string> reachable;
  for (const KeptChartSheet& chart_sheet : store.chart_sheets) {
    const KeptRelationship* rel = find_by_id(store.part_relationships, chart_sheet.relationship_id);
    if (rel == nullptr) continue;
    for (const std::string& name : reachable_part_names(store, *rel)) reachable.insert(name);
  }
  for (const KeptPart& part : store.parts) {
    if (!is_chart_part(part) || part.data == nullptr) continue;
    std::string name = normalize_part_name(part.name);
    if (reachable.count(name) == 0) continue;
    auto read = chart_reference_spans(*part.data);
    // A part that cannot be read or holds no reference gets no entry; chart_sheet_is_kept then
    // takes the formulas from the part's own XML.
    if (!read || read->spans.empty()) continue;
    model::ChartSheetReferences chart;
    chart.part = std::move(name);
    // Copied before the next line moves the whole read result away. This copy is the list that
    // chart_sheet_is_kept consults later.
    chart.references = read->references;
    chart.read = std::make_shared<const model::KeptReferenceSpans>(std::move(*read));
    out.push_back(std::move(chart));
  }
  return out;
}

// Picks the workbook's entries whose part this chart sheet reaches. The pointers lead into the
// workbook's own list and last only as long as it is unchanged.
std::vector<const model::ChartSheetReferences*> chart_sheet_references_of(const model::Workbook& workbook,
                                                                          const PassthroughStore& store,
                                                                          const KeptChartSheet& chart_sheet) {
  using namespace passthrough_workbook;
  std::vector<const model::ChartSheetReferences*> out;
  const KeptRelationship* rel = find_by_id(store.part_relationships, chart_sheet.relationship_id);
  if (rel == nullptr || workbook.chart_sheet_references.empty()) return out;
  const std::unordered_set<std::string> reachable = reachable_part_names(store, *rel);
  for (const model::ChartSheetReferences& chart : workbook.chart_sheet_references) {
    if (reachable.count(chart.part) != 0) out.push_back(&chart);
  }
  return out;
}

// A chart sheet stays only while no worksheet has its name, its relationship is in the store and
// every sheet its charts name exists. If a chart plots Data!$B$2:$B$5 and the worksheet Data has
// been deleted, the name Data finds no worksheet and the result is false.
bool chart_sheet_is_kept(const model::Workbook& workbook, const PassthroughStore& store,
                         const KeptChartSheet& chart_sheet) {
  using namespace passthrough_workbook;
  // Sheet names must be unique within a workbook, so a worksheet that now has this name takes
  // precedence.
  if (has_worksheet(workbook, chart_sheet.name)) return false;
  const KeptRelationship* rel = find_by_id(store.part_relationships, chart_sheet.relationship_id);
  if (rel == nullptr) return false;
  const std::unordered_set<std::string> reachable = reachable_part_names(store, *rel);
  std::vector<std::string> formulas;
  for (const KeptPart& part : store.parts) {
    if (!is_chart_part(part)) continue;
    const std::string name = normalize_part_name(part.name);
    if (reachable.count(name) == 0) continue;
    // A part whose references follow the edits names the sheets it names now.
    const auto followed = std::find_if(workbook.chart_sheet_references.begin(), workbook.chart_sheet_references.end(),
                                       [&name](const model::ChartSheetReferences& c) { return c.part == name; });
    // Taking the followed references and skipping the stored XML matters after a rename: the XML
    // still has the old sheet name, which would no longer be found.
    if (followed != workbook.chart_sheet_references.end()) {
      formulas.insert(formulas.end(), followed->references.begin(), followed->references.end());
      continue;
    }
    auto tree = parse_xml_tree(*part.data);
    // A part that does not parse adds no formulas and so does not by itself rule the chart sheet
    // out.
    if (!tree) continue;
    formula_element_texts(*tree, formulas);
  }
  // References into other workbooks and error values give no sheet name, so they never stand in
  // the way.
  for (const std::string& formula : formulas) {
    for (const std::string& name : sheet_names_in_formula(formula)) {
      if (!has_worksheet(workbook, name)) return false;
    }
  }
  return true;
}

}  // namespace quorvel::xlsx
