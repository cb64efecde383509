// Charts, their series and trend lines in the workbook's JSON text.

#include <cmath>
#include <string>
#include <variant>

#include "model/chart.hpp"
#include "model/json_record_helpers.hpp"
#include "model/json_records.hpp"

namespace quorvel::model {

using namespace json_detail;

namespace {

// The callers have already written the key, so an absent colour still has to produce a value. Null
// fills that place, and the color fields are marked Optional on the reading side.
void write_optional_color(JsonWriter& w, const std::optional<Color>& color) {
  if (color) {
    write_color_json(w, *color);
  } else {
    w.null();
  }
}

}  // namespace

// ---- Enumerations ----

bool read_chart_kind_json(JsonReader& r, ChartKind& out) { return read_enum(r, variant_names<ChartKind>(), out); }

bool read_optional_chart_kind_json(JsonReader& r, std::optional<ChartKind>& out) {
  return read_optional(r, out, [&](ChartKind& k) { return read_chart_kind_json(r, k); });
}

bool read_legend_position_json(JsonReader& r, LegendPosition& out) {
  return read_enum(r, variant_names<LegendPosition>(), out);
}

bool read_line_dash_json(JsonReader& r, LineDash& out) { return read_enum(r, variant_names<LineDash>(), out); }

bool read_optional_line_dash_json(JsonReader& r, std::optional<LineDash>& out) {
  return read_optional(r, out, [&](LineDash& d) { return read_line_dash_json(r, d); });
}

// Takes both shapes that write_trendline_json produces: a bare name for a kind without a payload,
// and a one-member object for the other two. For {"Polynomial": 4} index becomes 3 and order 4, so
// out becomes TrendPolynomial{4}. On failure out is left as it was.
bool read_trendline_kind_json(JsonReader& r, TrendlineKind& out) {
  // One entry per kind, in the order of variant_names<TrendlineKind>(). Slots 3 and 5 are the
  // kinds that carry a number. Adding or moving a kind means changing this table, the callback and
  // the switch below together, because all three go by the same index.
  static constexpr std::string_view KINDS[] = {"", "", "", "newtype variant", "", "newtype variant"};
  std::size_t index = 0;
  std::uint8_t order = 0;
  std::uint32_t period = 0;
  if (!read_content_enum(r, variant_names<TrendlineKind>(), KINDS, index, [&](std::size_t i) {
        // Polynomial holds an 8-bit order and the moving average a 32-bit period, so each is read
        // at its own width. The number waits in a local until the switch builds the kind around
        // it.
        return i == 3 ? r.read_u8(order) : r.read_u32(period);
      })) {
    return false;
  }
  switch (index) {
    case 0: out = TrendLinear{}; break;
    case 1: out = TrendExponential{}; break;
    case 2: out = TrendLogarithmic{}; break;
    case 3: out = TrendPolynomial{order}; break;
    case 4: out = TrendPower{}; break;
    default: out = TrendMovingAverage{period}; break;
  }
  return true;
}

// ---- Cached points and error bars ----

namespace {

// {"count": n, "points": [[position, value], ...]}.
bool read_cached_points_json(JsonReader& r, std::optional<CachedPoints>& out) {
  return read_optional(r, out, [&](CachedPoints& kept) {
    using K = FieldKind;
    // The position in FIELDS is the index the callback receives: 0 is count, and anything else is
    // points.
    static constexpr FieldSpec FIELDS[] = {{"count"}, {"points", K::Default}};
    return read_record(r, "CachedPoints", FIELDS, [&](std::size_t i) {
      if (i == 0) return r.read_u32(kept.count);
      return read_record_list(r, kept.points, [&](std::pair<std::uint32_t, core::Value>& point) {
        // A point is written as a two-element array rather than an object, so these names stand
        // for places: element 0 is the position and element 1 the value.
        static constexpr FieldSpec PAIR[] = {{"position"}, {"value"}};
        return read_record(r, "CachedPoint", PAIR, [&](std::size_t k) {
          return k == 0 ? r.read_u32(point.first) : read_value_json(r, point.second);
        });
      });
    });
  });
}

// A cache is written only when it is held.
void write_cached_points_json(JsonWriter& w, std::string_view key, const std::optional<CachedPoints>& kept) {
  // Returning before the key is written leaves the member out entirely, where a null would
  // otherwise stand. The matching fields are marked Default in the readers.
  if (!kept) return;
  w.key(key);
  w.begin_object();
  w.key("count");
  // The count is written as held and not taken from the number of points, so the two may differ. A
  // count of 3 with points at 0 and 2 gives "count": 3 and two pairs, whose positions show that 1
  // has no entry.
  w.u64(kept->count);
  w.key("points");
  w.begin_array();
  for (const auto& [i, v] : kept->points) {
    w.begin_array();
    w.u64(i);
    write_value_json(w, v);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

}  // namespace

// Fills a local record and moves it to out only once the whole object has been read, so a failure
// halfway leaves the caller's error bars unchanged.
bool read_error_bars_json(JsonReader& r, ErrorBars& out) {
  using K = FieldKind;
  // The order here is tied to the case numbers below: "value" is entry 3 and is read by case 3. An
  // entry inserted in the middle shifts every later case, and the last entry is the one that
  // default handles.
  static constexpr FieldSpec FIELDS[] = {
      {"direction", K::Optional}, {"type"},  {"amount"},           {"value"},
      {"no_end_cap", K::Default}, {"plus", K::Default}, {"minus", K::Default}, {"plus_cache", K::Default},
      {"minus_cache", K::Default}};
  ErrorBars b;
  if (!read_record(r, "ErrorBars", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0:
            // The optional wrapper deals with the absent direction, so the inner callback only has
            // to read a name into a plain ErrorBarDirection.
            return read_optional(r, b.direction,
                                 [&](ErrorBarDirection& d) { return read_enum(r, variant_names<ErrorBarDirection>(), d); });
          case 1: return read_enum(r, variant_names<ErrorBarType>(), b.type);
          case 2: return read_enum(r, variant_names<ErrorBarAmount>(), b.amount);
          case 3: return r.read_f64(b.value);
          case 4: return r.read_bool(b.no_end_cap);
          case 5: return read_optional_string(r, b.plus);
          case 6: return read_optional_string(r, b.minus);
          case 7: return read_cached_points_json(r, b.plus_cache);
          default: return read_cached_points_json(r, b.minus_cache);
        }
      })) {
    return false;
  }
  out = std::move(b);
  return true;
}

void write_error_bars_json(JsonWriter& w, const ErrorBars& b) {
  w.begin_object();
  w.key("direction");
  if (b.direction) {
    write_enum(w, *b.direction);
  } else {
    w.null();
  }
  w.key("type");
  write_enum(w, b.type);
  w.key("amount");
  write_enum(w, b.amount);
  w.key("value");
  // JSON has no way to write NaN or infinity, and this field is read as a plain number, not as an
  // optional one. Such a value is therefore written as 0.0 and does not survive a round trip.
  w.f64(std::isfinite(b.value) ? b.value : 0.0);
  w.key("no_end_cap");
  w.boolean(b.no_end_cap);
  w.key("plus");
  write_optional_string(w, b.plus);
  w.key("minus");
  write_optional_string(w, b.minus);
  // The caches come last and may be missing, while the seven members before them are written every
  // time, with null where a direction is not held.
  write_cached_points_json(w, "plus_cache", b.plus_cache);
  write_cached_points_json(w, "minus_cache", b.minus_cache);
  w.end_object();
}

namespace {

// A text written only when it is held.
void write_held_string(JsonWriter& w, std::string_view key, const std::optional<std::string>& text) {
  // Unlike write_optional_string, this takes the key as well, because key and value have to be
  // left out together. A key without a value would break the object.
  if (!text) return;
  w.key(key);
  w.string(*text);
}

}  // namespace

// ---- Trend lines and series ----

bool read_trendline_json(JsonReader& r, Trendline& out) {
  using K = FieldKind;
  // Entry order again decides the case number: "kind" is 0 and "dash", the tenth entry, falls to
  // default.
  static constexpr FieldSpec FIELDS[] = {
      {"kind"},         {"name", K::Optional},  {"forward"},           {"backward"},
      {"intercept", K::Optional}, {"display_equation"}, {"display_r_squared"}, {"color", K::Optional},
      {"width", K::Optional},     {"dash", K::Optional}};
  Trendline t;
  if (!read_record(r, "Trendline", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return read_trendline_kind_json(r, t.kind);
          case 1: return read_optional_string(r, t.name);
          case 2: return r.read_f64(t.forward);
          case 3: return r.read_f64(t.backward);
          // An absent intercept is kept distinct from an intercept of 0, so the number is read
          // through the optional wrapper. Width in case 8 works the same way with a float.
          case 4: return read_optional(r, t.intercept, [&](double& v) { return r.read_f64(v); });
          case 5: return r.read_bool(t.display_equation);
          case 6: return r.read_bool(t.display_r_squared);
          case 7: return read_optional_color_json(r, t.color);
          case 8: return read_optional(r, t.width, [&](float& v) { return r.read_f32(v); });
          default: return read_optional_line_dash_json(r, t.dash);
        }
      })) {
    return false;
  }
  // Reached only after every field was accepted, so out never holds a half-read trend line.
  out = std::move(t);
  return true;
}

