#pragma once
// Import of OpenDocument spreadsheets (.ods) as data: the package checks, a streaming walk of
// content.xml (no element tree is built; only the open row's finished cells are held), the geometry
// of tables, rows, repeated and spanned cells, and the limits that keep a small package small. Each
// cell becomes the value the file stores (a formula its saved result); no formula is created.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"

namespace quorvel::xlsx {

class Package;

struct OdsReadOutput {
  model::Workbook workbook;
  ImportWarnings warnings;  // begins with the data-only notice
};

// The whole content of an .ods file -> its workbook, one sheet per table, or the error that ends the
// import (nothing of a failed import is returned).
core::Result<OdsReadOutput, FileError> read_ods(std::string_view bytes);
// The same over a package opened already.
core::Result<OdsReadOutput, FileError> read_ods(Package package);

// A ZIP archive with an unencrypted member "mimetype" of exactly the OpenDocument spreadsheet type.
bool has_ods_mimetype(std::string_view bytes);

// "Sheet" style naming for imported sheets: the characters * / : ? [ \ ] dropped, at most 31
// characters kept, "Sheet{count + 1}" when only white space remains, and "{first 25} (k)" for the
// smallest k from 2 when a sheet already has the name (ASCII case ignored).
std::string unique_import_sheet_name(std::string_view proposed, const model::SheetList& sheets, std::size_t count);

// ---- The steps of an import, usable on their own ----------------------------------------------

inline constexpr std::uint32_t ODS_MAX_COUNT = 4'294'967'295u;
inline constexpr std::size_t ODS_MAX_DEPTH = 256;
inline constexpr std::size_t ODS_MAX_ATTRIBUTE = 1'048'576;
inline constexpr std::size_t ODS_MAX_CELL_TEXT = 1'048'576;
inline constexpr std::size_t ODS_MAX_SHEETS = 1'024;
inline constexpr std::uint64_t ODS_MAX_CELLS = 1'000'000;
inline constexpr std::uint64_t ODS_MAX_MERGES = 100'000;
inline constexpr std::uint64_t ODS_MAX_TEXT_BYTES = 67'108'864;

// The walk of META-INF/manifest.xml: refuses encrypted members and a malformed manifest.
core::Result<core::Unit, FileError> check_ods_manifest(std::string_view xml);
// The walk of content.xml into a new workbook (the package checks are not made).
core::Result<OdsReadOutput, FileError> read_ods_content(std::string_view xml);

// A repeat or span count: absent gives 1; digits with an optional "+" that fit 32 bits, else Invalid;
// 0 or above `max`, TooLarge.
core::Result<std::uint32_t, FileError> parse_ods_count(std::optional<std::string_view> text, std::uint32_t max);

enum class OdsNamespace : std::uint8_t { None, Office, Table, Text, Manifest, Calcext, Other };

enum class OdsElementKind : std::uint8_t {
  DocumentContent = 0,
  Body = 1,
  Spreadsheet = 2,
  Table = 3,
  RowGroup = 4,
  Row = 5,
  Cell = 6,
  CoveredCell = 7,
  Paragraph = 8,
  Inline = 9,
  Space = 10,
  Tab = 11,
  LineBreak = 12,
  Other = 13,
};

// The namespace prefixes in scope while a document is walked: each prefix's bindings as a stack, so
// a lookup costs the same however many declarations the document makes.
class OdsNamespaceScope {
 public:
  // Binds the namespace declarations (xmlns, xmlns:p) of a start tag opened at `depth`; fails on a
  // malformed attribute or declaration value.
  core::Result<core::Unit, FileError> enter(std::string_view attribute_area, std::size_t depth);
  // Drops the bindings made at `depth` or deeper.
  void leave(std::size_t depth);
  // An element's namespace: its prefix's binding, else the default namespace.
  OdsNamespace element_namespace(std::string_view qualified_name) const;
  // An attribute's namespace: unprefixed attributes have none.
  OdsNamespace attribute_namespace(std::string_view qualified_name) const;

 private:
  struct Binding {
    OdsNamespace ns;
    std::size_t depth;
  };
  OdsNamespace lookup(std::string_view prefix, bool is_default) const;
  std::unordered_map<std::string, std::vector<Binding>> bindings_;  // "" holds the default namespace
  std::vector<std::pair<std::size_t, std::string>> declared_;       // (depth, prefix), in declaration order
};

OdsNamespace ods_namespace_of_uri(std::string_view uri);
// The local name of a qualified name (after its prefix and ":").
std::string_view ods_local_name(std::string_view qualified_name);
OdsElementKind classify_ods_element(std::string_view qualified_name, const OdsNamespaceScope& scope);

// A start or empty-element tag as the walk meets it.
struct OdsElement {
  std::string_view name;            // qualified, as written
  std::string_view attribute_area;  // everything between the name and ">" or "/>"
  const OdsNamespaceScope* scope = nullptr;
};

// The value of the attribute (the last one when repeated) with references expanded, or none.
core::Result<std::optional<std::string>, FileError> ods_attribute(const OdsElement& element, OdsNamespace ns,
                                                                  std::string_view local_name);

// ---- Cells: values and text ----

struct OdsCell {
  enum class State : std::uint8_t { NoCell, InCell, InParagraph };
  State state = State::NoCell;
  std::size_t position = 0;            // the cell's index in the element stack
  std::size_t paragraph_position = 0;  // the current paragraph's index
  std::string text;                    // at most ODS_MAX_CELL_TEXT bytes
  std::optional<std::string> value_type;
  std::optional<std::string> value_text;
  std::uint64_t paragraphs = 0;
  std::uint32_t columns_repeated = 1;
  std::uint32_t columns_spanned = 1;
  std::uint32_t rows_spanned = 1;
  bool covered = false;
  bool has_formula = false;
  bool written = false;        // the current paragraph has received content
  bool pending_space = false;  // white space seen after content
};

// Number format code -> style id, filled once per code and import.
using OdsFormatStyles = std::vector<std::pair<std::string, std::uint32_t>>;

// Reads a table cell's (or covered cell's) attributes into a new open cell.
core::Result<OdsCell, FileError> open_ods_cell(const OdsElement& element, bool covered);
core::Result<core::Unit, FileError> begin_ods_paragraph(OdsCell& cell, std::size_t position);
// A piece of paragraph text (references already resolved), white space collapsed.
core::Result<core::Unit, FileError> append_ods_text(OdsCell& cell, std::string_view text);
// text:s (with its text:c), text:tab and text:line-break.
core::Result<core::Unit, FileError> append_ods_spaces(OdsCell& cell, OdsElementKind kind, const OdsElement& element);
void end_ods_paragraph(OdsCell& cell);
// The finished cell's value and style; a value that cannot be taken adds the notice and becomes text.
model::Cell finish_ods_cell(OdsCell& cell, OdsFormatStyles& formats, model::StyleTable& styles,
                            ImportWarnings& warnings);

struct OdsDate {
  double serial = 0;
  std::string_view format;  // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss.000"
};
// office:date-value "YYYY-MM-DD" with an optional "THH:MM:SS[.f]" (no time zone), 1900 date system.
std::optional<OdsDate> parse_ods_date(std::string_view text);
// office:time-value, an ISO 8601 duration "[-]P[nD][T[nH][nM][n[.f]S]]", in days.
std::optional<double> parse_ods_duration(std::string_view text);
// Digits with an optional fraction, as seconds.
std::optional<double> parse_ods_seconds(std::string_view text);

}  // namespace quorvel::xlsx
