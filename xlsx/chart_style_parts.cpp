// The chart style and colour style parts that go beside every extended chart part: fixed texts,
// the same for every chart, since the model holds no chart styles.

#include <string>
#include <string_view>

#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace chart_style_parts {

// The loop in write_chart_style walks this table front to back, so its order is the order of the
// elements in the part. Matching there is by text: an entry renamed here changes the element
// written.
constexpr std::string_view STYLE_ELEMENTS[] = {
    "axisTitle",      "categoryAxis",  "chartArea",          "dataLabel",     "dataLabelCallout", "dataPoint",
    "dataPoint3D",    "dataPointLine", "dataPointMarker",    "dataPointMarkerLayout", "dataPointWireframe",
    "dataTable",      "downBar",       "dropLine",           "errorBar",      "floor",            "gridlineMajor",
    "gridlineMinor",  "hiLoLine",      "leaderLine",         "legend",        "plotArea",         "plotArea3D",
    "seriesAxis",     "seriesLine",    "title",              "trendline",     "trendlineLabel",   "upBar",
    "valueAxis",      "wall",
};
// Adding or dropping a name stops the build until this count is changed with it, so the list
// cannot shrink or grow by accident.
static_assert(std::size(STYLE_ELEMENTS) == 31);

}  // namespace chart_style_parts

std::string write_chart_style() {
  std::string out(XML_DECLARATION);
  out += "<cs:chartStyle xmlns:cs=\"";
  out += ns::CSNS;
  out += "\" xmlns:a=\"";
  out += ns::DMLNS;
  out += "\" id=\"201\">";
  for (const std::string_view name : chart_style_parts::STYLE_ELEMENTS) {
    // This entry has no reference children. It is an empty element with two attributes, and the
    // continue keeps the common form below from being written as well.
    if (name == "dataPointMarkerLayout") {
      out += "<cs:dataPointMarkerLayout symbol=\"circle\" size=\"5\"/>";
      continue;
    }
    out += "<cs:";
    out += name;
    out += "><cs:lnRef idx=\"0\"/><cs:fillRef idx=\"0\"/><cs:effectRef idx=\"0\"/><cs:fontRef idx=\"minor\">"
           "<a:schemeClr val=\"tx1\"/></cs:fontRef></cs:";
    out += name;
    out += '>';
  }
  out += "</cs:chartStyle>";
  return out;
}

std::string write_chart_color_style() {
  std::string out(XML_DECLARATION);
  out += "<cs:colorStyle xmlns:cs=\"";
  out += ns::CSNS;
  out += "\" xmlns:a=\"";
  out += ns::DMLNS;
  out += "\" meth=\"cycle\" id=\"10\">";
  // The digits '1' to '6' have consecutive character codes, so the loop variable is itself the
  // digit to append: accent1, accent2 and on to accent6.
  for (char k = '1'; k <= '6'; ++k) {
    out += "<a:schemeClr val=\"accent";
    out.push_back(k);
    out += "\"/>";
  }
  out += "<cs:variation/></cs:colorStyle>";
  return out;
}

}  // namespace quorvel::xlsx
