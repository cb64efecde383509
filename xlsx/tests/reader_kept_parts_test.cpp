// Kept package content read and written back: relationship-id rewriting, a sheet's controls,
// embedded objects, background picture and printer settings, workbook-level extras and chart
// sheets, the names and ids they get in a saved package, and the legacy drawing merged with the
// notes' drawing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/text.hpp"
#include "model/workbook.hpp"
#include "xlsx/passthrough/rewrite.hpp"
#include "xlsx/passthrough/sheet_objects.hpp"
#include "xlsx/passthrough/workbook_extras.hpp"
#include "xlsx/passthrough/write_back.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace reader_kept_parts_test {

// Serves twice: as the value of xmlns:r in the parts built below, and as the stem of the
// relationship types that rel() makes. The strict test swaps in another namespace for both uses.
constexpr std::string_view R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

// (id, full type, target)
using Rel = std::tuple<std::string, std::string, std::string>;

// Joins the namespace and the short type with a slash, so "image" becomes the full type ending in
// "/relationships/image". A type outside this namespace, such as the ribbon's, has to be written
// as a plain tuple.
Rel rel(std::string id, std::string_view short_type, std::string target) {
  return {std::move(id), std::string(R_NS) + "/" + std::string(short_type), std::move(target)};
}

// Nothing is escaped here, so ids, types and targets must be free of quotes, ampersands and angle
// brackets. No TargetMode is written either, which makes each relationship an internal one.
std::string rels(const std::vector<Rel>& list) {
  std::string out = "<Relationships xmlns=\"" + std::string(RELS_NS) + "\">";
  for (const auto& [id, type, target] : list) {
    out += "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
  }
  return out + "</Relationships>";
}

// The root element is left open: whoever uses this adds the shapes and then "</xml>". The idmap
// claims block 1 of shape ids, 1024 to 2047, for this drawing, which is why notes added on save
// must move to another block.
const std::string VML_HEAD =
    "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" "
    "data=\"1\"/></o:shapelayout><v:shapetype id=\"_x0000_t201\" o:spt=\"201\"/>";
// The number in this id, 1025, is the shapeId of the control in CONTROLS; that is how the control
// finds its shape. The saved drawing must therefore carry this text unchanged.
const std::string BUTTON_SHAPE =
    "<v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\"><x:ClientData ObjectType=\"Button\"/></v:shape>";
// Only the ObjectType tells a note from a control. Notes are held as the sheet's comments, so
// these shapes are taken out of the kept drawing; otherwise a save would write them twice.
const std::string NOTE_SHAPE = "<v:shape id=\"_x0000_s1026\"><x:ClientData ObjectType=\"Note\"/></v:shape>";

// The controls sit inside an AlternateContent wrapper, so the reader has to look through it to
// learn what it holds. The one relationship named is rCt, which a sheet using this text must
// define for the control to be kept.
const std::string CONTROLS =
    "<mc:AlternateContent><mc:Choice Requires=\"x14\"><controls><mc:AlternateContent><mc:Choice Requires=\"x14\">"
    "<control shapeId=\"1025\" r:id=\"rCt\" name=\"Button 1\"/></mc:Choice></mc:AlternateContent></controls>"
    "</mc:Choice></mc:AlternateContent>";

// The r and mc prefixes are declared on the root only. An element kept from here loses those
// declarations when it is lifted out, so it must be given its own. The caller passes the elements
// in the order the schema sets for them after sheetData.
std::string sheet_xml(std::string_view after_data) {
  return "<worksheet xmlns=\"" + std::string(NS_MAIN) + "\" xmlns:r=\"" + std::string(R_NS) +
         "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><sheetData/>" +
         std::string(after_data) + "</worksheet>";
}

