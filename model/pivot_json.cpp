// Pivot tables, their row, column, value and filter fields and calculated fields in the workbook's
// JSON text. Every key of these records has a default, so none gives a missing-field error and their
// arrays may be short.

#include <string>

#include "model/json_record_helpers.hpp"
#include "model/json_records.hpp"
#include "model/pivot.hpp"

namespace quorvel::model {

using namespace json_detail;

// ---- Row and column fields ----

bool read_pivot_sort_json(JsonReader& r, PivotSort& out) { return read_enum(r, variant_names<PivotSort>(), out); }
// The names array lists the variants in enum order, so a name's place is its value: "Months"
// stands at 3, as DateGroup::Months does.
bool read_date_group_json(JsonReader& r, DateGroup& out) { return read_enum(r, variant_names<DateGroup>(), out); }

// Fills a local field and hands it to out at the end, so a failed read leaves out as it was.
bool read_pivot_field_json(JsonReader& r, PivotField& out) {
  using K = FieldKind;
  // The callback below gets a key's place in this table, so the table and the switch must change
  // together: "date_group" stands at 2 and is read by case 2. The place matters for the array form
  // as well, where values have no keys.
  static constexpr FieldSpec FIELDS[] = {
      {"source_col", K::Default}, {"sort", K::Default}, {"date_group", K::Default}, {"collapsed_items", K::Default}};
  PivotField f;
  if (!read_record(r, "PivotField", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_string(f.source_col);
          case 1: return read_pivot_sort_json(r, f.sort);
          case 2: return read_date_group_json(r, f.date_group);
          // The last key, collapsed_items at 3, falls to default so that every path of the lambda
          // returns a value.
          default: return read_string_list(r, f.collapsed_items);
        }
      })) {
    return false;
  }
  out = std::move(f);
  return true;
}

// Reads the list one record at a time through read_pivot_field_json; rows and columns both come
// through here and so share one form.
bool read_pivot_field_list_json(JsonReader& r, std::vector<PivotField>& out) {
  return read_record_list(r, out, [&](PivotField& f) { return read_pivot_field_json(r, f); });
}

// Writes the key as well as the array, so the caller must not write a key first. All four members
// go out even at their default values, in the order of the reader's table.
void write_pivot_field_list_json(JsonWriter& w, std::string_view key, const std::vector<PivotField>& fields) {
  w.key(key);
  w.begin_array();
  for (const PivotField& f : fields) {
    w.begin_object();
    w.key("source_col");
    w.string(f.source_col);
    w.key("sort");
    write_enum(w, f.sort);
    w.key("date_group");
    write_enum(w, f.date_group);
    w.key("collapsed_items");
    write_string_list(w, f.collapsed_items);
    w.end_object();
  }
  w.end_array();
}

// ---- Filters and calculated fields ----

bool read_pivot_filter_json(JsonReader& r, PivotFilter& out) {
  using K = FieldKind;
  // A filter with no "selected" key keeps the empty optional of a new PivotFilter, which lets
  // every item pass.
  static constexpr FieldSpec FIELDS[] = {{"source_col", K::Default}, {"selected", K::Default}};
  PivotFilter f;
  if (!read_record(r, "PivotFilter", FIELDS, [&](std::size_t i) {
        if (i == 0) return r.read_string(f.source_col);
        // The list sits inside an optional because no list and an empty list mean opposite things:
        // [] must come back as a list that lets no item pass, not as an absent one.
        return read_optional(r, f.selected, [&](std::vector<std::string>& v) { return read_string_list(r, v); });
      })) {
    return false;
  }
  out = std::move(f);
  return true;
}

bool read_pivot_filter_list_json(JsonReader& r, std::vector<PivotFilter>& out) {
  return read_record_list(r, out, [&](PivotFilter& f) { return read_pivot_filter_json(r, f); });
}

// Both members are plain text here. The formula is not parsed or checked against the field names,
// so a formula that cannot be evaluated still loads.
bool read_pivot_calc_field_json(JsonReader& r, PivotCalcField& out) {
  using K = FieldKind;
  static constexpr FieldSpec FIELDS[] = {{"name", K::Default}, {"formula", K::Default}};
  PivotCalcField f;
  // With two string members the callback needs no switch: place 0 is the name and place 1 the
  // formula.
  if (!read_record(r, "PivotCalcField", FIELDS,
                   [&](std::size_t i) { return r.read_string(i == 0 ? f.name : f.formula); })) {
    return false;
  }
  out = std::move(f);
  return true;
}

bool read_pivot_calc_field_list_json(JsonReader& r, std::vector<PivotCalcField>& out) {
  return read_record_list(r, out, [&](PivotCalcField& f) { return read_pivot_calc_field_json(r, f); });
}

// Accepts the variant names listed for PivotLayout: "Compact", "Outline" or "Tabular".
bool read_pivot_layout_json(JsonReader& r, PivotLayout& out) {
  return read_enum(r, variant_names<PivotLayout>(), out);
}

// ---- Pivot tables ----

