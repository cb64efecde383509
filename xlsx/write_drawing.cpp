// The drawing part of a worksheet: pictures, charts and shapes, each in a two-cell anchor; ink
// strokes as custom-geometry paths; and the media part names of pictures. Also the step of the
// worksheet writer that stores the media and the drawing and links them from the sheet.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "model/chart.hpp"
#include "model/color.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"
#include "model/geometry.hpp"
#include "model/workbook.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx {

static_assert(CHART_PART_LEVEL == ZipWriter::DEFAULT_LEVEL, "chart parts are compressed at the archive's level");

namespace {

constexpr double WRITE_DRAWING_EMU_PER_PIXEL = 9525;

// Rounded half away from zero, saturating; not-a-number gives 0.
std::int64_t to_emu_units(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547748e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::int64_t emu(double pixels) { return to_emu_units(pixels * WRITE_DRAWING_EMU_PER_PIXEL); }

void append_rgb_hex(std::string& out, model::RgbTriple c) {
  append_hex_upper(out, c.r, 2);
  append_hex_upper(out, c.g, 2);
  append_hex_upper(out, c.b, 2);
}

void append_solid_fill(std::string& out, model::RgbTriple c) {
  out += "<a:solidFill><a:srgbClr val=\"";
  append_rgb_hex(out, c);
  out += "\"/></a:solidFill>";
}

bool is_chartex_kind(model::ChartKind kind, std::string_view& prefix, std::string_view& uri) {
  switch (kind) {
    case model::ChartKind::Funnel:
      prefix = "cx2";
      uri = ns::CX2NS;
      return true;
    case model::ChartKind::Histogram:
    case model::ChartKind::Waterfall:
    case model::ChartKind::Treemap:
    case model::ChartKind::Sunburst:
    case model::ChartKind::BoxWhisker:
      prefix = "cx1";
      uri = ns::CX1NS;
      return true;
    default: return false;
  }
}

void write_picture(std::string& out, const model::Image& image, const std::string& rel_id, std::size_t p) {
  out += "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"";
  append_u64(out, p + 1);
  out += "\" name=\"Picture ";
  append_u64(out, p);
  out.push_back('"');
  append_attr(out, "descr", image.alt);
  out += "/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip r:embed=\"";
  append_escaped_xml_attr(out, rel_id);
  out += "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr>";
  out += write_xfrm("a:xfrm", image.anchor);
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>";
}

void write_chart_frame(std::string& out, const model::Chart& chart, const std::string& rel_id, std::size_t p) {
  std::string_view prefix;
  std::string_view uri;
  const bool chartex = is_chartex_kind(chart.kind, prefix, uri);
  if (chartex) {
    out += "<mc:AlternateContent xmlns:mc=\"";
    out += ns::MC;
    out += "\"><mc:Choice xmlns:";
    out += prefix;
    out += "=\"";
    out += uri;
    out += "\" Requires=\"";
    out += prefix;
    out += "\">";
  }
  out += "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"";
  append_u64(out, p + 1);
  out += "\" name=\"Chart ";
  append_u64(out, p);
  out += "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>";
  out += write_xfrm("xdr:xfrm", chart.anchor);
  out += "<a:graphic><a:graphicData uri=\"";
  if (chartex) {
    out += ns::CXNS;
    out += "\"><cx:chart xmlns:cx=\"";
    out += ns::CXNS;
    out += "\" r:id=\"";
  } else {
    out += ns::CHARTNS;
    out += "\"><c:chart r:id=\"";
  }
  append_escaped_xml_attr(out, rel_id);
  out += "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
  if (!chartex) return;
  out += "</mc:Choice><mc:Fallback><xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"0\" name=\"\"/>"
         "<xdr:cNvSpPr><a:spLocks noTextEdit=\"1\"/></xdr:cNvSpPr></xdr:nvSpPr><xdr:spPr>";
  out += write_xfrm("a:xfrm", chart.anchor);
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr><xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>"
         "<a:rPr lang=\"en-US\"/><a:t>This chart type can't be shown by this application.</a:t></a:r></a:p>"
         "</xdr:txBody></xdr:sp></mc:Fallback></mc:AlternateContent>";
}

void write_text_body(std::string& out, const model::Shape& shape, const model::Theme& theme) {
  const model::ShapeFormat& f = shape.format;
  out += "<xdr:txBody><a:bodyPr wrap=\"square\" rtlCol=\"0\"";
  if (f.anchor) {
    switch (*f.anchor) {
      case model::TextAnchor::Top: out += " anchor=\"t\""; break;
      case model::TextAnchor::Middle: out += " anchor=\"ctr\""; break;
      case model::TextAnchor::Bottom: out += " anchor=\"b\""; break;
    }
  } else if (shape.kind == model::ShapeKind::TextBox) {
    out += " anchor=\"t\"";
  }
  out += "/><a:lstStyle/>";

  std::string ppr;
  if (f.align || f.rtl) {
    ppr = "<a:pPr";
    if (f.align) {
      switch (*f.align) {
        case model::TextAlign::Left: ppr += " algn=\"l\""; break;
        case model::TextAlign::Center: ppr += " algn=\"ctr\""; break;
        case model::TextAlign::Right: ppr += " algn=\"r\""; break;
      }
    }
    if (f.rtl) ppr += " rtl=\"1\"";
    ppr += "/>";
  }
  std::string attrs;
  if (f.font_size && std::isfinite(*f.font_size)) {
    const float size = std::min(4000.0f, std::max(1.0f, *f.font_size));
    append_attr_u64(attrs, "sz", static_cast<std::uint64_t>(std::lround(size * 100.0f)));
  }
  if (f.bold) attrs += " b=\"1\"";
  if (f.italic) attrs += " i=\"1\"";
  std::string children;
  if (f.text_outline) {
    if (const auto c = model::resolve_color(f.text_outline->color, theme)) {
      const float width = std::isnan(f.text_outline->width) ? 0.0f
                                                            : std::min(100.0f, std::max(0.0f, f.text_outline->width));
      children += "<a:ln w=\"";
      append_u64(children, static_cast<std::uint64_t>(std::lround(width * 12700.0f)));
      children += "\">";
      append_solid_fill(children, *c);
      children += "</a:ln>";
    }
  }
  if (f.text_color) {
    if (const auto c = model::resolve_color(*f.text_color, theme)) append_solid_fill(children, *c);
  }
  if (f.font) {
    children += "<a:latin";
    append_attr(children, "typeface", *f.font);
    children += "/>";
  }

  std::string_view rest = shape.text;
  while (true) {
    const std::size_t lf = rest.find('\n');
    const std::string_view piece = rest.substr(0, lf);
    out += "<a:p>";
    out += ppr;
    if (piece.empty()) {
      out += "<a:endParaRPr lang=\"en-US\"";
      out += attrs;
      out += "/>";
    } else {
      out += "<a:r><a:rPr lang=\"en-US\"";
      out += attrs;
      if (children.empty()) {
        out += "/>";
      } else {
        out.push_back('>');
        out += children;
        out += "</a:rPr>";
      }
      out += "<a:t>";
      append_escaped_xml_text(out, piece);
      out += "</a:t></a:r>";
    }
    out += "</a:p>";
    if (lf == std::string_view::npos) break;
    rest = rest.substr(lf + 1);
  }
  out += "</xdr:txBody>";
}

void write_plain_shape(std::string& out, const model::Shape& shape, const model::Theme& theme, std::size_t p) {
  std::string_view prst = "rect";
  switch (shape.kind) {
    case model::ShapeKind::RoundedRectangle: prst = "roundRect"; break;
    case model::ShapeKind::Ellipse: prst = "ellipse"; break;
    case model::ShapeKind::Triangle: prst = "triangle"; break;
    case model::ShapeKind::Line:
    case model::ShapeKind::Arrow: prst = "line"; break;
    default: break;
  }
  out += "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"";
  append_u64(out, p + 1);
  out += "\" name=\"Shape ";
  append_u64(out, p);
  out += "\"/><xdr:cNvSpPr";
  if (shape.kind == model::ShapeKind::TextBox) out += " txBox=\"1\"";
  out += "/></xdr:nvSpPr><xdr:spPr>";
  out += write_xfrm("a:xfrm", shape.anchor);
  out += "<a:prstGeom prst=\"";
  out += prst;
  out += "\"><a:avLst/></a:prstGeom>";
  if (const auto fill = model::resolve_color(shape.fill, theme)) append_solid_fill(out, *fill);
  if (shape.format.no_line) {
    out += "<a:ln><a:noFill/></a:ln>";
  } else {
    const auto line = model::resolve_color(shape.line, theme);
    if (line || shape.kind == model::ShapeKind::Arrow) {
      out += "<a:ln w=\"9525\">";
      append_solid_fill(out, line.value_or(model::RgbTriple{}));
      if (shape.kind == model::ShapeKind::Arrow) out += "<a:tailEnd type=\"triangle\"/>";
      out += "</a:ln>";
    }
  }
  out += "</xdr:spPr>";
  if (!shape.text.empty()) write_text_body(out, shape, theme);
  out += "</xdr:sp>";
}

std::optional<double> parse_decimal(std::string_view text) {
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// A table slicer's frame, for readers that know table slicers, and a plain box saying what it is
// for the others.
void write_slicer_frame(std::string& out, const model::Slicer& slicer, const std::string& name, std::size_t p) {
  constexpr std::string_view SLE = "http://schemas.microsoft.com/office/drawing/2010/slicer";
  out += "<mc:AlternateContent xmlns:mc=\"";
  out += ns::MC;
  out += "\"><mc:Choice xmlns:sle15=\"http://schemas.microsoft.com/office/drawing/2012/slicer\" Requires=\"sle15\">"
         "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"";
  append_u64(out, p + 1);
  out += "\"";
  append_attr(out, "name", name);
  out += "/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>";
  out += write_xfrm("xdr:xfrm", slicer.anchor);
  out += "<a:graphic><a:graphicData uri=\"";
  out += SLE;
  out += "\"><sle:slicer xmlns:sle=\"";
  out += SLE;
  out += "\"";
  append_attr(out, "name", name);
  out += "/></a:graphicData></a:graphic></xdr:graphicFrame></mc:Choice><mc:Fallback><xdr:sp macro=\"\" textlink=\"\">"
         "<xdr:nvSpPr><xdr:cNvPr id=\"0\" name=\"\"/><xdr:cNvSpPr><a:spLocks noTextEdit=\"1\"/></xdr:cNvSpPr></xdr:nvSpPr>"
         "<xdr:spPr>";
  out += write_xfrm("a:xfrm", slicer.anchor);
  out += "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr><xdr:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r>"
         "<a:rPr lang=\"en-US\"/><a:t>This shape represents a table slicer, which this application cannot show.</a:t>"
         "</a:r></a:p></xdr:txBody></xdr:sp></mc:Fallback></mc:AlternateContent>";
}

}  // namespace

std::string write_xfrm(std::string_view element, const model::Anchor& anchor) {
  std::string out = "<";
  out += element;
  out += "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"";
  append_i64(out, emu(std::max(double(anchor.width), 0.0)));
  out += "\" cy=\"";
  append_i64(out, emu(std::max(double(anchor.height), 0.0)));
  out += "\"/></";
  out += element;
  out.push_back('>');
  return out;
}

std::pair<std::string, std::string> write_cell_anchor(const model::Sheet& sheet, const model::Anchor& anchor) {
  const std::uint32_t col = anchor.cell.col;
  const std::uint32_t row = anchor.cell.row;
  const double dx = anchor.dx;
  const double dy = anchor.dy;
  const double right = model::column_offset(sheet, col) + dx + std::max(double(anchor.width), 0.0);
  const double bottom = model::row_offset(sheet, row) + dy + std::max(double(anchor.height), 0.0);
  const std::uint32_t col2 = model::index_at_offset(right, sheet.default_col_width, sheet.cols.get(), core::COL_COUNT);
  const std::uint32_t row2 =
      model::index_at_offset(bottom, sheet.default_row_height, sheet.rows.get(), core::MAX_ROW + 1);
  const std::int64_t col_off2 = emu(std::max(right - model::column_offset(sheet, col2), 0.0));
  const std::int64_t row_off2 = emu(std::max(bottom - model::row_offset(sheet, row2), 0.0));

  std::string open = "<xdr:twoCellAnchor";
  if (anchor.mode == model::AnchorMode::MoveOnly) open += " editAs=\"oneCell\"";
  if (anchor.mode == model::AnchorMode::Absolute) open += " editAs=\"absolute\"";
  open += "><xdr:from><xdr:col>";
  append_u64(open, col);
  open += "</xdr:col><xdr:colOff>";
  append_i64(open, emu(std::max(dx, 0.0)));
  open += "</xdr:colOff><xdr:row>";
  append_u64(open, row);
  open += "</xdr:row><xdr:rowOff>";
  append_i64(open, emu(std::max(dy, 0.0)));
  open += "</xdr:rowOff></xdr:from><xdr:to><xdr:col>";
  append_u64(open, col2);
  open += "</xdr:col><xdr:colOff>";
  append_i64(open, col_off2);
  open += "</xdr:colOff><xdr:row>";
  append_u64(open, row2);
  open += "</xdr:row><xdr:rowOff>";
  append_i64(open, row_off2);
  open += "</xdr:rowOff></xdr:to>";
  return {std::move(open), "</xdr:twoCellAnchor>"};
}

std::optional<std::string> write_ink_shape(const model::Shape& shape, const model::Theme& theme, std::size_t id) {
  if (shape.kind != model::ShapeKind::Ink || shape.format.no_line) return std::nullopt;
  std::uint32_t pen = 2;
  if (shape.fill.kind == model::ColorKind::Rgb) {
    pen = (shape.fill.rgb >> 16) & 0xFF;
    if (pen > 40) return std::nullopt;
    if (pen == 0) pen = 1;
  }
  const model::Anchor& a = shape.anchor;
  const auto size_ok = [](float v) { return std::isfinite(v) && v > 0 && v <= 10'000'000.0f; };
  if (!size_ok(a.width) || !size_ok(a.height) || !std::isfinite(a.dx) || !std::isfinite(a.dy)) return std::nullopt;

  std::vector<std::pair<double, double>> points;
  std::string_view rest = shape.text;
  while (true) {
    if (points.size() >= 20'000) return std::nullopt;
    const std::size_t semi = rest.find(';');
    const std::string_view piece = rest.substr(0, semi);
    const std::size_t comma = piece.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto x = parse_decimal(piece.substr(0, comma));
    const auto y = parse_decimal(piece.substr(comma + 1));
    const auto fits = [](const std::optional<double>& v) {
      return v && std::isfinite(*v) && std::fabs(*v) <= 10'000'000.0;
    };
    if (!fits(x) || !fits(y)) return std::nullopt;
    points.emplace_back(*x, *y);
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  if (points.size() < 2) return std::nullopt;
  const auto line = model::resolve_color(shape.line, theme);
  if (!line) return std::nullopt;

  std::string out = "<xdr:sp macro=\"\" textlink=\"\"><xdr:nvSpPr><xdr:cNvPr id=\"";
  append_u64(out, id);
  out += "\" name=\"Ink ";
  append_u64(out, id);
  out += "\"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>";
  out += write_xfrm("a:xfrm", a);
  out += "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:pathLst><a:path w=\"";
  append_i64(out, std::max<std::int64_t>(emu(a.width), 1));
  out += "\" h=\"";
  append_i64(out, std::max<std::int64_t>(emu(a.height), 1));
  out += "\" fill=\"none\">";
  for (std::size_t i = 0; i < points.size(); ++i) {
    out += i == 0 ? "<a:moveTo><a:pt x=\"" : "<a:lnTo><a:pt x=\"";
    append_i64(out, emu(points[i].first));
    out += "\" y=\"";
    append_i64(out, emu(points[i].second));
    out += i == 0 ? "\"/></a:moveTo>" : "\"/></a:lnTo>";
  }
  out += "</a:path></a:pathLst></a:custGeom><a:noFill/><a:ln w=\"";
  append_u64(out, std::uint64_t(pen) * 9525);
  out += "\" cap=\"flat\"><a:solidFill><a:srgbClr val=\"";
  append_rgb_hex(out, *line);
  out += "\">";
  if (pen >= 9) out += "<a:alpha val=\"45000\"/>";
  out += "</a:srgbClr></a:solidFill><a:miter/></a:ln></xdr:spPr></xdr:sp>";
  return out;
}

std::string write_drawing(const model::Sheet& sheet, const model::Theme& theme, const std::vector<DrawingItem>& items) {
  std::string out(XML_DECLARATION);
  out += "<xdr:wsDr xmlns:xdr=\"";
  out += ns::XDRNS;
  out += "\" xmlns:a=\"";
  out += ns::DMLNS;
  out += "\" xmlns:r=\"";
  out += ns::REL;
  out += "\" xmlns:c=\"";
  out += ns::CHARTNS;
  out += "\">";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DrawingItem& item = items[i];
    const std::size_t p = i + 1;
    const model::Anchor* anchor = nullptr;
    if (item.image != nullptr) anchor = &item.image->anchor;
    if (item.chart != nullptr) anchor = &item.chart->anchor;
    if (item.shape != nullptr) anchor = &item.shape->anchor;
    if (item.slicer != nullptr) anchor = &item.slicer->anchor;
    if (anchor == nullptr) continue;
    const auto [open, close] = write_cell_anchor(sheet, *anchor);
    out += open;
    if (item.kind == 0 && item.image != nullptr) {
      write_picture(out, *item.image, item.relationship_id, p);
    } else if (item.kind == 1 && item.chart != nullptr) {
      write_chart_frame(out, *item.chart, item.relationship_id, p);
    } else if (item.kind == 3 && item.slicer != nullptr) {
      write_slicer_frame(out, *item.slicer, item.slicer_name, p);
    } else if (item.shape != nullptr) {
      std::optional<std::string> ink;
      if (item.shape->kind == model::ShapeKind::Ink) ink = write_ink_shape(*item.shape, theme, p + 1);
      if (ink) {
        out += *ink;
      } else {
        write_plain_shape(out, *item.shape, theme, p);
      }
    }
    out += "<xdr:clientData/>";
    out += close;
  }
  out += "</xdr:wsDr>";
  return out;
}

std::string image_extension(std::string_view mime, const std::vector<std::uint8_t>& content) {
  const std::string lower = core::ascii_lower(mime);
  if (lower == "image/png") return "png";
  if (lower == "image/jpeg" || lower == "image/jpg") return "jpeg";
  if (lower == "image/gif") return "gif";
  if (lower == "image/bmp") return "bmp";
  if (lower == "image/tiff") return "tiff";
  if (lower == "image/webp") return "webp";
  if (lower == "image/x-emf") return "emf";
  if (lower == "image/x-wmf") return "wmf";
  if (lower == "image/svg+xml") return "svg";
  // Without a known media type the content decides; bytes of no known picture format are stored
  // as what they are rather than declared a PNG picture.
  const auto starts = [&content](std::initializer_list<std::uint8_t> bytes, std::size_t at = 0) {
    return content.size() >= at + bytes.size() && std::equal(bytes.begin(), bytes.end(), content.begin() + at);
  };
  if (starts({0x89, 0x50, 0x4E, 0x47})) return "png";
  if (starts({0xFF, 0xD8})) return "jpeg";
  if (starts({'G', 'I', 'F', '8'})) return "gif";
  if (starts({'B', 'M'}) && content.size() >= 14) return "bmp";
  if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return "tiff";
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "webp";
  if (starts({0x01, 0x00, 0x00, 0x00}) && starts({' ', 'E', 'M', 'F'}, 40)) return "emf";
  if (starts({0xD7, 0xCD, 0xC6, 0x9A}) || starts({0x01, 0x00, 0x09, 0x00}) || starts({0x02, 0x00, 0x09, 0x00}))
    return "wmf";
  return "bin";
}

std::string_view image_content_type(std::string_view extension) {
  if (extension == "gif") return "image/gif";
  if (extension == "bmp") return "image/bmp";
  if (extension == "svg") return "image/svg+xml";
  if (extension == "emf") return "image/x-emf";
  if (extension == "wmf") return "image/x-wmf";
  if (extension == "jpeg") return "image/jpeg";
  if (extension == "tiff") return "image/tiff";
  if (extension == "webp") return "image/webp";
  if (extension == "bin") return "application/octet-stream";
  return "image/png";
}

namespace {

// How far below the thread that starts them the chart writers run: they fill the processors the
// sheet's own writing and compression leave idle rather than take turns with them.
constexpr int CHART_WRITER_NICENESS = 10;

// Lowers the calling thread's priority (Linux gives each thread its own); nothing where that fails.
void lower_chart_writer_priority() {
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return;
  ::setpriority(PRIO_PROCESS, thread, std::min(current + CHART_WRITER_NICENESS, 19));
}

}  // namespace

// The classic charts of each sheet in the sheet's order, and their parts once written. Helper
// threads of low priority write and compress the parts while the sheets are written. Once the
// sheets are done, the saving thread and a few threads of its own priority write the parts none has
// started yet, and then write again, beside the helper, any part a helper is still on (a helper
// of low priority can wait long behind other programs): the first copy finished is kept, and both
// are the same bytes. A helper still compressing a copy that is not needed any more is left to end
// by itself: only the writing of a text reads the workbook, and that is waited for.
class ChartTextsAhead {
 public:
  // A chart part written ahead: compressed for the archive at CHART_PART_LEVEL, or its text when it
  // is too large to be compressed whole (the archive then compresses it as any large entry).
  struct Part {
    std::string text;
    std::optional<DeflatedEntry> deflated;
  };

  explicit ChartTextsAhead(const model::Workbook& workbook) : shared_(std::make_shared<Shared>(workbook)) {}
  ~ChartTextsAhead() {
    Shared& s = *shared_;
    {
      std::unique_lock lock(s.mutex);
      s.closed = true;  // no thread begins another text
      s.next.store(s.jobs.size());
      s.no_readers.wait(lock, [&s] { return s.readers == 0; });
    }
    // What the threads still do touches only their own bytes and the shared state they hold.
    for (std::thread& thread : threads_) thread.detach();
  }
  ChartTextsAhead(const ChartTextsAhead&) = delete;
  ChartTextsAhead& operator=(const ChartTextsAhead&) = delete;

  bool empty() const { return shared_->jobs.empty(); }
  // The number of classic charts of sheet `sheet`.
  std::size_t count(std::size_t sheet) const {
    return sheet < shared_->texts.size() ? shared_->texts[sheet].size() : 0;
  }
  void start() {
    const unsigned threads = shared_->jobs.size() > 1 ? std::max(1u, core::usable_processors()) : 1;
    start_threads(threads, false);
  }
  // Every part, by sheet and then in the sheet's order, once all are written; called once.
  std::vector<std::vector<ChartTextsAhead::Part>> take_all() {
    Shared& s = *shared_;
    std::size_t open = 0;
    for (std::size_t i = 0; i < s.jobs.size(); ++i) open += s.kept[i].load(std::memory_order_acquire) ? 0 : 1;
    const std::size_t threads = std::min<std::size_t>(std::max(1u, core::usable_processors()), open);
    start_threads(threads > 1 ? static_cast<unsigned>(threads - 1) : 0, true);
    work(s, true);
    {
      std::unique_lock lock(s.mutex);
      s.all_done.wait(lock, [&s] { return s.done == s.jobs.size(); });
    }
    if (s.error) std::rethrow_exception(s.error);
    return std::move(s.texts);
  }

 private:
  struct Job {
    std::size_t sheet;
    const model::Chart* chart;
    std::size_t position;
  };

  // What the threads share, kept by each of them until it ends.
  struct Shared {
    explicit Shared(const model::Workbook& workbook) : ranges(workbook), texts(workbook.sheets.size()) {
      for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
        for (const model::Chart& chart : workbook.sheets[s]->charts) {
          if (is_extended_chart_kind(chart.kind)) continue;
          jobs.push_back(Job{s, &chart, texts[s].size()});
          texts[s].emplace_back();
        }
      }
      kept = std::make_unique<std::atomic<bool>[]>(jobs.size());
      retaken = std::make_unique<std::atomic<bool>[]>(jobs.size());
    }
    const ChartSheetRanges ranges;
    std::vector<Job> jobs;
    std::vector<std::vector<ChartTextsAhead::Part>> texts;
    std::atomic<std::size_t> next{0};
    // By job: its part is in `texts` (set by the one thread that stores it); a second writing of it
    // has begun.
    std::unique_ptr<std::atomic<bool>[]> kept;
    std::unique_ptr<std::atomic<bool>[]> retaken;
    std::mutex mutex;
    std::condition_variable all_done;
    std::condition_variable no_readers;
    std::size_t done = 0;     // parts kept, written or failed
    std::size_t readers = 0;  // threads writing a text, which reads the workbook
    bool closed = false;      // the workbook may go: no text is begun any more
    std::exception_ptr error;
  };

  void start_threads(unsigned count, bool finishing) {
    threads_.reserve(threads_.size() + count);
    for (unsigned t = 0; t < count; ++t) {
      try {
        threads_.emplace_back([shared = shared_, finishing] {
          if (!finishing) lower_chart_writer_priority();
          work(*shared, finishing);
        });
      } catch (const std::system_error&) {
        break;  // the thread that takes the parts writes the rest
      }
    }
  }

  // Writes the parts whose numbers `next` hands out, each compressed as soon as it is written, as
  // the archive would compress it; `finishing`: then also the parts others are still writing.
  static void work(Shared& s, bool finishing) {
    std::optional<WholeDeflater> deflater;
    std::string text;  // each part's text in the room of the one before
    for (std::size_t i = s.next.fetch_add(1); i < s.jobs.size(); i = s.next.fetch_add(1)) run(s, i, deflater, text);
    if (!finishing) return;
    for (std::size_t i = 0; i < s.jobs.size(); ++i) {
      if (s.kept[i].load(std::memory_order_acquire) || s.retaken[i].exchange(true)) continue;
      run(s, i, deflater, text);
    }
  }

  static void run(Shared& s, std::size_t i, std::optional<WholeDeflater>& deflater, std::string& text) {
    const Job& job = s.jobs[i];
    {
      const std::lock_guard lock(s.mutex);
      if (s.closed || s.kept[i].load(std::memory_order_acquire)) return;
      ++s.readers;
    }
    Part part;
    std::exception_ptr error;
    try {
      write_chart_into(text, job.sheet, *job.chart, s.ranges);
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard lock(s.mutex);
      --s.readers;
    }
    s.no_readers.notify_all();
    if (!error) {
      if (s.kept[i].load(std::memory_order_acquire)) return;  // finished by another thread meanwhile
      try {
        if (!deflater) deflater.emplace(CHART_PART_LEVEL);
        part.deflated = deflater->deflate(text);
        if (!part.deflated) part.text = std::exchange(text, std::string());
      } catch (...) {
        error = std::current_exception();
      }
    }
    if (s.kept[i].exchange(true, std::memory_order_acq_rel)) return;  // the other copy is kept
    s.texts[job.sheet][job.position] = std::move(part);
    bool last = false;
    {
      const std::lock_guard lock(s.mutex);
      if (error && !s.error) s.error = error;
      last = ++s.done == s.jobs.size();
    }
    if (last) s.all_done.notify_all();
  }

  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

std::shared_ptr<ChartTextsAhead> start_chart_texts(const model::Workbook& workbook) {
  auto ahead = std::make_shared<ChartTextsAhead>(workbook);
  if (ahead->empty()) return nullptr;
  ahead->start();
  return ahead;
}

namespace {

// The chart's part (and for an extended chart its style and colour parts), numbered by the save's
// one chart counter; gives the drawing's relationship id for it. A classic chart's text may come
// written already, or be on its way (`ahead`: its place among the sheet's classic charts).
std::string write_chart_parts(const model::Workbook& workbook, std::size_t sheet_index, const model::Chart& chart,
                              PackageParts& parts, RelationshipList& drawing_rels, ChartTextsAhead::Part* classic_part,
                              std::optional<std::size_t> ahead) {
  const std::string n = std::to_string(++parts.chart_count);
  if (!is_extended_chart_kind(chart.kind)) {
    constexpr std::string_view type = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
    if (ahead) {
      add_part(parts, "xl/charts/chart" + n + ".xml", type, std::string());
      parts.charts_pending.push_back(PackageParts::PendingChart{parts.parts.size() - 1, sheet_index, *ahead});
    } else if (classic_part != nullptr && classic_part->deflated) {
      add_deflated_part(parts, "xl/charts/chart" + n + ".xml", type, std::move(*classic_part->deflated));
    } else {
      add_part(parts, "xl/charts/chart" + n + ".xml", type,
               classic_part != nullptr ? std::move(classic_part->text) : write_chart(workbook, sheet_index, chart));
    }
    return add_relationship(drawing_rels, "chart", "../charts/chart" + n + ".xml");
  }
  add_part(parts, "xl/charts/chartEx" + n + ".xml", "application/vnd.ms-office.chartex+xml",
           write_chartex(workbook, sheet_index, chart, parts.chart_ex_formulas));
  add_part(parts, "xl/charts/style" + n + ".xml", "application/vnd.ms-office.chartstyle+xml", write_chart_style());
  add_part(parts, "xl/charts/colors" + n + ".xml", "application/vnd.ms-office.chartcolorstyle+xml",
           write_chart_color_style());
  RelationshipList chart_rels;
  add_relationship_with_type(chart_rels, ns::CHARTSTYLE, "style" + n + ".xml");
  add_relationship_with_type(chart_rels, ns::CHARTCOLORSTYLE, "colors" + n + ".xml");
  add_part(parts, "xl/charts/_rels/chartEx" + n + ".xml.rels", std::nullopt, write_part_relationships(chart_rels));
  return add_relationship_with_type(drawing_rels, ns::CHARTEX, "../charts/chartEx" + n + ".xml");
}

}  // namespace

void place_chart_texts(PackageParts& parts) {
  if (!parts.charts_ahead) return;
  std::vector<std::vector<ChartTextsAhead::Part>> texts = parts.charts_ahead->take_all();
  for (const PackageParts::PendingChart& pending : parts.charts_pending) {
    ChartTextsAhead::Part& part = texts[pending.sheet][pending.position];
    if (part.deflated) {
      parts.deflated.emplace(pending.part, std::move(*part.deflated));
    } else {
      parts.parts[pending.part].second = std::move(part.text);
    }
  }
  parts.charts_pending.clear();
}

namespace {

std::atomic<IconPictureMaker> icon_picture_maker{nullptr};

// The picture of an icon object: the icon in its colour (black when automatic), drawn at its size
// as the window draws it, under the object's anchor; none without a maker or for a name it does not
// draw.
std::optional<model::Image> icon_picture_of(const model::Shape& shape, const model::Theme& theme) {
  const IconPictureMaker maker = icon_picture_maker.load(std::memory_order_acquire);
  if (maker == nullptr) return std::nullopt;
  const model::RgbTriple rgb = model::resolve_color(shape.fill, theme).value_or(model::RgbTriple{});
  const auto side = [](float pixels) {
    const double whole = std::isfinite(pixels) ? std::round(double(pixels)) : 0;
    return std::uint32_t(std::clamp(whole, 1.0, 1024.0));
  };
  std::optional<std::string> png =
      maker(shape.text, (std::uint32_t(rgb.r) << 16) | (std::uint32_t(rgb.g) << 8) | rgb.b,
            side(shape.anchor.width), side(shape.anchor.height));
  if (!png || png->empty()) return std::nullopt;
  model::Image picture;
  picture.id = shape.id;
  picture.anchor = shape.anchor;
  picture.data = model::make_image_data(std::vector<std::uint8_t>(png->begin(), png->end()));
  picture.mime = "image/png";
  picture.alt = shape.text;
  return picture;
}

}  // namespace

void set_icon_picture_maker(IconPictureMaker maker) { icon_picture_maker.store(maker, std::memory_order_release); }

void write_sheet_drawing(std::string& out, const model::Workbook& workbook, std::size_t sheet_index,
                         PackageParts& parts, RelationshipList& rels, const std::vector<SheetSlicer>& slicers) {
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  std::vector<DrawingItem> items;
  RelationshipList drawing_rels;
  for (const model::Image& image : sheet.images) {
    if (image.data_size() == 0) continue;
    DrawingItem item;
    item.kind = 0;
    item.image = &image;
    items.push_back(item);
  }
  for (const model::Chart& chart : sheet.charts) {
    DrawingItem item;
    item.kind = 1;
    item.chart = &chart;
    items.push_back(item);
  }
  // An icon goes as the picture it draws, in its place among the shapes, so that every program
  // shows it (as a shape it is only a box).
  std::deque<model::Image> icon_pictures;
  std::vector<model::Color> icon_fills;  // of each picture above
  for (const model::Shape& shape : sheet.shapes) {
    DrawingItem item;
    item.kind = 2;
    item.shape = &shape;
    if (shape.kind == model::ShapeKind::Icon) {
      // Icons of one name, colour and size share one drawing.
      std::optional<model::Image> picture;
      for (std::size_t k = 0; k < icon_pictures.size() && !picture; ++k) {
        const model::Image& done = icon_pictures[k];
        if (done.alt == shape.text && done.anchor.width == shape.anchor.width &&
            done.anchor.height == shape.anchor.height && icon_fills[k] == shape.fill) {
          picture = done;
          picture->id = shape.id;
          picture->anchor = shape.anchor;
        }
      }
      if (!picture) picture = icon_picture_of(shape, *workbook.theme);
      if (picture) {
        icon_pictures.push_back(std::move(*picture));
        icon_fills.push_back(shape.fill);
        item = DrawingItem{};
        item.image = &icon_pictures.back();
      }
    }
    items.push_back(item);
  }
  for (const SheetSlicer& s : slicers) {
    DrawingItem item;
    item.kind = 3;
    item.slicer = s.slicer;
    item.slicer_name = s.name;
    items.push_back(item);
  }
  if (items.empty()) return;

  const std::uint32_t n = ++parts.drawing_count;
  for (DrawingItem& item : items) {
    if (item.kind != 0) continue;
    const std::uint32_t k = ++parts.image_count;
    const std::string ext = image_extension(item.image->mime, *item.image->data);
    const std::string file = "image" + std::to_string(k) + "." + ext;
    // Content of no known picture format gets its type on the part itself, so that a default for
    // ".bin" declared by other parts (printer settings) never names it.
    std::optional<std::string_view> own_type;
    if (ext == "bin") {
      own_type = image_content_type(ext);
    } else {
      add_default_content_type(parts, ext, image_content_type(ext));
    }
    add_part(parts, "xl/media/" + file, own_type, std::string(item.image->data->begin(), item.image->data->end()));
    item.relationship_id = add_relationship(drawing_rels, "image", "../media/" + file);
  }
  // Classic chart parts are written side by side (each reads the workbook only), then stored in
  // the sheet's chart order with the extended ones, which number the save's formula list in turn.
  std::vector<const model::Chart*> classic;
  for (const DrawingItem& item : items) {
    if (item.kind == 1 && !is_extended_chart_kind(item.chart->kind)) classic.push_back(item.chart);
  }
  // Parts written ahead are put in their places once the sheets are done.
  const bool ahead = parts.charts_ahead && parts.charts_ahead->count(sheet_index) == classic.size();
  std::vector<ChartTextsAhead::Part> texts;
  if (!ahead && !classic.empty()) {
    texts.assign(classic.size(), ChartTextsAhead::Part{});
    const unsigned threads = classic.size() > 1 ? std::min(core::usable_processors(), 8u) : 1;
    const ChartSheetRanges ranges(workbook);  // each sheet's used range found once for all the charts
    // Compressed as the parts written ahead are, so that a chart's part is the same either way.
    std::vector<std::optional<WholeDeflater>> deflaters(threads);
    core::run_tasks(threads, classic.size(), [&](unsigned worker, std::size_t i) {
      texts[i].text = write_chart(workbook, sheet_index, *classic[i], &ranges);
      if (!deflaters[worker]) deflaters[worker].emplace(CHART_PART_LEVEL);
      texts[i].deflated = deflaters[worker]->deflate(texts[i].text);
      if (texts[i].deflated) std::string().swap(texts[i].text);
    });
  }
  std::size_t next_text = 0;
  for (DrawingItem& item : items) {
    if (item.kind != 1) continue;
    const bool classic_kind = !is_extended_chart_kind(item.chart->kind);
    ChartTextsAhead::Part* text = classic_kind && !ahead ? &texts[next_text] : nullptr;
    std::optional<std::size_t> place;
    if (classic_kind && ahead) place = next_text;
    if (classic_kind) ++next_text;
    item.relationship_id = write_chart_parts(workbook, sheet_index, *item.chart, parts, drawing_rels, text, place);
  }
  const std::string name = "drawing" + std::to_string(n) + ".xml";
  add_part(parts, "xl/drawings/" + name, "application/vnd.openxmlformats-officedocument.drawing+xml",
           write_drawing(sheet, workbook.theme, items));
  if (!drawing_rels.empty()) {
    add_part(parts, "xl/drawings/_rels/" + name + ".rels", std::nullopt, write_part_relationships(drawing_rels));
  }
  const std::string id = add_relationship(rels, "drawing", "../drawings/" + name);
  out += "<drawing r:id=\"";
  append_escaped_xml_attr(out, id);
  out += "\"/>";
}

}  // namespace quorvel::xlsx
