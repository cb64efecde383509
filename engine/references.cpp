/*
 * Rewrites the references held in formula cells, defined names, charts, links, watch entries and
 * other stored texts after a grid edit or a change of sheet names. A text is parsed, its tree goes
 * through a rewrite step, and the result is printed back; text that does not parse is kept. Grid
 * edits go through the adjust and shift functions, sheet renames and deletes through
 * `rewrite_workbook_texts`. The chart cache functions have to run before the edit, since they read
 * the values the cells still show. Sheets are fetched for writing only when they have something to
 * rewrite, so that untouched ones stay shared.
 */
#include "engine/references.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "chart/chart_data.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "engine/named_store.hpp"
#include "engine/reference_texts.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"

namespace quorvel::engine {

namespace {

// Both formula passes ask this to decide whether array ranges follow the edit: for a moved block
// they leave the ranges as they are.
bool is_block_move(const ReferenceChange& change) {
  return std::holds_alternative<formula::GridEdit::MoveBlock>(change.edit) ||
         std::holds_alternative<formula::GridEdit::MoveBlockToSheet>(change.edit);
}

// From this many texts on (names, or a sheet's position texts) they are rewritten on a few threads, in
// pieces of REWRITE_PIECE: each text's rewrite depends on the text alone.
constexpr std::size_t REWRITE_THREAD_COUNT = 2'048;
// A piece is the unit handed to a thread, so a thread takes up to 512 neighbouring texts at a
// time.
constexpr std::size_t REWRITE_PIECE = 512;
constexpr unsigned REWRITE_MAX_THREADS = 4;

// Calls task(i) for every i below `count`, on a few threads when there are many.
template <class Task>
void for_each_index(std::size_t count, Task&& task) {
  // Below the threshold, or with one usable processor, the tasks run in order on the calling
  // thread. Otherwise they run at the same time in no fixed order, so a task may write only to
  // what belongs to its own index.
  const unsigned threads =
      count >= REWRITE_THREAD_COUNT ? std::min(core::usable_processors(), REWRITE_MAX_THREADS) : 1;
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) task(i);
    return;
  }
  // Rounds up so that a partly filled last piece is still run: 2,049 texts give (2,049 + 511) /
  // 512 = 5 pieces, the fifth holding only index 2,048. The `min` in the loop below stops that
  // piece at `count`.
  const std::size_t pieces = (count + REWRITE_PIECE - 1) / REWRITE_PIECE;
  core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
    for (std::size_t i = p * REWRITE_PIECE; i < std::min(count, (p + 1) * REWRITE_PIECE); ++i) task(i);
  });
}

// Every position text of the sheet (series names as `literal_names` says) through `rewrite`, each
// replaced only when it changes.
template <class Rewrite>
void rewrite_position_texts(model::Sheet& sheet, bool literal_names, Rewrite&& rewrite) {
  // The walk over the sheet is done first, on one thread, and only gathers addresses. The tasks
  // then each touch one string, so nothing may add or remove records of the sheet until they
  // finish.
  std::vector<std::string*> texts;
  for_each_position_text(sheet, literal_names, [&](std::string& text) { texts.push_back(&text); });
  for_each_index(texts.size(), [&](std::size_t i) {
    std::string next = rewrite_areas(*texts[i], rewrite);
    if (next != *texts[i]) *texts[i] = std::move(next);
  });
}

// A sheet name no real sheet can have: unqualified references in defined names never match it.
const std::string NO_SHEET(1, '\0');

// Used for the names of a copied sheet: the rename step points references to the source sheet at
// the copy.
std::string rename_name_text(const std::string& text, const std::string& old_name, const std::string& new_name) {
  return rewrite_text(text, formula::rename_sheet_references(old_name, new_name));
}

