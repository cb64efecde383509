// The edit rows that go to references and special cells, clear, fill, flash fill, find and replace,
// and paint formats.

#include "engine/cmd/edit_more.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/cell_ref.hpp"
#include "engine/cell_input.hpp"
#include "engine/dispatch.hpp"
#include "engine/fill_series.hpp"
#include "engine/find_replace.hpp"
#include "engine/flash_fill.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/restyle.hpp"
#include "engine/transaction.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

constexpr std::uint64_t FILL_CELL_LIMIT = 5'000'000;
constexpr std::uint64_t GO_TO_SPECIAL_SCOPE_LIMIT = 4'000'000;
constexpr std::size_t GO_TO_SPECIAL_RANGE_LIMIT = 2'000;
constexpr std::uint64_t PAINT_CELL_LIMIT = 2'000'000;

std::uint64_t cell_count(const core::RangeRef& r) {
  return std::uint64_t(r.end.row - r.start.row + 1) * std::uint64_t(r.end.col - r.start.col + 1);
}

std::optional<core::RangeRef> intersect(const core::RangeRef& a, const core::RangeRef& b) {
  const std::uint32_t top = std::max(a.start.row, b.start.row);
  const std::uint32_t bottom = std::min(a.end.row, b.end.row);
  const std::uint32_t left = std::max(a.start.col, b.start.col);
  const std::uint32_t right = std::min(a.end.col, b.end.col);
  if (top > bottom || left > right) return std::nullopt;
  return core::RangeRef{core::CellRef{top, left}, core::CellRef{bottom, right}};
}

core::RangeRef bounding(const core::RangeRef& a, const core::RangeRef& b) {
  return core::RangeRef{core::CellRef{std::min(a.start.row, b.start.row), std::min(a.start.col, b.start.col)},
                        core::CellRef{std::max(a.end.row, b.end.row), std::max(a.end.col, b.end.col)}};
}

bool contains(const core::RangeRef& r, std::uint32_t row, std::uint32_t col) {
  return row >= r.start.row && row <= r.end.row && col >= r.start.col && col <= r.end.col;
}

bool whole_columns(const core::RangeRef& r) { return r.start.row == 0 && r.end.row == core::MAX_ROW; }
bool whole_rows(const core::RangeRef& r) { return r.start.col == 0 && r.end.col == core::MAX_COL; }

std::string range_list_text(const std::vector<core::RangeRef>& ranges) {
  std::string out;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out += ",";
    out += core::range_ref_to_a1(ranges[i]);
  }
  return out;
}

// Grows each range until it cuts no merged area of the sheet.
void grow_over_merges(std::vector<core::RangeRef>& ranges, const model::Sheet& sheet) {
  for (core::RangeRef& r : ranges) {
    bool changed = true;
    while (changed) {
      changed = false;
      for (const core::RangeRef& m : sheet.merges) {
        if (m.start.row <= r.end.row && m.end.row >= r.start.row && m.start.col <= r.end.col &&
            m.end.col >= r.start.col) {
          const core::RangeRef grown = bounding(r, m);
          if (!(grown == r)) {
            r = grown;
            changed = true;
          }
        }
      }
    }
  }
}

core::Result<std::vector<core::RangeRef>, EngineError> first_range_or_a1(const Engine& engine, const Json& params) {
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  if (ranges.value().empty()) return std::vector<core::RangeRef>{core::RangeRef::single(core::CellRef{0, 0})};
  return std::vector<core::RangeRef>{ranges.value().front()};
}

// Selects the ranges of the text, as `selection.set` with `range` does: a sheet prefix makes that sheet
// active, merged areas grow the ranges, the active cell and the anchor go to the last range's start.
CommandResult select_range_text(Engine& engine, const std::string& text) {
  Json params = Json::object();
  params["range"] = text;
  if (const CommandSpec* set = find_command("selection.set"); set != nullptr && set->handler) {
    return set->handler(engine, params);
  }
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const SheetPrefix split = split_sheet_prefix(text);
  if (split.sheet) {
    const auto index = model::sheet_index(book->model->sheets, *split.sheet);
    if (!index) return core::Err{invalid_params("range", "no sheet named `" + *split.sheet + "`")};
    switch_active_sheet(*book, *index);
  }
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  std::vector<core::RangeRef> list = std::move(ranges.value());
  const core::CellRef start = list.empty() ? book->active_cell : list.back().start;
  grow_over_merges(list, *book->model->sheets[book->model->active_sheet]);
  book->set_selection(Selection{list, start, start});
  Json out = Json::object();
  out["active"] = core::cell_ref_to_a1(start);
  out["selection"] = range_list_text(list);
  return out;
}

