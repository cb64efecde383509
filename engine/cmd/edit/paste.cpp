#include "engine/cmd/edit/paste.hpp"
#include "model/formula.hpp"
#include "model/pivot.hpp"
#include "model/table.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/coerce.hpp"
#include "core/processors.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "display/display_text.hpp"
#include "engine/cmd/data/validation.hpp"
#include "engine/reference_texts.hpp"
#include "engine/references.hpp"
#include "engine/restyle.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "functions/registry.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"
#include "model/validation_source.hpp"

namespace quorvel::engine {

namespace {

struct PasteSourceCell {
  std::optional<model::Cell> cell;
  model::SharedCellPicture picture;
  core::Value shown;  // the displayed source value
  // A value spilled by a formula outside the block: the block carries the value, not the formula.
  bool spilled_alone = false;
};

bool is_date_format(std::string_view code) {
  const numfmt::SharedNumberFormat format = display::lookup_number_format(code);
  for (const numfmt::FormatSection& section : format->sections) {
    if (section.kind == numfmt::SectionKind::DateTime) return true;
  }
  return false;
}

// The number a paste operation combines: Empty 0, a Bool 1 or 0, Text as parse_number_input reads it
// without trimming the text first (core::value_to_number trims; the paste rules read the text as it
// stands), an Array its first element; an Error is none.
std::optional<double> as_number(const core::Value& v, bool date1904) {
  switch (v.type()) {
    case core::ValueType::Empty:
      return 0.0;
    case core::ValueType::Number:
      return v.as_number();
    case core::ValueType::Bool:
      return v.as_bool() ? 1.0 : 0.0;
    case core::ValueType::Text: {
      if (auto parsed = core::parse_number_input(v.as_text(), date1904)) return parsed->value;
      return std::nullopt;
    }
    case core::ValueType::Error:
      return std::nullopt;
    case core::ValueType::Array: {
      const core::Array& a = v.as_array();
      if (a.data.empty()) return 0.0;
      return as_number(a.data.front(), date1904);
    }
  }
  return std::nullopt;
}

const char* operator_char(std::string_view op) {
  if (op == "add") return "+";
  if (op == "subtract") return "-";
  if (op == "multiply") return "*";
  if (op == "divide") return "/";
  return nullptr;
}

formula::ExprPtr qualify_with_source_sheet(const formula::ExprPtr& node, const std::string& sheet_name) {
  const auto* r = node->as<formula::Expr::Ref>();
  if (r == nullptr || !r->ref.sheet.is_current()) return node;
  formula::FormulaRef ref = r->ref;
  ref.sheet = formula::RefSheet::one(sheet_name);
  return formula::make_ref(std::move(ref));
}

}  // namespace

std::optional<PasteWhat> paste_what_from_text(std::string_view text) {
  static constexpr std::pair<std::string_view, PasteWhat> names[] = {
      {"all", PasteWhat::all},
      {"formulas", PasteWhat::formulas},
      {"values", PasteWhat::values},
      {"formats", PasteWhat::formats},
      {"comments", PasteWhat::comments},
      {"notes", PasteWhat::comments},
      {"validation", PasteWhat::validation},
      {"allExceptBorders", PasteWhat::allExceptBorders},
      {"columnWidths", PasteWhat::columnWidths},
      {"formulasAndNumberFormats", PasteWhat::formulasAndNumberFormats},
      {"valuesAndNumberFormats", PasteWhat::valuesAndNumberFormats},
      {"textOnly", PasteWhat::textOnly},
      {"numbersOnly", PasteWhat::numbersOnly},
      {"datesOnly", PasteWhat::datesOnly},
      {"formulasOnly", PasteWhat::formulasOnly},
  };
  for (const auto& [name, what] : names) {
    if (name == text) return what;
  }
  return std::nullopt;
}

namespace {

// The names LET and LAMBDA bind anywhere in the tree: they are the formula's own, not the book's.
std::vector<std::string> paste_bound_names(const formula::Expr& tree) {
  std::vector<std::string> bound;
  formula::visit_expr(tree, [&](const formula::Expr& e) {
    const auto* call = e.as<formula::Expr::Call>();
    if (call == nullptr || call->args.empty()) return;
    const std::string fn = functions::normalize_function_name(call->name);
    const bool let = fn == "LET";
    if (!let && fn != "LAMBDA") return;
    for (std::size_t i = 0; i + 1 < call->args.size(); i += let ? 2 : 1) {
      const auto* name = call->args[i]->as<formula::Expr::Name>();
      if (name == nullptr) continue;
      std::string_view param = name->name;
      while (!param.empty() && param.front() == '[') param.remove_prefix(1);
      while (!param.empty() && param.back() == ']') param.remove_suffix(1);
      bound.emplace_back(param);
    }
  });
  return bound;
}

bool paste_names_sheet_of(const model::Workbook& source, const formula::RefSheet& sheet) {
  switch (sheet.kind) {
    case formula::RefSheet::Kind::Current: return false;
    case formula::RefSheet::Kind::One: return model::sheet_index(source.sheets, sheet.first).has_value();
    case formula::RefSheet::Kind::Span:
      return model::sheet_index(source.sheets, sheet.first).has_value() ||
             model::sheet_index(source.sheets, sheet.last).has_value();
  }
  return false;
}

}  // namespace

model::SharedExpr cut_source_book_names(const model::SharedExpr& tree, const model::Workbook& source, std::size_t sheet) {
  if (!tree) return tree;
  const std::vector<std::string> bound = paste_bound_names(*tree);
  const auto is_bound = [&](std::string_view name) {
    return std::any_of(bound.begin(), bound.end(), [&](const std::string& b) { return core::equals_ascii_nocase(b, name); });
  };
  const auto book_name = [&](std::string_view name) {
    if (is_bound(name)) return false;
    // "Sheet!Name": a name of one of the book's sheets.
    if (const std::size_t bang = name.find('!'); bang != std::string_view::npos) {
      std::string_view on = name.substr(0, bang);
      if (on.size() >= 2 && on.front() == '\'' && on.back() == '\'') on = on.substr(1, on.size() - 2);
      return model::sheet_index(source.sheets, on).has_value();
    }
    return model::find_defined_name(source.names, name, sheet) != nullptr || model::find_table(source, name).has_value();
  };
  return formula::rewrite_expr(tree, [&](const formula::ExprPtr& node) -> formula::ExprPtr {
    if (const auto* r = node->as<formula::Expr::Ref>()) {
      return paste_names_sheet_of(source, r->ref.sheet) ? formula::make_error(core::ErrorKind::Ref) : node;
    }
    if (const auto* t = node->as<formula::Expr::StructRef>()) {
      // A table of the book by its name, or the table the formula stands in.
      const std::string& table = t->ref().table;
      return table.empty() || model::find_table(source, table) ? formula::make_error(core::ErrorKind::Ref) : node;
    }
    if (const auto* n = node->as<formula::Expr::Name>()) {
      return book_name(n->name) ? formula::make_error(core::ErrorKind::Ref) : node;
    }
    if (const auto* c = node->as<formula::Expr::Call>()) {
      // A LAMBDA the book defines by a name, called.
      if (functions::find_function(c->name) == nullptr && !is_bound(c->name) &&
          model::find_defined_name(source.names, c->name, sheet) != nullptr) {
        return formula::make_error(core::ErrorKind::Ref);
      }
    }
    return node;
  });
}

std::optional<model::Formula> shift_formula_for_paste(const PasteRequest& request, const model::Formula& formula,
                                                      core::CellRef source, core::CellRef target) {
  formula::ExprPtr tree = model::formula_expr(formula);
  if (!tree) return std::nullopt;
  if (request.leaves_book) tree = cut_source_book_names(tree, *request.source_workbook, request.source_sheet);
  std::optional<core::RangeRef> array;
  if (request.move_cells) {
    if (request.target_sheet != request.source_sheet) {
      const std::string name = request.source_sheet_name;
      tree = formula::rewrite_expr(tree,
                                   [&name](const formula::ExprPtr& n) { return qualify_with_source_sheet(n, name); });
    }
    if (formula.array) {
      const std::int64_t dr = std::int64_t(target.row) - source.row;
      const std::int64_t dc = std::int64_t(target.col) - source.col;
      const std::int64_t r0 = formula.array->start.row + dr, r1 = formula.array->end.row + dr;
      const std::int64_t c0 = formula.array->start.col + dc, c1 = formula.array->end.col + dc;
      if (r0 >= 0 && c0 >= 0 && r1 <= core::MAX_ROW && c1 <= core::MAX_COL) {
        array = core::RangeRef{{std::uint32_t(r0), std::uint32_t(c0)}, {std::uint32_t(r1), std::uint32_t(c1)}};
      }
    }
  } else {
    tree =
        formula::shift_references(tree, std::int64_t(target.row) - source.row, std::int64_t(target.col) - source.col);
  }
  model::Formula out = model::formula_from_expr(std::move(tree));
  out.array = array;
  return out;
}

EngineError paste_off_sheet_error() {
  return EngineError::message(
      "The paste area doesn't fit on the sheet: it would run past the last row (1048576) or the last column "
      "(XFD). Nothing was pasted; choose a cell further up or to the left.");
}

bool area_fits_on_sheet(core::CellRef anchor, std::uint64_t rows, std::uint64_t cols) {
  return std::uint64_t(anchor.row) + std::max<std::uint64_t>(rows, 1) - 1 <= core::MAX_ROW &&
         std::uint64_t(anchor.col) + std::max<std::uint64_t>(cols, 1) - 1 <= core::MAX_COL;
}

namespace {

// ---- The phases of a paste ----

// The positions of the source block that hold something, each once, in row-major order: a sorted
// list searched by halves (a paste of a few hundred thousand cells made as many tree nodes, and the
// tree's building and searching were most of the paste).
struct PasteBlock {
  std::vector<std::pair<core::CellRef, PasteSourceCell>> cells;
  // The entry at `at` among the first `count` of `cells` (in order); null when there is none.
  template <class Cells>
  static auto* find_among(Cells& cells, std::size_t count, core::CellRef at) {
    const auto end = cells.begin() + std::ptrdiff_t(count);
    const auto it = std::lower_bound(cells.begin(), end, at, [](const auto& e, core::CellRef key) { return e.first < key; });
    return it != end && it->first == at ? &it->second : nullptr;
  }
  const PasteSourceCell* find(core::CellRef at) const { return find_among(cells, cells.size(), at); }
};

// The source block and the records of its sheet, read before anything is written (the target may
// overlap the source). Only the positions that hold something are kept: stored cells, pictures and
// spilled values.
struct PasteSource {
  PasteBlock block;
  std::vector<model::Validation> validations;
  std::map<core::CellRef, model::Comment> comments;
  model::LineInfoMap cols;
  std::vector<core::RangeRef> merges;
};

// The parts of the block that show values spilled by a formula outside it (a dynamic array's; the
// cells of an array formula entered over a range stay as they are).
std::vector<core::RangeRef> spilled_from_outside(const model::Sheet& src, const core::RangeRef& sr) {
  std::vector<core::RangeRef> parts;
  if (src.spill_areas.empty()) return parts;
  for (const auto& [anchor, area] : src.spill_areas) {
    if (sr.contains(anchor)) continue;
    const std::optional<core::RangeRef> overlap = area.intersection(sr);
    if (!overlap) continue;
    const model::Cell* at = model::get_cell(src.cells, anchor.row, anchor.col);
    if (at != nullptr && at->formula && at->formula->array) continue;
    parts.push_back(*overlap);
  }
  return parts;
}

PasteSource read_paste_source(const model::Sheet& src, const core::RangeRef& sr) {
  PasteSource source;
  auto& cells = source.block.cells;
  // The stored cells come by row, then column; the pictures and spilled values that lie where no
  // cell is stored are added after them, and the list is put in order once.
  for (const model::CellEntry& e : model::cells_in_range(src.cells, sr)) {
    cells.emplace_back(core::CellRef{e.row, e.col}, PasteSourceCell{});
    cells.back().second.cell = e.cell;
  }
  const auto by_position = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(cells.begin(), cells.end(), by_position)) std::sort(cells.begin(), cells.end(), by_position);
  const std::size_t stored = cells.size();
  const auto stored_at = [&](core::CellRef at) { return PasteBlock::find_among(cells, stored, at); };
  for (auto it = src.cell_pictures.lower_bound(sr.start); it != src.cell_pictures.end(); ++it) {
    if (it->first.row > sr.end.row) break;
    if (!sr.contains(it->first)) continue;
    if (PasteSourceCell* s = stored_at(it->first)) {
      s->picture = it->second;
    } else {
      cells.emplace_back(it->first, PasteSourceCell{});
      cells.back().second.picture = it->second;
    }
  }
  src.spill_values.for_each_in(sr, [&](core::CellRef at, const core::Value&) {
    if (!stored_at(at)) cells.emplace_back(at, PasteSourceCell{});
  });
  if (cells.size() > stored) {
    // A picture and a spilled value at one position where no cell is stored: one entry, with the
    // picture.
    std::stable_sort(cells.begin(), cells.end(), by_position);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (kept > 0 && cells[kept - 1].first == cells[i].first) {
        if (!cells[kept - 1].second.picture) cells[kept - 1].second.picture = std::move(cells[i].second.picture);
        continue;
      }
      if (kept != i) cells[kept] = std::move(cells[i]);
      ++kept;
    }
    cells.resize(kept);
  }
  const std::vector<core::RangeRef> spilled_parts = spilled_from_outside(src, sr);
  for (auto& [at, s] : cells) {
    if (s.cell && (!s.cell->value.is_empty() || s.cell->formula)) {
      s.shown = s.cell->value;
    } else if (const core::Value* spilled = src.spill_values.lookup(at)) {
      s.shown = *spilled;
      const core::CellRef here = at;
      s.spilled_alone = std::any_of(spilled_parts.begin(), spilled_parts.end(),
                                    [&](const core::RangeRef& part) { return part.contains(here); });
    }
  }
  source.validations = src.validations.to_vector();
  source.comments = src.comments.to_map();
  source.cols = src.cols.get();
  source.merges = src.merges;
  return source;
}

