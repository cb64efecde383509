// Which changed cells of a range can change a lookup or a conditional aggregate over it (see
// calc/lookup_reach.hpp).

#include "calc/lookup_reach.hpp"

#include "calc/detail.hpp"
#include "core/text.hpp"
#include "formula/walk.hpp"
#include "functions/criteria.hpp"
#include "functions/lookup.hpp"
#include "functions/value_index.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::calc {

namespace {

const Expr* unwrapped(const Expr* e) {
  while (e != nullptr && e->is<Expr::Paren>()) e = e->as<Expr::Paren>()->inner.get();
  return e;
}

// A reference into the formula's own sheet that is not a spill reference.
const formula::FormulaRef* plain_ref(const Expr* e, bool cell) {
  e = unwrapped(e);
  if (e == nullptr || !e->is<Expr::Ref>()) return nullptr;
  const formula::FormulaRef& ref = e->as<Expr::Ref>()->ref;
  if (!ref.sheet.is_current()) return nullptr;
  if (cell != (ref.area.kind == formula::RefArea::Kind::Cell)) return nullptr;
  return &ref;
}

std::optional<Value> literal(const Expr* e) {
  e = unwrapped(e);
  if (e == nullptr) return std::nullopt;
  if (const auto* n = e->as<Expr::Number>()) return Value::number(n->value);
  if (const auto* b = e->as<Expr::Bool>()) return Value::boolean(b->value);
  if (const auto* t = e->as<Expr::Text>()) return Value::text(t->value);
  return std::nullopt;
}

bool fixed(const formula::CellAddress& a) { return a.row_abs && a.col_abs; }

// Whether the tree is a call of one of the functions a shape is made for (the registry finds a
// function by its exact name): the trees of every other formula are passed over without a look-up.
bool reach_may_qualify(const Expr* tree) {
  const Expr* root = unwrapped(tree);
  const auto* call = root != nullptr ? root->as<Expr::Call>() : nullptr;
  if (call == nullptr) return false;
  for (const std::string_view known : {"VLOOKUP", "HLOOKUP", "SUMIFS", "AVERAGEIFS", "MAXIFS", "MINIFS"}) {
    if (call->name == known) return true;
  }
  return false;
}

}  // namespace

const model::Cell* LookupReach::CellReader::at(std::uint32_t row, std::uint32_t col) {
  const std::uint32_t index = model::band_of_row(row);
  if (!found || index != band_index) {
    band = sheet->cells.bands().lookup(index);
    band_index = index;
    found = true;
  }
  return band == nullptr ? nullptr : band->row(row).find(col);
}

Value LookupReach::CellReader::value_at(std::uint32_t row, std::uint32_t col) {
  if (const model::Cell* cell = at(row, col)) {
    if (!cell->value.is_empty()) return cell->value;
    if (cell->formula) return Value();
  }
  if (const Value* spilled = sheet->spill_values.lookup(core::CellRef{row, col})) return *spilled;
  return Value();
}

// Points the reader at the sheet, keeping its band while the sheet stays the same.
void LookupReach::CellReader::aim(const model::Sheet& s) {
  if (sheet == &s) return;
  *this = {};
  sheet = &s;
}

LookupReach::LookupReach(const model::Workbook& workbook) : workbook_(workbook) {}
LookupReach::~LookupReach() = default;

const LookupReach::Shape* LookupReach::shape_of(const Expr* tree) {
  if (tree == last_tree_) return last_shape_;
  if (!reach_may_qualify(tree)) return nullptr;
  auto [it, added] = shapes_.try_emplace(tree);
  if (added) it->second = shape_of_tree(tree);
  last_tree_ = tree;
  last_shape_ = it->second ? &*it->second : nullptr;
  return last_shape_;
}

