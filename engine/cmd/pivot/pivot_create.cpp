// Creating a PivotTable from a range or a table, and giving one another source.

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/pivot/handlers.hpp"
#include "engine/cmd/pivot/pivot_edit_ops.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/refresh.hpp"
#include "engine/pivot/source_text.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

// Turns a source text and lists of fields into a PivotTable, and moves an existing one to other
// data. Both paths settle the source text, build a cache from it and check the parameters before
// the edit transaction opens; inside it the table is stored in its sheet first and then refreshed
// by index with that same cache. Summarizing a table is the creation command with the table's name
// as source. Creation can also insert a sheet, which shifts the indexes held by defined names and
// by the workbook's list of selections, so both are adjusted.
constexpr std::string_view PIVOT_CREATE_NO_SOURCE =
    "The reference isn't valid. Select a cell in a range with labeled columns, or pass `source`.";

// A missing key, a value that isn't a string and params that aren't an object all read as absent,
// so callers fall back to their default instead of reporting a type error.
std::optional<std::string> pivot_create_text(const Json& params, std::string_view key) {
  if (!params.is_object()) return std::nullopt;
  const auto it = params.find(std::string(key));
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The pointer leads into `params` and is valid as long as that object is neither changed nor
// destroyed; null means that the key is absent.
const Json* pivot_create_member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(std::string(key));
  return it == params.end() ? nullptr : &*it;
}

// The parsed parameters of one creation, filled before the edit and read inside it. An empty
// `destination` asks for a new sheet.
struct NewPivotRequest {
  std::optional<std::pair<std::size_t, core::CellRef>> destination;
  // Written during the edit, once the new sheet's index is known, and read after the edit succeeds
  // to keep the selections in step.
  std::optional<std::size_t> new_sheet;
  std::string name;
  std::string source;
  std::vector<Json> rows, columns, values, filters;
  bool replace = false;
};

// One field list entry placed in its area.
EngineStatus pivot_create_apply_specs(model::PivotTable& table, const pivot::PivotCache& cache,
                                      const std::vector<Json>& entries, std::string_view area) {
  constexpr std::string_view CMD = "insert.pivotTable";
  // Entries are placed in the order given, and the first one that fails ends the run with its
  // error. A plain string is a field with no function, caption or grouping of its own.
  for (const Json& entry : entries) {
    if (entry.is_string()) {
      auto placed = add_pivot_field(CMD, table, cache, entry.get_ref<const std::string&>(), area, std::nullopt,
                                    std::nullopt, std::nullopt);
      if (!placed.ok()) return placed;
      continue;
    }
    if (!entry.is_object()) {
      return core::Err{EngineError::invalid(std::string(CMD), "fields are names or {field, func?, name?}")};
    }
    const auto field = pivot_create_text(entry, "field");
    if (!field) return core::Err{EngineError::invalid(std::string(CMD), "a field object needs `field`")};
    std::optional<model::PivotFunc> func;
    if (const auto f = pivot_create_text(entry, "func")) {
      func = parse_pivot_func(*f);
      // A given but unknown function is an error; a missing one stays empty and is left to
      // add_pivot_field.
      if (!func) return core::Err{EngineError::invalid(std::string(CMD), "unknown function `" + *f + "`")};
    }
    auto placed = add_pivot_field(CMD, table, cache, *field, area, func, pivot_create_text(entry, "name"), std::nullopt);
    if (!placed.ok()) return placed;
    const auto group = parse_date_group(pivot_create_text(entry, "group"));
    // Grouping is applied after placing because it is set on the field already in the table. An
    // unknown group, or a group in the values or filters area, is passed over without an error.
    if (!group || *group == model::DateGroup::None || (area != "rows" && area != "columns")) continue;
    const auto column = find_source_field(cache, *field);
    // A column that isn't numeric keeps its items ungrouped, even though a group was asked for.
    if (!column || !cache.is_numeric[*column]) continue;
    // Rows are searched before columns, and the first field on the column gets the group. The
    // comparison uses the cache's spelling of the name and ignores ASCII case.
    for (auto* list : {&table.rows, &table.columns}) {
      const auto it = std::find_if(list->begin(), list->end(), [&](const model::PivotField& f) {
        return core::equals_ascii_nocase(f.source_col, cache.field_names[*column]);
      });
      if (it != list->end()) {
        it->date_group = *group;
        break;
      }
    }
  }
  return core::Unit{};
}

}  // namespace

