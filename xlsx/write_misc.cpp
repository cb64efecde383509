// Workbook-level parts: the checkbox feature bag, the theme, shared strings, the cell-picture and
// dynamic-array metadata, persons of threaded comments, document properties and root relationships.

#include <array>
#include <string>
#include <utility>

#include "xlsx/cell_pictures.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/passthrough/write_back.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace {

// Builds XML text by appending to a string that starts with the XML declaration, mostly from model
// values passed in. The functions named write_ return that text and leave adding it to the package
// to the caller, except write_cell_picture_parts, which adds its parts and relationships itself
// and is the one that can report an error. Many elements refer to each other by position, so the
// order in which entries are written is part of their meaning. xl/metadata.xml has two sources:
// write_cell_picture_parts when there are pictures, covering dynamic arrays as well, and
// write_dynamic_array_metadata for dynamic arrays alone.
constexpr std::string_view METADATA_CONTENT_TYPE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml";

// Has cellMeta="1" because its records are referred to from cellMetadata. Both metadata writers
// share this text, so a change here reaches both.
constexpr std::string_view XLDAPR_TYPE =
    "<metadataType name=\"XLDAPR\" minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" pasteValues=\"1\" "
    "merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" assign=\"1\" "
    "coerce=\"1\" cellMeta=\"1\"/>";

// Has cellMeta="0", unlike XLDAPR: its records are referred to from valueMetadata.
constexpr std::string_view XLRICHVALUE_TYPE =
    "<metadataType name=\"XLRICHVALUE\" minSupportedVersion=\"120000\" copy=\"1\" pasteAll=\"1\" "
    "pasteValues=\"1\" merge=\"1\" splitFirst=\"1\" rowColShift=\"1\" clearFormats=\"1\" clearComments=\"1\" "
    "assign=\"1\" cellMeta=\"0\"/>";

