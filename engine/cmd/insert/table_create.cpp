// Insert Table and Format as Table: the data region, the table-name rule, the header choice, and the
// body that settles the column names and appends the table.

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unicode/uchar.h>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "engine/cmd/insert/array_cut.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/cmd/insert/insert_texts.hpp"
#include "engine/references.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/table_style.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "calc/graph.hpp"
#include "engine/kept_numbers.hpp"

namespace quorvel::engine::insert {

namespace {

constexpr std::uint64_t MAX_TABLE_CELLS = 50'000'000;

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_wide_letter(char32_t c) { return c >= 0x80 && u_isalpha(static_cast<UChar32>(c)); }
bool is_wide_number(char32_t c) {
  if (c < 0x80) return false;
  const std::int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// "$"? one to three letters naming a column up to XFD, "$"? then one to seven digits naming a row from
// 1 to 1,048,576, and nothing else.
bool reads_as_cell_address(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '$') ++i;
  std::uint64_t col = 0;
  std::size_t letters = 0;
  while (i < text.size() && is_ascii_letter(static_cast<unsigned char>(text[i]))) {
    if (++letters > 3) return false;
    col = col * 26 + static_cast<std::uint64_t>(core::ascii_lower_char(text[i]) - 'a' + 1);
    ++i;
  }
  if (letters == 0 || col > core::COL_COUNT) return false;
  if (i < text.size() && text[i] == '$') ++i;
  const std::size_t digits_from = i;
  while (i < text.size() && is_ascii_digit(static_cast<unsigned char>(text[i]))) ++i;
  const std::size_t digits = i - digits_from;
  if (digits == 0 || digits > 7 || i != text.size()) return false;
  const std::uint64_t row = std::stoull(std::string(text.substr(digits_from)));
  return row >= 1 && row <= core::ROW_COUNT;
}

// A header cell's value as a column name: an error's literal, any other value as text.
std::string header_text(const core::Value& value) {
  if (value.is_error()) return std::string(core::error_literal(value.as_error()));
  auto text = core::value_to_text(value);
  return text.ok() ? std::move(*text) : std::string();
}

// Column names unique under ASCII case folding: a repeated name takes the lowest free number after it.
std::vector<std::string> unique_column_names(std::vector<std::string> names) {
  std::unordered_set<std::string> used;
  std::unordered_map<std::string, std::uint64_t> next_number;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (names[k].empty()) names[k] = "Column" + std::to_string(k + 1);
    const std::string base = names[k];
    const std::string base_key = core::ascii_lower(base);
    auto [slot, fresh] = next_number.try_emplace(base_key, 2);
    std::string candidate = base;
    std::uint64_t number = slot->second;
    while (used.count(core::ascii_lower(candidate)) != 0) {
      candidate = base + std::to_string(number);
      ++number;
    }
    // The number stays at the one the last candidate was tested with.
    if (candidate != base) slot->second = number - 1;
    used.insert(core::ascii_lower(candidate));
    names[k] = std::move(candidate);
  }
  return names;
}

bool region_has_header(const model::Sheet& sheet, const core::RangeRef& region) {
  if (region.end.row == region.start.row) return false;
  for (std::uint32_t c = region.start.col; c <= region.end.col; ++c) {
    if (!model::value_at(sheet, region.start.row, c).is_text()) return false;
  }
  return true;
}

bool name_taken(OpenWorkbook& book, std::string_view name) {
  if (table_name_taken(book, name)) return true;
  for (const model::DefinedName& n : book.model->names) {
    if (core::equals_ascii_nocase(n.name, name)) return true;
  }
  return false;
}

// A value or formula in the sheet's last row within the columns would be pushed off the sheet.
bool last_row_holds_data(const model::Sheet& sheet, std::uint32_t col_a, std::uint32_t col_b) {
  for (const auto& placed : model::cells_in_range(sheet.cells, {{core::MAX_ROW, col_a}, {core::MAX_ROW, col_b}})) {
    if (!placed.cell.value.is_empty() || placed.cell.formula) return true;
  }
  return false;
}

// Whether opening a row at the top of `below` (the rows from there to the sheet's end, in the
// region's columns) moves anything that formulas see: a stored cell or a spilled value there, or a
// formula cell of any sheet that reads a part of it (as the dependency graph knows).
bool table_create_shift_moves(const EditTransaction& tx, std::size_t sheet_index, const model::Sheet& sheet,
                              const core::RangeRef& below) {
  if (tx.graph == nullptr) return true;
  const model::CellRangeView cells = model::cells_in_range(sheet.cells, below);
  if (cells.begin() != cells.end()) return true;
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (area.intersection(below)) return true;
  }
  std::vector<calc::CellKey> readers;
  calc::range_dependents(tx.graph->get(), sheet_index, below, readers);
  return !readers.empty();
}

