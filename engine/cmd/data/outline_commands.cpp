// Outline commands: grouping and ungrouping rows or columns, hiding and showing a group's detail, and
// showing the outline down to a level. The outline lives in the lines' level, hidden and collapsed
// flags; the groups are derived from them each time.

#include <algorithm>
#include <vector>

#include <nlohmann/json.hpp>

#include "display/outline_levels.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/cmd/data/outline_spans.hpp"
#include "engine/engine_error.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/geometry.hpp"

namespace quorvel::engine::data {

namespace outline_commands_impl {

// Changes the outline of the active sheet's rows or columns: their levels, which groups are
// folded, and how deep the outline is shown. Arguments are resolved to an axis and an inclusive
// span before any edit, then run_on_active_sheet applies the change and asks for recalculation.
// Groups are not stored but worked out from the line levels, so code that alters levels must
// derive them again before relying on them. A group's folded state sits in the `collapsed` flag of
// the line just after its last one, which is why the commands touch that line too.
constexpr std::uint32_t OUTLINE_LINE_LIMIT = 1'048'576;

// A zero-based span with both ends included, along rows or columns. The type does not promise that
// `first` is at most `last`; regroup tests for that itself.
struct OutlineLines {
  bool rows = true;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// A whole non-negative JSON integer (no sign, fraction or exponent).
std::optional<std::uint64_t> whole_number(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // The JSON library keeps parsed non-negative integers as unsigned, but one built in code from a
  // signed type arrives here.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) return std::uint64_t(value->get<std::int64_t>());
  return std::nullopt;
}

core::Result<OutlineLines, EngineError> resolve_outline_lines(const Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // The lines given are the active sheet's: a sheet named in front of them must be that sheet, and a
  // text that names no lines is refused rather than taken for the selection.
  if (auto refused = refuse_other_sheet(engine, params, book->model->active_sheet, {"rows", "cols"})) {
    return core::Err{std::move(*refused)};
  }
  for (const bool rows : {true, false}) {
    const char* key = rows ? "rows" : "cols";
    const auto text = get_str_param(params, key);
    if (!text) continue;
    // The sheet prefix can be dropped here because the check above has already refused one that
    // names another sheet.
    const std::string_view rest = split_sheet_prefix(*text).rest;
    const auto r = core::parse_a1(rest);
    if (!r) return core::Err{invalid_params_owned(key, "not a range: `" + std::string(rest) + "`")};
    return rows ? OutlineLines{true, r->start.row, r->end.row} : OutlineLines{false, r->start.col, r->end.col};
  }
  // The last range of a multiple selection counts; with no selection, the active cell stands for a
  // one-cell range.
  const core::RangeRef range =
      book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  const std::optional<std::string_view> by = get_str_param(params, "by");
  bool rows = true;
  if (by == "rows") {
    rows = true;
  } else if (by == "cols" || by == "columns") {
    rows = false;
  } else {
    // Without a usable `by`, the shape of the range picks the axis. Whole columns such as C:D span
    // all rows but not all columns and mean columns; any other range, the entire sheet included,
    // means rows.
    const bool all_rows = range.start.row == 0 && range.end.row == model::ROW_LINE_COUNT - 1;
    const bool all_cols = range.start.col == 0 && range.end.col == model::COL_LINE_COUNT - 1;
    rows = !(all_rows && !all_cols);
  }
  return rows ? OutlineLines{true, range.start.row, range.end.row}
              : OutlineLines{false, range.start.col, range.end.col};
}

model::LineMap& lines_of(model::Sheet& sheet, bool rows) { return rows ? sheet.rows : sheet.cols; }

// Shows a line, dropping a stored size of 0 so that it comes back at the default size.
void show_line(model::LineInfo& line) {
  line.hidden = false;
  if (line.size && *line.size == 0.0F) line.size.reset();
}

// Runs a change on the active sheet in one transaction. The body has no way to report an error, so
// arguments must be checked before this call; the recalculation is requested even if the body
// returned early.
template <typename Body>
CommandResult run_on_active_sheet(Engine& engine, const Json& params, Body&& body) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, tx.workbook.active_sheet);
    if (!s.ok()) return core::Err{s.error()};
    body(**s);
    recalculate_all_formulas(tx);
    return Json(nullptr);
  });
}

