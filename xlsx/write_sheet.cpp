// The worksheet part: the rows and cells (values, formulas, spilled values, table headers and cell
// pictures), written on several threads for a large sheet, and the part itself, which writes them
// and the settings around them (xlsx/write_sheet_settings.cpp) in the element order of the schema.
//
// Sections:
//   Values as written
//   Cells and rows
//   The rows written on several threads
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

// ---- Cells and rows ----

// The working maps of one sheet: table header texts, spilled values and array ranges.
struct SheetMaps {
  std::map<CellRef, std::string> headers;
  std::map<CellRef, Value> spilled;
  std::map<CellRef, RangeRef> arrays;
  std::vector<const model::Table*> tables;  // the tables that are written
};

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

// How a writer numbers the shared texts of its cells: interned into the table as they are met, or
// taken in turn from numbers found ahead for the same cells (`ahead`, each an index into `numbers`).
struct TextNumbers {
  SharedStringTable* table = nullptr;
  const std::uint32_t* ahead = nullptr;
  const std::uint32_t* numbers = nullptr;

  std::uint32_t of(const core::SharedText& text) {
    return table != nullptr ? intern_shared_text(*table, text) : numbers[*ahead++];
  }
  std::uint32_t of(std::string_view text) {
    return table != nullptr ? intern_shared_string(*table, text) : numbers[*ahead++];
  }
};

// What a cell other than a cell picture is written as: a table header's name (a shared text), or
// else its formula, if any, and the value shown. The writer and the numbering of shared texts ahead
// of it both ask here, so that they agree on which cells hold shared texts.
struct WrittenCell {
  const std::string* header = nullptr;
  const model::Formula* formula = nullptr;
  const Value* value = nullptr;
};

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

struct CellWriter {
  const model::Workbook& workbook;
  const Sheet& sheet;
  std::size_t sheet_index;
  std::size_t style_count;
  PackageParts& parts;  // cell pictures are registered here
  const SheetMaps& maps;
  std::string& out;
  TextNumbers texts;
  bool dynamic_arrays = false;     // a cell was written with cm="1"
  bool full_calc_on_load = false;  // a formula cell was written without a cached value

  void write_shared(std::uint32_t number) {
    out += " t=\"s\"><v>";
    append_u64(out, number);
    out += "</v></c>";
  }

