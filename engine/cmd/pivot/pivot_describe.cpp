// What PivotTables a workbook holds and how each is laid out, with its source fields.

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "engine/cmd/pivot/handlers.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/items.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

// Describes PivotTables as JSON without changing the workbook. The list command describes each
// table from its stored layout alone, while the fields command adds the source's columns by
// building a cache from the table's source text. A source that can't be read doesn't fail that
// command: the layout still comes back, with an error text in place of the record count. Field
// names are matched without regard to ASCII case throughout.
constexpr std::string_view PIVOT_DESCRIBE_GROUPS[] = {"none", "years", "quarters", "months", "days"};
// Indexed, like the arrays around it, by the enum's numeric value, so the order must match the
// enum's declaration. An enumerator without an entry here would read past the end.
constexpr std::string_view PIVOT_DESCRIBE_SORTS[] = {"asc", "desc", "none"};
constexpr std::string_view PIVOT_DESCRIBE_LAYOUTS[] = {"compact", "outline", "tabular"};

bool pivot_describe_same(std::string_view a, std::string_view b) { return core::equals_ascii_nocase(a, b); }

// Works for any list whose entries have a `source_col`, which lets row and column fields, values
// and filters share one test.
template <class List>
bool pivot_describe_has(const List& list, std::string_view name) {
  for (const auto& entry : list) {
    if (pivot_describe_same(entry.source_col, name)) return true;
  }
  return false;
}

// Rows and columns use this same form, with the fields in layout order.
Json pivot_describe_axis(const std::vector<model::PivotField>& fields) {
  Json out = Json::array();
  for (const model::PivotField& f : fields) {
    Json e = Json::object();
    e["collapsed"] = f.collapsed_items;
    e["field"] = f.source_col;
    e["group"] = PIVOT_DESCRIBE_GROUPS[static_cast<std::size_t>(f.date_group)];
    e["sort"] = PIVOT_DESCRIBE_SORTS[static_cast<std::size_t>(f.sort)];
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

// Builds the description from the stored table without reading its source, so it works even when
// the source is gone. Optional settings that aren't set appear as null instead of being left out,
// so the set of keys stays the same for every table.
Json describe_pivot(const model::SheetList& sheets, std::size_t sheet, const model::PivotTable& t) {
  Json d = Json::object();
  d["id"] = t.id;
  d["name"] = t.name;
  // An index outside the list gives an empty name instead of an invalid access.
  d["sheet"] = sheet < sheets.size() ? sheets[sheet]->name : std::string();
  d["anchor"] = core::cell_ref_to_a1(t.anchor);
  // Null tells the caller that the table has no placed report yet.
  d["range"] = t.last_range ? Json(core::range_ref_to_a1(*t.last_range)) : Json(nullptr);
  d["source"] = t.source;
  d["rows"] = pivot_describe_axis(t.rows);
  d["columns"] = pivot_describe_axis(t.columns);
  Json values = Json::array();
  for (const model::PivotValue& v : t.values) {
    Json e = Json::object();
    e["field"] = v.source_col;
    e["func"] = pivot_func_key(v.func);
    e["name"] = v.name;
    e["numberFormat"] = v.number_format ? Json(*v.number_format) : Json(nullptr);
    e["showAs"] = show_as_key(v.show_as);
    values.push_back(std::move(e));
  }
  d["values"] = std::move(values);
  Json filters = Json::array();
  for (const model::PivotFilter& f : t.filters) {
    Json e = Json::object();
    e["field"] = f.source_col;
    // True when the field stands on neither axis. With Region among the rows, a filter on Region
    // limits the row items and gets false; with Region on no axis it gets true.
    e["report"] = !pivot_describe_has(t.rows, f.source_col) && !pivot_describe_has(t.columns, f.source_col);
    // Null means that no selection is set, which differs from an empty list, where a selection
    // exists but holds nothing.
    e["selected"] = f.selected ? Json(*f.selected) : Json(nullptr);
    filters.push_back(std::move(e));
  }
  d["filters"] = std::move(filters);
  d["layout"] = PIVOT_DESCRIBE_LAYOUTS[static_cast<std::size_t>(t.layout)];
  d["grandTotalsRows"] = t.grand_totals_rows;
  d["grandTotalsCols"] = t.grand_totals_cols;
  // Two flags become one word, and the position counts just while subtotals are on: with them off
  // the result is "none" whatever subtotals_top says.
  d["subtotals"] = !t.subtotals ? "none" : (t.subtotals_top ? "top" : "bottom");
  d["style"] = t.style;
  d["showHeaders"] = t.show_headers;
  Json calcs = Json::array();
  for (const model::PivotCalcField& c : t.calculated_fields) calcs.push_back({{"formula", c.formula}, {"name", c.name}});
  d["calculatedFields"] = std::move(calcs);
  d["valuesOnRows"] = t.values_on_rows;
  d["valuesPosition"] = t.values_position ? Json(*t.values_position) : Json(nullptr);
  return d;
}

// Makes one entry for each source column, in the source's order. The index `c` must mean the same
// column in the cache's names, its date flags and its numeric flags.
Json source_field_entries(const pivot::PivotCache& cache, const model::PivotTable& t, const model::Workbook& wb) {
  Json out = Json::array();
  for (std::size_t c = 0; c < cache.field_names.size(); ++c) {
    const std::string& name = cache.field_names[c];
    Json areas = Json::array();
    const bool rows = pivot_describe_has(t.rows, name);
    const bool columns = pivot_describe_has(t.columns, name);
    if (rows) areas.push_back("rows");
    if (columns) areas.push_back("columns");
    if (pivot_describe_has(t.values, name)) areas.push_back("values");
    // A field filtered while on an axis is listed under that axis alone, in line with `report` in
    // describe_pivot. Values are independent of this, so a field can show both "rows" and
    // "values".
    if (!rows && !columns && pivot_describe_has(t.filters, name)) areas.push_back("filters");
    Json e = Json::object();
    e["areas"] = std::move(areas);
    // The cast makes sure that a JSON boolean is written, whatever type the flags are stored as.
    e["date"] = static_cast<bool>(cache.is_date[c]);
    e["name"] = name;
    e["numeric"] = static_cast<bool>(cache.is_numeric[c]);
    // The samples are taken ungrouped, even when the table groups this field by date.
    e["samples"] = pivot::pivot_field_items(wb, cache, c, model::DateGroup::None, 5);
    out.push_back(std::move(e));
  }
  return out;
}

// Goes through the sheets in order and each sheet's tables in theirs; a workbook without
// PivotTables gives an empty array, not an error. No source is read, so one broken table can't
// spoil the list.
CommandResult pivot_list(Engine& engine, const Json&) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *engine.active_book()->model;
  Json out = Json::array();
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    for (const model::PivotTable& p : wb.sheets[s]->pivots) out.push_back(describe_pivot(wb.sheets, s, p));
  }
  return out;
}