bool read_trendline_list_json(JsonReader& r, std::vector<Trendline>& out) {
  return read_record_list(r, out, [&](Trendline& t) { return read_trendline_json(r, t); });
}

bool read_series_json(JsonReader& r, Series& out) {
  using K = FieldKind;
  // Fourteen entries, matched by position to cases 0 to 12 and default. A new field is simplest to
  // add at the end, but the present default then needs a case number of its own.
  static constexpr FieldSpec FIELDS[] = {
      {"name", K::Optional}, {"categories", K::Optional}, {"values"},         {"bubble_sizes", K::Optional},
      {"color", K::Optional}, {"secondary"},              {"kind", K::Optional}, {"smooth", K::Default},
      {"trendlines", K::Default}, {"error_bars", K::Default}, {"name_cache", K::Default},
      {"categories_cache", K::Default}, {"values_cache", K::Default}, {"bubble_sizes_cache", K::Default}};
  Series s;
  if (!read_record(r, "Series", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return read_optional_string(r, s.name);
          case 1: return read_optional_string(r, s.categories);
          case 2: return r.read_string(s.values);
          case 3: return read_optional_string(r, s.bubble_sizes);
          case 4: return read_optional_color_json(r, s.color);
          case 5: return r.read_bool(s.secondary);
          case 6: return read_optional_chart_kind_json(r, s.kind);
          case 7: return r.read_bool(s.smooth);
          case 8: return read_trendline_list_json(r, s.trendlines);
          case 9:
            // Each element passes through read_error_bars_json, and its false result travels back
            // through the list and this record, so one bad error bar makes the whole series fail.
            return read_record_list(r, s.error_bars, [&](ErrorBars& b) { return read_error_bars_json(r, b); });
          case 10: return read_cached_points_json(r, s.name_cache);
          case 11: return read_cached_points_json(r, s.categories_cache);
          case 12: return read_cached_points_json(r, s.values_cache);
          default: return read_cached_points_json(r, s.bubble_sizes_cache);
        }
      })) {
    return false;
  }
  out = std::move(s);
  return true;
}