// The watch window's entries (sheet-qualified cell texts in a hidden name), each through `rewrite`;
// the store is written only when an entry changes.
void rewrite_watch_list(model::Workbook& workbook, const std::function<std::string(const std::string&)>& rewrite) {
  // Looks for the name before reading the store, so a workbook without a watch list pays for one
  // search only.
  const auto held = std::find_if(workbook.names->begin(), workbook.names->end(),
                                 [](const model::DefinedName& n) { return n.name == WATCH_STORE; });
  if (held == workbook.names->end()) return;
  Json list = read_named_json_store(*workbook.names, WATCH_STORE);
  if (!list.is_array()) return;
  bool changed = false;
  for (Json& entry : list) {
    // An entry that is not a string is stepped over and stays in the list, so the positions of the
    // others hold.
    if (!entry.is_string()) continue;
    std::string next = rewrite(entry.get<std::string>());
    if (next == entry.get<std::string>()) continue;
    entry = std::move(next);
    changed = true;
  }
  if (changed) write_named_json_store(workbook, WATCH_STORE, list);
}

// Each reference of the chart sheets' charts through `rewrite`.
template <class Rewrite>
void rewrite_chart_sheet_references(model::Workbook& workbook, Rewrite&& rewrite) {
  for (model::ChartSheetReferences& chart : workbook.chart_sheet_references) {
    // Assigned without a comparison, as there is no shared sheet record to spare here; a rewrite
    // that changes nothing gives the same text back.
    for (std::string& reference : chart.references) reference = rewrite(reference);
  }
}

// Calls fn(text, cache, cells) on each reference of the chart that keeps the values it showed: series
// names that read as references, values, categories and bubble sizes, error-bar amounts; `cells` says
// which of its cells the chart shows (a name every cell, the plotted data what the chart plots).
// `Chart` is const or not alike.
template <class Chart, class F>
void for_each_cached_reference(Chart& chart, F&& fn) {
  // Worked out once for the chart, then passed along with its data references. Names get `All`
  // instead, because their cells are not plotted points.
  const chart::SourceCells plotted = chart::plotted_cells(chart);
  for (auto& series : chart.series) {
    if (series.name && series_name_is_reference(*series.name)) fn(*series.name, series.name_cache, chart::SourceCells::All);
    fn(series.values, series.values_cache, plotted);
    if (series.categories) fn(*series.categories, series.categories_cache, plotted);
    if (series.bubble_sizes) fn(*series.bubble_sizes, series.bubble_sizes_cache, plotted);
    for (auto& bars : series.error_bars) {
      if (bars.plus) fn(*bars.plus, bars.plus_cache, plotted);
      if (bars.minus) fn(*bars.minus, bars.minus_cache, plotted);
    }
  }
}

// Every chart reference that `after(text, host sheet name)` turns into #REF! keeps the values its
// cells show now; a chart is copied only when one of its references is lost.
template <class After>
void keep_lost_chart_caches(model::Workbook& workbook, After&& after) {
  // A reference that was already lost before the edit does not count. Its cells can no longer be
  // read, so taking values for it now would overwrite the cache kept when it was lost.
  const auto lost = [&](const std::string& text, const std::string& host) {
    return !model::reference_is_lost(text) && model::reference_is_lost(after(text, host));
  };
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    // A copy, not a reference, since `sheet_mut` further down may put another record in this
    // sheet's place while the name is still needed.
    const std::string host = workbook.sheets[s]->name;
    for (std::size_t k = 0; k < workbook.sheets[s]->charts.size(); ++k) {
      // The sheet as it stands now: an earlier chart's change may have copied it.
      const model::Chart& chart = workbook.sheets[s]->charts[k];
      // This first pass only reads, so a chart that loses nothing is neither copied nor written,
      // and its sheet stays shared.
      bool any = false;
      for_each_cached_reference(chart, [&](const std::string& text, const auto&, chart::SourceCells) {
        any = any || lost(text, host);
      });
      if (!any) continue;
      model::Chart next = chart;
      // The second pass fills caches in the copy. The reference texts themselves are left as they
      // are; the later rewrite turns them into #REF!.
      for_each_cached_reference(next, [&](const std::string& text, std::optional<model::CachedPoints>& cache,
                                          chart::SourceCells cells) {
        if (!lost(text, host)) return;
        const std::vector<core::Value> shown = chart::chart_source_values(workbook, s, text, 0, cells);
        model::CachedPoints kept;
        // The count takes in empty cells while the points leave them out, each point carrying its
        // own index. Cells showing 5, empty, 7 give a count of 3 and the points (0, 5) and (2, 7),
        // so the gap keeps its place.
        kept.count = static_cast<std::uint32_t>(shown.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
          if (!shown[i].is_empty()) kept.points.emplace_back(static_cast<std::uint32_t>(i), shown[i]);
        }
        cache = std::move(kept);
      });
      model::sheet_mut(workbook, s)->charts.mut(k) = std::move(next);
    }
  }
}

}  // namespace

