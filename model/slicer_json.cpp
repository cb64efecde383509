// Slicers and sparklines in the workbook's JSON text.

#include <string>

#include "model/json_record_helpers.hpp"
#include "model/json_records.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"

namespace quorvel::model {

using namespace json_detail;

// ---- Slicers ----

bool read_slicer_json(JsonReader& r, Slicer& out) {
  // The callback below switches on positions in this array, so moving an entry means renumbering
  // the cases. The last name falls to `default`: a field appended after "columns" without a case
  // of its own would be read into s.columns.
  static constexpr FieldSpec FIELDS[] = {{"id"},     {"table"},    {"column"}, {"caption"},
                                         {"anchor"}, {"selected", FieldKind::Optional}, {"columns"}};
  // Fields are read into a local and moved out only at the end, so a record that fails halfway
  // leaves the caller's slicer as it was.
  Slicer s;
  if (!read_record(r, "Slicer", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_u32(s.id);
          case 1: return r.read_string(s.table);
          case 2: return r.read_string(s.column);
          case 3: return r.read_string(s.caption);
          case 4: return read_anchor_json(r, s.anchor);
          case 5:
            return read_optional(r, s.selected, [&](std::vector<std::string>& v) { return read_string_list(r, v); });
          default: return r.read_u32(s.columns);
        }
      })) {
    return false;
  }
  if (s.columns == 0) s.columns = 1;  // a panel lays its buttons out in one column at least
  out = std::move(s);
  return true;
}

bool read_slicer_list_json(JsonReader& r, std::vector<Slicer>& out) {
  return read_record_list(r, out, [&](Slicer& s) { return read_slicer_json(r, s); });
}

// An absent choice becomes null, while a present but empty list still goes to write_string_list,
// so "everything chosen" and "nothing chosen" stay apart in the text.
void write_selected_items_json(JsonWriter& w, const std::optional<std::vector<std::string>>& selected) {
  w.key("selected");
  if (selected) {
    write_string_list(w, *selected);
  } else {
    w.null();
  }
}

void write_slicer_list_json(JsonWriter& w, std::string_view key, const std::vector<Slicer>& slicers) {
  w.key(key);
  w.begin_array();
  for (const Slicer& s : slicers) {
    w.begin_object();
    w.key("id");
    w.u64(s.id);
    w.key("table");
    w.string(s.table);
    w.key("column");
    w.string(s.column);
    w.key("caption");
    w.string(s.caption);
    write_anchor_json(w, s.anchor);
    // This call writes its own key, so one written here as well would leave two keys in a row.
    write_selected_items_json(w, s.selected);
    w.key("columns");
    // Applies the reader's floor of one column on the way out: a slicer holding 0 in memory is
    // written as 1.
    w.u64(s.columns == 0 ? 1 : s.columns);
    w.end_object();
  }
  w.end_array();
}

// ---- Sparklines ----

bool read_sparkline_json(JsonReader& r, Sparkline& out) {
  static constexpr FieldSpec FIELDS[] = {{"cell"}, {"source"}, {"kind"}, {"color"}, {"markers"}};
  Sparkline s;
  if (!read_record(r, "Sparkline", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return read_cell_ref_json(r, s.cell);
          case 1: return r.read_string(s.source);
          // The accepted names come from VariantNames<SparklineKind>, so renaming an entry there
          // stops texts holding the former name from matching.
          case 2: return read_enum(r, variant_names<SparklineKind>(), s.kind);
          case 3: return read_color_json(r, s.color);
          default: return r.read_bool(s.markers);
        }
      })) {
    return false;
  }
  out = std::move(s);
  return true;
}

bool read_sparkline_list_json(JsonReader& r, std::vector<Sparkline>& out) {
  return read_record_list(r, out, [&](Sparkline& s) { return read_sparkline_json(r, s); });
}

// The key names are spelled out again here and have to stay the same as those in
// read_sparkline_json's FIELDS.
void write_sparkline_list_json(JsonWriter& w, std::string_view key, const RunList<Sparkline>& sparklines) {
  w.key(key);
  w.begin_array();
  for (const Sparkline& s : sparklines) {
    w.begin_object();
    w.key("cell");
    write_cell_ref_json(w, s.cell);
    w.key("source");
    w.string(s.source);
    w.key("kind");
    write_enum(w, s.kind);
    w.key("color");
    write_color_json(w, s.color);
    w.key("markers");
    w.boolean(s.markers);
    w.end_object();
  }
  w.end_array();
}

}  // namespace quorvel::model
