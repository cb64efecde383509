// The drawing part of a worksheet: its anchors, and the pictures, shapes, ink strokes and chart
// frames they hold. Positions are turned from EMU into pixels with the sheet's column widths and
// row heights as read so far.
//
// Sections:
//   Anchors and lengths
//   Pictures and ink shapes
//   Charts read ahead
//   The drawing reader

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "model/color.hpp"
#include "model/drawing.hpp"
#include "model/geometry.hpp"
#include "model/chart.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/read_slicers.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

namespace {

// ---- Anchors and lengths ----

constexpr double EMU_PER_PIXEL = 9525;
// In pixels. It bounds the lengths read from EMU and, in read_ink_shape, the stroke points as
// well.
constexpr double MAX_LENGTH = 10'000'000;
// A picture part of a drawing is read within this many bytes.
constexpr std::uint64_t DRAWING_PICTURE_LIMIT = 67'108'864;

bool read_drawing_attr_true(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(true);
}

// Parses element text by putting it, trimmed, in a throwaway attribute, so that text and
// attributes follow the same number rules. Text that is no integer gives nothing.
std::optional<std::int64_t> text_i64(std::string_view text) {
  XmlElement probe;
  probe.attributes.push_back(XmlAttribute{"v", std::string(core::trim_white_space(text))});
  return xml_attr_i64(probe, "v");
}

// EMU to pixels: clamped to +-10,000,000, negatives raised to 0.
float length_from_emu(std::optional<std::int64_t> emu) {
  // An absent value counts as 0, and 914400 EMU gives 96 pixels. Clamping is done in double,
  // before the narrowing to float.
  const double px = std::clamp(double(emu.value_or(0)) / EMU_PER_PIXEL, -MAX_LENGTH, MAX_LENGTH);
  return std::max(0.0f, static_cast<float>(px));
}

// A missing element, a missing attribute and an unreadable number all give 0, so callers need no
// null check.
float attr_length(const XmlElement* e, std::string_view name) {
  return e != nullptr ? length_from_emu(xml_attr_i64(*e, name)) : 0.0f;
}

// A corner of an anchor: a 0-based cell and the distance in pixels from that cell's top left
// corner.
struct Marker {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  float dx = 0;
  float dy = 0;
};

Marker read_anchor_marker(const XmlElement& marker) {
  // Missing or unreadable indexes become 0 and those outside the grid move to its nearest edge, so
  // the result is a valid row or column in any case.
  const auto index = [&](std::string_view name, std::int64_t last) -> std::uint32_t {
    const XmlElement* e = xml_child(marker, name);
    const std::int64_t v = e != nullptr ? text_i64(e->text).value_or(0) : 0;
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, last));
  };
  const auto offset = [&](std::string_view name) {
    const XmlElement* e = xml_child(marker, name);
    return e != nullptr ? length_from_emu(text_i64(e->text)) : 0.0f;
  };
  Marker m;
  m.col = index("col", core::MAX_COL);
  m.row = index("row", core::MAX_ROW);
  m.dx = offset("colOff");
  m.dy = offset("rowOff");
  return m;
}

// Gives one anchor form, a cell with an offset and a size in pixels, for the three kinds of anchor
// element. It reads the sheet's column widths and row heights, so these must be in place first;
// changing them later does not update the result. Only a cell anchor without its `from` marker
// gives nothing.
std::optional<model::Anchor> read_anchor(const XmlElement& anchor, const model::Sheet& sheet) {
  model::Anchor a;
  if (anchor.name == "absoluteAnchor") {
    const XmlElement* pos = xml_child(anchor, "pos");
    const double x = attr_length(pos, "x");
    const double y = attr_length(pos, "y");
    const XmlElement* ext = xml_child(anchor, "ext");
    a.width = attr_length(ext, "cx");
    a.height = attr_length(ext, "cy");
    // An absolute position has no cell of its own, so the cell under the point is looked up and
    // what remains becomes the offset. With columns of 64 pixels, x = 100 falls in column 1 with
    // 36 left over.
    a.cell.col = model::index_at_offset(x, sheet.default_col_width, sheet.cols.get(), core::COL_COUNT);
    a.cell.row = model::index_at_offset(y, sheet.default_row_height, sheet.rows.get(), core::MAX_ROW + 1);
    a.dx = static_cast<float>(std::max(0.0, x - model::column_offset(sheet, a.cell.col)));
    a.dy = static_cast<float>(std::max(0.0, y - model::row_offset(sheet, a.cell.row)));
    a.mode = model::AnchorMode::Absolute;
    return a;
  }
  const XmlElement* from = xml_child(anchor, "from");
  if (from == nullptr) return std::nullopt;
  const Marker m = read_anchor_marker(*from);
  a.cell = core::CellRef{m.row, m.col};
  a.dx = m.dx;
  a.dy = m.dy;
  if (anchor.name == "oneCellAnchor") {
    const XmlElement* ext = xml_child(anchor, "ext");
    a.width = attr_length(ext, "cx");
    a.height = attr_length(ext, "cy");
    a.mode = model::AnchorMode::MoveOnly;
    return a;
  }
  const XmlElement* to = xml_child(anchor, "to");
  // Without a `to` marker the start stands in for the end, which gives a size of 0 by 0 and keeps
  // the object.
  const Marker m2 = to != nullptr ? read_anchor_marker(*to) : m;
  const double left = model::column_offset(sheet, m.col) + m.dx;
  const double top = model::row_offset(sheet, m.row) + m.dy;
  // Size is the distance between the two corners: with 64-pixel columns, from column 1 + 10 to
  // column 3 + 20 is 212 - 74 = 138. An end that lies before the start gives 0, not a negative
  // size.
  a.width = static_cast<float>(std::max(0.0, model::column_offset(sheet, m2.col) + m2.dx - left));
  a.height = static_cast<float>(std::max(0.0, model::row_offset(sheet, m2.row) + m2.dy - top));
  const std::string_view edit = xml_attr(anchor, "editAs").value_or("");
  // An absent or unknown `editAs` means the object moves and resizes with its cells.
  a.mode = edit == "oneCell"    ? model::AnchorMode::MoveOnly
           : edit == "absolute" ? model::AnchorMode::Absolute
                                : model::AnchorMode::MoveAndSize;
  return a;
}

