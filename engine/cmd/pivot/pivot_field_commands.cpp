// Placing, removing and moving fields, value field settings, item filters, sorting, date grouping
// and collapsing items.

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/pivot/handlers.hpp"
#include "engine/cmd/pivot/pivot_edit_ops.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/items.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

// A value of another type counts as absent, so a caller that must reject a wrong type has to look
// at the member itself.
std::optional<std::string> pivot_fields_text(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(std::string(key));
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The pointer leads into `params`. An explicit JSON null gives a pointer to a null value, not
// nullptr, which lets callers tell null from absent.
const Json* pivot_fields_member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(std::string(key));
  return it == params.end() ? nullptr : &*it;
}

// `func` read as a summary function: none when absent, an error for a text it does not know.
core::Result<std::optional<model::PivotFunc>, EngineError> pivot_fields_func(std::string_view command, const Json& params) {
  const auto text = pivot_fields_text(params, "func");
  if (!text) return std::optional<model::PivotFunc>{};
  const auto func = parse_pivot_func(*text);
  if (!func) return core::Err{EngineError::invalid(std::string(command), "unknown function `" + *text + "`")};
  return func;
}

bool pivot_fields_same(std::string_view a, std::string_view b) { return core::equals_ascii_nocase(a, b); }

// The caption is still the automatic one of `func` over `field`: equal to it in any ASCII case, or
// it exactly with a number after it.
bool pivot_fields_default_caption(std::string_view caption, model::PivotFunc func, std::string_view field) {
  const std::string stem = default_value_caption(func, field);
  if (pivot_fields_same(caption, stem)) return true;
  // The numbered form must match the stem byte for byte. "Sum of Sales2" leaves the tail "2" and
  // is automatic; "Sum of Sales net" is not.
  if (caption.size() <= stem.size() || caption.substr(0, stem.size()) != stem) return false;
  const std::string_view tail = caption.substr(stem.size());
  return std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Parameters are read before the pivot is resolved, so a malformed request fails without touching
// a table. The callback captures these locals by reference and must therefore run before the
// function returns; the other handlers here follow the same pattern.
CommandResult pivot_add_field(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.addField";
  auto field = field_param(CMD, params);
  if (!field.ok()) return core::Err{field.error()};
  auto area = parse_pivot_area(CMD, pivot_fields_member(params, "area"));
  if (!area.ok()) return core::Err{area.error()};
  auto func = pivot_fields_func(CMD, params);
  if (!func.ok()) return core::Err{func.error()};
  const std::optional<std::string> caption = pivot_fields_text(params, "name");
  const auto position = position_param(params);
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [&](model::PivotTable& table, const pivot::PivotCache& cache) -> CommandResult {
                          auto added = add_pivot_field(CMD, table, cache, *field, *area, *func, caption, position);
                          if (!added.ok()) return core::Err{added.error()};
                          // add_pivot_field returns just a status, so the stored spelling for the
                          // reply is looked up again. Adding changes neither the cache nor the
                          // calculated fields, so both lookups agree.
                          auto name = canonical_field_name(CMD, table, cache, *field);
                          if (!name.ok()) return core::Err{name.error()};
                          Json out = Json::object();
                          out["area"] = *area;
                          out["field"] = *name;
                          return out;
                        });
}

CommandResult pivot_remove_field(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.removeField";
  auto field = field_param(CMD, params);
  if (!field.ok()) return core::Err{field.error()};
  std::optional<std::string> area;
  // An `area` that is absent or not a string means every area, while a string must parse.
  if (const Json* given = pivot_fields_member(params, "area"); given != nullptr && given->is_string()) {
    auto parsed = parse_pivot_area(CMD, given);
    if (!parsed.ok()) return core::Err{parsed.error()};
    area = *parsed;
  }
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [&](model::PivotTable& table, const pivot::PivotCache&) -> CommandResult {
                          if (area) {
                            auto removed = remove_pivot_field(CMD, table, *field, *area);
                            if (!removed.ok()) return core::Err{removed.error()};
                            return Json::object();
                          }
                          bool any = false;
                          for (const std::string_view a : {"rows", "columns", "values", "filters"}) {
                            // The call stands left of `||` so that it runs for each area; the
                            // other way round, the first success would skip the rest. Each pass
                            // takes one entry, so a field summarised twice in the values area
                            // loses one of the two. Failures are ignored as long as one area had
                            // the field.
                            any = remove_pivot_field(CMD, table, *field, a).ok() || any;
                          }
                          if (!any) {
                            return core::Err{EngineError::invalid(std::string(CMD), "`" + *field + "` isn't in the PivotTable")};
                          }
                          return Json::object();
                        });
}