bool read_series_list_json(JsonReader& r, std::vector<Series>& out) {
  return read_record_list(r, out, [&](Series& s) { return read_series_json(r, s); });
}

void write_trendline_json(JsonWriter& w, const Trendline& t) {
  w.begin_object();
  w.key("kind");
  // The two kinds with a number become one-member objects, the rest plain strings. These literals
  // have to agree with the names that read_trendline_kind_json looks up at indexes 3 and 5, or the
  // text cannot be read back.
  if (const auto* p = std::get_if<TrendPolynomial>(&t.kind)) {
    w.begin_object();
    w.key("Polynomial");
    w.u64(p->order);
    w.end_object();
  } else if (const auto* m = std::get_if<TrendMovingAverage>(&t.kind)) {
    w.begin_object();
    w.key("MovingAverage");
    w.u64(m->period);
    w.end_object();
  } else {
    w.string(name_of(t.kind));
  }
  w.key("name");
  write_optional_string(w, t.name);
  // forward and backward refuse null: a value that is not finite is written as no extension.
  w.key("forward");
  w.f64(std::isfinite(t.forward) ? t.forward : 0.0);
  w.key("backward");
  w.f64(std::isfinite(t.backward) ? t.backward : 0.0);
  w.key("intercept");
  // Intercept may be null, so a value that is not finite is written as absent instead of as 0.0,
  // which would be a real intercept. Width below follows the same rule.
  if (t.intercept && std::isfinite(*t.intercept)) {
    w.f64(*t.intercept);
  } else {
    w.null();
  }
  w.key("display_equation");
  w.boolean(t.display_equation);
  w.key("display_r_squared");
  w.boolean(t.display_r_squared);
  w.key("color");
  write_optional_color(w, t.color);
  w.key("width");
  if (t.width && std::isfinite(*t.width)) {
    w.f32(*t.width);
  } else {
    w.null();
  }
  w.key("dash");
  if (t.dash) {
    write_enum(w, *t.dash);
  } else {
    w.null();
  }
  w.end_object();
}

void write_series_json(JsonWriter& w, const Series& s) {
  w.begin_object();
  w.key("name");
  write_optional_string(w, s.name);
  w.key("categories");
  write_optional_string(w, s.categories);
  w.key("values");
  w.string(s.values);
  w.key("bubble_sizes");
  write_optional_string(w, s.bubble_sizes);
  w.key("color");
  write_optional_color(w, s.color);
  w.key("secondary");
  w.boolean(s.secondary);
  w.key("kind");
  if (s.kind) {
    write_enum(w, *s.kind);
  } else {
    w.null();
  }
  w.key("smooth");
  w.boolean(s.smooth);
  w.key("trendlines");
  w.begin_array();
  for (const Trendline& t : s.trendlines) write_trendline_json(w, t);
  w.end_array();
  // Error bars are left out when there are none, whereas trendlines above are written even as an
  // empty array. The reader marks both as Default.
  if (!s.error_bars.empty()) {
    w.key("error_bars");
    w.begin_array();
    for (const ErrorBars& b : s.error_bars) write_error_bars_json(w, b);
    w.end_array();
  }
  write_cached_points_json(w, "name_cache", s.name_cache);
  write_cached_points_json(w, "categories_cache", s.categories_cache);
  write_cached_points_json(w, "values_cache", s.values_cache);
  write_cached_points_json(w, "bubble_sizes_cache", s.bubble_sizes_cache);
  w.end_object();
}