// Lists the anchor's objects with `AlternateContent` wrappers replaced by the children of one
// branch, in document order. The pointers lead into the anchor's tree, which must outlive the
// list.
std::vector<const XmlElement*> expand_alternate_content(const XmlElement& anchor) {
  std::vector<const XmlElement*> out;
  for (const XmlElement& child : anchor.children) {
    if (child.name != "AlternateContent") {
      out.push_back(&child);
      continue;
    }
    const XmlElement* choice = xml_child(child, "Choice");
    const XmlElement* source = nullptr;
    // The `Choice` branch is taken only for a graphic frame, the one kind there that chart_frame
    // can read; other content comes from `Fallback`. With neither branch usable the wrapper adds
    // nothing.
    if (choice != nullptr && xml_child(*choice, "graphicFrame") != nullptr) {
      source = choice;
    } else {
      source = xml_child(child, "Fallback");
    }
    if (source == nullptr) continue;
    for (const XmlElement& e : source->children) out.push_back(&e);
  }
  return out;
}

// ---- Pictures and ink shapes ----

std::string picture_mime(std::string_view part) {
  // The type comes from the name alone, not from the bytes: `image1.PNG` gives `png` after
  // lowering. A name without a dot is compared whole, and an unknown ending gives the general
  // binary type.
  const std::size_t dot = part.rfind('.');
  const std::string ext = core::ascii_lower(dot == std::string_view::npos ? part : part.substr(dot + 1));
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpe" || ext == "jpeg") return "image/jpeg";
  if (ext == "gif") return "image/gif";
  if (ext == "bmp") return "image/bmp";
  if (ext == "tif" || ext == "tiff") return "image/tiff";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  if (ext == "webp") return "image/webp";
  return "application/octet-stream";
}

// True when no attribute falls outside `names`; it does not ask that the named ones be present, so
// an element without attributes passes. children_only works the same way for child elements.
bool attrs_only(const XmlElement& e, std::initializer_list<std::string_view> names) {
  for (const XmlAttribute& a : e.attributes) {
    if (std::find(names.begin(), names.end(), a.name) == names.end()) return false;
  }
  return true;
}
bool children_only(const XmlElement& e, std::initializer_list<std::string_view> names) {
  for (const XmlElement& c : e.children) {
    if (std::find(names.begin(), names.end(), c.name) == names.end()) return false;
  }
  return true;
}
bool bare(const XmlElement& e) { return e.attributes.empty() && e.children.empty(); }

// Null means either no such child or more than one, so a caller that demands the child also turns
// down duplicates with a single null test.
const XmlElement* unique_child(const XmlElement& parent, std::string_view name) {
  const XmlElement* found = nullptr;
  for (const XmlElement& c : parent.children) {
    if (c.name != name) continue;
    if (found != nullptr) return nullptr;
    found = &c;
  }
  return found;
}

