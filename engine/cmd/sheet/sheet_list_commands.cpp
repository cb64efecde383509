// The sheet list: inserting, deleting, moving and copying sheets, their visibility and tab colour,
// and which one is active.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/sheet/handlers.hpp"
#include "engine/cmd/sheet/line_tools.hpp"
#include "engine/cmd/sheet/sheet_insert.hpp"
#include "engine/references.hpp"
#include "engine/color_param.hpp"
#include "engine/engine_records.hpp"
#include "engine/kept_numbers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "formula/adjust.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"

namespace quorvel::engine::sheet {

namespace {

// Both delete_sheet and hide_sheet refuse with this text, and both test visible_count before they
// open a transaction, so a refusal leaves the book as it was.
constexpr std::string_view LAST_VISIBLE = "A workbook must contain at least one visible worksheet.";

Selection default_selection() { return Selection::at(core::CellRef{0, 0}); }

EngineError structure_protected() { return EngineError::message(std::string(STRUCTURE_PROTECTED)); }

// A sheet in a state other than Visible does not count. Callers ask for at least 2 before they
// take one away, so that one is left to show.
std::size_t visible_count(const model::Workbook& wb) {
  return static_cast<std::size_t>(std::count_if(wb.sheets.begin(), wb.sheets.end(), [](const model::SharedSheet& s) {
    return s->visibility == model::SheetVisibility::Visible;
  }));
}

// The names of one series: "Sheet" + n from 1, or for copies of a sheet "Name (n)" from 2, the
// base cut so the whole stays within 31 characters.
class SeriesNames {
 public:
  // For copies, starts_ records where each character of the source begins, so that base_for can
  // cut between characters and not inside a UTF-8 sequence. The "Sheet" series has a fixed base
  // and skips the scan.
  SeriesNames(bool copies, std::string_view source) : copies_(copies), source_(source) {
    if (!copies_) return;
    for (std::size_t pos = 0; pos < source.size();) {
      starts_.push_back(pos);  // byte offset of each character
      core::decode_utf8(source, pos);
    }
  }

  // The search for a free number starts here. In a copy series the source sheet itself stands for
  // the first, so number_of also turns down numbers below 2.
  std::uint64_t first() const { return copies_ ? 2 : 1; }

  // The digits are made first because their count decides how long the base may be. With source
  // "Data", n = 12 gives "Data (12)"; in the other series n = 3 gives "Sheet3".
  std::string name(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    return copies_ ? base_for(digits.size()) + " (" + digits + ")" : "Sheet" + digits;
  }

  // The n for which the name (ASCII case ignored) is the series' name, if any.
  std::optional<std::uint64_t> number_of(std::string_view name) {
    if (!copies_) {
      // "Sheet" and one digit make six characters, so a shorter name, or one with another first
      // letter, is turned down before it is parsed.
      if (name.size() < 6 || (name[0] != 'S' && name[0] != 's')) return std::nullopt;
      return model::numbered_name(name, "Sheet", "");
    }
    if (name.empty() || name.back() != ')') return std::nullopt;
    // The last " (" is taken, so a source that itself ends in a number still works: in "Plan (2)
    // (3)" the base is "Plan (2)" and n is 3.
    const std::size_t open = name.rfind(" (");
    if (open == std::string_view::npos) return std::nullopt;
    const auto n = model::numbered_name(name.substr(open), " (", ")");
    if (!n || *n < 2) return std::nullopt;
    // The brackets and the space are three characters, and the rest after the base is digits. For
    // "Data (12)" the size is 9 and open is 4, which leaves 9 - 4 - 3 = 2 digits.
    const std::string& base = base_for(name.size() - open - 3);
    // The comparison is with the base as name() would cut it for this digit count, so copies of a
    // sheet with a long name are recognised too. Testing the length first rejects a name whose
    // base was cut elsewhere.
    if (open != base.size() || !core::equals_ascii_nocase(name.substr(0, open), base)) return std::nullopt;
    return n;
  }