struct NewTable {
  std::size_t sheet = 0;
  core::RangeRef region;
  bool header = true;
  std::string name;
  std::string style;
  std::uint32_t id = 0;
};

CommandResult create_table_transaction(EditTransaction& tx, const NewTable& order) {
  auto sheet_or = sheet_mut_or_error(tx.workbook, order.sheet);
  if (!sheet_or.ok()) return core::Err{sheet_or.error()};
  model::Sheet* s = *sheet_or;
  core::RangeRef range = order.region;
  const std::uint32_t top = range.start.row;
  // Only what the new table's cells reach is recalculated, unless cells move (below).
  bool moved = false;
  if (!order.header) {
    if (last_row_holds_data(*s, range.start.col, range.end.col)) return core::Err{EngineError::message(std::string(DATA_LOSS_TEXT))};
    // One blank row opened at the region's first row, as inserting cells there would: notes, links,
    // rules, merges, pictures and every reference follow the moved cells.
    const SheetShift shift{formula::GridEdit::InsertCells{top, range.start.col, top, range.end.col,
                                                                 formula::LineAxis::Rows}};
    moved = table_create_shift_moves(tx, order.sheet, *s, {{top, range.start.col}, {core::MAX_ROW, range.end.col}});
    // Without a formula cell that reads the rows that move, only the other texts that hold positions follow.
    apply_structural_edit(tx.workbook, order.sheet, shift, {.formula_cells = moved});
    s = model::sheet_mut(tx.workbook, order.sheet);
    for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
      model::set_cell_value(*s, top, c, core::text_value_owned("Column" + std::to_string(c - range.start.col + 1)));
      tx.mark_changed(order.sheet, top, c);
    }
    if (range.end.row < core::MAX_ROW) ++range.end.row;
  }
  std::vector<std::string> names;
  names.reserve(range.end.col - range.start.col + 1);
  for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) names.push_back(header_text(model::value_at(*s, top, c)));
  names = unique_column_names(std::move(names));

  model::Table table;
  table.id = order.id;
  table.name = order.name;
  table.range = range;
  table.style = order.style;
  table.columns.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::uint32_t c = range.start.col + static_cast<std::uint32_t>(k);
    const model::Cell* cell = model::get_cell(s->cells, top, c);
    const bool same = cell != nullptr && !cell->formula && cell->value.is_text() && cell->value.as_text() == names[k] &&
                      !s->cell_pictures.contains(core::CellRef{top, c});
    if (!same) {
      model::set_cell_value(*s, top, c, core::text_value(names[k]));
      tx.mark_changed(order.sheet, top, c);
    }
    model::TableColumn column;
    column.name = std::move(names[k]);
    table.columns.push_back(std::move(column));
  }
  s->tables.push_back(std::move(table));
  // Formulas that name a table are recalculated with every change; the header cells' readers are
  // found from the changed cells. Moved cells are recalculated in full.
  // (A workbook calculated by hand is recalculated in full, as it was on every insert.)
  if (moved || tx.workbook.calc.mode == model::CalcMode::Manual) tx.full_recalc = true;
  Json result = Json::object();
  result["range"] = core::range_ref_to_a1(range);
  result["table"] = order.name;
  return result;
}

}  // namespace

core::Result<core::RangeRef, EngineError> resolve_data_region(const Engine& engine, const Json& params) {
  if (params.is_object() && params.contains("range")) {
    auto ranges = resolve_ranges_arg(engine, params);
    if (!ranges.ok()) return core::Err{ranges.error()};
    if (ranges->empty()) return core::RangeRef::single({0, 0});
    return ranges->front();
  }
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const core::RangeRef picked = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  if (picked.start == picked.end) {
    return current_region(*wb.sheets[wb.active_sheet], book->active_cell.row, book->active_cell.col);
  }
  return picked;
}

bool validate_table_name(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  std::size_t count = 0;
  while (pos < name.size()) {
    const char32_t c = core::decode_utf8(name, pos);
    if (++count > 255) return false;
    const bool ok = count == 1 ? is_ascii_letter(c) || c == '_' || c == '\\' || is_wide_letter(c)
                               : is_ascii_letter(c) || is_ascii_digit(c) || c == '.' || c == '_' || is_wide_letter(c) ||
                                     is_wide_number(c);
    if (!ok) return false;
  }
  return !reads_as_cell_address(name);
}