void keep_chart_caches_for_shift(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift) {
  // The shifted text is only a probe to see whether the reference would be lost; it is thrown
  // away. It must come from the same function that later rewrites the stored text, or the two
  // could disagree.
  keep_lost_chart_caches(workbook, [&](const std::string& text, const std::string& host) {
    return shift_reference_text(text, host, shifted_sheet, shift);
  });
}

void keep_chart_caches_for_sheet_delete(model::Workbook& workbook, std::string_view gone_name,
                                        const std::vector<std::string>& order) {
  // One step serves every chart, as a deleted sheet is matched by name and the host sheet plays no
  // part; hence the unused second argument below.
  const formula::RewriteStep step = formula::delete_sheet_references(std::string(gone_name), order);
  keep_lost_chart_caches(workbook, [&](const std::string& text, const std::string&) { return rewrite_text(text, step); });
}

// Wraps the stored range as a formula reference so that it moves, grows, shrinks or vanishes by
// the same rules as a reference in a formula, then turns the outcome back into a plain range.
std::optional<core::RangeRef> adjust_range_for_change(const core::RangeRef& range, const ReferenceChange& change) {
  formula::FormulaRef ref;
  // Whole columns and whole rows need their own area kinds to stay whole. A range that is both,
  // the entire grid, falls through to the last branch and is given by its two corners.
  if (range.is_whole_columns() && !range.is_whole_rows()) {
    ref.area = formula::RefArea::make_cols(range.start.col, range.end.col, false, false);
  } else if (range.is_whole_rows() && !range.is_whole_columns()) {
    ref.area = formula::RefArea::make_rows(range.start.row, range.end.row, false, false);
  } else {
    ref.area = formula::RefArea::make_range(formula::CellAddress{range.start.row, range.start.col, false, false},
                                            formula::CellAddress{range.end.row, range.end.col, false, false});
  }
  const std::optional<formula::FormulaRef> moved = formula::adjust_ref_for_edit(ref, change);
  if (!moved) return std::nullopt;
  return formula::reference_bounds(*moved);
}

model::Sheet* rewrite_sheet_formulas(
    model::Workbook& workbook, std::size_t s,
    const std::function<std::optional<model::SharedFormula>(const model::SharedFormula&)>& rewrite) {
  struct Found {
    std::uint32_t row, col;
    model::SharedFormula formula;
  };
  // The formulas are gathered before any is written, because `cell_mut` may change the cell
  // storage that the walk is reading. Each entry holds its shared formula, so it stays alive while
  // its cell is replaced.
  std::vector<Found> found;
  for (const model::CellEntry& e : model::all_cells(workbook.sheets[s]->cells)) {
    if (e.cell.formula) found.push_back(Found{e.row, e.col, e.cell.formula});
  }
  model::Sheet* sheet = nullptr;
  for (const Found& f : found) {
    std::optional<model::SharedFormula> next = rewrite(f.formula);
    if (!next) continue;
    // Fetched once, at the first replacement; a sheet where `rewrite` declines every formula is
    // never taken for writing and null is returned.
    if (sheet == nullptr) sheet = model::sheet_mut(workbook, s);
    model::cell_mut(sheet->cells, f.row, f.col, [&](model::Cell& cell) { cell.formula = std::move(*next); });
  }
  return sheet;
}

void rewrite_defined_names(model::Workbook& workbook,
                           const std::function<std::optional<std::string>(const model::DefinedName&)>& rewrite) {
  const model::NameList& held = *workbook.names;
  // One slot for each name lets the threads work without a lock: each writes only `next[i]`.
  // `rewrite` itself may be called from several threads at once, so it must not change shared
  // state.
  std::vector<std::optional<std::string>> next(held.size());
  for_each_index(held.size(), [&](std::size_t i) {
    std::optional<std::string> text = rewrite(held[i]);
    if (text && *text != held[i].formula) next[i] = std::move(text);
  });
  // The list is set only from here on, so when no text differs it stays shared.
  if (std::none_of(next.begin(), next.end(), [](const std::optional<std::string>& t) { return t.has_value(); })) return;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (!next[i]) continue;
    model::DefinedName name = held[i];
    name.formula = std::move(*next[i]);
    workbook.names.set(i, std::move(name));
  }
}