// A workbook of a chart sheet "Chart1" followed by the worksheets Data (printer settings, a kept
// legacy drawing with a button and two note shapes, a background picture, a form control), Other (a
// picture and a control without a legacy drawing) and Third (a control naming no relationship),
// a customised ribbon, custom XML, fileVersion and calculation features.
std::string kept_fixture() {
  std::vector<TestEntry> e;
  // Parts without an Override get the type of their extension, so customUI.xml and item1.xml are
  // plain application/xml. This entry matters for the whole fixture: from a package without
  // content types nothing is kept.
  e.emplace_back("[Content_Types].xml",
                 "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                 "<Default Extension=\"bin\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings\"/>"
                 "<Default Extension=\"vml\" ContentType=\"application/vnd.openxmlformats-officedocument.vmlDrawing\"/>"
                 "<Override PartName=\"/xl/ctrlProps/ctrlProp1.xml\" ContentType=\"application/vnd.ms-excel.controlproperties+xml\"/>"
                 "<Override PartName=\"/xl/chartsheets/sheet1.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml\"/>"
                 "<Override PartName=\"/xl/drawings/drawing9.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>"
                 "<Override PartName=\"/xl/charts/chart9.xml\" "
                 "ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/></Types>");
  e.emplace_back("_rels/.rels",
                 rels({rel("rId1", "officeDocument", "xl/workbook.xml"),
                       {"rId2", "http://schemas.microsoft.com/office/2006/relationships/ui/extensibility",
                        "customUI/customUI.xml"}}));
  e.emplace_back("customUI/customUI.xml", "<customUI xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\"/>");
  // The icon is named only in the ribbon's own relationships, so it is found only by following
  // them from part to part.
  e.emplace_back("customUI/_rels/customUI.xml.rels", rels({rel("rId1", "image", "images/icon.png")}));
  e.emplace_back("customUI/images/icon.png", "PNGICON");
  // Several details are here to be changed on reading: the attribute "unknown", the lower-case
  // uri, the made-up namespace urn:x and the feature without a name. localSheetId counts chart
  // sheets too, so 1 means Data, with Chart1 at 0.
  e.emplace_back("xl/workbook.xml",
                 "<workbook xmlns=\"" + std::string(NS_MAIN) + "\" xmlns:r=\"" + std::string(R_NS) +
                     "\"><fileVersion appName=\"xl\" lastEdited=\"7\" unknown=\"1\"/><sheets>"
                     "<sheet name=\"Chart1\" sheetId=\"1\" r:id=\"rC\"/><sheet name=\"Data\" sheetId=\"2\" r:id=\"rS1\"/>"
                     "<sheet name=\"Other\" sheetId=\"3\" r:id=\"rS2\"/><sheet name=\"Third\" sheetId=\"4\" r:id=\"rS3\"/>"
                     "</sheets><definedNames><definedName name=\"loc\" localSheetId=\"1\">Data!$A$1</definedName>"
                     "</definedNames><extLst><ext uri=\"{b58b0392-4f1f-4190-bb64-5df3571dce5f}\">"
                     "<xcalcf:calcFeatures xmlns:xcalcf=\"urn:x\"><xcalcf:feature name=\"RD_RTD\"/><xcalcf:feature/>"
                     "</xcalcf:calcFeatures></ext></extLst></workbook>");
  // No element of the workbook names rX; the custom XML is tied to it by the relationship alone.
  // Targets are relative to xl/, hence the "../" before customXml.
  e.emplace_back("xl/_rels/workbook.xml.rels",
                 rels({rel("rS1", "worksheet", "worksheets/sheet1.xml"), rel("rS2", "worksheet", "worksheets/sheet2.xml"),
                       rel("rS3", "worksheet", "worksheets/sheet3.xml"), rel("rC", "chartsheet", "chartsheets/sheet1.xml"),
                       rel("rX", "customXml", "../customXml/item1.xml")}));
  e.emplace_back("customXml/item1.xml", "<data>1</data>");
  // Start of a chain of three parts: chart sheet, drawing9, chart9. Each is reached only through
  // the relationships of the one before, so keeping the sheet means keeping all three.
  e.emplace_back("xl/chartsheets/sheet1.xml", "<chartsheet xmlns=\"" + std::string(NS_MAIN) + "\" xmlns:r=\"" +
                                                  std::string(R_NS) + "\"><drawing r:id=\"rId1\"/></chartsheet>");
  e.emplace_back("xl/chartsheets/_rels/sheet1.xml.rels", rels({rel("rId1", "drawing", "../drawings/drawing9.xml")}));
  e.emplace_back("xl/drawings/drawing9.xml", "<xdr:wsDr xmlns:xdr=\"urn:d\"/>");
  e.emplace_back("xl/drawings/_rels/drawing9.xml.rels", rels({rel("rId1", "chart", "../charts/chart9.xml")}));
  // The spaces around the reference and the quotes around Data are deliberate test input: the
  // sheet name must still be recognised when a save decides whether the chart sheet fits. The
  // namespace urn:c also serves as a marker for finding this chart under any part name.
  e.emplace_back("xl/charts/chart9.xml",
                 "<c:chartSpace xmlns:c=\"urn:c\"><c:ser><c:val><c:numRef><c:f> 'Data'!$B$2:$B$5 </c:f></c:numRef>"
                 "</c:val></c:ser></c:chartSpace>");
  // Each of the four ids, rP, rV, rB and rCt, is defined in the relationships entry that follows,
  // so everything on this sheet can be kept.
  e.emplace_back("xl/worksheets/sheet1.xml",
                 sheet_xml("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                           "footer=\"0.3\"/><pageSetup orientation=\"portrait\" r:id=\"rP\"/><legacyDrawing "
                           "r:id=\"rV\"/><picture r:id=\"rB\"/>" +
                           CONTROLS));
  e.emplace_back("xl/worksheets/_rels/sheet1.xml.rels",
                 rels({rel("rP", "printerSettings", "../printerSettings/printerSettings1.bin"),
                       rel("rV", "vmlDrawing", "../drawings/vmlDrawing1.vml"), rel("rB", "image", "../media/image1.png"),
                       rel("rCt", "ctrlProp", "../ctrlProps/ctrlProp1.xml")}));
  e.emplace_back("xl/printerSettings/printerSettings1.bin", "PRINTER");
  e.emplace_back("xl/drawings/vmlDrawing1.vml", VML_HEAD + BUTTON_SHAPE + NOTE_SHAPE +
                                                    "<v:shape id=\"_x0000_s1027\"><x:ClientData ObjectType=\"Note\"/>"
                                                    "</v:shape></xml>");
  e.emplace_back("xl/media/image1.png", "PNGBACK");
  e.emplace_back("xl/ctrlProps/ctrlProp1.xml", "<formControlPr objectType=\"Button\"/>");
  // There is no legacyDrawing here. The control would have no shape to belong to, while the
  // picture does not need one and can stay.
  e.emplace_back("xl/worksheets/sheet2.xml", sheet_xml("<picture r:id=\"rB\"/>" + CONTROLS));
  e.emplace_back("xl/worksheets/_rels/sheet2.xml.rels",
                 rels({rel("rB", "image", "../media/image1.png"), rel("rCt", "ctrlProp", "../ctrlProps/ctrlProp1.xml")}));
  // Only the relationship id changes, to one that no entry defines. The sheet does have a legacy
  // drawing with the button's shape, so the unknown id is the sole reason for dropping its
  // controls.
  std::string third = CONTROLS;
  third.replace(third.find("rCt"), 3, "rNope");
  e.emplace_back("xl/worksheets/sheet3.xml", sheet_xml("<legacyDrawing r:id=\"rV\"/>" + third));
  e.emplace_back("xl/worksheets/_rels/sheet3.xml.rels",
                 rels({rel("rV", "vmlDrawing", "../drawings/vmlDrawing3.vml"), rel("rI", "image", "../media/image1.png")}));
  e.emplace_back("xl/drawings/vmlDrawing3.vml", VML_HEAD + BUTTON_SHAPE + "</xml>");
  return build_zip(e);
}