std::optional<LookupReach::Shape> LookupReach::shape_of_tree(const Expr* tree) {
  const Expr* root = unwrapped(tree);
  const auto* call = root != nullptr ? root->as<Expr::Call>() : nullptr;
  const functions::FunctionEntry* def = call != nullptr ? detail::lookup_function(call->name) : nullptr;
  if (def == nullptr) return std::nullopt;
  const std::vector<ExprPtr>& args = call->args;
  auto operand = [](const Expr* e) -> std::optional<Operand> {
    Operand out;
    out.ref = plain_ref(e, true);
    if (out.ref != nullptr) return out;
    std::optional<Value> v = literal(e);
    if (!v) return std::nullopt;
    out.constant = std::move(*v);
    return out;
  };
  Shape shape;
  if ((def->name == "VLOOKUP" || def->name == "HLOOKUP") && (args.size() == 3 || args.size() == 4)) {
    // VLOOKUP(key, table, column[, mode]) with a constant column and mode: the formula's only
    // references are the key cell and the table.
    shape.by_columns = def->name == "VLOOKUP";
    shape.table = plain_ref(args[1].get(), false);
    std::optional<Operand> key = operand(args[0].get());
    const std::optional<Value> column = literal(args[2].get());
    std::optional<Value> mode = Value::boolean(true);
    if (args.size() == 4) mode = literal(args[3].get());
    if (shape.table == nullptr || !key || !column || !column->is_number() || !mode ||
        !(mode->is_bool() || mode->is_number())) {
      return std::nullopt;
    }
    shape.approximate = mode->is_bool() ? mode->as_bool() : mode->as_number() != 0;
    shape.key = std::move(*key);
  } else if ((def->name == "SUMIFS" || def->name == "AVERAGEIFS" || def->name == "MAXIFS" || def->name == "MINIFS") &&
             args.size() >= 3 && args.size() % 2 == 1) {
    // The value range, then (criteria range, criterion) pairs, each criterion a constant or one cell.
    shape.lookup = false;
    shape.table = plain_ref(args[0].get(), false);
    if (shape.table == nullptr) return std::nullopt;
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
      const formula::FormulaRef* range = plain_ref(args[i].get(), false);
      std::optional<Operand> criterion = operand(args[i + 1].get());
      if (range == nullptr || !criterion) return std::nullopt;
      shape.criteria.emplace_back(range, std::move(*criterion));
    }
  } else {
    return std::nullopt;
  }
  const formula::RefArea& area = shape.table->area;
  if (area.kind == formula::RefArea::Kind::Range && fixed(area.cell) && fixed(area.cell2)) {
    shape.fixed_table = formula::reference_bounds(*shape.table);
  }
  return shape;
}

const Expr* LookupReach::parsed_tree(const model::Formula& formula) {
  auto [it, added] = parsed_.try_emplace(&formula);
  if (added) {
    std::string_view text = formula.text;
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    const std::size_t open = text.find('(');
    const std::string_view name = open == std::string_view::npos ? std::string_view() : text.substr(0, open);
    const std::string upper = name.size() <= 10 ? core::ascii_upper(name) : std::string();
    bool qualifies = false;
    for (const std::string_view known : {"VLOOKUP", "HLOOKUP", "SUMIFS", "AVERAGEIFS", "MAXIFS", "MINIFS"}) {
      qualifies = qualifies || upper == known;
    }
    if (qualifies) it->second = model::formula_expr(formula);
  }
  return it->second.get();
}

std::optional<Value> LookupReach::operand_value(const Operand& operand, const TreeShift& shift,
                                                const model::Sheet& sheet) {
  if (operand.ref == nullptr) return operand.constant;
  const std::optional<core::RangeRef> at = shift.bounds(*operand.ref);
  if (!at) return std::nullopt;
  keys_.aim(sheet);
  return keys_.value_at(at->start.row, at->start.col);
}

LookupReach::KeyLine& LookupReach::key_line(std::uint64_t sheet, const core::RangeRef& table, bool by_columns) {
  auto same = [&](const KeyLine& l) { return l.sheet == sheet && l.table == table && l.by_columns == by_columns; };
  if (last_line_ != nullptr && same(*last_line_)) return *last_line_;
  for (const std::unique_ptr<KeyLine>& l : lines_) {
    if (same(*l)) return *(last_line_ = l.get());
  }
  auto line = std::make_unique<KeyLine>();
  line->sheet = sheet;
  line->table = table;
  line->by_columns = by_columns;
  CellReader cells;
  cells.sheet = workbook_.sheets[sheet].get();
  if (by_columns) {
    for (std::uint32_t r = table.start.row; r <= table.end.row; ++r) line->values.push_back(cells.value_at(r, table.start.col));
  } else {
    for (std::uint32_t c = table.start.col; c <= table.end.col; ++c) line->values.push_back(cells.value_at(table.start.row, c));
  }
  line->index = std::make_unique<functions::ExactIndex>(functions::lookup::ValueList(line->values));
  lines_.push_back(std::move(line));
  return *(last_line_ = lines_.back().get());
}