// The shift a move applies to the references into its block: within the sheet, or to the target sheet.
SheetShift block_move_shift(const PasteRequest& request, const model::Workbook& wb) {
  const core::RangeRef& sr = request.source_range;
  if (request.target_sheet == request.source_sheet) {
    return SheetShift{formula::GridEdit::MoveBlock{sr.start.row, sr.start.col, sr.end.row, sr.end.col,
                                                   request.anchor.row, request.anchor.col}};
  }
  return SheetShift{formula::GridEdit::MoveBlockToSheet{
      request.target_sheet < wb.sheets.size() ? wb.sheets[request.target_sheet]->name : std::string(),
      sr.start.row, sr.start.col, sr.end.row, sr.end.col, request.anchor.row, request.anchor.col}};
}

// What a move takes along from the cells it leaves, landed after the cells are written.
struct MovedRecords {
  std::vector<std::pair<core::CellRef, model::Hyperlink>> links;
  std::vector<model::CondFormat> formats;             // to another sheet
  std::vector<core::CellRef> validation_cells;        // the cells given a moved validation, already followed
};

// A move takes the block's own records along and leaves none on the cells it left: the paste writes
// the notes and validations at the new cells; the links and the conditional formats that lie within
// the block are carried after it.
MovedRecords lift_moved_block(const PasteRequest& request, EditTransaction& tx, const SheetShift& block_move) {
  MovedRecords moved;
  const core::RangeRef& sr = request.source_range;
  model::Sheet* from = model::sheet_mut(tx.workbook, request.source_sheet);
  for (const model::PlacedCell& p : model::clear_range(*from, sr)) {
    tx.mark_changed(request.source_sheet, p.row, p.col);
  }
  data::remove_validation_ranges(from->validations, {sr});
  std::vector<core::CellRef> left;
  for (const auto& [at, note] : from->comments)
    if (sr.contains(at)) left.push_back(at);
  for (const core::CellRef& at : left) from->comments.erase(at);
  for (const auto& [at, link] : from->hyperlinks)
    if (sr.contains(at)) moved.links.emplace_back(at, link);
  for (const auto& [at, link] : moved.links) from->hyperlinks.erase(at);
  if (request.target_sheet != request.source_sheet) {
    // A rule whose ranges all lie in the block goes to the other sheet, its formulas first pointed
    // where the cells go (as they would be from the sheet it leaves).
    std::vector<model::CondFormat> kept;
    for (model::CondFormat& f : from->cond_formats.to_vector()) {
      const bool inside = !f.ranges.empty() && std::all_of(f.ranges.begin(), f.ranges.end(), [&](const core::RangeRef& r) {
        return sr.contains(r.start) && sr.contains(r.end);
      });
      if (!inside) {
        kept.push_back(std::move(f));
        continue;
      }
      for (core::RangeRef& r : f.ranges) r = shift_range(r, block_move).value_or(r);
      for_each_rule_formula(f, [&](std::string& text) {
        text = shift_formula_text(text, from->name, from->name, block_move);
      });
      moved.formats.push_back(std::move(f));
    }
    from->cond_formats = std::move(kept);
  }
  return moved;
}