// The parts of a package and its relationships, checked: every internal target exists, every part
// has a content type, ids are unique in each relationships part.
struct Opened {
  // Keyed by the name in the zip, with the whole content as the value, so tests can search a
  // part's text directly.
  std::map<std::string, std::string> parts;
  // Collected instead of failing at once, so that a test can state that there are none and show
  // the first one if there are.
  std::vector<std::string> problems;
};

// Runs in two passes: all parts are loaded first, then each is checked. The order matters because
// a relationship may point to a part that comes later in the package. EXPECT is used since a fatal
// gtest assertion cannot stand in a function that returns a value.
Opened open_checked(const std::string& bytes) {
  Opened out;
  auto package = open_package(std::string_view(bytes));
  EXPECT_TRUE(package.ok());
  if (!package) return out;
  for (std::size_t i = 0; i < package->entry_count(); ++i) {
    const std::string name = package->entry_name(i);
    auto content = read_part(*package, name);
    // A part that cannot be read is not stored, so it turns up further down as "no part" for each
    // relationship that points to it.
    if (content.ok() && content->has_value()) out.parts[name] = std::move(**content);
  }
  auto types = parse_xml_tree(out.parts["[Content_Types].xml"]);
  EXPECT_TRUE(types.ok());
  std::set<std::string> defaults;
  std::set<std::string> overrides;
  // Both sides of the later lookup are brought to one form here: extensions in lower case, and
  // override names normalized because they start with a slash while zip names do not.
  for (const XmlElement& t : types->children) {
    if (t.name == "Default") defaults.insert(core::ascii_lower(*xml_attr(t, "Extension")));
    if (t.name == "Override") overrides.insert(normalize_part_name(*xml_attr(t, "PartName")));
  }
  for (const auto& [name, data] : out.parts) {
    if (name == "[Content_Types].xml") continue;
    // For a name without a dot, rfind gives npos and npos + 1 wraps to 0, so the whole name counts
    // as the extension. Such a part then needs an Override of its own.
    const std::size_t dot = name.rfind('.');
    const std::string extension = core::ascii_lower(name.substr(dot + 1));
    if (overrides.count(normalize_part_name(name)) == 0 && defaults.count(extension) == 0) {
      out.problems.push_back(name + " has no content type");
    }
    if (extension != "rels") continue;
    auto list = parse_xml_tree(data);
    EXPECT_TRUE(list.ok()) << name;
    std::set<std::string> ids;
    std::string owner = name;
    // Turns the name of a relationships part into that of its owner: "xl/_rels/workbook.xml.rels"
    // loses the 6 characters "_rels/" and the last 5, ".rels", and becomes "xl/workbook.xml".
    // Targets are then resolved against the folder "xl".
    owner.erase(owner.find("_rels/"), 6);
    owner.erase(owner.size() - 5);
    const std::string_view folder = split_part_name(owner).folder.value_or("");
    for (const XmlElement& r : list->children) {
      // insert returns false in second when the id was there already, so one call both records the
      // id and finds a repeat.
      if (!ids.insert(std::string(*xml_attr(r, "Id"))).second) out.problems.push_back(name + ": repeated id");
      // An external target is an address, not a part, so it cannot be looked up. Any relationship
      // that states a TargetMode is treated as such.
      if (xml_attr(r, "TargetMode")) continue;
      // From the folder "xl/worksheets", the target "../media/image1.png" gives
      // "xl/media/image1.png". The package's own relationships have no owner and start from the
      // root.
      const std::string target = join_part_name(name == "_rels/.rels" ? "" : folder, *xml_attr(r, "Target"));
      if (out.parts.count(target) == 0) out.problems.push_back(name + ": no part " + target);
    }
  }
  return out;
}