CommandResult pivot_fields(Engine& engine, const Json& params) {
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *engine.active_book()->model;
  if (address->sheet >= wb.sheets.size() || address->pivot >= wb.sheets[address->sheet]->pivots.size()) {
    return core::Err{EngineError::message("There's no such PivotTable.")};
  }
  const model::PivotTable& t = wb.sheets[address->sheet]->pivots[address->pivot];
  Json d = describe_pivot(wb.sheets, address->sheet, t);
  // The cache is built afresh for this call, so the columns and samples show the source as it is
  // now, which may differ from what the last refresh saw.
  auto cache = pivot::build_pivot_cache(wb, t.source, address->sheet);
  Json fields = cache.ok() ? source_field_entries(*cache, t, wb) : Json::array();
  // Calculated fields aren't columns of the source, so they are added after those, even when the
  // source couldn't be read. They are matched against the value fields alone, so their areas are
  // either "values" or empty.
  for (const model::PivotCalcField& c : t.calculated_fields) {
    Json e = Json::object();
    e["areas"] = pivot_describe_has(t.values, c.name) ? Json::array({"values"}) : Json::array();
    e["calculated"] = true;
    e["date"] = false;
    e["formula"] = c.formula;
    e["name"] = c.name;
    e["numeric"] = true;
    e["samples"] = Json::array();
    fields.push_back(std::move(e));
  }
  d["fields"] = std::move(fields);
  // The answer carries either `records` or `error`, so a caller can tell from the key whether an
  // empty field list means an unreadable source.
  if (cache.ok()) {
    d["records"] = cache->row_count();
  } else {
    d["error"] = cache.error();
  }
  return d;
}

}  // namespace quorvel::engine::pivot_cmd
