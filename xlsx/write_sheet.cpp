// The worksheet part: the rows and cells (values, formulas, spilled values, table headers and cell
// pictures), and the part itself, which writes them as the sheet's data (xlsx/write_sheet_data.cpp,
// on several threads for a large sheet) and the settings around them (xlsx/write_sheet_settings.cpp)
// in the element order of the schema.
//
// Sections:
//   Values as written
//   Cells and rows
//   The worksheet part

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "core/value.hpp"
#include "model/formula.hpp"
#include "xlsx/dynamic_array.hpp"
#include "xlsx/huge_pages.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/passthrough/write_back.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/write_sheet_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

using core::CellRef;
using core::ErrorKind;
using core::RangeRef;
using core::Value;
using model::LineInfo;
using model::Sheet;

namespace {

constexpr std::uint64_t SPILL_VISIT_LIMIT = 1'000'000;

// ---- Values as written ----

// The value of a spill or cell as it can be written: arrays give their first element; errors that
// other programs do not know become #VALUE!, a circular reference 0.
Value writable_value(const Value& value) {
  Value v = value.is_array() ? core::value_to_scalar(value) : value;
  if (v.is_error()) {
    switch (v.as_error()) {
      case ErrorKind::Spill:
      case ErrorKind::Calc:
        return Value::error(ErrorKind::Value);
      case ErrorKind::Circ:
        return Value::number(0);
      default:
        break;
    }
  }
  if (v.is_number() && !std::isfinite(v.as_number())) {
    // The model never holds such a number; should one slip through, it must not read back as 0.
    assert(false && "a cell holds a number that is not finite");
    return Value::error(ErrorKind::Num);
  }
  return v;
}

// writable_value without a copy of a value that is written as it is (most are): `value` itself, or
// what it becomes, kept in `replaced`.
const Value& writable_value_in(const Value& value, Value& replaced) {
  if (!value.is_array() && !value.is_error() && !(value.is_number() && !std::isfinite(value.as_number()))) return value;
  replaced = writable_value(value);
  return replaced;
}

bool line_sets_something(const LineInfo& info) {
  return info.size || info.style || info.hidden || info.outline != 0 || info.collapsed || info.custom;
}

}  // namespace

// ---- Cells and rows ----

// `replaced` keeps a value that is written in place of the stored one.
WrittenCell written_cell(const SheetMaps& maps, CellRef at, const model::Cell* stored, Value& replaced) {
  WrittenCell w;
  if (!maps.headers.empty()) {
    if (const auto it = maps.headers.find(at); it != maps.headers.end()) {
      w.header = &it->second;
      return w;
    }
  }
  w.formula = stored != nullptr ? stored->formula.get() : nullptr;
  const Value* raw = nullptr;
  if (!maps.spilled.empty()) {
    if (const auto it = maps.spilled.find(at); it != maps.spilled.end()) raw = &it->second;
  }
  if (raw == nullptr && stored != nullptr) raw = &stored->value;
  w.value = raw != nullptr ? &writable_value_in(*raw, replaced) : &replaced;
  return w;
}

void CellWriter::write_shared(std::uint32_t number) {
  out += " t=\"s\"><v>";
  append_u64(out, number);
  out += "</v></c>";
}

void CellWriter::write_value_only(const Value& v) {
  switch (v.type()) {
    case core::ValueType::Number:
      out += "><v>";
      append_xml_number(out, v.as_number());
      out += "</v></c>";
      return;
    case core::ValueType::Text:
      write_shared(texts.of(v.shared_text()));
      return;
    case core::ValueType::Bool:
      out += v.as_bool() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
      return;
    case core::ValueType::Error:
      out += " t=\"e\"><v>";
      out += core::error_literal(v.as_error());
      out += "</v></c>";
      return;
    default:
      out += "/>";
      return;
  }
}

