#include "engine/cmd/insert/table_rename.hpp"

#include <limits>
#include <unordered_map>

#include "core/text.hpp"
#include "engine/formula_cells.hpp"
#include "engine/references.hpp"
#include "engine/transaction.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::engine {

formula::ExprPtr rename_table_in_expr(const formula::ExprPtr& node, std::string_view old_name,
                                      std::string_view new_name, const model::Workbook& workbook,
                                      std::size_t sheet_index) {
  if (const auto* s = node->as<formula::Expr::StructRef>()) {
    if (!core::equals_ascii_nocase(s->ref().table, old_name)) return node;
    formula::StructuredRef ref = s->ref();
    ref.table = std::string(new_name);
    return formula::make_expr(formula::Expr::StructRef{std::move(ref)});
  }
  if (const auto* n = node->as<formula::Expr::Name>()) {
    if (!core::equals_ascii_nocase(n->name, old_name)) return node;
    if (model::find_defined_name(workbook.names, n->name, sheet_index) != nullptr) return node;
    return formula::make_name(std::string(new_name));
  }
  return node;
}

namespace table_rename_impl {

// Whether the text holds the name, A-Z folded.
bool mentions(std::string_view text, std::string_view name) {
  if (name.empty() || text.size() < name.size()) return false;
  for (std::size_t i = 0; i + name.size() <= text.size(); ++i) {
    if (core::equals_ascii_nocase(text.substr(i, name.size()), name)) return true;
  }
  return false;
}

// The new names by old name, ASCII letters folded; of two pairs of one old name the first counts.
class TableRenames {
 public:
  explicit TableRenames(const std::vector<std::pair<std::string, std::string>>& renames) : pairs_(renames) {
    for (const auto& [old_name, new_name] : renames) by_old_.emplace(core::ascii_lower(old_name), new_name);
  }
  const std::string* new_name_of(std::string_view old_name) const {
    const auto it = by_old_.find(core::ascii_lower(old_name));
    return it == by_old_.end() ? nullptr : &it->second;
  }
  // Whether a formula text may name one of the tables (always, past a few tables: a look is dearer).
  bool may_name_one(std::string_view text) const {
    if (pairs_.size() > 8) return true;
    for (const auto& rename : pairs_) {
      if (mentions(text, rename.first)) return true;
    }
    return false;
  }

 private:
  const std::vector<std::pair<std::string, std::string>>& pairs_;
  std::unordered_map<std::string, std::string> by_old_;
};

}  // namespace table_rename_impl

void rename_tables_in_formulas(model::Workbook& workbook, const std::vector<std::pair<std::string, std::string>>& renames) {
  using namespace table_rename_impl;
  if (renames.empty()) return;
  const TableRenames lookup(renames);
  // Bare names in cells, unless a defined name of that name is seen from the cell's sheet. Each node is
  // rewritten once, so a table may take the old name of another.
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    // A column filled with one formula holds one text many times: it is rewritten once.
    std::unordered_map<std::string, model::SharedFormula> rewritten_texts;
    std::vector<FormulaCellRef> changed;
    FormulaCellWalker walker(workbook.sheets[s]->cells);
    while (std::optional<FormulaCellRef> next = walker.next_formula_cell()) {
      const model::Formula& old = *next->formula;
      if (!lookup.may_name_one(old.text)) continue;
      if (!old.array) {
        if (auto known = rewritten_texts.find(old.text); known != rewritten_texts.end()) {
          if (!known->second) continue;
          next->formula = known->second;
          changed.push_back(std::move(*next));
          continue;
        }
      }
      const model::SharedExpr tree = model::formula_expr(old);
      model::SharedFormula result;
      if (tree) {
        formula::ExprPtr rewritten = formula::rewrite_expr(tree, [&](const formula::ExprPtr& node) -> formula::ExprPtr {
          const auto* n = node->as<formula::Expr::Name>();
          if (n == nullptr) return node;
          const std::string* new_name = lookup.new_name_of(n->name);
          if (new_name == nullptr || model::find_defined_name(workbook.names, n->name, s) != nullptr) return node;
          return formula::make_name(*new_name);
        });
        if (!formula::expr_equal(rewritten, tree)) {
          model::Formula formula = model::formula_from_expr(std::move(rewritten));
          formula.array = old.array;
          result = model::share_formula(std::move(formula));
        }
      }
      // A moved member of a fill group may print the same text from another tree; texts are the key.
      if (!old.array && !old.shifted()) rewritten_texts.emplace(old.text, result);
      if (!result) continue;
      next->formula = std::move(result);
      changed.push_back(std::move(*next));
    }
    store_formula_cells(workbook, s, changed);
  }
  // Structured references everywhere: cells, defined names, rules, validations and chart series.
  rewrite_workbook_texts(
      workbook,
      [&](const formula::ExprPtr& node) -> formula::ExprPtr {
        const auto* ref = node->as<formula::Expr::StructRef>();
        if (ref == nullptr) return node;
        const std::string* new_name = lookup.new_name_of(ref->ref().table);
        if (new_name == nullptr) return node;
        formula::StructuredRef renamed = ref->ref();
        renamed.table = *new_name;
        return formula::make_expr(formula::Expr::StructRef{std::move(renamed)});
      },
      false);
}

std::optional<model::Workbook> workbook_with_file_table_names(const model::Workbook& workbook,
                                                              std::vector<std::string>* notices) {
  const std::vector<xlsx::TableNameOnSave> renamed = xlsx::table_names_on_save(workbook);
  if (renamed.empty()) return std::nullopt;
  if (notices != nullptr) {
    for (const xlsx::TableNameOnSave& r : renamed) {
      notices->push_back("The table '" + workbook.sheets[r.sheet]->tables[r.table].name + "' is saved as '" + r.name +
                         "': the file cannot hold its name (it reads as a cell reference, or another table has it). "
                         "Formulas in the workbook follow; other files and scripts that name it do not.");
    }
  }
  // A reference names the first table of its name: only that table's new name goes into formulas.
  std::vector<std::pair<std::string, std::string>> renames;
  for (const xlsx::TableNameOnSave& r : renamed) {
    const std::string& old_name = workbook.sheets[r.sheet]->tables[r.table].name;
    const std::optional<model::TableLocation> named = model::find_table(workbook, old_name);
    if (named && named->sheet == r.sheet && named->table == r.table) renames.emplace_back(old_name, r.name);
  }
  model::Workbook copy = snapshot_workbook(workbook);
  rename_tables_in_formulas(copy, renames);
  for (const xlsx::TableNameOnSave& r : renamed) {
    if (model::Sheet* sheet = model::sheet_mut(copy, r.sheet); sheet != nullptr && r.table < sheet->tables.size()) {
      sheet->tables.mut(r.table).name = r.name;
    }
  }
  return copy;
}

}  // namespace quorvel::engine