// Pass a vector to see what the writer had to leave out, or leave it null when that does not
// matter. A failed write is reported here and yields an empty string, which open_checked then
// reports as well.
std::string save(const model::Workbook& wb, std::vector<std::string>* warnings = nullptr) {
  auto bytes = write_xlsx(wb, XlsxKind::Xlsx, warnings);
  EXPECT_TRUE(bytes.ok());
  return bytes.ok() ? *bytes : std::string();
}

TEST(KeptParts, RewritingRelationshipIds) {
  const std::string r = "xmlns:r=\"" + std::string(R_NS) + "\"";
  const std::map<std::string, std::string> none;
  const std::unordered_map<std::string, std::string> map = {{"rId3", "rId1"}};
  const std::unordered_map<std::string, std::string> empty;
  struct Case {
    std::string input;
    const std::unordered_map<std::string, std::string>* ids;
    std::optional<std::string> expected;
  };
  // An empty expected value means that the rewrite as a whole must fail. That covers malformed XML
  // and also an id the map does not know: with the empty map, r:id="rId3" is refused, since
  // passing it on would leave an id pointing to nothing.
  const std::vector<Case> cases = {
      {"<o " + r + "><oleObject r:id=\"rId3\"/></o>", &map, "<o " + r + "><oleObject r:id=\"rId1\"/></o>"},
      {"<o " + r + "><oleObject r:id=\"rId3\"/></o>", &empty, std::nullopt},
      // Another namespace's x:id is left alone; single quotes and spacing are written anew.
      {"<o xmlns:x=\"urn:other\"><e  x:id='rId3'   a=\"1\"/>text<!--c--></o>", &empty,
       "<o xmlns:x=\"urn:other\"><e x:id=\"rId3\" a=\"1\"/>text<!--c--></o>"},
      // A declaration holds for later elements too, after its own element ends; the Strict name counts.
      {"<a><b xmlns:q=\"http://purl.oclc.org/ooxml/officeDocument/relationships\"/><c q:id=\"rId3\"/></a>", &map,
       "<a><b xmlns:q=\"http://purl.oclc.org/ooxml/officeDocument/relationships\"/><c q:id=\"rId1\"/></a>"},
      {"<a><b></a", &map, std::nullopt},
      {"<a b=c/>", &map, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite_passthrough_xml(c.input, map_relationship_id(*c.ids)), c.expected) << c.input;
  }
  // The same walk can collect ids instead of replacing them. They come in document order, and
  // r:embed counts as much as r:id, because the namespace decides and not the attribute's local
  // name.
  std::vector<std::string> listed;
  EXPECT_TRUE(rewrite_passthrough_xml("<a " + r + " r:id=\"x\"><b r:embed=\"y\"/></a>", collect_relationship_id(listed)));
  EXPECT_EQ(listed, (std::vector<std::string>{"x", "y"}));
  // 256 nested start elements pass, 257 fail.
  const auto nested = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "<e>";
    for (std::size_t i = 0; i < n; ++i) s += "</e>";
    return s;
  };
  // With nothing to rewrite the text comes back as it went in, so this checks the depth limit
  // alone.
  EXPECT_EQ(rewrite_passthrough_xml(nested(256), map_relationship_id(empty)), nested(256));
  EXPECT_FALSE(rewrite_passthrough_xml(nested(257), map_relationship_id(empty)));
  // The value is returned with its entities decoded, so it can be compared with ids from a parsed
  // relationships part. An id without a prefix belongs to no namespace and is not taken.
  EXPECT_EQ(relationship_id_attribute(" a=\"1\" r:id=\"rId&amp;2\""), "rId&2");
  EXPECT_FALSE(relationship_id_attribute(" id=\"1\""));
}