 private:
  // The base before " (n)" depends only on how many digits n has.
  const std::string& base_for(std::size_t digits) {
    // Filled on first use and then reused, since number_of may ask for the same digit count for
    // many sheets in one pass.
    std::optional<std::string>& base = bases_[digits];
    if (!base) {
      // Room for the base in characters: one digit leaves 31 - 4 = 27, two digits leave 26. The
      // inner min keeps the unsigned subtraction from going below zero.
      const std::size_t keep = 31 - std::min<std::size_t>(digits + 3, 31);
      // starts_[keep] is the byte where the first dropped character begins. A source of at most
      // `keep` characters is used whole. Blanks at the end of the base are then removed, so a cut
      // after a space does not give two spaces before the bracket.
      base.emplace(keep < starts_.size() ? source_.substr(0, starts_[keep]) : source_);
      while (!base->empty() && (base->back() == ' ' || base->back() == '\t')) base->pop_back();
    }
    // The reference points into bases_ and lasts no longer than this object.
    return *base;
  }

  bool copies_;
  // Not owned: the string passed to the constructor must outlive the object. The callers here use
  // it within one function, while the name or the kept series it came from is still there.
  std::string_view source_;
  std::vector<std::size_t> starts_;
  std::array<std::optional<std::string>, 21> bases_;  // by digit count; numbered_name reads at most 20
};

// Dereferences the active book without a test, so callers first check has_workbook or resolve a
// sheet index, and return on failure.
const model::Workbook& sheet_list_active_model(const Engine& engine) { return *engine.active_book()->model; }

// When a further series is needed, the one added longest ago is dropped, however recently it was
// used. It is counted again if it is asked for later.
constexpr std::size_t KEPT_SERIES = 4;

// The series' numbers that the book's sheets take: the kept ones when they are of the book's model,
// else counted in one pass over the names.
OpenWorkbook::NameSeries& kept_series(OpenWorkbook& book, bool copies, std::string_view source) {
  OpenWorkbook::KeptNumbers& numbers = book.kept_numbers;
  // Must come before the lookup: the taken numbers describe the sheet names of one model and would
  // give wrong free numbers for another.
  forget_other_models(book);
  for (OpenWorkbook::NameSeries& s : numbers.series) {
    // The "Sheet" series has no source, so its flag alone identifies it. Copy series are told
    // apart by the exact source name, case included.
    if (s.copies == copies && (!copies || s.source == source)) return s;
  }
  if (numbers.series.size() >= KEPT_SERIES) numbers.series.erase(numbers.series.begin());
  // The function returns a reference into this vector, so it holds only until series are added or
  // erased again. next_series_name reads the number from it at once.
  OpenWorkbook::NameSeries& series = numbers.series.emplace_back();
  series.copies = copies;
  if (copies) series.source = source;
  SeriesNames names(copies, source);
  for (const model::SharedSheet& sheet : book.model->sheets) {
    // Names outside the series give no number and are skipped, so the set holds just the numbers
    // that could clash.
    if (const auto n = names.number_of(sheet->name)) series.taken.insert(*n);
  }
  // Finds the lowest gap, not the highest number plus one: with Sheet1, Sheet2 and Sheet4 the set
  // is {1, 2, 4} and first_free becomes 3.
  series.first_free = names.first();
  while (series.taken.contains(series.first_free)) ++series.first_free;
  return series;
}

// The name the series gives next in the book.
std::string next_series_name(OpenWorkbook& book, bool copies, std::string_view source) {
  // Does not mark the number as taken. follow_sheet_names does that after the commit, so a command
  // that fails leaves the number free for the next one.
  return SeriesNames(copies, source).name(kept_series(book, copies, source).first_free);
}

// Keeps the numbers for the model the book now has, made from `before` by a command that added a
// sheet named `added` (none: one that renamed no sheet and added none) and gave its objects the ids
// `first_id` to `last_id` (none: no object ids).
void follow_sheet_names(OpenWorkbook& book, const SharedWorkbook& before, std::optional<std::string_view> added,
                        std::optional<std::pair<std::uint32_t, std::uint32_t>> ids = std::nullopt) {
  OpenWorkbook::KeptNumbers& numbers = book.kept_numbers;
  // Numbers counted for some other model cannot be brought up to date by adding one name, so they
  // are left as they are and not stamped with the new model.
  if (numbers.model != before) return;
  if (ids) follow_object_ids(numbers, *ids);
  if (added) {
    for (OpenWorkbook::NameSeries& s : numbers.series) {
      // The new name is tried against each kept series, because a name given by the user, such as
      // "Sheet3" or "Data (2)", can take a number as well as a generated one.
      const auto n = SeriesNames(s.copies, s.source).number_of(*added);
      if (!n) continue;
      // With {1, 2, 4} taken and first_free at 3, adding "Sheet3" moves first_free past 4 to 5.
      s.taken.insert(*n);
      while (s.taken.contains(s.first_free)) ++s.first_free;
    }
  }
  // Comes last: from here on the numbers count as those of the committed model, so the next
  // command can use them without another pass over the names.
  numbers.model = book.model;
}

}  // namespace

std::size_t insert_sheet_at(model::Workbook& w, std::size_t at, model::Sheet sheet) {
  // The clamp keeps the insert position within the list; an index past the end appends.
  const std::size_t placed = std::min(at, w.sheets.size());
  w.sheets.insert(w.sheets.begin() + static_cast<std::ptrdiff_t>(placed), model::share_sheet(std::move(sheet)));
  // An empty optional compares less than any index, so names of the whole workbook never match
  // here. The name list is copied and replaced only when at least one scope has to shift.
  if (std::any_of(w.names->begin(), w.names->end(), [&](const model::DefinedName& n) { return n.scope >= placed; })) {
    std::vector<model::DefinedName> names = w.names.to_vector();
    for (model::DefinedName& n : names) {
      // Inserting at 1 leaves scope 0 alone and turns scope 1 into 2, so each name stays with the
      // sheet it belonged to.
      if (n.scope && *n.scope >= placed) ++*n.scope;
    }
    w.names = std::move(names);
  }
  // Can be lower than `at`, so callers must use this index for the active sheet and the saved
  // selection.
  return placed;
}

void insert_saved_selection(OpenWorkbook& book, std::size_t placed) {
  // The saved list can be shorter than the sheet list, so the position is held within it to keep
  // the iterator valid.
  const std::size_t at = std::min(placed, book.sheet_selections.size());
  book.sheet_selections.insert(book.sheet_selections.begin() + static_cast<std::ptrdiff_t>(at), default_selection());
}

// ---- home.insertSheet ----

CommandResult insert_sheet(Engine& engine, const Json& params) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = sheet_list_active_model(engine);
  if (wb.protected_structure) return core::Err{structure_protected()};
  ParamReader read(params);
  const std::optional<std::string_view> given = read.text("name");
  if (read.error()) return core::Err{*read.error()};
  const auto before_read = whole_number_param(params, "before");
  if (!before_read.ok()) return core::Err{before_read.error()};
  const std::optional<std::uint64_t> before = *before_read;
  // Holding the model also keeps its identity: after the commit, follow_sheet_names compares this
  // pointer with the one the numbers were counted for.
  const SharedWorkbook before_model = engine.active_book()->model;
  // Done before the transaction, since the series is counted from the book's committed sheets.
  const std::string name = given ? std::string(*given) : next_series_name(*engine.active_book(), false, {});
  // A name of the "Sheet" series is free and well formed by construction.
  if (auto refused = given ? model::validate_sheet_name(wb.sheets, name, std::nullopt) : std::nullopt) {
    return core::Err{EngineError::message(std::move(*refused))};
  }
  // Set inside the transaction and read after it, because the saved selection and the reply need
  // the index the sheet really got.
  std::size_t placed = 0;
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    // Without `before` the sheet goes right after the active one. The value is limited while still
    // 64 bits wide and narrowed afterwards: with three sheets, `before` = 10 gives index 3.
    const std::uint64_t wanted = before ? *before : w.active_sheet + 1;
    placed = insert_sheet_at(w, static_cast<std::size_t>(std::min<std::uint64_t>(wanted, w.sheets.size())),
                             model::new_sheet(name));
    w.active_sheet = placed;
    tx.selection = default_selection();
    tx.full_recalc = true;
    tx.skip_table_update = true;
    tx.skip_protection_check = true;  // no cell of a sheet changes
    return Json(nullptr);
  });
  // On failure the kept numbers and saved selections have not been touched, so they still match
  // the book.
  if (!result.ok()) return result;
  OpenWorkbook& book = *engine.active_book();
  follow_sheet_names(book, before_model, name);
  insert_saved_selection(book, placed);
  Json out = Json::object();
  out["index"] = placed;
  out["name"] = name;
  return out;
}

