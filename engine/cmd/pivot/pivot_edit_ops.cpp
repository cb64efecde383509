/*
 * Changes a PivotTable record in place: fields enter and leave the four areas, the values marker
 * keeps its place among the row fields, and value captions stay distinct. Adding a field resolves
 * its text to a stored spelling, takes an old copy off both axes and then inserts it, so settings
 * such as sorting travel with the field. The filter list does double duty: it holds the fields of
 * the filters area and also the item selections of fields on an axis. Names are compared without
 * regard to ASCII case, and errors come back as results for the command to pass on.
 */
#include "engine/cmd/pivot/pivot_edit_ops.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/cache.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

bool pivot_edit_ops_same(std::string_view a, std::string_view b) { return core::equals_ascii_nocase(a, b); }

// Trims the wanted name but not the stored ones. The pointer leads into table.calculated_fields,
// so it holds only until that vector changes.
const model::PivotCalcField* pivot_edit_ops_calc(const model::PivotTable& table, std::string_view name) {
  const std::string_view trimmed = core::trim_white_space(name);
  for (const model::PivotCalcField& f : table.calculated_fields) {
    if (pivot_edit_ops_same(f.name, trimmed)) return &f;
  }
  return nullptr;
}

bool pivot_edit_ops_on_axis(const model::PivotTable& table, std::string_view name) {
  const auto has = [&](const std::vector<model::PivotField>& list) {
    return std::any_of(list.begin(), list.end(), [&](const model::PivotField& f) { return pivot_edit_ops_same(f.source_col, name); });
  };
  return has(table.rows) || has(table.columns);
}

// The marker follows a field removed at `index` from its axis.
void pivot_edit_ops_removed_at(model::PivotTable& table, bool rows, std::size_t index) {
  // values_position is an index into the rows, naming the row field the marker stands before;
  // empty means after the last one. Call this once the field is erased, because the size test
  // needs the new length. With rows A, B, C and position 2, removing A gives 1, still before C,
  // while removing C leaves 2 in a list of two, so the position is reset.
  if (!table.values_on_rows || !rows || !table.values_position) return;
  if (index < *table.values_position) --*table.values_position;
  if (*table.values_position >= table.rows.size()) table.values_position.reset();
}

// A missing position or one past the end means append. In a list of 3, position 1 stays 1, while
// 3, 7 and none all give 3.
std::size_t pivot_edit_ops_slot(std::optional<std::uint64_t> position, std::size_t size) {
  return position && *position <= size ? static_cast<std::size_t>(*position) : size;
}

}  // namespace

std::optional<std::size_t> find_source_field(const pivot::PivotCache& cache, std::string_view name) {
  return pivot::find_field(cache.field_names, name);
}

// Returns the cache's spelling instead of the caller's, so records that store the result agree
// with the source header.
core::Result<std::string, EngineError> source_field_name(std::string_view command, const pivot::PivotCache& cache,
                                                         std::string_view name) {
  if (const auto i = find_source_field(cache, name)) return cache.field_names[*i];
  return core::Err{EngineError::invalid(std::string(command), "no field `" + std::string(name) + "` in the source data")};
}

// A source column wins over a calculated field of the same name. When neither matches,
// source_field_name fails its lookup again and supplies the error.
core::Result<std::string, EngineError> canonical_field_name(std::string_view command, const model::PivotTable& table,
                                                            const pivot::PivotCache& cache, std::string_view name) {
  if (!find_source_field(cache, name)) {
    if (const model::PivotCalcField* calc = pivot_edit_ops_calc(table, name)) return calc->name;
  }
  return source_field_name(command, cache, name);
}

// Searches rows before columns and doesn't trim the name. The pointer leads into the axis vector,
// so use it before anything is inserted there or erased.
core::Result<model::PivotField*, EngineError> find_axis_field(std::string_view command, model::PivotTable& table,
                                                             std::string_view name) {
  for (auto* list : {&table.rows, &table.columns}) {
    for (model::PivotField& f : *list) {
      if (pivot_edit_ops_same(f.source_col, name)) return &f;
    }
  }
  return core::Err{
      EngineError::invalid(std::string(command), "`" + std::string(name) + "` isn't in the rows or columns area")};
}

