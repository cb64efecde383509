// Worksheet and shared-string parts read in windows, however small, give exactly the workbook and
// the notices of the part read whole: whatever a window's edge cuts (a tag, an attribute, a
// reference, a comment, a row), and whatever the part holds (damaged XML, invalid UTF-8, a damaged
// or truncated stream, a bomb).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing::reader_windows_test {
namespace {

// What a read gives: its outcome, notices and cells, and the workbook as the writer writes it.
struct ReadResult {
  // Holds the error message instead of the listing when opening or reading fails.
  std::string text;
  // Stays empty when there was no workbook to write.
  std::string written;
};

// A null pointer takes the read_xlsx overload without windows, whose result the test uses as its
// reference. The package is opened anew for each call because reading consumes it by move.
ReadResult read_with(const std::string& bytes, const PartWindows* windows) {
  ReadResult out;
  auto package = open_package(bytes);
  // Failures become text rather than test failures, so a windowed read must fail with the same
  // message as the reference read.
  if (!package) return {"open failed: " + package.error().message, {}};
  auto r = windows != nullptr ? read_xlsx(std::move(*package), *windows) : read_xlsx(std::move(*package));
  if (!r) return {"read failed: " + r.error().message, {}};
  std::ostringstream s;
  // Notices are listed in the order they were given, so the same notices in another order count as
  // a difference.
  for (const auto& w : r->warnings) s << "notice " << w << "\n";
  for (const auto& sheet : r->workbook.sheets) {
    s << "sheet " << sheet->name << " merges=" << sheet->merges.size() << "\n";
    for (const auto& e : model::all_cells(sheet->cells)) {
      s << core::cell_ref_to_a1(core::CellRef{e.row, e.col}) << " style=" << e.cell.style << " ";
      // Numbers use the stream's default precision of six digits: 1234.5678 shows as 1234.57. A
      // finer difference can show only in the written workbook.
      core::PrintTo(e.cell.value, &s);
      if (e.cell.formula) s << " f=" << e.cell.formula->text;
      s << "\n";
    }
  }
  out.text = s.str();
  // The listing gives just the number of merges and nothing about columns or panes; comparing the
  // writer's output also covers whatever more it writes.
  auto written = write_xlsx(r->workbook, XlsxKind::Xlsx);
  out.written = written ? *written : "write failed";
  return out;
}

// The windows every fixture is read through: tiny ones that cut every token somewhere, with and
// without room in front for the rest of the window before, on one thread and on two.
std::vector<PartWindows> small_windows() {
  // Gives 25 settings: seven sizes with three fronts each, and two sizes with two fronts each and
  // an ahead of 2.
  std::vector<PartWindows> out;
  const auto add = [&](std::size_t window, std::size_t front, std::size_t ahead) {
    PartWindows w;
    w.window = window;
    w.front = front;
    w.ahead = ahead;
    // This and the next field are zero throughout, so the settings differ in window, front and
    // ahead alone.
    w.ahead_from = 0;
    w.whole_up_to = 0;
    out.push_back(w);
  };
  // A window of one byte puts an edge between any two bytes. The larger sizes place their edges
  // differently: with 3 they fall after bytes 3, 6 and 9, with 5 after 5 and 10.
  for (const std::size_t window : {1, 2, 3, 5, 8, 13, 64}) {
    for (const std::size_t front : {std::size_t(0), window, std::size_t(4096)}) add(window, front, 0);
  }
  for (const std::size_t window : {3, 64}) {
    for (const std::size_t front : {0, 4096}) add(window, front, 2);
  }
  return out;
}

// Both kinds of damage leave the first half of the compressed bytes intact, so the fault lies
// inside the stream and not at its start. For 100 bytes, truncation keeps bytes 0 to 49, and the
// other branch changes bytes 50 to 57.
std::string deflated_and_damaged(const std::string& xml, bool truncate) {
  std::string body = raw_deflate(xml);
  if (truncate) {
    body.resize(body.size() / 2);
  } else {
    // Inverting all bits makes sure that the byte changes. The second bound matters for short
    // bodies: with 10 bytes the loop covers 5 to 9 and stops.
    for (std::size_t i = body.size() / 2; i < body.size() / 2 + 8 && i < body.size(); ++i) body[i] = char(~body[i]);
  }
  return body;
}

// A worksheet part whose compressed bytes are given as they are.
TestEntry raw_sheet(std::string compressed, const std::string& xml) {
  // The path must match the target of rIdS2 in the fixtures that use this entry.
  TestEntry e("xl/worksheets/sheet2.xml", std::move(compressed), false);
  // Method 8 is deflate in the zip format.
  e.method = 8;
  // Size and checksum describe the undamaged, uncompressed XML, not the bytes stored in the entry.
  e.declared_size = std::uint32_t(xml.size());
  e.crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(xml.data()), uInt(xml.size())));
  return e;
}