// ---- home.deleteSheet ----

CommandResult delete_sheet(Engine& engine, const Json& params) {
  auto index = resolve_target_sheet(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Workbook& wb = sheet_list_active_model(engine);
  if (wb.protected_structure) return core::Err{structure_protected()};
  if (visible_count(wb) < 2) return core::Err{EngineError::message(std::string(LAST_VISIBLE))};
  const std::size_t gone = *index;
  // Copied, not referenced, because the sheet is erased in the transaction and follow_sheet_delete
  // needs its name afterwards.
  const std::string gone_name = wb.sheets[gone]->name;
  // The sheet names in their order before the deletion. Both helpers in the transaction get this
  // same list, although the second runs when the sheet is already out of the working copy.
  std::vector<std::string> order;
  for (const model::SharedSheet& s : wb.sheets) order.push_back(s->name);
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    // Must run before the erase, while the sheet and its cells are still in the working copy.
    keep_chart_caches_for_sheet_delete(w, gone_name, order);
    w.sheets.erase(w.sheets.begin() + static_cast<std::ptrdiff_t>(gone));
    std::vector<model::DefinedName> names;
    for (const model::DefinedName& n : *w.names) {
      // Names local to the deleted sheet go with it, and scopes after it move down. Deleting sheet
      // 1 drops scope 1, turns 2 into 1 and keeps 0; names of the whole workbook have no scope and
      // stay.
      if (n.scope == gone) continue;
      names.push_back(n);
      if (n.scope && *n.scope > gone) --*names.back().scope;
    }
    if (names != *w.names) w.names = std::move(names);
    follow_sheet_delete(w, gone_name, order);
    const std::size_t count = w.sheets.size();
    // Moves down when the active sheet came after the deleted one or was the last. With four
    // sheets and sheet 3 both active and deleted, 3 becomes 2. Deleting active sheet 1 of four
    // keeps index 1, which is now the sheet that followed.
    if (w.active_sheet >= count || w.active_sheet > gone) {
      const std::uint64_t down = w.active_sheet == 0 ? 0 : w.active_sheet - 1;
      w.active_sheet = std::min<std::uint64_t>(count == 0 ? 0 : count - 1, down);
    }
    tx.selection = default_selection();
    tx.full_recalc = true;
    tx.skip_table_update = true;
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  OpenWorkbook& book = *engine.active_book();
  // The saved list may not reach this sheet, and then there is no entry to remove.
  if (gone < book.sheet_selections.size()) {
    book.sheet_selections.erase(book.sheet_selections.begin() + static_cast<std::ptrdiff_t>(gone));
  }
  // follow_sheet_names is not called: it can only add a taken number, while a deletion may free
  // one. The kept numbers stay tied to the earlier model and are counted anew when next needed.
  return Json(nullptr);
}

// ---- sheet.move ----

CommandResult move_sheet(Engine& engine, const Json& params) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Workbook& wb = sheet_list_active_model(engine);
  if (wb.protected_structure) return core::Err{structure_protected()};
  ParamReader read(params);
  const bool copy = read.boolean("copy").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  const auto to = required_index_param(params, "to", "sheet.move");
  if (!to.ok()) return core::Err{to.error()};
  const std::size_t h = *index;
  const SharedWorkbook before_model = engine.active_book()->model;
  // The series is built on the sheet's full present name, so copying "Data (2)" gives "Data (2)
  // (2)" and not "Data (3)".
  const std::string copy_name = copy ? next_series_name(*engine.active_book(), true, wb.sheets[h]->name) : "";
  // The copy's objects get ids of their own, from the first free one.
  const model::Sheet& original = *wb.sheets[h];
  const std::size_t objects =
      original.charts.size() + original.images.size() + original.shapes.size() + original.slicers.size();
  const std::uint32_t first_id = copy && objects > 0 ? next_object_id(*engine.active_book()) : 0;
  // One past the last id given. With first_id 7, two charts and one image take 7, 8 and 9, and
  // end_id ends at 10.
  std::uint32_t end_id = first_id;
  std::size_t landed = 0;
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Workbook& w = tx.workbook;
    if (!copy) {
      // This shared pointer keeps the sheet alive across the erase, so a move passes on the same
      // sheet object and makes no copy of its content.
      model::SharedSheet moving = w.sheets[h];
      w.sheets.erase(w.sheets.begin() + static_cast<std::ptrdiff_t>(h));
      // Limited after the erase, so `to` counts positions in the list without the moved sheet.
      // With four sheets, `to` = 9 gives 3, the end of the remaining three.
      const std::size_t t = static_cast<std::size_t>(std::min<std::uint64_t>(*to, w.sheets.size()));
      w.sheets.insert(w.sheets.begin() + static_cast<std::ptrdiff_t>(t), std::move(moving));
      bool remapped = false;
      std::vector<model::DefinedName> names = *w.names;
      for (model::DefinedName& n : names) {
        if (!n.scope) continue;
        std::size_t& u = *n.scope;
        const std::size_t before = u;
        // Scopes follow the same shift as the sheets. Moving 1 to 3 turns scope 1 into 3, 2 into 1
        // and 3 into 2, while 0 stays.
        if (u == h) {
          u = t;
        } else if (h < u && u <= t) {
          --u;
        } else if (t <= u && u < h) {
          // The other direction: moving 3 to 1 turns 1 into 2 and 2 into 3, and the first branch
          // turns 3 into 1.
          ++u;
        }
        remapped = remapped || u != before;
      }
      if (remapped) w.names = std::move(names);
      w.active_sheet = t;
      landed = t;
    } else {
      const model::Sheet& source = *w.sheets[h];
      std::shared_ptr<model::Sheet> twin = model::clone_sheet(source);
      // The clone must not share the original's identity, since both sheets now stand in one
      // workbook.
      twin->identity = model::next_sheet_identity();
      twin->name = copy_name;
      // The copy starts without tables, so no table name occurs twice in the workbook, and without
      // the original's spill records.
      twin->tables.clear();
      twin->spill_values.clear();
      twin->spill_areas.clear();
      // Charts, images, shapes and slicers draw from one counter, so an id is not repeated between
      // kinds either.
      twin->charts.for_each_mut([&](model::Chart& c) { c.id = end_id++; });
      for (std::size_t k = 0; k < twin->images.size(); ++k) twin->images.mut(k).id = end_id++;
      twin->shapes.for_each_mut([&](model::Shape& s) { s.id = end_id++; });
      for (model::Slicer& s : twin->slicers) s.id = end_id++;
      // Here the original is still in the list, so p can equal the sheet count, which appends the
      // copy.
      const std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(*to, w.sheets.size()));
      // Needs the name list with its old indexes, where the source is still h, and returns names
      // that already carry the final scope p. They are appended after the loop below, which would
      // otherwise push them on to p + 1.
      std::vector<model::DefinedName> added = copy_sheet_scoped_names(*w.names, h, source.name, twin->name, p);
      std::vector<model::DefinedName> names = *w.names;
      for (model::DefinedName& n : names) {
        if (n.scope && *n.scope >= p) ++*n.scope;
      }
      for (model::DefinedName& n : added) names.push_back(std::move(n));
      if (names != *w.names) w.names = std::move(names);
      w.sheets.insert(w.sheets.begin() + static_cast<std::ptrdiff_t>(p), std::move(twin));
      w.active_sheet = p;
      landed = p;
    }
    tx.full_recalc = true;
    tx.skip_table_update = true;
    tx.skip_protection_check = true;  // no cell of a sheet that was there changes
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  // The saved selections follow the sheets: the moved sheet's entry with it, a fresh one for a copy.
  OpenWorkbook& book = *engine.active_book();
  std::optional<std::pair<std::uint32_t, std::uint32_t>> ids;
  // The range includes its last id, hence the minus one. It is passed on only when the copy has
  // objects, as otherwise end_id - 1 would lie below first_id.
  if (copy && objects > 0) ids.emplace(first_id, end_id - 1);
  // A move adds no name, but the numbers are still carried over to the new model, because the set
  // of sheet names is the same.
  follow_sheet_names(book, before_model, copy ? std::optional<std::string_view>(copy_name) : std::nullopt, ids);
  std::vector<Selection>& saved = book.sheet_selections;
  // The list is first filled up to the sheet count before the command. That makes saved[h] exist
  // for a move and lets a copy's entry land at the index of its sheet.
  const std::size_t sheets_before = copy ? book.model->sheets.size() - 1 : book.model->sheets.size();
  if (saved.size() < sheets_before) saved.resize(sheets_before, default_selection());
  if (copy) {
    saved.insert(saved.begin() + static_cast<std::ptrdiff_t>(std::min(landed, saved.size())), default_selection());
  } else {
    Selection moving = saved[h];
    saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(h));
    // landed was worked out with the moved sheet already taken out, so it fits the list after the
    // erase without correction.
    saved.insert(saved.begin() + static_cast<std::ptrdiff_t>(std::min(landed, saved.size())), std::move(moving));
  }
  return Json(nullptr);
}