// Writes the shortest fixed-point text that reads back as the same float, with a dot whatever the
// locale and no exponent: 12.5 gives `12.5` and 3 gives `3`. The points passed in stay within
// 10,000,000, so the buffer is large enough.
std::string float_text(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Recognizes one exact form of freehand stroke: an unfilled custom path of straight segments,
// drawn with a plain solid pen. Anything that departs from it gives nothing, and shape() then
// reads the element as an ordinary shape. That is why the tests are strict: loosening one would
// turn shapes with settings an ink stroke cannot hold into strokes and lose those settings.
std::optional<model::Shape> read_ink_shape(const XmlElement& sp, const model::Anchor& anchor) {
  if (sp.name != "sp" || !children_only(sp, {"nvSpPr", "spPr"})) return std::nullopt;
  for (const XmlAttribute& a : sp.attributes) {
    // Both attributes may be present only when empty; a shape tied to a macro or a cell is not
    // ink.
    if ((a.name != "macro" && a.name != "textlink") || !a.value.empty()) return std::nullopt;
  }
  if (const XmlElement* nv = xml_child(sp, "nvSpPr")) {
    if (const XmlElement* c = xml_child(*nv, "cNvSpPr"); c != nullptr && read_drawing_attr_true(*c, "txBox")) return std::nullopt;
  }
  const XmlElement* sppr = unique_child(sp, "spPr");
  if (sppr == nullptr || !sppr->attributes.empty() || !children_only(*sppr, {"ln", "xfrm", "noFill", "custGeom"}))
    return std::nullopt;
  const XmlElement* no_fill = unique_child(*sppr, "noFill");
  if (no_fill == nullptr || !bare(*no_fill)) return std::nullopt;

  const XmlElement* xfrm = unique_child(*sppr, "xfrm");
  if (xfrm == nullptr || !xfrm->attributes.empty() || !children_only(*xfrm, {"off", "ext"})) return std::nullopt;
  const XmlElement* off = unique_child(*xfrm, "off");
  const XmlElement* ext = unique_child(*xfrm, "ext");
  if (off == nullptr || ext == nullptr) return std::nullopt;
  // An absent offset fails too, since an empty optional does not equal 0.
  if (xml_attr_i64(*off, "x") != std::optional<std::int64_t>(0) ||
      xml_attr_i64(*off, "y") != std::optional<std::int64_t>(0))
    return std::nullopt;
  const auto cx = xml_attr_i64(*ext, "cx");
  const auto cy = xml_attr_i64(*ext, "cy");
  if (!cx || !cy || *cx < 1 || *cy < 1) return std::nullopt;
  const auto size_ok = [](float v) { return std::isfinite(v) && v > 0 && v <= MAX_LENGTH; };
  if (!size_ok(anchor.width) || !size_ok(anchor.height)) return std::nullopt;
  // Compares the size stated in the shape with the one worked out from the anchor. The slack of
  // 0.001 pixel covers rounding in float; above about 4194 pixels the relative part, size / 2^22,
  // is the larger and takes over.
  const auto near = [](double emu, float size) {
    return std::fabs(emu / EMU_PER_PIXEL - size) <= std::max(double(size) * std::ldexp(1.0, -22), 0.001);
  };
  if (!near(double(*cx), anchor.width) || !near(double(*cy), anchor.height)) return std::nullopt;

  const XmlElement* geom = unique_child(*sppr, "custGeom");
  if (geom == nullptr || !geom->attributes.empty() ||
      !children_only(*geom, {"rect", "avLst", "gdLst", "ahLst", "cxnLst", "pathLst"}))
    return std::nullopt;
  std::size_t rects = 0;
  for (const XmlElement& c : geom->children) {
    // One `rect` at most is accepted, with its edges as attributes. The other lists may appear
    // only empty, because guides or connection points would be lost in a list of points.
    if (c.name == "rect") {
      if (++rects > 1 || !c.children.empty() || !attrs_only(c, {"l", "t", "r", "b"})) return std::nullopt;
    } else if (c.name != "pathLst" && !bare(c)) {
      return std::nullopt;
    }
  }
  const XmlElement* path_list = unique_child(*geom, "pathLst");
  if (path_list == nullptr || path_list->children.size() != 1 || path_list->children[0].name != "path")
    return std::nullopt;
  const XmlElement& path = path_list->children[0];
  const auto w = xml_attr_i64(path, "w");
  const auto h = xml_attr_i64(path, "h");
  // Both are divisors when the points are scaled, so 0 and negative values must be stopped here.
  if (!w || !h || *w < 1 || *h < 1) return std::nullopt;
  if (xml_attr(path, "fill") != std::optional<std::string_view>("none")) return std::nullopt;
  if (!attrs_only(path, {"w", "h", "fill", "stroke", "extrusionOk"})) return std::nullopt;
  if (xml_attr(path, "stroke") && !read_drawing_attr_true(path, "stroke")) return std::nullopt;
  if (xml_attr(path, "extrusionOk") && xml_attr_bool(path, "extrusionOk") != std::optional<bool>(false))
    return std::nullopt;
  // The least that makes a stroke is a `moveTo` and one `lnTo`. The upper bound limits the point
  // text that is built.
  if (path.children.size() < 2 || path.children.size() > 20'000) return std::nullopt;

  const XmlElement* ln = unique_child(*sppr, "ln");
  if (ln == nullptr || !attrs_only(*ln, {"cmpd", "algn", "cap", "w"})) return std::nullopt;
  if (xml_attr(*ln, "cap") != std::optional<std::string_view>("flat")) return std::nullopt;
  if (const auto cmpd = xml_attr(*ln, "cmpd"); cmpd && *cmpd != "sng") return std::nullopt;
  if (const auto algn = xml_attr(*ln, "algn"); algn && *algn != "ctr") return std::nullopt;
  const auto pen_emu = xml_attr_i64(*ln, "w");
  // The pen must be a whole number of pixels from 1 to 40: 28575 EMU is 3 pixels and passes, 12700
  // leaves a remainder and fails. The result depends on this when the width is packed into the
  // fill color.
  if (!pen_emu || *pen_emu % 9525 != 0 || *pen_emu / 9525 < 1 || *pen_emu / 9525 > 40) return std::nullopt;
  if (!children_only(*ln, {"solidFill", "miter"})) return std::nullopt;
  const XmlElement* miter = unique_child(*ln, "miter");
  const XmlElement* fill = unique_child(*ln, "solidFill");
  if (miter == nullptr || !bare(*miter) || fill == nullptr) return std::nullopt;
  if (fill->children.size() != 1 || fill->children[0].name != "srgbClr") return std::nullopt;
  const XmlElement& srgb = fill->children[0];
  if (!attrs_only(srgb, {"val"}) || !children_only(srgb, {"alpha"})) return std::nullopt;
  if (!srgb.children.empty()) {
    const XmlElement* alpha = unique_child(srgb, "alpha");
    if (alpha == nullptr || !alpha->children.empty() || !attrs_only(*alpha, {"val"})) return std::nullopt;
    // As widths are whole pixels, the limit lies between 8 pixels (76200) and 9 (85725). Pens of 9
    // pixels or more must be 45% opaque, thinner ones fully opaque, and the text must match
    // exactly.
    const std::string_view want = *pen_emu > 85'724 ? "45000" : "100000";
    if (xml_attr(*alpha, "val") != std::optional<std::string_view>(want)) return std::nullopt;
  } else if (*pen_emu > 85'724) {
    return std::nullopt;
  }
  const auto rgb = model::parse_hex_color(xml_attr(srgb, "val").value_or(""));
  if (!rgb) return std::nullopt;

  std::string points;
  for (std::size_t i = 0; i < path.children.size(); ++i) {
    const XmlElement& step = path.children[i];
    // One unbroken stroke: only the first step may be a `moveTo`, so a path that lifts the pen is
    // not ink.
    if (step.name != (i == 0 ? "moveTo" : "lnTo") || !step.attributes.empty() || step.children.size() != 1)
      return std::nullopt;
    const XmlElement& pt = step.children[0];
    if (pt.name != "pt" || !pt.children.empty() || !attrs_only(pt, {"x", "y"})) return std::nullopt;
    const auto x = xml_attr_i64(pt, "x");
    const auto y = xml_attr_i64(pt, "y");
    if (!x || !y) return std::nullopt;
    // Path units are scaled to the anchor's size in pixels: with a path width of 200 and an anchor
    // width of 100, x = 50 becomes 25.
    const double px = double(*x) * double(anchor.width) / double(*w);
    const double py = double(*y) * double(anchor.height) / double(*h);
    if (!std::isfinite(px) || !std::isfinite(py) || std::fabs(px) > MAX_LENGTH || std::fabs(py) > MAX_LENGTH)
      return std::nullopt;
    // The separator goes before all points but the first, giving text such as `0,0;25,12.5`.
    if (i != 0) points.push_back(';');
    points += float_text(static_cast<float>(px));
    points.push_back(',');
    points += float_text(static_cast<float>(py));
  }
  model::Shape shape;
  shape.kind = model::ShapeKind::Ink;
  shape.anchor = anchor;
  // An ink shape reuses the ordinary fields: the text holds the points, and the fill below holds
  // the pen width in pixels in bits 16 to 23, so 3 pixels are stored as 0x030000. Code that
  // handles ink must not treat either as text to show or a color to paint.
  shape.text = std::move(points);
  shape.line = model::Color::from_rgb(*rgb);
  shape.fill = model::Color::from_rgb(std::uint32_t(*pen_emu / 9525) << 16);
  return shape;
}

// Infinite and not-a-number values count as absent, so callers can scale and clamp the result
// without further tests.
std::optional<double> decimal_attr(const XmlElement& e, std::string_view name) {
  const auto v = xml_attr_f64(e, name);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// ---- Charts read ahead ----

// Chart parts are read ahead on at most this many threads, each part of at most this many bytes:
// what the threads hold at once (the bytes and their trees) stays below what one part of the
// ordinary limit read alone may hold. Larger parts are read in their turn.
constexpr unsigned CHART_AHEAD_THREADS = 8;
constexpr std::uint64_t CHART_AHEAD_PART_LIMIT = 4u << 20;

// A chart part's tree without the number caches of its data references, which the readers do not
// look at (text caches give titles). A part with a reference that has lost its cells ("#REF!") keeps
// them: such a reference's cache holds the values it showed last, which the reader keeps.
core::Result<XmlElement, FileError> parse_chart_part(std::string_view bytes) {
  constexpr std::string_view LOST = "#REF!";
  // The search covers the raw bytes, so the text in a title also leads to the full parse. That
  // costs time but gives a tree with nothing left out.
  if (memmem(bytes.data(), bytes.size(), LOST.data(), LOST.size()) != nullptr) return parse_xml_tree(bytes);
  // Number caches are passed over by a search for their end tag, not token by token: they are
  // most of a chart part's bytes. One the search cannot close is built and dropped.
  const XmlElementReader skip_cache = [](XmlTokenizer& tokens, const XmlToken& start, std::string_view) {
    // True tells the parser the element has been dealt with; false leaves it to be built in the
    // usual way. An empty tag has no content to pass over.
    if (start.kind == XmlTokenKind::EmptyTag) return true;
    // Before the last window the unread bytes may stop short of the end tag, so a search in them
    // could prove nothing.
    if (!tokens.last_window()) return false;
    const std::string close = "</" + std::string(start.name);
    const std::string_view rest = tokens.unread_bytes();
    // memmem, not a search from each "<": the caches hold a tag every few bytes.
    const auto find_close = [&rest, &close](std::size_t from) -> std::size_t {
      if (from > rest.size()) return std::string_view::npos;
      const void* hit = memmem(rest.data() + from, rest.size() - from, close.data(), close.size());
      return hit == nullptr ? std::string_view::npos : std::size_t(static_cast<const char*>(hit) - rest.data());
    };
    for (std::size_t at = find_close(0); at != std::string_view::npos; at = find_close(at + 1)) {
      std::size_t end = at + close.size();
      while (end < rest.size() && (rest[end] == ' ' || rest[end] == '\t' || rest[end] == '\n' || rest[end] == '\r')) ++end;
      // A hit counts only if `>` follows, after blanks at most. This turns down a longer name that
      // merely begins the same way, and the search goes on one byte further.
      if (end < rest.size() && rest[end] == '>') {
        tokens.skip(end + 1);
        return true;
      }
    }
    return false;
  };
  // Receives the caches that had to be built after all and lets them go, so they never join the
  // tree.
  const XmlElementCallback drop = [](XmlElement&&) -> core::Result<core::Unit, FileError> { return core::Unit{}; };
  XmlTreeLimits limits;
  std::uint64_t pruned = 0;
  return parse_xml_tree(bytes, limits, pruned, {"numCache"}, drop, skip_cache);
}

}  // namespace

// The chart parts of a sheet's drawings, decoded and read on helper threads while the sheet's own
// part is read (with the package's budget as it stood when they began, nothing counted); the
// drawing reader takes each in its turn, and reads itself those not read ahead. Destroying it stops
// the helpers and waits for them.
class SheetChartsAhead {
 public:
  // What one part gave. `size` is kept so that the bytes can be counted when a frame uses the
  // part. An empty `chart` is still a finished reading, unlike an absent Chart, which sends the
  // caller to read the part itself.
  struct Chart {
    bool chartex = false;
    std::uint64_t size = 0;
    std::optional<model::Chart> chart;  // none: no supported plot
  };
  // Reads `parts` (part name, whether an extended chart part) of `package`, which outlives this.
  SheetChartsAhead(const Package& package, std::vector<std::pair<std::string, bool>> parts, std::uint64_t left);
  ~SheetChartsAhead();
  SheetChartsAhead(const SheetChartsAhead&) = delete;
  SheetChartsAhead& operator=(const SheetChartsAhead&) = delete;
  // Once the helpers are done: the chart of `target` read as that kind, taken out; none when it was
  // not read so. Called from the reading thread alone.
  std::optional<Chart> take(const std::string& target, bool chartex);

 private:
  // An exception leaving a thread's function would end the process, so failures inside are caught
  // and only leave slots empty.
  void read_all(const Package& package, std::uint64_t left) noexcept;

  // Not changed after construction, so the helpers read it without a lock. It must be declared
  // before `found_`, whose size is taken from it.
  std::vector<std::pair<std::string, bool>> parts_;
  // One slot per part, at the same index. A task writes only its own slot, and take() looks at
  // them only after the join, so no lock is needed.
  std::vector<std::optional<Chart>> found_;
  std::unordered_map<std::string, std::size_t> index_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

SheetChartsAhead::SheetChartsAhead(const Package& package, std::vector<std::pair<std::string, bool>> parts,
                                   std::uint64_t left)
    : parts_(std::move(parts)), found_(parts_.size()) {
  // Filled before the thread starts. If a name occurred twice, the first index would stand.
  for (std::size_t i = 0; i < parts_.size(); ++i) index_.emplace(parts_[i].first, i);
  try {
    // The package is captured by reference and `this` is used throughout, so both must stay in
    // place until the join. If no thread can be started, the slots stay empty and take() gives
    // nothing.
    thread_ = std::thread([this, &package, left] { read_all(package, left); });
  } catch (const std::system_error&) {
    // The drawing reader reads the parts itself.
  }
}

SheetChartsAhead::~SheetChartsAhead() {
  // Tasks that have not begun return at once, while those under way run to their end. The join is
  // what makes it possible to destroy the members they use.
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void SheetChartsAhead::read_all(const Package& package, std::uint64_t left) noexcept {
  std::atomic<std::uint64_t> decoded{0};
  const unsigned threads = std::min(core::usable_processors(), CHART_AHEAD_THREADS);
  try {
    core::run_tasks(threads, parts_.size(), [&](unsigned, std::size_t i) {
      // Tested before decoding starts. Relaxed order is enough for both values: they only decide
      // whether to go on, and the results themselves are handed over by the join.
      if (stop_.load(std::memory_order_relaxed) || decoded.load(std::memory_order_relaxed) >= left) return;
      const std::optional<ByteBuffer> bytes = decode_part_ahead(package, parts_[i].first, CHART_AHEAD_PART_LIMIT, left);
      // Failures pass without a notice here, since warnings belong to the reading thread. The
      // empty slot makes that thread read the part and report what is wrong.
      if (!bytes) return;
      decoded.fetch_add(bytes->size(), std::memory_order_relaxed);
      auto root = parse_chart_part(bytes->view());
      if (!root) return;
      const bool chartex = parts_[i].second;
      found_[i] = Chart{chartex, bytes->size(), chartex ? read_chartex(*root) : read_chart_keeping(*root, bytes->view())};
    });
  } catch (...) {
    // What was not read ahead (memory ran short) is read in its turn.
  }
}

std::optional<SheetChartsAhead::Chart> SheetChartsAhead::take(const std::string& target, bool chartex) {
  // Waits for all parts, not only the one asked for. The join also makes the slots written by the
  // helpers visible to this thread.
  if (thread_.joinable()) thread_.join();
  const auto at = index_.find(target);
  // The two kinds are read by different functions, so a reading made as the other kind is of no
  // use. It stays in its slot.
  if (at == index_.end() || !found_[at->second] || found_[at->second]->chartex != chartex) return std::nullopt;
  // Leaves the slot empty, so a second request for the same part gives nothing.
  return std::exchange(found_[at->second], std::nullopt);
}

// Finds the chart parts through two levels of relationships, sheet to drawing to chart, and starts
// reading them. Returns null when fewer than two are found; the package must outlive the result
// otherwise.
std::shared_ptr<SheetChartsAhead> start_sheet_charts_ahead(const Package& package, std::string_view sheet_part) {
  // What looking ahead decodes, relationships and chart parts, stays within what the budget leaves now.
  std::uint64_t left = package_budget_left(package);
  std::vector<std::pair<std::string, bool>> parts;
  std::unordered_set<std::string> seen;
  std::unordered_set<std::string> drawings;
  for (const Relationship& drawing : part_relationships_ahead(package, sheet_part, left)) {
    // A drawing named by two relationships is looked into once.
    if (drawing.external || drawing.rel_type != "drawing" || !drawings.insert(drawing.target).second) continue;
    for (const Relationship& r : part_relationships_ahead(package, drawing.target, left)) {
      if (r.external || (r.rel_type != "chart" && r.rel_type != "chartEx")) continue;
      // A part is listed once, with the kind of the relationship that named it first.
      if (seen.insert(r.target).second) parts.emplace_back(r.target, r.rel_type == "chartEx");
    }
  }
  if (parts.size() < 2) return nullptr;
  return std::make_shared<SheetChartsAhead>(package, std::move(parts), left);
}

namespace {

// ---- The drawing reader ----

class DrawingReader {
 public:
  // Keeps references and pointers only, so the context, sheet, relationships and early charts must
  // all outlive the reader. `sheet_ahead` may be null.
  DrawingReader(XlsxReadContext& context, model::Sheet& sheet, const std::vector<Relationship>& relationships,
                SheetChartsAhead* sheet_ahead)
      : context_(context), sheet_(sheet), relationships_(relationships), sheet_ahead_(sheet_ahead) {}

  // Walks the anchors in document order, which is also the order in which objects get their ids
  // and join the sheet. Unusable anchors are passed over; an error from a picture or chart ends
  // the walk, and the objects added before it stay in the sheet.
  core::Result<core::Unit, FileError> run(const XmlElement& root) {
    // Must come before the walk, as chart_frame looks for its part among the readings collected
    // here.
    read_charts_ahead();
    for (const XmlElement& anchor_element : root.children) {
      const std::string& n = anchor_element.name;
      if (n != "twoCellAnchor" && n != "oneCellAnchor" && n != "absoluteAnchor") continue;
      const auto anchor = read_anchor(anchor_element, sheet_);
      if (!anchor) continue;
      // One anchor can hold several objects, and they all get the same position.
      for (const XmlElement* object : expand_alternate_content(anchor_element)) {
        const std::string& kind = object->name;
        // Starts as success, since only pictures and chart frames can fail; the other kinds leave
        // it so.
        core::Result<core::Unit, FileError> r = core::Unit{};
        if (kind == "pic")
          r = picture(*object, *anchor);
        else if (kind == "sp" || kind == "cxnSp")
          shape(*object, *anchor);
        else if (kind == "grpSp")
          push_warning_str(context_.warnings, "grouped shapes are not supported and were skipped");
        else if (kind == "graphicFrame")
          r = chart_frame(*object, *anchor);
        if (!r) return r;
      }
    }
    return core::Unit{};
  }

 private:
  // With `internal_only` an external target counts as not found. The pointer leads into
  // `relationships_`.
  const Relationship* relationship(std::string_view id, bool internal_only) const {
    for (const Relationship& r : relationships_) {
      if (r.id == id && (!internal_only || !r.external)) return &r;
    }
    return nullptr;
  }

  core::Result<core::Unit, FileError> picture(const XmlElement& pic, const model::Anchor& anchor) {
    const XmlElement* blip = xml_descend(pic, {"blipFill", "blip"});
    const auto embed = blip != nullptr ? xml_attr(*blip, "embed") : std::nullopt;
    // A picture that names no embedded part is passed over without a notice.
    if (!embed) return core::Unit{};
    const Relationship* rel = relationship(*embed, true);
    // Also reached when the id exists but its target lies outside the package.
    if (rel == nullptr) {
      push_warning_str(context_.warnings, "a linked (not embedded) picture was skipped");
      return core::Unit{};
    }
    model::Image image;
    // A picture shown in several places is read once and its bytes shared.
    if (const auto known = context_.drawing_pictures.find(rel->target); known != context_.drawing_pictures.end()) {
      image.data = known->second;
    } else {
      auto data = read_picture(*rel);
      // Three outcomes: an error ends the whole read, an empty value means the picture was already
      // reported and is skipped, and bytes go on to be used.
      if (!data) return core::Err{std::move(data.error())};
      if (!*data) return core::Unit{};
      image.data = **data;
      // Only successful readings are kept. A damaged or missing picture shown twice is therefore
      // tried, and reported, twice.
      context_.drawing_pictures.emplace(rel->target, image.data);
    }
    image.anchor = anchor;
    image.mime = picture_mime(rel->target);
    if (const XmlElement* c = xml_descend(pic, {"nvPicPr", "cNvPr"})) {
      image.alt = std::string(xml_attr(*c, "descr").value_or(""));
    }
    // The id is taken last, so skipped pictures use none up.
    image.id = take_object_id(context_);
    sheet_.images.push_back(std::move(image));
    return core::Unit{};
  }

  // The picture's bytes; nothing (after a notice) when the part is missing or damaged.
  core::Result<std::optional<model::ImageData>, FileError> read_picture(const Relationship& rel) {
    auto bytes = read_part(context_.package, rel.target, DRAWING_PICTURE_LIMIT);
    if (!bytes) {
      // A damaged picture loses only itself; a part or package over its limits ends the read.
      if (bytes.error().kind == FileError::TooLarge) return core::Err{std::move(bytes.error())};
      push_warning(context_.warnings,
                   "picture " + rel.target + " could not be read and was skipped: " + file_error_text(bytes.error()));
      return std::optional<model::ImageData>{};
    }
    // A missing part is not an error for read_part: it succeeds with an empty value, so this test
    // must stay apart from the one above.
    if (!*bytes) {
      push_warning(context_.warnings, "missing picture " + rel.target);
      return std::optional<model::ImageData>{};
    }
    const std::string& data = **bytes;
    return std::optional<model::ImageData>{model::make_image_data(std::vector<std::uint8_t>(data.begin(), data.end()))};
  }

  void shape(const XmlElement& sp, const model::Anchor& anchor) {
    const XmlElement* sppr = xml_child(sp, "spPr");
    if (sppr == nullptr) return;
    // Ink is tried first, because otherwise its custom path would fall through to the rectangle
    // case below. A stroke needs nothing more from this method than an id.
    if (auto ink = read_ink_shape(sp, anchor)) {
      ink->id = take_object_id(context_);
      sheet_.shapes.push_back(std::move(*ink));
      return;
    }
    model::Shape s;
    s.anchor = anchor;
    const XmlElement* ln = xml_child(*sppr, "ln");
    const XmlElement* geom = xml_child(*sppr, "prstGeom");
    const std::string_view prst = geom != nullptr ? xml_attr(*geom, "prst").value_or("rect") : "rect";
    bool arrow_end = false;
    if (ln != nullptr) {
      const auto has_end = [](const XmlElement* end) {
        if (end == nullptr) return false;
        const auto type = xml_attr(*end, "type");
        return type && *type != "none";
      };
      const XmlElement* tail = xml_child(*ln, "tailEnd");
      // `headEnd` is looked at only when there is no `tailEnd` element. A `tailEnd` of type `none`
      // therefore makes a plain line, whatever the head has.
      arrow_end = tail != nullptr ? has_end(tail) : has_end(xml_child(*ln, "headEnd"));
    }
    const XmlElement* cnv = xml_descend(sp, {"nvSpPr", "cNvSpPr"});
    // The text box flag outranks the geometry. Below it, a geometry not listed here, or none at
    // all, becomes a rectangle, so the object is still shown.
    if (cnv != nullptr && read_drawing_attr_true(*cnv, "txBox"))
      s.kind = model::ShapeKind::TextBox;
    else if (prst == "line" || prst == "straightConnector1")
      s.kind = arrow_end ? model::ShapeKind::Arrow : model::ShapeKind::Line;
    else if (prst == "rightArrow")
      s.kind = model::ShapeKind::Arrow;
    else if (prst == "ellipse")
      s.kind = model::ShapeKind::Ellipse;
    else if (prst == "triangle")
      s.kind = model::ShapeKind::Triangle;
    else if (prst == "roundRect")
      s.kind = model::ShapeKind::RoundedRectangle;
    else
      s.kind = model::ShapeKind::Rectangle;

    // A fill that is present but whose color cannot be read gets the default color; without a
    // `solidFill` the field is left as it was.
    if (const XmlElement* fill = xml_child(*sppr, "solidFill"))
      s.fill = read_drawing_color(*fill).value_or(model::Color{});
    if (ln != nullptr) {
      if (const XmlElement* fill = xml_child(*ln, "solidFill"))
        s.line = read_drawing_color(*fill).value_or(model::Color{});
      s.format.no_line = xml_child(*ln, "noFill") != nullptr;
    }
    if (const XmlElement* body = xml_child(sp, "txBody")) text_body(*body, s);
    s.id = take_object_id(context_);
    sheet_.shapes.push_back(std::move(s));
  }

  // Joins the text of all runs and takes one format for the whole shape. Differences between runs
  // or paragraphs are not kept.
  static void text_body(const XmlElement& body, model::Shape& s) {
    bool first_paragraph = true;
    for (const XmlElement& p : body.children) {
      if (p.name != "p") continue;
      // The break goes between paragraphs, so there is none at the end, and an empty paragraph
      // still gives its blank line.
      if (!first_paragraph) s.text.push_back('\n');
      first_paragraph = false;
      for (const XmlElement& r : p.children) {
        if (r.name != "r") continue;
        if (const XmlElement* t = xml_child(r, "t")) s.text += t->text;
      }
    }
    model::ShapeFormat& f = s.format;
    if (const XmlElement* body_pr = xml_child(body, "bodyPr")) {
      if (const auto anchor = xml_attr(*body_pr, "anchor")) {
        f.anchor = *anchor == "b"     ? model::TextAnchor::Bottom
                   : *anchor == "ctr" ? model::TextAnchor::Middle
                                      : model::TextAnchor::Top;
      }
    }
    if (const XmlElement* ppr = xml_descend(body, {"p", "pPr"})) {
      if (const auto algn = xml_attr(*ppr, "algn")) {
        // Values other than `r` and `ctr`, justified text among them, become left aligned.
        f.align = *algn == "r"     ? model::TextAlign::Right
                  : *algn == "ctr" ? model::TextAlign::Center
                                   : model::TextAlign::Left;
      }
      f.rtl = read_drawing_attr_true(*ppr, "rtl");
    }
    // The first run that has properties, in any paragraph, gives the format for the whole text.
    // Both loops stop as soon as it is found.
    const XmlElement* rpr = nullptr;
    for (const XmlElement& p : body.children) {
      if (p.name != "p") continue;
      for (const XmlElement& r : p.children) {
        if (r.name != "r") continue;
        rpr = xml_child(r, "rPr");
        if (rpr != nullptr) break;
      }
      if (rpr != nullptr) break;
    }
    // Without run properties the font fields keep their defaults; the anchor and alignment set
    // above remain.
    if (rpr == nullptr) return;
    // Sizes are in hundredths of a point: 1100 gives 11. The result is held between 1 and 4000.
    if (const auto sz = decimal_attr(*rpr, "sz"))
      f.font_size = static_cast<float>(std::min(4000.0, std::max(1.0, *sz / 100)));
    f.bold = read_drawing_attr_true(*rpr, "b");
    f.italic = read_drawing_attr_true(*rpr, "i");
    if (const XmlElement* latin = xml_child(*rpr, "latin")) {
      // A name that begins with `+` refers to a theme font, such as `+mn-lt`, and is no font name,
      // so the default font stays.
      if (const auto face = xml_attr(*latin, "typeface"); face && !face->empty() && face->front() != '+')
        f.font = std::string(*face);
    }
    if (const XmlElement* fill = xml_child(*rpr, "solidFill")) f.text_color = read_drawing_color(*fill);
    if (const XmlElement* outline = xml_child(*rpr, "ln")) {
      const XmlElement* fill = xml_child(*outline, "solidFill");
      // An outline is recorded only when it has a color that can be read.
      if (const auto color = fill != nullptr ? read_drawing_color(*fill) : std::nullopt) {
        const auto w = decimal_attr(*outline, "w");
        // There are 12700 EMU to a point, so 9525 gives 0.75, which is also the width used when
        // none is stated.
        const float width = w ? static_cast<float>(std::clamp(*w / 12700.0, 0.0, 100.0)) : 0.75f;
        f.text_outline = model::TextOutline{*color, width};
      }
    }
  }

  // A chart frame: the classic or extended chart part it names, read into a chart of the sheet.
  core::Result<core::Unit, FileError> chart_frame(const XmlElement& frame, const model::Anchor& anchor) {
    const XmlElement* data = xml_descend(frame, {"graphic", "graphicData"});
    if (data == nullptr) return core::Unit{};
    // Slicers come in graphic frames too, so they are tried first; a frame taken there needs no
    // chart.
    if (read_slicer_frame(context_, sheet_, *data, anchor)) return core::Unit{};
    const std::string_view uri = xml_attr(*data, "uri").value_or("");
    // The search is case-sensitive, so both spellings are tried.
    const bool chartex = uri.find("chartex") != std::string_view::npos || uri.find("chartEx") != std::string_view::npos;
    constexpr std::string_view NO_CHARTEX_PART = "a histogram, waterfall, treemap\u2026 chart without its chart part was skipped";
    const XmlElement* chart = xml_child(*data, "chart");
    const auto id = chart != nullptr ? xml_attr(*chart, "id") : std::nullopt;
    if (!id) {
      push_warning_str(context_.warnings,
                       chartex ? NO_CHARTEX_PART : "an embedded object (SmartArt, OLE\u2026) was skipped");
      return core::Unit{};
    }
    // External targets are accepted here, unlike for pictures.
    const Relationship* rel = relationship(*id, false);
    if (rel == nullptr) {
      if (chartex) push_warning_str(context_.warnings, NO_CHARTEX_PART);
      return core::Unit{};
    }
    // Checked for extended charts only, to give them their own notice. A missing classic part is
    // reported by read_chart_part.
    if (chartex && !part_exists(context_.package, rel->target)) {
      push_warning_str(context_.warnings, NO_CHARTEX_PART);
      return core::Unit{};
    }
    std::optional<model::Chart> read;
    const auto ahead = charts_ahead_.find(rel->target);
    // take_part_ahead stands last in the condition, so the bytes are counted only for a reading of
    // the right kind that is about to be used. If it refuses, the part is read in the ordinary way
    // and any error comes from there.
    if (ahead != charts_ahead_.end() && ahead->second.chartex == chartex &&
        take_part_ahead(context_.package, rel->target, PART_LIMIT, ahead->second.size)) {
      read = ahead->second.chart;  // a part that two frames show is counted for each, as when read twice
    } else {
      std::uint64_t size = 0;
      std::optional<ByteBuffer> bytes;
      auto root = read_chart_part(rel->target, size, bytes);
      if (!root) return core::Err{std::move(root.error())};
      if (!*root) return core::Unit{};
      // `bytes` must still be held at this point: read_chart_keeping looks at the raw part as well
      // as at the tree.
      read = chartex ? read_chartex(**root) : read_chart_keeping(**root, bytes->view());
      // Another frame showing the same part takes this reading, its bytes counted again in its turn.
      charts_ahead_.insert_or_assign(rel->target, ChartAhead{chartex, size, read});
    }
    // An early reading without a plot ends here too, so the notice is given by the frame and not
    // by a helper thread.
    if (!read) {
      push_warning(context_.warnings, "chart " + rel->target + " has no supported plot and was skipped");
      return core::Unit{};
    }
    // The id and anchor are set on this frame's own copy, so two frames that show one part get
    // separate charts.
    read->id = take_object_id(context_);
    read->anchor = anchor;
    sheet_.charts.push_back(std::move(*read));
    return core::Unit{};
  }

  // The chart part's tree as parse_chart_part gives it, `size` its bytes (left in `kept_bytes`);
  // notices and errors as warn_missing_part gives them.
  core::Result<std::optional<XmlElement>, FileError> read_chart_part(const std::string& part, std::uint64_t& size,
                                                                     std::optional<ByteBuffer>& kept_bytes) {
    auto bytes = read_part_buffer(context_.package, part, PART_LIMIT);
    const auto skipped = [&](const FileError& error) {
      push_warning(context_.warnings, "skipped " + part + ": " + file_error_text(error));
      return std::optional<XmlElement>{};
    };
    if (!bytes) {
      // A limit that is exceeded ends the whole read; other failures cost only this chart.
      if (bytes.error().kind == FileError::TooLarge) return core::Err{std::move(bytes.error())};
      return skipped(bytes.error());
    }
    if (!*bytes) {
      push_warning(context_.warnings, "missing part " + part);
      return std::optional<XmlElement>{};
    }
    // Set before parsing. The caller uses it only on success, to store it with the reading.
    size = (*bytes)->size();
    auto root = parse_chart_part((*bytes)->view());
    if (!root) {
      FileError e = std::move(root.error());
      // The parser does not know which part it was given, so the name is added here for XML
      // errors.
      if (e.kind == FileError::Xml) e.message = part + ": " + e.message;
      if (e.kind == FileError::TooLarge) return core::Err{std::move(e)};
      return skipped(e);
    }
    // Handed over only now, when parsing has succeeded. When this method gives no tree,
    // `kept_bytes` stays empty and the caller must not use it.
    kept_bytes = std::move(**bytes);
    return std::optional<XmlElement>(std::move(*root));
  }

  // The chart parts of the drawing, each decoded and read on one of a few threads before the frames
  // are walked; a frame then takes its chart from here in its turn (its bytes counted then), or reads
  // its part itself when the part was not read ahead (too large, damaged, not XML, or named with
  // another kind), so that what the frames give and the notices stay what one read at a time gives.
  using ChartAhead = SheetChartsAhead::Chart;

  void read_charts_ahead() {
    std::vector<const Relationship*> parts;
    // The views point into the relationships' own target strings, which do not change while this
    // method runs.
    std::unordered_set<std::string_view> seen;
    for (const Relationship& r : relationships_) {
      if (r.external || (r.rel_type != "chart" && r.rel_type != "chartEx")) continue;
      if (seen.insert(r.target).second) parts.push_back(&r);
    }
    // With fewer than two parts nothing is read ahead, and chart_frame reads the part itself.
    if (parts.size() < 2) return;
    // Read ahead within what the package's budget leaves.
    const std::uint64_t read = context_.package.bytes_read();
    // Stops at 0, as the unsigned difference would wrap to a huge budget once the limit is
    // reached.
    const std::uint64_t budget = read < PACKAGE_LIMIT ? PACKAGE_LIMIT - read : 0;
    std::atomic<std::uint64_t> decoded{0};
    // One slot per part, as in SheetChartsAhead: a task writes only the slot of its own index, so
    // no lock is needed.
    std::vector<std::optional<ChartAhead>> found(parts.size());
    // Those read while the sheet's part was, then the others.
    std::size_t open = parts.size();
    if (sheet_ahead_ != nullptr) {
      for (std::size_t i = 0; i < parts.size(); ++i) {
        found[i] = sheet_ahead_->take(parts[i]->target, parts[i]->rel_type == "chartEx");
        if (found[i]) {
          // Parts taken over count towards the same budget as those decoded below.
          decoded.fetch_add(found[i]->size, std::memory_order_relaxed);
          --open;
        }
      }
    }
    // With no part left open the task count is 0 as well, so nothing is started.
    const unsigned threads = open == 0 ? 1 : std::min(core::usable_processors(), CHART_AHEAD_THREADS);
    const Package& package = context_.package;
    core::run_tasks(threads, open == 0 ? 0 : parts.size(), [&](unsigned, std::size_t i) {
      // Slots filled above are left alone, which is why the tasks can run over all parts and not
      // just the open ones.
      if (found[i] || decoded.load(std::memory_order_relaxed) >= budget) return;
      const std::optional<ByteBuffer> bytes = decode_part_ahead(package, parts[i]->target, CHART_AHEAD_PART_LIMIT);
      if (!bytes) return;
      decoded.fetch_add(bytes->size(), std::memory_order_relaxed);
      auto root = parse_chart_part(bytes->view());
      if (!root) return;
      const bool chartex = parts[i]->rel_type == "chartEx";
      found[i] = ChartAhead{chartex, bytes->size(), chartex ? read_chartex(*root) : read_chart_keeping(*root, bytes->view())};
    });
    // The map is filled on this thread after the tasks, as concurrent inserts into it would need a
    // lock. Empty slots get no entry, so chart_frame reads those parts itself.
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (found[i]) charts_ahead_.emplace(parts[i]->target, std::move(*found[i]));
    }
  }

  XlsxReadContext& context_;
  model::Sheet& sheet_;
  const std::vector<Relationship>& relationships_;
  SheetChartsAhead* sheet_ahead_;
  // Readings by part name, for this drawing alone. Besides the early ones it holds those
  // chart_frame makes itself, and entries are copied out, not removed, so that later frames can
  // use them again.
  std::unordered_map<std::string, ChartAhead> charts_ahead_;
};

}  // namespace

// Tries a direct color, then a system color, then a theme color. Nothing comes back when none can
// be read. Changes listed inside the color element, such as a lighter shade or transparency, are
// not applied.
std::optional<model::Color> read_drawing_color(const XmlElement& element) {
  if (const XmlElement* srgb = xml_child(element, "srgbClr")) {
    if (const auto val = xml_attr(*srgb, "val")) {
      const auto rgb = model::parse_hex_color(*val);
      // A direct color that is present but malformed ends the search; the other forms are not
      // tried.
      if (!rgb) return std::nullopt;
      return model::Color::from_rgb(*rgb);
    }
  }
  if (const XmlElement* sys = xml_child(element, "sysClr")) {
    // A system color is taken as the value stored with it when the file was saved, not as the
    // present system's. Without that value the search goes on.
    if (const auto last = xml_attr(*sys, "lastClr")) {
      const auto rgb = model::parse_hex_color(*last);
      if (!rgb) return std::nullopt;
      return model::Color::from_rgb(*rgb);
    }
  }
  if (const XmlElement* scheme = xml_child(element, "schemeClr")) {
    const std::string_view val = xml_attr(*scheme, "val").value_or("");
    // Light comes before dark in each pair, so `lt1` is 0 and `dk1` is 1. The background and text
    // names are other names for the same slots.
    static constexpr std::pair<std::string_view, std::uint8_t> SLOTS[] = {
        {"lt1", 0},     {"bg1", 0},     {"dk1", 1},     {"tx1", 1},      {"lt2", 2},     {"bg2", 2},
        {"dk2", 3},     {"tx2", 3},     {"accent1", 4}, {"accent2", 5},  {"accent3", 6}, {"accent4", 7},
        {"accent5", 8}, {"accent6", 9}, {"hlink", 10},  {"folHlink", 11}};
    for (const auto& [name, slot] : SLOTS) {
      if (name == val) return model::Color::from_theme(slot, 0);
    }
  }
  return std::nullopt;
}

// Reads one drawing part into the sheet. A missing part or damaged relationships cost only the
// drawing and still count as success; an error comes back when a limit is exceeded or a step
// passes one on. The sheet's column widths and row heights must be read before the call, as
// anchors are measured with them.
core::Result<core::Unit, FileError> read_drawing(XlsxReadContext& context, std::string_view part, model::Sheet& sheet,
                                                 SheetChartsAhead* ahead) {
  auto root = warn_missing_part(context, part);
  if (!root) return core::Err{std::move(root.error())};
  // The notice has already been given by warn_missing_part.
  if (!*root) return core::Unit{};
  auto rels = read_part_relationships(context.package, part);
  if (!rels) {
    // Damaged relationships lose the drawing only; the sheet's cells stay.
    if (rels.error().kind == FileError::TooLarge) return core::Err{std::move(rels.error())};
    push_warning(context.warnings,
                 "drawing " + std::string(part) +
                     " was skipped: its relationships could not be read: " + file_error_text(rels.error()));
    return core::Unit{};
  }
  // The reader refers to `rels` and run() walks `root`; both are locals that last until the
  // return.
  DrawingReader reader(context, sheet, *rels, ahead);
  return reader.run(**root);
}

}  // namespace quorvel::xlsx