CommandResult pivot_move_field(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.moveField";
  auto field = field_param(CMD, params);
  if (!field.ok()) return core::Err{field.error()};
  auto from = parse_pivot_area(CMD, pivot_fields_member(params, "from"));
  if (!from.ok()) return core::Err{from.error()};
  auto to = parse_pivot_area(CMD, pivot_fields_member(params, "to"));
  if (!to.ok()) return core::Err{to.error()};
  const auto position = position_param(params);
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(
      engine, params, *address, replace_param(params),
      [&](model::PivotTable& table, const pivot::PivotCache& cache) -> CommandResult {
        // Checked first because the marker isn't stored as a field; the lookups below would report
        // it as not found.
        if (is_values_marker_name(cache, *field)) return move_values_marker(CMD, table, *from, *to, position);
        Json out = Json::object();
        out["to"] = *to;
        // Reordering within an axis moves the record directly. Going through remove_pivot_field
        // would also erase the field's filter entry.
        if (*from == *to && *from != "values" && *from != "filters") {
          const bool rows = *from == "rows";
          auto& list = rows ? table.rows : table.columns;
          const auto it = std::find_if(list.begin(), list.end(),
                                       [&](const model::PivotField& f) { return pivot_fields_same(f.source_col, *field); });
          if (it == list.end()) {
            return core::Err{EngineError::invalid(std::string(CMD), "`" + *field + "` isn't in the " + *from + " area")};
          }
          model::PivotField moved = std::move(*it);
          // The index has to be taken before the erase, which invalidates the iterator.
          const std::size_t was = static_cast<std::size_t>(it - list.begin());
          list.erase(it);
          // Accounts for the removal before insert_axis_field accounts for the insertion. With
          // rows A, B, C and the marker before B at 1, moving A to 2 first lowers the position to
          // 0; the insert at 2 lies behind it, giving marker, B, C, A.
          if (rows && table.values_on_rows && table.values_position) {
            if (was < *table.values_position) --*table.values_position;
            if (*table.values_position >= list.size()) table.values_position.reset();
          }
          // Read before the record is moved into the list, which may leave its text empty.
          out["field"] = moved.source_col;
          insert_axis_field(table, rows, std::move(moved), position);
          return out;
        }
        if (*from == *to) {
          // Within values or filters: the entry keeps its settings and changes place.
          if (*from == "values") {
            // The caption identifies one value exactly, so it is tried before the source name,
            // which several values can share.
            auto it = std::find_if(table.values.begin(), table.values.end(),
                                   [&](const model::PivotValue& v) { return pivot_fields_same(v.name, *field); });
            if (it == table.values.end()) {
              it = std::find_if(table.values.begin(), table.values.end(),
                                [&](const model::PivotValue& v) { return pivot_fields_same(v.source_col, *field); });
            }
            if (it == table.values.end()) {
              return core::Err{EngineError::invalid(std::string(CMD), "`" + *field + "` isn't in the values area")};
            }
            model::PivotValue moved = std::move(*it);
            table.values.erase(it);
            out["field"] = moved.source_col;
            // The position counts in the list without the moved value. Of three values, moving the
            // first to 2 puts it last.
            const std::size_t at = position && *position <= table.values.size() ? *position : table.values.size();
            table.values.insert(table.values.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
            return out;
          }
          // Position rules match those for values: the entry is taken out first and the slot is
          // counted among the rest.
          auto it = std::find_if(table.filters.begin(), table.filters.end(),
                                 [&](const model::PivotFilter& f) { return pivot_fields_same(f.source_col, *field); });
          if (it == table.filters.end()) {
            return core::Err{EngineError::invalid(std::string(CMD), "`" + *field + "` isn't in the filters area")};
          }
          model::PivotFilter moved = std::move(*it);
          table.filters.erase(it);
          out["field"] = moved.source_col;
          const std::size_t at = position && *position <= table.filters.size() ? *position : table.filters.size();
          table.filters.insert(table.filters.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
          return out;
        }
        // Between areas: the axis record and the filter entry carry over.
        std::optional<model::PivotField> settings;
        // Copied now because remove_pivot_field erases the axis record that holds these settings.
        if (*from == "rows" || *from == "columns") {
          for (const model::PivotField& f : *from == "rows" ? table.rows : table.columns) {
            if (pivot_fields_same(f.source_col, *field)) {
              settings = f;
              break;
            }
          }
        }
        std::optional<model::PivotFilter> filter;
        // The filter entry needs a copy too, since removing the field from an axis erases it along
        // with the record.
        for (const model::PivotFilter& f : table.filters) {
          if (pivot_fields_same(f.source_col, *field)) {
            filter = f;
            break;
          }
        }
        auto removed = remove_pivot_field(CMD, table, *field, *from);
        if (!removed.ok()) return core::Err{removed.error()};
        // Restored before the field is added, so add_pivot_field finds the old selection instead
        // of creating an empty entry. On an axis it then drops the entry again if nothing is
        // selected. A move to values doesn't restore the entry, so a selection lost in the removal
        // stays lost. The check avoids a second entry when the removal left one in place, as when
        // moving from values.
        if (filter && (*to == "rows" || *to == "columns" || *to == "filters") &&
            std::none_of(table.filters.begin(), table.filters.end(),
                         [&](const model::PivotFilter& f) { return pivot_fields_same(f.source_col, *removed); })) {
          table.filters.push_back(*filter);
        }
        // Passes the stored spelling and no function or caption, so a field moved to values gets
        // the default summary and an automatic caption.
        auto added = add_pivot_field(CMD, table, cache, *removed, *to, std::nullopt, std::nullopt, position);
        if (!added.ok()) return core::Err{added.error()};
        // The removal discarded the old record, so add_pivot_field may have built a fresh one with
        // default settings. The members are copied one by one; a new setting in PivotField that
        // should survive a move must be added here.
        if (settings && (*to == "rows" || *to == "columns")) {
          for (model::PivotField& f : *to == "rows" ? table.rows : table.columns) {
            if (pivot_fields_same(f.source_col, *removed)) {
              f.sort = settings->sort;
              f.date_group = settings->date_group;
              f.collapsed_items = settings->collapsed_items;
            }
          }
        }
        out["field"] = *removed;
        return out;
      });
}

// `index` takes precedence over `field`, and with neither given a table that has a single value
// uses that one. Settings that are absent from the request stay as they are.
CommandResult pivot_value_settings(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.valueSettings";
  const std::optional<std::string> field = pivot_fields_text(params, "field");
  const auto index = position_param(params, "index");
  auto func = pivot_fields_func(CMD, params);
  if (!func.ok()) return core::Err{func.error()};
  std::optional<model::ShowAs> show_as;
  if (const auto text = pivot_fields_text(params, "showAs")) {
    // Keys must be in lower case, because the request text is lowered before the comparison:
    // "percentOfRowTotal" becomes "percentofrowtotal". "none" and "normal" both turn the
    // calculation off.
    static constexpr std::pair<std::string_view, model::ShowAs> NAMES[] = {
        {"none", model::ShowAs::Normal},
        {"normal", model::ShowAs::Normal},
        {"percentofgrandtotal", model::ShowAs::PercentOfGrandTotal},
        {"percentofcolumntotal", model::ShowAs::PercentOfColumnTotal},
        {"percentofrowtotal", model::ShowAs::PercentOfRowTotal},
        {"runningtotal", model::ShowAs::RunningTotal},
        {"rank", model::ShowAs::Rank}};
    const std::string lower = core::ascii_lower(*text);
    for (const auto& [name, value] : NAMES) {
      if (lower == name) show_as = value;
    }
    if (!show_as) return core::Err{EngineError::invalid(std::string(CMD), "unknown showAs `" + *text + "`")};
  }
  const std::optional<std::string> caption = pivot_fields_text(params, "name");
  const Json* number_format = pivot_fields_member(params, "numberFormat");
  // Keeps an absent key, which leaves the format alone, apart from an explicit null, which clears
  // it.
  const bool has_format = params.is_object() && params.contains("numberFormat");
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(
      engine, params, *address, replace_param(params),
      [&](model::PivotTable& table, const pivot::PivotCache& cache) -> CommandResult {
        std::size_t chosen = 0;
        if (index) {
          // The range is checked here and not with the other parameters because the number of
          // values is known only once the table is at hand.
          if (*index >= table.values.size()) {
            return core::Err{EngineError::invalid(std::string(CMD), "no value field at that index")};
          }
          chosen = static_cast<std::size_t>(*index);
        } else if (field) {
          auto it = std::find_if(table.values.begin(), table.values.end(),
                                 [&](const model::PivotValue& v) { return pivot_fields_same(v.name, *field); });
          if (it == table.values.end()) {
            it = std::find_if(table.values.begin(), table.values.end(),
                              [&](const model::PivotValue& v) { return pivot_fields_same(v.source_col, *field); });
          }
          if (it == table.values.end()) {
            return core::Err{EngineError::invalid(std::string(CMD), "`" + *field + "` isn't in the values area")};
          }
          chosen = static_cast<std::size_t>(it - table.values.begin());
        } else if (table.values.size() == 1) {
          chosen = 0;
        } else {
          return core::Err{EngineError::invalid(std::string(CMD), "pass `field` or `index`")};
        }
        // The changes collect in a copy that is written back at the end, so a bad name or format
        // leaves the stored value untouched.
        model::PivotValue value = table.values[chosen];
        if (*func) {
          // Tested against the old function, so it must come before value.func changes. Going from
          // Sum to Average turns "Sum of Sales" into "Average of Sales", while a caption such as
          // "Revenue" stays. Passing `chosen` keeps the value's own caption from counting as a
          // clash.
          if (pivot_fields_default_caption(value.name, value.func, value.source_col)) {
            value.name = unique_value_caption(table, default_value_caption(**func, value.source_col), chosen);
          }
          value.func = **func;
        }
        // Comes after the automatic renaming so that a name in the request wins over it.
        if (caption) {
          const std::string trimmed(core::trim_white_space(*caption));
          if (trimmed.empty()) return core::Err{EngineError::message("The name isn't valid.")};
          // A clash is an error here, with a source field or with another value, unlike
          // pivot.addField, which numbers a caption that another value already has. The value may
          // keep its own name or change just its case.
          bool taken = find_source_field(cache, trimmed).has_value();
          for (std::size_t i = 0; i < table.values.size(); ++i) {
            if (i != chosen && pivot_fields_same(table.values[i].name, trimmed)) taken = true;
          }
          if (taken) return core::Err{EngineError::message("PivotTable field name already exists.")};
          value.name = trimmed;
        }
        if (show_as) value.show_as = *show_as;
        if (has_format) {
          if (number_format == nullptr || number_format->is_null() ||
              (number_format->is_string() && number_format->get_ref<const std::string&>().empty())) {
            value.number_format.reset();
          } else if (number_format->is_string() && number_format->get_ref<const std::string&>().size() < 256) {
            value.number_format = number_format->get<std::string>();
          } else {
            return core::Err{EngineError::invalid(std::string(CMD), "`numberFormat` is a format code or null")};
          }
        }
        table.values[chosen] = value;
        Json out = Json::object();
        out["name"] = value.name;
        return out;
      });
}

// A list replaces the field's selection; null or an absent `selected` lifts it.
CommandResult pivot_filter(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.filter";
  auto field = field_param(CMD, params);
  if (!field.ok()) return core::Err{field.error()};
  std::optional<std::vector<std::string>> selected;
  if (const Json* given = pivot_fields_member(params, "selected"); given != nullptr && !given->is_null()) {
    // A bare string is shorthand for a list of one label.
    if (given->is_string()) {
      selected = std::vector<std::string>{given->get<std::string>()};
    } else if (given->is_array()) {
      if (given->size() > 100'000) return core::Err{EngineError::invalid(std::string(CMD), "too many items")};
      selected.emplace();
      for (const Json& e : *given) {
        // Labels are kept as text: a null becomes "(blank)" and other values that aren't strings
        // go through compact_json_text.
        selected->push_back(e.is_string() ? e.get<std::string>() : e.is_null() ? std::string("(blank)") : compact_json_text(e));
      }
      // An empty list would hide every item, so it is refused; showing everything is asked for
      // with null.
      if (selected->empty()) return core::Err{EngineError::message("You must select at least one item.")};
    } else {
      return core::Err{EngineError::invalid(std::string(CMD), "`selected` is a list of item labels or null")};
    }
  }
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [&](model::PivotTable& table, const pivot::PivotCache& cache) -> CommandResult {
                          // Looks in the source fields alone, so a calculated field that isn't
                          // also a source column can't be filtered.
                          auto name = source_field_name(CMD, cache, *field);
                          if (!name.ok()) return core::Err{name.error()};
                          const auto it = std::find_if(table.filters.begin(), table.filters.end(), [&](const model::PivotFilter& f) {
                            return pivot_fields_same(f.source_col, *name);
                          });
                          const bool on_axis = find_axis_field(CMD, table, *name).ok();
                          // Lifting a selection depends on where the field is. On an axis the
                          // entry held nothing but the selection, so it is erased. Otherwise the
                          // entry is also the field's place in the filters area, so it stays with
                          // its selection cleared.
                          if (it != table.filters.end()) {
                            if (selected) {
                              it->selected = selected;
                            } else if (on_axis) {
                              table.filters.erase(it);
                            } else {
                              it->selected.reset();
                            }
                          } else if (selected) {
                            table.filters.push_back(model::PivotFilter{*name, selected});
                          }
                          Json out = Json::object();
                          out["field"] = *name;
                          return out;
                        });
}

CommandResult pivot_sort(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.sort";
  auto field = field_param(CMD, params);
  if (!field.ok()) return core::Err{field.error()};
  // A missing order, or one that isn't a string, means ascending. The text is lowered first, so
  // the error below shows it in lower case.
  const std::string order = core::ascii_lower(pivot_fields_text(params, "order").value_or("asc"));
  model::PivotSort sort = model::PivotSort::Asc;
  if (order == "asc" || order == "a-z" || order == "ascending") {
    sort = model::PivotSort::Asc;
  } else if (order == "desc" || order == "z-a" || order == "descending") {
    sort = model::PivotSort::Desc;
  } else if (order == "none" || order == "manual" || order == "source") {
    sort = model::PivotSort::None;
  } else {
    return core::Err{EngineError::invalid(std::string(CMD), "unknown order `" + order + "` (asc|desc|none)")};
  }
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [&](model::PivotTable& table, const pivot::PivotCache&) -> CommandResult {
                          // Sorting is stored on the axis record, so a field that is only in
                          // values or filters gets an error.
                          auto axis = find_axis_field(CMD, table, *field);
                          if (!axis.ok()) return core::Err{axis.error()};
                          (*axis)->sort = sort;
                          return Json::object();
                        });
}

CommandResult pivot_group(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.group";
  auto field = field_param(CMD, params);
  if (!field.ok()) return core::Err{field.error()};
  // Defaults to months when `by` is missing or isn't a string; unknown text is an error.
  const std::string by = pivot_fields_text(params, "by").value_or("months");
  const auto group = parse_date_group(by);
  if (!group) {
    return core::Err{
        EngineError::invalid(std::string(CMD), "unknown grouping `" + by + "` (years|quarters|months|days|none)")};
  }
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [&](model::PivotTable& table, const pivot::PivotCache& cache) -> CommandResult {
                          // The column checks apply only when a grouping is being set. "none"
                          // skips them, so a grouping can still be removed from a field that is no
                          // longer in the source or no longer numeric.
                          if (*group != model::DateGroup::None) {
                            const auto column = find_source_field(cache, *field);
                            if (!column) {
                              return core::Err{EngineError::invalid(std::string(CMD),
                                                                    "no field `" + *field + "` in the source data")};
                            }
                            // is_numeric is indexed by the source field's position, the same index
                            // find_source_field returns.
                            if (!cache.is_numeric[*column]) {
                              return core::Err{EngineError::message("Cannot group that selection.")};
                            }
                          }
                          // Collapsed items are stored as labels, and a field's labels depend on
                          // its grouping, so the list is emptied along with the change, even if
                          // the same grouping is set again.
                          auto axis = find_axis_field(CMD, table, *field);
                          if (!axis.ok()) return core::Err{axis.error()};
                          (*axis)->date_group = *group;
                          (*axis)->collapsed_items.clear();
                          return Json::object();
                        });
}

