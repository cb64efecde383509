#pragma once
// Tells a workbook file's kind from its content, never from its extension.

#include <cstdint>
#include <string_view>

namespace quorvel::xlsx {

enum class FileKind : std::uint8_t {
  Xlsx,            // a ZIP archive that is neither ODS nor XLSB (also a damaged one)
  Xlsb,            // a ZIP package whose main part is a binary workbook
  Ods,             // a ZIP archive with the OpenDocument spreadsheet mimetype
  Text,            // plain text
  EncryptedOoxml,  // a compound file holding an encrypted OOXML package
  Xls,             // a compound file with a workbook stream
  OtherCompound,   // any other compound file
  Unknown,         // empty input or binary data
};

class FileContent;

// Every input maps to exactly one kind; nothing is reported.
FileKind sniff_format(std::string_view bytes);
// The same, reading the content's ZIP directory (once, shared with whatever else reads it).
FileKind sniff_format(FileContent& content);

}  // namespace quorvel::xlsx
