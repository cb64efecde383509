#pragma once
// One open of a workbook file's content: the ZIP directory is read once and shared by the caller's
// check, the sniffing and the reader; the reader is chosen by the content's kind and, where the
// content does not tell, by what the file's name says; a password-encrypted package is decrypted
// and its plain package goes the same way.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/encryption.hpp"
#include "xlsx/file_content.hpp"
#include "xlsx/sniff.hpp"

namespace quorvel::xlsx {

// What a file name's extension says, for content that is text or says nothing of itself.
enum class NamedFormat : std::uint8_t { Xlsx, Ods, Xlsb, Json, Tsv, Other };

// The reader that made a workbook.
enum class FileReader : std::uint8_t { Xlsx, Ods, Csv, Xlsb };

// The caller's check of content before any reader sees it: none to go on, else the refusal text.
using ContentCheck = std::function<std::optional<std::string>(FileContent& content)>;

struct ReadFileOptions {
  NamedFormat named = NamedFormat::Other;
  bool csv_as_text = false;  // every field of a text import stays text
  // An encrypted package is decrypted with `password`; when false it is read like any other
  // content its name decides.
  bool decrypt = true;
  std::optional<std::string_view> password;  // lent to the decryption only, never kept
  // Run on the bytes before they are sniffed, and on a decrypted package once its sniffing has
  // ruled out another encrypted package.
  ContentCheck check;
  // The caller reads nothing of the bytes after this read, whatever its outcome: the compressed bytes
  // of a large worksheet part may be given back to the system as they are decoded (and are then lost).
  bool let_go_of_input = false;
};

struct WorkbookFile {
  FileKind kind = FileKind::Unknown;  // of the bytes as given, before any decryption
  bool decrypted = false;
  FileReader reader = FileReader::Xlsx;
  // Known to the reader: no text of a cell has more than one line.
  bool single_line_texts = false;
  model::Workbook workbook;
  std::vector<std::string> warnings;
  // Of a text read in another encoding than UTF-8: its name ("UTF-16", "Windows-1252"); else empty.
  std::string text_encoding;
};

struct ReadFileError {
  enum Kind : std::uint8_t {
    Refused,         // `text` is the message for the user
    PasswordNeeded,  // an encrypted package that can be decrypted, and no password
    Decryption,      // `decryption` says why the package was not decrypted
  };
  Kind kind = Refused;
  std::string text;
  EncryptionError decryption{EncryptionError::Damaged, {}};
};

// `name` is the file's name as the user gave it, for the messages.
core::Result<WorkbookFile, ReadFileError> read_workbook_file(std::string_view name, std::string_view bytes,
                                                             const ReadFileOptions& options);

}  // namespace quorvel::xlsx
