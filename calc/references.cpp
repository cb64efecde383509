// References, names and structured references: how the evaluator resolves the nodes that name cells.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "calc/detail.hpp"
#include "core/text.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"
#include "model/sheet_access.hpp"
#include "model/structured_area.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc::detail {

namespace {

using formula::RefSheet;

// Strips the quotes around a sheet name, so 'My Sheet' can be looked up as My Sheet; apostrophes
// inside the name stay.
std::string_view strip_apostrophes(std::string_view s) {
  while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
  return s;
}

}  // namespace

// Searches from the newest binding back, so an inner name hides an outer one with the same
// spelling. The pointer leads into ctx.bindings and must not be kept across a change of that list.
const Binding* find_binding(const EvalContext& ctx, std::string_view name) {
  for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
    if (core::equals_ascii_nocase(it->name, name)) return &*it;
  }
  return nullptr;
}

EvalResult eval_reference(EvalContext& ctx, const formula::FormulaRef& ref) {
  // The tree may have been written for another cell, so its shift is applied before the sheet is
  // looked at; without bounds the result is Ref whatever sheet is named.
  const std::optional<core::RangeRef> moved = ctx.shift.bounds(ref);
  if (!moved) return EvalResult::error(ErrorKind::Ref);
  const core::RangeRef& rect = *moved;
  const model::Workbook& wb = ctx.src().workbook();
  switch (ref.sheet.kind) {
    case RefSheet::Kind::Current: return EvalResult::ref(SheetRange::of(ctx.sheet, rect));
    case RefSheet::Kind::One: {
      const auto s = model::sheet_index(wb.sheets, ref.sheet.first);
      if (!s) return EvalResult::error(ErrorKind::Ref);
      return EvalResult::ref(SheetRange::of(*s, rect));
    }
    case RefSheet::Kind::Span: {
      const auto a = model::sheet_index(wb.sheets, ref.sheet.first);
      const auto b = model::sheet_index(wb.sheets, ref.sheet.last);
      if (!a || !b) return EvalResult::error(ErrorKind::Ref);
      RefList out;
      // The two sheets may be named in either order, and both ends are included: positions 3 and 1
      // give ranges on sheets 1, 2 and 3.
      const std::size_t lo = std::min(*a, *b);
      const std::size_t hi = std::max(*a, *b);
      out.reserve(hi - lo + 1);
      for (std::size_t s = lo; s <= hi; ++s) out.push_back(SheetRange::of(s, rect));
      return EvalResult::refs(std::move(out));
    }
  }
  return EvalResult::error(ErrorKind::Ref);
}

// Tries bindings first, then defined names, then tables, so a binding hides a defined name, which
// in turn hides a table.
EvalResult eval_name(EvalContext& ctx, std::string_view name) {
  if (const Binding* b = find_binding(ctx, name)) return b->value;
  const model::Workbook& wb = ctx.src().workbook();
  std::uint64_t lookup_sheet = ctx.sheet;
  std::string_view bare = name;
  if (const std::size_t bang = name.find('!'); bang != std::string_view::npos) {
    const auto s = model::sheet_index(wb.sheets, strip_apostrophes(name.substr(0, bang)));
    if (!s) return EvalResult::error(ErrorKind::Name);
    lookup_sheet = *s;
    bare = name.substr(bang + 1);
  }
  if (const model::DefinedName* defined =
          model::find_defined_name(wb.names, bare, static_cast<std::size_t>(lookup_sheet))) {
    // A name scoped to a sheet is evaluated as if on that sheet, while a workbook-wide one uses
    // the sheet of the formula.
    const std::uint64_t eval_sheet = defined->scope ? *defined->scope : ctx.sheet;
    // The name's formula can read bindings through find_binding, and the key does not hold them,
    // so results are shared only while there are none. The key has no row or column either,
    // although the tree below is offset by them: an entry holds for one evaluated cell.
    const bool memo = ctx.bindings.empty();
    const NameMemoKey key{defined, eval_sheet, ctx.depth};
    if (memo) {
      if (auto it = ctx.name_memo.find(key); it != ctx.name_memo.end()) return it->second;
    }
    auto parsed = formula::parse_formula(defined->formula);
    if (!parsed) return EvalResult::error(ErrorKind::Name);
    ExprPtr tree = std::move(parsed).value();
    // Relative references in a name are taken as written for A1 and moved to the evaluated cell:
    // A1 seen from row index 4 and column index 2 becomes C5.
    if (formula::has_relative_reference(*tree)) {
      tree = formula::offset_references(tree, static_cast<std::int32_t>(ctx.row), static_cast<std::int32_t>(ctx.col));
    }
    // The name's tree is its own, written for the cell evaluated, not the formula's.
    const std::uint64_t saved = ctx.sheet;
    const TreeShift saved_shift = ctx.shift;
    ctx.sheet = eval_sheet;
    ctx.shift = TreeShift{};
    EvalResult r = eval_guarded(ctx, *tree);
    ctx.sheet = saved;
    ctx.shift = saved_shift;
    // A result reached while the source was halted is not stored, since later uses of the name
    // would take it for the finished one.
    if (memo && !ctx.source->halted()) ctx.name_memo.emplace(key, r);
    return r;
  }
  if (const auto loc = model::find_table(wb, bare)) {
    const model::Table& t = wb.sheets[loc->sheet]->tables[loc->table];
    // A bare table name stands for its data rows across the full width of the table.
    const auto rows = model::table_data_rows(t);
    if (!rows) return EvalResult::error(ErrorKind::Name);
    return EvalResult::ref(SheetRange{rows->start.row, t.range.start.col, rows->end.row, t.range.end.col, loc->sheet});
  }
  return EvalResult::error(ErrorKind::Name);
}

EvalResult eval_structured_ref(EvalContext& ctx, const formula::StructuredRef& ref) {
  const model::Workbook& wb = ctx.src().workbook();
  const model::Table* table = nullptr;
  std::uint64_t table_sheet = 0;
  // Without a table name the reference means the table around the evaluated cell, so it resolves
  // only inside one; elsewhere `table` stays null and gives Ref.
  if (ref.table.empty()) {
    if (ctx.sheet < wb.sheets.size()) {
      table = model::table_at(*wb.sheets[ctx.sheet], ctx.row, ctx.col);
      table_sheet = ctx.sheet;
    }
  } else if (const auto loc = model::find_table(wb, ref.table)) {
    table = &wb.sheets[loc->sheet]->tables[loc->table];
    table_sheet = loc->sheet;
  }
  if (table == nullptr) return EvalResult::error(ErrorKind::Ref);

  // The evaluated row is passed along for references to "this row". When that row lies outside the
  // table's reach the error is Value, and other misses give Ref.
  const auto area = model::structured_ref_area(*table, ref, ctx.row);
  if (!area)
    return EvalResult::error(area.error() == model::StructuredRefMiss::OutsideThisRow ? ErrorKind::Value : ErrorKind::Ref);
  return EvalResult::ref(SheetRange{area->start.row, area->start.col, area->end.row, area->end.col, table_sheet});
}

}  // namespace quorvel::calc::detail
