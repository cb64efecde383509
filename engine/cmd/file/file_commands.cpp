// The file module's table and its handlers that create, open, close and switch workbooks; saving and
// exporting are in save_commands.cpp, the properties and options in properties.cpp.

#include <cmath>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/cmd/file/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/file_policy.hpp"
#include "engine/open_file.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/sample/sample_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "xlsx/sniff.hpp"
#include "core/text.hpp"

namespace quorvel::engine {

void file::queue_dialog(Engine& engine, std::string name, Json args) {
  UiEffect effect;
  effect.kind = UiEffect::Kind::OpenDialog;
  effect.name = std::move(name);
  effect.args = std::move(args);
  engine.ui_effects.push_back(std::move(effect));
}

void file::queue_dialog(Engine& engine, std::string name) { queue_dialog(engine, std::move(name), Json::object()); }

namespace {

using file::queue_dialog;

void queue_message(Engine& engine, std::string text) {
  UiEffect effect;
  effect.kind = UiEffect::Kind::Message;
  effect.text = std::move(text);
  engine.ui_effects.push_back(std::move(effect));
}

std::string path_text(const std::filesystem::path& path) { return path.string(); }

// ---- file.new ----

CommandResult file_new(Engine& engine, const Json& params) {
  ParamReader read(params);
  const auto sample = read.text("sample");
  if (read.error()) return core::Err{*read.error()};
  if (sample) return open_sample_book(engine, *sample, build_sample_workbook(*sample));
  const std::size_t index = open_blank_book(engine);
  Json out = Json::object();
  out["index"] = index;
  out["title"] = book_display_name(engine.books[index]);
  return out;
}

// ---- file.open ----

std::optional<std::size_t> open_book_with_path(const Engine& engine, std::string_view path) {
  for (std::size_t i = 0; i < engine.books.size(); ++i) {
    if (engine.books[i].path && path_text(*engine.books[i].path) == path) return i;
  }
  return std::nullopt;
}

bool is_untouched_blank(const Engine& engine) {
  if (engine.books.size() != 1 || engine.active != 0) return false;
  const OpenWorkbook& book = engine.books[0];
  if (book.path || book.dirty() || !book.undo.empty()) return false;
  for (const model::SharedSheet& sheet : book.model->sheets) {
    if (!sheet->cells.empty()) return false;
  }
  return true;
}

std::string display_name_for(std::string_view name, bool imported) {
  if (imported) {
    std::optional<std::string> stem = file_stem_of(name);
    if (!stem || !core::is_valid_utf8(*stem)) stem = "Book";
    return *stem + " (imported).xlsx";
  }
  std::optional<std::string> file = file_name_of(name);
  if (!file || !core::is_valid_utf8(*file)) return "Book";
  return *file;
}

CommandResult file_open(Engine& engine, const Json& params) {
  ParamReader read(params);
  const std::optional<std::string_view> base64 = read.text("base64");
  const std::optional<std::string_view> path = read.text("path");
  const std::optional<std::string_view> payload_name = read.text("name");
  const bool csv_as_text = read.boolean("csvAsText").value_or(false);
  // The password is never quoted back, whatever it holds.
  const Json* password_value = read.any("password");
  if (password_value != nullptr && !password_value->is_string()) read.refuse("password", "`password` must be a text");
  if (read.error()) return core::Err{*read.error()};
  if (!base64 && !path) {
    queue_dialog(engine, "open");
    return Json(nullptr);
  }
  // A path names a workbook already open: show it, whatever the source of the bytes would be.
  if (path) {
    if (const auto index = open_book_with_path(engine, *path)) {
      engine.active = *index;
      Json out = Json::object();
      out["alreadyOpen"] = true;
      out["index"] = *index;
      return out;
    }
  }

  std::string name;
  std::optional<LocalInput> input;
  FileStamp stamp;
  std::optional<std::uint64_t> digest;  // of the bytes read from the path
  if (base64) {
    name = std::string(payload_name.value_or("Book.xlsx"));
    std::optional<std::string> decoded = decode_base64_payload(*base64);
    if (!decoded) return core::Err{invalid_params("file.open", "invalid base64")};
    input.emplace(std::move(*decoded));
  } else {
    name = std::string(*path);
    auto read = read_local_input(*path, LOCAL_INPUT_LIMIT, &stamp);
    if (!read.ok()) return core::Err{EngineError::message(read.error())};
    input.emplace(std::move(*read));
    digest = content_digest(input->bytes());
  }

  const std::optional<std::string_view> password =
      password_value != nullptr ? std::optional<std::string_view>(password_value->get_ref<const std::string&>())
                                : std::nullopt;
  // The bytes go once the workbook is read: a large sheet's compressed bytes leave memory as they
  // are decoded.
  auto loaded = load_workbook_bytes(name, input->bytes(), password, csv_as_text, true);
  if (input->cut_short()) {
    // The file was cut short by another program while it was read: what was read is no content it
    // had, so it is read again as it is now.
    input.reset();
    auto again = read_local_file(*path, LOCAL_INPUT_LIMIT, &stamp);
    if (!again.ok()) return core::Err{EngineError::message(again.error())};
    input.emplace(std::move(*again));
    digest = content_digest(input->bytes());
    loaded = load_workbook_bytes(name, input->bytes(), password, csv_as_text, true);
  }
  if (!loaded.ok()) return core::Err{EngineError::message(loaded.error())};
  input.reset();
  const xlsx::FileKind raw_kind = loaded->raw_kind;

  const ExtensionKind name_kind = extension_kind(name);
  const bool imported = name_kind == ExtensionKind::Xls || name_kind == ExtensionKind::Xlsb ||
                        name_kind == ExtensionKind::Ods || raw_kind == xlsx::FileKind::Xlsb ||
                        raw_kind == xlsx::FileKind::Ods || raw_kind == xlsx::FileKind::Xls;
  // Only a file that was read from the path is bound to it: a payload saves through Save As.
  const bool keep_path = path && !base64 && !imported && raw_kind != xlsx::FileKind::EncryptedOoxml;

  if (is_untouched_blank(engine)) close_book(engine, 0);

  std::vector<std::string> warnings = std::move(loaded->warnings);
  OpenWorkbook book =
      new_open_workbook(std::move(loaded->workbook),
                        keep_path ? std::optional<std::filesystem::path>(std::string(*path)) : std::nullopt,
                        display_name_for(name, imported));
  if (name_kind == ExtensionKind::None && raw_kind == xlsx::FileKind::Xlsx) book.save_format = ExtensionKind::Xlsx;
  if (book.path && digest && loaded->form != ExtensionKind::None) {
    book.file = OpenWorkbook::FileRecord{loaded->form, stamp, digest, 0, {}, loaded->text_encoding};
    const bool text = loaded->form == ExtensionKind::Csv || loaded->form == ExtensionKind::Tsv;
    if (text && !book.model->sheets.empty()) {
      book.file->sheet_identity = book.model->sheets.front()->identity;
      book.file->sheet_name = book.model->sheets.front()->name;
    }
  }
  Json sheets = Json::array();
  for (const model::SharedSheet& sheet : book.model->sheets) sheets.push_back(sheet->name);
  engine.books.push_back(std::move(book));
  engine.active = engine.books.size() - 1;

  if (std::optional<std::string> text = open_warning_text(warnings)) queue_message(engine, std::move(*text));

  Json out = Json::object();
  out["index"] = engine.active;
  out["sheets"] = std::move(sheets);
  out["title"] = book_display_name(engine.books[engine.active]);
  out["warnings"] = warnings;
  return out;
}

// ---- file.close ----

CommandResult file_close(Engine& engine, const Json& params) {
  ParamReader read(params);
  const bool force = read.boolean("force").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json out = Json::object();
  if (!force && book->dirty()) {
    Json args = Json::object();
    args["title"] = book_display_name(*book);
    queue_dialog(engine, "saveChanges", std::move(args));
    out["closed"] = false;
    out["dirty"] = true;
    return out;
  }
  close_book(engine, engine.active);
  out["closed"] = true;
  return out;
}

// ---- window.activate ----

CommandResult window_activate(Engine& engine, const Json& params) {
  const Json* index = nullptr;
  if (params.is_object()) {
    if (auto it = params.find("index"); it != params.end()) index = &*it;
  }
  std::uint64_t value = 0;
  if (index != nullptr && index->is_number_unsigned()) {
    value = index->get<std::uint64_t>();
  } else if (index != nullptr && index->is_number_integer() && index->get<std::int64_t>() >= 0) {
    value = static_cast<std::uint64_t>(index->get<std::int64_t>());
  } else if (index != nullptr && index->is_number_float() && index->get<double>() >= 0 &&
             std::floor(index->get<double>()) == index->get<double>()) {
    // A whole number written with a fraction part ("2.0"); anything past the clamp is no window anyway.
    value = index->get<double>() >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(index->get<double>());
  } else {
    return core::Err{invalid_params("window.activate", "missing `index`")};
  }
  value = std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max());
  if (value >= engine.books.size()) return core::Err{invalid_params("window.activate", "no such window")};
  engine.active = static_cast<std::size_t>(value);
  return Json(nullptr);
}

}  // namespace

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable; the key chords that run the row with {} (catalogue.hpp).
std::vector<CommandSpec> file_commands() {
  // clang-format off
  return {
    {"Cmd+N", "file.new", "New Workbook", {"File"},
     "{sample?: \"budget\"|\"sales\"|\"grades\"}",
     always_enabled, file_new, true, false,
     "Cmd+N Cmd+Shift+N", REACHES_OTHER_BOOKS},
    {"Cmd+O", "file.open", "Open\xE2\x80\xA6", {"File"},
     "{path} | {name, base64}, plus {password} for a password-protected workbook and {csvAsText?: bool} to keep "
     "every csv/tsv/txt field as text, with no number or date conversion (xlsx, xlsm, xls import, xlsb and ods data "
     "import, csv, tsv, txt, json)",
     always_enabled, file_open, true, false,
     "Cmd+O Cmd+Shift+O", REACHES_HOST},
    {"Cmd+S", "file.save", "Save", {"File"},
     "{path?, overwrite?: bool} (xlsx by default; .csv/.tsv/.json/.html/.pdf by extension; a save to the book's "
     "own file writes the form it was read as; overwrite replaces a file another program changed since)",
     requires_open_workbook, file::save, true, false,
     "Cmd+S", REACHES_HOST},
    {"Cmd+Shift+S", "file.saveAs", "Save As\xE2\x80\xA6", {"File"},
     "{path, overwrite?: bool} (.xlsx, .csv, .tsv, .json, .html, or .pdf: a PDF of the active sheet)",
     requires_open_workbook, file::save_as, true, false,
     "F12 Cmd+Shift+S", REACHES_HOST},
    {std::nullopt, "file.saveBytes", "Encode Workbook", {},
     "{format?: xlsx|csv|tsv|json|html} \xE2\x86\x92 {base64}",
     requires_open_workbook, file::save_bytes, false, false, {}, IN_WORKBOOK},
    {"Cmd+W", "file.close", "Close", {"File"},
     "{force?: bool}",
     requires_open_workbook, file_close, true, false,
     "Ctrl+F4 Cmd+W Cmd+Shift+W", REACHES_OTHER_BOOKS},
    {std::nullopt, "file.exportCsv", "Export as CSV", {"File", "Export"},
     "{path, sheet?}",
     requires_open_workbook, file::export_csv, true, false, {}, REACHES_HOST},
    {std::nullopt, "file.exportHtml", "Save as Web Page", {"File", "Export"},
     "{path}",
     requires_open_workbook, file::export_html, true, false, {}, REACHES_HOST},
    {std::nullopt, "file.properties", "Properties", {"File"},
     "{title?, subject?, author?, company?, keywords?, description?}",
     requires_open_workbook, file::properties, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "file.options", "Options", {"File"},
     "{} \xE2\x86\x92 {calculation: {mode, iterative, maxIterations, maxChange}} for the active workbook (the "
     "interface opens File \xE2\x80\xBA Options; change settings with their own commands, e.g. "
     "formulas.calculationOptions, view.theme, app.language.set)",
     always_enabled, file::options, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "window.activate", "Switch Window", {"Window"},
     "{index}",
     requires_open_workbook, window_activate, true, false, {}, REACHES_OTHER_BOOKS},
  };
  // clang-format on
}

}  // namespace quorvel::engine