TEST(KeptParts, FragmentsAndShapeSpans) {
  // These stand for the declarations on the worksheet's root, which each captured fragment needs
  // copied onto its own first tag.
  const std::vector<RootDeclaration> roots = {{"r", std::string(R_NS)}, {"mc", "urn:mc"}};
  std::vector<SheetFragment> fragments;
  capture_sheet_fragment("<picture r:id=\"rB\"/>", "picture", roots, fragments);
  // This element declares r for itself. Only mc may be added: a second xmlns:r on one tag would
  // not be well-formed, and the inner meaning has to win. The tab checks that other white space
  // than a blank ends the tag name.
  capture_sheet_fragment("<controls\txmlns:r=\"urn:own\"><control r:id=\"a\"/></controls>", "controls", roots, fragments);
  capture_sheet_fragment("<controls><control/></controls>", "controls", roots, fragments);  // a second one
  capture_sheet_fragment("<mc:AlternateContent><mc:Choice/></mc:AlternateContent>", "AlternateContent", roots, fragments);
  capture_sheet_fragment("<mc:AlternateContent><mc:Choice><oleObjects/></mc:Choice></mc:AlternateContent>",
                         "AlternateContent", roots, fragments);
  capture_sheet_fragment("<drawing r:id=\"x\"/>", "drawing", roots, fragments);
  // Six calls leave three fragments. The second controls element, the wrapper with nothing known
  // inside and the drawing are passed over, and the other wrapper is filed under what it holds,
  // oleObjects.
  ASSERT_EQ(fragments.size(), 3u);
  EXPECT_EQ(fragments[0], SheetFragment("picture", "<picture xmlns:r=\"" + std::string(R_NS) +
                                                        "\" xmlns:mc=\"urn:mc\" r:id=\"rB\"/>"));
  EXPECT_EQ(fragments[1].second, "<controls xmlns:mc=\"urn:mc\"\txmlns:r=\"urn:own\"><control r:id=\"a\"/></controls>");
  EXPECT_EQ(fragments[2].first, "oleObjects");

  // shapetype and shapes both begin with "v:shape" but are other elements, so the match must go on
  // to the end of the name. The line break after the second shape's name must end it just as a
  // blank does.
  const std::string vml = "<v:shapetype id=\"t\"/><v:shape id=\"a\"/><v:shape\nid=\"b\"><x/></v:shape><v:shapes/>";
  const auto spans = vml_shape_spans(vml);
  ASSERT_EQ(spans.size(), 2u);
  // A span is a start and an end offset, the end being one past the last character, so the length
  // is second minus first.
  EXPECT_EQ(vml.substr(spans[0].first, spans[0].second - spans[0].first), "<v:shape id=\"a\"/>");
  EXPECT_EQ(vml.substr(spans[1].first, spans[1].second - spans[1].first), "<v:shape\nid=\"b\"><x/></v:shape>");
  // A shape that is never closed has no end to report and gives no span.
  EXPECT_TRUE(vml_shape_spans("<v:shape id=\"open\"><x/>").empty());
}

TEST(KeptParts, SheetObjectsAndWorkbookExtrasAreKept) {
  const XlsxReadOutput out = read_ok(kept_fixture());
  const model::Workbook& wb = out.workbook;
  // The chart sheet is not one of the workbook's sheets, so the indexes below start at Data,
  // though it stands second in the file.
  ASSERT_EQ(wb.sheets.size(), 3u);
  const auto& data = wb.sheets[0]->passthrough;
  ASSERT_TRUE(data);
  std::vector<std::string> kinds;
  for (const KeptElement& e : data->elements) kinds.push_back(e.name);
  // legacyDrawing is not in this list, because the drawing is held apart in vml_drawing.
  EXPECT_EQ(kinds, (std::vector<std::string>{"pageSetup", "picture", "controls"}));
  // Of pageSetup only the relationship id is kept, not the element's text.
  EXPECT_EQ(data->elements[0].text, "rP");
  ASSERT_TRUE(data->vml_drawing);
  EXPECT_EQ(*data->vml_drawing->data, VML_HEAD + BUTTON_SHAPE + "</xml>");  // the note shapes are out
  EXPECT_TRUE(has_warning(out.warnings,
                          "sheet \"Data\": embedded objects and form controls are not shown; they are kept for saving"));

  const auto& other = wb.sheets[1]->passthrough;
  ASSERT_TRUE(other);
  // The picture stands alone: losing the controls must not cost the sheet its background.
  ASSERT_EQ(other->elements.size(), 1u);
  EXPECT_EQ(other->elements[0].name, "picture");
  EXPECT_FALSE(other->vml_drawing);
  EXPECT_TRUE(has_warning(out.warnings,
                          "sheet \"Other\": controls and embedded objects were dropped: the sheet has no VML drawing"));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Third\": controls were dropped: it refers to a missing relationship"));
  // With the controls gone, the drawing that held their shapes is not kept either. The passthrough
  // itself may be null or not; the test accepts both.
  EXPECT_FALSE(wb.sheets[2]->passthrough && wb.sheets[2]->passthrough->vml_drawing);

  ASSERT_TRUE(wb.passthrough);
  const PassthroughStore& book = *wb.passthrough;
  // The package root has two relationships. The one to the workbook itself is not kept, which
  // leaves the ribbon's.
  ASSERT_EQ(book.root_relationships.size(), 1u);
  ASSERT_EQ(book.chart_sheets.size(), 1u);
  EXPECT_EQ(book.chart_sheets[0].name, "Chart1");
  EXPECT_EQ(book.chart_sheets[0].position, 0u);
  std::map<std::string, std::string> elements;
  for (const KeptElement& e : book.elements) elements[e.name] = e.text;
  // Known attributes come through and "unknown" does not, so the element is built anew rather than
  // copied.
  EXPECT_EQ(elements["fileVersion"], "<fileVersion appName=\"xl\" lastEdited=\"7\"/>");
  // The extension is rebuilt as well: the uri in capitals, the proper namespace in place of urn:x,
  // and no entry for the feature that lacks a name.
  EXPECT_EQ(elements["ext"], "<ext uri=\"{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}\" xmlns:xcalcf=\"" +
                                 std::string(CALC_FEATURES_NS) +
                                 "\"><xcalcf:calcFeatures><xcalcf:feature name=\"RD_RTD\"/></xcalcf:calcFeatures></ext>");
  std::set<std::string> names;
  for (const KeptPart& p : book.parts) names.insert(p.name);
  // These are the parts reached from the package root and the workbook. Parts that belong to a
  // worksheet, such as the printer settings and the control's properties, are not in this store.
  EXPECT_EQ(names, (std::set<std::string>{"customUI/customUI.xml", "customUI/images/icon.png", "customXml/item1.xml",
                                          "xl/chartsheets/sheet1.xml", "xl/drawings/drawing9.xml",
                                          "xl/charts/chart9.xml"}));
}