// What the cell phase shares across the cells of one paste.
struct CellPaste {
  const PasteRequest& request;
  EditTransaction& tx;
  const model::Workbook& src_wb;
  const PasteSource& source;
  const SheetShift& block_move;
  MovedRecords& moved;
  model::Sheet* target = nullptr;
  bool date1904 = false;
  bool arithmetic = false;  // the operation combines the pasted values with the target's
  std::map<std::uint32_t, std::uint32_t> style_cache{};
  const PasteSourceCell nothing{};  // what an empty source position reads as

  // The source style as the target workbook holds it.
  std::uint32_t map_style(std::uint32_t id) {
    if (request.same_book) return id;
    if (auto it = style_cache.find(id); it != style_cache.end()) return it->second;
    const std::uint32_t mapped = model::intern_style(tx.workbook.styles.mut(), model::style_by_id(src_wb.styles, id));
    style_cache.emplace(id, mapped);
    return mapped;
  }
};

// What one target cell gets: its content and picture, and whether the cell and the note are written.
struct CellOutcome {
  model::Cell next;
  model::SharedCellPicture pic;
  bool write_cell = true;
  bool copy_note = false;
};

std::optional<model::Formula> shifted_source_formula(const PasteRequest& request, const PasteSourceCell& s,
                                                     core::CellRef s_at, core::CellRef t_at) {
  if (!(s.cell && s.cell->formula)) return std::nullopt;
  return shift_formula_for_paste(request, *s.cell->formula, s_at, t_at);
}

void take_formula_or_value(const PasteRequest& request, const PasteSourceCell& s, core::CellRef s_at,
                           core::CellRef t_at, model::Cell& next) {
  if (s.spilled_alone) {
    next.value = s.shown;
    next.formula = nullptr;
    return;
  }
  if (auto f = shifted_source_formula(request, s, s_at, t_at)) {
    next.value = core::Value::empty();
    next.formula = model::share_formula(std::move(*f));
  } else {
    next.value = s.cell ? s.cell->value : core::Value::empty();
    next.formula = nullptr;
  }
}