void LookupReach::prefetch(const CellKey& formula) {
  if (formula.sheet >= workbook_.sheets.size()) return;
  ahead_.aim(*workbook_.sheets[formula.sheet]);
  const std::uint32_t index = model::band_of_row(formula.row);
  if (!ahead_.found || index != ahead_.band_index) {
    ahead_.band = ahead_.sheet->cells.bands().lookup(index);
    ahead_.band_index = index;
    ahead_.found = true;
  }
  if (ahead_.band == nullptr) return;
  // A row's slots lie one after another, a cell's mostly at its column (a row filled from column A),
  // else before it: the formula's and its key's (the last formula's key column, in the same row).
  const model::RowCells& row = ahead_.band->row(formula.row);
  const std::size_t size = row.size();
  if (size == 0) return;
  __builtin_prefetch(&*(row.begin() + std::ptrdiff_t(std::min<std::size_t>(formula.col, size - 1))));
  if (key_col_hint_ >= 0) {
    __builtin_prefetch(&*(row.begin() + std::ptrdiff_t(std::min<std::size_t>(std::size_t(key_col_hint_), size - 1))));
  }
}

const LookupReach::Shape* LookupReach::shape_at(const CellKey& formula, const model::Sheet& sheet, TreeShift& shift) {
  formulas_.aim(sheet);
  const model::Cell* cell = formulas_.at(formula.row, formula.col);
  if (cell == nullptr || !cell->formula || cell->formula->array) return nullptr;
  const Expr* tree = cell->formula->tree.get();
  shift = shift_of(*cell->formula);
  if (tree == nullptr) {
    // A formula kept as text: parsed once here when it begins like one that qualifies.
    tree = parsed_tree(*cell->formula);
    shift = TreeShift{};
  }
  return tree != nullptr ? shape_of(tree) : nullptr;
}

bool LookupReach::qualifies(const CellKey& formula) {
  if (formula.sheet >= workbook_.sheets.size()) return false;
  TreeShift shift;
  return shape_at(formula, *workbook_.sheets[formula.sheet], shift) != nullptr;
}

bool LookupReach::reaches(const CellKey& changed, const CellKey& formula) {
  if (changed.sheet != formula.sheet || formula.sheet >= workbook_.sheets.size()) return true;
  const model::Sheet& sheet = *workbook_.sheets[formula.sheet];
  TreeShift shift;
  const Shape* shape = shape_at(formula, sheet, shift);
  if (shape == nullptr) return true;
  const std::optional<core::RangeRef> table = shape->fixed_table ? shape->fixed_table : shift.bounds(*shape->table);
  const core::CellRef at{changed.row, changed.col};
  if (!table || !table->contains(at) || table->contains(core::CellRef{formula.row, formula.col})) return true;
  return shape->lookup ? lookup_reaches(*shape, at, formula, shift, *table, sheet)
                       : aggregate_reaches(*shape, at, shift, *table, sheet);
}

bool LookupReach::lookup_reaches(const Shape& shape, const core::CellRef& at, const CellKey& formula,
                                 const TreeShift& shift, const core::RangeRef& table, const model::Sheet& sheet) {
  // A table read whole (not clipped to the used range), changed outside its first column (row):
  // through that column every key may find another cell.
  if (table.cell_count() > CLIP_READ_CELLS) return true;
  if (shape.by_columns ? at.col == table.start.col : at.row == table.start.row) return true;
  if (shape.key.ref != nullptr) {
    const std::optional<core::RangeRef> key_cell = shift.bounds(*shape.key.ref);
    if (!key_cell || table.contains(key_cell->start)) return true;
    key_col_hint_ = key_cell->start.row == formula.row ? std::int64_t(key_cell->start.col) : -1;
  }
  const std::optional<Value> key = operand_value(shape.key, shift, sheet);
  if (!key) return true;
  // As the lookup reads its key: an error is the result whatever the table holds.
  const auto looked_up = functions::lookup::lookup_key(*key);
  if (!looked_up.ok()) return false;
  const KeyLine& line = key_line(formula.sheet, table, shape.by_columns);
  const std::size_t offset = shape.by_columns ? at.row - table.start.row : at.col - table.start.col;
  std::optional<std::size_t> found;
  if (shape.approximate) {
    found = functions::lookup::sorted_search(*looked_up, functions::lookup::ValueList(line.values),
                                             functions::lookup::SortOrder::Ascending);
  } else {
    // The changed cell's row (column) is found only if its key equals the one looked up.
    const Value& k = *looked_up;
    if (k.is_text() && functions::has_wildcards(k.as_text())) return true;
    if (!functions::values_match(k, line.values[offset], false)) return false;
    const functions::ExactIndex::Found hit = line.index->find(k, false);
    if (!hit.served) return true;
    found = hit.position;
  }
  // Without a match the result is an error whatever the other cells hold.
  return found && *found == offset;
}

