// Convert to Range: the table's look becomes its cells' own styles, formulas that name the table point
// at the same cells by address, and the table goes.

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/references.hpp"
#include "engine/formula_cells.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/source_text.hpp"
#include "engine/table_style.hpp"
#include "engine/transaction.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"
#include "model/structured_area.hpp"

namespace quorvel::engine::insert {

namespace {


formula::ExprPtr absolute_reference(const core::RangeRef& area, bool same_sheet, const std::string& sheet_name) {
  const formula::CellAddress a{area.start.row, area.start.col, true, true};
  const formula::CellAddress b{area.end.row, area.end.col, true, true};
  formula::FormulaRef ref;
  ref.sheet = same_sheet ? formula::RefSheet::current() : formula::RefSheet::one(sheet_name);
  ref.area = area.start == area.end ? formula::RefArea::make_cell(a) : formula::RefArea::make_range(a, b);
  return formula::make_ref(std::move(ref));
}

struct Host {
  std::optional<std::size_t> sheet;  // none: a text that belongs to no cell
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// The node rewrite: references that name the table (and, inside it, the bare ones) become the
// addresses of their cells; the table's name alone stands for its data rows unless a defined name of
// that name is seen from the host.
formula::ExprPtr addresses_for_table(const formula::ExprPtr& node, const model::Table& table, std::size_t table_sheet,
                                     const std::string& sheet_name, const model::Workbook& workbook, const Host& host) {
  const bool same_sheet = host.sheet && *host.sheet == table_sheet;
  if (const auto* s = node->as<formula::Expr::StructRef>()) {
    const formula::StructuredRef& ref = s->ref();
    const bool named = !ref.table.empty() && core::equals_ascii_nocase(ref.table, table.name);
    const bool inside = ref.table.empty() && same_sheet && table.range.contains(core::CellRef{host.row, host.col});
    if (!named && !inside) return node;
    const std::optional<std::uint32_t> row = host.sheet ? std::optional<std::uint32_t>(host.row) : std::nullopt;
    const auto area = model::structured_ref_area(table, ref, row);
    if (!area) return node;
    return absolute_reference(*area, same_sheet, sheet_name);
  }
  if (const auto* n = node->as<formula::Expr::Name>()) {
    if (!core::equals_ascii_nocase(n->name, table.name)) return node;
    const std::size_t scope = host.sheet ? *host.sheet : std::numeric_limits<std::size_t>::max();
    if (model::find_defined_name(workbook.names, n->name, scope) != nullptr) return node;
    const std::optional<core::RangeRef> body = model::table_data_rows(table);
    if (!body) return node;
    return absolute_reference(*body, same_sheet, sheet_name);
  }
  return node;
}

void formulas_to_addresses(model::Workbook& workbook, const model::Table& table, std::size_t table_sheet) {
  const std::string sheet_name = workbook.sheets[table_sheet]->name;
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    std::vector<FormulaCellRef> changed;
    FormulaCellWalker walker(workbook.sheets[s]->cells);
    while (std::optional<FormulaCellRef> next = walker.next_formula_cell()) {
      const model::SharedExpr tree = model::formula_expr(*next->formula);
      if (!tree) continue;
      const Host host{s, next->row, next->col};
      formula::ExprPtr rewritten = formula::rewrite_expr(tree, [&](const formula::ExprPtr& node) {
        return addresses_for_table(node, table, table_sheet, sheet_name, workbook, host);
      });
      if (formula::expr_equal(rewritten, tree)) continue;
      model::Formula formula = model::formula_from_expr(std::move(rewritten));
      formula.array = next->formula->array;
      next->formula = model::share_formula(std::move(formula));
      changed.push_back(std::move(*next));
    }
    store_formula_cells(workbook, s, changed);
  }
  // Defined names, rule and validation formulas and chart series: cells are done, and this-row
  // references have no row here.
  rewrite_workbook_texts(
      workbook,
      [&](const formula::ExprPtr& node) {
        return addresses_for_table(node, table, table_sheet, sheet_name, workbook, Host{});
      },
      false);
}

// The table's look written into its cells' own styles, one derived style per base style and place.
void bake_table_look(model::Workbook& workbook, std::size_t sheet_index, const model::Table& table) {
  model::Sheet& sheet = *model::sheet_mut(workbook, sheet_index);
  model::StyleTable& styles = workbook.styles.mut();
  const TableStyleLook look = table_style_look(table.style);
  const core::RangeRef& r = table.range;
  const std::uint32_t first_data = table.header_row ? r.start.row + 1 : r.start.row;
  std::unordered_map<std::uint64_t, std::uint32_t> derived;
  for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
    const bool header = table.header_row && row == r.start.row;
    const bool total = !header && table.totals_row && row == r.end.row;
    const std::uint64_t row_key =
        header ? 0 : total ? 1 : 2 + (row == r.end.row ? 2 : 0) + ((row - first_data) % 2);
    for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
      const std::uint64_t col_key =
          (col == r.start.col ? 1u : 0u) | (col == r.end.col ? 2u : 0u) | (((col - r.start.col) % 2) << 2);
      const std::uint32_t base = model::effective_style_id(sheet, row, col);
      const std::uint64_t key = (std::uint64_t(base) << 8) | (row_key << 3) | col_key;
      auto [it, fresh] = derived.try_emplace(key, 0);
      if (fresh) {
        it->second = model::intern_style(
            styles, table_cell_format(model::style_by_id(styles, base), look, table.style, table, row, col));
      }
      model::set_cell_style(sheet, row, col, it->second);
    }
  }
}