// ---- Go To ----

CommandResult go_to_reference(Engine& engine, const Json& params) {
  std::optional<std::string_view> ref = get_str_param(params, "reference");
  if (!ref) ref = get_str_param(params, "range");
  if (!ref) return core::Err{invalid_params("edit.goTo", "missing `reference`")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  std::string target;
  const std::string text(*ref);
  if (core::parse_a1(split_sheet_prefix(text).rest)) {
    target = text;
  } else if (const model::DefinedName* name = model::find_defined_name(wb.names, text, wb.active_sheet)) {
    target = name->formula;
  } else if (auto loc = model::find_table(wb, text)) {
    const model::Sheet& sheet = *wb.sheets[loc->sheet];
    const model::Table& table = sheet.tables[loc->table];
    const std::uint32_t header = table.header_row ? 1 : 0;
    const std::uint32_t totals = table.totals_row ? 1 : 0;
    core::RangeRef body = table.range;
    if (!(table.range.end.row < totals || table.range.end.row - totals < table.range.start.row + header)) {
      body.start.row += header;
      body.end.row -= totals;
    }
    target = "'" + sheet.name + "'!" + core::range_ref_to_a1(body);
  } else {
    return core::Err{EngineError::message("Reference isn't valid.")};
  }
  target.erase(std::remove(target.begin(), target.end(), '$'), target.end());
  return select_range_text(engine, target);
}

enum class SpecialKind {
  Blanks,
  Constants,
  Formulas,
  Comments,
  Visible,
  ConditionalFormats,
  DataValidation,
  Errors,
  Numbers,
  Text
};

std::optional<SpecialKind> special_kind(std::string_view kind) {
  static constexpr std::pair<std::string_view, SpecialKind> KINDS[] = {
      {"blanks", SpecialKind::Blanks},
      {"constants", SpecialKind::Constants},
      {"formulas", SpecialKind::Formulas},
      {"comments", SpecialKind::Comments},
      {"notes", SpecialKind::Comments},
      {"visible", SpecialKind::Visible},
      {"conditionalFormats", SpecialKind::ConditionalFormats},
      {"dataValidation", SpecialKind::DataValidation},
      {"errors", SpecialKind::Errors},
      {"numbers", SpecialKind::Numbers},
      {"text", SpecialKind::Text}};
  for (const auto& [name, k] : KINDS) {
    if (name == kind) return k;
  }
  return std::nullopt;
}

bool special_matches(SpecialKind kind, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  switch (kind) {
    case SpecialKind::Constants: {
      const model::Cell* c = model::get_cell(sheet.cells, row, col);
      return c != nullptr && !c->formula && !c->value.is_empty();
    }
    case SpecialKind::Formulas: {
      const model::Cell* c = model::get_cell(sheet.cells, row, col);
      return c != nullptr && c->formula;
    }
    case SpecialKind::Comments:
      return sheet.comments.contains(core::CellRef{row, col});
    case SpecialKind::Visible: {
      const model::LineInfo* r = sheet.rows.lookup(row);
      const model::LineInfo* c = sheet.cols.lookup(col);
      return !(r != nullptr && r->hidden) && !(c != nullptr && c->hidden);
    }
    case SpecialKind::ConditionalFormats:
      for (const model::CondFormat& cf : sheet.cond_formats) {
        for (const core::RangeRef& r : cf.ranges) {
          if (contains(r, row, col)) return true;
        }
      }
      return false;
    case SpecialKind::DataValidation:
      for (const model::Validation& v : sheet.validations) {
        for (const core::RangeRef& r : v.ranges) {
          if (contains(r, row, col)) return true;
        }
      }
      return false;
    case SpecialKind::Blanks:
    case SpecialKind::Errors:
    case SpecialKind::Numbers:
    case SpecialKind::Text:
      break;
  }
  const core::Value* v = model::cell_or_spill_value(sheet, row, col);
  switch (kind) {
    case SpecialKind::Blanks:
      return v == nullptr || v->is_empty();
    case SpecialKind::Errors:
      return v != nullptr && v->is_error();
    case SpecialKind::Numbers:
      return v != nullptr && v->is_number();
    case SpecialKind::Text:
      return v != nullptr && v->is_text();
    default:
      return false;
  }
}

CommandResult go_to_special(Engine& engine, const Json& params) {
  const std::string kind(get_str_param(params, "kind").value_or("blanks"));
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  if (kind == "currentRegion") {
    const CommandSpec* region = find_command("selection.currentRegion");
    if (region == nullptr || !region->handler)
      return core::Err{EngineError::unknown_command("selection.currentRegion")};
    return region->handler(engine, Json::object());
  }
  const model::Sheet& sheet = *book->model->sheets[book->model->active_sheet];
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (kind == "lastCell") {
    const core::CellRef last = used ? used->end : core::CellRef{0, 0};
    return select_range_text(engine, core::cell_ref_to_a1(last));
  }
  core::RangeRef scope = core::RangeRef::single(book->active_cell);
  if (book->selection.size() == 1 && cell_count(book->selection.front()) == 1) {
    if (used) scope = *used;
  } else if (!book->selection.empty()) {
    scope = book->selection.front();
    for (const core::RangeRef& r : book->selection) scope = bounding(scope, r);
  }
  if (cell_count(scope) > GO_TO_SPECIAL_SCOPE_LIMIT) {
    return core::Err{invalid_params("edit.goToSpecial", "range too large")};
  }
  const std::optional<SpecialKind> test = special_kind(kind);
  if (!test) return core::Err{invalid_params_owned("edit.goToSpecial", "unknown kind `" + kind + "`")};
  std::vector<core::CellRef> found;
  for (std::uint32_t row = scope.start.row;; ++row) {
    for (std::uint32_t col = scope.start.col;; ++col) {
      if (special_matches(*test, sheet, row, col)) found.push_back(core::CellRef{row, col});
      if (col == scope.end.col) break;
    }
    if (row == scope.end.row) break;
  }
  if (found.empty()) return core::Err{EngineError::message("No cells were found.")};
  const core::CellRef first = found.front();
  std::vector<core::CellRef> by_column = found;
  std::sort(by_column.begin(), by_column.end(), [](const core::CellRef& a, const core::CellRef& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  std::vector<core::RangeRef> ranges;
  for (const core::CellRef& c : by_column) {
    if (!ranges.empty()) {
      core::RangeRef& last = ranges.back();
      if (last.start.col == c.col && last.end.col == c.col && last.end.row + 1 == c.row) {
        last.end.row = c.row;
        continue;
      }
    }
    if (ranges.size() == GO_TO_SPECIAL_RANGE_LIMIT) break;
    ranges.push_back(core::RangeRef::single(c));
  }
  book->set_selection(Selection{ranges, first, first});
  Json out = Json::object();
  out["count"] = found.size();
  out["selection"] = range_list_text(ranges);
  return out;
}

// ---- Clear ----

bool is_checkbox(const model::Workbook& wb, std::uint32_t style) {
  return model::style_by_id(wb.styles, style).num_fmt_code() == "checkbox";
}

bool range_has_checked_checkbox(const std::vector<core::RangeRef>& ranges, const model::Workbook& wb,
                                std::size_t sheet_index) {
  if (sheet_index >= wb.sheets.size()) return false;
  const model::Sheet& sheet = *wb.sheets[sheet_index];
  const auto used = model::used_range(sheet);
  if (!used) return false;
  for (const core::RangeRef& r : ranges) {
    const auto part = intersect(r, *used);
    if (!part) continue;
    for (const model::CellEntry e : model::cells_in_range(sheet.cells, *part)) {
      if (e.cell.value.is_bool() && e.cell.value.as_bool() && is_checkbox(wb, e.cell.style)) return true;
    }
  }
  return false;
}

bool remove_merges_inside(std::vector<core::RangeRef>& merges, const core::RangeRef& area) {
  const std::size_t before = merges.size();
  std::erase_if(merges, [&](const core::RangeRef& m) {
    return m.start.row >= area.start.row && m.end.row <= area.end.row && m.start.col >= area.start.col &&
           m.end.col <= area.end.col;
  });
  return merges.size() != before;
}

template <class Map>
void erase_cells_in(Map& map, const core::RangeRef& area) {
  if (map.empty()) return;
  bool any = false;
  for (const auto& [at, _] : map) {
    if (contains(area, at.row, at.col)) {
      any = true;
      break;
    }
  }
  if (!any) return;
  std::erase_if(map.edit(), [&](const auto& entry) { return contains(area, entry.first.row, entry.first.col); });
}

CommandResult run_clear_command(Engine& engine, const Json& params, std::string_view kind) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const std::size_t si = sheet_index.value();
  const std::vector<core::RangeRef> list = std::move(ranges.value());
  const bool any_checked = kind == "contents" && range_has_checked_checkbox(list, *engine.active_book()->model, si);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    for (const core::RangeRef& range : list) {
      if (si >= tx.workbook.sheets.size()) continue;
      const auto used = model::used_range(*tx.workbook.sheets[si]);
      if (!used) continue;
      const auto part = intersect(range, *used);
      if (!part) continue;
      std::vector<model::PlacedCell> cells;
      for (const model::CellEntry e : model::cells_in_range(tx.workbook.sheets[si]->cells, *part)) {
        cells.push_back(model::PlacedCell{e.row, e.col, e.cell});
      }
      for (const model::PlacedCell& c : cells) tx.mark_changed(si, c.row, c.col);
      if (kind == "contents") {
        for (model::PlacedCell& c : cells) {
          c.cell.formula = nullptr;
          const bool checkbox = is_checkbox(tx.workbook, c.cell.style);
          if (checkbox && any_checked) {
            c.cell.value = core::Value::boolean(false);
          } else {
            c.cell.value = core::Value();
            if (checkbox) c.cell.style = restyle_general_format(tx.workbook.styles.mut(), c.cell.style);
          }
        }
      }
      auto writable = sheet_mut_or_error(tx.workbook, si);
      if (!writable.ok()) return core::Err{writable.error()};
      model::Sheet& sheet = *writable.value();
      for (model::PlacedCell& c : cells) {
        if (kind == "all") {
          model::remove_cell(sheet, c.row, c.col);
        } else if (kind == "formats") {
          c.cell.style = 0;
          model::store_set_cell(sheet.cells, c.row, c.col, std::move(c.cell));
        } else if (kind == "contents") {
          model::set_cell(sheet, c.row, c.col, std::move(c.cell));
        }
      }
      if (kind == "comments" || kind == "all") erase_cells_in(sheet.comments, *part);
      if (kind == "hyperlinks" || kind == "all") erase_cells_in(sheet.hyperlinks, *part);
      if ((kind == "formats" || kind == "all") && remove_merges_inside(sheet.merges, *part)) {
        const core::RangeRef upto{core::CellRef{0, 0}, part->end};
        for (const model::CellEntry e : model::cells_in_range(sheet.cells, upto)) tx.mark_changed(si, e.row, e.col);
      }
    }
    return Json(nullptr);
  });
}