// ---- sheet.tabColor ----

CommandResult tab_color(Engine& engine, const Json& params) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  // No colour removes the tab colour, like the automatic one; a colour given that does not read is refused.
  const Json* given = find_param(params, "color");
  const std::optional<model::Color> color = parse_color_param(given);
  // A missing or null `color` passes as a request to remove the colour; other input without a
  // readable colour is refused before a transaction starts.
  if (given != nullptr && !given->is_null() && !color) return core::Err{invalid_params("sheet.tabColor", "invalid `color`")};
  const std::size_t target = *index;
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    std::optional<model::Color> next;
    if (color && !color->is_auto()) next = color;
    // Leaves before asking for a writable sheet, so setting the colour it already has does not
    // touch the sheet.
    if (tx.workbook.sheets[target]->tab_color == next) return Json(nullptr);
    auto sheet = sheet_mut_or_error(tx.workbook, target);
    if (!sheet.ok()) return core::Err{sheet.error()};
    (*sheet)->tab_color = next;
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  return Json(nullptr);
}

// ---- sheet.hide and sheet.unhide ----

CommandResult hide_sheet(Engine& engine, const Json& params) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  const model::Workbook& wb = sheet_list_active_model(engine);
  if (wb.protected_structure) return core::Err{structure_protected()};
  if (visible_count(wb) < 2) return core::Err{EngineError::message(std::string(LAST_VISIBLE))};
  const std::size_t target = *index;
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, target);
    if (!sheet.ok()) return core::Err{sheet.error()};
    (*sheet)->visibility = model::SheetVisibility::Hidden;
    model::Workbook& w = tx.workbook;
    // The target is already marked hidden here, so the search passes over it and takes the first
    // visible sheet from the left. Index 0 stands if the loop finds none.
    if (w.active_sheet == target) {
      w.active_sheet = 0;
      for (std::size_t i = 0; i < w.sheets.size(); ++i) {
        if (w.sheets[i]->visibility == model::SheetVisibility::Visible) {
          w.active_sheet = i;
          break;
        }
      }
    }
    return Json(nullptr);
  });
  if (!result.ok()) return result;
  return Json(nullptr);
}