// Clears every match from both axes, which is how a field ends up there at most once, and returns
// the first with its settings, rows before columns. The name must not view an axis entry's own
// text, since entries are moved out and erased while comparisons go on.
std::optional<model::PivotField> take_axis_field(model::PivotTable& table, std::string_view name) {
  std::optional<model::PivotField> first;
  for (const bool rows : {true, false}) {
    auto& list = rows ? table.rows : table.columns;
    // The index advances only past entries that stay; after an erase the next entry has slid into
    // the same slot.
    for (std::size_t i = 0; i < list.size();) {
      if (!pivot_edit_ops_same(list[i].source_col, name)) {
        ++i;
        continue;
      }
      if (!first) first = std::move(list[i]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      pivot_edit_ops_removed_at(table, rows, i);
    }
  }
  return first;
}

void insert_axis_field(model::PivotTable& table, bool rows, model::PivotField field, std::optional<std::uint64_t> position) {
  auto& list = rows ? table.rows : table.columns;
  const std::size_t at = pivot_edit_ops_slot(position, list.size());
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(field));
  if (rows && table.values_on_rows && table.values_position) {
    // A field inserted exactly at the marker's slot goes in front of it. With rows A, B and
    // position 1, adding X at 1 gives A, X, marker, B and position 2.
    if (at <= *table.values_position) ++*table.values_position;
    // A position inside the list before the insert is still inside it here, so this resets one
    // that was already out of range.
    if (*table.values_position >= list.size()) table.values_position.reset();
  }
}