// Finds the source text in falling order of preference: `source`, `range`, the table around the
// active cell, a selection of several cells, and last the region around the active cell. Blank
// text counts as not given. The result is just text; whether it names usable data shows when the
// cache is built from it.
core::Result<std::string, EngineError> pivot_source_param(const Engine& engine, const Json& params) {
  std::optional<std::string> given = pivot_create_text(params, "source");
  if (!given) given = pivot_create_text(params, "range");
  if (given) {
    const std::string_view trimmed = core::trim_white_space(*given);
    if (!trimmed.empty()) {
      if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
      std::string_view rest = trimmed;
      while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
      // Text that already names a sheet is passed on unchanged apart from its leading equals
      // signs.
      if (rest.find('!') != std::string_view::npos) return std::string(rest);
      const model::Workbook& wb = *engine.active_book()->model;
      // A bare range such as "A1:C9" is tied to the sheet active now; otherwise its meaning would
      // depend on which sheet is active when the source is read later.
      if (const auto range = core::parse_a1(rest); range && wb.active_sheet < wb.sheets.size()) {
        return pivot::absolute_source_text(wb.sheets[wb.active_sheet]->name, *range);
      }
      // Anything else, such as a table name, goes on as it was typed.
      return std::string(rest);
    }
  }
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const OpenWorkbook& book = *engine.active_book();
  const model::Workbook& wb = *book.model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  const core::CellRef at = book.active_cell;
  for (const model::Table& t : sheet.tables) {
    // The table's name is returned instead of its present range, so the source refers to the table
    // itself.
    if (t.range.contains(at)) return t.name;
  }
  core::RangeRef range;
  // With several selected areas the last one counts. A single selected cell isn't taken as the
  // source; it leads to the region around the active cell.
  if (!book.selection.empty() && book.selection.back().cell_count() > 1) {
    range = book.selection.back();
    if (const auto used = model::used_range(sheet)) {
      // Clipping keeps whole-column selections small: columns A to C with data down to row 50
      // become A1:C50. A selection wholly outside the used range stays as it is.
      if (const auto clipped = range.intersection(*used)) range = *clipped;
    }
  } else {
    range = current_region(sheet, at.row, at.col);
  }
  // One empty cell means that no data was found around the active cell; a single filled cell
  // passes this test.
  if (range.cell_count() == 1 && model::value_at(sheet, range.start.row, range.start.col).is_empty()) {
    return core::Err{EngineError::message(std::string(PIVOT_CREATE_NO_SOURCE))};
  }
  return pivot::absolute_source_text(sheet.name, range);
}

// Names are compared across all sheets and without regard to ASCII case, so "pivottable1" on one
// sheet blocks "PivotTable1" on another.
bool pivot_name_exists(const model::SheetList& sheets, std::string_view name) {
  for (const auto& s : sheets) {
    for (const model::PivotTable& p : s->pivots) {
      if (core::equals_ascii_nocase(p.name, name)) return true;
    }
  }
  return false;
}

// Takes the lowest free number: with PivotTable1 and PivotTable3 present the result is
// PivotTable2. The loop ends because a workbook holds a finite number of names.
std::string default_pivot_name(const model::SheetList& sheets) {
  for (std::uint64_t n = 1;; ++n) {
    std::string name = "PivotTable" + std::to_string(n);
    if (!pivot_name_exists(sheets, name)) return name;
  }
}

