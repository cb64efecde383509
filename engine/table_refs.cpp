// Table columns follow their header cells: an edit that changes a header renames the column (kept
// distinct within its table) and every structured reference to the old name.

#include <algorithm>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <unordered_map>

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "engine/transaction.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

struct TableRename {
  std::string table_name;
  std::string old_name;
  std::size_t sheet = 0;
  core::RangeRef table_range;
  std::string new_name;
};

// The names of one table as the pass hands them out.
struct TableNames {
  std::unordered_map<std::string, std::size_t> taken;       // folded name -> column position
  std::unordered_map<std::string, std::uint64_t> next_suffix;  // folded base -> next number
};

struct HeaderCell {
  std::size_t sheet;
  core::CellRef cell;
  friend auto operator<=>(const HeaderCell& a, const HeaderCell& b) {
    if (a.sheet != b.sheet) return a.sheet <=> b.sheet;
    return a.cell <=> b.cell;
  }
};

// Each header cell to look at, with the index of the table whose header holds it.
using HeaderCells = std::map<HeaderCell, std::size_t>;

// Every header cell of every table.
HeaderCells all_header_cells(const model::Workbook& wb) {
  HeaderCells out;
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    const auto& tables = wb.sheets[s]->tables;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const model::Table& table = tables[t];
      if (!table.header_row) continue;
      for (std::uint32_t c = table.range.start.col; c <= table.range.end.col; ++c) {
        out.try_emplace({s, core::CellRef{table.range.start.row, c}}, t);
      }
    }
  }
  return out;
}

// The changed cells that are header cells: one look at each table of a changed sheet, which finds
// the changed cells of its header row among those of the sheet sorted once.
HeaderCells header_cells_from_changes(const model::Workbook& wb, const std::vector<calc::CellKey>& changed) {
  HeaderCells out;
  std::vector<calc::CellKey> keys;
  keys.reserve(changed.size());
  for (const calc::CellKey& key : changed) {
    if (key.sheet < wb.sheets.size() && !wb.sheets[key.sheet]->tables.empty()) keys.push_back(key);
  }
  const auto order = [](const calc::CellKey& a, const calc::CellKey& b) {
    if (a.sheet != b.sheet) return a.sheet < b.sheet;
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  // The changes of a command that writes a block come in order already.
  if (!std::is_sorted(keys.begin(), keys.end(), order)) std::sort(keys.begin(), keys.end(), order);
  for (auto from = keys.begin(); from != keys.end();) {
    const std::uint64_t s = from->sheet;
    const auto to = std::find_if(from, keys.end(), [&](const calc::CellKey& k) { return k.sheet != s; });
    // The rows the changed cells of the sheet span: a header outside them is passed by at once.
    const std::uint32_t first_row = from->row;
    const std::uint32_t last_row = (to - 1)->row;
    const core::RangeRef rows{{first_row, 0}, {last_row, core::MAX_COL}};
    wb.sheets[s]->tables.for_each_key_meeting(rows, [&](std::size_t t, const model::TablePlace& p) {
      const std::uint32_t row = p.range.start.row;
      if (row < first_row || row > last_row || !p.header_row) return;
      auto it = std::lower_bound(from, to, calc::CellKey{s, row, p.range.start.col}, order);
      for (; it != to && it->row == row && it->col <= p.range.end.col; ++it) {
        out.try_emplace({static_cast<std::size_t>(s), core::CellRef{it->row, it->col}}, t);
      }
    });
    from = to;
  }
  return out;
}

// The node with the renames applied that concern it.
formula::ExprPtr rename_structured_refs(const std::vector<TableRename>& renames, std::size_t sheet,
                                        core::CellRef cell, bool& changed, const formula::ExprPtr& node) {
  const auto* s = node->as<formula::Expr::StructRef>();
  if (s == nullptr) return node;
  formula::StructuredRef ref = s->ref();
  bool touched = false;
  for (const TableRename& r : renames) {
    const bool applies = ref.table.empty() ? (sheet == r.sheet && r.table_range.contains(cell))
                                           : core::equals_ascii_nocase(ref.table, r.table_name);
    if (!applies) continue;
    for (std::optional<std::string>* column : {&ref.first_column, &ref.last_column}) {
      if (*column && core::equals_ascii_nocase(**column, r.old_name)) {
        **column = r.new_name;
        touched = true;
      }
    }
  }
  if (!touched) return node;
  changed = true;
  return formula::make_expr(formula::Expr::StructRef{std::move(ref)});
}

void rewrite_formulas(EditTransaction& tx, const std::vector<TableRename>& renames) {
  model::Workbook& wb = tx.workbook;
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    std::vector<std::pair<core::CellRef, model::SharedFormula>> updates;
    for (const model::CellEntry entry : model::all_cells(wb.sheets[s]->cells)) {
      if (!entry.cell.formula) continue;
      const model::SharedExpr tree = model::formula_expr(*entry.cell.formula);
      if (!tree) continue;
      const core::CellRef cell{entry.row, entry.col};
      bool changed = false;
      formula::ExprPtr out = formula::rewrite_expr(tree, [&](const formula::ExprPtr& node) {
        return rename_structured_refs(renames, s, cell, changed, node);
      });
      if (!changed) continue;
      model::Formula rewritten = model::formula_from_expr(std::move(out));
      rewritten.array = entry.cell.formula->array;
      updates.emplace_back(cell, model::share_formula(std::move(rewritten)));
    }
    if (updates.empty()) continue;
    model::Sheet* sheet = model::sheet_mut(wb, s);
    for (auto& update : updates) {
      model::cell_mut(sheet->cells, update.first.row, update.first.col,
                      [&](model::Cell& c) { c.formula = std::move(update.second); });
    }
  }
}

}  // namespace