// ---- Fill ----

CommandResult auto_fill(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  std::optional<core::RangeRef> source;
  if (auto text = get_str_param(params, "source")) source = core::parse_a1(*text);
  if (!source) {
    auto first = first_range_or_a1(engine, params);
    if (!first.ok()) return core::Err{first.error()};
    source = first.value().front();
  }
  std::optional<core::RangeRef> target;
  if (auto text = get_str_param(params, "target")) target = core::parse_a1(*text);
  if (!target) return core::Err{invalid_params("edit.autoFill", "missing `target`")};
  const FillMode mode = fill_mode_from_text(get_str_param(params, "mode").value_or("series"));
  if (cell_count(*target) > FILL_CELL_LIMIT || cell_count(*source) > FILL_CELL_LIMIT) {
    return core::Err{invalid_params("edit.autoFill", "range too large")};
  }
  const std::size_t si = sheet_index.value();
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto status = fill_series(tx, si, *source, *target, mode); !status.ok()) return core::Err{status.error()};
    tx.selection = Selection{{bounding(*source, *target)}, source->start, source->start};
    return Json(nullptr);
  });
}

CommandResult fill_in_direction(Engine& engine, const Json& params, int dr, int dc) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto first = first_range_or_a1(engine, params);
  if (!first.ok()) return core::Err{first.error()};
  core::RangeRef range = first.value().front();
  const std::size_t si = sheet_index.value();
  if (whole_columns(range) || whole_rows(range)) {
    const OpenWorkbook* book = engine.active_book();
    if (book == nullptr) return core::Err{EngineError::no_workbook()};
    if (si >= book->model->sheets.size()) return Json(nullptr);
    const auto used = model::used_range(*book->model->sheets[si]);
    if (!used) return Json(nullptr);
    const auto cut = intersect(range, *used);
    if (!cut) return Json(nullptr);
    range = *cut;
  }
  if (cell_count(range) > FILL_CELL_LIMIT) return core::Err{invalid_params("edit.fill", "range too large")};
  core::RangeRef target = range;
  core::RangeRef source = range;
  if (dr > 0) {
    if (range.start.row == range.end.row && range.start.row > 0) target.start.row -= 1;
    source = core::RangeRef{target.start, core::CellRef{target.start.row, target.end.col}};
  } else if (dc > 0) {
    if (range.start.col == range.end.col && range.start.col > 0) target.start.col -= 1;
    source = core::RangeRef{target.start, core::CellRef{target.end.row, target.start.col}};
  } else if (dr < 0) {
    source = core::RangeRef{core::CellRef{range.end.row, range.start.col}, range.end};
  } else {
    source = core::RangeRef{core::CellRef{range.start.row, range.end.col}, range.end};
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto status = fill_series(tx, si, source, target, FillMode::Copy); !status.ok())
      return core::Err{status.error()};
    return Json(nullptr);
  });
}

