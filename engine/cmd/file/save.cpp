/*
 * Turns a workbook into the bytes of a chosen format and saves them to a file. There are two
 * routes: encoding gives the whole result as a string, while saving streams delimited text and
 * .xlsx packages into the file and encodes the other formats whole before writing. Both routes
 * refuse macros before encoding starts. The streamed route also keeps the order of errors that the
 * whole route has by nature: content that cannot be encoded is reported ahead of a file system
 * failure. Errors are texts for the user, and warnings are appended to the caller's list when one
 * is given.
 */
#include "engine/cmd/file/save.hpp"

#include "core/base64.hpp"
#include "core/text.hpp"
#include "engine/cmd/file/csv_writer.hpp"
#include "engine/cmd/file/html_writer.hpp"
#include "engine/cmd/file/json_save_notices.hpp"
#include "engine/cmd/insert/table_rename.hpp"
#include "engine/file_policy.hpp"
#include "engine/open_file.hpp"
#include "model/workbook_json.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::engine {

// Shows the bare file name when there is one in valid UTF-8, and otherwise the name as it was
// passed in.
std::string unknown_format_message(std::string_view name) {
  const std::optional<std::string> file = file_name_of(name);
  const std::string shown = file && core::is_valid_utf8(*file) ? *file : std::string(name);
  return shown + ": unknown file format. Save as .xlsx, .csv, .tsv, .json or .html.";
}

core::Result<std::string, std::string> encode_delimited(const model::Workbook& workbook, std::uint64_t sheet,
                                                        std::uint8_t delimiter) {
  // An index past the last sheet is no error and gives empty text; the HTML case below answers the
  // same way.
  if (sheet >= workbook.sheets.size()) return std::string();
  auto text = write_delimited_text(*workbook.sheets[sheet], delimiter, DELIMITED_TEXT_CAP, workbook);
  if (!text.ok()) return core::Err{xlsx::file_error_text(text.error())};
  return std::move(*text);
}

core::Result<std::string, std::string> encode_workbook_as(const model::Workbook& workbook, std::string_view name,
                                                          ExtensionKind kind, std::vector<std::string>* warnings) {
  if (auto refusal = refuse_macros(workbook)) return core::Err{std::move(*refusal)};
  switch (kind) {
    case ExtensionKind::Xlsx: {
      // Holds a workbook just when one with other table names is needed for the file; otherwise
      // the caller's own is written. It has to outlive the write below, which may refer to it.
      const std::optional<model::Workbook> renamed = workbook_with_file_table_names(workbook, warnings);
      auto bytes = xlsx::write_xlsx(renamed ? *renamed : workbook, xlsx::save_extension(name), warnings);
      if (!bytes.ok()) return core::Err{xlsx::file_error_text(bytes.error())};
      return std::move(*bytes);
    }
    case ExtensionKind::Xls:
      return core::Err{std::string(
          "Excel 97-2003 (.xls) is supported for import only. Save as .xlsx or another supported export format.")};
    case ExtensionKind::Xlsb:
      return core::Err{
          std::string("XLSB is supported for data import only. Save as .xlsx or another supported export format.")};
    case ExtensionKind::Ods:
      return core::Err{
          std::string("ODS is supported for data import only. Save as .xlsx or another supported export format.")};
    case ExtensionKind::Csv:
      // The workbook's own delimiter wins over the comma; the .tsv case ignores it and always uses
      // a tab.
      return encode_delimited(workbook, workbook.active_sheet, workbook.csv_delimiter.value_or(','));
    case ExtensionKind::Tsv:
      return encode_delimited(workbook, workbook.active_sheet, '\t');
    case ExtensionKind::Json: {
      auto text = model::write_workbook_json(workbook);
      if (!text.ok()) return core::Err{std::move(text.error())};
      // Added after the text has been made, so a failed encoding leaves no notices about content
      // that was not saved.
      if (warnings != nullptr) {
        for (std::string& notice : json_save_notices(workbook)) warnings->push_back(std::move(notice));
      }
      return std::move(*text);
    }
    case ExtensionKind::Html: {
      if (workbook.active_sheet >= workbook.sheets.size()) return std::string();
      auto page = html_table_page(workbook, static_cast<std::size_t>(workbook.active_sheet));
      if (!page.ok()) return core::Err{page.error().text()};
      return std::move(*page);
    }
    case ExtensionKind::None:
      break;
  }
  return core::Err{unknown_format_message(name)};
}

core::Result<std::string, std::string> encode_workbook_for_name(const model::Workbook& workbook,
                                                                std::string_view name,
                                                                std::vector<std::string>* warnings) {
  // The unknown extension is refused before the macro check, so a workbook with macros and an
  // unknown name gets the format message. Calling encode_workbook_as directly with None reports
  // the macros first.
  const ExtensionKind kind = extension_kind(name);
  if (kind == ExtensionKind::None) return core::Err{unknown_format_message(name)};
  return encode_workbook_as(workbook, name, kind, warnings);
}

