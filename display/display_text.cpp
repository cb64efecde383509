/*
 * Turns a cell's value, formula and style into the text it shows and the text an edit starts from.
 * Display goes from the style in force to its format code, through lookup_number_format to a
 * parsed format, then to the renderer; entry text uses the parsed format only to choose an entry
 * shape. Parsed formats are shared by the whole process behind a mutex, with a small ring per
 * thread in front.
 */
#include "display/display_text.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "core/dates.hpp"
#include "core/entry_text.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/render.hpp"

namespace quorvel::display {

namespace {

constexpr std::size_t CACHE_LIMIT = 4096;

// Together with the transparent equal_to<> in the map, this lets find take a string_view without
// building a std::string; the standard gives equal text the same hash in both types.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct NumberFormatCache {
  std::mutex lock;
  std::unordered_map<std::string, numfmt::SharedNumberFormat, TextHash, std::equal_to<>> map;
};

NumberFormatCache& format_cache() {
  static NumberFormatCache cache;
  return cache;
}

const model::Style& style_in_force(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                                   std::uint32_t col) {
  return model::style_by_id(workbook.styles, model::effective_style_id(sheet, row, col));
}

}  // namespace

numfmt::SharedNumberFormat lookup_number_format(std::string_view code) {
  // The last few codes a thread asked for, so that threads drawing pages side by side do not wait on
  // each other's lookups of the same few formats.
  struct Recent {
    std::string code;
    numfmt::SharedNumberFormat format;
  };
  constexpr std::size_t RECENT = 8;
  thread_local std::array<Recent, RECENT> recent;
  thread_local std::size_t next_recent = 0;
  for (const Recent& r : recent) {
    // An unfilled slot has an empty code and no format, so without the test on format a lookup of
    // an empty code would match it and return an empty handle.
    if (r.format && r.code == code) return r.format;
  }
  const auto remember = [&](const numfmt::SharedNumberFormat& format) {
    Recent& slot = recent[next_recent];
    next_recent = (next_recent + 1) % RECENT;
    slot.code.assign(code);
    slot.format = format;
  };
  NumberFormatCache& cache = format_cache();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    if (auto it = cache.map.find(code); it != cache.map.end()) {
      remember(it->second);
      return it->second;
    }
  }
  // Parsed with the lock released, so a slow parse holds up no other lookup. Two threads that miss
  // the same code may each parse it, and the later result stays in the map.
  numfmt::SharedNumberFormat parsed = numfmt::parse_number_format(code);
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    // The rings keep their own handles, so a code dropped here can still be served to a thread
    // that asked for it lately, and number_format_cache_size does not count it.
    if (cache.map.size() > CACHE_LIMIT) cache.map.clear();
    cache.map.insert_or_assign(std::string(code), parsed);
  }
  remember(parsed);
  return parsed;
}

std::size_t number_format_cache_size() {
  NumberFormatCache& cache = format_cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  return cache.map.size();
}

std::string format_number_with(const core::Value& value, const numfmt::NumberFormat& format, bool date1904) {
  numfmt::FormattedText out = numfmt::render_number_format(value, format, date1904);
  // fill_at is a byte offset. A byte of the form 10xxxxxx continues a character: in a text
  // starting with é, stored as C3 A9, offset 1 lands on A9 and no space is inserted.
  if (out.fill && out.fill_at <= out.text.size()) {
    // Only on a character boundary: never inside a multi-byte character.
    const bool boundary =
        out.fill_at == out.text.size() || (static_cast<unsigned char>(out.text[out.fill_at]) & 0xC0) != 0x80;
    if (boundary) out.text.insert(out.fill_at, 1, ' ');
  }
  return std::move(out.text);
}

std::string format_number_with_code(const model::Workbook& workbook, const core::Value& value,
                                    std::string_view code) {
  return format_number_with(value, *lookup_number_format(code), workbook.date1904());
}

