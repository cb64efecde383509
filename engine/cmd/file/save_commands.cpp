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

// Whether the two paths name one file: the same text, or one existing file reached two ways.
bool save_same_file(const std::filesystem::path& held, const std::string& target) {
  if (path_text(held) == target) return true;
  std::error_code ec;
  return std::filesystem::equivalent(held, std::filesystem::path(target), ec) && !ec;
}

// The refusal of a save in place over a file another program changed since the book read or saved
// it; none when the file is as it was, or is gone (nothing of another program's is lost then).
std::optional<std::string> changed_on_disk(const std::string& target, const OpenWorkbook::FileRecord& record) {
  const std::optional<FileStamp> now = file_stamp_of(target);
  if (!now || *now == record.stamp) return std::nullopt;
  // The file's record changed (a copy put back, its mode, a touch): its content may still be the same.
  if (record.digest && now->size == record.stamp.size) {
    auto bytes = read_local_file(target);
    if (bytes.ok() && bytes->size() == record.stamp.size && content_digest(*bytes) == *record.digest) {
      return std::nullopt;
    }
  } else if (!record.digest) {
    // Written here, and not read back: only a change of the record alone (its mode, its links) is
    // known to leave the content as it was.
    FileStamp same = *now;
    same.changed_ns = record.stamp.changed_ns;
    if (same == record.stamp) return std::nullopt;
  }
  return "Couldn't save '" + target + "': " + std::string(CHANGED_ON_DISK_TEXT) +
         ", and saving would lose that change. Use Save As to keep both versions.";
}

// The note of a save in place that writes the form the file was read as, when its name says another.
std::optional<std::string> form_note(const std::string& target, ExtensionKind form, ExtensionKind named) {
  if (form == named || (named == ExtensionKind::None && form == ExtensionKind::Xlsx)) return std::nullopt;
  const std::string shown = file_name_of(target).value_or(target);
  if (form == ExtensionKind::Csv || form == ExtensionKind::Tsv) {
    return "'" + shown + "' was read as text, so it was saved as text again: it keeps the values of one sheet "
           "only. Use Save As to save the whole workbook.";
  }
  return "'" + shown + "' was read as " + (form == ExtensionKind::Json ? "a JSON workbook" : "an .xlsx workbook") +
         ", so it was saved in that form again, whatever its name says.";
}

bool is_text_form(ExtensionKind kind) { return kind == ExtensionKind::Csv || kind == ExtensionKind::Tsv; }

// The note of a text saved from a book of several sheets: the file holds one sheet's values.
std::optional<std::string> other_sheets_note(const std::string& target, const model::Workbook& workbook,
                                             std::size_t written) {
  if (workbook.sheets.size() < 2 || written >= workbook.sheets.size()) return std::nullopt;
  const std::string shown = file_name_of(target).value_or(target);
  constexpr std::size_t NAMED = 5;
  std::string others;
  std::size_t count = 0;
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    if (i == written) continue;
    ++count;
    if (count > NAMED) continue;
    if (count > 1) others += ", ";
    others += "'" + workbook.sheets[i]->name + "'";
  }
  if (count > NAMED) others += " and " + std::to_string(count - NAMED) + " more";
  return "'" + shown + "' holds the values of the sheet '" + workbook.sheets[written]->name + "' only: " +
         (count == 1 ? "the sheet " : "the sheets ") + others + (count == 1 ? " is" : " are") +
         " not in the file. Use Save As .xlsx to keep every sheet.";
}