// Every error return comes before the first change to the table, so a refused field leaves the
// record as it was. An area other than values, rows or columns is handled as filters.
EngineStatus add_pivot_field(std::string_view command, model::PivotTable& table, const pivot::PivotCache& cache,
                             std::string_view name, std::string_view area, std::optional<model::PivotFunc> func,
                             std::optional<std::string> caption, std::optional<std::uint64_t> position) {
  const bool is_source = find_source_field(cache, name).has_value();
  // A source column of the same name lifts this restriction, matching the precedence in
  // canonical_field_name.
  if (!is_source && pivot_edit_ops_calc(table, name) != nullptr && area != "values") {
    return core::Err{EngineError::message("A calculated field can only be placed in the Values area.")};
  }
  auto resolved = canonical_field_name(command, table, cache, name);
  if (!resolved.ok()) return core::Err{resolved.error()};
  const std::string field = *resolved;
  if (area == "values") {
    if (table.values.size() >= pivot::MAX_VALUE_FIELDS) {
      return core::Err{EngineError::message("A PivotTable can have at most 256 value fields.")};
    }
    const auto column = find_source_field(cache, field);
    // Without a given function, a calculated field, which has no source column, and a numeric
    // column are summed; other columns are counted.
    const model::PivotFunc chosen =
        func ? *func : (!column || cache.is_numeric[*column] ? model::PivotFunc::Sum : model::PivotFunc::Count);
    std::string title;
    if (caption && !core::trim_white_space(*caption).empty()) {
      // A caption equal to a source field name is refused, whereas one equal to another value's
      // caption gets a number from unique_value_caption below.
      if (find_source_field(cache, *caption)) return core::Err{EngineError::message("PivotTable field name already exists.")};
      title = *caption;
    } else {
      title = default_value_caption(chosen, field);
    }
    model::PivotValue value;
    value.source_col = field;
    value.func = chosen;
    value.name = unique_value_caption(table, title, std::nullopt);
    const std::size_t at = pivot_edit_ops_slot(position, table.values.size());
    table.values.insert(table.values.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
    return core::Unit{};
  }
  if (area == "rows" || area == "columns") {
    // A field already on an axis passes even at the limit, because it is about to be taken off and
    // put back, which adds nothing to the total.
    if (table.rows.size() + table.columns.size() >= pivot::MAX_AXIS_FIELDS && !pivot_edit_ops_on_axis(table, field)) {
      return core::Err{EngineError::message("A PivotTable can have at most 32 row and column fields.")};
    }
    std::optional<model::PivotField> taken = take_axis_field(table, field);
    if (!taken) {
      taken.emplace();
      taken->source_col = field;
    }
    // An entry without a selection merely placed the field in the filters area, so it goes. One
    // with a selection stays and keeps filtering the field on its axis.
    std::erase_if(table.filters, [&](const model::PivotFilter& f) {
      return !f.selected && pivot_edit_ops_same(f.source_col, field);
    });
    // The position counts among the fields left after the take. With rows A, B, C, adding A to the
    // rows at 2 gives B, C, A.
    insert_axis_field(table, area == "rows", std::move(*taken), position);
    return core::Unit{};
  }
  // What remains is the filters area. The field leaves both axes, and an existing entry is reused
  // so that its selection survives the change of place.
  take_axis_field(table, field);
  model::PivotFilter entry;
  entry.source_col = field;
  const auto found = std::find_if(table.filters.begin(), table.filters.end(),
                                  [&](const model::PivotFilter& f) { return pivot_edit_ops_same(f.source_col, field); });
  if (found != table.filters.end()) {
    entry = std::move(*found);
    table.filters.erase(found);
  }
  const std::size_t at = pivot_edit_ops_slot(position, table.filters.size());
  table.filters.insert(table.filters.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return core::Unit{};
}

// Returns the stored source name of the removed entry, not the text passed in. One call removes
// one entry of the area, even when several match.
core::Result<std::string, EngineError> remove_pivot_field(std::string_view command, model::PivotTable& table,
                                                          std::string_view name, std::string_view area) {
  const auto missing = [&](std::string_view where) {
    return core::Err{EngineError::invalid(std::string(command),
                                          "`" + std::string(name) + "` isn't in the " + std::string(where) + " area")};
  };
  if (area == "rows" || area == "columns") {
    const bool rows = area == "rows";
    auto& list = rows ? table.rows : table.columns;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!pivot_edit_ops_same(list[i].source_col, name)) continue;
      // Copied before the erase because the filter clean-up and the return value both need it
      // afterwards.
      std::string gone = list[i].source_col;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      pivot_edit_ops_removed_at(table, rows, i);
      // A selection doesn't outlive the field's place on the axis; a caller that wants to keep it
      // must copy the entry first.
      std::erase_if(table.filters, [&](const model::PivotFilter& f) { return pivot_edit_ops_same(f.source_col, gone); });
      return gone;
    }
    return missing(area);
  }
  if (area == "values") {
    // Captions are tried before source names, so "Sum of Sales" picks out that one value, while
    // "Sales" falls through to the first value over that field.
    auto it = std::find_if(table.values.begin(), table.values.end(),
                           [&](const model::PivotValue& v) { return pivot_edit_ops_same(v.name, name); });
    if (it == table.values.end()) {
      it = std::find_if(table.values.begin(), table.values.end(),
                        [&](const model::PivotValue& v) { return pivot_edit_ops_same(v.source_col, name); });
    }
    if (it == table.values.end()) return missing("values");
    std::string gone = it->source_col;
    table.values.erase(it);
    return gone;
  }
  for (auto it = table.filters.begin(); it != table.filters.end(); ++it) {
    // An entry for a field that is on an axis is that axis field's selection, so it doesn't count
    // as being in the filters area.
    if (pivot_edit_ops_same(it->source_col, name) && !pivot_edit_ops_on_axis(table, it->source_col)) {
      std::string gone = it->source_col;
      table.filters.erase(it);
      return gone;
    }
  }
  return missing("filters");
}