std::string cell_display_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                              std::uint32_t col) {
  const model::Style& style = style_in_force(workbook, sheet, row, col);
  return format_number_with_code(workbook, model::value_at(sheet, row, col), style.num_fmt_code());
}

bool formula_hidden(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                    std::uint32_t col) {
  if (!sheet.protection) return false;
  core::CellRef deciding{row, col};
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  if (cell == nullptr || !cell->formula) {
    bool found = false;
    // A covered cell takes the hidden flag from the anchor's style, not its own: with an array
    // anchored at A1 and covering A1:A3, asking about A3 reads the style of A1.
    for (const auto& [anchor, area] : sheet.spill_areas) {
      if (area.contains(core::CellRef{row, col})) {
        deciding = anchor;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return style_in_force(workbook, sheet, deciding.row, deciding.col).protection.hidden;
}

bool formula_shown(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (!sheet.show_formulas) return false;
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  return cell != nullptr && cell->formula && !in_spill_range(sheet, row, col) &&
         !formula_hidden(workbook, sheet, row, col);
}

std::string shown_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                       std::uint32_t col) {
  // formula_shown has already found the cell and its formula, so both dereferences hold.
  if (formula_shown(workbook, sheet, row, col)) return "=" + model::get_cell(sheet.cells, row, col)->formula->text;
  return cell_display_text(workbook, sheet, row, col);
}

core::EntryShape entry_shape(const model::Workbook& workbook, const model::Cell& cell) {
  const std::string_view code = model::style_by_id(workbook.styles, cell.style).num_fmt_code();
  if (code == "@") return core::EntryShape::Text;
  if (!cell.value.is_number()) return core::EntryShape::General;
  const numfmt::SharedNumberFormat format = lookup_number_format(code);
  if (format->is_general || format->sections.empty()) return core::EntryShape::General;
  const numfmt::FormatSection& first = format->sections.front();
  // The first section decides here even for a negative value. A date part outranks an elapsed one,
  // and a section with neither counts as a time: yyyy-mm-dd hh:mm gives Date, [h]:mm Elapsed, h:mm
  // Time.
  if (first.kind == numfmt::SectionKind::DateTime) {
    bool date = false, elapsed = false;
    for (const numfmt::FormatToken& token : first.tokens) {
      if (token.kind != numfmt::TokenKind::DateTime) continue;
      using P = numfmt::DatePart;
      date = date || token.part == P::Year || token.part == P::Month || token.part == P::Day;
      elapsed = elapsed || token.part == P::ElapsedHours || token.part == P::ElapsedMinutes ||
                token.part == P::ElapsedSeconds;
    }
    return date ? core::EntryShape::Date : elapsed ? core::EntryShape::Elapsed : core::EntryShape::Time;
  }
  // The section a negative number takes, when the format has one of its own.
  const bool negative =
      cell.value.as_number() < 0 && format->numeric_section_count >= 2 && format->sections.size() >= 2;
  // With 0.00;0% the value -0.25 takes the second section and gives Percent, while 0.25 takes the
  // first and gives General.
  const numfmt::FormatSection& shown = negative ? format->sections[1] : first;
  return shown.percent_count > 0 ? core::EntryShape::Percent : core::EntryShape::General;
}

std::string cell_entry_text(const model::Workbook& workbook, const model::Cell& cell) {
  if (cell.formula) return model::cell_input_text(cell);
  return core::entry_text(cell.value, entry_shape(workbook, cell), workbook.date1904());
}

std::string cell_edit_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                           std::uint32_t col) {
  if (sheet.cell_pictures.contains(core::CellRef{row, col})) return {};
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  return cell != nullptr ? cell_entry_text(workbook, *cell) : std::string();
}

bool in_spill_range(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::CellRef cell{row, col};
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (anchor.row > row) break;  // areas start at their anchors, ordered by row
    // An anchor lies inside its own area and must be left out, or formula_shown would refuse the
    // very cell that owns the array formula.
    if (anchor != cell && area.contains(cell)) return true;
  }
  return false;
}

}  // namespace quorvel::display