CommandResult fill_series_command(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto first = first_range_or_a1(engine, params);
  if (!first.ok()) return core::Err{first.error()};
  const core::RangeRef range = first.value().front();
  SeriesFillOptions options;
  if (auto direction = get_str_param(params, "direction")) {
    options.by_rows = *direction == "rows";
  } else {
    options.by_rows = (range.end.col - range.start.col) > (range.end.row - range.start.row);
  }
  options.type = std::string(get_str_param(params, "type").value_or("linear"));
  options.step = get_number_param(params, "step").value_or(1);
  options.stop = get_number_param(params, "stop");
  options.date_unit = std::string(get_str_param(params, "dateUnit").value_or("day"));
  const std::size_t si = sheet_index.value();
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (auto status = run_series_fill(tx, si, range, options); !status.ok()) return core::Err{status.error()};
    return Json(nullptr);
  });
}

CommandResult flash_fill_command(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const core::CellRef anchor = ranges.value().empty() ? core::CellRef{0, 0} : ranges.value().front().start;
  const std::size_t si = sheet_index.value();
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto filled = flash_fill_column(tx, si, anchor.row, anchor.col);
    if (!filled.ok()) return core::Err{filled.error()};
    if (filled.value() == 0) return core::Err{EngineError::message(std::string(NO_PATTERN_MESSAGE))};
    Json out = Json::object();
    out["filled"] = filled.value();
    return out;
  });
}

