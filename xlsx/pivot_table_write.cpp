// Pivot table definition parts: the table's fields over its cache (rows, columns, page fields,
// data fields), item visibility from its filters, sorting, collapsed items, subtotals, grand totals,
// layout and style. No report is written: the cache refreshes on load and the report cells are
// ordinary sheet cells.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/pivot_parts.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace pivot_table_write {

// The words one summary function needs: `caption` begins a generated data field name, `subtotal`
// is the attribute value written to the file. Both view string literals, so a copy needs no owner
// to stay valid.
struct FunctionWords {
  std::string_view caption;
  std::string_view subtotal;  // empty for Sum
};

// Sum has no subtotal word because it is the format's default, and definition_text leaves the
// attribute out for an empty word. A value outside the enumerators falls past the switch and is
// treated as Sum.
FunctionWords function_words(model::PivotFunc f) {
  switch (f) {
    case model::PivotFunc::Sum: return {"Sum", ""};
    case model::PivotFunc::Count: return {"Count", "count"};
    case model::PivotFunc::Average: return {"Average", "average"};
    case model::PivotFunc::Max: return {"Max", "max"};
    case model::PivotFunc::Min: return {"Min", "min"};
    case model::PivotFunc::Product: return {"Product", "product"};
    case model::PivotFunc::CountNumbers: return {"Count Numbers", "countNums"};
    case model::PivotFunc::StdDev: return {"StdDev", "stdDev"};
    case model::PivotFunc::StdDevP: return {"StdDevp", "stdDevp"};
    case model::PivotFunc::Var: return {"Var", "var"};
    case model::PivotFunc::VarP: return {"Varp", "varp"};
  }
  return {"Sum", ""};
}

// The item texts of a cache field in cache order. A position in this list is what the file calls
// the item's index, so both the `item` elements and the page field's `item` attribute depend on
// this order staying as it is. A grouped field answers with its group items in place of its own
// values.
std::vector<std::string> item_texts(const CacheField& field) {
  if (field.group) return field.group->items;
  std::vector<std::string> texts;
  texts.reserve(field.items.size());
  for (const core::Value& v : field.items) texts.push_back(shared_item_text(v));
  return texts;
}

// Writes one axis as a list of cache field indexes, or nothing when the axis is empty. With
// `values` set, the pseudo-field -2, which stands for the data fields, goes in before entry
// `position`, or last when `position` is at or past the end. Indexes 4 and 7 with position 1 give
// 4, -2, 7 and a count of 3.
void append_axis_list(std::string& out, std::string_view name, const std::vector<std::uint32_t>& indexes, bool values,
                      std::size_t position) {
  if (indexes.empty() && !values) return;
  out += "<";
  out += name;
  out += " count=\"" + std::to_string(indexes.size() + (values ? 1 : 0)) + "\">";
  for (std::size_t k = 0; k < indexes.size(); ++k) {
    if (values && k == position) out += "<field x=\"-2\"/>";
    out += "<field x=\"" + std::to_string(indexes[k]) + "\"/>";
  }
  // Takes over exactly where the loop could not have placed the -2, so it is written once for any
  // position, also when `indexes` is empty.
  if (values && position >= indexes.size()) out += "<field x=\"-2\"/>";
  out += "</";
  out += name;
  out += ">";
}