CommandResult regroup(Engine& engine, const Json& params, bool deeper) {
  auto lines = resolve_outline_lines(engine, params);
  if (!lines.ok()) return core::Err{lines.error()};
  const OutlineLines at = *lines;
  return run_on_active_sheet(engine, params, [&](model::Sheet& sheet) {
    if (at.first > at.last) return;
    const std::uint32_t last = std::min<std::uint64_t>(at.last, std::uint64_t(at.first) + OUTLINE_LINE_LIMIT - 1);
    auto& map = lines_of(sheet, at.rows).edit();
    for (std::uint32_t i = at.first;; ++i) {
      model::LineInfo& line = map[i];
      if (deeper) {
        line.outline = std::uint8_t(std::min<int>(line.outline + 1, display::MAX_OUTLINE_LEVEL));
      } else {
        if (line.outline > 0) --line.outline;
        // A line that has left its last group is shown, as no summary remains to unfold it. A
        // hidden line going from level 2 to 1 stays hidden.
        if (line.outline == 0) line.hidden = false;
      }
      if (i == last) break;
    }
    if (deeper) return;
    // Derived after the levels have changed. If no group ends at the span's last line any more,
    // the line after it has stopped being that group's summary and must lose its collapsed flag.
    const auto groups = display::outline_groups(lines_of(sheet, at.rows));
    const bool still_ends = std::any_of(groups.begin(), groups.end(),
                                        [&](const display::OutlineGroup& g) { return g.last == last; });
    if (!still_ends && last != UINT32_MAX) {
      if (auto it = map.find(last + 1); it != map.end()) it->second.collapsed = false;
    }
  });
}

CommandResult set_outline_detail(Engine& engine, const Json& params, bool hide) {
  auto lines = resolve_outline_lines(engine, params);
  if (!lines.ok()) return core::Err{lines.error()};
  const OutlineLines at = *lines;
  std::optional<std::uint8_t> level;
  // Capped before the narrowing cast: 300 becomes 7, where the bare cast would give 44. A level
  // that is not a whole number counts as not given.
  if (const auto n = whole_number(find_param(params, "level"))) level = std::uint8_t(std::min<std::uint64_t>(*n, 7));
  return run_on_active_sheet(engine, params, [&](model::Sheet& sheet) {
    const auto all = display::outline_groups(lines_of(sheet, at.rows));
    std::vector<display::OutlineGroup> groups;
    for (const display::OutlineGroup& g : all) {
      if (!level || g.level == *level) groups.push_back(g);
    }
    std::vector<display::OutlineGroup> candidates;
    for (const display::OutlineGroup& g : groups) {
      if (g.first <= at.last && g.last >= at.first) candidates.push_back(g);
    }
    if (candidates.empty()) {
      for (const display::OutlineGroup& g : groups) {
        if (summary_line_in_span({g.first, g.last}, at.first, at.last)) candidates.push_back(g);
      }
    }
    if (candidates.empty()) return;
    std::uint8_t deepest = 0;
    for (const display::OutlineGroup& g : candidates) deepest = std::max(deepest, g.level);
    auto& map = lines_of(sheet, at.rows).edit();
    for (const display::OutlineGroup& g : candidates) {
      if (g.level != deepest) continue;
      const std::uint32_t summary = g.last == UINT32_MAX ? g.last : g.last + 1;
      // Groups inside this one whose detail stays hidden behind their own collapsed summary.
      std::vector<display::OutlineGroup> nested;
      // Searches `all`, not `groups`, so that a requested level does not keep deeper folded groups
      // from being noticed.
      for (const display::OutlineGroup& h : all) {
        if (h.level <= g.level || h.first < g.first || h.last > g.last) continue;
        const std::uint32_t h_summary = h.last == UINT32_MAX ? h.last : h.last + 1;
        // With a shared summary line, the collapsed flag cannot be told apart from the outer
        // group's own, so the inner group is opened along with it.
        if (h_summary == summary) continue;
        if (auto it = map.find(h_summary); it != map.end() && it->second.collapsed) nested.push_back(h);
      }
      for (std::uint32_t i = g.first;; ++i) {
        model::LineInfo& line = map[i];
        const bool kept_hidden = std::any_of(nested.begin(), nested.end(), [&](const display::OutlineGroup& h) {
          return h.first <= i && i <= h.last;
        });
        if (hide || kept_hidden) {
          line.hidden = true;
        } else {
          show_line(line);
        }
        if (i == g.last) break;
      }
      if (hide) {
        // Folding creates the summary's record if there is none, since the flag needs a place;
        // unfolding only looks it up, as a line without a record has no flag to clear.
        map[summary].collapsed = true;
      } else if (auto it = map.find(summary); it != map.end()) {
        it->second.collapsed = false;
      }
    }
  });
}