TEST(KeptParts, SavedPackageCarriesKeptContentRewired) {
  XlsxReadOutput out = read_ok(kept_fixture());
  model::Workbook& wb = out.workbook;
  // Three notes on Data join the kept legacy drawing.
  model::Sheet& data = *model::sheet_mut(wb, 0);
  // The notes go to A1, A2 and A3. Data also has a kept drawing, so the writer has to bring both
  // into one legacy drawing.
  for (std::uint32_t row = 0; row < 3; ++row) {
    model::Comment note;
    note.author = "me";
    note.text = "n" + std::to_string(row);
    data.comments.insert_or_assign(core::CellRef{row, 0}, note);
  }
  std::vector<std::string> warnings;
  const std::string bytes = save(wb, &warnings);
  EXPECT_TRUE(warnings.empty());
  const Opened saved = open_checked(bytes);
  // front() is evaluated only when the check fails, that is, when the list has an entry.
  EXPECT_TRUE(saved.problems.empty()) << saved.problems.front();

  const std::string& book = saved.parts.at("xl/workbook.xml");
  // Searching for the end of the root tag, the element and the start of workbookPr as one string
  // pins the place: fileVersion has to be the first child.
  EXPECT_NE(book.find("\"><fileVersion appName=\"xl\" lastEdited=\"7\"/><workbookPr"), std::string::npos);
  EXPECT_NE(book.find("<sheets><sheet name=\"Chart1\" sheetId=\"1\" r:id=\"rId"), std::string::npos);
  EXPECT_NE(book.find("<sheet name=\"Data\" sheetId=\"2\""), std::string::npos);
  EXPECT_NE(book.find("<sheet name=\"Third\" sheetId=\"4\""), std::string::npos);
  // Tabs count the chart sheet, while the workbook's own index does not. Data is sheet 0 but the
  // second tab, so activeTab and the name's localSheetId must both be 1.
  EXPECT_NE(book.find("activeTab=\"1\""), std::string::npos);
  EXPECT_NE(book.find("name=\"loc\" localSheetId=\"1\""), std::string::npos);
  EXPECT_NE(book.find("<extLst><ext uri=\"{B58B0392"), std::string::npos);
  EXPECT_EQ(saved.parts.at("customUI/customUI.xml").find("<customUI"), 0u);
  EXPECT_NE(saved.parts.at("_rels/.rels").find("ui/extensibility\" Target=\"/customUI/customUI.xml\""),
            std::string::npos);
  EXPECT_EQ(saved.parts.at("xl/printerSettings/printerSettings1.bin"), "PRINTER");
  // The number in the new name depends on the order in which kept parts are named, so the test
  // asks for exactly one of three possible names.
  EXPECT_EQ(saved.parts.count("xl/chartsheets/kept1.xml") + saved.parts.count("xl/chartsheets/kept2.xml") +
                saved.parts.count("xl/chartsheets/kept3.xml"),
            1u);

  const std::string& sheet = saved.parts.at("xl/worksheets/sheet1.xml");
  const std::size_t page = sheet.find("<pageSetup");
  ASSERT_NE(page, std::string::npos);
  // The text is cut at the end of the tag, so an r:id in some later element cannot satisfy the
  // check.
  EXPECT_NE(sheet.substr(page, sheet.find("/>", page) - page).find(" r:id=\"rId"), std::string::npos);
  const std::size_t legacy = sheet.find("<legacyDrawing");
  const std::size_t picture = sheet.find("<picture");
  const std::size_t controls = sheet.find("<mc:AlternateContent");
  // The schema fixes this order. npos is the largest value, so an element that was not found
  // breaks one of the comparisons, and only the last needs its own check.
  EXPECT_TRUE(legacy < picture && picture < controls && controls != std::string::npos) << sheet;
  EXPECT_EQ(sheet.find("rCt"), std::string::npos);  // the control's id was rewired

  // One legacy drawing: the kept button, then the notes as shapes 2049-2051 of block 2.
  std::size_t vml_parts = 0;
  // Adds 1 for each name that ends in ".vml". The length test comes first because size() - 4 would
  // wrap around for a shorter name.
  for (const auto& [name, text] : saved.parts) vml_parts += name.size() > 4 && name.substr(name.size() - 4) == ".vml";
  EXPECT_EQ(vml_parts, 1u);
  const std::string& vml = saved.parts.at("xl/drawings/vmlDrawing1.vml");
  // Blocks hold 1024 ids each: the kept button's 1025 is in block 1, and block 2 starts at 2048.
  // Both must be listed, since the one drawing now has shapes from both.
  EXPECT_NE(vml.find("data=\"1,2\""), std::string::npos);
  EXPECT_NE(vml.find(BUTTON_SHAPE), std::string::npos);
  for (const std::string id : {"_x0000_s2049", "_x0000_s2050", "_x0000_s2051"}) {
    EXPECT_NE(vml.find("id=\"" + id + "\""), std::string::npos) << id;
  }
  // The notes need their own shape type in the drawing, beside the button's _x0000_t201.
  EXPECT_NE(vml.find("id=\"_x0000_t202\""), std::string::npos);

  // Opened and saved again, the kept parts come out byte for byte.
  XlsxReadOutput again = read_ok(bytes);
  const Opened resaved = open_checked(save(again.workbook));
  for (const std::string name : {"customUI/customUI.xml", "xl/printerSettings/printerSettings1.bin",
                                 "customXml/item1.xml"}) {
    EXPECT_EQ(resaved.parts.at(name), saved.parts.at(name)) << name;
  }
}

