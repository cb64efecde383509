// The worksheet element groups that are not read yet: columns, protection, filters, validation,
// conditional formats, tables, notes, threaded comments and drawings. Each hook skips its element
// and leaves the sheet as it is; the readers that replace this file keep the signatures of
// read_sheet.hpp.

#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

void read_cols(const XmlElement&, XlsxReadContext&, model::Sheet&) {}

void read_sheet_protection(const XmlElement&, XlsxReadContext&, model::Sheet&) {}

void read_protected_ranges(const XmlElement&, model::Sheet&) {}

std::optional<model::AutoFilter> read_auto_filter(const XmlElement&, XlsxReadContext&) { return std::nullopt; }

std::optional<model::Validation> read_data_validation(const XmlElement&) { return std::nullopt; }

void read_conditional_formatting(const XmlElement&, XlsxReadContext&, model::Sheet&) {}

void read_cf_extensions(const XmlElement&, XlsxReadContext&, model::Sheet&) {}

core::Result<core::Unit, FileError> read_table_parts(const XmlElement&, const std::vector<Relationship>&,
                                                     XlsxReadContext&, model::Sheet&) {
  return core::Unit{};
}

core::Result<core::Unit, FileError> read_notes(XlsxReadContext&, std::string_view, model::Sheet&) {
  return core::Unit{};
}

core::Result<core::Unit, FileError> read_threaded_comments(XlsxReadContext&, std::string_view, model::Sheet&) {
  return core::Unit{};
}

void read_note_visibility(XlsxReadContext&, std::string_view, model::Sheet&) {}

core::Result<core::Unit, FileError> read_drawing(XlsxReadContext&, std::string_view, model::Sheet&) {
  return core::Unit{};
}

}  // namespace quorvel::xlsx