CommandResult unhide_sheet(Engine& engine, const Json& params) {
  // With `sheet` the command shows that sheet and makes it active. Without it nothing in the
  // workbook changes: the hidden sheets are listed for a dialog to choose from.
  if (ParamReader(params).any("sheet") != nullptr) {
    auto index = resolve_sheet_arg(engine, params);
    if (!index.ok()) return core::Err{index.error()};
    if (sheet_list_active_model(engine).protected_structure) return core::Err{structure_protected()};
    const std::size_t target = *index;
    CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
      auto sheet = sheet_mut_or_error(tx.workbook, target);
      if (!sheet.ok()) return core::Err{sheet.error()};
      (*sheet)->visibility = model::SheetVisibility::Visible;
      tx.workbook.active_sheet = target;
      return Json(nullptr);
    });
    if (!result.ok()) return result;
    return Json(nullptr);
  }
  // This path does not resolve a sheet argument, so it has to test for a workbook itself before
  // reading the model.
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  Json names = Json::array();
  for (const model::SharedSheet& s : sheet_list_active_model(engine).sheets) {
    if (s->visibility != model::SheetVisibility::Visible) names.push_back(s->name);
  }
  if (names.empty()) return core::Err{EngineError::message("No sheets are hidden.")};
  UiEffect effect;
  effect.kind = UiEffect::Kind::OpenDialog;
  effect.name = "unhideSheet";
  effect.args = Json::object();
  effect.args["sheets"] = std::move(names);
  // The dialog is only queued as an effect on the engine, and the sheets stay hidden.
  engine.ui_effects.push_back(std::move(effect));
  return Json(nullptr);
}