TEST(KeptParts, ChartSheetsThatNoLongerFitAreDroppedWithAWarning) {
  struct Case {
    std::string rename_from, rename_to;
    bool kept;
  };
  // The first case matches no sheet and so saves the workbook unchanged. "chart1" clashes with
  // "Chart1" because sheet names are compared without regard to case. "Data2" checks that the
  // chart's reference to Data is not confused with a longer name.
  const std::vector<Case> cases = {
      {"", "", true},
      {"Other", "chart1", false},  // a worksheet now has its name
      {"Data", "Figures", false},  // its series names a sheet that is gone
      {"Other", "Data2", true},
  };
  for (const Case& c : cases) {
    // Read again for each case, so that one rename does not carry over into the next.
    XlsxReadOutput out = read_ok(kept_fixture());
    for (std::size_t i = 0; i < out.workbook.sheets.size(); ++i) {
      if (out.workbook.sheets[i]->name == c.rename_from) model::sheet_mut(out.workbook, i)->name = c.rename_to;
    }
    std::vector<std::string> warnings;
    const Opened saved = open_checked(save(out.workbook, &warnings));
    EXPECT_TRUE(saved.problems.empty()) << c.rename_to << ": " << saved.problems.front();
    bool chart_sheet = false;
    for (const auto& [name, text] : saved.parts) chart_sheet = chart_sheet || name.rfind("xl/chartsheets/", 0) == 0;
    EXPECT_EQ(chart_sheet, c.kept) << c.rename_to;
    // The part and its entry in the workbook must go together: an entry alone would point to no
    // part.
    EXPECT_EQ(saved.parts.at("xl/workbook.xml").find("name=\"Chart1\"") != std::string::npos, c.kept);
    EXPECT_EQ(warnings.empty(), c.kept) << c.rename_to;
    if (!c.kept) {
      EXPECT_EQ(warnings, (std::vector<std::string>{"Chart sheet \"Chart1\" was not saved: it no longer fits the workbook."}));
      // Shared with nothing kept, its drawing and chart are gone too; the custom XML stays.
      EXPECT_EQ(saved.parts.count("customXml/item1.xml"), 1u);
      // Looks for the fixture's marker namespace in the content, because the chart gets a new name
      // when it is kept and a search by name could miss it.
      for (const auto& [name, text] : saved.parts) EXPECT_EQ(text.find("chartSpace xmlns:c=\"urn:c\""), std::string::npos);
    }
  }
}

