#include "display/display_text.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "core/dates.hpp"
#include "core/typed_input.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/render.hpp"

namespace quorvel::display {

namespace {

constexpr std::size_t CACHE_LIMIT = 4096;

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

bool has_datetime_section(const numfmt::NumberFormat& format) {
  for (const numfmt::FormatSection& section : format.sections) {
    if (section.kind == numfmt::SectionKind::DateTime) return true;
  }
  return false;
}

bool reads_back_as(std::string_view text, bool date1904, double x) {
  const core::ParsedInput parsed = core::parse_input(text, date1904);
  return parsed.value.is_number() && std::fabs(parsed.value.as_number() - x) < 1e-9;
}

std::string two_digits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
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
  numfmt::SharedNumberFormat parsed = numfmt::parse_number_format(code);
  {
    std::lock_guard<std::mutex> hold(cache.lock);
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
  if (formula_shown(workbook, sheet, row, col)) return "=" + model::get_cell(sheet.cells, row, col)->formula->text;
  return cell_display_text(workbook, sheet, row, col);
}

std::string cell_edit_text(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                           std::uint32_t col) {
  const model::Cell* cell = model::get_cell(sheet.cells, row, col);
  std::string base;
  if (!sheet.cell_pictures.contains(core::CellRef{row, col}) && cell != nullptr) base = model::cell_input_text(*cell);
  if (cell == nullptr || !cell->value.is_number() || cell->formula) return base;
  const double x = cell->value.as_number();
  const bool d1904 = workbook.date1904();
  const model::Style& style = model::style_by_id(workbook.styles, cell->style);
  const numfmt::SharedNumberFormat format = lookup_number_format(style.num_fmt_code());
  if (!has_datetime_section(*format)) return base;
  std::string rendered = numfmt::render_number_format(cell->value, *format, d1904).text;
  if (reads_back_as(rendered, d1904, x)) return rendered;
  const auto parts = core::serial_to_datetime(d1904, x);
  if (!parts) return base;
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%s-%s", parts->year, two_digits(parts->month).c_str(),
                two_digits(parts->day).c_str());
  const std::string time = two_digits(parts->hour) + ":" + two_digits(parts->minute) + ":" + two_digits(parts->second);
  std::string candidate;
  if (x < 1) {
    candidate = time;
  } else if (x == std::floor(x)) {
    candidate = date;
  } else {
    candidate = std::string(date) + " " + time;
  }
  return reads_back_as(candidate, d1904, x) ? candidate : base;
}

bool in_spill_range(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::CellRef cell{row, col};
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (anchor.row > row) break;  // areas start at their anchors, ordered by row
    if (anchor != cell && area.contains(cell)) return true;
  }
  return false;
}

}  // namespace quorvel::display
