// Tables, their columns and the column filters of tables and of the sheet's autofilter in the
// workbook's JSON text.

#include <string>
#include <unordered_set>
#include <variant>

#include "core/text.hpp"
#include "model/json_record_helpers.hpp"
#include "model/json_records.hpp"
#include "model/table.hpp"

namespace quorvel::model {

using namespace json_detail;

namespace {

// A condition is a two-element array, operator first and operand second, with no keys to tell them
// apart.
void write_condition_json(JsonWriter& w, const FilterCondition& c) {
  w.begin_array();
  w.string(c.op);
  w.string(c.operand);
  w.end_array();
}

// The number of columns the range spans, whichever way round its corners stand.
std::size_t range_width(const core::RangeRef& range) {
  // The smaller column is always taken from the larger, as an unsigned difference would wrap
  // otherwise: columns 5 and 2 give 3 + 1 = 4. The result is never below 1.
  const std::uint32_t a = range.start.col, b = range.end.col;
  return std::size_t{a <= b ? b - a : a - b} + 1;
}

}  // namespace

// ---- Column filters ----

void write_filter_criterion_json(JsonWriter& w, const FilterCriterion& criterion) {
  // A criterion becomes an object with one member: the key names the kind and the value holds that
  // kind's data.
  w.begin_object();
  w.key(name_of(criterion));
  // The branch is picked at compile time for each alternative. The final else takes whatever the
  // earlier tests leave over and uses `set` and `id`, so a new alternative without those members
  // does not compile until it gets its own branch.
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, FilterValues>) {
          w.begin_object();
          w.key("values");
          write_string_list(w, c.values);
          w.key("blanks");
          w.boolean(c.blanks);
          w.end_object();
        } else if constexpr (std::is_same_v<T, FilterCustom>) {
          w.begin_object();
          w.key("a");
          write_condition_json(w, c.a);
          w.key("b");
          // A missing second condition is written as null, so "b" is present in either case.
          if (c.b) {
            write_condition_json(w, *c.b);
          } else {
            w.null();
          }
          w.key("and");
          w.boolean(c.and_);
          w.end_object();
        } else if constexpr (std::is_same_v<T, FilterTop10>) {
          w.begin_object();
          w.key("bottom");
          w.boolean(c.bottom);
          w.key("percent");
          w.boolean(c.percent);
          w.key("count");
          w.u64(c.count);
          w.end_object();
        } else if constexpr (std::is_same_v<T, FilterAboveAverage>) {
          w.boolean(c.above);
        } else if constexpr (std::is_same_v<T, FilterFillColor> || std::is_same_v<T, FilterFontColor>) {
          // Both colour kinds have the same payload; only the key written before the visit keeps
          // them apart.
          write_color_json(w, c.color);
        } else {
          w.begin_object();
          w.key("set");
          w.string(c.set);
          w.key("id");
          if (c.id) {
            w.u64(*c.id);
          } else {
            w.null();
          }
          w.end_object();
        }
      },
      criterion);
  w.end_object();
}

// Each entry is a pair of column offset and criterion, matching the two-element arrays
// write_filter_list_json produces.
bool read_filter_list_json(JsonReader& r, std::vector<FilterEntry>& out) {
  return read_record_list(r, out, [&](FilterEntry& e) {
    return read_pair(r, [&] { return r.read_u32(e.column); }, [&] { return read_filter_criterion_json(r, e.criterion); });
  });
}

void write_filter_list_json(JsonWriter& w, std::string_view key, const std::vector<FilterEntry>& entries) {
  w.key(key);
  w.begin_array();
  for (const FilterEntry& e : entries) {
    w.begin_array();
    w.u64(e.column);
    write_filter_criterion_json(w, e.criterion);
    w.end_array();
  }
  w.end_array();
}

bool read_auto_filter_json(JsonReader& r, AutoFilter& out) {
  static constexpr FieldSpec FIELDS[] = {{"range"}, {"criteria"}};
  // Filled locally and moved out at the end, so a failure halfway leaves the caller's filter
  // untouched.
  AutoFilter f;
  if (!read_record(r, "AutoFilter", FIELDS, [&](std::size_t i) {
        return i == 0 ? read_range_ref_json(r, f.range) : read_filter_list_json(r, f.criteria);
      })) {
    return false;
  }
  out = std::move(f);
  return true;
}

bool read_optional_auto_filter_json(JsonReader& r, std::optional<AutoFilter>& out) {
  return read_optional(r, out, [&](AutoFilter& f) { return read_auto_filter_json(r, f); });
}