// ---- Charts ----

bool read_chart_json(JsonReader& r, Chart& out) {
  using K = FieldKind;
  // Eighteen entries, where the position gives the case: "id" is 0, "pivot" 13 and
  // "plot_visible_only" 17, which default handles. Keep the table and the switch in step.
  static constexpr FieldSpec FIELDS[] = {
      {"id"},           {"kind"},      {"anchor"},  {"title", K::Optional}, {"series"},
      {"legend"},       {"data_labels"}, {"gridlines"}, {"style"},           {"x_title", K::Optional},
      {"y_title", K::Optional}, {"source", K::Optional}, {"by_rows"},     {"pivot", K::Default},
      {"title_ref", K::Default}, {"x_title_ref", K::Default}, {"y_title_ref", K::Default},
      {"plot_visible_only", K::Default}};
  Chart c;
  if (!read_record(r, "Chart", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_u32(c.id);
          case 1: return read_chart_kind_json(r, c.kind);
          case 2: return read_anchor_json(r, c.anchor);
          case 3: return read_optional_string(r, c.title);
          case 4: return read_series_list_json(r, c.series);
          case 5: return read_legend_position_json(r, c.legend);
          case 6: return r.read_bool(c.data_labels);
          case 7: return r.read_bool(c.gridlines);
          case 8: return r.read_u32(c.style);
          case 9: return read_optional_string(r, c.x_title);
          case 10: return read_optional_string(r, c.y_title);
          case 11: return read_optional_string(r, c.source);
          case 12: return r.read_bool(c.by_rows);
          case 13: return read_optional_string(r, c.pivot);
          case 14: return read_optional_string(r, c.title_ref);
          case 15: return read_optional_string(r, c.x_title_ref);
          case 16: return read_optional_string(r, c.y_title_ref);
          // The writer emits this key only with false, so a missing key has to stand for true.
          // That makes the value the new Chart starts with part of the format.
          default: return r.read_bool(c.plot_visible_only);
        }
      })) {
    return false;
  }
  out = std::move(c);
  return true;
}

bool read_chart_list_json(JsonReader& r, std::vector<Chart>& out) {
  return read_record_list(r, out, [&](Chart& c) { return read_chart_json(r, c); });
}

// Reads into a plain vector, which selects the overload above, and hands the result to the run
// list in one step. If any chart fails, out keeps its earlier contents.
bool read_chart_list_json(JsonReader& r, RunList<Chart>& out) {
  std::vector<Chart> read;
  if (!read_chart_list_json(r, read)) return false;
  out = std::move(read);
  return true;
}

void write_chart_list_json(JsonWriter& w, std::string_view key, const RunList<Chart>& charts) {
  w.key(key);
  w.begin_array();
  for (const Chart& c : charts) {
    w.begin_object();
    w.key("id");
    w.u64(c.id);
    w.key("kind");
    write_enum(w, c.kind);
    // No key is written here, unlike for the members around it, so write_anchor_json has to supply
    // the key along with the value.
    write_anchor_json(w, c.anchor);
    w.key("title");
    write_optional_string(w, c.title);
    w.key("series");
    w.begin_array();
    for (const Series& s : c.series) write_series_json(w, s);
    w.end_array();
    w.key("legend");
    write_enum(w, c.legend);
    w.key("data_labels");
    w.boolean(c.data_labels);
    w.key("gridlines");
    w.boolean(c.gridlines);
    w.key("style");
    w.u64(c.style);
    w.key("x_title");
    write_optional_string(w, c.x_title);
    w.key("y_title");
    write_optional_string(w, c.y_title);
    w.key("source");
    write_optional_string(w, c.source);
    w.key("by_rows");
    w.boolean(c.by_rows);
    w.key("pivot");
    write_optional_string(w, c.pivot);
    // These three references are omitted when not held, while pivot just above keeps its key in
    // every case.
    write_held_string(w, "title_ref", c.title_ref);
    write_held_string(w, "x_title_ref", c.x_title_ref);
    write_held_string(w, "y_title_ref", c.y_title_ref);
    // Written only when cleared: a chart that plots visible cells only keeps the fourteen keys.
    if (!c.plot_visible_only) {
      w.key("plot_visible_only");
      w.boolean(false);
    }
    w.end_object();
  }
  w.end_array();
}

}  // namespace quorvel::model