void update_table_references(EditTransaction& tx) {
  model::Workbook& wb = tx.workbook;
  // Without full recalculation only header cells among the changed ones count: the changed cells'
  // sheets tell whether there is a table to look at.
  bool any_tables = false;
  if (tx.full_recalc) {
    for (const model::SharedSheet& sheet : wb.sheets) any_tables = any_tables || !sheet->tables.empty();
  } else {
    std::uint64_t seen = UINT64_MAX;
    for (const calc::CellKey& k : tx.changed) {
      if (k.sheet == seen || k.sheet >= wb.sheets.size()) continue;
      seen = k.sheet;
      if (!wb.sheets[k.sheet]->tables.empty()) {
        any_tables = true;
        break;
      }
    }
  }
  if (!any_tables) return;

  const HeaderCells candidates = tx.full_recalc ? all_header_cells(wb) : header_cells_from_changes(wb, tx.changed);
  std::map<std::pair<std::size_t, std::size_t>, TableNames> names;
  std::vector<TableRename> renames;
  for (const auto& [cand, table_index] : candidates) {
    const model::Sheet& sheet = *wb.sheets[cand.sheet];
    const model::Table& table = sheet.tables[table_index];
    const std::size_t k = cand.cell.col - table.range.start.col;
    if (table.columns.size() <= k) continue;
    const std::string old_name = table.columns[k].name;

    const core::Value shown = model::value_at(sheet, cand.cell.row, cand.cell.col);
    const model::Cell* stored = model::get_cell(sheet.cells, cand.cell.row, cand.cell.col);
    const bool literal_text = shown.is_text() && stored != nullptr && !stored->formula;
    const std::string header =
        shown.is_text() ? shown.as_text() : display::shown_text(wb, sheet, cand.cell.row, cand.cell.col);
    if (literal_text && header == old_name) continue;

    auto [slot, fresh] = names.try_emplace({cand.sheet, table_index});
    TableNames& tn = slot->second;
    if (fresh) {
      for (std::size_t i = 0; i < table.columns.size(); ++i) tn.taken[core::fold_case(table.columns[i].name)] = i;
    }
    if (auto it = tn.taken.find(core::fold_case(old_name)); it != tn.taken.end() && it->second == k) {
      tn.taken.erase(it);
    }
    const std::string base =
        core::trim_white_space(header).empty() ? "Column" + std::to_string(k + 1) : header;
    std::uint64_t& counter = tn.next_suffix.try_emplace(core::fold_case(base), 2).first->second;
    std::string new_name = base;
    while (tn.taken.count(core::fold_case(new_name)) != 0) {
      new_name = base + std::to_string(counter);
      ++counter;
    }
    tn.taken[core::fold_case(new_name)] = k;

    const std::uint32_t style = model::effective_style_id(sheet, cand.cell.row, cand.cell.col);
    const bool holds_new_name = literal_text && shown.as_text() == new_name;
    model::Sheet* target = model::sheet_mut(wb, cand.sheet);  // `sheet` and `table` are stale from here on
    target->tables[table_index].columns[k].name = new_name;
    if (!holds_new_name) {
      model::store_set_cell(target->cells, cand.cell.row, cand.cell.col,
                            model::Cell{core::text_value(new_name), nullptr, style});
    }
    if (!core::equals_ascii_nocase(new_name, old_name)) {
      renames.push_back(TableRename{target->tables[table_index].name, old_name, cand.sheet,
                                    target->tables[table_index].range, new_name});
    }
  }
  if (renames.empty()) return;
  rewrite_formulas(tx, renames);
  tx.full_recalc = true;
}

}  // namespace quorvel::engine
