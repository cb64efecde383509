// Get & Transform: delimited text or a JSON array of objects, from a parameter or a local file, or a
// range of the active sheet, brought in as a new sheet holding a table. The sheet is made by the
// ordinary commands (insert a sheet, set its values, make the table, fit the columns), run inside
// the import so that it is logged and undone as one.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "engine/cmd/data/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/cell_input.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/file_policy.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/range_text.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/csv_import.hpp"

namespace quorvel::engine::data {

namespace {

constexpr std::uint64_t IMPORT_MAX_ROWS = 1'048'576;
constexpr std::uint64_t IMPORT_RANGE_CELL_LIMIT = 2'000'000;
constexpr std::size_t IMPORT_SHEET_NAME_CHARS = 31;

// Whether typing the text makes a formula of it.
bool typed_as_formula(std::string_view text) {
  if (text.empty() || (text[0] != '=' && text[0] != '+' && text[0] != '-')) return false;
  // A scratch workbook: the styles typing derives for it are interned there and never used.
  thread_local model::Workbook scratch = model::new_workbook();
  auto cell = parse_cell_input(text, 0, 0, 0, scratch);
  return !cell.ok() || (*cell && (*cell)->formula);
}

// Imported fields are entered as typed, so numbers, dates, times and percentages get their values and
// formats; a text that typing would make a formula of, or whose leading apostrophe typing would
// drop, goes in behind an apostrophe and stays the text it was.
Json imported_text(std::string text) {
  if (!text.empty() && (text[0] == '\'' || typed_as_formula(text))) text.insert(text.begin(), '\'');
  return Json(std::move(text));
}

core::Result<Json, EngineError> import_json_rows(std::string_view text) {
  if (json_nests_deeper_than(text, STORED_JSON_DEPTH_LIMIT)) {
    return core::Err{invalid_params("data.getData", "the data nests arrays or objects too deeply")};
  }
  Json data;
  try {
    data = Json::parse(text);
  } catch (const Json::parse_error& e) {
    std::string message = e.what();
    // The reader's own text, without its exception tag.
    if (const std::size_t tag = message.find("] "); message.starts_with("[json.exception") && tag != std::string::npos) {
      message.erase(0, tag + 2);
    }
    return core::Err{invalid_params_owned("data.getData", std::move(message))};
  }
  if (!data.is_array()) return core::Err{invalid_params("data.getData", "the data is not a JSON array")};
  std::vector<std::string> header;
  std::unordered_set<std::string> seen;
  for (const Json& element : data) {
    if (!element.is_object()) continue;
    for (const auto& [key, value] : element.items()) {
      if (seen.insert(key).second) header.push_back(key);
    }
  }
  Json rows = Json::array();
  Json names = Json::array();
  for (const std::string& name : header) names.push_back(imported_text(name));
  rows.push_back(std::move(names));
  for (Json& element : data) {
    Json row = Json::array();
    for (const std::string& name : header) {
      if (element.is_object()) {
        const auto it = element.find(name);
        if (it != element.end()) {
          row.push_back(it->is_string() ? imported_text(it->get<std::string>()) : std::move(*it));
          continue;
        }
      }
      row.push_back(nullptr);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Delimited text read into a workbook of one sheet, with the block of its used range.
struct DelimitedImport {
  model::Workbook book;
  core::RangeRef used;
};

core::Result<DelimitedImport, EngineError> read_delimited(std::string_view bytes, std::string_view decoded,
                                                          const Json& params) {
  std::uint8_t delimiter = 0;
  if (const auto given = get_str_param(params, "delimiter"); given && !given->empty()) {
    const unsigned char first = static_cast<unsigned char>((*given)[0]);
    if (first >= 0x80) return core::Err{invalid_params("data.fromTextCsv", "the delimiter must be one ASCII character")};
    delimiter = first;
  } else {
    std::string_view line = decoded.substr(0, decoded.find('\n'));
    delimiter = line.find('\t') != std::string_view::npos ? '\t' : ',';
  }
  if (delimiter == 0) return core::Err{invalid_params("data.fromTextCsv", "the delimiter must be one ASCII character")};
  xlsx::CsvOptions options;
  options.delimiter = delimiter;
  options.quote = '"';
  options.typed = true;
  auto read = xlsx::read_csv(bytes, options);
  if (!read.ok()) return core::Err{EngineError::message(xlsx::file_error_text(read.error()))};
  if (read->sheets.empty()) return core::Err{EngineError::message("The file is empty.")};
  const std::optional<core::RangeRef> used = model::used_range(*read->sheets[0]);
  if (!used) return core::Err{EngineError::message("The file is empty.")};
  return DelimitedImport{std::move(*read), *used};
}

// How the copied cells get their styles: the whole style they were read with (delimited text, where
// it is what typing gave the field), or the number format alone (a range of the workbook, whose fills
// and borders would fight the new table's style).
enum class ImportStyles : std::uint8_t { Whole, NumberFormat };

// Puts the block of `from` into the active sheet from A1: each cell's value (a formula's last result)
// with the style it had, whole or its number format alone, so a date or a percentage keeps its format.
CommandResult place_block_cells(Engine& engine, const model::Sheet& from, const model::StyleTable& from_styles,
                                const core::RangeRef& used, ImportStyles kept) {
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    const std::size_t index = tx.workbook.active_sheet;
    auto target = sheet_mut_or_error(tx.workbook, index);
    if (!target.ok()) return core::Err{target.error()};
    model::Sheet& to = **target;
    std::unordered_map<std::uint32_t, std::uint32_t> styles;
    std::vector<model::RowCells::Slot> slots;
    for (std::uint32_t r = used.start.row;; ++r) {
      const std::uint32_t row = r - used.start.row;
      for (const auto& [col, cell] : model::row_cells(from.cells, r, used.start.col, used.end.col)) {
        model::Cell copy{cell.value, nullptr, cell.style};
        if (copy.value.type() == core::ValueType::Array) {
          auto text = core::value_to_text(copy.value);
          copy.value = core::text_value_owned(text.ok() ? std::move(*text) : std::string());
        }
        if (copy.style != 0) {
          auto [slot, fresh] = styles.try_emplace(copy.style, 0);
          if (fresh) {
            const model::Style& style = model::style_by_id(from_styles, copy.style);
            if (kept == ImportStyles::Whole) {
              slot->second = model::intern_style(tx.workbook.styles.mut(), style);
            } else {
              model::Style format;
              format.num_fmt = style.num_fmt;
              slot->second = model::intern_style(tx.workbook.styles.mut(), std::move(format));
            }
          }
          copy.style = slot->second;
        }
        if (model::is_blank_cell(copy)) continue;
        if (value_needs_fitting(copy.value)) tx.rows.emplace_back(index, row);
        slots.emplace_back(col - used.start.col, std::move(copy));
      }
      model::store_set_row_cells(to.cells, row, slots);
      if (r == used.end.row) break;
    }
    // The cells are not listed one by one: the whole workbook is recalculated once instead, which
    // settles any formula that names the new sheet.
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

// The last path component without its last extension (a leading dot alone is no extension).
std::string import_file_stem(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  return std::string(name);
}

std::string import_first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < text.size() && seen < count) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++seen;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

std::string import_column_span(std::uint64_t cols) {
  return "A:" + core::column_letters(static_cast<std::uint32_t>(cols - 1));
}

// Builds the new sheet through the ordinary commands: a sheet, its cells (by `fill`, on the new
// sheet once it is active), the table over the block and the fitted columns.
template <class Fill>
CommandResult build_import_sheet(Engine& engine, std::uint64_t row_count, std::uint64_t cols,
                                 const std::optional<std::string>& name, Fill&& fill) {
  if (row_count == 0 || row_count > IMPORT_MAX_ROWS) return core::Err{EngineError::message("Nothing to import.")};
  cols = std::clamp<std::uint64_t>(cols, 1, std::uint64_t(core::MAX_COL) + 1);
  Json insert = Json::object();
  insert["name"] = name ? Json(*name) : Json(nullptr);
  CommandResult inserted = run_command(engine, "home.insertSheet", std::move(insert));
  if (!inserted.ok()) inserted = run_command(engine, "home.insertSheet", Json::object());
  if (!inserted.ok()) return inserted;
  if (CommandResult r = fill(); !r.ok()) return r;
  Json table = Json::object();
  core::RangeRef block{{0, 0}, {static_cast<std::uint32_t>(row_count - 1), static_cast<std::uint32_t>(cols - 1)}};
  table["range"] = core::range_ref_to_a1(block);
  table["header"] = true;
  (void)run_command(engine, "insert.table", std::move(table));
  Json fit = Json::object();
  fit["cols"] = import_column_span(cols);
  (void)run_command(engine, "home.autofitColumnWidth", std::move(fit));
  Json out = Json::object();
  const Json& made = *inserted;
  const auto sheet_name = made.is_object() ? made.find("name") : made.end();
  out["sheet"] = made.is_object() && sheet_name != made.end() ? *sheet_name : Json(nullptr);
  out["rows"] = row_count;
  out["cols"] = cols;
  return out;
}

// The rows through the value-setting command.
CommandResult build_import_sheet_from_rows(Engine& engine, Json rows, const std::optional<std::string>& name) {
  std::uint64_t cols = 1;
  for (const Json& row : rows) cols = std::max<std::uint64_t>(cols, row.size());
  const std::uint64_t count = rows.size();
  return build_import_sheet(engine, count, cols, name, [&]() -> CommandResult {
    Json set = Json::object();
    set["range"] = "A1";
    set["values"] = std::move(rows);
    return run_command(engine, "range.setValues", std::move(set));
  });
}

}  // namespace

CommandResult import_text_data(Engine& engine, const Json& params) {
  std::string storage;
  std::string_view bytes;
  const std::optional<std::string_view> text = get_str_param(params, "text");
  const std::optional<std::string_view> path = get_str_param(params, "path");
  if (text) {
    bytes = *text;
  } else if (path) {
    auto read = read_local_file(*path);
    if (!read.ok()) return core::Err{EngineError::message(read.error())};
    storage = std::move(*read);
    bytes = storage;
  } else {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "open";
    effect.args = Json::object();
    effect.args["import"] = true;
    engine.ui_effects.push_back(std::move(effect));
    return Json(nullptr);
  }
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  std::string decoded_storage;
  const std::string_view decoded = xlsx::decode_csv_text(bytes, decoded_storage);
  const std::size_t first = decoded.find_first_not_of(" \t\r\n");
  const bool json = first != std::string_view::npos && decoded[first] == '[';
  std::optional<core::Result<Json, EngineError>> rows;
  std::optional<core::Result<DelimitedImport, EngineError>> delimited;
  if (json) {
    rows.emplace(import_json_rows(decoded));
    if (!rows->ok()) return core::Err{rows->error()};
  } else {
    delimited.emplace(read_delimited(bytes, decoded, params));
    if (!delimited->ok()) return core::Err{delimited->error()};
  }
  std::optional<std::string> name;
  if (const auto given = get_str_param(params, "sheet")) {
    name = std::string(*given);
  } else if (path) {
    const std::string stem = import_file_stem(*path);
    if (core::is_valid_utf8(stem)) name = import_first_chars(stem, IMPORT_SHEET_NAME_CHARS);
  }
  if (json) return build_import_sheet_from_rows(engine, std::move(rows->value()), name);
  const DelimitedImport& data = delimited->value();
  return build_import_sheet(engine, data.used.rows(), data.used.cols(), name,
                            [&]() {
                              return place_block_cells(engine, *data.book.sheets[0], data.book.styles, data.used,
                                                       ImportStyles::Whole);
                            });
}

CommandResult data_from_table_range(Engine& engine, const Json& params) {
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  core::RangeRef block = ranges->empty() ? core::RangeRef{} : ranges->front();
  if (block.cell_count() == 1) block = current_region(sheet, block.start.row, block.start.col);
  if (block.cell_count() > IMPORT_RANGE_CELL_LIMIT) {
    return core::Err{invalid_params("data.fromTableRange", "range too large")};
  }
  // The source stays readable while the commands below replace the workbook.
  const SharedWorkbook source = book->model;
  const std::optional<std::string> name = import_first_chars(sheet.name + " (2)", IMPORT_SHEET_NAME_CHARS);
  return build_import_sheet(engine, block.rows(), block.cols(), name, [&]() {
    return place_block_cells(engine, sheet, source->styles, block, ImportStyles::NumberFormat);
  });
}

CommandResult data_queries_connections(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json out = Json::array();
  for (const auto& sheet : book->model->sheets) {
    for (const model::Table& table : sheet->tables) {
      Json summary = Json::object();
      summary["name"] = table.name;
      summary["sheet"] = sheet->name;
      summary["range"] = core::range_ref_to_a1(table.range);
      summary["rows"] = table.range.rows() > 0 ? table.range.rows() - 1 : 0;
      out.push_back(std::move(summary));
    }
  }
  return out;
}

}  // namespace quorvel::engine::data
