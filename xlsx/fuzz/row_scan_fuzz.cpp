// Any bytes as the rows of a worksheet's sheetData, in a package read twice: with the plain forms of
// rows and cells scanned straight from the bytes and the rows parsed in small pieces on two threads,
// and with every row read token by token on one. The two reads must give the same cells, formulas,
// styles, row records and notices, or the same error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/value.hpp"

#include "model/cell_store.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/zip_writer.hpp"

using namespace quorvel;
using namespace quorvel::xlsx;

namespace {

// The input goes between the sheetData tags unescaped, so it may close that element itself and put
// other markup after it. The parts around it are fixed: the package relationships lead to the
// workbook, and its rId1 to the one worksheet.
std::string row_scan_package(std::string_view rows) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  ZipWriter zip;
  (void)zip.add("[Content_Types].xml",
                "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
  (void)zip.add("_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                               "<Relationship Id=\"rId1\" Type=\"" +
                                   rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  (void)zip.add("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                   "xmlns:r=\"" +
                                       rel + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  (void)zip.add("xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" +
                    rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  (void)zip.add("xl/worksheets/sheet1.xml",
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                    std::string(rows) + "</sheetData></worksheet>");
  // A package that can't be built stops the run here, rather than counting as an input on which
  // both reads agree.
  auto out = zip.finish();
  if (!out) std::abort();
  return std::move(*out);
}

// The type's name comes before the content, so the number 1, the text "1" and a true boolean,
// which all print as 1, still differ in the result.
void row_scan_value(std::ostream& s, const core::Value& v) {
  switch (v.type()) {
    case core::ValueType::Empty: s << "empty"; break;
    case core::ValueType::Number: s << "number " << v.as_number(); break;
    case core::ValueType::Text: s << "text " << v.as_text(); break;
    case core::ValueType::Bool: s << "bool " << v.as_bool(); break;
    case core::ValueType::Error: s << "error " << core::error_literal(v.as_error()); break;
    case core::ValueType::Array: s << "array"; break;
  }
}

// Flattens one whole read to text, so that two reads can be compared as strings. Each call sets
// the row settings it relies on before reading and leaves them set.
std::string row_scan_read(const std::string& package, bool plain) {
  RowRunSettings settings;
  settings.plain_scan = plain;
  settings.threads = plain ? 2 : 1;
  // These three are the same for both reads; only the plain scan and the thread count differ
  // between them.
  settings.min_bytes = 1;
  settings.piece = 97;
  settings.pieces = 64;
  set_row_run_settings(settings);
  auto r = read_xlsx(package);
  // A failed read is compared by its message. It can't match a successful one, whose text is empty
  // or begins with "notice", "row" or a cell's row number.
  if (!r) return "error " + r.error().message;
  std::ostringstream s;
  // 17 significant digits tell any two different finite doubles apart; at the default of 6, 0.1
  // and 0.10000001 would both print as 0.1.
  s.precision(17);
  for (const auto& w : r->warnings) s << "notice " << w << "\n";
  for (const auto& sheet : r->workbook.sheets) {
    for (const auto& [row, info] : sheet->rows) {
      // A row without a size prints -1. The flags and the outline level run together: custom and
      // hidden set, collapsed clear and level 2 give 1102.
      s << "row " << row << " " << info.size.value_or(-1) << " " << info.custom << info.hidden << info.collapsed
        << int(info.outline) << " " << info.style.value_or(0) << "\n";
    }
    for (const auto& e : model::all_cells(sheet->cells)) {
      s << e.row << "," << e.col << " " << e.cell.style << " ";
      row_scan_value(s, e.cell.value);
      if (e.cell.formula) {
        // Of the parsed tree only its presence is written; the formula's text stands for its
        // content.
        s << " f=" << e.cell.formula->text << " " << (e.cell.formula->tree != nullptr);
        if (e.cell.formula->array) s << " " << core::range_ref_to_a1(*e.cell.formula->array);
      }
      s << "\n";
    }
  }
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16384) return 0;
  const std::string package = row_scan_package(std::string_view(reinterpret_cast<const char*>(data), size));
  // The operands may be evaluated in either order, which is harmless as neither read depends on
  // settings left by the other.
  if (row_scan_read(package, true) != row_scan_read(package, false)) std::abort();
  return 0;
}
