// Resolving a pivot source text and taking the snapshot of its cells.

#include "engine/pivot/cache.hpp"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "formula/printer.hpp"
#include "engine/pivot/source_text.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "numfmt/format_code.hpp"

namespace quorvel::engine::pivot {

namespace {

// Turns the text of a source into a sheet and rectangle, then reads that rectangle into a cache of
// field names, formats, column kinds and rows. The resolver tries a table, an A1 reference and a
// defined name in that order, calling itself for the name's formula. The reader first settles the
// field names and number formats, then either takes the rows of an earlier cache or walks the
// sheet in pieces that may run on several threads. Each piece writes its own part of a shared
// grid, and the calling thread joins the results afterwards. The thread and piece settings are
// process-wide atomics.
constexpr std::string_view CACHE_BAD_REFERENCE = "The reference isn't valid.";
// Zero-based indexes of the sheet's last row and column. A reference that runs from 0 to one of
// them is taken as whole columns or whole rows.
constexpr std::uint32_t CACHE_LAST_ROW = 1'048'575;
constexpr std::uint32_t CACHE_LAST_COL = 16'383;

core::Err<std::string> cache_fail(std::string_view message) { return core::Err{std::string(message)}; }

constexpr unsigned CACHE_MOST_THREADS = 8;
constexpr std::size_t CACHE_PIECE_ROWS = 32'768;
std::atomic<bool> cache_spread_set{false};
std::atomic<unsigned> cache_spread_threads{0};
std::atomic<std::size_t> cache_spread_rows{CACHE_PIECE_ROWS};

// The source with white space and leading "=" signs dropped.
std::string_view cache_clean_source(std::string_view text) {
  text = core::trim_white_space(text);
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  // Trimmed again because white space may follow the equals sign: " = A1:C9" ends as "A1:C9".
  return core::trim_white_space(text);
}

bool cache_has_date_section(std::string_view code) {
  const numfmt::SharedNumberFormat format = display::lookup_number_format(code);
  if (!format) return false;
  // One date section is enough, so a code whose other sections are plain still counts as a date
  // format.
  for (const numfmt::FormatSection& section : format->sections) {
    if (section.kind == numfmt::SectionKind::DateTime) return true;
  }
  return false;
}

// The last row of the used range, found from the last band of stored cells when nothing spills
// (the bounds of a store whose bounds are not kept are a walk over every row).
std::optional<std::uint32_t> cache_last_row(const model::Sheet& sheet) {
  const model::BandMap& bands = sheet.cells.bands();
  // Spilled values are kept apart from the cell bands, so with spills the last band could end
  // above the last value and the used range is asked instead.
  if (sheet.spill_values.empty() && !bands.empty()) {
    const auto& [index, band] = bands.back();
    // Scanned upwards from the bottom of the band, so the first row with cells is the last one of
    // the sheet. If the whole band turns out empty, the used range below decides.
    for (std::uint32_t i = model::BAND_ROWS; i-- > 0;) {
      if (!band->rows[i].empty()) return index * model::BAND_ROWS + i;
    }
  }
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (!used) return std::nullopt;
  return used->end.row;
}

}  // namespace

PivotSpread pivot_spread() {
  if (!cache_spread_set.load(std::memory_order_relaxed)) {
    return PivotSpread{std::min(core::usable_processors(), CACHE_MOST_THREADS), CACHE_PIECE_ROWS};
  }
  return PivotSpread{cache_spread_threads.load(std::memory_order_relaxed),
                     cache_spread_rows.load(std::memory_order_relaxed)};
}

void set_pivot_spread(PivotSpread spread) {
  cache_spread_threads.store(spread.threads, std::memory_order_relaxed);
  // The piece count is found by dividing by this number, so it is kept at 1 or more.
  cache_spread_rows.store(std::max<std::size_t>(spread.piece_rows, 1), std::memory_order_relaxed);
  cache_spread_set.store(true, std::memory_order_relaxed);
}

void reset_pivot_spread() { cache_spread_set.store(false, std::memory_order_relaxed); }

std::optional<std::size_t> find_field(const std::vector<std::string>& field_names, std::string_view name) {
  for (std::size_t i = 0; i < field_names.size(); ++i) {
    if (core::equals_ascii_nocase(field_names[i], name)) return i;
  }
  return std::nullopt;
}

core::Result<ResolvedSource, std::string> resolve_pivot_source(const model::Workbook& workbook, std::string_view text,
                                                               std::size_t default_sheet, unsigned depth) {
  const std::string_view source = cache_clean_source(text);
  // The first call has depth 0, so four names can be followed and a fifth fails. This also ends
  // names that refer to each other in a circle.
  if (depth > 4 || source.empty()) return cache_fail(CACHE_BAD_REFERENCE);

  if (const auto found = model::find_table(workbook, source)) {
    const model::Table& table = workbook.sheets[found->sheet]->tables[found->table];
    // The first row of the resolved range is read as the field names, which a table without a
    // header row can't supply.
    if (!table.header_row) return cache_fail("The table needs a header row to be used as a PivotTable source.");
    core::RangeRef range = core::RangeRef::spanning(table.range.start, table.range.end);
    // The totals row is left out so that it isn't summed as a record: a table on A1:C10 gives
    // A1:C9. The height check keeps the end from moving above the start.
    if (table.totals_row && range.end.row > range.start.row) range.end.row -= 1;
    return ResolvedSource{found->sheet, range};
  }

  std::optional<std::string> sheet_part;
  std::string_view ref_part = source;
  // Split at the last "!", since a quoted sheet name may hold one itself: "'Go!'!A1:B9" gives the
  // sheet 'Go!' and the reference A1:B9.
  if (const std::size_t bang = source.rfind('!'); bang != std::string_view::npos) {
    std::string_view sheet = source.substr(0, bang);
    while (!sheet.empty() && sheet.front() == '\'') sheet.remove_prefix(1);
    while (!sheet.empty() && sheet.back() == '\'') sheet.remove_suffix(1);
    sheet_part = formula::unquote_sheet_name(sheet);
    ref_part = source.substr(bang + 1);
  }

  const std::optional<core::RangeRef> parsed = core::parse_a1(ref_part);
  if (!parsed) {
    if (!sheet_part) {
      // The name's formula goes through the whole resolution again, so a name may stand for a
      // table, a reference or another name.
      if (const model::DefinedName* name = model::find_defined_name(*workbook.names, source, default_sheet)) {
        return resolve_pivot_source(workbook, name->formula, default_sheet, depth + 1);
      }
    }
    return cache_fail(CACHE_BAD_REFERENCE);
  }

  std::size_t sheet_index = default_sheet;
  if (sheet_part) {
    const auto found = model::sheet_index(workbook.sheets, *sheet_part);
    if (!found) return cache_fail(CACHE_BAD_REFERENCE);
    sheet_index = *found;
  } else if (sheet_index >= workbook.sheets.size()) {
    return cache_fail(CACHE_BAD_REFERENCE);
  }

  core::RangeRef range = core::RangeRef::spanning(parsed->start, parsed->end);
  const bool all_rows = range.start.row == 0 && range.end.row == CACHE_LAST_ROW;
  const bool all_cols = range.start.col == 0 && range.end.col == CACHE_LAST_COL;
  // Whole columns A:C on a sheet used in A1:F200 become A1:C200. The start is clipped too, so when
  // the used range begins at row 3, row 3 becomes the header row.
  if (all_rows || all_cols) {
    const std::optional<core::RangeRef> used = model::used_range(*workbook.sheets[sheet_index]);
    if (!used) return cache_fail(CACHE_BAD_REFERENCE);
    core::RangeRef clipped{{std::max(range.start.row, used->start.row), std::max(range.start.col, used->start.col)},
                           {std::min(range.end.row, used->end.row), std::min(range.end.col, used->end.col)}};
    // The reference and the used range don't overlap. For H:H on a sheet used in A1:C20, the start
    // column is 7 and the end column 2.
    if (clipped.start.row > clipped.end.row || clipped.start.col > clipped.end.col) {
      return cache_fail(CACHE_BAD_REFERENCE);
    }
    range = clipped;
  }
  return ResolvedSource{sheet_index, range};
}

core::Result<PivotCache, std::string> build_pivot_cache(const model::Workbook& workbook, std::string_view source,
                                                        std::size_t default_sheet, PivotCache* rows_from) {
  auto resolved = resolve_pivot_source(workbook, source, default_sheet);
  if (!resolved) return core::Err{resolved.error()};
  if (resolved->sheet >= workbook.sheets.size()) return cache_fail(CACHE_BAD_REFERENCE);
  const core::RangeRef range = resolved->range;
  // Counted in 64 bits because a full sheet has 17,179,869,184 cells, more than 32 bits hold.
  const std::uint64_t height = std::uint64_t(range.end.row) - range.start.row + 1;
  const std::uint64_t width = std::uint64_t(range.end.col) - range.start.col + 1;
  if (height * width > MAX_SOURCE_CELLS) return cache_fail("The source range is too large for a PivotTable.");

  const model::Sheet& sheet = *workbook.sheets[resolved->sheet];
  PivotCache cache;
  cache.sheet = resolved->sheet;
  cache.range = range;

  // Field names, made unique ignoring ASCII case.
  std::unordered_set<std::string> taken;
  // Remembers for each folded header the next number to try, so a long run of equal headers
  // doesn't count up from 2 each time.
  std::unordered_map<std::string, std::uint64_t> next_suffix;
  cache.field_names.reserve(width);
  for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
    // The displayed text names the field, so a date or number in the header is named as it is
    // formatted.
    const std::string shown = display::shown_text(workbook, sheet, range.start.row, c);
    const std::string header(core::trim_white_space(shown));
    if (header.empty()) {
      return cache_fail(
          "The PivotTable field name is not valid. To create a PivotTable, you must use data that is organized as a "
          "list with labeled columns.");
    }
    const std::string folded = core::ascii_lower(header);
    auto [slot, fresh] = next_suffix.try_emplace(folded, 2);
    std::uint64_t n = slot->second;
    std::string candidate = header;
    // The headers "Sales", "sales", "Sales2" become "Sales", "sales2", "Sales22": the third
    // collides with the name just made for the second and gets a suffix of its own.
    while (taken.contains(core::ascii_lower(candidate))) {
      candidate = header + std::to_string(n);
      ++n;
    }
    slot->second = n;
    taken.insert(core::ascii_lower(candidate));
    cache.field_names.push_back(std::move(candidate));
  }