// Paste Link: a formula naming the source cell.
void paste_link_cell(const CellPaste& p, core::CellRef s_at, CellOutcome& out) {
  const PasteRequest& request = p.request;
  const PasteWhat what = request.what;
  out.copy_note = what == PasteWhat::all || what == PasteWhat::comments;
  out.write_cell = what != PasteWhat::comments && what != PasteWhat::columnWidths;
  out.pic = nullptr;
  out.next.value = core::Value::empty();
  std::string prefix;
  if (!(request.same_book && request.source_sheet == request.target_sheet)) {
    prefix = formula::quote_sheet_name(request.source_sheet_name) + "!";
  }
  model::Formula link_formula = model::formula_from_text("=" + prefix + core::cell_ref_to_a1(s_at));
  // A link into another workbook would read that book's sheet of the same name: no link is made there.
  if (request.leaves_book && link_formula.tree) {
    link_formula = model::formula_from_expr(cut_source_book_names(link_formula.tree, p.src_wb, request.source_sheet));
  }
  out.next.formula = model::share_formula(std::move(link_formula));
}

// The part of the source cell the paste mode takes.
void paste_cell_content(CellPaste& p, const PasteSourceCell& s, core::CellRef s_at, core::CellRef t_at,
                        const model::Cell& before, CellOutcome& out) {
  const PasteRequest& request = p.request;
  model::Workbook& wb = p.tx.workbook;
  model::Cell& next = out.next;
  const bool s_formula = s.cell && s.cell->formula;
  const std::uint32_t src_style = s.cell ? s.cell->style : 0;
  const std::string src_fmt = model::style_by_id(p.src_wb.styles, src_style).num_fmt_code();
  const PasteWhat what = request.what;
  switch (what) {
    case PasteWhat::all:
      take_formula_or_value(request, s, s_at, t_at, next);
      next.style = p.map_style(src_style);
      out.pic = s.picture;
      out.copy_note = true;
      break;
    case PasteWhat::formulas:
      take_formula_or_value(request, s, s_at, t_at, next);
      out.pic = s.picture;
      break;
    case PasteWhat::values:
      next.value = s.shown;
      next.formula = nullptr;
      out.pic = s.picture;
      break;
    case PasteWhat::formats:
      next.style = p.map_style(src_style);
      break;
    case PasteWhat::comments:
      out.copy_note = true;
      out.write_cell = false;
      break;
    case PasteWhat::validation:
      break;
    case PasteWhat::allExceptBorders:
      take_formula_or_value(request, s, s_at, t_at, next);
      next.style = restyle_borders(wb.styles.mut(), p.map_style(src_style),
                                   model::style_by_id(wb.styles, before.style).borders);
      out.pic = s.picture;
      break;
    case PasteWhat::columnWidths:
      out.write_cell = false;
      if (auto it = p.source.cols.find(s_at.col); it != p.source.cols.end()) {
        p.target->cols.insert_or_assign(t_at.col, it->second);
      }
      break;
    case PasteWhat::formulasAndNumberFormats:
      take_formula_or_value(request, s, s_at, t_at, next);
      next.style = restyle_number_format_string(wb.styles.mut(), before.style, src_fmt);
      out.pic = s.picture;
      break;
    case PasteWhat::valuesAndNumberFormats:
      next.value = s.shown;
      next.formula = nullptr;
      next.style = restyle_number_format_string(wb.styles.mut(), before.style, src_fmt);
      out.pic = s.picture;
      break;
    case PasteWhat::textOnly:
      next.value = s.cell && !s_formula && s.cell->value.is_text() ? s.cell->value : core::Value::empty();
      next.formula = nullptr;
      out.pic = nullptr;
      break;
    case PasteWhat::numbersOnly:
    case PasteWhat::datesOnly: {
      const bool number = s.cell && !s_formula && s.cell->value.is_number();
      const bool date = number && is_date_format(src_fmt);
      const bool take = what == PasteWhat::numbersOnly ? number && !date : date;
      next.value = take ? s.cell->value : core::Value::empty();
      next.formula = nullptr;
      out.pic = nullptr;
      break;
    }
    case PasteWhat::formulasOnly:
      next.value = core::Value::empty();
      if (auto f = shifted_source_formula(request, s, s_at, t_at)) {
        next.formula = model::share_formula(std::move(*f));
      } else {
        next.formula = nullptr;
      }
      out.pic = nullptr;
      break;
  }
}

// The paste operation (add, subtract, multiply, divide) on a pasted value and the target's: a picture on
// either side gives #VALUE!, a target formula is wrapped in the operation.
void combine_with_target(const CellPaste& p, const PasteSourceCell& s, const model::Cell& before, bool before_pic,
                         CellOutcome& out) {
  model::Cell& next = out.next;
  const core::Value& t = before.value;
  const core::Value pasted = next.value;
  const char* op = operator_char(p.request.operation);
  if (s.picture || before_pic) {
    next.value = core::Value::error(core::ErrorKind::Value);
    out.pic = nullptr;
    return;
  }
  const auto tn = as_number(t, p.date1904);
  const auto pn = as_number(pasted, p.date1904);
  const bool t_ok = t.is_empty() || t.is_number() || t.is_text();
  const bool p_ok = pasted.is_empty() || pasted.is_number();
  if (t_ok && p_ok && tn && pn) {
    if (op != nullptr) {
      double x = 0;
      bool div0 = false;
      switch (*op) {
        case '+':
          x = *tn + *pn;
          break;
        case '-':
          x = *tn - *pn;
          break;
        case '*':
          x = *tn * *pn;
          break;
        default:
          if (*pn == 0)
            div0 = true;
          else
            x = *tn / *pn;
      }
      if (div0)
        next.value = core::Value::error(core::ErrorKind::Div0);
      else if (!std::isfinite(x))
        next.value = core::Value::error(core::ErrorKind::Num);
      else
        next.value = core::Value::number(x == 0 ? 0.0 : x);
    }
  } else if ((t.is_text() || t.is_error()) && p_ok) {
    next.value = t;
  } else {
    next.value = pasted;
  }
  if (before.formula && p_ok && op != nullptr) {
    const std::string operand = core::number_to_text(pasted.is_number() ? pasted.as_number() : 0.0);
    next.formula = model::share_formula(model::formula_from_text("=(" + before.formula->text + ")" + op + operand));
    next.value = core::Value::empty();
  }
}

