// The .xlsx reader over whole packages. An input that is not a ZIP archive is taken as the parts
// of a package instead, separated by NUL bytes: worksheet, styles, shared strings, workbook (the
// package is then built here, so mutations reach the part readers rather than the archive checks).
// Every input must end in a workbook or an error, without crashing or running away; the objects
// of a read workbook lie on the grid with finite, non-negative sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/reader.hpp"
#include "xlsx/zip_writer.hpp"

namespace {

constexpr std::string_view REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string package_of(std::string_view data) {
  std::vector<std::string_view> parts;
  while (parts.size() < 3) {
    const std::size_t nul = data.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(data.substr(0, nul));
    data.remove_prefix(nul + 1);
  }
  parts.push_back(data);
  const std::string_view sheet = parts[0];
  const std::string_view styles = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string_view strings = parts.size() > 2 ? parts[2] : std::string_view();
  std::string workbook = parts.size() > 3 ? std::string(parts[3]) : std::string();
  if (workbook.empty()) {
    workbook =
        "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/><sheet name=\"T\" r:id=\"rId1\"/></sheets>"
        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">S!$A$1:$B$2</definedName>"
        "</definedNames></workbook>";
  }
  std::string rels = "<Relationships>";
  rels += "<Relationship Id=\"rId1\" Type=\"" + std::string(REL) + "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  rels += "<Relationship Id=\"rId2\" Type=\"" + std::string(REL) + "styles\" Target=\"styles.xml\"/>";
  rels += "<Relationship Id=\"rId3\" Type=\"" + std::string(REL) + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  rels += "</Relationships>";
  quorvel::xlsx::ZipWriter zip(1);
  (void)zip.add("xl/workbook.xml", workbook);
  (void)zip.add("xl/_rels/workbook.xml.rels", rels);
  (void)zip.add("xl/worksheets/sheet1.xml", sheet);
  (void)zip.add("xl/styles.xml", styles);
  (void)zip.add("xl/sharedStrings.xml", strings);
  (void)zip.add("xl/worksheets/_rels/sheet1.xml.rels",
                "<Relationships><Relationship Id=\"rId1\" Type=\"x/hyperlink\" Target=\"http://h/\" "
                "TargetMode=\"External\"/></Relationships>");
  auto bytes = zip.finish();
  return bytes ? std::move(*bytes) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string built;
  std::string_view bytes = input;
  if (input.substr(0, 2) != "PK") {
    built = package_of(input);
    bytes = built;
  }
  auto result = quorvel::xlsx::read_xlsx(bytes);
  if (!result) return 0;
  const auto& wb = result->workbook;
  if (wb.sheets.empty()) std::abort();
  if (wb.active_sheet >= wb.sheets.size()) std::abort();
  for (const auto& sheet : wb.sheets) {
    for (auto [row, col, cell] : quorvel::model::all_cells(sheet->cells)) {
      if (row > quorvel::core::MAX_ROW || col > quorvel::core::MAX_COL) std::abort();
      if (cell.style >= wb.styles->styles.size()) std::abort();
    }
    if (sheet->hyperlinks.size() > 10'000) std::abort();
    const auto check_anchor = [](const quorvel::model::Anchor& a) {
      if (a.cell.row > quorvel::core::MAX_ROW || a.cell.col > quorvel::core::MAX_COL) std::abort();
      for (const float v : {a.dx, a.dy, a.width, a.height}) {
        if (!(v >= 0) || v > 3.0e38f) std::abort();  // negative, not a number or infinite
      }
    };
    for (const auto& image : sheet->images) check_anchor(image.anchor);
    for (const auto& shape : sheet->shapes) check_anchor(shape.anchor);
  }
  return 0;
}
