// Saving and exporting: file.save, file.saveAs, file.saveBytes, file.exportCsv and file.exportHtml.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/catalogue.hpp"
#include "engine/cmd/file/handlers.hpp"
#include "engine/cmd/file/save.hpp"
#include "engine/file_policy.hpp"
#include "engine/open_file.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "core/text.hpp"

namespace quorvel::engine::file {

namespace {

std::string path_text(const std::filesystem::path& path) { return path.string(); }

bool is_pdf_target(std::string_view target) {
  const std::optional<std::string> file = file_name_of(target);
  if (!file) return false;
  const std::size_t dot = file->find_last_of('.');
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(*file).substr(dot + 1);
  return ext.size() == 3 && (ext[0] | 0x20) == 'p' && (ext[1] | 0x20) == 'd' && (ext[2] | 0x20) == 'f';
}

CommandResult save_to(Engine& engine, const std::string& target) {
  if (is_pdf_target(target)) {
    if (const CommandSpec* pdf = find_command("file.exportPdf")) {
      Json pdf_params = Json::object();
      pdf_params["path"] = target;
      return pdf->handler(engine, pdf_params);
    }
    return core::Err{EngineError::message("PDF export is not available in this build.")};
  }
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  // Windows opened on one file (New Window) would overwrite each other's edits.
  for (const OpenWorkbook& other : engine.books) {
    if (&other != book && other.dirty() && other.path && path_text(*other.path) == target) {
      return core::Err{EngineError::message("Another window of this workbook has unsaved changes.")};
    }
  }

  ExtensionKind kind = extension_kind(target);
  if (kind == ExtensionKind::None && book->path && path_text(*book->path) == target &&
      book->save_format != ExtensionKind::None) {
    kind = book->save_format;
  }
  const SharedWorkbook model = book->model;
  std::vector<std::string> warnings;
  auto saved = save_workbook_file(*model, target, kind, &warnings);
  if (!saved.ok()) return core::Err{EngineError::message(saved.error())};
  if (kind == ExtensionKind::Xlsx || kind == ExtensionKind::Json) {
    book->saved_model = model;
    book->path = std::filesystem::path(target);
    book->name = book_display_name(*book);
    engine.book_numbers.known = false;  // the book's name no longer counts as a "Book" number
  }
  Json out = Json::object();
  out["bytes"] = *saved;
  out["path"] = target;
  // What the file could not carry; left out when there is nothing to say.
  if (!warnings.empty()) out["warnings"] = warnings;
  return out;
}

CommandResult export_sheet_file(Engine& engine, const Json& params, std::string_view extension) {
  ParamReader read(params);
  const auto path = read.text("path");
  if (read.error()) return core::Err{*read.error()};
  if (!path) return core::Err{invalid_params("file.export", "missing `path`")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  model::Workbook copy = snapshot_workbook(*book->model);
  if (params.is_object() && params.contains("sheet")) {
    auto sheet = resolve_sheet_arg(engine, params);
    if (!sheet.ok()) return core::Err{sheet.error()};
    copy.active_sheet = *sheet;
  }
  std::string target(*path);
  const std::string suffix = "." + std::string(extension);
  if (!target.ends_with(suffix)) target += suffix;
  auto saved = save_workbook_file(copy, target, extension_kind(target));
  if (!saved.ok()) return core::Err{EngineError::message(saved.error())};
  Json out = Json::object();
  out["bytes"] = *saved;
  out["path"] = target;
  return out;
}

}  // namespace

CommandResult save(Engine& engine, const Json& params) {
  ParamReader read(params);
  const auto path = read.text("path");
  if (read.error()) return core::Err{*read.error()};
  std::optional<std::string> target;
  if (path) {
    target = std::string(*path);
  } else if (const OpenWorkbook* book = engine.active_book(); book != nullptr && book->path) {
    target = path_text(*book->path);
  }
  if (!target) {
    queue_dialog(engine, "saveAs");
    return Json(nullptr);
  }
  return save_to(engine, *target);
}

CommandResult save_as(Engine& engine, const Json& params) {
  ParamReader read(params);
  const auto path = read.text("path");
  if (read.error()) return core::Err{*read.error()};
  if (!path) {
    queue_dialog(engine, "saveAs");
    return Json(nullptr);
  }
  // An empty path names no file (and no format to save in).
  if (core::trim_white_space(*path).empty()) return core::Err{invalid_params("path", "`path` is empty")};
  return save_to(engine, std::string(*path));
}

CommandResult save_bytes(Engine& engine, const Json& params) {
  ParamReader read(params);
  const std::string format(read.text("format").value_or("xlsx"));
  if (read.error()) return core::Err{*read.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  auto bytes = encode_workbook_for_name(*book->model, "x." + format);
  if (!bytes.ok()) return core::Err{EngineError::message(bytes.error())};
  const std::string display = book_display_name(*book);
  std::string stem = display;
  if (const std::size_t dot = display.find_last_of('.'); dot != std::string::npos && dot != 0) {
    stem = display.substr(0, dot);
  }
  if (stem.empty() || !core::is_valid_utf8(stem)) stem = "Book";
  Json out = Json::object();
  out["base64"] = encode_base64(*bytes);
  out["bytes"] = bytes->size();
  out["name"] = stem + "." + format;
  return out;
}

CommandResult export_csv(Engine& engine, const Json& params) { return export_sheet_file(engine, params, "csv"); }
CommandResult export_html(Engine& engine, const Json& params) { return export_sheet_file(engine, params, "html"); }

}  // namespace quorvel::engine::file