void write_auto_filter_json(JsonWriter& w, std::string_view key, const std::optional<AutoFilter>& filter) {
  w.key(key);
  // The key is already written at this point, so an absent filter must still put a value after it.
  if (!filter) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("range");
  write_range_ref_json(w, filter->range);
  write_filter_list_json(w, "criteria", filter->criteria);
  w.end_object();
}

// ---- Tables ----

bool read_totals_function_json(JsonReader& r, TotalsFunction& out) {
  // The accepted names come from VariantNames<TotalsFunction>, so a new enumerator also needs its
  // name there, at the same position.
  return read_enum(r, variant_names<TotalsFunction>(), out);
}

bool read_xml_column_pr_json(JsonReader& r, XmlColumnPr& out) {
  static constexpr FieldSpec FIELDS[] = {{"map_id"}, {"xpath"}, {"data_type"}, {"denormalized"}};
  // Writes straight into `out`, which may be left half-filled on failure. Within a table this does
  // no harm, because read_table_column_json passes a member of its local column and drops it on
  // error.
  return read_record(r, "XmlColumnPr", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_u32(out.map_id);
      case 1: return r.read_string(out.xpath);
      case 2: return r.read_string(out.data_type);
      default: return r.read_bool(out.denormalized);
    }
  });
}

bool read_optional_xml_column_pr_json(JsonReader& r, std::optional<XmlColumnPr>& out) {
  return read_optional(r, out, [&](XmlColumnPr& x) { return read_xml_column_pr_json(r, x); });
}

bool read_table_column_json(JsonReader& r, TableColumn& out) {
  using K = FieldKind;
  static constexpr FieldSpec FIELDS[] = {{"name"},        {"totals"},         {"totals_label", K::Optional},
                                         {"formula", K::Optional}, {"unique_name", K::Default}, {"xml", K::Default}};
  TableColumn c;
  if (!read_record(r, "TableColumn", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_string(c.name);
          case 1: return read_totals_function_json(r, c.totals);
          case 2: return read_optional_string(r, c.totals_label);
          case 3: return read_optional_string(r, c.formula);
          case 4: return read_optional_string(r, c.unique_name);
          default: return read_optional_xml_column_pr_json(r, c.xml);
        }
      })) {
    return false;
  }
  out = std::move(c);
  return true;
}

bool read_table_column_list_json(JsonReader& r, std::vector<TableColumn>& out) {
  return read_record_list(r, out, [&](TableColumn& c) { return read_table_column_json(r, c); });
}

// Makes the number of column records equal the width of the range. Surplus records are cut from
// the right along with their formulas and labels; missing ones are added on the right under
// generated names. The existing records that stay are not renamed, even when two share a name.
void fit_table_columns(Table& table) {
  const std::size_t width = range_width(table.range);
  if (table.columns.size() > width) table.columns.resize(width);
  if (table.columns.size() == width) return;
  // The names in use, looked up once each: a wide table is filled in one pass, not one per column.
  std::unordered_set<std::string> taken;
  // Names are compared in lower case because table_column_index ignores ASCII case: a generated
  // "Column3" beside an existing "column3" could not be found by name.
  for (const TableColumn& c : table.columns) taken.insert(core::ascii_lower(c.name));
  // Numbering starts at the position of the first missing column and moves on past taken names.
  // With width 4 and the columns "Name" and "column3", 3 is skipped and "Column4" and "Column5"
  // are added.
  for (std::size_t n = table.columns.size() + 1; table.columns.size() < width; ++n) {
    std::string name = "Column" + std::to_string(n);
    // The insert both tests the name and reserves it; when it was taken, only the number advances
    // and no column is added.
    if (!taken.insert(core::ascii_lower(name)).second) continue;
    TableColumn c;
    c.name = std::move(name);
    table.columns.push_back(std::move(c));
  }
}