// Source, name and destination are settled before the edit opens, so errors in them return early.
// Field errors come up inside the edit, while the new table is still a local value.
CommandResult insert_pivot_table(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "insert.pivotTable";
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *engine.active_book()->model;
  std::optional<std::string> destination_text = pivot_create_text(params, "destination");
  if (!destination_text) destination_text = pivot_create_text(params, "location");
  const std::string destination(core::trim_white_space(destination_text.value_or("new")));
  // A blank destination means the same as "new", and so does one that isn't a string when
  // `location` gives nothing either.
  const bool new_sheet = destination.empty() || core::equals_ascii_nocase(destination, "new");
  // Protection of the structure matters here only when a sheet has to be added; a report on an
  // existing sheet passes this test.
  if (wb.protected_structure && new_sheet) {
    return core::Err{EngineError::message("The workbook is protected and cannot be changed.")};
  }
  auto source = pivot_source_param(engine, params);
  if (!source.ok()) return core::Err{source.error()};
  // Built once and used twice in the edit, for placing the fields and for the refresh. The active
  // sheet's index is passed while it still refers to the list without the new sheet.
  auto cache = pivot::build_pivot_cache(wb, *source, wb.active_sheet);
  if (!cache.ok()) return core::Err{EngineError::message(cache.error())};
  NewPivotRequest request;
  request.source = *source;
  if (const auto name = pivot_create_text(params, "name"); name && !core::trim_white_space(*name).empty()) {
    request.name = std::string(core::trim_white_space(*name));
    // A name given by the caller is refused when taken, while a missing or blank one is replaced
    // by a free default.
    if (pivot_name_exists(wb.sheets, request.name)) {
      return core::Err{EngineError::message("A PivotTable with that name already exists.")};
    }
  } else {
    request.name = default_pivot_name(wb.sheets);
  }
  if (!new_sheet) {
    const SheetPrefix prefix = split_sheet_prefix(destination);
    std::size_t sheet = wb.active_sheet;
    if (prefix.sheet) {
      const auto index = model::sheet_index(wb.sheets, *prefix.sheet);
      if (!index) return core::Err{EngineError::invalid(std::string(CMD), "no sheet named `" + *prefix.sheet + "`")};
      sheet = *index;
    }
    const auto cell = core::parse_a1(prefix.rest);
    if (!cell) return core::Err{EngineError::invalid(std::string(CMD), "not a cell: `" + destination + "`")};
    // When the destination is a range, its start cell becomes the anchor: "Sheet1!H3:J9" places
    // the report at H3.
    request.destination = std::make_pair(sheet, cell->start);
  }
  request.replace = replace_param(params);
  request.rows = field_spec_list(pivot_create_member(params, "rows"));
  request.columns = field_spec_list(pivot_create_member(params, "columns"));
  request.values = field_spec_list(pivot_create_member(params, "values"));
  request.filters = field_spec_list(pivot_create_member(params, "filters"));

  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    std::uint32_t largest = 0;
    for (const auto& s : w.sheets) {
      for (const model::PivotTable& p : s->pivots) largest = std::max(largest, p.id);
    }
    const std::uint32_t above = largest == UINT32_MAX ? UINT32_MAX : largest + 1;
    // The id must exceed every PivotTable id and also suit the workbook's other objects. With a
    // largest PivotTable id of 7 and a next object id of 5 the result is 8. The step above the
    // largest stops at UINT32_MAX instead of wrapping to 0.
    const std::uint32_t id = std::max(model::next_object_id(w), above);
    std::size_t sheet = 0;
    core::CellRef anchor;
    if (request.destination) {
      sheet = request.destination->first;
      anchor = request.destination->second;
    } else {
      const std::string name = model::next_free_sheet_name(w.sheets);
      // Inserting at the active sheet's index puts the new sheet directly before it; the bound
      // keeps the position within the list.
      const std::size_t placed = std::min(w.active_sheet, w.sheets.size());
      w.sheets.insert(w.sheets.begin() + static_cast<std::ptrdiff_t>(placed), model::share_sheet(model::new_sheet(name)));
      // Sheet-scoped names hold sheet indexes, so those at or after the insertion point must move
      // up by one: with the new sheet at 1, scope 1 becomes 2 and scope 0 stays. An empty optional
      // compares less than any value, so workbook-wide names don't match. The list is copied and
      // replaced just when some name needs the shift.
      if (std::any_of(w.names->begin(), w.names->end(), [&](const model::DefinedName& n) { return n.scope >= placed; })) {
        std::vector<model::DefinedName> names = w.names.to_vector();
        for (model::DefinedName& n : names) {
          if (n.scope && *n.scope >= placed) ++*n.scope;
        }
        w.names = std::move(names);
      }
      tx.skip_table_update = true;
      sheet = placed;
      // Rows and columns count from zero, so this is A3.
      anchor = core::CellRef{2, 0};
      request.new_sheet = placed;
    }
    model::PivotTable table = model::default_pivot_table();
    table.id = id;
    table.name = request.name;
    table.source = request.source;
    table.anchor = anchor;
    // The areas are filled in this fixed order, whatever order the parameters came in, so fields
    // placed in rows are already there when the later areas are handled.
    for (const auto& [list, area] : {std::pair{&request.rows, "rows"}, std::pair{&request.columns, "columns"},
                                     std::pair{&request.values, "values"}, std::pair{&request.filters, "filters"}}) {
      auto applied = pivot_create_apply_specs(table, *cache, *list, area);
      if (!applied.ok()) return core::Err{applied.error()};
    }
    model::Sheet* target = model::sheet_mut(w, sheet);
    if (target == nullptr) return core::Err{EngineError::message("no such sheet")};
    // The refresh finds the table by sheet and index, so it has to be in the sheet's list first.
    // The move empties the local `table`, which must not be read afterwards.
    target->pivots.push_back(std::move(table));
    const std::size_t index = target->pivots.size() - 1;
    auto range = pivot::refresh_pivot_table(w, sheet, index, request.replace, &*cache);
    if (!range.ok()) return core::Err{EngineError::message(range.error())};
    recalculate_after_report(tx);
    w.active_sheet = sheet;
    // The selection goes to the report's anchor, on the sheet made active just before.
    tx.selection = Selection::at(anchor);
    Json out = Json::object();
    out["anchor"] = core::cell_ref_to_a1(anchor);
    out["fields"] = cache->field_names;
    out["id"] = id;
    out["name"] = request.name;
    out["range"] = core::range_ref_to_a1(*range);
    out["sheet"] = w.sheets[sheet]->name;
    out["source"] = request.source;
    return out;
  });
  // A failed edit added no sheet to account for, so the selections are left alone.
  if (!result.ok()) return result;
  if (request.new_sheet) {
    OpenWorkbook& book = *engine.active_book();
    // The selections run parallel to the sheets, so a slot is inserted at the new sheet's index;
    // without it each later sheet would show its neighbour's selection. With the new sheet at 1,
    // the old entry 1 becomes entry 2. The bound covers a list shorter than that index.
    const std::size_t at = std::min(*request.new_sheet, book.sheet_selections.size());
    book.sheet_selections.insert(book.sheet_selections.begin() + static_cast<std::ptrdiff_t>(at),
                                 Selection::at(core::CellRef{0, 0}));
  }
  return result;
}

