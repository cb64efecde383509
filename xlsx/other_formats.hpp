#pragma once
// The ZIP-based tests that tell the other kinds of workbook file apart, as far as sniffing needs
// them (the compound-file tests are in cfb.hpp), and the error of the binary-workbook path.

#include <string>
#include <string_view>

#include "xlsx/notices.hpp"

namespace quorvel::xlsx {

class Package;
class ZipArchive;

// A ZIP archive holding an unencrypted "mimetype" entry of the OpenDocument spreadsheet type.
bool is_ods_package(std::string_view bytes);
bool is_ods_package(const ZipArchive& archive);
// A package whose single officeDocument relationship targets a binary workbook part. The parts this
// test reads do not count against the package's read budget.
bool is_xlsb_package(std::string_view bytes);
bool is_xlsb_package(const Package& package);
// FileError Invalid "XLSB: {message}".
FileError xlsb_error(std::string_view message);

}  // namespace quorvel::xlsx
