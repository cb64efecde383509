#include "engine/cmd/edit/paste.hpp"
#include "model/formula.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "core/coerce.hpp"
#include "core/typed_input.hpp"
#include "display/display_text.hpp"
#include "engine/cmd/data/validation.hpp"
#include "engine/reference_texts.hpp"
#include "engine/references.hpp"
#include "engine/restyle.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

struct PasteSourceCell {
  std::optional<model::Cell> cell;
  model::SharedCellPicture picture;
  core::Value shown;  // the displayed source value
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

std::optional<model::Formula> shift_formula_for_paste(const PasteRequest& request, const model::Formula& formula,
                                                      core::CellRef source, core::CellRef target) {
  formula::ExprPtr tree = model::formula_expr(formula);
  if (!tree) return std::nullopt;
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
  const model::Sheet& src = *src_holder;
  const core::RangeRef& sr = request.source_range;
  const bool date1904 = wb.date1904();

  // The block's content, read before anything is written (the target may overlap the source).
  const std::uint32_t rows = static_cast<std::uint32_t>(sr.rows());
  const std::uint32_t cols = static_cast<std::uint32_t>(sr.cols());
  // Only the positions that hold something are kept: stored cells, pictures and spilled values.
  std::map<core::CellRef, PasteSourceCell> block;
  for (const model::CellEntry& e : model::cells_in_range(src.cells, sr)) {
    PasteSourceCell& s = block[core::CellRef{e.row, e.col}];
    s.cell = e.cell;
  }
  for (auto it = src.cell_pictures.lower_bound(sr.start); it != src.cell_pictures.end(); ++it) {
    if (it->first.row > sr.end.row) break;
    if (sr.contains(it->first)) block[it->first].picture = it->second;
  }
  src.spill_values.for_each_in(sr, [&](core::CellRef at, const core::Value&) { block[at]; });
  for (auto& [at, s] : block) {
    if (s.cell && (!s.cell->value.is_empty() || s.cell->formula)) {
      s.shown = s.cell->value;
    } else if (const core::Value* spilled = src.spill_values.lookup(at)) {
      s.shown = *spilled;
    }
  }
  const PasteSourceCell nothing;
  // Validations and notes of the source, read likewise.
  const std::vector<model::Validation> src_validations = src.validations.to_vector();
  const std::map<core::CellRef, model::Comment> src_comments = src.comments.to_map();
  const model::LineInfoMap src_cols = src.cols.get();
  const std::vector<core::RangeRef> src_merges = src.merges;

  // A move takes the block's own records along and leaves none on the cells it left: the paste below
  // writes the notes and validations at the new cells; the links and the conditional formats that lie
  // within the block are carried after it.
  std::vector<std::pair<core::CellRef, model::Hyperlink>> moved_links;
  std::vector<model::CondFormat> moved_formats;  // to another sheet
  std::vector<core::CellRef> moved_validation_cells;  // the cells given a moved validation, already followed
  const SheetShift block_move =
      request.target_sheet == request.source_sheet
          ? SheetShift{formula::GridEdit::MoveBlock{sr.start.row, sr.start.col, sr.end.row, sr.end.col,
                                                    request.anchor.row, request.anchor.col}}
          : SheetShift{formula::GridEdit::MoveBlockToSheet{
                request.target_sheet < wb.sheets.size() ? wb.sheets[request.target_sheet]->name : std::string(),
                sr.start.row, sr.start.col, sr.end.row, sr.end.col, request.anchor.row, request.anchor.col}};
  if (request.move_cells) {
    model::Sheet* from = model::sheet_mut(wb, request.source_sheet);
    for (const model::PlacedCell& p : model::clear_range(*from, sr)) {
      tx.mark_changed(request.source_sheet, p.row, p.col);
    }
    data::remove_validation_ranges(from->validations, {sr});
    std::vector<core::CellRef> left;
    for (const auto& [at, note] : from->comments)
      if (sr.contains(at)) left.push_back(at);
    for (const core::CellRef& at : left) from->comments.erase(at);
    for (const auto& [at, link] : from->hyperlinks)
      if (sr.contains(at)) moved_links.emplace_back(at, link);
    for (const auto& [at, link] : moved_links) from->hyperlinks.erase(at);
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
        moved_formats.push_back(std::move(f));
      }
      from->cond_formats = std::move(kept);
    }
  }

  model::Sheet* target = model::sheet_mut(wb, request.target_sheet);
  std::map<std::uint32_t, std::uint32_t> style_cache;
  auto map_style = [&](std::uint32_t id) -> std::uint32_t {
    if (request.same_book) return id;
    if (auto it = style_cache.find(id); it != style_cache.end()) return it->second;
    const std::uint32_t mapped = model::intern_style(wb.styles.mut(), model::style_by_id(src_wb.styles, id));
    style_cache.emplace(id, mapped);
    return mapped;
  };
  const PasteWhat what = request.what;
  const bool arithmetic =
      request.operation != "none" && (what == PasteWhat::all || what == PasteWhat::formulas ||
                                      what == PasteWhat::values || what == PasteWhat::valuesAndNumberFormats);

  for (std::uint32_t ti = 0; ti < request.row_tiles; ++ti) {
    for (std::uint32_t tj = 0; tj < request.col_tiles; ++tj) {
      for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
          const std::uint64_t trow =
              std::uint64_t(request.anchor.row) + std::uint64_t(ti) * request.block_rows + (request.transpose ? c : r);
          const std::uint64_t tcol =
              std::uint64_t(request.anchor.col) + std::uint64_t(tj) * request.block_cols + (request.transpose ? r : c);
          if (trow > core::MAX_ROW || tcol > core::MAX_COL) continue;
          const core::CellRef s_at{sr.start.row + r, sr.start.col + c};
          const core::CellRef t_at{std::uint32_t(trow), std::uint32_t(tcol)};
          const auto found = block.find(s_at);
          const PasteSourceCell& s = found != block.end() ? found->second : nothing;
          const bool s_formula = s.cell && s.cell->formula;
          if (request.skip_blanks && s.shown.is_empty() && !s_formula && !s.picture) continue;

          const model::Cell* existing = model::get_cell(target->cells, t_at.row, t_at.col);
          const model::Cell before = existing != nullptr ? *existing : model::Cell{};
          const model::SharedCellPicture* before_pic_p = target->cell_pictures.lookup(t_at);
          const model::SharedCellPicture before_pic = before_pic_p != nullptr ? *before_pic_p : nullptr;
          model::Cell next = before;
          model::SharedCellPicture pic = before_pic;
          bool write_cell = true;
          bool copy_note = false;

          auto shifted = [&]() -> std::optional<model::Formula> {
            if (!s_formula) return std::nullopt;
            return shift_formula_for_paste(request, *s.cell->formula, s_at, t_at);
          };
          auto paste_formula_or_value = [&]() {
            if (auto f = shifted()) {
              next.value = core::Value::empty();
              next.formula = model::share_formula(std::move(*f));
            } else {
              next.value = s.cell ? s.cell->value : core::Value::empty();
              next.formula = nullptr;
            }
          };
          const std::uint32_t src_style = s.cell ? s.cell->style : 0;
          const std::string src_fmt = model::style_by_id(src_wb.styles, src_style).num_fmt_code();

          if (request.link) {
            copy_note = what == PasteWhat::all || what == PasteWhat::comments;
            write_cell = what != PasteWhat::comments && what != PasteWhat::columnWidths;
            pic = nullptr;
            next.value = core::Value::empty();
            std::string prefix;
            if (!(request.same_book && request.source_sheet == request.target_sheet)) {
              prefix = formula::quote_sheet_name(request.source_sheet_name) + "!";
            }
            next.formula = model::share_formula(model::formula_from_text("=" + prefix + core::cell_ref_to_a1(s_at)));
          } else {
            switch (what) {
              case PasteWhat::all:
                paste_formula_or_value();
                next.style = map_style(src_style);
                pic = s.picture;
                copy_note = true;
                break;
              case PasteWhat::formulas:
                paste_formula_or_value();
                pic = s.picture;
                break;
              case PasteWhat::values:
                next.value = s.shown;
                next.formula = nullptr;
                pic = s.picture;
                break;
              case PasteWhat::formats:
                next.style = map_style(src_style);
                break;
              case PasteWhat::comments:
                copy_note = true;
                write_cell = false;
                break;
              case PasteWhat::validation:
                break;
              case PasteWhat::allExceptBorders:
                paste_formula_or_value();
                next.style = restyle_borders(wb.styles.mut(), map_style(src_style),
                                             model::style_by_id(wb.styles, before.style).borders);
                pic = s.picture;
                break;
              case PasteWhat::columnWidths:
                write_cell = false;
                if (auto it = src_cols.find(s_at.col); it != src_cols.end()) {
                  target->cols.insert_or_assign(t_at.col, it->second);
                }
                break;
              case PasteWhat::formulasAndNumberFormats:
                paste_formula_or_value();
                next.style = restyle_number_format_string(wb.styles.mut(), before.style, src_fmt);
                pic = s.picture;
                break;
              case PasteWhat::valuesAndNumberFormats:
                next.value = s.shown;
                next.formula = nullptr;
                next.style = restyle_number_format_string(wb.styles.mut(), before.style, src_fmt);
                pic = s.picture;
                break;
              case PasteWhat::textOnly:
                next.value = s.cell && !s_formula && s.cell->value.is_text() ? s.cell->value : core::Value::empty();
                next.formula = nullptr;
                pic = nullptr;
                break;
              case PasteWhat::numbersOnly:
              case PasteWhat::datesOnly: {
                const bool number = s.cell && !s_formula && s.cell->value.is_number();
                const bool date = number && is_date_format(src_fmt);
                const bool take = what == PasteWhat::numbersOnly ? number && !date : date;
                next.value = take ? s.cell->value : core::Value::empty();
                next.formula = nullptr;
                pic = nullptr;
                break;
              }
              case PasteWhat::formulasOnly:
                next.value = core::Value::empty();
                if (auto f = shifted()) {
                  next.formula = model::share_formula(std::move(*f));
                } else {
                  next.formula = nullptr;
                }
                pic = nullptr;
                break;
            }
            if (arithmetic && !next.formula) {
              const core::Value& t = before.value;
              const core::Value p = next.value;
              const char* op = operator_char(request.operation);
              if (s.picture || before_pic) {
                next.value = core::Value::error(core::ErrorKind::Value);
                pic = nullptr;
              } else {
                const auto tn = as_number(t, date1904);
                const auto pn = as_number(p, date1904);
                const bool t_ok = t.is_empty() || t.is_number() || t.is_text();
                const bool p_ok = p.is_empty() || p.is_number();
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
                  next.value = p;
                }
                if (before.formula && p_ok && op != nullptr) {
                  const std::string operand = core::number_to_text(p.is_number() ? p.as_number() : 0.0);
                  next.formula =
                      model::share_formula(model::formula_from_text("=(" + before.formula->text + ")" + op + operand));
                  next.value = core::Value::empty();
                }
              }
            }
          }

          if (what == PasteWhat::all || what == PasteWhat::validation || what == PasteWhat::allExceptBorders) {
            if (!request.link) {
              data::remove_validation_ranges(target->validations, {core::RangeRef::single(t_at)});
              for (const model::Validation& v : src_validations) {
                bool covers = false;
                for (const core::RangeRef& vr : v.ranges) covers = covers || vr.contains(s_at);
                if (!covers) continue;
                model::Validation copy = v;
                const core::CellRef origin = v.ranges.empty() ? s_at : v.ranges.front().start;
                if (request.move_cells) {
                  // The formula as the cell it leaves read it, then moved as a formula there would be:
                  // references into the block follow it, the others stay on their cells.
                  const auto moved = [&](const std::string& text) {
                    return shift_reference_text(
                        data::shift_validation_formula(text, origin.row, origin.col, s_at.row, s_at.col),
                        wb.sheets[request.source_sheet]->name, wb.sheets[request.source_sheet]->name, block_move);
                  };
                  copy.f1 = moved(copy.f1);
                  if (copy.f2) copy.f2 = moved(*copy.f2);
                  moved_validation_cells.push_back(t_at);
                } else {
                  copy.f1 = data::shift_validation_formula(copy.f1, origin.row, origin.col, t_at.row, t_at.col);
                  if (copy.f2)
                    copy.f2 = data::shift_validation_formula(*copy.f2, origin.row, origin.col, t_at.row, t_at.col);
                }
                copy.ranges = {core::RangeRef::single(t_at)};
                target->validations.push_back(std::move(copy));
                break;
              }
            }
          }
          if (copy_note) {
            if (auto it = src_comments.find(s_at); it != src_comments.end()) {
              target->comments.insert_or_assign(t_at, it->second);
            }
          }
          if (write_cell) {
            model::set_cell(*target, t_at.row, t_at.col, std::move(next));
            if (pic) model::put_cell_picture(*target, t_at.row, t_at.col, pic);
          }
          tx.mark_changed(request.target_sheet, t_at.row, t_at.col);
        }
      }
    }
  }

  if ((what == PasteWhat::all || what == PasteWhat::formats) && !request.transpose) {
    const std::int64_t dr = std::int64_t(request.anchor.row) - sr.start.row;
    const std::int64_t dc = std::int64_t(request.anchor.col) - sr.start.col;
    for (const core::RangeRef& m : src_merges) {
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

  if (request.move_cells) {
    // The block's links land on the cells their cells went to; its rule ranges follow on the same sheet.
    for (const auto& [at, link] : moved_links) {
      const std::uint64_t r = at.row - sr.start.row, c = at.col - sr.start.col;
      const std::uint64_t row = std::uint64_t(request.anchor.row) + (request.transpose ? c : r);
      const std::uint64_t col = std::uint64_t(request.anchor.col) + (request.transpose ? r : c);
      if (row <= core::MAX_ROW && col <= core::MAX_COL) {
        target->hyperlinks.insert_or_assign(core::CellRef{std::uint32_t(row), std::uint32_t(col)}, link);
      }
    }
    for (model::CondFormat& f : moved_formats) target->cond_formats.push_back(std::move(f));
    if (request.target_sheet == request.source_sheet) {
      target->cond_formats.for_each_mut([&](model::CondFormat& f) {
        for (core::RangeRef& r : f.ranges) r = shift_range(r, block_move).value_or(r);
      });
    }
    // The validations the paste moved have followed already: kept out of the pass below.
    std::vector<model::Validation> followed;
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
    const std::string source_name = wb.sheets[request.source_sheet]->name;
    // Every reference to the moved cells follows them: formulas, names, and the texts the sheets'
    // records hold (chart series, rule formulas, link targets, scenarios and the rest).
    shift_workbook_references(wb, source_name, block_move);
    if (!followed.empty()) {
      model::Sheet* back = model::sheet_mut(wb, request.target_sheet);
      for (model::Validation& v : followed) back->validations.push_back(std::move(v));
    }
    tx.full_recalc = true;
  }

  const std::uint64_t last_row = std::min<std::uint64_t>(
      std::uint64_t(request.anchor.row) + std::uint64_t(request.row_tiles) * request.block_rows - 1, core::MAX_ROW);
  const std::uint64_t last_col = std::min<std::uint64_t>(
      std::uint64_t(request.anchor.col) + std::uint64_t(request.col_tiles) * request.block_cols - 1, core::MAX_COL);
  tx.selection.ranges = {core::RangeRef::spanning(request.anchor, {std::uint32_t(last_row), std::uint32_t(last_col)})};
  tx.selection.active_cell = request.anchor;
  return core::Unit{};
}

}  // namespace quorvel::engine