void CellWriter::write_with_formula(std::uint32_t row, std::uint32_t col, const model::Formula& f, const Value& v) {
  std::optional<RangeRef> array_range;
  model::SharedExpr plain;  // stored in place of the formula's own tree
  model::SharedExpr own;    // the formula's own tree at the cell, when the form was asked for
  if (!f.array) {
    if (const auto it = maps.arrays.find(CellRef{row, col}); it != maps.arrays.end()) {
      array_range = it->second;
    } else if (StoredFormulaForm form = stored_formula_form(workbook, sheet_index, row, col, f); form.dynamic) {
      array_range = RangeRef::single(CellRef{row, col});
      own = std::move(form.tree);
    } else {
      plain = std::move(form.plain);
      own = std::move(form.tree);
    }
    if (array_range) {
      out += " cm=\"1\"";
      dynamic_arrays = true;
    }
  }
  switch (v.type()) {
    case core::ValueType::Text: out += " t=\"str\""; break;
    case core::ValueType::Bool: out += " t=\"b\""; break;
    case core::ValueType::Error: out += " t=\"e\""; break;
    default: break;
  }
  out.push_back('>');
  // A formula with a tree is written from the tree at its cell, found once for the form above.
  const model::SharedExpr& written = plain ? plain : f.tree ? own : plain;
  const std::string text = written ? write_ooxml_tree_text(written) : write_ooxml_formula_text(f);
  const std::optional<RangeRef> ref = f.array ? std::optional<RangeRef>(f.array) : array_range;
  if (ref) {
    out += "<f t=\"array\" ref=\"";
    out += core::range_ref_to_a1(*ref);
    out += "\">";
  } else {
    out += "<f>";
  }
  append_ooxml_text(out, text);
  out += "</f>";
  switch (v.type()) {
    case core::ValueType::Number:
      out += "<v>";
      append_xml_number(out, v.as_number());
      out += "</v>";
      break;
    case core::ValueType::Text:
      out += "<v>";
      append_ooxml_text(out, v.as_text());
      out += "</v>";
      break;
    case core::ValueType::Bool:
      out += v.as_bool() ? "<v>1</v>" : "<v>0</v>";
      break;
    case core::ValueType::Error:
      out += "<v>";
      out += core::error_literal(v.as_error());
      out += "</v>";
      break;
    default:
      full_calc_on_load = true;
      break;
  }
  out += "</c>";
}

void CellWriter::flush() {
  out.append(pending, pending_size);
  pending_size = 0;
}

// The plain cells written, then `text`.
void CellWriter::flush_with(std::string_view text) {
  if (pending_size + text.size() > PENDING_ROOM) flush();
  std::memcpy(pending + pending_size, text.data(), text.size());
  pending_size += text.size();
  flush();
}