// ---- Find and replace ----

std::vector<std::size_t> searched_sheets(const model::Workbook& wb, const FindOptions& options) {
  std::vector<std::size_t> out;
  if (options.within_workbook) {
    for (std::size_t i = 0; i < wb.sheets.size(); ++i) out.push_back(i);
  } else if (wb.active_sheet < wb.sheets.size()) {
    out.push_back(static_cast<std::size_t>(wb.active_sheet));
  }
  return out;
}

CommandResult find_in_cells(Engine& engine, const Json& params) {
  const auto options = read_find_options(params, false);
  if (!options) return core::Err{invalid_params("edit.find", "missing `what`")};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  std::vector<FindMatch> matches;
  for (std::size_t si : searched_sheets(wb, *options)) {
    std::vector<FindMatch> sheet_matches;
    FindWalker walker(wb, si, *options);
    while (auto m = walker.next()) sheet_matches.push_back(std::move(*m));
    if (options->by_columns) {
      std::stable_sort(sheet_matches.begin(), sheet_matches.end(), [](const FindMatch& a, const FindMatch& b) {
        return a.col != b.col ? a.col < b.col : a.row < b.row;
      });
    }
    for (FindMatch& m : sheet_matches) matches.push_back(std::move(m));
  }
  if (matches.empty()) {
    return core::Err{EngineError::message("We couldn't find what you were looking for: " + options->what)};
  }
  if (options->all) {
    Json out = Json::object();
    out["count"] = matches.size();
    out["results"] = find_results_to_json(wb, matches);
    return out;
  }
  const std::size_t active_sheet = static_cast<std::size_t>(wb.active_sheet);
  const core::CellRef at = book->active_cell;
  auto after = [&](const FindMatch& m) {
    if (m.sheet != active_sheet) return m.sheet > active_sheet;
    if (options->by_columns) return m.col > at.col || (m.col == at.col && m.row > at.row);
    return m.row > at.row || (m.row == at.row && m.col > at.col);
  };
  auto it = std::find_if(matches.begin(), matches.end(), after);
  const FindMatch chosen = it == matches.end() ? matches.front() : *it;
  switch_active_sheet(*book, chosen.sheet);
  const core::CellRef cell{chosen.row, chosen.col};
  book->set_selection(Selection::at(cell));
  Json out = Json::object();
  out["cell"] = core::cell_ref_to_a1(cell);
  out["count"] = matches.size();
  out["sheet"] = chosen.sheet;
  out["value"] = chosen.text;
  return out;
}

