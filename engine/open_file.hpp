#pragma once
// Turning a file's bytes into a workbook: the kind of a name's extension, the lenient base64 of
// payloads, the checks and the decryption before any reader runs, the reader chosen by content and
// extension, and what every opened workbook gets afterwards (sheet name of a text import, row heights,
// the refusal of macro projects).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/open_workbook.hpp"
#include "model/workbook.hpp"
#include "xlsx/encryption.hpp"
#include "xlsx/sniff.hpp"

namespace quorvel::engine {

// The notice put first among the warnings of a workbook opened with its password.
inline constexpr std::string_view PASSWORD_NOTICE =
    "This workbook was password-protected. Quorvel saves it without the password.";

struct LoadedWorkbook {
  model::Workbook workbook;
  std::vector<std::string> warnings;
  xlsx::FileKind raw_kind = xlsx::FileKind::Unknown;  // of the bytes as read, before any decryption
  // The form the content was read as, which a save in place writes again: Xlsx, Json, Csv or Tsv;
  // None for a form that is only imported.
  ExtensionKind form = ExtensionKind::None;
  // Of a text read in another encoding than UTF-8: its name ("UTF-16", "Windows-1252"); else empty.
  std::string text_encoding;
};

// The kind of the last path component's extension (ASCII case ignored); None without one.
ExtensionKind extension_kind(std::string_view path);

// The last path component; none when there is none or it is "." or "..".
std::optional<std::string> file_name_of(std::string_view path);
// The file name without its last extension (".profile" is its own stem); none without a file name.
std::optional<std::string> file_stem_of(std::string_view path);

// Standard base64 after an optional "data:...," header; white space and "=" are skipped anywhere,
// left-over bits at the end dropped. None for any other character.
std::optional<std::string> decode_base64_payload(std::string_view text);

// The whole open of bytes in hand: size, package check, decryption with the password (never kept),
// the reader, the macro refusal and the row heights. The error is the text for the user. With
// `let_go_of_input` the caller reads nothing of `bytes` after the call: parts of them may be lost.
core::Result<LoadedWorkbook, std::string> load_workbook_bytes(std::string_view name, std::string_view bytes,
                                                              std::optional<std::string_view> password,
                                                              bool csv_as_text, bool let_go_of_input = false);

// The reader that the content's kind and the name's extension choose.
core::Result<LoadedWorkbook, std::string> read_workbook_of_kind(std::string_view name, std::string_view bytes,
                                                                bool csv_as_text);

// Names the sheet of a text import after the file's stem (characters a sheet name cannot hold
// dropped, at most 31 kept, apostrophes trimmed); "history" and empty results keep "Sheet1".
void name_imported_sheet(model::Workbook& workbook, std::string_view name);

// Fits the rows that hold cells, keeping a stored height that is more than half a point above the fit.
void fit_rows_after_load(model::Workbook& workbook);

// The refusal of a workbook that carries a macro project.
std::optional<std::string> refuse_macros(const model::Workbook& workbook);

// What the user is shown of an open's warnings: the first five, the password notice left out, with a
// line counting the rest; none when nothing is left to show.
std::optional<std::string> open_warning_text(const std::vector<std::string>& warnings);

// The text for a decryption failure of the named file.
std::string wrong_password_message(std::string_view name, const xlsx::EncryptionError& error);

}  // namespace quorvel::engine
