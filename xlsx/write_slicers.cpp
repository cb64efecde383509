// The slicers of a save: each slicer of a table written as other producers write one, a slicers
// part per sheet (listed in the worksheet's extLst), a slicer cache per slicer (listed in the
// workbook's extLst, with the defined name each cache has), and the slicer's frame in the sheet's
// drawing (written by the drawing writer).

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace {

constexpr std::string_view SLICER_X15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
constexpr std::string_view SLICER_REL = "http://schemas.microsoft.com/office/2007/relationships/slicer";
constexpr std::string_view SLICER_CACHE_REL = "http://schemas.microsoft.com/office/2007/relationships/slicerCache";
// A slicer's button height, in EMU, as other producers write it by default.
constexpr std::uint64_t SLICER_ROW_HEIGHT = 241'300;

// Whether the save's tables writer writes this table (a one-row table with a totals row has no
// room for itself and is left out).
bool slicer_table_written(const model::Table& table) { return !(table.range.rows() == 1 && table.totals_row); }

// `base`, else `base` with the first free number after `gap` ("Region 1", "Slicer_Region1"), free
// of every name of `taken` (lower-case) and of the workbook's defined names.
std::string slicer_free_name(const std::string& base, std::string_view gap, const PackageParts& parts,
                             const model::Workbook& workbook) {
  const auto free = [&](const std::string& name) {
    const std::string lower = core::ascii_lower(name);
    if (parts.slicer_names.count(lower) != 0) return false;
    for (const model::DefinedName& n : workbook.names)
      if (core::ascii_lower(n.name) == lower) return false;
    return true;
  };
  if (free(base)) return base;
  for (std::uint64_t k = 1;; ++k) {
    std::string name = base + std::string(gap) + std::to_string(k);
    if (free(name)) return name;
  }
}

// A defined name's letters, digits, "_" and ".": every other character becomes "_".
std::string slicer_cache_base(std::string_view column) {
  std::string out = "Slicer_";
  for (const char c : column) {
    const unsigned char u = static_cast<unsigned char>(c);
    out.push_back(u < 0x80 && (std::isalnum(u) || c == '_' || c == '.') ? c : '_');
  }
  return out;
}

}  // namespace

std::vector<SheetSlicer> plan_sheet_slicers(const model::Workbook& workbook, std::size_t sheet_index,
                                            PackageParts& parts) {
  std::vector<SheetSlicer> out;
  if (sheet_index >= workbook.sheets.size()) return out;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  for (const model::Slicer& s : sheet.slicers) {
    // The id the tables writer gives the slicer's table: the next ones, in the sheet's order.
    std::uint32_t table_id = parts.table_id_count;
    const model::Table* table = nullptr;
    for (const model::Table& t : sheet.tables) {
      if (!slicer_table_written(t)) continue;
      ++table_id;
      if (core::equals_ascii_nocase(t.name, s.table)) {
        table = &t;
        break;
      }
    }
    // A plain index (none: past every column) rather than an optional, which GCC takes for unset below.
    std::size_t column = SIZE_MAX;
    if (table != nullptr) column = model::table_column_index(*table, s.column).value_or(SIZE_MAX);
    const std::string shown = s.caption.empty() ? s.column : s.caption;
    if (table == nullptr || column >= table->columns.size()) {
      parts.dropped_slicers.push_back("\"" + sheet.name + "\": \"" + shown + "\"");
      continue;
    }
    SheetSlicer w;
    w.slicer = &s;
    w.table_id = table_id;
    w.column = std::uint32_t(column) + 1;
    w.name = slicer_free_name(shown.empty() ? std::string("Slicer") : shown, " ", parts, workbook);
    parts.slicer_names.insert(core::ascii_lower(w.name));
    w.cache = slicer_free_name(slicer_cache_base(table->columns[column].name), "", parts, workbook);
    parts.slicer_names.insert(core::ascii_lower(w.cache));
    out.push_back(std::move(w));
  }
  return out;
}