// A rule's formula text pasted into another workbook, with what it names of the source book cut.
std::string leave_book_text(const CellPaste& p, const std::string& text) {
  if (!p.request.leaves_book) return text;
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
  auto parsed = formula::parse_formula(rest);
  if (!parsed.ok()) return text;
  const formula::ExprPtr cut = cut_source_book_names(*parsed, p.src_wb, p.request.source_sheet);
  if (cut == *parsed) return text;
  const std::string printed = formula::print_formula_a1(*cut);
  return !text.empty() && text.front() == '=' ? "=" + printed : printed;
}

// The first source validation covering the source cell, given to the target cell alone; a move keeps
// its formula pointing where the cell it leaves pointed.
void paste_cell_validation(CellPaste& p, core::CellRef s_at, core::CellRef t_at) {
  const PasteRequest& request = p.request;
  model::Workbook& wb = p.tx.workbook;
  data::remove_validation_ranges(p.target->validations, {core::RangeRef::single(t_at)});
  for (const model::Validation& v : p.source.validations) {
    bool covers = false;
    for (const core::RangeRef& vr : v.ranges) covers = covers || vr.contains(s_at);
    if (!covers) continue;
    model::Validation copy = v;
    const core::CellRef origin = v.ranges.empty() ? s_at : v.ranges.front().start;
    if (request.move_cells) {
      // The formula as the cell it leaves read it, then moved as a formula there would be:
      // references into the block follow it, the others stay on their cells.
      const auto moved = [&](const std::string& text) {
        return shift_reference_text(data::shift_validation_formula(text, origin.row, origin.col, s_at.row, s_at.col),
                                    wb.sheets[request.source_sheet]->name, wb.sheets[request.source_sheet]->name,
                                    p.block_move);
      };
      // A list of items and a typed bound hold no references.
      if (!model::validation_text_is_literal(v, copy.f1, true)) copy.f1 = moved(copy.f1);
      if (copy.f2 && !model::validation_text_is_literal(v, *copy.f2, false)) copy.f2 = moved(*copy.f2);
      p.moved.validation_cells.push_back(t_at);
    } else {
      if (!model::validation_text_is_literal(v, copy.f1, true)) {
        copy.f1 = data::shift_validation_formula(leave_book_text(p, copy.f1), origin.row, origin.col, t_at.row, t_at.col);
      }
      if (copy.f2 && !model::validation_text_is_literal(v, *copy.f2, false)) {
        copy.f2 = data::shift_validation_formula(leave_book_text(p, *copy.f2), origin.row, origin.col, t_at.row, t_at.col);
      }
    }
    copy.ranges = {core::RangeRef::single(t_at)};
    p.target->validations.push_back(std::move(copy));
    break;
  }
}

// One source cell pasted at one target cell.
void paste_cell(CellPaste& p, core::CellRef s_at, core::CellRef t_at) {
  const PasteRequest& request = p.request;
  const PasteSourceCell* found = p.source.block.find(s_at);
  const PasteSourceCell& s = found != nullptr ? *found : p.nothing;
  const bool s_formula = s.cell && s.cell->formula;
  if (request.skip_blanks && s.shown.is_empty() && !s_formula && !s.picture) return;

  model::Sheet* target = p.target;
  const model::Cell* existing = model::get_cell(target->cells, t_at.row, t_at.col);
  const model::Cell before = existing != nullptr ? *existing : model::Cell{};
  const model::SharedCellPicture* before_pic_p = target->cell_pictures.lookup(t_at);
  const model::SharedCellPicture before_pic = before_pic_p != nullptr ? *before_pic_p : nullptr;
  CellOutcome out{before, before_pic};

  const PasteWhat what = request.what;
  if (request.link) {
    paste_link_cell(p, s_at, out);
  } else {
    paste_cell_content(p, s, s_at, t_at, before, out);
    if (p.arithmetic && !out.next.formula) combine_with_target(p, s, before, before_pic != nullptr, out);
  }
  if ((what == PasteWhat::all || what == PasteWhat::validation || what == PasteWhat::allExceptBorders) &&
      !request.link) {
    paste_cell_validation(p, s_at, t_at);
  }
  if (out.copy_note) {
    if (auto it = p.source.comments.find(s_at); it != p.source.comments.end()) {
      target->comments.insert_or_assign(t_at, it->second);
    }
  }
  if (out.write_cell) {
    model::set_cell(*target, t_at.row, t_at.col, std::move(out.next));
    if (out.pic) model::put_cell_picture(*target, t_at.row, t_at.col, out.pic);
  }
  p.tx.mark_changed(request.target_sheet, t_at.row, t_at.col);
}

// Every tile of the block, cell by cell; cells past the sheet's edge and on rows a filter hides are
// left out.
void paste_cells(CellPaste& p) {
  const PasteRequest& request = p.request;
  const core::RangeRef& sr = request.source_range;
  const std::uint32_t rows = static_cast<std::uint32_t>(sr.rows());
  const std::uint32_t cols = static_cast<std::uint32_t>(sr.cols());
  for (std::uint32_t ti = 0; ti < request.row_tiles; ++ti) {
    for (std::uint32_t tj = 0; tj < request.col_tiles; ++tj) {
      for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
          const std::uint64_t trow =
              std::uint64_t(request.anchor.row) + std::uint64_t(ti) * request.block_rows + (request.transpose ? c : r);
          const std::uint64_t tcol =
              std::uint64_t(request.anchor.col) + std::uint64_t(tj) * request.block_cols + (request.transpose ? r : c);
          if (trow > core::MAX_ROW || tcol > core::MAX_COL) continue;
          if (model::row_in_runs(request.filtered_rows, std::uint32_t(trow))) continue;
          paste_cell(p, core::CellRef{sr.start.row + r, sr.start.col + c},
                     core::CellRef{std::uint32_t(trow), std::uint32_t(tcol)});
        }
      }
    }
  }
}

// The merges lying within the block, at the anchor; the target's merges they overlap give way.
void paste_merges(const PasteRequest& request, const std::vector<core::RangeRef>& merges, model::Sheet* target) {
  const core::RangeRef& sr = request.source_range;
  const std::int64_t dr = std::int64_t(request.anchor.row) - sr.start.row;
  const std::int64_t dc = std::int64_t(request.anchor.col) - sr.start.col;
  for (const core::RangeRef& m : merges) {
    if (!(sr.contains(m.start) && sr.contains(m.end))) continue;
    const std::int64_t r1 = m.end.row + dr, c1 = m.end.col + dc;
    if (r1 > core::MAX_ROW || c1 > core::MAX_COL) continue;
    const core::RangeRef moved{{std::uint32_t(m.start.row + dr), std::uint32_t(m.start.col + dc)},
                               {std::uint32_t(r1), std::uint32_t(c1)}};
    std::vector<core::RangeRef> kept;
    for (const core::RangeRef& t : target->merges) {
      if (!t.overlaps(moved)) kept.push_back(t);
    }
    kept.push_back(moved);
    target->merges = std::move(kept);
  }
}