struct Fixture {
  // Not owned; the fixtures pass string literals, which outlive the list. It labels the trace of a
  // failing check.
  const char* what;
  PackageSpec package;
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  // Three formats, so that s="1" and s="2" in the cells below are valid indexes with number
  // formats 14 and 10.
  const std::string styles = "<styleSheet xmlns=\"" + std::string(NS_MAIN) +
                             "\"><cellXfs count=\"3\"><xf/><xf numFmtId=\"14\"/><xf numFmtId=\"10\"/></cellXfs>"
                             "</styleSheet>";
  // Leaving out the last argument gives a package without a shared strings part.
  const auto sheet = [&](const char* what, std::string xml, std::string shared = {}) {
    Fixture f{what, one_sheet(std::move(xml))};
    f.package.styles = styles;
    f.package.shared_strings = std::move(shared);
    out.push_back(std::move(f));
  };
  // Left open on purpose: a fixture appends its items and the closing tag.
  const std::string sst_open = "<sst xmlns=\"" + std::string(NS_MAIN) + "\">";
  // The table has five items, 0 to 4, so F1 with index 9 points past its end. The third item mixes
  // known entities, hexadecimal and decimal references (A and B) and an undefined entity.
  sheet("shared strings: plain, rich runs, entities, CDATA, escapes, comments between items",
        worksheet(R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>)"
                  R"(<c r="D1" t="s"><v>3</v></c><c r="E1" t="s"><v>4</v></c><c r="F1" t="s"><v>9</v></c></row>)"),
        sst_open + R"(<si><t>plain</t></si><!-- between --><si><r><rPr><b/></rPr><t>ri</t></r><r><t>ch</t></r></si>)"
                   R"(<si><t>&lt;&amp;&#x41;&#66;&bogus;</t></si><si><t><![CDATA[a<b]]>_x000D_</t></si>)"
                   R"(<?pi x?><si><t xml:space="preserve"> sp </t></si></sst>)");
  // C1 has a carriage return and line feed twice, once as references and once as raw bytes,
  // because XML normalises just the raw pair. The raw pair sits in an ordinary literal, since a
  // raw string wouldn't translate the escapes. Small windows also split the pair.
  sheet("inline strings, rich inline text and entities in values",
        worksheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>x&#26481;&amp;y</t></is></c>)"
                  R"(<c r="B1" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c>)"
                  R"(<c r="C1" t="str"><v>a&#9;b&#13;&#10;c)"
                  "\r\n"
                  R"(d</v></c><c r="D1" s="1"><v>45000</v></c><c r="E1" s="2"><v>0.25</v></c></row>)"));
  // A comment stands behind, before and inside a number; in A2 the value 1<!--x-->2 arrives as two
  // pieces of text. The first processing instruction has a > before its real end, so looking for
  // that character alone would stop too early.
  sheet("comments, processing instructions, CDATA and text inside sheetData, rows and cells",
        worksheet(R"(<!-- a comment with < and > --><?pi <x>?><row r="1"> <!-- c --> <c r="A1"> <v>1<!--x--></v> <?pi?></c>)"
                  R"(<c r="B1"><v><!--x-->2</v></c><c r="C1"><![CDATA[loose]]><v>3</v></c></row>)"
                  R"(<row r="2"><c r="A2"><v>1<!--x-->2</v></c></row><![CDATA[ between ]]>)"
                  R"(<row r="3"><c r="A3"><v><![CDATA[4]]></v></c></row>)",
                  "<!-- after -->", "<?before?>"));
  // The row and its first cell carry both a prefixed and a plain r with different values. D3 has a
  // > inside quotes, E3 spells its type s as a reference, and the tag of F3 holds a bare name and
  // a bare quoted string.
  sheet("attributes in odd orders, prefixes, quotes, references and markup characters",
        worksheet(R"(<x:row xmlns:x="urn:x" x:r="3" r="4" spans='1:9'><x:c t="n" s=" 1 " x:r="B3" r="C3"><x:v>1</x:v></x:c>)"
                  R"(<c t='str' odd="a>b" r="D3"><v>q</v></c><c s="2" t="&#115;" r="E3"><v>1</v></c>)"
                  R"(<c bogus r="F3" "x" t='b'><v>1</v></c></x:row><row ht="30" customHeight="1" r="5" hidden="1"/>)"),
        sst_open + "<si><t>zero</t></si><si><t>one</t></si></sst>");
  // B2 and B3 carry just the shared index 0; the formula text stands in B1, two rows before B3.
  // What is known of it must therefore outlast the window in which B1 was read.
  sheet("formulas: plain, shared, array, and the elements after sheetData",
        worksheet(R"(<row r="1"><c r="A1"><f>SUM(B1:B3)</f><v>6</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">C1*2</f><v>2</v></c>)"
                  R"(<c r="C1"><f t="array" ref="C1:C2">{1;2}</f><v>1</v></c></row>)"
                  R"(<row r="2"><c r="B2"><f t="shared" si="0"/><v>4</v></c></row><row r="3"><c r="B3"><f t="shared" si="0"/></c></row>)",
                  R"(<mergeCells count="1"><mergeCell ref="A5:B6"/></mergeCells>)",
                  R"(<sheetViews><sheetView><pane ySplit="1" state="frozen"/></sheetView></sheetViews><cols><col min="1" max="2" width="20" customWidth="1"/></cols>)"));
  // The byte-order mark has three bytes, so windows of 1 and 2 split it. The comment inside the
  // document type holds a ] and a > that don't end the declaration.
  sheet("a byte-order mark and a declaration with a document type",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e \"x\"><!-- ] > -->]>" +
            worksheet(R"(<row r="1"><c r="A1" t="str"><v>&e;</v></c></row>)"));
  {
    // UTF-16 is decoded from the whole part.
    const std::string xml = worksheet(R"(<row r="1"><c r="A1" t="str"><v>wide</v></c></row>)");
    // The little-endian byte-order mark. Putting a zero byte after each character gives valid
    // UTF-16 because this XML is plain ASCII.
    std::string wide = "\xFF\xFE";
    for (const char c : xml) {
      wide.push_back(c);
      wide.push_back('\0');
    }
    sheet("a part in UTF-16", wide);
  }
  // The invalid byte has its own ordinary literal, since hex escapes aren't translated in a raw
  // string. FF can't occur anywhere in UTF-8.
  sheet("invalid UTF-8 in an attribute after rows of valid text",
        worksheet(R"(<row r="1"><c r="A1" t="str"><v>ok</v></c></row><row r="2"><c r="A2" t="str" x="a)"
                  "\xFF"
                  R"("><v>b</v></c></row><row r="3"><c r="A3"><v>3</v></c></row>)"));
  // C3 opens a sequence of two bytes, but the bracket can't continue it. When a window ends
  // between them, the fault can't be told from the first byte alone.
  sheet("invalid UTF-8 in a value ends the sheet at its byte",
        worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="str"><v>a)"
                  "\xC3("
                  R"(</v></c></row>)"));
  // Five faults in one part: an attribute in row 2 and one in row 4, the tag name of row 6, the
  // inline text of row 8 and the second merge. E2 82 is the start of a sequence of three bytes
  // that is cut short by the next tag. The valid rows between them show where reading picks up
  // again, if it does.
  sheet("invalid UTF-8 in several rows, each among rows of valid text",
        worksheet(R"(<row r="1"><c r="A1" t="str"><v>ok</v></c></row><row r="2" x=")" "\xFE"
                  R"("><c r="A2"><v>2</v></c></row><row r="3"><c r="A3"><v>3</v></c></row><row r="4"><c r="A4" y=")"
                  "\xC0"
                  R"(" t="str"><v>4</v></c><c r="B4"><v>5</v></c></row><row r="5"><c r="A5"><v>6</v></c></row><)"
                  "\xFF"
                  R"(row r="6"><c r="A6"><v>7</v></c></row><row r="7"><c r="A7"><v>8</v></c></row>)"
                  R"(<row r="8"><c r="A8" t="inlineStr"><is><t>)" "\xE2\x82"
                  R"(</t></is></c></row><row r="9"><c r="A9"><v>9</v></c></row>)",
                  R"(<mergeCells><mergeCell ref="C1:D2"/><mergeCell ref="C3:)" "\xFF"
                  R"(D4"/><mergeCell ref="C5:D6"/></mergeCells>)"));
  // The comment has no end, so it takes in the closing tag of row 2 and all that follows.
  sheet("damaged XML: an unclosed comment keeps the rows before it",
        worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c><!-- </row>)"));
  // Spelled out by hand, because worksheet() would append the closing tags.
  sheet("truncated XML: a tag cut off at the end",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s");
  sheet("end tags that do not match, and a row closed by the end of the part",
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</c></v></row><row r=\"2\"><c r=\"A2\"><v>2</v>");
  // XFD is the last of 16384 columns, so the cell after it, which has no reference, falls one
  // column outside. Row 1048577 is one past the last row of the grid.
  sheet("cells past the row's limit and outside the grid",
        worksheet(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row><row r="1048577"><c><v>3</v></c></row>)"));
  {
    const std::string xml =
        worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2" t="str"><v>two</v></c></row>)");
    // Sheet1 holds the same XML undamaged, so each of these three packages has one good sheet
    // beside the bad one.
    Fixture damaged{"a damaged stream mid-part", one_sheet(xml)};
    damaged.package.styles = styles;
    // The second sheet enters as a raw entry, which build_package doesn't number or link, so its
    // relationship and its place in the sheet list are given by hand.
    damaged.package.workbook_rels.emplace_back("rIdS2", "worksheet", "worksheets/sheet2.xml");
    damaged.package.sheets_xml = "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rIdS1\"/>"
                              "<sheet name=\"Broken\" sheetId=\"2\" r:id=\"rIdS2\"/></sheets>";
    // Both copies are taken before a raw entry is added; copied later, they would hold two entries
    // of the same name.
    Fixture truncated = damaged;
    truncated.what = "a truncated stream";
    Fixture checksum = damaged;
    checksum.what = "a stream whose checksum does not match";
    damaged.package.raw_entries.push_back(raw_sheet(deflated_and_damaged(xml, false), xml));
    truncated.package.raw_entries.push_back(raw_sheet(deflated_and_damaged(xml, true), xml));
    TestEntry bad_crc = raw_sheet(raw_deflate(xml), xml);
    // The compressed data stays intact and just the declared checksum is replaced, so the mismatch
    // can't be known until all the content has been decompressed.
    bad_crc.crc = 12345;
    checksum.package.raw_entries.push_back(bad_crc);
    out.push_back(std::move(damaged));
    out.push_back(std::move(truncated));
    out.push_back(std::move(checksum));
  }
  return out;
}

// Reads each package once without windows and then through all 25 settings. The reference is the
// reader's own result, so this proves that the two agree, not that the content is as expected.
TEST(ReaderWindows, AnyWindowReadsAsTheWholePart) {
  for (const Fixture& f : fixtures()) {
    SCOPED_TRACE(f.what);
    const std::string bytes = build_package(f.package);
    const ReadResult whole = read_with(bytes, nullptr);
    for (const PartWindows& w : small_windows()) {
      SCOPED_TRACE("window " + std::to_string(w.window) + " front " + std::to_string(w.front) + " ahead " +
                   std::to_string(w.ahead));
      const ReadResult windowed = read_with(bytes, &w);
      // Compared first because a mismatch prints the two listings, and the failing assertion ends
      // the test there.
      ASSERT_EQ(windowed.text, whole.text);
      // A plain truth check keeps the bytes of two zip files out of the failure message. It relies
      // on write_xlsx giving the same bytes for the same workbook.
      ASSERT_TRUE(windowed.written == whole.written);
    }
  }
}

}  // namespace
}  // namespace quorvel::xlsx::testing::reader_windows_test