// The marker's exact text always matches. The plain word "values", in any ASCII case, matches too
// unless the source has a field of that name, which then takes precedence.
bool is_values_marker_name(const pivot::PivotCache& cache, std::string_view name) {
  const std::string_view trimmed = core::trim_white_space(name);
  if (trimmed == VALUES_MARKER) return true;
  return pivot_edit_ops_same(trimmed, "values") && !find_source_field(cache, "values");
}

CommandResult move_values_marker(std::string_view command, model::PivotTable& table, std::string_view from,
                                 std::string_view to, std::optional<std::uint64_t> position) {
  const std::string_view axis = table.values_on_rows ? "rows" : "columns";
  if (from != axis) {
    return core::Err{EngineError::invalid(std::string(command),
                                          "`" + std::string(VALUES_MARKER) + "` isn't in the " + std::string(from) + " area")};
  }
  if (to != "rows" && to != "columns") {
    return core::Err{EngineError::message("The field you are moving cannot be placed in that PivotTable area.")};
  }
  table.values_on_rows = to == "rows";
  // With three row fields, position 1 puts the marker before the second, while 3 or more leaves
  // the position empty, meaning after the last. On the columns axis a given position is ignored.
  if (position && to == "rows" && *position < table.rows.size()) {
    table.values_position = *position;
  } else {
    table.values_position.reset();
  }
  Json out = Json::object();
  out["field"] = std::string(VALUES_MARKER);
  out["to"] = std::string(to);
  return out;
}

std::string default_value_caption(model::PivotFunc func, std::string_view field) {
  // Indexed by the enum's numeric value, so the order must follow PivotFunc and a function added
  // there needs a label here.
  static constexpr std::string_view LABELS[] = {"Sum", "Count", "Average", "Max", "Min", "Product",
                                                "Count Numbers", "StdDev", "StdDevp", "Var", "Varp"};
  return std::string(LABELS[static_cast<std::size_t>(func)]) + " of " + std::string(field);
}

// Tries the caption itself, then the numbers 2 to 9999 after it: with "Sum of Sales" taken, the
// next is "Sum of Sales2". `left_out` skips the value being renamed, so it doesn't collide with
// itself. If every number is taken, the caption comes back unchanged.
std::string unique_value_caption(const model::PivotTable& table, std::string_view caption,
                                 std::optional<std::size_t> left_out) {
  const auto taken = [&](std::string_view text) {
    for (std::size_t i = 0; i < table.values.size(); ++i) {
      if (left_out && i == *left_out) continue;
      if (pivot_edit_ops_same(table.values[i].name, text)) return true;
    }
    return false;
  };
  if (!taken(caption)) return std::string(caption);
  for (int n = 2; n <= 9999; ++n) {
    std::string candidate = std::string(caption) + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
  return std::string(caption);
}

namespace {

// Keeps the order of surviving entries. Names are appended to `dropped` once per entry without
// clearing it, so two values over one lost field list it twice.
template <class T>
void pivot_edit_ops_retain(std::vector<T>& list, const std::vector<std::string>& names, std::vector<std::string>& dropped) {
  std::vector<T> kept;
  for (T& entry : list) {
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return pivot_edit_ops_same(n, entry.source_col); });
    if (known) {
      kept.push_back(std::move(entry));
    } else {
      dropped.push_back(entry.source_col);
    }
  }
  list = std::move(kept);
}

}  // namespace

void remove_values_of_field(std::vector<model::PivotValue>& values, std::string_view name) {
  std::erase_if(values, [&](const model::PivotValue& v) { return core::equals_ascii_nocase(v.source_col, name); });
}

// A value over a calculated field survives only if the caller puts that field's name in `names`
// too.
void retain_values_in_source(std::vector<model::PivotValue>& values, const std::vector<std::string>& names,
                             std::vector<std::string>& dropped) {
  pivot_edit_ops_retain(values, names, dropped);
}

void retain_filters_in_source(std::vector<model::PivotFilter>& filters, const std::vector<std::string>& names,
                              std::vector<std::string>& dropped) {
  pivot_edit_ops_retain(filters, names, dropped);
}

}  // namespace quorvel::engine::pivot_cmd