// Copies nothing, so the bytes must outlive the view.
std::string_view bytes_view(const model::Bytes& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// phClr is DrawingML's placeholder colour, replaced by the colour of whatever refers to the style,
// so one fill serves every accent.
void append_solid_phclr(std::string& out) { out += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"; }

}  // namespace

// Scans the style table rather than the cells, so a checkbox style counts even when no cell has
// it. workbook.styles is dereferenced without a test and must be set.
bool workbook_uses_checkbox(const model::Workbook& workbook) {
  for (const model::Style& s : workbook.styles->styles) {
    if (s.num_fmt_code() == "checkbox") return true;
  }
  return false;
}

std::string write_feature_property_bag() {
  std::string out(XML_DECLARATION);
  // A bagId is the zero-based position of another bag: XFControls points to 0 (Checkbox),
  // XFComplement to 1 (XFControls) and XFComplements to 2 (XFComplement). Adding or moving a bag
  // means renumbering these and the count.
  out += "<FeaturePropertyBags xmlns=\"";
  out += ns::XFPBNS;
  out += "\" count=\"4\"><bag type=\"Checkbox\"/><bag type=\"XFControls\"><bagId k=\"CellControl\">0</bagId></bag>"
         "<bag type=\"XFComplement\"><bagId k=\"XFControls\">1</bagId></bag><bag type=\"XFComplements\">"
         "<a k=\"MappedFeaturePropertyBags\"><bagId>2</bagId></a></bag></FeaturePropertyBags>";
  return out;
}

// Names, colours and latin fonts come from the model; the format scheme is fixed text, because the
// schema requires one in every theme.
std::string write_theme(const model::Theme& theme) {
  struct Slot {
    std::string_view name;
    std::size_t index;
  };
  // Elements are written in the order the schema demands, while index is the place in
  // theme.colors, where each light colour comes before its dark one. So dk1 reads colors[1] and
  // lt1 reads colors[0]; from accent1 on, both orders agree.
  static constexpr std::array<Slot, 12> slots{{{"dk1", 1},
                                               {"lt1", 0},
                                               {"dk2", 3},
                                               {"lt2", 2},
                                               {"accent1", 4},
                                               {"accent2", 5},
                                               {"accent3", 6},
                                               {"accent4", 7},
                                               {"accent5", 8},
                                               {"accent6", 9},
                                               {"hlink", 10},
                                               {"folHlink", 11}}};
  // Escaped once here, since the same text goes unchanged into three name attributes below.
  const std::string name = theme.name.empty() ? std::string("Plenk") : escape_xml_attr(theme.name);
  std::string out(XML_DECLARATION);
  out += "<a:theme xmlns:a=\"";
  out += ns::DMLNS;
  out += "\" name=\"" + name + "\"><a:themeElements><a:clrScheme name=\"" + name + "\">";
  for (const Slot& slot : slots) {
    out += "<a:";
    out += slot.name;
    out += "><a:srgbClr val=\"";
    // The mask drops whatever lies above the 24 colour bits, such as an alpha byte: 0xFF1F497D is
    // written as 1F497D.
    append_hex_upper(out, theme.colors[slot.index] & 0xFFFFFF, 6);
    out += "\"/></a:";
    out += slot.name;
    out.push_back('>');
  }
  out += "</a:clrScheme><a:fontScheme name=\"" + name + "\"><a:majorFont><a:latin typeface=\"";
  append_escaped_xml_attr(out, theme.major_font);
  out += "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:majorFont><a:minorFont><a:latin typeface=\"";
  append_escaped_xml_attr(out, theme.minor_font);
  out += "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:minorFont></a:fontScheme>";
  out += "<a:fmtScheme name=\"Plenk\"><a:fillStyleLst>";
  // The schema wants at least three entries in each of the four style lists, hence the repeated
  // identical fills and effects.
  for (int i = 0; i < 3; ++i) append_solid_phclr(out);
  out += "</a:fillStyleLst><a:lnStyleLst>";
  // Widths are in EMU, 12700 to the point: 0.5, 1 and 1.5 points.
  for (const int width : {6350, 12700, 19050}) {
    out += "<a:ln w=\"";
    append_u64(out, std::uint64_t(width));
    out += "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">";
    append_solid_phclr(out);
    out += "<a:prstDash val=\"solid\"/></a:ln>";
  }
  out += "</a:lnStyleLst><a:effectStyleLst>";
  for (int i = 0; i < 3; ++i) out += "<a:effectStyle><a:effectLst/></a:effectStyle>";
  out += "</a:effectStyleLst><a:bgFillStyleLst>";
  for (int i = 0; i < 3; ++i) append_solid_phclr(out);
  out += "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>";
  return out;
}

// Strings are written in table order because the number intern_shared_string returns is the
// position in this list; sorting or skipping one would make cells show other texts.
std::string write_shared_strings(const SharedStringTable& table) {
  std::string out(XML_DECLARATION);
  out += "<sst xmlns=\"";
  out += ns::MAIN;
  out += "\" count=\"";
  // Counts uses, not distinct texts: interning "a", "b", "a" gives count 3 and uniqueCount 2.
  append_u64(out, table.count);
  out += "\" uniqueCount=\"";
  append_u64(out, table.strings.size());
  out += "\">";
  for (const std::string& s : table.strings) {
    out += "<si>";
    append_t_element(out, s);
    out += "</si>";
  }
  out += "</sst>";
  return out;
}

// Call it once all pictures are registered and parts.dynamic_arrays is settled, and before
// workbook_rels is turned into text. For picture i the chain is: valueMetadata record i,
// futureMetadata record i, rich value i, rel i, image file. The third picture, which
// register_cell_picture numbered 3, has i = 2 throughout, relationship rId3 and a file named
// cellImage3. When it returns an error, media parts of earlier pictures are already in parts.
core::Result<core::Unit, FileError> write_cell_picture_parts(PackageParts& parts, RelationshipList& workbook_rels) {
  const std::size_t n = parts.cell_pictures.size();
  // Adds nothing at all here, not even the metadata of dynamic arrays.
  if (n == 0) return core::Unit{};
  if (n > MAX_CELL_PICTURES) return core::Err{FileError{FileError::TooLarge, "too many cell pictures"}};

  std::string rv_data(XML_DECLARATION);
  rv_data += "<rvData xmlns=\"";
  rv_data += ns::RICHDATANS;
  rv_data += "\" count=\"";
  append_u64(rv_data, n);
  rv_data += "\">";
  std::string rels_data(XML_DECLARATION);
  rels_data += "<richValueRels xmlns=\"";
  rels_data += ns::RICHVALUERELNS;
  rels_data += "\" xmlns:r=\"";
  rels_data += ns::REL;
  rels_data += "\">";
  RelationshipList picture_rels;

  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const model::CellPicture& picture = *parts.cell_pictures[i];
    // The current picture is included before the test, so sizes exactly at either limit pass.
    total += picture.data.size();
    if (picture.data.size() > CELL_PICTURE_BYTES_LIMIT || total > CELL_PICTURES_TOTAL_LIMIT) {
      return core::Err{
          FileError{FileError::TooLarge, "cell pictures exceed the 16 MiB image or 128 MiB workbook limit"}};
    }
    // The format is found from the bytes, and it decides both the file extension and the content
    // type.
    const auto format = sniff_picture_format(picture.data);
    if (!format) {
      return core::Err{FileError{FileError::Invalid,
                                 "cell pictures must be PNG/JPEG with at most 8192 pixels per side and 16 million "
                                 "pixels"}};
    }
    const std::string file = "cellImage" + std::to_string(i + 1) + "." + std::string(format->extension);
    // The media part gets no override of its own (std::nullopt), so its type rests on this default
    // for the extension. Repeating it for each picture changes nothing, as the first entry for an
    // extension is kept.
    add_default_content_type(parts, format->extension, format->mime);
    add_part(parts, "xl/media/" + file, std::nullopt, std::string(bytes_view(picture.data)));
    // The target is relative to xl/richData, where the part owning these relationships lies.
    const std::string id = add_relationship(picture_rels, "image", "../media/" + file);
    rels_data += "<rel r:id=\"" + id + "\"/>";
    // The three values follow the keys of the structure written below, in order: rel index,
    // CalcOrigin, Text. s="0" names that single structure. An empty alt text still gets its v
    // element, which keeps the values aligned with the keys.
    rv_data += "<rv s=\"0\"><v>";
    append_u64(rv_data, i);
    rv_data += "</v><v>5</v><v>";
    append_escaped_xml_text(rv_data, picture.alt);
    rv_data += "</v></rv>";
  }
  rv_data += "</rvData>";
  rels_data += "</richValueRels>";
  std::string structures(XML_DECLARATION);
  structures += "<rvStructures xmlns=\"";
  structures += ns::RICHDATANS;
  structures += "\" count=\"1\"><s t=\"_localImage\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/>"
                "<k n=\"CalcOrigin\" t=\"i\"/><k n=\"Text\" t=\"s\"/></s></rvStructures>";

  add_part(parts, "xl/richData/rdrichvalue.xml", "application/vnd.ms-excel.rdRichValue+xml", std::move(rv_data));
  add_relationship_with_type(workbook_rels, ns::RDRICHVALUE, "richData/rdrichvalue.xml");
  add_part(parts, "xl/richData/rdrichvaluestructure.xml", "application/vnd.ms-excel.rdRichValueStructure+xml",
           std::move(structures));
  add_relationship_with_type(workbook_rels, ns::RDRICHVALUESTRUCTURE, "richData/rdrichvaluestructure.xml");
  add_part(parts, "xl/richData/richValueRel.xml", "application/vnd.ms-excel.richvaluerel+xml", std::move(rels_data));
  add_relationship_with_type(workbook_rels, ns::RICHVALUERELTYPE, "richData/richValueRel.xml");
  add_part(parts, "xl/richData/_rels/richValueRel.xml.rels", std::nullopt, write_part_relationships(picture_rels));

  const bool dynamic = parts.dynamic_arrays;
  // One-based position of XLRICHVALUE among the metadata types, and, as it comes last, also their
  // number: 1 alone, 2 after XLDAPR.
  const int rich_type = dynamic ? 2 : 1;
  std::string meta(XML_DECLARATION);
  meta += "<metadata xmlns=\"";
  meta += ns::MAIN;
  meta += "\" xmlns:rv=\"";
  meta += ns::RICHDATANS;
  meta += "\" xmlns:xda=\"";
  meta += ns::XDANS;
  meta += "\"><metadataTypes count=\"";
  append_u64(meta, std::uint64_t(rich_type));
  meta += "\">";
  if (dynamic) meta += XLDAPR_TYPE;
  meta += XLRICHVALUE_TYPE;
  meta += "</metadataTypes>";
  if (dynamic) {
    meta += "<futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst><ext uri=\"{BDBB8CDC-FA1E-496E-A857-3C3F30C029C3}\">"
            "<xda:dynamicArrayProperties fDynamic=\"1\" fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata>";
  }
  meta += "<futureMetadata name=\"XLRICHVALUE\" count=\"";
  append_u64(meta, n);
  meta += "\">";
  for (std::size_t i = 0; i < n; ++i) {
    meta += "<bk><extLst><ext uri=\"{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}\"><rv:rvb i=\"";
    append_u64(meta, i);
    meta += "\"/></ext></extLst></bk>";
  }
  meta += "</futureMetadata>";
  // One record serves all dynamic-array cells. t counts from 1 and v from 0, so this is the first
  // type, XLDAPR, and its first futureMetadata record.
  if (dynamic) meta += "<cellMetadata count=\"1\"><bk><rc t=\"1\" v=\"0\"/></bk></cellMetadata>";
  meta += "<valueMetadata count=\"";
  append_u64(meta, n);
  meta += "\">";
  for (std::size_t i = 0; i < n; ++i) {
    meta += "<bk><rc t=\"";
    append_u64(meta, std::uint64_t(rich_type));
    meta += "\" v=\"";
    append_u64(meta, i);
    meta += "\"/></bk>";
  }
  meta += "</valueMetadata></metadata>";
  add_part(parts, "xl/metadata.xml", METADATA_CONTENT_TYPE, std::move(meta));
  add_relationship(workbook_rels, "sheetMetadata", "metadata.xml");
  return core::Unit{};
}

