#pragma once
// The .xls (BIFF8) reader: a compound file's Workbook stream imported into a new workbook, with the
// notices of what was left behind. Values, formulas, number formats, merged cells, column widths,
// row heights and defined names are read.

#include <string_view>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"

namespace quorvel::xlsx {

struct XlsReadOutput {
  model::Workbook workbook;
  ImportWarnings warnings;  // begins with the import notice
};

core::Result<XlsReadOutput, FileError> read_xls(std::string_view bytes);

struct XlsGlobals;
// Per defined name: its formula does not decode (an empty formula counts as decoded).
std::vector<bool> name_decode_failures(const XlsGlobals& globals);

}  // namespace quorvel::xlsx