bool read_pivot_table_json(JsonReader& r, PivotTable& out) {
  using K = FieldKind;
  // Nineteen keys, places 0 to 18, matched by number in the switch below. A key put in the middle
  // shifts the case numbers after it and the places of the array form; one added at the end needs
  // its own case, with the present default given the number 18.
  static constexpr FieldSpec FIELDS[] = {
      {"id", K::Default},           {"name", K::Default},           {"source", K::Default},
      {"anchor", K::Default},       {"rows", K::Default},           {"columns", K::Default},
      {"values", K::Default},       {"filters", K::Default},        {"layout", K::Default},
      {"grand_totals_rows", K::Default}, {"grand_totals_cols", K::Default}, {"subtotals", K::Default},
      {"subtotals_top", K::Default}, {"style", K::Default},          {"show_headers", K::Default},
      {"last_range", K::Default},   {"calculated_fields", K::Default}, {"values_on_rows", K::Default},
      {"values_position", K::Default}};
  // Starting from the defaults is what gives an absent key its value: {"name": "P"} yields id 0,
  // Compact layout, subtotals on and the style PivotStyleLight16.
  PivotTable p = default_pivot_table();
  if (!read_record(r, "PivotTable", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_u32(p.id);
          case 1: return r.read_string(p.name);
          case 2: return r.read_string(p.source);
          // The anchor goes through the shared cell reader, so a row or column past the sheet's
          // limits fails the whole table.
          case 3: return read_cell_ref_json(r, p.anchor);
          case 4: return read_pivot_field_list_json(r, p.rows);
          case 5: return read_pivot_field_list_json(r, p.columns);
          case 6: return read_pivot_value_list_json(r, p.values);
          case 7: return read_pivot_filter_list_json(r, p.filters);
          case 8: return read_pivot_layout_json(r, p.layout);
          case 9: return r.read_bool(p.grand_totals_rows);
          case 10: return r.read_bool(p.grand_totals_cols);
          case 11: return r.read_bool(p.subtotals);
          case 12: return r.read_bool(p.subtotals_top);
          case 13: return r.read_string(p.style);
          case 14: return r.read_bool(p.show_headers);
          case 15: return read_optional_range_ref_json(r, p.last_range);
          case 16: return read_pivot_calc_field_list_json(r, p.calculated_fields);
          case 17: return r.read_bool(p.values_on_rows);
          // The number is kept as read, with no check against the field count: 9 in an area of two
          // fields loads, and by the header's rule means last place.
          default: return read_optional(r, p.values_position, [&](std::uint64_t& n) { return r.read_u64(n); });
        }
      })) {
    return false;
  }
  out = std::move(p);
  return true;
}

// Items are built by read_pivot_table_json, so each starts from the defaults and not from the
// table before it.
bool read_pivot_table_list_json(JsonReader& r, std::vector<PivotTable>& out) {
  return read_record_list(r, out, [&](PivotTable& p) { return read_pivot_table_json(r, p); });
}

// Writes every member of each table, defaults included, in the order of the reader's table of
// keys. Values, filters and calculated fields are written in place, so a member added to one of
// those structs needs a line here and one in its reader.
void write_pivot_table_list_json(JsonWriter& w, std::string_view key, const std::vector<PivotTable>& pivots) {
  w.key(key);
  w.begin_array();
  for (const PivotTable& p : pivots) {
    w.begin_object();
    w.key("id");
    w.u64(p.id);
    w.key("name");
    w.string(p.name);
    w.key("source");
    w.string(p.source);
    w.key("anchor");
    write_cell_ref_json(w, p.anchor);
    // No w.key call comes before these two, because the list writer writes the key it is given;
    // write_cell_ref_json above writes a bare value and needs one.
    write_pivot_field_list_json(w, "rows", p.rows);
    write_pivot_field_list_json(w, "columns", p.columns);
    w.key("values");
    w.begin_array();
    for (const PivotValue& v : p.values) {
      w.begin_object();
      w.key("source_col");
      w.string(v.source_col);
      w.key("func");
      write_enum(w, v.func);
      w.key("name");
      w.string(v.name);
      w.key("show_as");
      write_enum(w, v.show_as);
      w.key("number_format");
      write_optional_string(w, v.number_format);
      w.end_object();
    }
    w.end_array();
    w.key("filters");
    w.begin_array();
    for (const PivotFilter& f : p.filters) {
      w.begin_object();
      w.key("source_col");
      w.string(f.source_col);
      // No key is written here for the selection; that is left to write_selected_items_json.
      write_selected_items_json(w, f.selected);
      w.end_object();
    }
    w.end_array();
    w.key("layout");
    write_enum(w, p.layout);
    w.key("grand_totals_rows");
    w.boolean(p.grand_totals_rows);
    w.key("grand_totals_cols");
    w.boolean(p.grand_totals_cols);
    w.key("subtotals");
    w.boolean(p.subtotals);
    w.key("subtotals_top");
    w.boolean(p.subtotals_top);
    w.key("style");
    w.string(p.style);
    w.key("show_headers");
    w.boolean(p.show_headers);
    w.key("last_range");
    // A table that was not yet refreshed has no range. The key is still written, with null, which
    // the optional reader turns back into none.
    if (p.last_range) {
      write_range_ref_json(w, *p.last_range);
    } else {
      w.null();
    }
    w.key("calculated_fields");
    w.begin_array();
    for (const PivotCalcField& f : p.calculated_fields) {
      w.begin_object();
      w.key("name");
      w.string(f.name);
      w.key("formula");
      w.string(f.formula);
      w.end_object();
    }
    w.end_array();
    w.key("values_on_rows");
    w.boolean(p.values_on_rows);
    w.key("values_position");
    // Tests for presence, not for a non-zero number: 0 is a real place, the first, and must not be
    // written as null.
    if (p.values_position) {
      w.u64(*p.values_position);
    } else {
      w.null();
    }
    w.end_object();
  }
  w.end_array();
}

}  // namespace quorvel::model