  // Number formats at the first data row.
  cache.number_formats.reserve(width);
  for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
    if (range.end.row == range.start.row) {
      cache.number_formats.emplace_back("General");
    } else {
      // The style of the first data row stands for the whole column, whatever the rows below it
      // use.
      const std::uint32_t id = model::effective_style_id(sheet, range.start.row + 1, c);
      cache.number_formats.push_back(model::style_by_id(*workbook.styles, id).num_fmt_code());
    }
  }

  // The same sheet record and rectangle mean the same cells. A cache whose rows were already taken
  // has given up its sheet pointer, so it doesn't match here again.
  if (rows_from != nullptr && rows_from->source_sheet == workbook.sheets[resolved->sheet] &&
      rows_from->range == range && rows_from->width() == width && rows_from->is_numeric.size() == width) {
    cache.source_sheet = std::move(rows_from->source_sheet);
    cache.cells = std::move(rows_from->cells);
    // Shared rather than moved: some of the cell pointers may lead into this deque, and the other
    // cache keeps a valid one.
    cache.made = rows_from->made;
    cache.is_numeric = rows_from->is_numeric;
    // Gives the emptied cache a row count of 0 for certain, as a moved-from vector has no promised
    // content.
    rows_from->cells.clear();
    // Worked out afresh, because the number formats were read again and may differ from those of
    // the earlier cache.
    cache.is_date.assign(width, false);
    for (std::size_t c = 0; c < width; ++c) {
      cache.is_date[c] = cache.is_numeric[c] && cache_has_date_section(cache.number_formats[c]);
    }
    return cache;
  }

  // Data rows, piece by piece. Rows below the last stored row are all Empty, so the walk stops there.
  // Each piece notes of every column whether it met a value (1) and a value that is no number (2).
  cache.source_sheet = workbook.sheets[resolved->sheet];
  std::vector<std::uint8_t> seen(width, 0);
  if (range.end.row > range.start.row) {
    // Blank places in the grid point to this one value. It is static because the pointers stay in
    // the cache after this function returns.
    static const core::Value empty;
    const std::optional<std::uint32_t> used_last = cache_last_row(sheet);
    const std::uint32_t first = range.start.row + 1;
    // With nothing used on the sheet, last falls just before first and the walk is skipped. First
    // is at least 1, so the subtraction can't wrap.
    const std::uint32_t last = used_last ? std::min(range.end.row, *used_last) : first - 1;
    if (last >= first) {
      const std::size_t w = static_cast<std::size_t>(width);
      const std::size_t height = std::size_t(last - first) + 1;
      const PivotSpread spread = pivot_spread();
      // Rounded up: 70,000 rows in pieces of 32,768 make 3 pieces, the last with 4,464 rows.
      const std::size_t pieces = (height + spread.piece_rows - 1) / spread.piece_rows;
      decltype(cache.cells) grid;
      grid.resize(height * w);
      // Bytes rather than vector<bool>, whose neighbouring rows would share storage and let two
      // threads write the same byte at the edge of a piece.
      std::vector<std::uint8_t> filled(height, 0);
      struct CachePiece {
        std::vector<std::uint8_t> seen;
        // Held by the piece until the join, since several threads can't append to the one shared
        // deque.
        std::vector<std::pair<std::size_t, core::Value>> scalars;  // an array's first element, by grid place
      };
      std::vector<CachePiece> parts(pieces);
      const auto read_piece = [&](unsigned, std::size_t p) {
        const std::size_t top = p * spread.piece_rows;
        const std::size_t bottom = std::min(height, top + spread.piece_rows);
        // The resize left the pointers unset, so the piece must fill its part before storing
        // values; otherwise blank cells would hold garbage.
        std::fill(grid.begin() + std::ptrdiff_t(top * w), grid.begin() + std::ptrdiff_t(bottom * w), &empty);
        CachePiece& part = parts[p];
        part.seen.assign(w, 0);
        const auto keep = [&](std::size_t r, std::size_t c, const core::Value& v) {
          if (v.is_array()) {
            // An array whose first element is empty counts as a blank cell and doesn't keep its
            // row.
            core::Value scalar = core::value_to_scalar(v);
            if (scalar.is_empty()) return;
            // 3 sets both bits, so one value that isn't a number marks the column for good: 5 and
            // then "x" give 1 | 3 = 3.
            part.seen[c] |= scalar.is_number() ? 1 : 3;
            part.scalars.emplace_back(r * w + c, std::move(scalar));
          } else {
            part.seen[c] |= v.is_number() ? 1 : 3;
            grid[r * w + c] = &v;
          }
          filled[r] = 1;
        };
        const auto top_row = static_cast<std::uint32_t>(first + top);
        const auto bottom_row = static_cast<std::uint32_t>(first + bottom - 1);
        // Without spills only stored cells are visited, which is quick on sparse sheets. With
        // spills each position is looked up, because a spilled value has no stored cell to meet.
        if (sheet.spill_values.empty()) {
          const core::RangeRef body{{top_row, range.start.col}, {bottom_row, range.end.col}};
          for (const model::CellEntry entry : model::cells_in_range(sheet.cells, body)) {
            if (entry.cell.value.is_empty()) continue;
            keep(entry.row - first, entry.col - range.start.col, entry.cell.value);
          }
        } else {
          for (std::uint32_t r = top_row; r <= bottom_row; ++r) {
            for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
              const core::Value* stored = model::cell_or_spill_value(sheet, r, c);
              if (stored == nullptr || stored->is_empty()) continue;
              keep(r - first, c - range.start.col, *stored);
            }
          }
        }
      };
      core::run_tasks(pieces > 1 ? std::max(spread.threads, 1u) : 1u, pieces, read_piece);
      for (CachePiece& part : parts) {
        for (std::size_t c = 0; c < w; ++c) seen[c] |= part.seen[c];
        for (auto& [at, scalar] : part.scalars) {
          // Appending to a deque leaves its elements where they are, so the pointers already
          // placed in the grid stay valid. A vector could move them.
          cache.made->push_back(std::move(scalar));
          grid[at] = &cache.made->back();
        }
      }
      // Rows without a value are dropped. With no such row the grid is taken whole and nothing is
      // copied.
      std::size_t kept = 0;
      for (const std::uint8_t f : filled) kept += f;
      if (kept == filled.size()) {
        cache.cells = std::move(grid);
      } else {
        cache.cells.reserve(kept * w);
        // The kept rows close up in their old order, so a cache row's index doesn't tell its sheet
        // row: if rows 0 and 2 of three are filled, row 2 becomes row 1.
        for (std::size_t r = 0; r < filled.size(); ++r) {
          if (filled[r]) {
            cache.cells.insert(cache.cells.end(), grid.begin() + std::ptrdiff_t(r * w),
                               grid.begin() + std::ptrdiff_t((r + 1) * w));
          }
        }
      }
    }
  }

  // Column kinds: a value met, and every one a number.
  cache.is_numeric.assign(width, false);
  cache.is_date.assign(width, false);
  for (std::size_t c = 0; c < width; ++c) {
    // A column with no values has 0 here and so isn't numeric, nor a date whatever its format.
    cache.is_numeric[c] = seen[c] == 1;
    cache.is_date[c] = cache.is_numeric[c] && cache_has_date_section(cache.number_formats[c]);
  }
  return cache;
}

}  // namespace quorvel::engine::pivot