  void write_value_only(const Value& v) {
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

  void write_with_formula(std::uint32_t row, std::uint32_t col, const model::Formula& f, const Value& v) {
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

  // The row number's digits, made once for the row's cells.
  std::uint32_t digits_row = UINT32_MAX;
  char row_digits[12] = {};
  std::size_t row_digit_count = 0;

  // The plain cells written since the last flush, made here and appended to `out` at once: a row's
  // plain cells are a single append.
  static constexpr std::size_t PENDING_ROOM = 4096;
  static constexpr std::size_t PLAIN_CELL_ROOM = 160;  // the most one plain cell takes, well within
  std::size_t pending_size = 0;
  char pending[PENDING_ROOM] = {};

  void flush() {
    out.append(pending, pending_size);
    pending_size = 0;
  }
  // The plain cells written, then `text`.
  void flush_with(std::string_view text) {
    if (pending_size + text.size() > PENDING_ROOM) flush();
    std::memcpy(pending + pending_size, text.data(), text.size());
    pending_size += text.size();
    flush();
  }

  // A plain cell, the most of a large sheet: a number, a shared text or a boolean without a
  // formula, on a sheet without table headers, spills or cell pictures, made in one buffer and
  // appended at once. False (nothing written) for any other cell.
  bool write_plain(std::uint32_t row, std::uint32_t col, const model::Cell& stored, std::uint32_t style) {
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

  void write(std::uint32_t row, std::uint32_t col, const model::Cell* stored) {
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
};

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

// A stretch of a sheet's rows: its bands, and the extra cells and row settings among them.
struct RowStretch {
  model::BandMap::const_iterator band;
  model::BandMap::const_iterator band_end;
  std::vector<CellRef>::const_iterator extra;
  std::vector<CellRef>::const_iterator extra_end;
  model::LineMap::const_iterator line;
  model::LineMap::const_iterator line_end;
};

// Calls on_row(row, stored cells or null, row settings or null, extra cells [e, e_end)) for every row
// of the stretch that has stored cells, extra cells or settings, in order.
template <class OnRow>
void walk_rows(RowStretch s, OnRow&& on_row) {
  std::uint32_t band_row = 0;  // offset within the current band
  // Moves to the next stored row at or after the current position; gives false at the end.
  const auto settle = [&]() {
    while (s.band != s.band_end) {
      while (band_row < model::BAND_ROWS && s.band->second->rows[band_row].empty()) ++band_row;
      if (band_row < model::BAND_ROWS) return true;
      ++s.band;
      band_row = 0;
    }
    return false;
  };
  constexpr std::uint64_t NONE = ~std::uint64_t(0);
  for (;;) {
    const std::uint64_t store_row = settle() ? std::uint64_t(s.band->first) * model::BAND_ROWS + band_row : NONE;
    const std::uint64_t extra_row = s.extra != s.extra_end ? s.extra->row : NONE;
    const std::uint64_t line_row = s.line != s.line_end ? s.line->first : NONE;
    const std::uint64_t next = std::min({store_row, extra_row, line_row});
    if (next == NONE) break;
    const auto row = static_cast<std::uint32_t>(next);

    const model::RowCells* stored = store_row == next ? &s.band->second->rows[band_row] : nullptr;
    const LineInfo* info = line_row == next ? &s.line->second : nullptr;
    auto extra_end = s.extra;
    while (extra_end != s.extra_end && extra_end->row == row) ++extra_end;
    on_row(row, stored, info, s.extra, extra_end);
    if (stored != nullptr) ++band_row;
    s.extra = extra_end;
    if (info != nullptr) ++s.line;
  }
}

// Calls on_cell(col, stored cell or null) for the stored and extra cells of a row, by column.
template <class OnCell>
void walk_cells(const model::RowCells* stored, std::vector<CellRef>::const_iterator e,
                std::vector<CellRef>::const_iterator e_end, OnCell&& on_cell) {
  auto s = stored != nullptr ? stored->begin() : model::RowCells::const_iterator();
  const auto s_end = stored != nullptr ? stored->end() : model::RowCells::const_iterator();
  while (s != s_end || e != e_end) {
    const std::uint32_t sc = s != s_end ? s->first : core::COL_COUNT;
    const std::uint32_t ec = e != e_end ? e->col : core::COL_COUNT;
    if (sc <= ec) {
      on_cell(sc, &s->second);
      ++s;
      if (ec == sc) ++e;
    } else {
      on_cell(ec, nullptr);
      ++e;
    }
  }
}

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

// ---- The rows written on several threads ----

// Sheets of this many stored cells up are written in stretches of rows on several threads, when the
// process may run on at least MIN_ROW_WRITERS processors: on fewer, the compression of the text keeps
// them busy while one thread writes it, and writing on more would only add the numbering ahead.
constexpr std::uint64_t PARALLEL_CELLS = 131072;
constexpr unsigned MIN_ROW_WRITERS = 4;
constexpr unsigned MAX_ROW_WRITERS = 16;
constexpr std::size_t RUNS_PER_THREAD = 4;

// The sheet's rows cut between bands into stretches of about `cells` stored cells each; the first
// stretch starts at row 0 and the last runs to the end of the grid.
std::vector<RowStretch> cut_rows(const Sheet& sheet, const std::vector<CellRef>& extras, std::uint64_t cells) {
  const model::BandMap& bands = sheet.cells.bands();
  std::vector<std::pair<model::BandMap::const_iterator, std::uint32_t>> starts;  // first band, first row
  starts.emplace_back(bands.begin(), 0);
  std::uint64_t held = 0;
  for (auto band = bands.begin(); band != bands.end();) {
    held += band->second->cell_count();
    ++band;
    if (held >= cells && band != bands.end()) {
      starts.emplace_back(band, band->first * model::BAND_ROWS);
      held = 0;
    }
  }
  std::vector<RowStretch> stretches;
  stretches.reserve(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const bool last = k + 1 == starts.size();
    RowStretch s;
    s.band = starts[k].first;
    s.band_end = last ? bands.end() : starts[k + 1].first;
    s.extra = std::lower_bound(extras.begin(), extras.end(), CellRef{starts[k].second, 0});
    s.extra_end = last ? extras.end() : std::lower_bound(extras.begin(), extras.end(), CellRef{starts[k + 1].second, 0});
    s.line = sheet.rows.lower_bound(starts[k].second);
    s.line_end = last ? sheet.rows.end() : sheet.rows.lower_bound(starts[k + 1].second);
    stretches.push_back(s);
  }
  return stretches;
}

// The shared texts of a run of stretches numbered within it, in the order its cells are written: each
// text met first there with its hash, and the run's number of every shared-text cell in turn. The
// sheet's numbers follow by taking the runs in order.
struct RunTexts {
  std::vector<std::pair<std::string_view, std::size_t>> fresh;
  std::vector<std::uint32_t> numbers;
  std::vector<std::size_t> starts;     // per stretch of the run, where its cells' numbers start
  std::vector<core::SharedText> held;  // texts of values made for the writing, kept while they are named
  std::vector<std::uint32_t> sheet_numbers;  // by number within the run: the sheet's number
};

class StretchTextTable {
 public:
  void add(std::string_view text, const void* identity, RunTexts& out) {
    auto& seen = recent_[(reinterpret_cast<std::uintptr_t>(identity) >> 4) % RECENT];
    if (seen.first == identity) {
      out.numbers.push_back(seen.second);
      return;
    }
    const std::size_t hash = std::hash<std::string_view>{}(text);
    if ((out.fresh.size() + 1) * 2 > slots_.size()) grow(out);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
      const auto& [known, known_hash] = out.fresh[slots_[i] - 1];
      if (known_hash == hash && known == text) {
        seen = {identity, slots_[i] - 1};
        out.numbers.push_back(slots_[i] - 1);
        return;
      }
    }
    const auto number = static_cast<std::uint32_t>(out.fresh.size());
    out.fresh.emplace_back(text, hash);
    slots_[i] = number + 1;
    seen = {identity, number};
    out.numbers.push_back(number);
  }

 private:
  static constexpr std::size_t RECENT = 1024;

  void grow(const RunTexts& out) {
    std::vector<std::uint32_t> grown(slots_.empty() ? 256 : slots_.size() * 2, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::uint32_t n = 0; n < out.fresh.size(); ++n) {
      std::size_t i = out.fresh[n].second & mask;
      while (grown[i] != 0) i = (i + 1) & mask;
      grown[i] = n + 1;
    }
    slots_ = std::move(grown);
  }

  std::vector<std::uint32_t> slots_;  // number + 1 of a text in `fresh`; 0 a free slot
  std::array<std::pair<const void*, std::uint32_t>, RECENT> recent_{};
};

// The shared texts of stretches [first, last), found as CellWriter::write finds them (no cell
// pictures here).
RunTexts run_texts(const SheetMaps& maps, const std::vector<RowStretch>& stretches, std::size_t first,
                   std::size_t last) {
  RunTexts texts;
  StretchTextTable table;
  for (std::size_t k = first; k < last; ++k) {
    texts.starts.push_back(texts.numbers.size());
    walk_rows(stretches[k], [&](std::uint32_t row, const model::RowCells* stored, const LineInfo*,
                                std::vector<CellRef>::const_iterator e, std::vector<CellRef>::const_iterator e_end) {
      walk_cells(stored, e, e_end, [&](std::uint32_t col, const model::Cell* cell) {
        Value replaced;
        const WrittenCell w = written_cell(maps, CellRef{row, col}, cell, replaced);
        if (w.header != nullptr) {
          table.add(*w.header, w.header, texts);
        } else if (w.formula == nullptr && w.value->is_text()) {
          const core::SharedText& text = w.value->shared_text();
          // A text made for this cell alone is kept, so that its address names it while the run is read.
          if (w.value == &replaced) texts.held.push_back(text);
          table.add(*text, text.get(), texts);
        }
      });
    });
  }
  return texts;
}

// The rows of a sheet of many cells (no cell pictures), in stretches on several threads: each run of
// stretches has its shared texts found and numbered within it on a thread; here the runs are numbered
// for the sheet in order; then each stretch of a numbered run is written on a thread, and the
// stretches are handed on in order, a few written ahead at most. Gives false, having written
// nothing, when no thread can be had.
bool write_rows_in_stretches(CellWriter& cells, const std::vector<CellRef>& extras, unsigned threads,
                             EntryStream* stream) {
  const Sheet& sheet = cells.sheet;
  const std::uint64_t per_stretch = std::clamp<std::uint64_t>(sheet.cells.len() / (std::uint64_t(threads) * 32),
                                                              4096, 16384);
  const std::vector<RowStretch> stretches = cut_rows(sheet, extras, per_stretch);
  const std::size_t count = stretches.size();
  // The texts are numbered in runs of stretches, few enough that a text met in many of them is
  // numbered for the sheet only a few times.
  const std::size_t per_run = (count + RUNS_PER_THREAD * threads - 1) / (RUNS_PER_THREAD * threads);
  const std::size_t run_count = (count + per_run - 1) / per_run;
  std::vector<RunTexts> texts(run_count);
  // Stretches written and not yet handed on, at most: the writers keep ahead of the stream without
  // holding much of the sheet's text.
  const std::size_t ahead = std::size_t(threads) + 2;

  std::mutex mutex;
  std::condition_variable work_cv;  // for the threads: a run numbered, a stretch handed on, the end
  std::condition_variable done_cv;  // for this one: a run's texts found, a stretch written, a failure
  std::size_t next_run = 0;         // the next run whose texts are to be found
  std::vector<char> run_found(run_count, 0);
  std::size_t numbered = 0;  // runs numbered for the sheet
  std::vector<std::size_t> run_left(run_count, per_run);  // per run, the stretches left to write
  run_left.back() = count - (run_count - 1) * per_run;
  std::size_t next = 0;      // the next stretch to write
  std::vector<std::string> written(count);
  std::vector<char> done(count, 0);
  std::size_t handed = 0;          // stretches handed on
  std::vector<std::string> spare;  // room of stretches handed on already
  bool stop = false;
  bool dynamic_arrays = false;
  bool full_calc_on_load = false;
  std::exception_ptr failure;

  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      const auto can_write = [&] { return next < count && next / per_run < numbered && next < handed + ahead; };
      // Runs are found a few ahead of their numbering at most, and so held briefly.
      const auto can_find = [&] { return next_run < run_count && next_run < numbered + threads; };
      work_cv.wait(lock, [&] { return stop || next >= count || can_write() || can_find(); });
      if (stop || next >= count) return;
      try {
        if (can_write()) {
          const std::size_t k = next++;
          std::string text;
          if (!spare.empty()) {
            text = std::move(spare.back());
            spare.pop_back();
          }
          lock.unlock();
          const RunTexts& run = texts[k / per_run];
          const TextNumbers numbers{nullptr, run.numbers.data() + run.starts[k % per_run], run.sheet_numbers.data()};
          CellWriter writer{cells.workbook, cells.sheet, cells.sheet_index, cells.style_count, cells.parts,
                            cells.maps,     text,        numbers};
          write_rows(writer, stretches[k], nullptr);
          lock.lock();
          written[k] = std::move(text);
          done[k] = 1;
          if (--run_left[k / per_run] == 0) {
            RunTexts& finished = texts[k / per_run];  // read by no writer any more
            std::vector<std::uint32_t>().swap(finished.numbers);
            std::vector<std::uint32_t>().swap(finished.sheet_numbers);
          }
          dynamic_arrays = dynamic_arrays || writer.dynamic_arrays;
          full_calc_on_load = full_calc_on_load || writer.full_calc_on_load;
        } else {
          const std::size_t g = next_run++;
          lock.unlock();
          RunTexts found = run_texts(cells.maps, stretches, g * per_run, std::min(count, (g + 1) * per_run));
          lock.lock();
          texts[g] = std::move(found);
          run_found[g] = 1;
        }
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      done_cv.notify_all();
    }
  };
  std::vector<std::jthread> writers;
  writers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      writers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  if (writers.empty()) return false;
  const auto finish = [&] {
    {
      const std::lock_guard lock(mutex);
      stop = true;
    }
    work_cv.notify_all();
    writers.clear();
  };
  try {
    if (stream != nullptr) {
      stream->append(cells.out);
      cells.out.clear();
    }
    SharedStringTable& table = cells.parts.shared_strings;
    std::unique_lock lock(mutex);
    for (std::size_t k = 0; k < count;) {
      done_cv.wait(lock, [&] { return stop || (numbered < run_count && run_found[numbered] != 0) || done[k] != 0; });
      if (stop) break;
      if (numbered < run_count && run_found[numbered] != 0) {
        RunTexts& t = texts[numbered];
        lock.unlock();
        t.sheet_numbers.reserve(t.fresh.size());
        for (const auto& [text, hash] : t.fresh) t.sheet_numbers.push_back(shared_string_number(table, text, hash));
        table.count += t.numbers.size();
        std::vector<std::pair<std::string_view, std::size_t>>().swap(t.fresh);
        std::vector<core::SharedText>().swap(t.held);
        lock.lock();
        ++numbered;
        work_cv.notify_all();
        continue;
      }
      std::string text = std::move(written[k]);
      lock.unlock();
      if (stream != nullptr) {
        stream->append(text);
      } else {
        cells.out += text;
      }
      text.clear();
      lock.lock();
      ++k;
      ++handed;
      spare.push_back(std::move(text));
      work_cv.notify_all();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (failure) std::rethrow_exception(failure);
  cells.dynamic_arrays = cells.dynamic_arrays || dynamic_arrays;
  cells.full_calc_on_load = cells.full_calc_on_load || full_calc_on_load;
  return true;
}

void write_sheet_data(CellWriter& cells, const std::vector<CellRef>& extras, EntryStream* stream) {
  const Sheet& sheet = cells.sheet;
  cells.out += "<sheetData>";
  const unsigned threads = std::min(core::usable_processors(), MAX_ROW_WRITERS);
  if (!(threads >= MIN_ROW_WRITERS && sheet.cell_pictures.empty() && sheet.cells.len() >= PARALLEL_CELLS &&
        write_rows_in_stretches(cells, extras, threads, stream))) {
    const RowStretch all{sheet.cells.bands().begin(), sheet.cells.bands().end(), extras.begin(), extras.end(),
                         sheet.rows.begin(),          sheet.rows.end()};
    write_rows(cells, all, stream);
  }
  cells.out += "</sheetData>";
}

void write_dimension(std::string& out, const Sheet& sheet, const SheetMaps& maps) {
  std::optional<RangeRef> bounds = model::cell_store_bounds(sheet.cells);
  const auto widen = [&bounds](const CellRef& c) {
    if (!bounds) {
      bounds = RangeRef::single(c);
      return;
    }
    bounds->start.row = std::min(bounds->start.row, c.row);
    bounds->start.col = std::min(bounds->start.col, c.col);
    bounds->end.row = std::max(bounds->end.row, c.row);
    bounds->end.col = std::max(bounds->end.col, c.col);
  };
  for (const auto& [at, text] : maps.headers) widen(at);
  for (const auto& [at, value] : maps.spilled) widen(at);
  out += "<dimension ref=\"";
  out += bounds ? core::range_ref_to_a1(*bounds) : std::string("A1");
  out += "\"/>";
}

}  // namespace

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
  write_data_validations(out, sheet.validations);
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