std::string write_sheet_slicers(const std::vector<SheetSlicer>& slicers, PackageParts& parts, RelationshipList& rels) {
  if (slicers.empty()) return {};
  std::string text(XML_DECLARATION);
  text += "<slicers xmlns=\"";
  text += ns::X14;
  text += "\" xmlns:mc=\"";
  text += ns::MC;
  text += "\" mc:Ignorable=\"x\" xmlns:x=\"";
  text += ns::MAIN;
  text += "\">";
  for (const SheetSlicer& s : slicers) {
    text += "<slicer";
    append_attr(text, "name", s.name);
    append_attr(text, "cache", s.cache);
    append_attr(text, "caption", s.slicer->caption.empty() ? s.slicer->column : s.slicer->caption);
    if (s.slicer->columns > 1) append_attr_u64(text, "columnCount", s.slicer->columns);
    append_attr_u64(text, "rowHeight", SLICER_ROW_HEIGHT);
    text += "/>";
    parts.slicer_caches.push_back(PackageParts::SlicerCache{s.cache, s.slicer->column, s.table_id, s.column});
  }
  text += "</slicers>";
  const std::string file = "slicer" + std::to_string(++parts.slicer_part_count) + ".xml";
  add_part(parts, "xl/slicers/" + file, "application/vnd.ms-excel.slicer+xml", std::move(text));
  return add_relationship_with_type(rels, SLICER_REL, "../slicers/" + file);
}

void write_slicer_list_extension(std::string& out, std::string_view relationship_id) {
  out += "<ext uri=\"{3A4CF648-6AED-40f4-86FF-DC5316D8AED3}\" xmlns:x15=\"";
  out += SLICER_X15;
  out += "\"><x14:slicerList xmlns:x14=\"";
  out += ns::X14;
  out += "\"><x14:slicer r:id=\"";
  append_escaped_xml_attr(out, relationship_id);
  out += "\"/></x14:slicerList></ext>";
}

std::string write_slicer_caches(PackageParts& parts, RelationshipList& workbook_rels) {
  if (parts.slicer_caches.empty()) return {};
  std::string ext = "<ext uri=\"{46BE6895-7355-4a93-B00E-2C351335B9C9}\" xmlns:x15=\"";
  ext += SLICER_X15;
  ext += "\"><x15:slicerCaches xmlns:x14=\"";
  ext += ns::X14;
  ext += "\">";
  for (std::size_t i = 0; i < parts.slicer_caches.size(); ++i) {
    const PackageParts::SlicerCache& c = parts.slicer_caches[i];
    std::string text(XML_DECLARATION);
    text += "<slicerCacheDefinition xmlns=\"";
    text += ns::X14;
    text += "\" xmlns:mc=\"";
    text += ns::MC;
    text += "\" mc:Ignorable=\"x\" xmlns:x=\"";
    text += ns::MAIN;
    text += "\"";
    append_attr(text, "name", c.name);
    append_attr(text, "sourceName", c.source);
    text += "><extLst><x:ext uri=\"{2F2917AC-EB37-4324-AD4E-5DD8C200BD13}\" xmlns:x15=\"";
    text += SLICER_X15;
    text += "\"><x15:tableSlicerCache";
    append_attr_u64(text, "tableId", c.table_id);
    append_attr_u64(text, "column", c.column);
    text += "/></x:ext></extLst></slicerCacheDefinition>";
    const std::string file = "slicerCache" + std::to_string(i + 1) + ".xml";
    add_part(parts, "xl/slicerCaches/" + file, "application/vnd.ms-excel.slicerCache+xml", std::move(text));
    const std::string id = add_relationship_with_type(workbook_rels, SLICER_CACHE_REL, "slicerCaches/" + file);
    ext += "<x14:slicerCache r:id=\"";
    append_escaped_xml_attr(ext, id);
    ext += "\"/>";
  }
  ext += "</x15:slicerCaches></ext>";
  return ext;
}

std::string slicer_cache_defined_names(const PackageParts& parts) {
  std::string out;
  for (const PackageParts::SlicerCache& c : parts.slicer_caches) {
    out += "<definedName";
    append_attr(out, "name", c.name);
    out += ">#N/A</definedName>";
  }
  return out;
}

}  // namespace quorvel::xlsx
