// The styles part: number formats, fonts, fills, borders, cell formats, named cell styles,
// differential formats and the indexed colour palette. Nothing here fails: every unusable value
// falls back to its default.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/color.hpp"
#include "model/style.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "core/text.hpp"

namespace quorvel::xlsx {

using model::Alignment;
using model::BorderLine;
using model::Borders;
using model::BorderStyle;
using model::Color;
using model::Fill;
using model::Font;
using model::HAlign;
using model::PatternType;
using model::Style;
using model::VAlign;

namespace {

// Indexed colours are looked up by position here, so the order matters. An index of 64 or more has
// no entry, and read_color then gives the automatic colour. A workbook's own indexedColors list
// replaces this table as a whole.
constexpr std::array<std::uint32_t, 64> DEFAULT_PALETTE{
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 0-7
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  // 8-15
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  // 16-23
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  // 24-31
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  // 32-39
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  // 40-47
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  // 48-55
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,  // 56-63
};

// The position of a name is cast straight to PatternType, so this order must match that enum:
// "gray125" is found at 5 and becomes the value 5. "none" has to stay first, because read_fill
// takes index 0 as no fill.
constexpr std::array<std::string_view, 19> PATTERN_NAMES{
    "none",           "solid",        "mediumGray", "darkGray",  "lightGray",   "gray125",     "gray0625",
    "darkHorizontal", "darkVertical", "darkDown",   "darkUp",    "darkGrid",    "darkTrellis", "lightHorizontal",
    "lightVertical",  "lightDown",    "lightUp",    "lightGrid", "lightTrellis"};

// Ordered like BorderStyle, since read_border_line casts the index: "double" gives 6. Index 0 must
// stay "none", which is read as no line at all.
constexpr std::array<std::string_view, 14> BORDER_NAMES{
    "none", "thin",         "medium",  "thick",         "dashed",     "dotted",           "double",
    "hair", "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};

// Ordered like HAlign for the cast in read_alignment: "center" gives 2. Unlike the two tables
// above, index 0 is an ordinary value here.
constexpr std::array<std::string_view, 8> HALIGN_NAMES{"general", "left",    "center",           "right",
                                                       "fill",    "justify", "centerContinuous", "distributed"};

constexpr std::string_view CHECKBOX_EXT_URI = "{C7286773-470A-42A8-94C5-96B5CB345126}";

// Exact, case-sensitive search. An unknown name gives nullopt, which lets callers tell it apart
// from index 0 and choose their own default.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

// An attribute without a usable boolean is neither true nor false. A caller therefore picks the
// default by its choice of test: `is_true` makes a missing flag false, `!is_false` makes it true.
bool is_true(const XmlElement& e, std::string_view name) { return xml_attr_bool(e, name) == std::optional<bool>(true); }
bool is_false(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(false);
}

// A flag child (`b`, `i`, `strike`): present means set, unless its `val` is a false boolean.
bool flag_child(const XmlElement& font, std::string_view name) {
  const XmlElement* child = xml_child(font, name);
  return child != nullptr && !is_false(*child, "val");
}

// Reads a fill of the fills list or, with `differential`, one inside a dxf, where the colour of a
// solid fill is held in bgColor instead of fgColor. A missing colour element leaves a default
// Color.
Fill read_fill(const XmlElement& element, const std::vector<std::uint32_t>& palette, bool differential) {
  if (const XmlElement* pattern = xml_child(element, "patternFill")) {
    const XmlElement* fg_el = xml_child(*pattern, "fgColor");
    const XmlElement* bg_el = xml_child(*pattern, "bgColor");
    const Color fg = fg_el != nullptr ? read_color(*fg_el, palette) : Color{};
    const Color bg = bg_el != nullptr ? read_color(*bg_el, palette) : Color{};
    const std::optional<std::string_view> type = xml_attr(*pattern, "patternType");
    // In a differential format a missing patternType also counts as solid. The background colour
    // becomes the fill's first colour, and the foreground colour is used when the background is
    // automatic.
    if (differential && (!type || *type == "solid")) {
      // Without a type and without any colour the element says nothing, so it must not turn into a
      // solid fill of automatic colour. An explicit "solid" without colours does stay solid.
      if (!type && fg.is_auto() && bg.is_auto()) return Fill{};
      return Fill{PatternType::Solid, bg.is_auto() ? fg : bg, Color{}};
    }
    const std::optional<std::size_t> index = index_of(PATTERN_NAMES, type.value_or("none"));
    // Unknown pattern names end here too and drop the colours along with the pattern.
    if (!index || *index == 0) return Fill{};
    return Fill{static_cast<PatternType>(*index), fg, bg};
  }
  // The model's fill has no gradient, so a gradient is reduced to a solid fill in the colour of
  // one stop. If no stop colour is found, there is no fill.
  if (const XmlElement* gradient = xml_child(element, "gradientFill")) {
    const XmlElement* stop = xml_child(*gradient, "stop");
    const XmlElement* color = stop != nullptr ? xml_child(*stop, "color") : nullptr;
    if (color == nullptr) return Fill{};
    return Fill{PatternType::Solid, read_color(*color, palette), Color{}};
  }
  return Fill{};
}

// Accepts null, so read_border can pass on the result of a child lookup unchecked. A missing,
// "none" or unknown style gives the default line, and its colour is then not read.
BorderLine read_border_line(const XmlElement* line, const std::vector<std::uint32_t>& palette) {
  if (line == nullptr) return BorderLine{};
  const std::optional<std::size_t> index = index_of(BORDER_NAMES, xml_attr(*line, "style").value_or("none"));
  if (!index || *index == 0) return BorderLine{};
  const XmlElement* color = xml_child(*line, "color");
  return BorderLine{static_cast<BorderStyle>(*index), color != nullptr ? read_color(*color, palette) : Color{}};
}

Borders read_border(const XmlElement& element, const std::vector<std::uint32_t>& palette) {
  // `fallback` is the other element name for the same side, tried when the first is absent. Top
  // and bottom have no second name and pass an empty one, which skips the second lookup.
  auto side = [&](std::string_view name, std::string_view fallback) {
    const XmlElement* line = xml_child(element, name);
    if (line == nullptr && !fallback.empty()) line = xml_child(element, fallback);
    return read_border_line(line, palette);
  };
  Borders b;
  b.left = side("left", "start");
  b.right = side("right", "end");
  b.top = side("top", {});
  b.bottom = side("bottom", {});
  // One diagonal element describes the line for both directions, and the two attributes of the
  // border say which of them are drawn. With diagonalUp="1" alone, diag_up is set and diag_down
  // keeps its default, and without either flag the element has no effect.
  const XmlElement* diagonal = xml_child(element, "diagonal");
  if (is_true(element, "diagonalDown")) b.diag_down = read_border_line(diagonal, palette);
  if (is_true(element, "diagonalUp")) b.diag_up = read_border_line(diagonal, palette);
  return b;
}

Alignment read_alignment(const XmlElement& element) {
  Alignment a;
  if (const auto h = xml_attr(element, "horizontal")) {
    // An unknown name leaves the default alignment in place instead of forcing one.
    if (const auto index = index_of(HALIGN_NAMES, *h)) a.h = static_cast<HAlign>(*index);
  }
  // Values not listed here, "bottom" among them, leave the default of Alignment.
  if (const auto v = xml_attr(element, "vertical")) {
    if (*v == "top")
      a.v = VAlign::Top;
    else if (*v == "center")
      a.v = VAlign::Center;
    else if (*v == "justify")
      a.v = VAlign::Justify;
    else if (*v == "distributed")
      a.v = VAlign::Distributed;
  }
  a.wrap = is_true(element, "wrapText");
  a.shrink = is_true(element, "shrinkToFit");
  if (const auto indent = xml_attr_u32(element, "indent")) {
    // The cap has to come before the cast to eight bits: 300 becomes 250, where a bare cast would
    // wrap it to 44.
    a.indent = static_cast<std::uint8_t>(std::min<std::uint32_t>(*indent, 250));
  }
  if (const auto rotation = xml_attr_i64(element, "textRotation")) {
    const std::int64_t v = *rotation;
    // The file writes downward angles as 91 to 180, while the model keeps them negative: 120
    // becomes -30 and 180 becomes -90. Values from 0 to 90, and 255, are kept as they are. Any
    // other number, such as 200 or -5, leaves the default rotation.
    if ((v >= 0 && v <= 90) || v == 255) {
      a.rotation = static_cast<std::int16_t>(v);
    } else if (v >= 91 && v <= 180) {
      a.rotation = static_cast<std::int16_t>(90 - v);
    }
  }
  return a;
}

// Without the element the defaults of Protection apply. With it, a missing `locked` still means
// locked, while a missing `hidden` means not hidden.
model::Protection read_protection(const XmlElement* element) {
  model::Protection p;
  if (element == nullptr) return p;
  p.locked = !is_false(*element, "locked");
  p.hidden = is_true(*element, "hidden");
  return p;
}

// Number format codes shared between the formats that use them.
class FormatCache {
 public:
  // Keeps a reference, so the map must outlive the cache. It must also be complete before the
  // first `get`, because a text once cached for an id is not looked up again.
  explicit FormatCache(const std::map<std::uint32_t, std::string>& custom) : custom_(custom) {}
  model::FormatText get(std::uint32_t id) {
    auto it = cache_.find(id);
    // Ids that resolve to the fallback format are cached as well, so each id is resolved once.
    if (it == cache_.end()) it = cache_.emplace(id, number_format_for_id(id, custom_)).first;
    return it->second;
  }

 private:
  const std::map<std::uint32_t, std::string>& custom_;
  std::map<std::uint32_t, model::FormatText> cache_;
};

// Cell formats refer to these lists by position. Every font, fill and border element must
// therefore add one entry, even if its content is unusable, or later ids would point at the wrong
// entry.
struct Sections {
  std::vector<Font> fonts;
  std::vector<Fill> fills;
  std::vector<Borders> borders;
};

// Follows an xf's extension to its xfComplement, whose `i` is an index into `checkbox_flags`. An
// index outside the list, or one whose flag is off, does not end the search: later extensions are
// still tried.
bool is_checkbox(const XmlElement& xf, const std::vector<bool>& checkbox_flags) {
  // An empty list switches the check off, which read_styles uses for the formats behind named
  // styles.
  if (checkbox_flags.empty()) return false;
  const XmlElement* ext_list = xml_child(xf, "extLst");
  if (ext_list == nullptr) return false;
  for (const XmlElement& ext : ext_list->children) {
    if (ext.name != "ext") continue;
    const auto uri = xml_attr(ext, "uri");
    if (!uri || !core::equals_ascii_nocase(*uri, CHECKBOX_EXT_URI)) continue;
    const XmlElement* complement = xml_child(ext, "xfComplement");
    if (complement == nullptr) continue;
    const auto i = xml_attr_u32(*complement, "i");
    if (i && *i < checkbox_flags.size() && checkbox_flags[*i]) return true;
  }
  return false;
}

// Builds a full Style by resolving the ids of an xf against the sections read before. Used both
// for cell formats and for the formats behind named styles.
Style read_cell_format(const XmlElement& xf, const Sections& sections, FormatCache& formats,
                       const std::vector<bool>& checkbox_flags) {
  Style style;
  const auto font_id = xml_attr_u32(xf, "fontId");
  // A missing or out-of-range fontId falls back to the first font of the file. Fills and borders
  // have no such fallback and keep the Style defaults.
  if (font_id && *font_id < sections.fonts.size()) {
    style.font = sections.fonts[*font_id];
  } else if (!sections.fonts.empty()) {
    style.font = sections.fonts.front();
  }
  if (const auto fill_id = xml_attr_u32(xf, "fillId"); fill_id && *fill_id < sections.fills.size()) {
    style.fill = sections.fills[*fill_id];
  }
  if (const auto border_id = xml_attr_u32(xf, "borderId"); border_id && *border_id < sections.borders.size()) {
    style.borders = sections.borders[*border_id];
  }
  style.num_fmt = formats.get(xml_attr_u32(xf, "numFmtId").value_or(0));
  // Must follow the number format above, since it overrides whatever numFmtId gave.
  if (is_checkbox(xf, checkbox_flags)) style.set_num_fmt("checkbox");
  if (const XmlElement* alignment = xml_child(xf, "alignment")) style.align = read_alignment(*alignment);
  style.protection = read_protection(xml_child(xf, "protection"));
  return style;
}

// A dxf carries its font, fill and border inline instead of by id, so no Sections are needed.
// Parts it leaves out keep the Style defaults.
Style read_differential_format(const XmlElement& dxf, const std::vector<std::uint32_t>& palette, FormatCache& formats) {
  Style style;
  if (const XmlElement* font = xml_child(dxf, "font")) style.font = read_font(*font, palette);
  if (const XmlElement* num_fmt = xml_child(dxf, "numFmt")) {
    // The code written in the dxf itself wins over its id and does not go through the cache.
    // Without a code, the id is resolved like that of a cell format.
    if (const auto code = xml_attr(*num_fmt, "formatCode")) {
      style.set_num_fmt(*code);
    } else if (const auto id = xml_attr_u32(*num_fmt, "numFmtId")) {
      style.num_fmt = formats.get(*id);
    }
  }
  if (const XmlElement* fill = xml_child(dxf, "fill")) style.fill = read_fill(*fill, palette, true);
  if (const XmlElement* border = xml_child(dxf, "border")) style.borders = read_border(*border, palette);
  if (const XmlElement* alignment = xml_child(dxf, "alignment")) style.align = read_alignment(*alignment);
  style.protection = read_protection(xml_child(dxf, "protection"));
  return style;
}

// Calls `f` for the direct children of that name, in document order. A null parent is an empty
// list, so callers can pass a section lookup without checking it.
template <class F>
void for_each_child(const XmlElement* parent, std::string_view name, F&& f) {
  if (parent == nullptr) return;
  for (const XmlElement& child : parent->children) {
    if (child.name == name) f(child);
  }
}

}  // namespace

std::vector<std::uint32_t> default_palette() { return {DEFAULT_PALETTE.begin(), DEFAULT_PALETTE.end()}; }

// The first attribute present decides, in the order auto, rgb, theme, indexed. An rgb value that
// cannot be parsed gives the automatic colour at once, and the later attributes are not tried.
Color read_color(const XmlElement& element, const std::vector<std::uint32_t>& palette) {
  if (is_true(element, "auto")) return Color::automatic();
  if (const auto rgb = xml_attr(element, "rgb")) {
    if (const auto value = model::parse_hex_color(*rgb)) return Color::from_rgb(*value);
    return Color::automatic();
  }
  if (const auto theme = xml_attr_u32(element, "theme")) {
    // Theme colours are numbered 0 to 11. The check also keeps the cast to eight bits below from
    // changing the value.
    if (*theme > 11) return Color::automatic();
    std::int16_t tint = 0;
    if (const auto t = xml_attr_f64(element, "tint")) {
      // The tint is held in thousandths: 0.39998 becomes 400. Clamping before the cast keeps it
      // within the sixteen-bit range, so -2.5 becomes -1000.
      const double scaled = std::round(std::clamp(*t * 1000.0, -1000.0, 1000.0));
      tint = static_cast<std::int16_t>(scaled);
    }
    return Color::from_theme(static_cast<std::uint8_t>(*theme), tint);
  }
  if (const auto indexed = xml_attr_u32(element, "indexed"); indexed && *indexed < palette.size()) {
    return Color::from_rgb(palette[*indexed]);
  }
  return Color::automatic();
}

// Also reads the font of a rich text run, which names its typeface in `rFont` instead of `name`.
// Missing parts keep the defaults of Font.
Font read_font(const XmlElement& element, const std::vector<std::uint32_t>& palette) {
  Font font;
  const XmlElement* name = xml_child(element, "name");
  if (name == nullptr) name = xml_child(element, "rFont");
  if (name != nullptr) {
    if (const auto val = xml_attr(*name, "val")) font.name = std::string(*val);
  }
  if (const XmlElement* sz = xml_child(element, "sz")) {
    // Sizes are held to 1 to 409 points, so 500 is read as 409. A size that is no number keeps the
    // default.
    if (const auto size = xml_attr_f64(*sz, "val")) font.size = static_cast<float>(std::clamp(*size, 1.0, 409.0));
  }
  font.bold = flag_child(element, "b");
  font.italic = flag_child(element, "i");
  font.strike = flag_child(element, "strike");
  if (const XmlElement* u = xml_child(element, "u")) {
    // The bare element means a single underline, and so does any value not named below.
    const std::string_view val = xml_attr(*u, "val").value_or("single");
    if (val == "none")
      font.underline = model::Underline::None;
    else if (val == "double")
      font.underline = model::Underline::Double;
    else if (val == "singleAccounting")
      font.underline = model::Underline::SingleAccounting;
    else if (val == "doubleAccounting")
      font.underline = model::Underline::DoubleAccounting;
    else
      font.underline = model::Underline::Single;
  }
  if (const XmlElement* vert = xml_child(element, "vertAlign")) {
    const std::string_view val = xml_attr(*vert, "val").value_or("");
    if (val == "superscript")
      font.vert = model::VertAlign::Superscript;
    else if (val == "subscript")
      font.vert = model::VertAlign::Subscript;
  }
  if (const XmlElement* color = xml_child(element, "color")) {
    // The comparison below includes the tint: theme colour 1 with tint 0 becomes automatic, while
    // the same theme colour with tint 500 stays a theme colour.
    font.color = read_color(*color, palette);
    // The dark text colour of the theme is what "automatic" shows.
    if (font.color == Color::from_theme(1, 0)) font.color = Color::automatic();
  }
  return font;
}

// The file's own codes come first, so a file may redefine a built-in id. An id known to neither
// the file nor the built-in table shows as General.
model::FormatText number_format_for_id(std::uint32_t id, const std::map<std::uint32_t, std::string>& number_formats) {
  if (const auto it = number_formats.find(id); it != number_formats.end()) return model::make_format_text(it->second);
  if (id == 0) return model::general_format_text();
  if (const auto code = builtin_number_format(id)) return model::make_format_text(*code);
  return model::general_format_text();
}

// The sections are read in the order they depend on each other, whatever their order in the file:
// palette, number formats, then fonts, fills and borders, and then the formats that refer to them.
ParsedStyles read_styles(const XmlElement& style_sheet, const std::vector<bool>& checkbox_flags) {
  ParsedStyles out;

  out.palette = default_palette();
  if (const XmlElement* indexed = xml_descend(style_sheet, {"colors", "indexedColors"})) {
    const std::vector<std::uint32_t> defaults = default_palette();
    std::vector<std::uint32_t> listed;
    for_each_child(indexed, "rgbColor", [&](const XmlElement& c) {
      const Color color = read_color(c, defaults);
      // An entry that is no rgb colour is stored as black instead of being skipped, so the entries
      // after it keep their index.
      listed.push_back(color.kind == model::ColorKind::Rgb ? color.rgb : 0x000000);
    });
    // An empty list keeps the default palette. A shorter list is not filled up from the defaults:
    // with 10 entries, index 12 reads as automatic.
    if (!listed.empty()) out.palette = std::move(listed);
  }
  // Taken after the last change to the palette, so colours read from here on see the file's list.
  const std::vector<std::uint32_t>& palette = out.palette;

  for_each_child(xml_child(style_sheet, "numFmts"), "numFmt", [&](const XmlElement& f) {
    const auto id = xml_attr_u32(f, "numFmtId");
    const auto code = xml_attr(f, "formatCode");
    // If an id is listed twice, the later code wins.
    if (id && code) out.number_formats.insert_or_assign(*id, std::string(*code));
  });
  FormatCache formats(out.number_formats);

  Sections sections;
  for_each_child(xml_child(style_sheet, "fonts"), "font",
                 [&](const XmlElement& f) { sections.fonts.push_back(read_font(f, palette)); });
  for_each_child(xml_child(style_sheet, "fills"), "fill",
                 [&](const XmlElement& f) { sections.fills.push_back(read_fill(f, palette, false)); });
  for_each_child(xml_child(style_sheet, "borders"), "border",
                 [&](const XmlElement& b) { sections.borders.push_back(read_border(b, palette)); });

  // Each xf adds one format, so the position in `cell_formats` is the xf's index in the file.
  for_each_child(xml_child(style_sheet, "cellXfs"), "xf", [&](const XmlElement& xf) {
    out.cell_formats.push_back(read_cell_format(xf, sections, formats, checkbox_flags));
  });
  std::vector<Style> style_formats;
  const std::vector<bool> no_flags;
  for_each_child(xml_child(style_sheet, "cellStyleXfs"), "xf", [&](const XmlElement& xf) {
    style_formats.push_back(read_cell_format(xf, sections, formats, no_flags));
  });
  for_each_child(xml_child(style_sheet, "cellStyles"), "cellStyle", [&](const XmlElement& cs) {
    const auto xf_id = xml_attr_u32(cs, "xfId");
    const auto name = xml_attr(cs, "name");
    // An entry without a name or with an xfId outside the list is skipped, as is "Normal", matched
    // with exactly this spelling.
    if (!xf_id || *xf_id >= style_formats.size() || !name || *name == "Normal") return;
    out.named_styles.emplace_back(std::string(*name), style_formats[*xf_id]);
  });
  for_each_child(xml_child(style_sheet, "dxfs"), "dxf", [&](const XmlElement& dxf) {
    out.differential_formats.push_back(read_differential_format(dxf, palette, formats));
  });
  return out;
}

}  // namespace quorvel::xlsx