std::string write_dynamic_array_metadata() {
  std::string out(XML_DECLARATION);
  out += "<metadata xmlns=\"";
  out += ns::MAIN;
  out += "\" xmlns:xda=\"";
  out += ns::XDANS;
  out += "\"><metadataTypes count=\"1\">";
  out += XLDAPR_TYPE;
  out += "</metadataTypes><futureMetadata name=\"XLDAPR\" count=\"1\"><bk><extLst>"
         "<ext uri=\"{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}\"><xda:dynamicArrayProperties fDynamic=\"1\" "
         "fCollapsed=\"0\"/></ext></extLst></bk></futureMetadata><cellMetadata count=\"1\"><bk><rc t=\"1\" "
         "v=\"0\"/></bk></cellMetadata></metadata>";
  return out;
}

// A person's id is made from the position in the list, so equal names still get distinct ids, and
// reordering the list changes them.
std::string write_persons(const std::vector<std::string>& persons) {
  std::string out(XML_DECLARATION);
  out += "<personList xmlns=\"";
  out += ns::TC;
  out += "\" xmlns:x=\"";
  out += ns::MAIN;
  out += "\">";
  for (std::size_t i = 0; i < persons.size(); ++i) {
    out += "<person";
    append_attr(out, "displayName", persons[i]);
    out += " id=\"{00000000-0000-4000-8002-";
    // The last group of a GUID holds 12 hex digits, 48 bits, hence the mask; position 10 ends in
    // 00000000000A.
    append_hex_upper(out, std::uint64_t(i) & 0xFFFFFFFFFFFFull, 12);
    out += "}\"";
    append_attr(out, "userId", persons[i]);
    out += " providerId=\"None\"/>";
  }
  out += "</personList>";
  return out;
}