void adjust_formula_references(model::Workbook& workbook, std::string_view changed_sheet,
                               const ReferenceChange& change) {
  const bool block_move = is_block_move(change);
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    const std::string sheet_name = workbook.sheets[s]->name;
    // An array range lies on the formula's own sheet, so it follows only when that is the sheet
    // being changed. References inside the formula follow on every sheet.
    const bool arrays_follow = !block_move && core::equals_ascii_nocase(sheet_name, changed_sheet);
    // Built anew for each sheet, since an unqualified reference means the sheet its formula stands
    // on.
    const formula::RewriteStep step = formula::adjust_references_for_edit(sheet_name, std::string(changed_sheet), change);
    rewrite_sheet_formulas(workbook, s, [&](const model::SharedFormula& formula) -> std::optional<model::SharedFormula> {
      const formula::ExprPtr tree = model::formula_expr(*formula);
      // A formula without a tree has no references to adjust and is kept.
      if (!tree) return std::nullopt;
      formula::ExprPtr rewritten = formula::rewrite_expr(tree, step);
      std::string text = formula::print_formula_a1(*rewritten);
      std::optional<core::RangeRef> array = formula->array;
      // When the edit deletes the whole range, `array` becomes empty and the formula is stored
      // without one.
      if (arrays_follow && array) array = adjust_range_for_change(*array, change);
      // The array is compared as well as the text: a range can move while the formula's own
      // references stay where they are.
      if (text == formula->text && array == formula->array) return std::nullopt;
      // The printed text of the rewritten tree, as formula_from_expr would print it again.
      return model::share_formula(model::Formula{std::move(text), array, std::move(rewritten)});
    });
  }
  adjust_defined_name_references(workbook, changed_sheet, change);
}

void adjust_formula_cells_for_changes(model::Workbook& workbook, std::string_view changed_sheet,
                                      const std::vector<ReferenceChange>& changes) {
  if (changes.empty()) return;
  // A single block move in the list turns array following off for the whole list, not just for
  // that change.
  const bool block_move = std::any_of(changes.begin(), changes.end(), is_block_move);
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    const std::string sheet_name = workbook.sheets[s]->name;
    const bool arrays_follow = !block_move && core::equals_ascii_nocase(sheet_name, changed_sheet);
    std::vector<formula::RewriteStep> steps;
    steps.reserve(changes.size());
    for (const ReferenceChange& change : changes) {
      steps.push_back(formula::adjust_references_for_edit(sheet_name, std::string(changed_sheet), change));
    }
    rewrite_sheet_formulas(workbook, s, [&](const model::SharedFormula& formula) -> std::optional<model::SharedFormula> {
      formula::ExprPtr tree = model::formula_expr(*formula);
      if (!tree) return std::nullopt;
      std::optional<core::RangeRef> array = formula->array;
      // Each change works on the tree and range the previous one left, so the order of `changes`
      // matters. `steps[k]` and `changes[k]` are the same edit. Printing and comparing wait until
      // the end, so edits that cancel out leave the cell untouched.
      for (std::size_t k = 0; k < steps.size(); ++k) {
        tree = formula::rewrite_expr(tree, steps[k]);
        if (arrays_follow && array) array = adjust_range_for_change(*array, changes[k]);
      }
      std::string text = formula::print_formula_a1(*tree);
      if (text == formula->text && array == formula->array) return std::nullopt;
      return model::share_formula(model::Formula{std::move(text), array, std::move(tree)});
    });
  }
}