// A plain cell, the most of a large sheet: a number, a shared text or a boolean without a
// formula, on a sheet without table headers, spills or cell pictures, made in one buffer and
// appended at once. False (nothing written) for any other cell.
bool CellWriter::write_plain(std::uint32_t row, std::uint32_t col, const model::Cell& stored, std::uint32_t style) {
  if (stored.formula || !maps.headers.empty() || !maps.spilled.empty() || !sheet.cell_pictures.empty()) return false;
  const Value& v = stored.value;
  const core::ValueType type = v.type();
  if (type != core::ValueType::Number && type != core::ValueType::Text && type != core::ValueType::Bool) return false;
  // "<c r=" 3 letters, 7 digits, a style, and the longest value tail below: well within the room.
  if (pending_size > PENDING_ROOM - PLAIN_CELL_ROOM) flush();
  char* const buf = pending + pending_size;
  char* p = buf;
  const auto put = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  if (row != digits_row) {
    digits_row = row;
    row_digit_count = static_cast<std::size_t>(
        std::to_chars(row_digits, row_digits + sizeof row_digits, std::uint64_t(row) + 1).ptr - row_digits);
  }
  put("<c r=\"");
  char letters[8];
  int n = 0;
  for (std::uint32_t c = col + 1; c > 0 && n < 8; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
  while (n > 0) *p++ = letters[--n];
  put(std::string_view(row_digits, row_digit_count));
  *p++ = '"';
  if (style != 0) {
    put(" s=\"");
    p = std::to_chars(p, p + 12, style).ptr;
    *p++ = '"';
  }
  if (type == core::ValueType::Number) {
    const double x = v.as_number();
    if (!std::isfinite(x)) return false;
    put("><v>");
    char* end = put_plain_xml_number(p, x);
    if (end == nullptr) {
      const std::string text = format_xml_number(x);
      if (text.size() > 64) return false;
      put(text);
    } else {
      p = end;
    }
    put("</v></c>");
  } else if (type == core::ValueType::Text) {
    put(" t=\"s\"><v>");
    p = std::to_chars(p, p + 12, texts.of(v.shared_text())).ptr;
    put("</v></c>");
  } else {
    put(v.as_bool() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>");
  }
  pending_size += static_cast<std::size_t>(p - buf);
  return true;
}

void CellWriter::write(std::uint32_t row, std::uint32_t col, const model::Cell* stored) {
  std::uint32_t style = 0;
  if (stored != nullptr && stored->style < style_count) style = stored->style;
  if (stored != nullptr && write_plain(row, col, *stored, style)) return;
  flush();
  out += "<c r=\"";
  append_cell_a1(out, row, col);
  out.push_back('"');
  if (style != 0) {
    out += " s=\"";
    append_u64(out, style);
    out.push_back('"');
  }
  const CellRef at{row, col};
  if (!sheet.cell_pictures.empty()) {
    if (const model::SharedCellPicture* picture = sheet.cell_pictures.lookup(at); picture && *picture) {
      out += " t=\"e\" vm=\"";
      append_u64(out, register_cell_picture(parts, *picture));
      out += "\"><v>#VALUE!</v></c>";
      return;
    }
  }
  Value replaced;
  const WrittenCell w = written_cell(maps, at, stored, replaced);
  if (w.header != nullptr) {
    write_shared(texts.of(std::string_view(*w.header)));
  } else if (w.formula != nullptr) {
    write_with_formula(row, col, *w.formula, *w.value);
  } else {
    write_value_only(*w.value);
  }
}

namespace {

SheetMaps build_maps(const Sheet& sheet) {
  SheetMaps maps;
  for (const model::Table& table : sheet.tables) {
    if (table.range.rows() == 1 && table.totals_row) continue;  // a table that has no room for itself
    maps.tables.push_back(&table);
    if (!table.header_row) continue;
    const std::vector<std::string> names = unique_table_column_names(table);
    for (std::size_t i = 0; i < names.size(); ++i) {
      maps.headers[CellRef{table.range.start.row, table.range.start.col + static_cast<std::uint32_t>(i)}] = names[i];
    }
  }
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (area.cell_count() <= 1) continue;
    std::uint64_t visited = 0;
    for (std::uint32_t r = area.start.row; r <= area.end.row && visited < SPILL_VISIT_LIMIT; ++r) {
      for (std::uint32_t c = area.start.col; c <= area.end.col && visited < SPILL_VISIT_LIMIT; ++c) {
        ++visited;
        const CellRef at{r, c};
        if (at == anchor) continue;
        const Value* spilled = sheet.spill_values.lookup(at);
        if (spilled == nullptr) continue;
        const model::Cell* stored = model::get_cell(sheet.cells, r, c);
        if (stored == nullptr || (!stored->formula && stored->value.is_empty())) maps.spilled[at] = *spilled;
      }
    }
    const model::Cell* anchor_cell = model::get_cell(sheet.cells, anchor.row, anchor.col);
    if (anchor_cell != nullptr && anchor_cell->formula && !anchor_cell->formula->array) maps.arrays[anchor] = area;
  }
  return maps;
}

void write_row_start(std::string& out, std::uint32_t row, const LineInfo* info, std::size_t style_count,
                     bool empty) {
  out += "<row r=\"";
  append_u64(out, std::uint64_t(row) + 1);
  out.push_back('"');
  if (info != nullptr) {
    if (info->style) {
      out += " s=\"";
      append_u64(out, *info->style < style_count ? *info->style : 0);
      out += "\" customFormat=\"1\"";
    }
    if (info->size) {
      append_attr_number(out, "ht", row_height_points(*info->size));
      if (info->custom) out += " customHeight=\"1\"";
    }
    if (info->hidden) out += " hidden=\"1\"";
    if (info->outline > 0) append_attr_u64(out, "outlineLevel", std::min<std::uint8_t>(info->outline, 7));
    if (info->collapsed) out += " collapsed=\"1\"";
  }
  out += empty ? "/>" : ">";
}

}  // namespace

// The rows of a stretch; with a stream, the text is handed on a chunk at a time.
void write_rows(CellWriter& cells, const RowStretch& stretch, EntryStream* stream) {
  std::string& out = cells.out;
  walk_rows(stretch, [&](std::uint32_t row, const model::RowCells* stored, const LineInfo* info,
                         std::vector<CellRef>::const_iterator e, std::vector<CellRef>::const_iterator e_end) {
    const bool empty = (stored == nullptr || stored->empty()) && e == e_end;
    if (empty && (info == nullptr || !line_sets_something(*info))) return;
    write_row_start(out, row, info, cells.style_count, empty);
    if (empty) return;
    walk_cells(stored, e, e_end, [&](std::uint32_t col, const model::Cell* cell) { cells.write(row, col, cell); });
    cells.flush_with("</row>");
    if (stream != nullptr && out.size() >= DEFLATE_CHUNK) stream->append_taking(out);
  });
}

// ---- The worksheet part ----

WorksheetOutput write_worksheet(const model::Workbook& workbook, std::size_t sheet_index, bool is_active,
                                PackageParts& parts, EntryStream* stream) {
  WorksheetOutput result;
  if (sheet_index >= workbook.sheets.size() || !workbook.sheets[sheet_index]) return result;
  const Sheet& sheet = *workbook.sheets[sheet_index];
  const std::size_t style_count = workbook.styles->styles.size();
  const SheetMaps maps = build_maps(sheet);

  std::vector<CellRef> extras;
  extras.reserve(sheet.cell_pictures.size() + maps.headers.size() + maps.spilled.size());
  for (const auto& [at, picture] : sheet.cell_pictures) extras.push_back(at);
  for (const auto& [at, text] : maps.headers) extras.push_back(at);
  for (const auto& [at, value] : maps.spilled) extras.push_back(at);
  std::sort(extras.begin(), extras.end());
  extras.erase(std::unique(extras.begin(), extras.end()), extras.end());

  std::string& out = result.text;
  // Rarely more than 56 bytes per stored cell. Reserved pages that are never written cost no memory,
  // and a large sheet's text is not copied as it grows.
  // A streamed text holds about a chunk at a time.
  if (stream != nullptr) {
    out.reserve(ENTRY_TEXT_ROOM);
  } else {
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(sheet.cells.len(), 64'000'000)) * 56 + 2048);
    advise_huge_pages(out.data(), out.capacity());
  }
  out += XML_DECLARATION;
  out += "<worksheet xmlns=\"";
  out += ns::MAIN;
  out += "\" xmlns:r=\"";
  out += ns::REL;
  out += "\">";
  write_sheet_pr(out, sheet);
  write_dimension(out, sheet, maps);
  write_sheet_views(out, sheet, is_active);
  write_sheet_format(out, sheet);
  write_cols(out, sheet, style_count);

  CellWriter cells{workbook, sheet, sheet_index, style_count, parts, maps, out, TextNumbers{&parts.shared_strings}};
  write_sheet_data(cells, extras, stream);
  parts.dynamic_arrays = parts.dynamic_arrays || cells.dynamic_arrays;
  parts.full_calc_on_load = parts.full_calc_on_load || cells.full_calc_on_load;

  if (sheet.protection) write_sheet_protection(out, *sheet.protection);
  write_protected_ranges(out, sheet.edit_ranges);
  if (sheet.autofilter) {
    bool clashes = false;
    for (const model::Table* t : maps.tables) clashes = clashes || t->range.overlaps(sheet.autofilter->range);
    if (!clashes) write_auto_filter(out, sheet.autofilter->range, sheet.autofilter->criteria, parts.dxfs);
  }
  write_merges(out, sheet);
  const std::vector<std::uint32_t> cf_priorities = cf_written_priorities(sheet.cond_formats);
  write_conditional_formats(out, sheet, cf_priorities, parts.dxfs);
  write_data_validations(out, sheet.validations, workbook, sheet_index);
  write_hyperlinks(out, sheet, result.relationships);
  write_print_options(out, sheet.print);
  // Parts kept from the file that was read take their relationships after the hyperlinks'.
  const KeptSheetContext kept = write_sheet_passthrough(sheet, result.relationships, parts);
  write_page_margins(out, sheet.print);
  write_page_setup(out, sheet.print, kept_page_setup_relationship_id(kept));
  write_header_footer(out, sheet.print);
  write_breaks(out, "rowBreaks", sheet.print.row_breaks, core::MAX_COL);
  write_breaks(out, "colBreaks", sheet.print.col_breaks, core::MAX_ROW);
  write_sheet_related(out, workbook, sheet_index, cf_priorities, parts, result.relationships, kept);
  out += "</worksheet>";
  if (stream != nullptr) {
    stream->append(out);
    stream->close();
    std::string().swap(out);
  }
  return result;
}

}  // namespace quorvel::xlsx