// Nothing can be kept from a Strict package or one without content types; only the Strict one has
// notices, the chart sheet's first.
TEST(KeptParts, StrictAndUntypedPackagesKeepNothing) {
  // The strict switch changes only the relationship namespace and types; the workbook's main
  // namespace stays the same. It is therefore the relationships that mark the package as Strict
  // here.
  const auto package = [](bool strict, bool types) {
    const std::string ns = strict ? "http://purl.oclc.org/ooxml/officeDocument/relationships"
                                  : std::string(R_NS);
    std::vector<TestEntry> e;
    if (types) {
      e.emplace_back("[Content_Types].xml",
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>");
    }
    e.emplace_back("_rels/.rels", rels({{"rId1", ns + "/officeDocument", "xl/workbook.xml"}}));
    e.emplace_back("xl/workbook.xml", "<workbook xmlns=\"" + std::string(NS_MAIN) + "\" xmlns:r=\"" + ns +
                                          "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rS\"/>"
                                          "<sheet name=\"Chart1\" sheetId=\"2\" r:id=\"rC\"/></sheets></workbook>");
    e.emplace_back("xl/_rels/workbook.xml.rels", rels({{"rS", ns + "/worksheet", "worksheets/sheet1.xml"},
                                                       {"rC", ns + "/chartsheet", "chartsheets/sheet1.xml"}}));
    e.emplace_back("xl/worksheets/sheet1.xml", sheet_xml(""));
    e.emplace_back("xl/chartsheets/sheet1.xml", "<chartsheet/>");
    return build_zip(e);
  };
  const std::string skipped = "chart sheet \"Chart1\" was skipped and is not kept on save";
  const std::string strict =
      "unmodelled content of a Strict Open XML workbook (custom XML, links, controls\u2026) is not kept on save";
  const XlsxReadOutput s = read_ok(package(true, true));
  EXPECT_FALSE(s.workbook.passthrough);
  const auto at = [&s](const std::string& text) { return std::find(s.warnings.begin(), s.warnings.end(), text); };
  // Both notices must be found before the order is compared: if the second were absent, at() would
  // give end() and the comparison would still hold.
  ASSERT_NE(at(skipped), s.warnings.end());
  ASSERT_NE(at(strict), s.warnings.end());
  EXPECT_LT(at(skipped), at(strict));
  const XlsxReadOutput untyped = read_ok(package(false, false));
  EXPECT_FALSE(untyped.workbook.passthrough);
  EXPECT_TRUE(has_warning(untyped.warnings, skipped));
  EXPECT_FALSE(has_warning(untyped.warnings, strict));
  // With content types, the chart sheet is kept.
  const XlsxReadOutput typed = read_ok(package(false, true));
  ASSERT_TRUE(typed.workbook.passthrough);
  // The chart sheet's content type here is the plain application/xml, so it is recognised by its
  // relationship type.
  EXPECT_EQ(typed.workbook.passthrough->chart_sheets.size(), 1u);
}

TEST(KeptParts, KeptNamesAndSheetEntries) {
  PackageParts package;
  // The folder and the extension stay and the name becomes "kept" with a number, which keeps it
  // apart from the names the writer gives its own parts.
  EXPECT_EQ(allocate_kept_part_name(package, "xl/media/image1.png"), "xl/media/kept1.png");
  EXPECT_EQ(allocate_kept_part_name(package, "xl/printerSettings/printerSettings1.bin"),
            "xl/printerSettings/printerSettings1.bin");
  // The package remembers the names it has given out, so the order of these calls matters. Printer
  // settings keep their name, and a second request for it gets "_2" before the extension.
  EXPECT_EQ(allocate_kept_part_name(package, "xl/printerSettings/printerSettings1.bin"),
            "xl/printerSettings/printerSettings1_2.bin");
  EXPECT_EQ(allocate_kept_part_name(package, "CustomXml/item"), "CustomXml/item");
  // With no folder and no extension, only the word and a number are left.
  EXPECT_EQ(allocate_kept_part_name(package, "noext"), "kept3");

  KeptWorkbookOutput output;
  output.chart_sheets = {KeptChartSheet{"Before", "rId1", 0, 0}, KeptChartSheet{"After", "rId2", 1, 2}};
  // The pair holds the entry and the next free sheetId, so a caller can pass the second value on
  // to the following entry: 1 goes in, 2 comes out.
  const auto [first, id] = write_sheet_entry(output, 0, false, 1);
  EXPECT_EQ(first, "<sheet name=\"Before\" sheetId=\"1\" r:id=\"rId1\"/>");
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(write_sheet_entry(output, 1, true, 3).first, "<sheet name=\"After\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId2\"/>");
  // Up to 0 takes in only Before, and up to 1 takes in both. This is the shift seen above, where
  // one chart sheet ahead of Data makes its tab number 1.
  EXPECT_EQ(kept_chart_sheets_up_to(output, 0), 1u);
  EXPECT_EQ(kept_chart_sheets_up_to(output, 1), 2u);
}

TEST(KeptParts, RefusedKindsAreNeverWrittenBack) {
  // A store holding a connection and an OLE object (under names the package check does not know).
  auto store = std::make_shared<PassthroughStore>();
  // Both parts get the same content and content type, so what separates them for the writer is the
  // type of their relationship.
  const auto part = [](std::string name) {
    KeptPart p;
    p.name = std::move(name);
    p.content_type = "application/x";
    p.data = std::make_shared<const std::string>("x");
    return p;
  };
  store->parts = {part("xl/c.xml"), part("xl/m.xml")};
  // The connection's type has a different stem, urn:x, and must still be refused: the last segment
  // of the type decides.
  store->part_relationships = {KeptRelationship{"r1", "urn:x/connections", "xl/c.xml", false},
                               KeptRelationship{"r2", std::string(R_NS) + "/xmlMaps", "xl/m.xml", false}};
  model::Workbook wb = model::new_workbook();
  wb.passthrough = store;
  const Opened saved = open_checked(save(wb));
  EXPECT_TRUE(saved.problems.empty());
  // Only the XML map is written, under the first kept name.
  EXPECT_EQ(saved.parts.count("xl/c.xml") + saved.parts.count("xl/kept2.xml"), 0u);
  EXPECT_EQ(saved.parts.count("xl/kept1.xml"), 1u);
  // The relationship must go together with the part, or the workbook would point to something that
  // was not written.
  EXPECT_EQ(saved.parts.at("xl/_rels/workbook.xml.rels").find("connections"), std::string::npos);
  EXPECT_NE(saved.parts.at("xl/_rels/workbook.xml.rels").find("xmlMaps\" Target=\"/xl/kept"), std::string::npos);
}

}  // namespace reader_kept_parts_test
}  // namespace quorvel::xlsx::testing