// Builds the whole part in two stages: first the model's column names are resolved to cache field
// indexes, then the XML is appended in one pass. The schema fixes the element order (location,
// pivotFields, rowFields, colFields, pageFields, dataFields, style), so blocks cannot be swapped.
// `pending.axis_fields` runs parallel to the pivot's rows followed by its columns, and its indexes
// must lie within `pending.fields`.
std::string definition_text(const PendingPivotTable& pending, const model::PivotTable& pivot,
                            const NumberFormatLookup& number_format_id) {
  const std::vector<CacheField>& fields = pending.fields;
  const std::size_t row_count = pivot.rows.size();
  std::vector<std::uint32_t> row_list;
  std::vector<std::uint32_t> column_list;
  for (std::size_t k = 0; k < pending.axis_fields.size(); ++k) {
    // An axis entry without a cache field is dropped from the lists, so from here on a position in
    // `row_list` can be smaller than the position in `pivot.rows`.
    if (!pending.axis_fields[k]) continue;
    (k < row_count ? row_list : column_list).push_back(*pending.axis_fields[k]);
  }

  // Lower-cased names: of the first database and calculated field of each name, and of the first
  // axis field of each name (rows, then columns).
  std::unordered_map<std::string, std::uint32_t> database_by_name;
  std::unordered_map<std::string, std::uint32_t> calculated_by_name;
  for (std::uint32_t i = 0; i < fields.size(); ++i) {
    // try_emplace keeps the first field when several share a name apart from letter case.
    if (fields[i].source_column) database_by_name.try_emplace(core::fold_case(fields[i].name), i);
    if (fields[i].formula) calculated_by_name.try_emplace(core::fold_case(fields[i].name), i);
  }
  std::unordered_map<std::string, std::size_t> axis_by_name;
  for (std::size_t k = 0; k < pivot.rows.size() + pivot.columns.size(); ++k) {
    const model::PivotField& axis = k < row_count ? pivot.rows[k] : pivot.columns[k - row_count];
    axis_by_name.try_emplace(core::fold_case(axis.source_col), k);
  }
  // Folds the name before searching, since the maps are keyed by folded names; a raw lookup would
  // miss any name with capitals.
  const auto lookup = [](const std::unordered_map<std::string, std::uint32_t>& map,
                         std::string_view name) -> std::optional<std::uint32_t> {
    const auto found = map.find(core::fold_case(name));
    if (found == map.end()) return std::nullopt;
    return found->second;
  };

  std::unordered_map<std::uint32_t, const model::PivotFilter*> filter_map;
  std::vector<std::pair<std::uint32_t, const model::PivotFilter*>> pages;
  std::unordered_map<std::uint32_t, std::size_t> page_of;  // cache field -> its entry in `pages`
  for (const model::PivotFilter& filter : pivot.filters) {
    // A filter on a column that is also an axis restricts that axis and never becomes a page
    // field, even when the axis has no cache field. If several filters name the same axis field,
    // the last one is used.
    if (const auto axis = axis_by_name.find(core::fold_case(filter.source_col)); axis != axis_by_name.end()) {
      const std::size_t k = axis->second;
      if (k < pending.axis_fields.size() && pending.axis_fields[k]) filter_map[*pending.axis_fields[k]] = &filter;
      continue;
    }
    const auto field = lookup(database_by_name, filter.source_col);
    // For page fields the first filter on a field is kept and later ones are skipped, so a field
    // is listed only once in `pages`.
    if (!field || page_of.count(*field) != 0) continue;
    page_of.emplace(*field, pages.size());
    pages.emplace_back(*field, &filter);
    filter_map[*field] = &filter;
  }

  std::vector<std::pair<std::uint32_t, const model::PivotValue*>> data;
  std::vector<bool> is_data_field(fields.size(), false);
  for (const model::PivotValue& value : pivot.values) {
    // Database fields are tried before calculated ones, so a source column wins over a formula
    // field of the same name. A value that matches neither is left out, and the counts below come
    // from `data`, not from `pivot.values`.
    std::optional<std::uint32_t> field = lookup(database_by_name, value.source_col);
    if (!field) field = lookup(calculated_by_name, value.source_col);
    if (!field) continue;
    data.emplace_back(*field, &value);
    is_data_field[*field] = true;
  }

  // The values take a place on an axis only when there are at least two data fields; a single one
  // needs no -2 entry.
  const bool data_on_rows = data.size() >= 2 && pivot.values_on_rows;
  const bool data_on_columns = data.size() >= 2 && !pivot.values_on_rows;
  std::size_t row_position = row_list.size();
  if (pivot.values_position) {
    // `values_position` counts the model's row fields, while `row_position` must count only those
    // that were resolved. With axis fields 4, none, 7 and a position of 2, one of the first two is
    // resolved, so the result is 1 and the list reads 4, -2, 7.
    const std::size_t limit = std::size_t(std::min<std::uint64_t>(*pivot.values_position, pivot.rows.size()));
    row_position = 0;
    for (std::size_t k = 0; k < limit && k < pending.axis_fields.size(); ++k) row_position += pending.axis_fields[k] ? 1 : 0;
  }

  const std::size_t c = column_list.size();
  const std::size_t r = row_list.size() + (data_on_rows ? 1 : 0);
  // The offset counts from the top of the report: one row for the header, one for each column
  // field and one more for the values' own level. Two column fields with two data fields on
  // columns give 2 + 1 + 1 = 4.
  const std::size_t first_data_row = c > 0 ? c + (data_on_columns ? 1 : 0) + 1 : 1;
  std::size_t first_data_col = 0;
  // Compact layout puts all row fields in one column; the other layouts use a column per row
  // level. Three row levels give 1 in compact and 3 in tabular layout.
  if (r > 0 || c > 0) first_data_col = pivot.layout == model::PivotLayout::Compact ? 1 : std::max<std::size_t>(r, 1);
  core::CellRef corner = pivot.anchor;
  if (pivot.last_range) {
    // The row and the column are checked separately, so the range never ends above or left of its
    // anchor. With anchor B3 and a last range ending at D1, the row stays 3 and the column becomes
    // D, giving B3:D3. Without a last range the reference is the anchor alone.
    if (pivot.last_range->end.row >= pivot.anchor.row) corner.row = pivot.last_range->end.row;
    if (pivot.last_range->end.col >= pivot.anchor.col) corner.col = pivot.last_range->end.col;
  }
  const std::string ref = core::range_ref_to_a1(core::RangeRef{pivot.anchor, corner});

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotTableDefinition xmlns=\"";
  out += ns::MAIN;
  out += "\" name=\"";
  // A name that is empty or only white space is replaced by one numbered from the pivot's place on
  // its sheet: index 0 gives PivotTable1.
  append_escaped_xml_attr(out, core::trim_white_space(pivot.name).empty()
                                   ? "PivotTable" + std::to_string(pending.pivot_index + 1)
                                   : pivot.name);
  out += "\" cacheId=\"" + std::to_string(pending.cache_id) +
         "\" applyNumberFormats=\"0\" applyBorderFormats=\"0\" applyFontFormats=\"0\" applyPatternFormats=\"0\" "
         "applyAlignmentFormats=\"0\" applyWidthHeightFormats=\"1\" dataCaption=\"Values\" updatedVersion=\"6\" "
         "minRefreshableVersion=\"3\" useAutoFormatting=\"1\" itemPrintTitles=\"1\" createdVersion=\"6\" indent=\"0\"";
  switch (pivot.layout) {
    case model::PivotLayout::Compact: out += " outline=\"1\" outlineData=\"1\""; break;
    case model::PivotLayout::Outline: out += " compact=\"0\" compactData=\"0\" outline=\"1\" outlineData=\"1\""; break;
    case model::PivotLayout::Tabular: out += " compact=\"0\" compactData=\"0\""; break;
  }
  if (pivot.values_on_rows) out += " dataOnRows=\"1\"";
  if (!pivot.show_headers) out += " showHeaders=\"0\"";
  // The two flags cross over: `grand_totals_cols` governs rowGrandTotals and `grand_totals_rows`
  // governs colGrandTotals. Pairing them by name would switch off the wrong totals.
  if (!pivot.grand_totals_cols) out += " rowGrandTotals=\"0\"";
  if (!pivot.grand_totals_rows) out += " colGrandTotals=\"0\"";
  out += " multipleFieldFilters=\"0\"><location ref=\"" + ref + "\" firstHeaderRow=\"1\" firstDataRow=\"" +
         std::to_string(first_data_row) + "\" firstDataCol=\"" + std::to_string(first_data_col) + "\"";
  if (!pages.empty()) out += " rowPageCount=\"" + std::to_string(pages.size()) + "\" colPageCount=\"1\"";
  out += "/><pivotFields count=\"" + std::to_string(fields.size()) + "\">";

  // For each cache field: on the row or column list, and its first axis field.
  std::vector<std::uint8_t> on_list(fields.size(), 0);  // 1 rows, 2 columns
  for (const std::uint32_t i : column_list) on_list[i] = 2;
  // Rows are marked after columns, so a field that is on both lists counts as a row field.
  for (const std::uint32_t i : row_list) on_list[i] = 1;
  std::vector<const model::PivotField*> axis_field_of(fields.size(), nullptr);
  // Runs backwards so that the first axis entry of a field is written last and stays. Its sorting
  // and collapsed items are the ones used when a field appears twice.
  for (std::size_t k = pending.axis_fields.size(); k-- > 0;) {
    if (!pending.axis_fields[k]) continue;
    axis_field_of[*pending.axis_fields[k]] = k < row_count ? &pivot.rows[k] : &pivot.columns[k - row_count];
  }
  for (std::uint32_t i = 0; i < fields.size(); ++i) {
    const CacheField& field = fields[i];
    const bool on_rows = on_list[i] == 1;
    const bool on_columns = on_list[i] == 2;
    const auto page_entry = page_of.find(i);
    const auto page = page_entry == page_of.end() ? pages.end() : pages.begin() + std::ptrdiff_t(page_entry->second);
    const bool on_page = !on_rows && !on_columns && page != pages.end();
    const bool is_data = is_data_field[i];

    // Hidden items from the filter that governs the field.
    const std::vector<std::string> texts = item_texts(field);
    std::vector<bool> hidden(texts.size(), false);
    const auto governing = filter_map.find(i);
    // A page filter with exactly one selected item is expressed by the `item` attribute of its
    // pageField below, so no items are hidden for it here.
    const bool page_single = page != pages.end() && page->second->selected && page->second->selected->size() == 1;
    if (governing != filter_map.end() && governing->second->selected && !page_single) {
      const std::unordered_set<std::string> selected(governing->second->selected->begin(),
                                                     governing->second->selected->end());
      std::size_t count = 0;
      for (std::size_t k = 0; k < texts.size(); ++k) {
        // Matching is by exact text, unlike field names, which ignore letter case.
        hidden[k] = selected.count(texts[k]) == 0;
        count += hidden[k] ? 1 : 0;
      }
      // A selection that matches none of the items would hide them all, so it is dropped instead:
      // with items A and B and only C selected, both are counted as hidden and then both are shown
      // again.
      if (count == texts.size()) std::fill(hidden.begin(), hidden.end(), false);
    }
    const bool any_hidden = std::find(hidden.begin(), hidden.end(), true) != hidden.end();

    out += "<pivotField";
    if (on_rows) out += " axis=\"axisRow\"";
    if (on_columns) out += " axis=\"axisCol\"";
    if (on_page) out += " axis=\"axisPage\"";
    if (is_data) out += " dataField=\"1\"";
    if (field.formula) out += " dragToRow=\"0\" dragToCol=\"0\" dragToPage=\"0\"";
    if (pivot.layout == model::PivotLayout::Outline) out += " compact=\"0\"";
    if (pivot.layout == model::PivotLayout::Tabular) out += " compact=\"0\" outline=\"0\"";
    if (field.group) out += " numFmtId=\"14\"";
    if (on_page && any_hidden) out += " multipleItemSelectionAllowed=\"1\"";
    out += " showAll=\"0\"";
    // Sorting and collapsed items come from row and column fields only; a page field has neither.
    const model::PivotField* axis = (on_rows || on_columns) ? axis_field_of[i] : nullptr;
    std::unordered_set<std::string> collapsed;
    if (axis != nullptr) collapsed.insert(axis->collapsed_items.begin(), axis->collapsed_items.end());
    if (axis != nullptr && axis->sort == model::PivotSort::Asc) out += " sortType=\"ascending\"";
    if (axis != nullptr && axis->sort == model::PivotSort::Desc) out += " sortType=\"descending\"";
    if (!pivot.subtotals) out += " defaultSubtotal=\"0\"";
    if (!pivot.subtotals_top) out += " subtotalTop=\"0\"";
    // A field on no axis, such as one used only as data, gets no item list. Its element is still
    // written, because the other parts of the definition refer to fields by their position among
    // these elements.
    if (!on_rows && !on_columns && !on_page) {
      out += "/>";
      continue;
    }
    // The count must include the default subtotal item appended after the loop: three items with
    // subtotals make 4.
    out += "><items count=\"" + std::to_string(texts.size() + (pivot.subtotals ? 1 : 0)) + "\">";
    for (std::size_t k = 0; k < texts.size(); ++k) {
      out += "<item x=\"" + std::to_string(k) + "\"";
      if (hidden[k]) out += " h=\"1\"";
      // `sd` set to 0 hides the item's details, which is how the file marks it as collapsed.
      if (collapsed.count(texts[k]) != 0) out += " sd=\"0\"";
      out += "/>";
    }
    if (pivot.subtotals) out += "<item t=\"default\"/>";
    out += "</items></pivotField>";
  }
  out += "</pivotFields>";
  append_axis_list(out, "rowFields", row_list, data_on_rows, row_position);
  append_axis_list(out, "colFields", column_list, data_on_columns, column_list.size());
  if (!pages.empty()) {
    out += "<pageFields count=\"" + std::to_string(pages.size()) + "\">";
    for (const auto& [i, filter] : pages) {
      out += "<pageField fld=\"" + std::to_string(i) + "\"";
      if (filter->selected && filter->selected->size() == 1) {
        const std::vector<std::string> texts = item_texts(fields[i]);
        const auto found = std::find(texts.begin(), texts.end(), filter->selected->front());
        // A selected text that is not among the items leaves the attribute out, so the page field
        // names no single item.
        if (found != texts.end()) out += " item=\"" + std::to_string(found - texts.begin()) + "\"";
      }
      out += " hier=\"-1\"/>";
    }
    out += "</pageFields>";
  }
  if (!data.empty()) {
    // The field that running totals and ranks are computed along: the first row field, else the
    // first column field, else index 0.
    const std::uint32_t base = !row_list.empty() ? row_list.front() : !column_list.empty() ? column_list.front() : 0;
    std::unordered_set<std::string> used;                 // lower-cased names given so far
    std::unordered_map<std::string, std::uint64_t> next;  // per lower-cased first name: the next n to try
    out += "<dataFields count=\"" + std::to_string(data.size()) + "\">";
    for (const auto& [i, value] : data) {
      const FunctionWords words = function_words(value->func);
      const std::string first = !core::trim_white_space(value->name).empty()
                                    ? value->name
                                    : std::string(words.caption) + " of " + fields[i].name;
      // Names are never given back, so the numbers below a name's counter are all taken.
      std::string name = first;
      // The counter belongs to the requested name, not the final one, and starts at 2. Three
      // values all called "Sum of Sales" become "Sum of Sales", "Sum of Sales2" and "Sum of
      // Sales3". The loop still checks `used`, because another value may have been given a
      // numbered name outright.
      std::uint64_t& n = next.try_emplace(core::fold_case(first), 2).first->second;
      if (used.count(core::fold_case(name)) != 0) {
        do {
          name = first + std::to_string(n++);
        } while (used.count(core::fold_case(name)) != 0);
      }
      used.insert(core::fold_case(name));
      out += "<dataField name=\"";
      append_escaped_xml_attr(out, name);
      out += "\" fld=\"" + std::to_string(i) + "\"";
      if (!words.subtotal.empty()) {
        out += " subtotal=\"";
        out += words.subtotal;
        out += "\"";
      }
      switch (value->show_as) {
        case model::ShowAs::Normal: out += " baseField=\"0\" baseItem=\"0\""; break;
        case model::ShowAs::PercentOfGrandTotal: out += " showDataAs=\"percentOfTotal\" baseField=\"0\" baseItem=\"0\""; break;
        case model::ShowAs::PercentOfColumnTotal: out += " showDataAs=\"percentOfCol\" baseField=\"0\" baseItem=\"0\""; break;
        case model::ShowAs::PercentOfRowTotal: out += " showDataAs=\"percentOfRow\" baseField=\"0\" baseItem=\"0\""; break;
        case model::ShowAs::RunningTotal:
          out += " showDataAs=\"runTotal\" baseField=\"" + std::to_string(base) + "\" baseItem=\"0\"";
          break;
        // No showDataAs is written for a rank; the extension element below carries it, while the
        // base field stays on the main element.
        case model::ShowAs::Rank: out += " baseField=\"" + std::to_string(base) + "\" baseItem=\"0\""; break;
      }
      // The lookup may be an empty callable, and it may return no id; either way the data field is
      // written without a number format.
      if (value->number_format && number_format_id) {
        if (const auto id = number_format_id(*value->number_format)) out += " numFmtId=\"" + std::to_string(*id) + "\"";
      }
      // The extension is a child element, so a rank needs an open and a closing tag where the
      // other modes close at once.
      if (value->show_as == model::ShowAs::Rank) {
        out += "><extLst><ext uri=\"{E15A36E0-9728-4e99-A89B-3F7291B0FE68}\" xmlns:x14=\"";
        out += ns::X14;
        out += "\"><x14:dataField pivotShowAs=\"rankDescending\"/></ext></extLst></dataField>";
      } else {
        out += "/>";
      }
    }
    out += "</dataFields>";
  }
  out += "<pivotTableStyleInfo";
  if (!pivot.style.empty()) {
    out += " name=\"";
    append_escaped_xml_attr(out, pivot.style);
    out += "\"";
  }
  out += " showRowHeaders=\"1\" showColHeaders=\"1\" showRowStripes=\"0\" showColStripes=\"0\" showLastColumn=\"1\"/>"
         "</pivotTableDefinition>";
  return out;
}

}  // namespace pivot_table_write

// Returning a view is sound although the FunctionWords is a temporary, because the view refers to
// a string literal and not to the struct.
std::string_view pivot_function_caption(model::PivotFunc func) { return pivot_table_write::function_words(func).caption; }
std::string_view pivot_function_subtotal(model::PivotFunc func) { return pivot_table_write::function_words(func).subtotal; }

// Adds one part per pending pivot table. The pending entries hold indexes into the workbook, not
// pointers, so its sheets and pivots must keep the order they had when the entries were made; an
// index past the end is skipped.
void write_pivot_table(const PivotWriteState& state, const model::Workbook& workbook, PackageParts& package,
                       const NumberFormatLookup& number_format_id) {
  for (const PendingPivotTable& pending : state.pending) {
    if (pending.sheet_index >= workbook.sheets.size()) continue;
    const model::Sheet& sheet = *workbook.sheets[pending.sheet_index];
    if (pending.pivot_index >= sheet.pivots.size()) continue;
    add_part(package, pending.part_name, "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml",
             pivot_table_write::definition_text(pending, sheet.pivots[pending.pivot_index], number_format_id));
  }
}

}  // namespace quorvel::xlsx