// Lines of a level below n shown, the others hidden, and every group's summary line collapsed when
// its level is n or deeper. The records are written out once, in order, with the summaries' flags
// merged in (where groups share a summary line, the last of them in `outline_groups` order sets it).
void show_levels_of(model::LineMap& lines, std::uint8_t n) {
  const auto groups = display::outline_groups(lines);
  if (lines.empty() && groups.empty()) return;
  std::vector<std::pair<std::uint32_t, bool>> summaries;
  summaries.reserve(groups.size());
  for (const display::OutlineGroup& g : groups) {
    summaries.emplace_back(g.last == UINT32_MAX ? g.last : g.last + 1, g.level >= n);
  }
  // The sort must be stable: take_summary lets the last entry for a line win, so entries for the
  // same line have to keep their group order.
  std::stable_sort(summaries.begin(), summaries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  model::LineInfoMap out;
  auto next = summaries.begin();
  const auto take_summary = [&](std::uint32_t index, model::LineInfo& line) {
    for (; next != summaries.end() && next->first == index; ++next) line.collapsed = next->second;
  };
  for (const auto& [index, was] : lines) {
    // Summary lines without a record of their own are written before the next existing line. This
    // merge counts on `lines` being walked in ascending order.
    for (; next != summaries.end() && next->first < index;) {
      model::LineInfo fresh;
      const std::uint32_t at = next->first;
      take_summary(at, fresh);
      out.emplace_hint(out.end(), at, fresh);
    }
    model::LineInfo line = was;
    // Lines outside the outline keep their hidden flag. With n = 3, levels 1 and 2 are shown and
    // level 3 and deeper are hidden.
    if (line.outline >= 1) {
      if (line.outline >= n) {
        line.hidden = true;
      } else {
        show_line(line);
      }
    }
    take_summary(index, line);
    out.emplace_hint(out.end(), index, line);
  }
  while (next != summaries.end()) {
    model::LineInfo fresh;
    const std::uint32_t at = next->first;
    take_summary(at, fresh);
    out.emplace_hint(out.end(), at, fresh);
  }
  lines = model::LineMap(std::move(out));
}

}  // namespace outline_commands_impl

CommandResult group(Engine& engine, const Json& params) { return outline_commands_impl::regroup(engine, params, true); }
CommandResult ungroup(Engine& engine, const Json& params) {
  return outline_commands_impl::regroup(engine, params, false);
}
CommandResult hide_detail(Engine& engine, const Json& params) {
  return outline_commands_impl::set_outline_detail(engine, params, true);
}
CommandResult show_detail(Engine& engine, const Json& params) {
  return outline_commands_impl::set_outline_detail(engine, params, false);
}

// Here `rows` and `cols` are level numbers, not the range texts that the other outline commands
// read under the same keys. Both axes may be given and then change in one transaction; if neither
// is a whole number, the command fails before any edit.
CommandResult show_levels(Engine& engine, const Json& params) {
  using namespace outline_commands_impl;
  const auto level_of = [&](std::string_view key) -> std::optional<std::uint8_t> {
    const auto n = whole_number(find_param(params, key));
    if (!n) return std::nullopt;
    // Clamped to 1 through 8 before the narrowing cast, so 0 acts as 1, which hides all grouped
    // lines, and 300 acts as 8, which shows levels 1 to 7.
    return std::uint8_t(std::max<std::uint64_t>(1, std::min<std::uint64_t>(*n, 8)));
  };
  const std::optional<std::uint8_t> rows = level_of("rows");
  const std::optional<std::uint8_t> cols = level_of("cols");
  if (!rows && !cols) {
    return core::Err{invalid_params("data.showLevels",
                                    "give `rows` or `cols`: the outline level to show (1 = top-level summaries only)")};
  }
  return run_on_active_sheet(engine, params, [&](model::Sheet& sheet) {
    if (rows) show_levels_of(sheet.rows, *rows);
    if (cols) show_levels_of(sheet.cols, *cols);
  });
}

}  // namespace quorvel::engine::data