namespace {

// The delimited text of the active sheet, written to the file as it is made.
core::Result<std::uint64_t, std::string> save_delimited_file(const model::Workbook& workbook, const std::string& target,
                                                             std::uint8_t delimiter) {
  if (auto refusal = refuse_macros(workbook)) return core::Err{std::move(*refusal)};
  // With no active sheet to write, the target still becomes an empty file and the answer is 0
  // bytes.
  if (workbook.active_sheet >= workbook.sheets.size()) {
    if (auto saved = save_file_atomically(target, ""); !saved.ok()) return core::Err{std::move(saved.error())};
    return std::uint64_t{0};
  }
  const model::Sheet& sheet = *workbook.sheets[workbook.active_sheet];
  // The output buffer: large enough that writes are few, small enough to stay in the cache.
  constexpr std::size_t SAVE_BLOCK = 1'048'576;
  // Tells the two failures apart: it stays false when the save fails before the callback runs,
  // which means the text was not tried at all.
  bool made = false;
  std::uint64_t length = 0;
  // The callback answers with an error text, or with nothing when the whole text was handed to the
  // stream. The length is set on success alone.
  auto saved = save_file_streamed(target, [&](SaveStream& stream) -> std::optional<std::string> {
    made = true;
    auto written = write_delimited_blocks(sheet, delimiter, DELIMITED_TEXT_CAP, workbook, SAVE_BLOCK,
                                          [&stream](std::string_view piece) { stream.write(piece); });
    if (!written.ok()) return xlsx::file_error_text(written.error());
    length = *written;
    return std::nullopt;
  });
  if (!saved.ok()) {
    // A text that cannot be made is the answer before anything the file system says, as when the text
    // is made whole before the file is touched.
    if (!made) {
      // A trial run that throws its pieces away: it costs a full pass over the sheet, but uses the
      // same cap and so finds the same error as a real write.
      auto written = write_delimited_blocks(sheet, delimiter, DELIMITED_TEXT_CAP, workbook, SAVE_BLOCK,
                                            [](std::string_view) {});
      if (!written.ok()) return core::Err{xlsx::file_error_text(written.error())};
    }
    return core::Err{std::move(saved.error())};
  }
  return length;
}

// The package, written to the file entry by entry as it is made.
core::Result<std::uint64_t, std::string> save_xlsx_file(const model::Workbook& model, const std::string& target,
                                                        std::vector<std::string>* warnings) {
  if (auto refusal = refuse_macros(model)) return core::Err{std::move(*refusal)};
  // Done before the file is opened, so that the streamed write and the trial after a failure both
  // use the same workbook.
  const std::optional<model::Workbook> renamed = workbook_with_file_table_names(model, warnings);
  const model::Workbook& workbook = renamed ? *renamed : model;
  const xlsx::XlsxKind flavour = xlsx::save_extension(target);
  bool made = false;
  std::uint64_t length = 0;
  auto saved = save_file_streamed(target, [&](SaveStream& stream) -> std::optional<std::string> {
    made = true;
    // The package writer needs more than appending: it can also write at a given offset and skip
    // over bytes. The three functions hold a reference to the stream, so the sink must not outlive
    // this callback.
    const xlsx::ArchiveSink sink{[&stream](std::string_view piece) { stream.write(piece); },
                                 [&stream](std::uint64_t offset, std::string_view piece) { stream.write_at(offset, piece); },
                                 [&stream](std::uint64_t bytes) { stream.skip(bytes); }};
    auto written = xlsx::write_xlsx_to(workbook, flavour, warnings, sink);
    if (!written.ok()) return xlsx::file_error_text(written.error());
    length = *written;
    return std::nullopt;
  });
  if (!saved.ok()) {
    // What the package cannot hold is the answer before anything the file system says, as when the
    // package is made whole before the file is touched.
    if (!made) {
      // Warnings are not collected here, as no file was saved for them to describe; the bytes are
      // dropped and just the error matters.
      auto bytes = xlsx::write_xlsx(workbook, flavour, nullptr);
      if (!bytes.ok()) return core::Err{xlsx::file_error_text(bytes.error())};
    }
    return core::Err{std::move(saved.error())};
  }
  return length;
}

}  // namespace

// The kind decides the format and the target's extension does not, except for None, where the
// extension is looked up. A kind of Csv with a target ending in .txt therefore writes
// comma-separated text.
core::Result<std::uint64_t, std::string> save_workbook_file(const model::Workbook& workbook, const std::string& target,
                                                            ExtensionKind kind, std::vector<std::string>* warnings) {
  if (kind == ExtensionKind::Csv) return save_delimited_file(workbook, target, workbook.csv_delimiter.value_or(','));
  if (kind == ExtensionKind::Tsv) return save_delimited_file(workbook, target, '\t');
  if (kind == ExtensionKind::Xlsx) return save_xlsx_file(workbook, target, warnings);
  // The whole content exists before the target is touched, so a refused format or a failed
  // encoding leaves the file as it was. With None, even a .csv or .xlsx target takes this route
  // and is held in memory in full.
  auto bytes = kind == ExtensionKind::None ? encode_workbook_for_name(workbook, target, warnings)
                                           : encode_workbook_as(workbook, target, kind, warnings);
  if (!bytes.ok()) return core::Err{std::move(bytes.error())};
  if (auto saved = save_file_atomically(target, *bytes); !saved.ok()) return core::Err{std::move(saved.error())};
  return std::uint64_t{bytes->size()};
}

std::string encode_base64(std::string_view bytes) { return core::base64_encode(bytes); }

}  // namespace quorvel::engine