// The cell a replaced text enters. A text cell stays text whatever the new text would parse as; other
// cells take the new text as typed.
std::optional<model::Cell> replaced_cell(const model::Cell& old, const std::string& text, std::size_t sheet,
                                         std::uint32_t row, std::uint32_t col, model::Workbook& wb) {
  auto parsed = parse_cell_input(text, sheet, row, col, wb);
  if (!parsed.ok()) return model::Cell{core::text_value(text), nullptr, 0};
  std::optional<model::Cell> cell = std::move(parsed.value());
  const bool was_text = !old.formula && old.value.is_text();
  if (was_text && cell && (cell->formula || !cell->value.is_text()) && !text.empty()) {
    return model::Cell{core::text_value(text), nullptr, old.style};
  }
  return cell;
}

CommandResult replace_command(Engine& engine, const Json& params) {
  const auto options = read_find_options(params, true);
  if (!options) return core::Err{invalid_params("edit.replace", "missing `what`")};
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const core::CellRef active = book->active_cell;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const FindPattern pattern(options->what, options->match_case, options->whole_cell);
    std::uint64_t count = 0;
    for (std::size_t si : searched_sheets(tx.workbook, *options)) {
      struct Change {
        std::uint32_t row, col;
        model::Cell old;
        std::string text;
      };
      std::vector<Change> changes;
      const model::Sheet& sheet = *tx.workbook.sheets[si];
      auto consider = [&](std::uint32_t row, std::uint32_t col, const model::Cell& cell) {
        const std::string input = model::cell_input_text(cell);
        if (!pattern.matches(input)) return;
        std::string text = options->whole_cell   ? options->with
                           : options->match_case ? replace_exact(input, options->what, options->with)
                                                 : replace_ignoring_case(input, options->what, options->with);
        if (text == input) return;  // nothing to re-enter
        changes.push_back(Change{row, col, cell, std::move(text)});
      };
      if (options->all) {
        for (const model::CellEntry e : model::all_cells(sheet.cells)) consider(e.row, e.col, e.cell);
      } else if (const model::Cell* c = model::get_cell(sheet.cells, active.row, active.col)) {
        consider(active.row, active.col, *c);
      }
      if (changes.empty()) continue;
      for (Change& ch : changes) {
        std::optional<model::Cell> cell = replaced_cell(ch.old, ch.text, si, ch.row, ch.col, tx.workbook);
        model::Sheet* writable = model::sheet_mut(tx.workbook, si);
        if (writable == nullptr) return core::Err{EngineError::message("no such sheet")};
        if (cell) {
          model::set_cell(*writable, ch.row, ch.col, std::move(*cell));
        } else {
          model::remove_cell(*writable, ch.row, ch.col);
        }
        tx.mark_changed(si, ch.row, ch.col);
        ++count;
      }
    }
    Json out = Json::object();
    out["replaced"] = count;
    return out;
  });
}

// ---- Format painter ----

