// Ready-made PivotTable layouts for a source: category, date and measure fields fill a fixed list of
// templates, and one of them can be created at once.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/pivot/handlers.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/items.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

// Two categories, two measures and a date match six templates in suggest_pivots, so this cap drops
// the last of them, the average.
constexpr std::size_t PIVOT_RECOMMEND_MAX = 5;
// The most distinct labels a text field may have and still count as a category.
constexpr std::size_t PIVOT_RECOMMEND_LABELS = 1000;

Json pivot_recommend_value(const std::string& field, std::string_view func) {
  Json entry = Json::object();
  entry["field"] = field;
  entry["func"] = func;
  return entry;
}

// `{}` in the template replaced by the names in turn.
std::string pivot_recommend_title(std::string_view pattern, std::initializer_list<std::string_view> names) {
  std::string out;
  auto next = names.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A `{}` counts as a placeholder only while names are left; after that it is copied as plain
    // text. Inserted names are not scanned again, so a field whose own name holds `{}` keeps it.
    // "Sum of {} by {}" with Sales and Region gives "Sum of Sales by Region".
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && next != names.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace

// A full list drops the new layout silently, so templates pushed earlier take precedence. The
// index is the list's size before the push and therefore equals the array position, which is how
// `apply` finds the layout again.
void push_suggestion(Json& list, std::string title, Json rows, Json columns, Json values) {
  if (list.size() >= PIVOT_RECOMMEND_MAX) return;
  Json s = Json::object();
  s["columns"] = std::move(columns);
  s["index"] = list.size();
  s["rows"] = std::move(rows);
  s["title"] = std::move(title);
  s["values"] = std::move(values);
  list.push_back(std::move(s));
}

bool is_category_field(const model::Workbook& workbook, const pivot::PivotCache& cache, std::size_t field,
                       std::size_t records) {
  if (cache.is_numeric[field]) return false;
  // The field's distinct items, counted until there are more than a category may have: the items
  // the field would list, without ordering them.
  pivot::PivotItemTable items;
  items.texts_outlive = true;  // the texts belong to the cache's source sheet
  // The format list may be shorter than the field list; a field past its end is read as General.
  const std::string format = field < cache.number_formats.size() ? cache.number_formats[field] : "General";
  // Counting stops as soon as item 1001 is in, which is enough to rule the field out without
  // reading the remaining rows of a long source.
  for (std::size_t r = 0; r < cache.row_count() && items.items.size() <= PIVOT_RECOMMEND_LABELS; ++r) {
    pivot::intern_pivot_item(items, workbook.date1904(), cache.at(r, field), model::DateGroup::None, format, r);
  }
  const std::size_t n = items.items.size();
  // A source without rows has no items and fails here. From three records on, at least one label
  // must repeat: 3 distinct labels in 3 records are refused as mere identifiers, while 2 in 2 pass
  // because so small a source proves nothing.
  return n >= 1 && n <= PIVOT_RECOMMEND_LABELS && (records < 3 || n < records);
}

// Sorts the fields into three lists in column order, and the templates then take the first one or
// two of each, so the leftmost fields win. A text field that is not a category lands in no list.
Json suggest_pivots(const model::Workbook& workbook, const pivot::PivotCache& cache) {
  const std::size_t records = cache.row_count() == 0 ? 1 : cache.row_count();
  std::vector<std::string> categories, measures, dates;
  for (std::size_t f = 0; f < cache.width(); ++f) {
    const std::string& name = cache.field_names[f];
    // Dates are tested before numbers, so a column flagged as both is grouped by quarter and not
    // summed.
    if (cache.is_date[f]) {
      dates.push_back(name);
    } else if (cache.is_numeric[f]) {
      measures.push_back(name);
    } else if (is_category_field(workbook, cache, f, records)) {
      categories.push_back(name);
    }
  }
  const auto names = [](std::initializer_list<std::string> list) {
    Json out = Json::array();
    for (const std::string& n : list) out.push_back(n);
    return out;
  };
  Json list = Json::array();
  const bool c1 = !categories.empty(), c2 = categories.size() >= 2;
  const bool m1 = !measures.empty(), m2 = measures.size() >= 2;
  // The order of these blocks fixes both the index of a layout and which ones survive the cap.
  // With two categories, one measure and no date, the result is sum, two-way sum, count and
  // average, at indexes 0 to 3.
  if (c1 && m1) {
    push_suggestion(list, pivot_recommend_title("Sum of {} by {}", {measures[0], categories[0]}), names({categories[0]}),
                    Json::array(), Json::array({pivot_recommend_value(measures[0], "sum")}));
  }
  if (c2 && m1) {
    push_suggestion(list, pivot_recommend_title("Sum of {} by {} and {}", {measures[0], categories[0], categories[1]}),
                    names({categories[0]}), names({categories[1]}),
                    Json::array({pivot_recommend_value(measures[0], "sum")}));
  }
  // A grouped field goes into the rows as an object with `field` and `group`, while ungrouped
  // fields are plain names.
  if (!dates.empty() && m1) {
    Json grouped = Json::object();
    grouped["field"] = dates[0];
    grouped["group"] = "quarters";
    push_suggestion(list, pivot_recommend_title("Sum of {} by {} (quarters)", {measures[0], dates[0]}),
                    Json::array({grouped}), Json::array(), Json::array({pivot_recommend_value(measures[0], "sum")}));
  }
  if (c1 && m2) {
    push_suggestion(list, pivot_recommend_title("Sum of {} and {} by {}", {measures[0], measures[1], categories[0]}),
                    names({categories[0]}), Json::array(),
                    Json::array({pivot_recommend_value(measures[0], "sum"), pivot_recommend_value(measures[1], "sum")}));
  }
  // Counting needs no measure, so a source with nothing but text columns still gets a layout.
  if (c1) {
    push_suggestion(list, pivot_recommend_title("Count of {} by {}", {categories[0], categories[0]}),
                    names({categories[0]}), Json::array(),
                    Json::array({pivot_recommend_value(categories[0], "count")}));
  }
  if (c2 && m1) {
    push_suggestion(list, pivot_recommend_title("Average of {} by {}", {measures[0], categories[1]}),
                    names({categories[1]}), Json::array(),
                    Json::array({pivot_recommend_value(measures[0], "average")}));
  }
  // With measures alone there is nothing to group by, and the one layout is a grand total without
  // rows or columns.
  if (!c1 && dates.empty() && m1) {
    push_suggestion(list, pivot_recommend_title("Sum of {}", {measures[0]}), Json::array(), Json::array(),
                    Json::array({pivot_recommend_value(measures[0], "sum")}));
  }
  return list;
}

CommandResult recommended_pivot_tables(Engine& engine, const Json& params) {
  auto source = pivot_source_param(engine, params);
  if (!source.ok()) return core::Err{source.error()};
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *engine.active_book()->model;
  auto cache = pivot::build_pivot_cache(wb, *source, wb.active_sheet);
  if (!cache.ok()) return core::Err{EngineError::message(cache.error())};
  Json suggestions = suggest_pivots(wb, *cache);
  // The suggestions are worked out afresh on each call, so an index from an earlier answer fits
  // only while the source's data is unchanged.
  if (const auto apply = position_param(params, "apply")) {
    if (*apply >= suggestions.size()) {
      return core::Err{EngineError::invalid("insert.recommendedPivotTables", "no suggestion with that index")};
    }
    // This refers into the local list, not into the workbook, so it can still be put in the answer
    // after the insertion has changed the workbook.
    const Json& chosen = suggestions[static_cast<std::size_t>(*apply)];
    Json forwarded = Json::object();
    forwarded["source"] = *source;
    for (const char* key : {"rows", "columns", "values"}) forwarded[key] = chosen.value(key, Json::array());
    // These two are passed on only when the caller gave them, so insert_pivot_table sees an
    // omitted one as absent.
    for (const char* key : {"destination", "replace"}) {
      if (params.is_object() && params.contains(key)) forwarded[key] = params[key];
    }
    CommandResult created = insert_pivot_table(engine, forwarded);
    if (!created.ok()) return created;
    Json out = std::move(created.value());
    out["suggestion"] = chosen;
    return out;
  }
  Json out = Json::object();
  out["source"] = *source;
  out["suggestions"] = std::move(suggestions);
  return out;
}

}  // namespace quorvel::engine::pivot_cmd