void adjust_defined_name_references(model::Workbook& workbook, std::string_view changed_sheet,
                                    const ReferenceChange& change) {
  // A name has no host sheet here, so only references that state the changed sheet follow the
  // edit.
  const formula::RewriteStep name_step =
      formula::adjust_references_for_edit(NO_SHEET, std::string(changed_sheet), change);
  // Every name that parses is stored as printed.
  rewrite_defined_names(workbook, [&](const model::DefinedName& name) -> std::optional<std::string> {
    auto parsed = formula::parse_formula(name.formula);
    if (!parsed.ok()) return std::nullopt;
    return formula::print_formula_a1(*formula::rewrite_expr(*parsed, name_step));
  });
}

std::optional<core::RangeRef> shift_range(const core::RangeRef& range, const SheetShift& shift) {
  return adjust_range_for_change(range, shift);
}

std::optional<core::CellRef> shift_cell(core::CellRef cell, const SheetShift& shift) {
  // The cell travels as a range of one by one, which an edit can only move or delete, so its start
  // is the whole answer.
  const auto moved = shift_range(core::RangeRef::single(cell), shift);
  if (!moved) return std::nullopt;
  return moved->start;
}

std::string shift_formula_text(std::string_view text, std::string_view host_sheet, std::string_view shifted_sheet,
                               const SheetShift& shift) {
  std::string_view body = text;
  // The "=" is dropped before parsing and not put back, so a rewritten text comes out without it;
  // only a text that fails to parse still has it.
  if (!body.empty() && body.front() == '=') body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return std::string(text);
  const formula::RewriteStep step =
      formula::adjust_references_for_edit(std::string(host_sheet), std::string(shifted_sheet), shift);
  return formula::print_formula_a1(*formula::rewrite_expr(*parsed, step));
}

std::string shift_reference_text(std::string_view text, std::string_view host_sheet, std::string_view shifted_sheet,
                                 const SheetShift& shift) {
  std::string_view body = text;
  const bool equals = !body.empty() && body.front() == '=';
  if (equals) body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return std::string(text);
  const formula::RewriteStep step =
      formula::adjust_references_for_edit(std::string(host_sheet), std::string(shifted_sheet), shift);
  // Compared with `body`, not `text`, as the printed form has no "=". With a row inserted above
  // row 5, "=Data!B5" is parsed as "Data!B5", printed as "Data!B6" and returned as "=Data!B6".
  std::string out = formula::print_formula_a1(*formula::rewrite_expr(*parsed, step));
  // A text that the shift leaves alone keeps its own spelling.
  if (out == body) return std::string(text);
  return equals ? "=" + out : out;
}


void shift_workbook_references(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift) {
  // Covers the defined names too, so only the position texts are left for the second call.
  adjust_formula_references(workbook, shifted_sheet, shift);
  shift_position_texts(workbook, shifted_sheet, shift);
}

void shift_reference_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift) {
  adjust_defined_name_references(workbook, shifted_sheet, shift);
  shift_position_texts(workbook, shifted_sheet, shift);
}

void shift_position_texts(model::Workbook& workbook, std::string_view shifted_sheet, const SheetShift& shift) {
  shift_scenario_cells(workbook, shifted_sheet, shift);
  // Watch entries and chart sheets stand on no grid sheet, so they get `NO_SHEET` as host: a
  // reference without a sheet name stays put rather than follow the wrong sheet.
  rewrite_watch_list(workbook, [&](const std::string& text) {
    return shift_reference_text(text, NO_SHEET, shifted_sheet, shift);
  });
  rewrite_chart_sheet_references(workbook, [&](const std::string& text) {
    return shift_reference_text(text, NO_SHEET, shifted_sheet, shift);
  });
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    // Asked on the shared record before `sheet_mut`, so that a sheet without such texts is not
    // copied for nothing.
    if (!has_position_texts(*workbook.sheets[s])) continue;
    model::Sheet* sheet = model::sheet_mut(workbook, s);
    const std::string host = sheet->name;
    // `false` passes over series names that are plain labels. A label such as Q1 would parse as a
    // cell and be moved to another address by the shift.
    rewrite_position_texts(*sheet, false, [&](const std::string& text) {
      return shift_reference_text(text, host, shifted_sheet, shift);
    });
    rewrite_link_targets(*sheet, [&](const std::string& target) {
      return shift_reference_text(target, host, shifted_sheet, shift);
    });
  }
}