// Collapses or expands the listed items, or all of them when no list is given. `collapse` counts
// as true unless it is a boolean false.
CommandResult pivot_collapse(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.collapse";
  auto field = field_param(CMD, params);
  if (!field.ok()) return core::Err{field.error()};
  bool collapse = true;
  if (const Json* given = pivot_fields_member(params, "collapse"); given != nullptr && given->is_boolean()) {
    collapse = given->get<bool>();
  }
  std::optional<std::vector<std::string>> items;
  // A value that isn't an array means no list, hence all items, while an empty array is a list
  // that changes nothing.
  if (const Json* given = pivot_fields_member(params, "items"); given != nullptr && given->is_array()) {
    items.emplace();
    // Entries past the first 100,000 are ignored without an error, as are entries that aren't
    // strings. Pivot.filter, by contrast, rejects a list that long.
    const std::size_t n = std::min<std::size_t>(given->size(), 100'000);
    for (std::size_t i = 0; i < n; ++i) {
      if ((*given)[i].is_string()) items->push_back((*given)[i].get<std::string>());
    }
  }
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  const SharedWorkbook book = engine.active_book()->model;
  return run_pivot_edit(engine, params, *address, replace_param(params),
                        [&](model::PivotTable& table, const pivot::PivotCache& cache) -> CommandResult {
                          // The error is returned further down, after the labels are gathered, so
                          // the axis.ok() test in the branch between must stay: it guards the read
                          // of the field's date_group.
                          auto axis = find_axis_field(CMD, table, *field);
                          std::vector<std::string> labels;
                          if (items) {
                            // Given labels are taken as they are, without checking that the field
                            // has such items.
                            labels = *items;
                          } else if (const auto column = find_source_field(cache, *field); column && axis.ok()) {
                            // Labels are built under the field's current grouping, so they take
                            // the form the grouped items have.
                            labels = pivot::pivot_field_items(*book, cache, *column, (*axis)->date_group, 100'000);
                          }
                          if (!axis.ok()) return core::Err{axis.error()};
                          auto& collapsed = (*axis)->collapsed_items;
                          if (collapse) {
                            // Adds to what is already collapsed and skips labels present in any
                            // ASCII case. With "East" stored, collapsing "east" and "West" leaves
                            // "East" and "West".
                            for (const std::string& label : labels) {
                              if (std::none_of(collapsed.begin(), collapsed.end(),
                                               [&](const std::string& c) { return pivot_fields_same(c, label); })) {
                                collapsed.push_back(label);
                              }
                            }
                          } else if (items) {
                            // Expanding compares in the same way, so "EAST" removes a stored
                            // "East"; labels that weren't collapsed have no effect.
                            std::erase_if(collapsed, [&](const std::string& c) {
                              return std::any_of(labels.begin(), labels.end(),
                                                 [&](const std::string& l) { return pivot_fields_same(c, l); });
                            });
                          } else {
                            // Expanding without a list empties everything, including labels that
                            // no longer match an item.
                            collapsed.clear();
                          }
                          Json out = Json::object();
                          // The reply carries the full list after the edit, not just the labels
                          // this call changed.
                          out["collapsed"] = collapsed;
                          return out;
                        });
}

}  // namespace quorvel::engine::pivot_cmd
