#pragma once
// The workbook's JSON file form: reading a .json workbook's bytes into a model and writing a model as
// the file's text. Both entries are whole-text operations; the record readers and writers they are
// built from live in json_records.hpp.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "model/json_value.hpp"

namespace quorvel::model {

struct Workbook;
struct DocProps;

// The most bytes a .json workbook may have to be opened again (the open command's file limit).
inline constexpr std::size_t MAX_JSON_WORKBOOK_BYTES = 134'217'728;
// The most sheets a workbook may hold in this form (as in workbook packages).
inline constexpr std::size_t MAX_JSON_SHEETS = 10'000;

// Reads the whole text as one workbook and finishes it for opening: the style index rebuilt, an empty
// sheet list replaced by a new workbook, an active sheet past the end moved to the first sheet. (The
// open command refuses a workbook with a macro project afterwards, as for every format.) The error is
// the text the open command shows:
// "not a Quorvel JSON workbook: {message} at line {line} column {column}".
core::Result<Workbook, std::string> read_workbook_json(std::string_view text);

// The reader alone, without the finishing steps; the error is "{message} at line L column C".
core::Result<Workbook, std::string> read_workbook_json_raw(std::string_view text);

// The file's text. Refused (nothing to write) when the text could not be opened again: more than
// MAX_JSON_WORKBOOK_BYTES bytes, nesting deeper than 127 containers, more than MAX_JSON_SHEETS sheets,
// or records whose JSON form this build cannot write yet.
core::Result<std::string, std::string> write_workbook_json(const Workbook& workbook);

// The six document properties as a value: {author, company, description, keywords, subject, title}.
JsonValue doc_props_to_value(const DocProps& props);

}  // namespace quorvel::model
