#pragma once
// XML namespace names and relationship-type identifiers of the OOXML packages this system reads and
// writes, each spelled exactly as the standard that defines it. Readers compare with them byte for
// byte; writers put them into the parts as they are.

#include <string_view>

namespace quorvel::xlsx::ns {

// SpreadsheetML, transitional form: workbook, worksheets, styles, shared strings, comments, tables.
inline constexpr std::string_view MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// officeDocument relationships, transitional form; MAIN relationship types are REL + "/" + short type.
inline constexpr std::string_view REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Relationship-type prefixes (ending in "/") of the strict form and of the 2006 Office extensions.
inline constexpr std::string_view STRICTREL = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
inline constexpr std::string_view MSREL = "http://schemas.microsoft.com/office/2006/relationships/";

// Open Packaging Conventions.
inline constexpr std::string_view CTNS = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr std::string_view PKGRELNS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view COREREL =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view CORENS =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";

// Document properties.
inline constexpr std::string_view EXTPROPSNS =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view VTNS = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
inline constexpr std::string_view DCNS = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view DCTERMSNS = "http://purl.org/dc/terms/";
inline constexpr std::string_view DCMITYPENS = "http://purl.org/dc/dcmitype/";
inline constexpr std::string_view XSINS = "http://www.w3.org/2001/XMLSchema-instance";

// DrawingML.
inline constexpr std::string_view DMLNS = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view XDRNS = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr std::string_view CHARTNS = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view CXNS = "http://schemas.microsoft.com/office/drawing/2014/chartex";
inline constexpr std::string_view CX1NS = "http://schemas.microsoft.com/office/drawing/2015/9/8/chartex";
// The chart style and colour style parts beside an extended chart part.
inline constexpr std::string_view CSNS = "http://schemas.microsoft.com/office/drawing/2012/chartStyle";
inline constexpr std::string_view CX2NS = "http://schemas.microsoft.com/office/drawing/2015/10/21/chartex";

// Markup compatibility and the SpreadsheetML extensions.
inline constexpr std::string_view MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
inline constexpr std::string_view XM = "http://schemas.microsoft.com/office/excel/2006/main";
inline constexpr std::string_view XR = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
inline constexpr std::string_view TC = "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";
inline constexpr std::string_view XDANS = "http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray";
inline constexpr std::string_view RICHDATANS = "http://schemas.microsoft.com/office/spreadsheetml/2017/richdata";
inline constexpr std::string_view RICHVALUERELNS =
    "http://schemas.microsoft.com/office/spreadsheetml/2022/richvaluerel";
inline constexpr std::string_view XFPBNS =
    "http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag";

// VML.
inline constexpr std::string_view VML = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view OFFICE = "urn:schemas-microsoft-com:office:office";
inline constexpr std::string_view EXCEL = "urn:schemas-microsoft-com:office:excel";

// Relationship types of the published extensions.
inline constexpr std::string_view RDRICHVALUE = "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValue";
inline constexpr std::string_view RDRICHVALUESTRUCTURE =
    "http://schemas.microsoft.com/office/2017/06/relationships/rdRichValueStructure";
inline constexpr std::string_view RICHVALUERELTYPE =
    "http://schemas.microsoft.com/office/2022/10/relationships/richValueRel";
inline constexpr std::string_view PERSON = "http://schemas.microsoft.com/office/2017/10/relationships/person";
inline constexpr std::string_view THREADED = "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";
inline constexpr std::string_view FPBREL = "http://schemas.microsoft.com/office/2022/11/relationships/FeaturePropertyBag";
inline constexpr std::string_view CHARTSTYLE = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
inline constexpr std::string_view CHARTCOLORSTYLE =
    "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
inline constexpr std::string_view CHARTEX = "http://schemas.microsoft.com/office/2014/relationships/chartEx";

// The package-metadata reader relies on these lengths when it folds relationship types.
static_assert(CTNS.size() == 60 && PKGRELNS.size() == 60);
static_assert(REL.size() + 1 == 68 && STRICTREL.size() == 56 && MSREL.size() == 55);

}  // namespace quorvel::xlsx::ns
