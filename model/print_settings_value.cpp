// A sheet's page setup as an in-memory JSON value.

#include <cmath>

#include <nlohmann/json.hpp>

#include "model/print_settings.hpp"

namespace quorvel::model {

namespace {

// Serves the row, column and page-count pairs alike. None becomes null, and rows 0 and 2 become
// [0, 2]; JsonValue::array forces an array whatever the element types.
template <class P>
JsonValue pair_value(const std::optional<P>& pair) {
  if (!pair) return nullptr;
  return JsonValue::array({pair->first, pair->second});
}

}  // namespace

// A braced list of pairs that start with a string makes a JSON object, so a range from row 0,
// column 0 to row 4, column 2 nests two objects under "start" and "end".
JsonValue range_ref_to_value(const core::RangeRef& range) {
  return {{"start", {{"row", range.start.row}, {"col", range.start.col}}},
          {"end", {{"row", range.end.row}, {"col", range.end.col}}}};
}

JsonValue print_settings_to_value(const PrintSettings& p) {
  JsonValue margins = JsonValue::array();
  for (float m : p.margins) {
    margins.push_back(std::isfinite(m) ? JsonValue(static_cast<double>(m)) : JsonValue(nullptr));
  }
  JsonValue out = JsonValue::object();
  out["orientation"] = name_of(p.orientation);
  out["paper"] = p.paper;
  out["margins"] = std::move(margins);
  // Both arms must have one type, hence the explicit JsonValue(nullptr).
  out["print_area"] = p.print_area ? range_ref_to_value(*p.print_area) : JsonValue(nullptr);
  out["title_rows"] = pair_value(p.title_rows);
  out["title_cols"] = pair_value(p.title_cols);
  out["scale"] = p.scale;
  out["fit_to"] = pair_value(p.fit_to);
  out["gridlines"] = p.gridlines;
  out["headings"] = p.headings;
  out["center_h"] = p.center_h;
  out["center_v"] = p.center_v;
  out["header"] = p.header;
  out["footer"] = p.footer;
  // The vector becomes an array of numbers in stored order; no breaks give [] and not null.
  out["row_breaks"] = p.row_breaks;
  out["col_breaks"] = p.col_breaks;
  out["different_first"] = p.different_first;
  out["different_odd_even"] = p.different_odd_even;
  out["first_header"] = p.first_header;
  out["first_footer"] = p.first_footer;
  out["even_header"] = p.even_header;
  out["even_footer"] = p.even_footer;
  out["hf_scale_with_doc"] = p.hf_scale_with_doc;
  out["hf_align_with_margins"] = p.hf_align_with_margins;
  return out;
}

}  // namespace quorvel::model
