// Package and XML reading speeds: the pull tokenizer and the element tree over a large generated
// worksheet part, and the decompression of a large part through read_part (honest and lying sizes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "xlsx/package.hpp"
#include "xlsx/tests/zip_builder.hpp"
#include "xlsx/xml.hpp"

namespace {

using namespace quorvel::xlsx;

// A worksheet part of about 40 MB: 200,000 rows of numbers, shared strings, booleans and formulas.
const std::string& sheet_xml() {
  // Built on the first call and kept for the whole run, so later calls return the same string.
  // Each benchmark fetches it before its timed loop, which keeps generation out of the
  // measurements.
  static const std::string xml = [] {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>";
    for (int r = 1; r <= 200000; ++r) {
      const std::string row = std::to_string(r);
      s += "<row r=\"" + row + "\" spans=\"1:6\" x14ac:dyDescent=\"0.25\">";
      // std::to_string prints a double with six decimals, so row 1 holds 3.250000.
      s += "<c r=\"A" + row + "\"><v>" + std::to_string(r * 3.25) + "</v></c>";
      s += "<c r=\"B" + row + "\" t=\"s\"><v>" + std::to_string(r % 977) + "</v></c>";
      s += "<c r=\"C" + row + "\" s=\"3\"><v>" + std::to_string(45000 + r % 3000) + "</v></c>";
      s += "<c r=\"D" + row + "\" t=\"b\"><v>" + std::to_string(r & 1) + "</v></c>";
      // The entity makes the reader meet escaped text in each row: row 1's formula decodes to
      // SUM(A1:C1)&"x".
      s += "<c r=\"E" + row + "\"><f>SUM(A" + row + ":C" + row + ")&amp;\"x\"</f><v>12.5</v></c>";
      s += "<c r=\"F" + row + "\" t=\"inlineStr\"><is><t>item &lt;" + row + "&gt;</t></is></c>";
      s += "</row>";
    }
    s += "</sheetData></worksheet>";
    return s;
  }();
  return xml;
}

void BM_XmlTokenize(benchmark::State& state) {
  const std::string& xml = sheet_xml();
  for (auto _ : state) {
    XmlTokenizer tokenizer(xml);
    std::size_t count = 0;
    // The count adds one per token and one per attribute, so <c r="B1" t="s"> adds 3. Attributes
    // are scanned from the tag's raw content in a second step, and leaving that out would time
    // only the splitting into tokens.
    for (XmlToken t = tokenizer.next(); t.kind != XmlTokenKind::End; t = tokenizer.next()) {
      if (t.kind == XmlTokenKind::StartTag || t.kind == XmlTokenKind::EmptyTag) {
        XmlAttributeScanner scanner(t.content);
        XmlRawAttribute a;
        while (scanner.next(a)) ++count;
      }
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}
BENCHMARK(BM_XmlTokenize)->Unit(benchmark::kMillisecond);

void BM_XmlTreeStreamedRows(benchmark::State& state) {
  const std::string& xml = sheet_xml();
  for (auto _ : state) {
    std::size_t cells = 0;
    // The callback sees a row as a finished element and keeps only its child count. With six cells
    // in each of 200,000 rows, a full pass gives 1,200,000.
    auto tree = parse_xml_tree(xml, {"row"}, [&](XmlElement&& row) -> quorvel::core::Result<quorvel::core::Unit, FileError> {
      cells += row.children.size();
      return quorvel::core::Unit{};
    });
    benchmark::DoNotOptimize(cells);
    if (!tree) state.SkipWithError("parse failed");
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}
BENCHMARK(BM_XmlTreeStreamedRows)->Unit(benchmark::kMillisecond);

void BM_XmlTreeWhole(benchmark::State& state) {
  const std::string& xml = sheet_xml();
  for (auto _ : state) {
    // The tree lives inside the loop body, so the time covers freeing it as well as building it.
    auto tree = parse_xml_tree(xml);
    if (!tree) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
}
BENCHMARK(BM_XmlTreeWhole)->Unit(benchmark::kMillisecond);

// Arg 0: the declared size is honest (whole-buffer inflate); 1: it claims 1 KB (capped streaming).
void BM_ReadPartInflate(benchmark::State& state) {
  const std::string& xml = sheet_xml();
  quorvel::xlsx::testing::TestEntry entry{"xl/worksheets/sheet1.xml", xml};
  // Only the declared size changes; the entry's data is still the full sheet.
  if (state.range(0) == 1) entry.declared_size = 1024;
  const std::string archive = quorvel::xlsx::testing::build_zip({entry});
  for (auto _ : state) {
    // Opening the package is timed together with the read, while building the archive is not.
    auto package = open_package(std::string_view(archive));
    auto part = read_part(*package, "xl/worksheets/sheet1.xml");
    // The tests run from outer to inner: the result, then the part it holds, then its length. The
    // full length is required even when 1,024 bytes were declared, so a truncated read counts as a
    // failure.
    if (!part || !*part || (*part)->size() != xml.size()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(part);
  }
  // Throughput counts uncompressed bytes, so both arguments compare directly.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(xml.size()));
  state.counters["compressed_MB"] = double(archive.size()) / 1e6;
}
BENCHMARK(BM_ReadPartInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