std::string write_core_properties(const model::DocProps& props) {
  std::string out(XML_DECLARATION);
  out += "<cp:coreProperties xmlns:cp=\"";
  out += ns::CORENS;
  out += "\" xmlns:dc=\"";
  out += ns::DCNS;
  out += "\" xmlns:dcterms=\"";
  out += ns::DCTERMSNS;
  out += "\" xmlns:dcmitype=\"";
  out += ns::DCMITYPENS;
  out += "\" xmlns:xsi=\"";
  out += ns::XSINS;
  out += "\">";
  // Holds pointers into props, so no text is copied before it is escaped.
  const std::array<std::pair<std::string_view, const std::string*>, 5> fields{{{"dc:title", &props.title},
                                                                               {"dc:subject", &props.subject},
                                                                               {"dc:creator", &props.author},
                                                                               {"cp:keywords", &props.keywords},
                                                                               {"dc:description", &props.description}}};
  for (const auto& [element, value] : fields) {
    // An unset property is left out instead of being written as an empty element.
    if (value->empty()) continue;
    out.push_back('<');
    out += element;
    out.push_back('>');
    append_escaped_xml_text(out, *value);
    out += "</";
    out += element;
    out.push_back('>');
  }
  out += "</cp:coreProperties>";
  return out;
}

std::string write_extended_properties(const model::DocProps& props) {
  std::string out(XML_DECLARATION);
  out += "<Properties xmlns=\"";
  out += ns::EXTPROPSNS;
  out += "\" xmlns:vt=\"";
  out += ns::VTNS;
  out += "\"><Application>Quorvel</Application>";
  if (!props.company.empty()) {
    out += "<Company>";
    append_escaped_xml_text(out, props.company);
    out += "</Company>";
  }
  out += "</Properties>";
  return out;
}

// The three fixed relationships come first and so take rId1 to rId3; passed-through ones follow.
// Targets are relative to the package root.
std::string write_root_relationships(PackageParts& parts) {
  RelationshipList root;
  add_relationship(root, "officeDocument", "xl/workbook.xml");
  add_relationship(root, "core-properties", "docProps/core.xml");
  add_relationship(root, "extended-properties", "docProps/app.xml");
  add_passthrough_relationship(root, parts);
  return write_part_relationships(root);
}

}  // namespace quorvel::xlsx
