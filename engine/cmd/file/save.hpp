#pragma once
// Encoding a workbook for a target name: XLSX (with the flavour of its extension), CSV and TSV of
// the active sheet, the HTML page of the active sheet; legacy binary and ODS targets are refused, and
// so is a workbook that carries a macro project. Also standard base64 for payloads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/open_workbook.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The bytes for the kind; `name` only chooses the XLSX flavour. The error is the text for the user;
// `warnings` (when given) receives a line for each thing the file could not carry.
core::Result<std::string, std::string> encode_workbook_as(const model::Workbook& workbook, std::string_view name,
                                                          ExtensionKind kind, std::vector<std::string>* warnings = nullptr);
// The same with the kind of the name's extension; an unknown extension is refused.
core::Result<std::string, std::string> encode_workbook_for_name(const model::Workbook& workbook, std::string_view name,
                                                                std::vector<std::string>* warnings = nullptr);
// The sheet as delimited text under the 512 MiB cap; empty when the index names no sheet.
core::Result<std::string, std::string> encode_delimited(const model::Workbook& workbook, std::uint64_t sheet,
                                                        std::uint8_t delimiter);
// Saves the bytes for the kind (as encode_workbook_as, or encode_workbook_for_name when the kind is
// None) to `target` through save_file_atomically; delimited text is written to the file as it is made.
// The answer is the number of bytes saved, the error the text for the user.
core::Result<std::uint64_t, std::string> save_workbook_file(const model::Workbook& workbook, const std::string& target,
                                                            ExtensionKind kind,
                                                            std::vector<std::string>* warnings = nullptr);
// "{file name}: unknown file format. Save as .xlsx, .csv, .tsv, .json or .html."
std::string unknown_format_message(std::string_view name);

// RFC 4648 base64, padded, without line breaks.
std::string encode_base64(std::string_view bytes);

}  // namespace quorvel::engine