// After a move: the block's links land on the cells their cells went to and its rule ranges follow on
// the same sheet. The validations the paste moved have followed already: they are taken off the sheet
// and given back, to be put back once every other reference has followed the move.
std::vector<model::Validation> land_moved_block(const PasteRequest& request, model::Sheet* target,
                                                const SheetShift& block_move, MovedRecords& moved) {
  const core::RangeRef& sr = request.source_range;
  for (const auto& [at, link] : moved.links) {
    const std::uint64_t r = at.row - sr.start.row, c = at.col - sr.start.col;
    const std::uint64_t row = std::uint64_t(request.anchor.row) + (request.transpose ? c : r);
    const std::uint64_t col = std::uint64_t(request.anchor.col) + (request.transpose ? r : c);
    if (row <= core::MAX_ROW && col <= core::MAX_COL) {
      target->hyperlinks.insert_or_assign(core::CellRef{std::uint32_t(row), std::uint32_t(col)}, link);
    }
  }
  for (model::CondFormat& f : moved.formats) target->cond_formats.push_back(std::move(f));
  if (request.target_sheet == request.source_sheet) {
    target->cond_formats.for_each_mut([&](model::CondFormat& f) {
      for (core::RangeRef& r : f.ranges) r = shift_range(r, block_move).value_or(r);
    });
  }
  std::vector<model::Validation> followed;
  std::vector<core::CellRef>& moved_validation_cells = moved.validation_cells;
  if (!moved_validation_cells.empty()) {
    std::sort(moved_validation_cells.begin(), moved_validation_cells.end());
    std::vector<model::Validation> rest;
    for (model::Validation& v : target->validations.to_vector()) {
      const bool fresh = v.ranges.size() == 1 && v.ranges[0].start == v.ranges[0].end &&
                         std::binary_search(moved_validation_cells.begin(), moved_validation_cells.end(),
                                            v.ranges[0].start);
      (fresh ? followed : rest).push_back(std::move(v));
    }
    target->validations = std::move(rest);
  }
  return followed;
}