CommandResult save_to(Engine& engine, const std::string& target, bool overwrite) {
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
  const bool in_place = book->path && path_text(*book->path) == target;
  for (const OpenWorkbook& other : engine.books) {
    if (&other == book || !other.path || !save_same_file(*other.path, target)) continue;
    // Windows opened on one file (New Window) would overwrite each other's edits.
    if (in_place && path_text(*other.path) == target) {
      if (other.dirty()) return core::Err{EngineError::message("Another window of this workbook has unsaved changes.")};
      continue;
    }
    // Two books on one file: saving either would overwrite the other's work.
    const std::string shown = file_name_of(target).value_or(target);
    return core::Err{EngineError::message("'" + shown + "' is open in another window (" + book_display_name(other) +
                                          "). Close it there first, or save under another name.")};
  }

  const ExtensionKind named = extension_kind(target);
  ExtensionKind kind = named;
  if (kind == ExtensionKind::None && in_place && book->save_format != ExtensionKind::None) kind = book->save_format;
  std::vector<std::string> notes;
  const SharedWorkbook model = book->model;
  std::optional<std::size_t> text_sheet;
  std::string encoding;  // of the text file saved over, when it was not UTF-8
  if (in_place && book->file) {
    // The file keeps the form it was read as, whatever its name says.
    if (auto note = form_note(target, book->file->form, named)) notes.push_back(std::move(*note));
    kind = book->file->form;
    // A file that may not be written is refused as such, whatever else happened to it.
    if (auto refusal = read_only_refusal(target)) return core::Err{EngineError::message(std::move(*refusal))};
    if (!overwrite) {
      if (auto changed = changed_on_disk(target, *book->file)) return core::Err{EngineError::message(std::move(*changed))};
    }
    if (is_text_form(kind)) {
      // The sheet the file's rows were read into (or last saved from), whichever sheet is active; when
      // it is gone, writing another sheet would replace the file's rows with that sheet's.
      text_sheet = book->text_file_sheet();
      if (!text_sheet) {
        const std::string shown = file_name_of(target).value_or(target);
        const std::string& gone = book->file->sheet_name;
        return core::Err{EngineError::message(
            "Couldn't save '" + shown + "': the sheet '" + gone +
            "' that holds its rows is no longer in the workbook, and saving would replace them with another "
            "sheet's. Use Save As to save the workbook under another name.")};
      }
      encoding = book->file->encoding;
    }
  }
  const bool text = is_text_form(kind);
  if (text && !text_sheet) text_sheet = static_cast<std::size_t>(model->active_sheet);
  std::vector<std::string> warnings;
  auto saved = [&] {
    if (!text || *text_sheet == model->active_sheet) return save_workbook_file(*model, target, kind, &warnings);
    // The text holds one sheet: the file's own, whichever is active.
    model::Workbook written = *model;
    written.active_sheet = *text_sheet;
    return save_workbook_file(written, target, kind, &warnings);
  }();
  if (!saved.ok()) return core::Err{EngineError::message(saved.error())};
  if (text) {
    if (auto note = other_sheets_note(target, *model, *text_sheet)) notes.push_back(std::move(*note));
    if (!encoding.empty()) {
      notes.push_back("'" + file_name_of(target).value_or(target) + "' was read as " + encoding +
                      " text and is now written as UTF-8.");
    }
  }
  const bool rebinds = kind == ExtensionKind::Xlsx || kind == ExtensionKind::Json;
  if (rebinds) {
    book->saved_model = model;
    book->path = std::filesystem::path(target);
    book->name = book_display_name(*book);
    engine.book_numbers.known = false;  // the book's name no longer counts as a "Book" number
  }
  if (rebinds || in_place) {
    // What the file now holds, for the next save in place; every window on it shares it.
    std::optional<OpenWorkbook::FileRecord> record;
    if (auto stamp = file_stamp_of(target)) record = OpenWorkbook::FileRecord{kind, *stamp, std::nullopt, 0, {}, {}};
    if (record && text && *text_sheet < model->sheets.size()) {
      record->sheet_identity = model->sheets[*text_sheet]->identity;
      record->sheet_name = model->sheets[*text_sheet]->name;
    }
    for (OpenWorkbook& each : engine.books) {
      if (each.path && path_text(*each.path) == target) each.file = record;
    }
  }
  warnings.insert(warnings.begin(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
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
  if (is_text_form(extension_kind(target))) {
    if (auto note = other_sheets_note(target, copy, static_cast<std::size_t>(copy.active_sheet))) {
      out["warnings"] = Json::array({std::move(*note)});
    }
  }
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
  const bool overwrite = read.boolean("overwrite").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  if (!target) {
    queue_dialog(engine, "saveAs");
    return Json(nullptr);
  }
  return save_to(engine, *target, overwrite);
}

CommandResult save_as(Engine& engine, const Json& params) {
  ParamReader read(params);
  const auto path = read.text("path");
  if (read.error()) return core::Err{*read.error()};
  if (!path) {
    queue_dialog(engine, "saveAs");
    return Json(nullptr);
  }
  const bool overwrite = read.boolean("overwrite").value_or(false);
  if (read.error()) return core::Err{*read.error()};
  // An empty path names no file (and no format to save in).
  if (core::trim_white_space(*path).empty()) return core::Err{invalid_params("path", "`path` is empty")};
  return save_to(engine, std::string(*path), overwrite);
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
