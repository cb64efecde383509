/*
 * Tells OpenDocument spreadsheets and binary workbooks apart from other ZIP-based files and builds
 * the error of the binary path. The overloads taking raw bytes open the archive or package and
 * pass it to the overload that does the test. Whatever cannot be opened or read gives false, so a
 * caller learns only yes or no.
 */
#include "xlsx/other_formats.hpp"

#include <optional>

#include "core/text.hpp"
#include "xlsx/package.hpp"
#include "xlsx/strict.hpp"
#include "xlsx/xlsb_records.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::xlsx {
namespace {

constexpr std::string_view ODS_MIMETYPE = "application/vnd.oasis.opendocument.spreadsheet";

}  // namespace

bool is_ods_package(std::string_view bytes) {
  auto archive = ZipArchive::open(bytes);
  return archive && is_ods_package(*archive);
}

bool is_ods_package(const ZipArchive& archive) {
  if (archive.size() > ENTRY_LIMIT) return false;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const ZipEntry& e = archive.entry(i);
    if (e.raw_name != "mimetype") continue;
    if (e.encrypted() || e.uncompressed_size != ODS_MIMETYPE.size()) return false;
    auto data = archive.open_entry(i);
    if (!data) return false;
    // One byte more than the expected type is allowed, so content that runs past its declared size
    // compares unequal.
    auto content = zip_read(*data, ODS_MIMETYPE.size() + 1, ODS_MIMETYPE.size());
    return content && *content == ODS_MIMETYPE;
  }
  return false;
}

bool is_xlsb_package(std::string_view bytes) {
  auto package = open_package(bytes);
  return package && is_xlsb_package(*package);
}

bool is_xlsb_package(const Package& package) {
  Package probe = package;  // the reader that follows starts with the whole budget
  auto types = read_content_types(probe);
  if (!types) return false;
  auto rels = read_relationships(probe, "");
  if (!rels) return false;
  const Relationship* main = nullptr;
  for (const auto& rel : *rels) {
    if (rel.rel_type != "officeDocument") continue;
    // Two officeDocument relationships leave the main part ambiguous, so the answer is no whatever
    // their targets are.
    if (main != nullptr) return false;
    main = &rel;
  }
  if (main == nullptr || main->external) return false;
  return xlsb_check_content_type(*types, main->target, "application/vnd.ms-excel.main").ok();
}

FileError xlsb_error(std::string_view message) {
  return FileError{FileError::Invalid, "XLSB: " + std::string(message)};
}

}  // namespace quorvel::xlsx
