/*
 * Turns the bytes of a workbook file into a WorkbookFile, or into an error that says whether the
 * file was refused, needs a password or could not be decrypted. read_workbook_file sniffs the
 * content, decrypts it when asked to, and hands it to read_of_kind, which picks a reader from the
 * content first and from the name only where the content does not settle it. The package readers
 * share read_as_package, while delimited text goes through read_as_csv. FileContent opens its
 * archive and package on first use and keeps the results, so the check, the sniffing and the
 * reader can share one opening.
 */
#include "xlsx/read_file.hpp"

#include <utility>

#include "core/cell_ref.hpp"

#include "xlsx/csv_import.hpp"
#include "xlsx/ods_import.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/xlsb_read.hpp"

namespace quorvel::xlsx {

// The outcome is kept even when opening fails, so later calls return the same error without trying
// again.
const core::Result<ZipArchive, std::string>& FileContent::archive() {
  if (!archive_) archive_.emplace(ZipArchive::open(bytes_));
  return *archive_;
}

// Returned as non-const because read_as_package moves the package out. The cached result still
// counts as present after that and is not opened again, so a FileContent can feed only one package
// reader, and anything that needs the package must look before then.
core::Result<Package, FileError>& FileContent::package() {
  if (!package_) package_.emplace(open_package(bytes_, archive()));
  return *package_;
}

namespace {

using core::Err;

constexpr std::string_view LEGACY_BINARY =
    "Legacy binary workbooks are disabled in Quorvel Dozev; convert a trusted copy to .xlsx first";
// The figure is fixed text, so a change to the row limit that read_csv applies has to be repeated
// here.
constexpr std::string_view ROWS_DROPPED =
    "The file has more records than a sheet has rows; only the first 1,048,576 were imported.";
constexpr std::string_view FIELDS_DROPPED =
    "Some records have more fields than a sheet has columns; only the first 16,384 fields of each were imported.";

constexpr std::string_view READ_AS_WINDOWS_1252 =
    "The file is not UTF-8 text, so it was read as Windows-1252 (Western European). Check its accented letters "
    "and symbols before saving over it.";

using Read = core::Result<WorkbookFile, ReadFileError>;

// For refusals that carry a ready message; the encryption error stays empty.
Err<ReadFileError> refused(std::string text) { return Err{ReadFileError{ReadFileError::Refused, std::move(text), {}}}; }

std::string named_message(std::string_view before, std::string_view name, std::string_view after) {
  std::string text(before);
  text.append(name);
  text.append(after);
  return text;
}

// A package reader's workbook and notices; `failure` begins the message that names the file.
template <class ReadPackage>
Read read_as_package(std::string_view name, FileContent& content, FileReader reader, std::string_view failure,
                     ReadPackage read_package) {
  auto& package = content.package();
  if (!package) return refused(named_message(failure, name, "': " + file_error_text(package.error())));
  auto read = read_package(std::move(*package));
  if (!read) return refused(named_message(failure, name, "': " + file_error_text(read.error())));
  WorkbookFile out;
  out.reader = reader;
  out.workbook = std::move(read->workbook);
  out.warnings = read->warnings.entries();
  return out;
}

Read read_as_xlsx(std::string_view name, FileContent& content, bool let_go_of_input) {
  PartWindows windows;
  windows.let_go = let_go_of_input;
  return read_as_package(name, content, FileReader::Xlsx, "We can't open '",
                         [&windows](Package package) { return read_xlsx(std::move(package), windows); });
}

Read read_as_ods(std::string_view name, FileContent& content) {
  return read_as_package(name, content, FileReader::Ods, "We can't import '",
                         [](Package package) { return read_ods(std::move(package)); });
}

Read read_as_xlsb(std::string_view name, FileContent& content) {
  return read_as_package(name, content, FileReader::Xlsb, "We can't import '",
                         [](Package package) { return read_xlsb(std::move(package)); });
}

Read read_as_csv(FileContent& content, bool csv_as_text, std::uint8_t delimiter) {
  CsvOptions options;
  options.date_system = 0;
  options.typed = !csv_as_text;
  options.delimiter = delimiter;
  options.quote = '"';
  CsvDropped dropped;
  auto read = read_csv(content.bytes(), options, dropped);
  if (!read) return refused(file_error_text(read.error()));
  WorkbookFile out;
  out.reader = FileReader::Csv;
  // True only if read_csv reported no line feeds.
  out.single_line_texts = !dropped.line_feeds;
  out.workbook = std::move(*read);
  if (dropped.windows_1252) out.warnings.emplace_back(READ_AS_WINDOWS_1252);
  if (dropped.windows_1252) out.text_encoding = "Windows-1252";
  // Set after the Windows-1252 label, so UTF-16 wins if both flags are set. With neither,
  // text_encoding keeps its default.
  if (dropped.utf16) out.text_encoding = "UTF-16";
  if (dropped.unclosed_quote_at) {
    const auto [row, col] = *dropped.unclosed_quote_at;
    out.warnings.push_back("A quote in cell " + core::cell_ref_to_a1(core::CellRef{row, col}) +
                           " is never closed, so everything from there to the end of the file was read into that "
                           "one cell. Check the file before saving over it.");
  }
  // Dropped rows or fields do not fail the read: the caller gets the truncated workbook and must
  // show the warnings for the loss to be noticed.
  if (dropped.rows) out.warnings.emplace_back(ROWS_DROPPED);
  if (dropped.fields) out.warnings.emplace_back(FIELDS_DROPPED);
  return out;
}

// The reader that the content's kind and, for content that does not tell, the name choose.
Read read_of_kind(std::string_view name, FileContent& content, FileKind kind, const ReadFileOptions& options) {
  // Tested before the name, so renaming such a file does not get it past the refusal.
  if (kind == FileKind::Xlsb || kind == FileKind::Xls) return refused(std::string(LEGACY_BINARY));
  if (kind == FileKind::Xlsx) return read_as_xlsx(name, content, options.let_go_of_input);
  if (kind == FileKind::Ods) return read_as_ods(name, content);
  if (kind == FileKind::OtherCompound) {
    return refused(named_message(
        "'", name, "' is a legacy binary file but not an Excel workbook (no workbook stream). Quorvel can't open it."));
  }
  // Text, an encrypted package or anything else: the name decides.
  switch (options.named) {
    case NamedFormat::Ods:
      return read_as_ods(name, content);
    case NamedFormat::Xlsb:
      return read_as_xlsb(name, content);
    case NamedFormat::Json:
      // JSON text is read as the JSON form before this reader is asked; what comes here is a binary file,
      // or the text found inside an encrypted package, which is not read as the JSON form.
      return refused(kind == FileKind::Text
                         ? "not a Quorvel JSON workbook: a JSON workbook inside an encrypted package is not opened"
                         : "not a Quorvel JSON workbook: the file is not JSON text");
    case NamedFormat::Tsv:
      return read_as_csv(content, options.csv_as_text, '\t');
    case NamedFormat::Xlsx:
      // Text under an xlsx name is imported as delimited text; any other content that reaches here
      // goes to the package reader, which reports why it can't be opened.
      if (kind != FileKind::Text) return read_as_xlsx(name, content, options.let_go_of_input);
      return read_as_csv(content, options.csv_as_text, 0);
    case NamedFormat::Other:
      break;
  }
  return read_as_csv(content, options.csv_as_text, 0);
}

Err<ReadFileError> not_decrypted(EncryptionError error) {
  return Err{ReadFileError{ReadFileError::Decryption, {}, std::move(error)}};
}

}  // namespace

core::Result<WorkbookFile, ReadFileError> read_workbook_file(std::string_view name, std::string_view bytes,
                                                             const ReadFileOptions& options) {
  FileContent content(bytes);
  if (options.check) {
    if (auto refusal = options.check(content)) return refused(std::move(*refusal));
  }
  const FileKind kind = sniff_format(content);
  // With `decrypt` off, an encrypted file also goes to read_of_kind, where its name picks the
  // reader.
  if (kind != FileKind::EncryptedOoxml || !options.decrypt) {
    auto read = read_of_kind(name, content, kind, options);
    if (read) read->kind = kind;
    return read;
  }

  if (!options.password) {
    // Reading the encryption details first means a file whose details can't be read reports that
    // error, instead of asking for a password.
    auto info = read_encryption_info(bytes);
    if (!info) return not_decrypted(std::move(info.error()));
    return Err{ReadFileError{ReadFileError::PasswordNeeded, {}, {}}};
  }
  auto plain = decrypt_package(bytes, *options.password);
  if (!plain) return not_decrypted(std::move(plain.error()));
  // Declared before `decrypted` so that it is destroyed after it; keep this order, as the content
  // is built over this string.
  const std::string plaintext = std::move(*plain);
  FileContent decrypted(plaintext);
  const FileKind inner = sniff_format(decrypted);
  // Only one layer of encryption is opened, so the inner content never leads to a second password
  // request.
  if (inner == FileKind::EncryptedOoxml) return not_decrypted(EncryptionError::damaged("it holds another encrypted file"));
  // The first check saw only the encrypted bytes, so the plaintext has to pass it as well before a
  // reader runs.
  if (options.check) {
    if (auto refusal = options.check(decrypted)) return refused(std::move(*refusal));
  }
  auto read = read_of_kind(name, decrypted, inner, options);
  if (read) {
    // Reports the outer kind, EncryptedOoxml, and not the inner one: an encrypted xlsx comes back
    // with that kind, `decrypted` set and `reader` naming the reader that was used.
    read->kind = kind;
    read->decrypted = true;
  }
  return read;
}

}  // namespace quorvel::xlsx