LookupReach::ColumnReach LookupReach::column_reach(const CellKey& formula, std::uint64_t sheet_index,
                                                   std::uint32_t col, std::uint32_t top, std::uint32_t bottom) {
  ColumnReach out;
  if (formula.sheet != sheet_index || formula.sheet >= workbook_.sheets.size()) return out;
  const model::Sheet& sheet = *workbook_.sheets[formula.sheet];
  TreeShift shift;
  const Shape* shape = shape_at(formula, sheet, shift);
  if (shape == nullptr || !shape->lookup || !shape->by_columns) return out;
  const std::optional<core::RangeRef> found_table = shape->fixed_table ? shape->fixed_table : shift.bounds(*shape->table);
  if (!found_table) return out;
  const core::RangeRef& table = *found_table;
  // As `reaches` asks, for every row of the column at once: each cell lies in the table, outside its
  // first column, the formula outside the table, the table not read whole, the key outside it.
  if (col <= table.start.col || col > table.end.col || top < table.start.row || bottom > table.end.row || top > bottom) {
    return out;
  }
  if (table.contains(core::CellRef{formula.row, formula.col}) || table.cell_count() > CLIP_READ_CELLS) return out;
  if (shape->key.ref != nullptr) {
    const std::optional<core::RangeRef> key_cell = shift.bounds(*shape->key.ref);
    if (!key_cell || table.contains(key_cell->start)) return out;
    out.key = key_cell->start;
  }
  out.keys = core::RangeRef{table.start, core::CellRef{table.end.row, table.start.col}};
  const std::optional<Value> key = operand_value(shape->key, shift, sheet);
  if (!key) return out;
  const auto looked_up = functions::lookup::lookup_key(*key);
  if (!looked_up.ok()) {
    out.kind = ColumnReach::Kind::Never;
    return out;
  }
  const KeyLine& line = key_line(formula.sheet, table, true);
  std::optional<std::size_t> found;
  if (shape->approximate) {
    found = functions::lookup::sorted_search(*looked_up, functions::lookup::ValueList(line.values),
                                             functions::lookup::SortOrder::Ascending);
  } else {
    const Value& k = *looked_up;
    if (k.is_text() && functions::has_wildcards(k.as_text())) return out;
    const functions::ExactIndex::Found hit = line.index->find(k, false);
    if (!hit.served) return out;
    if (hit.position && *hit.position < line.values.size() &&
        functions::values_match(k, line.values[*hit.position], false)) {
      found = hit.position;
    }
  }
  if (!found) {
    out.kind = ColumnReach::Kind::Never;
    return out;
  }
  const std::uint64_t row = std::uint64_t(table.start.row) + *found;
  if (row < top || row > bottom) {
    out.kind = ColumnReach::Kind::Never;
    return out;
  }
  out.kind = ColumnReach::Kind::Row;
  out.row = static_cast<std::uint32_t>(row);
  return out;
}

bool LookupReach::aggregate_reaches(const Shape& shape, const core::CellRef& at, const TreeShift& shift,
                                    const core::RangeRef& values, const model::Sheet& sheet) {
  // Ranges of one shape, down one column each, so that clipping to the used range keeps them alike.
  if (values.cols() != 1) return true;
  const std::uint32_t offset = at.row - values.start.row;
  bool all = true;
  for (const auto& [range_ref, operand] : shape.criteria) {
    const std::optional<core::RangeRef> range = shift.bounds(*range_ref);
    if (!range || range->cols() != 1 || range->rows() != values.rows() || range->contains(at)) return true;
    const std::optional<Value> criterion_value = operand_value(operand, shift, sheet);
    if (!criterion_value) return true;
    // As the aggregate reads its criteria: one pair refuses a criterion that does not parse.
    functions::Criterion criterion;
    if (shape.criteria.size() == 1) {
      auto parsed = functions::try_parse_criterion(*criterion_value);
      if (!parsed.ok()) return true;
      criterion = std::move(*parsed);
    } else {
      criterion = functions::parse_criterion(*criterion_value);
    }
    keys_.aim(sheet);
    const Value cell = keys_.value_at(range->start.row + offset, range->start.col);
    if (all && !functions::criterion_matches_fast(criterion, cell)) all = false;
  }
  return all;
}

}  // namespace quorvel::calc