CommandResult format_painter(Engine& engine, const Json& params) {
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  std::optional<core::RangeRef> target;
  if (auto text = get_str_param(params, "apply")) target = core::parse_a1(*text);
  if (!target) {
    PickedFormat pick;
    pick.workbook = book->model;
    pick.sheet = book->model->active_sheet;
    pick.range = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
    pick.sticky = get_bool_param(params, "sticky").value_or(false);
    engine.picked_format = std::move(pick);
    return Json(nullptr);
  }
  if (!engine.picked_format) return core::Err{EngineError::message("Pick up a format first.")};
  const PickedFormat pick = *engine.picked_format;
  const model::Workbook& from = *pick.workbook;
  const bool same_ids = pick.workbook == book->model || from.styles.get() == book->model->styles.get();
  auto result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const std::size_t si = static_cast<std::size_t>(tx.workbook.active_sheet);
    const std::uint32_t rows = pick.range.end.row - pick.range.start.row + 1;
    const std::uint32_t cols = pick.range.end.col - pick.range.start.col + 1;
    core::RangeRef t = *target;
    if (cell_count(t) == 1) {
      t.end.row =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(t.start.row) + rows - 1, core::MAX_ROW));
      t.end.col =
          static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(t.start.col) + cols - 1, core::MAX_COL));
    }
    if (pick.sheet >= from.sheets.size()) return core::Err{EngineError::message("no such sheet")};
    const model::Sheet& source = *from.sheets[pick.sheet];
    auto writable = sheet_mut_or_error(tx.workbook, si);
    if (!writable.ok()) return core::Err{writable.error()};
    model::Sheet& sheet = *writable.value();
    std::unordered_map<std::uint32_t, std::uint32_t> reentered;
    std::uint64_t visited = 0;
    for (std::uint32_t row = t.start.row; visited < PAINT_CELL_LIMIT; ++row) {
      for (std::uint32_t col = t.start.col; visited < PAINT_CELL_LIMIT; ++col) {
        const std::uint32_t sr = pick.range.start.row + (row - t.start.row) % rows;
        const std::uint32_t sc = pick.range.start.col + (col - t.start.col) % cols;
        std::uint32_t style = model::effective_style_id(source, sr, sc);
        if (!same_ids) {
          auto [it, fresh] = reentered.try_emplace(style, 0);
          if (fresh) it->second = model::intern_style(tx.workbook.styles.mut(), model::style_by_id(from.styles, style));
          style = it->second;
        }
        model::set_cell_style(sheet, row, col, style);
        tx.mark_changed(si, row, col);
        ++visited;
        if (col == t.end.col) break;
      }
      if (row == t.end.row) break;
    }
    tx.selection = Selection{{t}, t.start, t.start};
    return Json(nullptr);
  });
  if (result.ok() && engine.picked_format && !engine.picked_format->sticky) engine.picked_format.reset();
  return result;
}

}  // namespace

CommandHandler edit_more_handler(std::string_view id) {
  if (id == "edit.goTo") return go_to_reference;
  if (id == "edit.goToSpecial") return go_to_special;
  if (id == "edit.clearAll") return [](Engine& e, const Json& p) { return run_clear_command(e, p, "all"); };
  if (id == "edit.clearFormats") return [](Engine& e, const Json& p) { return run_clear_command(e, p, "formats"); };
  if (id == "edit.clearContents") return [](Engine& e, const Json& p) { return run_clear_command(e, p, "contents"); };
  if (id == "edit.clearComments") return [](Engine& e, const Json& p) { return run_clear_command(e, p, "comments"); };
  if (id == "edit.clearHyperlinks") {
    return [](Engine& e, const Json& p) { return run_clear_command(e, p, "hyperlinks"); };
  }
  if (id == "edit.fillDown") return [](Engine& e, const Json& p) { return fill_in_direction(e, p, 1, 0); };
  if (id == "edit.fillRight") return [](Engine& e, const Json& p) { return fill_in_direction(e, p, 0, 1); };
  if (id == "edit.fillUp") return [](Engine& e, const Json& p) { return fill_in_direction(e, p, -1, 0); };
  if (id == "edit.fillLeft") return [](Engine& e, const Json& p) { return fill_in_direction(e, p, 0, -1); };
  if (id == "edit.autoFill") return auto_fill;
  if (id == "edit.fillSeries") return fill_series_command;
  if (id == "edit.flashFill") return flash_fill_command;
  if (id == "edit.find") return find_in_cells;
  if (id == "edit.replace") return replace_command;
  if (id == "edit.formatPainter") return format_painter;
  return {};
}

}  // namespace quorvel::engine