std::string default_table_name(const model::Workbook& workbook) {
  // "TableN" with the smallest N no table's name takes (letters in any case), in one pass over the
  // names: with k tables one of 1 ... k + 1 is free.
  std::size_t count = 0;
  for (const model::SharedSheet& sheet : workbook.sheets) count += sheet->tables.size();
  std::vector<bool> taken(count + 2, false);
  constexpr std::string_view PREFIX = "Table";
  for (const model::SharedSheet& sheet : workbook.sheets) {
    for (const model::Table& t : sheet->tables) {
      const std::string_view name = t.name;
      if (name.size() <= PREFIX.size() || !core::equals_ascii_nocase(name.substr(0, PREFIX.size()), PREFIX)) continue;
      const std::string_view digits = name.substr(PREFIX.size());
      if (digits[0] == '0' || digits.size() > 20) continue;  // "Table01" is not the name of number 1
      std::uint64_t n = 0;
      bool number = true;
      for (const char c : digits) {
        if (c < '0' || c > '9' || n > (taken.size() - 1) / 10) {
          number = false;
          break;
        }
        n = n * 10 + std::uint64_t(c - '0');
      }
      if (number && n < taken.size()) taken[n] = true;
    }
  }
  std::size_t n = 1;
  while (taken[n]) ++n;
  return std::string(PREFIX) + std::to_string(n);
}

CommandResult insert_table(Engine& engine, const Json& params) {
  auto region_or = resolve_data_region(engine, params);
  if (!region_or.ok()) return core::Err{region_or.error()};
  const core::RangeRef region = *region_or;
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const model::Workbook& wb = *engine.active_book()->model;
  const model::Sheet& sheet = *wb.sheets[*sheet_index];
  bool meets = false;
  sheet.tables.for_each_key_meeting(region, [&](std::size_t, const model::TablePlace& p) {
    meets = meets || p.range.overlaps(region);
  });
  if (meets) return core::Err{EngineError::message(std::string(TABLE_OVERLAP_TEXT))};
  if (range_cuts_array(sheet, *sheet_index, region, engine.active_book()->calc.graph.get())) return core::Err{EngineError::message(std::string(TABLE_ARRAY_TEXT))};
  const std::uint64_t cells = std::uint64_t(region.end.row - region.start.row + 1) * (region.end.col - region.start.col + 1);
  if (cells > MAX_TABLE_CELLS) return core::Err{invalid_params("insert.table", "range too large")};

  NewTable order;
  order.sheet = *sheet_index;
  order.region = region;
  const std::optional<bool> header = get_bool_param(params, "header");
  order.header = header ? *header : region_has_header(sheet, region);
  OpenWorkbook& book = *engine.active_book();
  const std::optional<std::string_view> name = get_str_param(params, "name");
  order.name = name ? std::string(*name) : next_table_name(book);
  if (!validate_table_name(order.name)) return core::Err{EngineError::message(std::string(TABLE_NAME_INVALID_TEXT))};
  if (name_taken(book, order.name)) return core::Err{EngineError::message(std::string(TABLE_NAME_TAKEN_TEXT))};
  if (!order.header) {
    // A table in the region's columns that reaches its first row or below would be pushed apart.
    const core::RangeRef pushed{{region.start.row, region.start.col}, {core::MAX_ROW, region.end.col}};
    bool pushes = false;
    sheet.tables.for_each_key_meeting(pushed, [&](std::size_t, const model::TablePlace& p) {
      pushes = pushes || p.range.overlaps(pushed);
    });
    if (pushes) return core::Err{EngineError::message(std::string(TABLE_SHIFT_TEXT))};
  }
  const std::optional<std::string_view> style = get_str_param(params, "style");
  if (style && !style->empty() && !is_known_table_style(*book.model, *style)) {
    return core::Err{invalid_params_owned("style", "unknown table style `" + std::string(*style) + "`")};
  }
  order.style = style ? std::string(*style) : std::string(model::DEFAULT_TABLE_STYLE);
  order.id = next_object_id(book);
  const SharedWorkbook before = book.model;
  CommandResult result = run_edit_transaction(
      engine, params, [&](const Json&, EditTransaction& tx) { return create_table_transaction(tx, order); });
  if (result.ok()) {
    if (OpenWorkbook* after = engine.active_book()) {
      follow_new_objects(*after, before, order.name, std::pair{order.id, order.id});
    }
  }
  return result;
}

}  // namespace quorvel::engine::insert
