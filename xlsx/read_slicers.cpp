/*
 * Builds a sheet's slicers in steps that pass their findings on through the context. Each drawing
 * frame first gives a slicer that knows only its name; the entries of the slicers parts are
 * gathered separately, and the two are then joined by name. That join must follow both reads of
 * the same sheet. Once the sheets and their tables are in the workbook, the slicer caches tie each
 * slicer to a table column and take its selection from the filters. A slicer that fails a join is
 * removed with a warning.
 */
#include "xlsx/read_slicers.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/text.hpp"
#include "model/autofilter.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

namespace {

constexpr std::string_view SLICER_DRAWING_URI = "http://schemas.microsoft.com/office/drawing/2010/slicer";

// The result points into `relationships`, so it lasts only as long as that vector is left alone.
// Ids are compared exactly, and an external relationship is passed over even when its id fits.
const Relationship* slicer_relationship(const std::vector<Relationship>& relationships, std::string_view id) {
  for (const Relationship& r : relationships)
    if (r.id == id && !r.external) return &r;
  return nullptr;
}

// The first element of that local name at any depth below `e` (an extLst's ext), or null.
const XmlElement* slicer_find(const XmlElement& e, std::string_view name, int depth = 4) {
  // Depth-first: a child is tested before its own descendants, and those before its next sibling.
  // The default depth of 4 reaches elements up to five levels below `e`.
  for (const XmlElement& child : e.children) {
    if (child.name == name) return &child;
    if (depth > 0)
      if (const XmlElement* found = slicer_find(child, name, depth - 1)) return found;
  }
  return nullptr;
}

// A slicer's name as the notices quote it.
std::string slicer_shown_name(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// True means the frame was a slicer's and has been dealt with, even if it was skipped with a
// warning; false means it has another uri and nothing was changed.
bool read_slicer_frame(XlsxReadContext& context, model::Sheet& sheet, const XmlElement& data,
                       const model::Anchor& anchor) {
  if (xml_attr(data, "uri").value_or("") != SLICER_DRAWING_URI) return false;
  const XmlElement* slicer = xml_child(data, "slicer");
  const std::optional<std::string_view> name = slicer != nullptr ? xml_attr(*slicer, "name") : std::nullopt;
  if (!name) {
    push_warning_str(context.warnings, "a slicer without a name was skipped");
    return true;
  }
  if (sheet.slicers.size() >= MAX_SHEET_SLICERS) {
    push_warning_str(context.warnings, "a sheet holds too many slicers; the others were skipped");
    return true;
  }
  model::Slicer s;
  // The id is the key by which the later steps find this slicer again, so the frame's name is
  // stored under it. The caption is provisional until the matching entry replaces it.
  s.id = take_object_id(context);
  s.anchor = anchor;
  s.caption = std::string(*name);
  context.slicer_frames[s.id] = std::string(*name);
  sheet.slicers.push_back(std::move(s));
  return true;
}

core::Result<core::Unit, FileError> read_slicer_list(XlsxReadContext& context, const XmlElement& list,
                                                     const std::vector<Relationship>& relationships) {
  for (const XmlElement& item : list.children) {
    if (item.name != "slicer") continue;
    const std::optional<std::string_view> id = xml_attr(item, "id");
    const Relationship* rel = id ? slicer_relationship(relationships, *id) : nullptr;
    if (rel == nullptr) continue;
    // An error ends the whole read, while an empty root only skips this item.
    auto root = warn_missing_part(context, rel->target);
    if (!root) return core::Err{std::move(root.error())};
    if (!*root) continue;
    for (const XmlElement& e : (*root)->children) {
      if (e.name != "slicer") continue;
      // The count runs over all the lists read since the last match, not over this part alone.
      // Entries past it are dropped without a warning.
      if (context.slicer_entries.size() >= MAX_SHEET_SLICERS) break;
      XlsxReadContext::SlicerEntry entry;
      entry.name = std::string(xml_attr(e, "name").value_or(""));
      entry.cache = std::string(xml_attr(e, "cache").value_or(""));
      entry.caption = std::string(xml_attr(e, "caption").value_or(entry.name));
      // A missing count gives 1, a count of 0 is raised to 1 and 50,000 is lowered to 20,000.
      entry.columns = std::clamp<std::uint32_t>(xml_attr_u32(e, "columnCount").value_or(1), 1, 20'000);
      // The name is needed to find the frame and the cache to find the table column, so an entry
      // lacking either is of no use later.
      if (!entry.name.empty() && !entry.cache.empty()) context.slicer_entries.push_back(std::move(entry));
    }
  }
  return core::Unit{};
}

void match_sheet_slicers(XlsxReadContext& context, model::Sheet& sheet) {
  std::erase_if(sheet.slicers, [&](model::Slicer& s) {
    const auto frame = context.slicer_frames.find(s.id);
    if (frame == context.slicer_frames.end()) return false;  // not one of this read's frames
    // The name is moved out first because the erase destroys the map's string.
    const std::string name = std::move(frame->second);
    context.slicer_frames.erase(frame);
    // Names must agree exactly, and the first of several equal entries wins. Entries are not used
    // up, so two frames of one name both take the same entry.
    const auto entry = std::find_if(context.slicer_entries.begin(), context.slicer_entries.end(),
                                    [&](const XlsxReadContext::SlicerEntry& e) { return e.name == name; });
    if (entry == context.slicer_entries.end()) {
      push_warning(context.warnings, "sheet \"" + sheet.name + "\": the slicer " + slicer_shown_name(name) +
                                         " has no entry in a slicers part and was skipped");
      return true;
    }
    s.caption = entry->caption;
    s.columns = entry->columns;
    context.slicer_caches_named[s.id] = entry->cache;
    return false;
  });
  // Entries belong to one sheet: left here, they could match frames of the next sheet and would
  // count towards its limit.
  context.slicer_entries.clear();
}

// Gives the lowercase names of the caches read, those of PivotTables included. The set is empty
// when no slicer waits for a cache, as the caches are then not opened at all.
core::Result<std::unordered_set<std::string>, FileError> resolve_slicers(XlsxReadContext& context,
                                                                          const XmlElement& workbook_root,
                                                                          const std::vector<Relationship>& relationships,
                                                                          model::Workbook& workbook) {
  std::unordered_set<std::string> cache_names;
  // The caches: name -> (the table's id in the file, the column's 1-based place); none for a cache
  // of a PivotTable.
  std::map<std::string, std::optional<std::pair<std::uint32_t, std::uint32_t>>> caches;
  if (!context.slicer_caches_named.empty()) {
    if (const XmlElement* ext_list = xml_child(workbook_root, "extLst")) {
      for (const XmlElement& ext : ext_list->children) {
        if (ext.name != "ext") continue;
        for (const XmlElement& list : ext.children) {
          if (list.name != "slicerCaches") continue;
          for (const XmlElement& item : list.children) {
            if (item.name != "slicerCache") continue;
            const std::optional<std::string_view> id = xml_attr(item, "id");
            const Relationship* rel = id ? slicer_relationship(relationships, *id) : nullptr;
            if (rel == nullptr) continue;
            auto root = warn_missing_part(context, rel->target);
            if (!root) return core::Err{std::move(root.error())};
            if (!*root) continue;
            const std::string name(xml_attr(**root, "name").value_or(""));
            if (name.empty()) continue;
            cache_names.insert(core::ascii_lower(name));
            const XmlElement* table = slicer_find(**root, "tableSlicerCache");
            const std::optional<std::uint32_t> table_id = table ? xml_attr_u32(*table, "tableId") : std::nullopt;
            const std::optional<std::uint32_t> column = table ? xml_attr_u32(*table, "column") : std::nullopt;
            // For caches of the same name, one with a table replaces whatever was there, while one
            // without is added only if the name is new. A table's cache therefore wins in either
            // order.
            if (table_id && column) caches[name] = std::pair{*table_id, *column};
            else caches.emplace(name, std::nullopt);
          }
        }
      }
    }
  }
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    if (workbook.sheets[i]->slicers.empty()) continue;
    model::Sheet* sheet = model::sheet_mut(workbook, i);
    std::erase_if(sheet->slicers, [&](model::Slicer& s) {
      const auto named = context.slicer_caches_named.find(s.id);
      // A slicer with no cache noted for it did not come through the matching step and is kept as
      // it is.
      if (named == context.slicer_caches_named.end()) return false;
      const std::string told = "sheet \"" + sheet->name + "\": the slicer " + slicer_shown_name(s.caption);
      const auto cache = caches.find(named->second);
      if (cache == caches.end()) {
        push_warning(context.warnings, told + " has no slicer cache and was skipped");
        return true;
      }
      if (!cache->second) {
        push_warning(context.warnings, told + " filters a PivotTable, which slicers here cannot, and was skipped");
        return true;
      }
      // The file's table id leads to a name, which is then looked for among this sheet's tables
      // only; a table on another sheet counts as not found.
      const auto table_name = context.table_names_by_file_id.find(cache->second->first);
      const model::Table* table = nullptr;
      if (table_name != context.table_names_by_file_id.end())
        for (const model::Table& t : sheet->tables)
          if (core::equals_ascii_nocase(t.name, table_name->second)) table = &t;
      const std::uint32_t column = cache->second->second;
      // Places count from 1, so a table of three columns takes 1 to 3, and 3 reads `columns[2]`.
      // Zero has to be refused here because the unsigned `column - 1` below would wrap.
      if (table == nullptr || column == 0 || column > table->columns.size()) {
        push_warning(context.warnings, told + " names no table column of its sheet and was skipped");
        return true;
      }
      s.table = table->name;
      s.column = table->columns[column - 1].name;
      // The items it shows chosen are those the table's filter keeps on its column, else the sheet's.
      for (const model::FilterEntry& e : table->filter) {
        // Only a filter by values gives a selection; any other kind of criterion leaves it unset.
        // Filter entries count columns from 0, hence the `column - 1`.
        const auto* values = std::get_if<model::FilterValues>(&e.criterion);
        if (e.column == column - 1 && values) s.selected = values->values;
      }
      if (!s.selected && sheet->autofilter) {
        const model::AutoFilter& filter = *sheet->autofilter;
        // The sheet's filter may start at another column than the table, so the place is converted
        // through the grid. With the table starting at 2, place 3 is grid column 4, and in a
        // filter starting at 1 that is entry 3. The range test keeps the unsigned subtraction from
        // wrapping.
        const std::uint32_t at = table->range.start.col + column - 1;
        if (at >= filter.range.start.col && at <= filter.range.end.col) {
          for (const model::FilterEntry& e : filter.criteria) {
            const auto* values = std::get_if<model::FilterValues>(&e.criterion);
            if (e.column == at - filter.range.start.col && values) s.selected = values->values;
          }
        }
      }
      return false;
    });
  }
  context.slicer_caches_named.clear();
  return cache_names;
}

}  // namespace quorvel::xlsx