// Finds a table, then hands over to insert_pivot_table with the table's name as `source`, so the
// remaining parameters, such as `destination`, work as they do there.
CommandResult summarize_pivot(Engine& engine, const Json& params) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const OpenWorkbook& book = *engine.active_book();
  const model::Workbook& wb = *book.model;
  std::optional<std::string> table_name;
  if (const auto given = pivot_create_text(params, "table")) {
    // A given name that isn't found leads to the error below; the table under the active cell is
    // looked at just when no name was given.
    if (const auto found = model::find_table(wb, *given)) table_name = wb.sheets[found->sheet]->tables[found->table].name;
  } else if (wb.active_sheet < wb.sheets.size()) {
    for (const model::Table& t : wb.sheets[wb.active_sheet]->tables) {
      if (t.range.contains(book.active_cell)) {
        table_name = t.name;
        break;
      }
    }
  }
  if (!table_name) return core::Err{EngineError::not_available("table.summarizePivot", "select a cell in a table")};
  Json forwarded = insert::with_param(params, "source", *table_name);
  forwarded.erase("table");
  return insert_pivot_table(engine, forwarded);
}

// Reads the new source, then drops from the layout the fields it lacks, and refreshes. The answer
// lists the dropped names, so the caller can tell what the layout lost.
CommandResult change_pivot_source(Engine& engine, const Json& params) {
  constexpr std::string_view CMD = "pivot.changeSource";
  std::optional<std::string> given = pivot_create_text(params, "source");
  if (!given) given = pivot_create_text(params, "range");
  if (!given) return core::Err{EngineError::invalid(std::string(CMD), "missing `source`")};
  // A blank source names no data: it is not taken for the region around the active cell.
  if (core::trim_white_space(*given).empty()) return core::Err{EngineError::invalid(std::string(CMD), "`source` is empty")};
  auto source = pivot_source_param(engine, params);
  if (!source.ok()) return core::Err{source.error()};
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  // An unreadable source ends the command here, before the PivotTable is touched.
  auto cache = pivot::build_pivot_cache(wb, *source, address->sheet);
  if (!cache.ok()) return core::Err{EngineError::message(cache.error())};
  const bool replace = replace_param(params);
  const std::vector<std::string> names = cache->field_names;
  const std::string text = *source;
  // Only the new source is read: a PivotTable whose old source is gone can still be given a new one.
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    // The indexes are checked against the transaction's own workbook before they are used to read
    // the table from it.
    if (address->sheet >= w.sheets.size() || address->pivot >= w.sheets[address->sheet]->pivots.size()) {
      return core::Err{EngineError::message("There's no such PivotTable.")};
    }
    // The changes are made on a copy, and the stored table is replaced once the whole layout has
    // been adapted.
    model::PivotTable table = w.sheets[address->sheet]->pivots[address->pivot];
    table.source = text;
    std::vector<std::string> dropped;
    for (const bool rows : {true, false}) {
      auto& list = rows ? table.rows : table.columns;
      // The "Σ Values" marker stands among the row fields: each field dropped in front of it moves it
      // back by one.
      const bool marker_here = rows == table.values_on_rows && table.values_position.has_value();
      // The starting position is kept apart because the stored one shrinks during the loop. With
      // Region, Product, Year and the marker at 2, dropping Region gives position 1, still between
      // Product and Year; comparing with the shrinking value could miss a later dropped field.
      const std::uint64_t was = marker_here ? *table.values_position : 0;
      std::vector<model::PivotField> kept;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (pivot::find_field(names, list[i].source_col)) {
          kept.push_back(std::move(list[i]));
          continue;
        }
        dropped.push_back(list[i].source_col);
        if (marker_here && i < was) --*table.values_position;
      }
      list = std::move(kept);
      // A position at or past the end of the kept fields is stored as no position. With Region,
      // Year and the marker at 1, dropping Year leaves one field and position 1, so the position
      // is cleared.
      if (marker_here && *table.values_position >= list.size()) table.values_position.reset();
    }
    retain_values_in_source(table.values, names, dropped);
    retain_filters_in_source(table.filters, names, dropped);
    model::Sheet* sheet = model::sheet_mut(w, address->sheet);
    if (sheet == nullptr) return core::Err{EngineError::message("no such sheet")};
    // Stored before the refresh, which works on the table at this sheet and index.
    sheet->pivots[address->pivot] = std::move(table);
    auto range = pivot::refresh_pivot_table(w, address->sheet, address->pivot, replace, &*cache);
    if (!range.ok()) return core::Err{EngineError::message(range.error())};
    recalculate_after_report(tx);
    Json out = Json::object();
    out["dropped"] = dropped;
    out["range"] = core::range_ref_to_a1(*range);
    out["source"] = text;
    return out;
  });
}

}  // namespace quorvel::engine::pivot_cmd