bool read_table_json(JsonReader& r, Table& out) {
  using K = FieldKind;
  static constexpr FieldSpec FIELDS[] = {
      {"id"},        {"name"},     {"range"},         {"header_row"},      {"totals_row"},
      {"columns"},   {"style"},    {"banded_rows"},   {"banded_cols"},     {"first_col"},
      {"last_col"},  {"filter_button"}, {"filter", K::Default}, {"table_type", K::Default},
      {"connection_id", K::Default}};
  Table t;
  if (!read_record(r, "Table", FIELDS, [&](std::size_t i) {
        // The cases follow the positions in FIELDS, from 0 for "id" to 14 for "connection_id",
        // which the default case reads. Inserting a field in the middle shifts every later case.
        switch (i) {
          case 0: return r.read_u32(t.id);
          case 1: return r.read_string(t.name);
          case 2: return read_range_ref_json(r, t.range);
          case 3: return r.read_bool(t.header_row);
          case 4: return r.read_bool(t.totals_row);
          case 5: return read_table_column_list_json(r, t.columns);
          case 6: return r.read_string(t.style);
          case 7: return r.read_bool(t.banded_rows);
          case 8: return r.read_bool(t.banded_cols);
          case 9: return r.read_bool(t.first_col);
          case 10: return r.read_bool(t.last_col);
          case 11: return r.read_bool(t.filter_button);
          case 12: return read_filter_list_json(r, t.filter);
          case 13: return read_optional_string(r, t.table_type);
          default: return read_optional(r, t.connection_id, [&](std::uint32_t& n) { return r.read_u32(n); });
        }
      })) {
    return false;
  }
  // Waits until the whole record is read, because the width comes from "range" and that key can
  // follow "columns", as it does in ascending key order.
  fit_table_columns(t);
  out = std::move(t);
  return true;
}

bool read_table_list_json(JsonReader& r, RunList<Table>& out) {
  // The tables are gathered in a plain vector and handed over together, so an error in a later
  // table leaves the list as it was. By then each one has been fitted, so its range and columns
  // are final.
  std::vector<Table> tables;
  if (!read_record_list(r, tables, [&](Table& t) { return read_table_json(r, t); })) return false;
  out = std::move(tables);
  return true;
}

void write_table_list_json(JsonWriter& w, std::string_view key, const RunList<Table>& tables) {
  w.key(key);
  w.begin_array();
  for (const Table& table : tables) {
    // Written as it reads back: one column record per column of the range.
    std::optional<Table> fitted;
    // The copy is made only when the counts differ, and the list's own table is not changed. A
    // range three columns wide with two records is written with a third, named "Column3" unless
    // that name is taken.
    if (table.columns.size() != range_width(table.range)) {
      fitted = table;
      fit_table_columns(*fitted);
    }
    // Everything below must go through `t`; reading `table` directly would bypass the fitted
    // columns.
    const Table& t = fitted ? *fitted : table;
    w.begin_object();
    w.key("id");
    w.u64(t.id);
    w.key("name");
    w.string(t.name);
    w.key("range");
    write_range_ref_json(w, t.range);
    w.key("header_row");
    w.boolean(t.header_row);
    w.key("totals_row");
    w.boolean(t.totals_row);
    w.key("columns");
    w.begin_array();
    for (const TableColumn& c : t.columns) {
      w.begin_object();
      w.key("name");
      w.string(c.name);
      w.key("totals");
      write_enum(w, c.totals);
      w.key("totals_label");
      write_optional_string(w, c.totals_label);
      w.key("formula");
      write_optional_string(w, c.formula);
      w.key("unique_name");
      write_optional_string(w, c.unique_name);
      w.key("xml");
      // A column without a mapping gets null, which stays distinct from a mapping whose fields all
      // hold their defaults.
      if (c.xml) {
        w.begin_object();
        w.key("map_id");
        w.u64(c.xml->map_id);
        w.key("xpath");
        w.string(c.xml->xpath);
        w.key("data_type");
        w.string(c.xml->data_type);
        w.key("denormalized");
        w.boolean(c.xml->denormalized);
        w.end_object();
      } else {
        w.null();
      }
      w.end_object();
    }
    w.end_array();
    w.key("style");
    w.string(t.style);
    w.key("banded_rows");
    w.boolean(t.banded_rows);
    w.key("banded_cols");
    w.boolean(t.banded_cols);
    w.key("first_col");
    w.boolean(t.first_col);
    w.key("last_col");
    w.boolean(t.last_col);
    w.key("filter_button");
    w.boolean(t.filter_button);
    write_filter_list_json(w, "filter", t.filter);
    w.key("table_type");
    write_optional_string(w, t.table_type);
    w.key("connection_id");
    // Tests for presence and not for zero: a connection id of 0 is written as 0, and only an
    // absent one as null.
    if (t.connection_id) {
      w.u64(*t.connection_id);
    } else {
      w.null();
    }
    w.end_object();
  }
  w.end_array();
}

}  // namespace quorvel::model
