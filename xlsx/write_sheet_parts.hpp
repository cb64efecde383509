#pragma once
// What the worksheet writer's files share: the writer of cells and rows (xlsx/write_sheet.cpp), which
// the sheet's data written on several threads (xlsx/write_sheet_data.cpp) uses too, and the parts
// of a worksheet written around its cells (xlsx/write_sheet_settings.cpp), all of which the worksheet
// part (xlsx/write_sheet.cpp) writes in the element order of the schema.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {

// ---- Cells and rows ----

// The working maps of one sheet: table header texts, spilled values and array ranges.
struct SheetMaps {
  std::map<core::CellRef, std::string> headers;
  std::map<core::CellRef, core::Value> spilled;
  std::map<core::CellRef, core::RangeRef> arrays;
  std::vector<const model::Table*> tables;  // the tables that are written
};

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
  const core::Value* value = nullptr;
};

// What a cell other than a cell picture is written as (`replaced` keeps a value written in place of the stored one).
WrittenCell written_cell(const SheetMaps& maps, core::CellRef at, const model::Cell* stored, core::Value& replaced);

struct CellWriter {
  const model::Workbook& workbook;
  const model::Sheet& sheet;
  std::size_t sheet_index;
  std::size_t style_count;
  PackageParts& parts;  // cell pictures are registered here
  const SheetMaps& maps;
  std::string& out;
  TextNumbers texts;
  bool dynamic_arrays = false;     // a cell was written with cm="1"
  bool full_calc_on_load = false;  // a formula cell was written without a cached value

  void write_shared(std::uint32_t number);

  void write_value_only(const core::Value& v);

  void write_with_formula(std::uint32_t row, std::uint32_t col, const model::Formula& f, const core::Value& v);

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

  void flush();
  void flush_with(std::string_view text);

  bool write_plain(std::uint32_t row, std::uint32_t col, const model::Cell& stored, std::uint32_t style);

  void write(std::uint32_t row, std::uint32_t col, const model::Cell* stored);
};

// A stretch of a sheet's rows: its bands, and the extra cells and row settings among them.
struct RowStretch {
  model::BandMap::const_iterator band;
  model::BandMap::const_iterator band_end;
  std::vector<core::CellRef>::const_iterator extra;
  std::vector<core::CellRef>::const_iterator extra_end;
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
    const model::LineInfo* info = line_row == next ? &s.line->second : nullptr;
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
void walk_cells(const model::RowCells* stored, std::vector<core::CellRef>::const_iterator e,
                std::vector<core::CellRef>::const_iterator e_end, OnCell&& on_cell) {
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

// The rows of the stretch, written by `cells` (the text streamed when `stream` is given).
void write_rows(CellWriter& cells, const RowStretch& stretch, EntryStream* stream);

// ---- The sheet's data ----

// The `sheetData` element, its rows written in stretches on several threads for a large sheet.
void write_sheet_data(CellWriter& cells, const std::vector<core::CellRef>& extras, EntryStream* stream);
void write_dimension(std::string& out, const model::Sheet& sheet, const SheetMaps& maps);

// ---- Sheet properties, views, format and columns ----

void write_sheet_pr(std::string& out, const model::Sheet& sheet);
void write_sheet_views(std::string& out, const model::Sheet& sheet, bool is_active);
void write_sheet_format(std::string& out, const model::Sheet& sheet);
void write_cols(std::string& out, const model::Sheet& sheet, std::size_t style_count);

// ---- Merged cells, hyperlinks and print settings ----

void write_merges(std::string& out, const model::Sheet& sheet);
void write_hyperlinks(std::string& out, const model::Sheet& sheet, RelationshipList& rels);
void write_print_options(std::string& out, const model::PrintSettings& p);
void write_page_margins(std::string& out, const model::PrintSettings& p);
void write_page_setup(std::string& out, const model::PrintSettings& p, const std::optional<std::string>& printer_id);
void write_header_footer(std::string& out, const model::PrintSettings& p);
void write_breaks(std::string& out, std::string_view element, const std::vector<std::uint32_t>& breaks,
                  std::uint32_t max);

}  // namespace quorvel::xlsx