std::string rewrite_text(const std::string& text, const formula::RewriteStep& step) {
  std::string_view body = text;
  const bool equals = !body.empty() && body.front() == '=';
  if (equals) body.remove_prefix(1);
  auto parsed = formula::parse_formula(body);
  if (!parsed.ok()) return text;
  formula::ExprPtr rewritten = formula::rewrite_expr(*parsed, step);
  // Trees are compared rather than printed texts, so a text the step does not touch keeps its own
  // spacing and spelling even where the printer would write it differently.
  if (formula::expr_equal(rewritten, *parsed)) return text;
  std::string out = formula::print_formula_a1(*rewritten);
  return equals ? "=" + out : out;
}

void rewrite_workbook_texts(model::Workbook& workbook, const formula::RewriteStep& step, bool literal_names) {
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    model::Sheet* sheet =
        rewrite_sheet_formulas(workbook, s, [&](const model::SharedFormula& formula) -> std::optional<model::SharedFormula> {
          const model::SharedExpr tree = model::formula_expr(*formula);
          if (!tree) return std::nullopt;
          formula::ExprPtr rewritten = formula::rewrite_expr(tree, step);
          // An unchanged tree keeps the cell's shared formula, whatever its stored text looks
          // like.
          if (formula::expr_equal(rewritten, tree)) return std::nullopt;
          model::Formula next = model::formula_from_expr(std::move(rewritten));
          // The new formula is built from the tree alone, so the array range has to be carried
          // over by hand. It keeps its place because these steps move no cells.
          next.array = formula->array;
          return model::share_formula(std::move(next));
        });
    if (!has_position_texts(*workbook.sheets[s])) continue;
    // Reuses the record the formula pass already fetched; null means that pass changed nothing on
    // this sheet.
    if (sheet == nullptr) sheet = model::sheet_mut(workbook, s);
    rewrite_position_texts(*sheet, literal_names, [&](const std::string& text) { return rewrite_text(text, step); });
    rewrite_link_targets(*sheet, [&](const std::string& target) { return rewrite_text(target, step); });
  }
  rewrite_defined_names(workbook, [&](const model::DefinedName& name) { return rewrite_text(name.formula, step); });
  rewrite_watch_list(workbook, [&](const std::string& text) { return rewrite_text(text, step); });
  rewrite_chart_sheet_references(workbook, [&](const std::string& text) { return rewrite_text(text, step); });
}

void follow_sheet_rename(model::Workbook& workbook, std::string_view old_name, std::string_view new_name) {
  // `true` offers the series names that are plain labels as well. One that does not name the sheet
  // comes back from `rewrite_text` as it was.
  rewrite_workbook_texts(workbook, formula::rename_sheet_references(std::string(old_name), std::string(new_name)), true);
  // Scenarios hold the sheet name in a field of their own, not in a formula text, so the rewrite
  // step does not reach them.
  rename_scenario_sheet(workbook, old_name, new_name);
}

void follow_sheet_delete(model::Workbook& workbook, std::string_view gone_name, const std::vector<std::string>& order) {
  // `order` must be the sheet list from before the delete, with `gone_name` still in it, so that
  // the step can tell which sheets a 3-D reference spans.
  rewrite_workbook_texts(workbook, formula::delete_sheet_references(std::string(gone_name), order), true);
  drop_sheet_scenarios(workbook, gone_name);
}

std::vector<model::DefinedName> copy_sheet_scoped_names(const model::NameList& names,
                                                        std::size_t source_index, std::string_view source_name,
                                                        std::string_view copy_name, std::size_t copy_index) {
  std::vector<model::DefinedName> out;
  for (const model::DefinedName& name : names) {
    // A workbook-level name has an empty scope, which equals no index, so it is left out along
    // with the names local to other sheets.
    if (name.scope != source_index) continue;
    model::DefinedName twin = name;
    twin.scope = copy_index;
    // References to other sheets in the formula stay as they are, so the twin differs only where
    // it named its own sheet.
    twin.formula = rename_name_text(name.formula, std::string(source_name), std::string(copy_name));
    out.push_back(std::move(twin));
  }
  return out;
}

}  // namespace quorvel::engine