// A PivotTable whose source names the table reads its header row for its field names: its source
// becomes the header and data rows by address (not the data rows a formula's table name stands for),
// so that a refresh or a reopen gives the same report. The total row is left out, as it was.
void pivot_sources_to_address(model::Workbook& workbook, const model::Table& table, std::size_t table_sheet) {
  if (!table.header_row) return;
  core::RangeRef area = table.range;
  if (table.totals_row && area.end.row > area.start.row) --area.end.row;
  const std::string text = pivot::absolute_source_text(workbook.sheets[table_sheet]->name, area);
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    const std::vector<model::PivotTable>& pivots = workbook.sheets[s]->pivots;
    const auto names_table = [&](const model::PivotTable& p) {
      std::string_view source = core::trim_white_space(p.source);
      if (!source.empty() && source.front() == '=') source.remove_prefix(1);
      return core::equals_ascii_nocase(source, table.name) && model::find_defined_name(workbook.names, source, s) == nullptr;
    };
    if (std::none_of(pivots.begin(), pivots.end(), names_table)) continue;
    for (model::PivotTable& p : model::sheet_mut(workbook, s)->pivots) {
      if (names_table(p)) p.source = text;
    }
  }
}

}  // namespace

CommandResult table_convert_to_range(Engine& engine, const Json& params) {
  auto target = resolve_target_table(engine, params);
  if (!target.ok()) return core::Err{target.error()};
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (target->sheet >= tx.workbook.sheets.size()) return Json(nullptr);
    const model::Sheet& sheet = *tx.workbook.sheets[target->sheet];
    if (target->table >= sheet.tables.size()) return Json(nullptr);
    const model::Table table = sheet.tables[target->table];
    pivot_sources_to_address(tx.workbook, table, target->sheet);
    bake_table_look(tx.workbook, target->sheet, table);
    formulas_to_addresses(tx.workbook, table, target->sheet);
    model::Sheet& s = *model::sheet_mut(tx.workbook, target->sheet);
    s.tables.erase(s.tables.begin() + static_cast<std::ptrdiff_t>(target->table));
    // The table's own filter stays over the range as the sheet's; its hidden rows stay hidden.
    if (!table.filter.empty() && !s.autofilter && table.header_row) {
      core::RangeRef area = table.range;
      if (table.totals_row && area.end.row > area.start.row) --area.end.row;
      s.autofilter = model::AutoFilter{area, table.filter};
    }
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::insert