// A table or PivotTable report that lies whole in a moved block goes with its cells (a table to another
// sheet too): its name, columns, filter and total row stay, so formulas naming it read the new place.
// A report cut in part stays, and the commit's check refuses the change of its cells.
void carry_whole_structures(const PasteRequest& request, model::Workbook& wb) {
  if (request.transpose || request.row_tiles != 1 || request.col_tiles != 1) return;
  const core::RangeRef& sr = request.source_range;
  const auto inside = [&](const core::RangeRef& r) { return sr.contains(r.start) && sr.contains(r.end); };
  const std::int64_t dr = std::int64_t(request.anchor.row) - sr.start.row;
  const std::int64_t dc = std::int64_t(request.anchor.col) - sr.start.col;
  const auto moved_cell = [&](core::CellRef c) {
    return core::CellRef{static_cast<std::uint32_t>(std::clamp<std::int64_t>(c.row + dr, 0, core::MAX_ROW)),
                         static_cast<std::uint32_t>(std::clamp<std::int64_t>(c.col + dc, 0, core::MAX_COL))};
  };
  const auto moved_range = [&](const core::RangeRef& r) { return core::RangeRef{moved_cell(r.start), moved_cell(r.end)}; };
  const model::Sheet& source = *wb.sheets[request.source_sheet];
  const bool any_table = std::any_of(source.tables.begin(), source.tables.end(),
                                     [&](const model::Table& t) { return inside(t.range); });
  const bool same_sheet = request.source_sheet == request.target_sheet;
  // A report stays on its sheet (its charts and slicers name it there): to another sheet it is not
  // carried, and the check refuses the change of its cells.
  const bool any_report = same_sheet && std::any_of(source.pivots.begin(), source.pivots.end(), [&](const model::PivotTable& p) {
    return p.last_range && inside(*p.last_range);
  });
  if (!any_table && !any_report) return;
  std::vector<model::Table> tables;
  model::Sheet& from = *model::sheet_mut(wb, request.source_sheet);
  for (std::size_t k = from.tables.size(); k-- > 0;) {
    const core::RangeRef place = std::as_const(from.tables)[k].range;
    if (!inside(place)) continue;
    if (same_sheet) {
      from.tables.mut(k).range = moved_range(place);
    } else {
      tables.push_back(std::as_const(from.tables)[k]);
      tables.back().range = moved_range(place);
      from.tables.erase(from.tables.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  // A moved table's filter, which the sheet holds as its filter over the table's rows, goes along.
  std::optional<model::AutoFilter> filter;
  if (from.autofilter && inside(from.autofilter->range) && any_table) {
    const core::RangeRef f = from.autofilter->range;
    const bool in_moved_table = std::any_of(tables.begin(), tables.end(), [&](const model::Table& t) {
      return t.range.contains(moved_cell(f.start)) && t.range.contains(moved_cell(f.end));
    }) || (same_sheet && std::any_of(from.tables.begin(), from.tables.end(), [&](const model::Table& t) {
      return t.range.contains(moved_cell(f.start)) && t.range.contains(moved_cell(f.end));
    }));
    if (in_moved_table) {
      filter = *from.autofilter;
      filter->range = moved_range(f);
      from.autofilter.reset();
    }
  }
  if (same_sheet && filter) from.autofilter = std::move(filter);
  for (model::PivotTable& p : from.pivots) {
    if (!any_report || !p.last_range || !inside(*p.last_range)) continue;
    p.anchor = moved_cell(p.anchor);
    p.last_range = moved_range(*p.last_range);
  }
  if (same_sheet) return;
  model::Sheet& to = *model::sheet_mut(wb, request.target_sheet);
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) to.tables.push_back(std::move(*it));
  if (filter && !to.autofilter) to.autofilter = std::move(filter);
}

// ---- The block pasted row by row ----

// More target cells than this and the rows are written on all usable processors.
constexpr std::uint64_t PASTE_THREAD_CELLS = 65'536;

// The target area of all the repeats, cut at the sheet's edge.
core::RangeRef pasted_area(const PasteRequest& request) {
  const std::uint64_t last_row = std::min<std::uint64_t>(
      std::uint64_t(request.anchor.row) + std::uint64_t(request.row_tiles) * request.block_rows - 1, core::MAX_ROW);
  const std::uint64_t last_col = std::min<std::uint64_t>(
      std::uint64_t(request.anchor.col) + std::uint64_t(request.col_tiles) * request.block_cols - 1, core::MAX_COL);
  return core::RangeRef::spanning(request.anchor, {std::uint32_t(last_row), std::uint32_t(last_col)});
}

bool validations_meet(const model::RunList<model::Validation>& validations, const core::RangeRef& area) {
  for (const model::Validation& v : validations) {
    for (const core::RangeRef& r : v.ranges) {
      if (r.overlaps(area)) return true;
    }
  }
  return false;
}

// Whether a formula of the block names a sheet, table or name of the source workbook; the trees a
// fill group shares are looked at once.
bool block_names_source_book(const PasteRequest& request, const model::Sheet& src) {
  std::unordered_map<const formula::Expr*, bool> seen;
  for (const model::CellEntry& e : model::cells_in_range(src.cells, request.source_range)) {
    if (!e.cell.formula) continue;
    const model::Formula& f = *e.cell.formula;
    if (!f.tree) {
      const model::SharedExpr parsed = model::formula_expr(f);
      if (parsed && cut_source_book_names(parsed, *request.source_workbook, request.source_sheet) != parsed) return true;
      continue;
    }
    auto [it, fresh] = seen.try_emplace(f.tree.get(), false);
    if (fresh) it->second = cut_source_book_names(f.tree, *request.source_workbook, request.source_sheet) != f.tree;
    if (it->second) return true;
  }
  return false;
}

// Whether each target cell takes its source cell whole (everything, not transposed, without an
// operation, blank skipping or links, not a move, on no row a filter hides) and no validation lies on the block or on the
// target area, so that no cell gets one of its own: then the block is written a target row at a
// time, each from the source row it receives, and the cells' formulas are moved by the paste's
// offset as the members of a fill group are, sharing their source's tree.
bool pastes_by_rows(const PasteRequest& request, const model::Sheet& src, const model::Sheet& target) {
  if (request.what != PasteWhat::all || request.link || request.move_cells || request.transpose ||
      request.skip_blanks || request.operation != "none" || !request.filtered_rows.empty()) {
    return false;
  }
  // Values spilled from outside the block and formulas that name the source book go cell by cell.
  if (!spilled_from_outside(src, request.source_range).empty()) return false;
  if (request.leaves_book && block_names_source_book(request, src)) return false;
  return !validations_meet(src.validations, request.source_range) &&
         !validations_meet(target.validations, pasted_area(request));
}

// The source styles of the block as the target workbook holds them, interned before the rows are
// written on several threads.
std::unordered_map<std::uint32_t, std::uint32_t> map_block_styles(const model::Sheet& src, const core::RangeRef& sr,
                                                                  const model::Workbook& src_wb,
                                                                  model::Workbook& target_wb) {
  std::unordered_map<std::uint32_t, std::uint32_t> mapped;
  for (const model::CellEntry& e : model::cells_in_range(src.cells, sr)) {
    if (mapped.contains(e.cell.style)) continue;
    mapped.emplace(e.cell.style, model::intern_style(target_wb.styles.mut(), model::style_by_id(src_wb.styles, e.cell.style)));
  }
  return mapped;
}

// The blank slots that clear the cells `current` holds in columns first ... last where `pasted`
// (ascending) puts none, merged into `pasted` in column order.
void clear_unpasted_columns(const model::RowCells& current, std::uint32_t first, std::uint32_t last,
                            std::vector<model::RowCells::Slot>& pasted, std::vector<model::RowCells::Slot>& merged) {
  auto it = std::lower_bound(current.begin(), current.end(), first,
                             [](const model::RowCells::Slot& slot, std::uint32_t col) { return slot.first < col; });
  if (it == current.end() || it->first > last) return;
  merged.clear();
  std::size_t k = 0;
  for (; it != current.end() && it->first <= last; ++it) {
    while (k < pasted.size() && pasted[k].first < it->first) merged.push_back(std::move(pasted[k++]));
    if (k < pasted.size() && pasted[k].first == it->first) continue;
    merged.emplace_back(it->first);
  }
  while (k < pasted.size()) merged.push_back(std::move(pasted[k++]));
  pasted.swap(merged);
}

// Writes the block's cells a target row at a time, then its pictures and notes at every repeat.
void paste_rows(const PasteRequest& request, EditTransaction& tx, const model::Sheet& src) {
  const core::RangeRef& sr = request.source_range;
  const core::RangeRef area = pasted_area(request);
  model::Sheet& target = *model::sheet_mut(tx.workbook, request.target_sheet);
  const std::uint32_t rows = static_cast<std::uint32_t>(sr.rows());
  const std::uint32_t cols = static_cast<std::uint32_t>(sr.cols());
  std::unordered_map<std::uint32_t, std::uint32_t> styles;
  if (!request.same_book) styles = map_block_styles(src, sr, *request.source_workbook, tx.workbook);
  const auto style_of = [&](std::uint32_t id) { return request.same_book ? id : styles.at(id); };
  const unsigned threads = area.cell_count() > PASTE_THREAD_CELLS ? core::usable_processors() : 1;

  model::store_put_rows(
      target.cells, area.start.row, area.end.row, threads,
      [&](std::uint32_t row, const model::RowCells& current, std::vector<model::RowCells::Slot>& cells) {
        const std::uint32_t srow = sr.start.row + (row - request.anchor.row) % rows;
        const std::int64_t dr = std::int64_t(row) - srow;
        const model::RowCellsView source_row = model::row_cells(src.cells, srow, sr.start.col, sr.end.col);
        for (std::uint32_t tj = 0; tj < request.col_tiles; ++tj) {
          const std::uint64_t origin = std::uint64_t(request.anchor.col) + std::uint64_t(tj) * cols;
          if (origin > core::MAX_COL) break;
          for (const model::RowCells::Slot& slot : source_row) {
            const std::uint64_t col = origin + (slot.first - sr.start.col);
            if (col > core::MAX_COL) break;
            const model::Cell& from = slot.second;
            model::Cell& to = cells.emplace_back(std::uint32_t(col)).second;
            to.style = style_of(from.style);
            if (from.formula) {
              if (std::optional<model::Formula> moved =
                      model::formula_moved(*from.formula, dr, std::int64_t(col) - slot.first)) {
                to.formula = model::share_formula(std::move(*moved));
                continue;
              }
            }
            to.value = from.value;
          }
        }
        thread_local std::vector<model::RowCells::Slot> merged;
        clear_unpasted_columns(current, area.start.col, area.end.col, cells, merged);
      });

  // The pictures in the area give way to the block's, and its notes land on every repeat.
  if (!target.cell_pictures.empty()) {
    target.cell_pictures.erase_if([&](const core::CellRef& at, const model::SharedCellPicture&) { return area.contains(at); });
  }
  const auto each_repeat = [&](core::CellRef at, const auto& put) {
    for (std::uint32_t ti = 0; ti < request.row_tiles; ++ti) {
      for (std::uint32_t tj = 0; tj < request.col_tiles; ++tj) {
        const std::uint64_t row = std::uint64_t(request.anchor.row) + std::uint64_t(ti) * rows + (at.row - sr.start.row);
        const std::uint64_t col = std::uint64_t(request.anchor.col) + std::uint64_t(tj) * cols + (at.col - sr.start.col);
        if (row <= core::MAX_ROW && col <= core::MAX_COL) put(core::CellRef{std::uint32_t(row), std::uint32_t(col)});
      }
    }
  };
  for (auto it = src.cell_pictures.lower_bound(sr.start); it != src.cell_pictures.end() && it->first.row <= sr.end.row; ++it) {
    if (!sr.contains(it->first)) continue;
    each_repeat(it->first, [&](core::CellRef t) { model::put_cell_picture(target, t.row, t.col, it->second); });
  }
  for (auto it = src.comments.lower_bound(sr.start); it != src.comments.end() && it->first.row <= sr.end.row; ++it) {
    if (!sr.contains(it->first)) continue;
    each_repeat(it->first, [&](core::CellRef t) { target.comments.insert_or_assign(t, it->second); });
  }
  if (!request.transpose) paste_merges(request, src.merges, &target);
  // A large paste is recalculated whole (see paste_into_range); a smaller one from the cells it wrote.
  if (area.cell_count() <= ROW_FIT_CHANGED_LIMIT) {
    for (std::uint32_t row = area.start.row;; ++row) {
      for (std::uint32_t col = area.start.col;; ++col) {
        tx.mark_changed(request.target_sheet, row, col);
        if (col == area.end.col) break;
      }
      if (row == area.end.row) break;
    }
  }
}

}  // namespace

// The phases: check the request, read the source block, lift a moved block off its cells, paste the
// cells tile by tile, then the merges, land what a move carries, and select the pasted area.
EngineStatus paste_into_range(const PasteRequest& request, EditTransaction& tx) {
  model::Workbook& wb = tx.workbook;
  if (request.target_sheet >= wb.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  if (!area_fits_on_sheet(request.anchor, std::uint64_t(request.row_tiles) * request.block_rows,
                          std::uint64_t(request.col_tiles) * request.block_cols)) {
    return core::Err{paste_off_sheet_error()};
  }
  if (request.move_cells && request.source_sheet >= wb.sheets.size()) {
    return core::Err{EngineError::message("no such sheet")};
  }
  const model::Workbook& src_wb = *request.source_workbook;
  if (request.source_sheet >= src_wb.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  // A move reads the cells it clears from the transaction's own version of the source sheet.
  const model::SharedSheet src_holder =
      request.move_cells ? wb.sheets[request.source_sheet] : src_wb.sheets[request.source_sheet];
  const std::size_t changed_before = tx.changed.size();
  // Many cells written are recalculated whole, as a sort's are, rather than followed cell by cell (the
  // commit still checks that no part of an array was changed).
  const auto recalculate_whole_when_large = [&] {
    if (tx.full_recalc || pasted_area(request).cell_count() <= ROW_FIT_CHANGED_LIMIT) return;
    tx.changed.resize(changed_before);
    tx.full_recalc = true;
  };
  if (request.move_cells) {
    // An array or spill is moved whole or not at all.
    if (auto message = array_split_by_range(*src_holder, request.source_range, false)) {
      return core::Err{EngineError::message(std::move(*message))};
    }
  }
  if (pastes_by_rows(request, *src_holder, *wb.sheets[request.target_sheet])) {
    paste_rows(request, tx, *src_holder);
    recalculate_whole_when_large();
    tx.selection.ranges = {pasted_area(request)};
    tx.selection.active_cell = request.anchor;
    return core::Unit{};
  }
  const PasteSource source = read_paste_source(*src_holder, request.source_range);

  const SheetShift block_move = block_move_shift(request, wb);
  MovedRecords moved;
  std::vector<model::Validation> followed;
  const PasteWhat what = request.what;
  const auto paste_block = [&] {
    if (request.move_cells) moved = lift_moved_block(request, tx, block_move);
    CellPaste cells{request, tx, src_wb, source, block_move, moved};
    cells.target = model::sheet_mut(wb, request.target_sheet);
    cells.date1904 = wb.date1904();
    cells.arithmetic = request.operation != "none" && (what == PasteWhat::all || what == PasteWhat::formulas ||
                                                       what == PasteWhat::values || what == PasteWhat::valuesAndNumberFormats);
    paste_cells(cells);
    if ((what == PasteWhat::all || what == PasteWhat::formats) && !request.transpose) {
      paste_merges(request, source.merges, cells.target);
    }
    if (request.move_cells) followed = land_moved_block(request, cells.target, block_move, moved);
  };
  if (request.move_cells) {
    // A move is a structural edit whose cells the paste writes: the chart caches it cuts are kept first,
    // and every reference to the moved cells follows them (formulas, names, and the texts the sheets'
    // records hold) after the paste has carried the block's own records.
    apply_structural_edit(wb, request.source_sheet, block_move,
                          {.place_cells = paste_block,
                           .sheet_records = false,
                           .after_references = [&] {
                             if (followed.empty()) return;
                             model::Sheet* back = model::sheet_mut(wb, request.target_sheet);
                             for (model::Validation& v : followed) back->validations.push_back(std::move(v));
                           }});
    carry_whole_structures(request, wb);
    tx.full_recalc = true;
  } else {
    paste_block();
    recalculate_whole_when_large();
  }

  tx.selection.ranges = {pasted_area(request)};
  tx.selection.active_cell = request.anchor;
  return core::Unit{};
}

}  // namespace quorvel::engine