// ---- sheet.activate, sheet.next, sheet.previous ----

CommandResult activate_sheet(Engine& engine, const Json& params) {
  auto index = resolve_sheet_arg(engine, params);
  if (!index.ok()) return core::Err{index.error()};
  OpenWorkbook& book = *engine.active_book();
  switch_active_sheet(book, *index);
  Json out = Json::object();
  out["sheet"] = *index;
  // Taken after the switch, so the name returned is read from the model as it stands then. It is
  // null if the active index lies outside the list.
  const model::Workbook& wb = *book.model;
  out["name"] = wb.active_sheet < wb.sheets.size() ? Json(wb.sheets[wb.active_sheet]->name) : Json(nullptr);
  return out;
}

namespace {

CommandResult step_sheet(Engine& engine, int step) {
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  OpenWorkbook& book = *engine.active_book();
  const model::Workbook& wb = *book.model;
  const auto k = static_cast<std::int64_t>(wb.sheets.size());
  // Must precede the clamp, whose upper bound would be -1 for an empty list.
  if (k == 0) return Json(nullptr);
  std::int64_t a = static_cast<std::int64_t>(wb.active_sheet);
  for (std::int64_t i = 0; i < k; ++i) {
    // Signed values let -1 from sheet 0 be clamped back to 0. The ends do not wrap round. With
    // sheet 1 of three hidden, a step of 1 from sheet 0 passes 1 and stops at 2. At most k steps
    // are tried.
    a = std::clamp<std::int64_t>(a + step, 0, k - 1);
    if (wb.sheets[static_cast<std::size_t>(a)]->visibility == model::SheetVisibility::Visible) break;
  }
  switch_active_sheet(book, static_cast<std::size_t>(a));
  return Json(nullptr);
}

}  // namespace

CommandResult next_sheet(Engine& engine, const Json&) { return step_sheet(engine, 1); }
CommandResult previous_sheet(Engine& engine, const Json&) { return step_sheet(engine, -1); }

}  // namespace quorvel::engine::sheet
