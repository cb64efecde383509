// The styles part: fonts, fills and borders deduplicated in first-use order, custom number formats
// numbered from 164, one cell format per style id, the named styles and the differential formats.

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xlsx/ns.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

using model::Alignment;
using model::BorderLine;
using model::Borders;
using model::BorderStyle;
using model::Color;
using model::ColorKind;
using model::Fill;
using model::Font;
using model::PatternType;
using model::Style;

namespace {

// One row of the built-in table. The code is a view of a string literal, so it stays valid for the
// whole run and can be handed out without a copy.
struct BuiltinFormat {
  std::uint32_t id;
  std::string_view code;
};

// The ids have gaps: after 22 comes 37. Both lookups scan by value, so an entry's position carries
// no meaning. The array size must equal the number of rows, since a missing row would be filled
// with id 0 and an empty code, and an empty format code would then match it.
constexpr std::array<BuiltinFormat, 36> BUILTIN_FORMATS{{
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, R"("$"#,##0_);\("$"#,##0\))"},
    {6, R"("$"#,##0_);[Red]\("$"#,##0\))"},
    {7, R"("$"#,##0.00_);\("$"#,##0.00\))"},
    {8, R"("$"#,##0.00_);[Red]\("$"#,##0.00\))"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?" "?/?" "?"},  // split so that no compiler reads a trigraph
    {14, "m/d/yyyy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yyyy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {41, R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"},
    {42, R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"},
    {43, R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
    {44, R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
}};

// Indexed by the numeric value of the pattern enum, so the order here has to follow the enum's
// order. A name inserted in the middle would shift each pattern after it.
constexpr std::array<std::string_view, 19> WRITE_PATTERN_NAMES{
    "none",         "solid",         "mediumGray",     "darkGray",        "lightGray",
    "gray125",      "gray0625",      "darkHorizontal", "darkVertical",    "darkDown",
    "darkUp",       "darkGrid",      "darkTrellis",    "lightHorizontal", "lightVertical",
    "lightDown",    "lightUp",       "lightGrid",      "lightTrellis"};

constexpr std::array<std::string_view, 14> WRITE_BORDER_NAMES{
    "none",    "thin",          "medium",     "thick",           "dashed",      "dotted", "double",
    "hair",    "mediumDashed",  "dashDot",    "mediumDashDot",   "dashDotDot",  "mediumDashDotDot",
    "slantDashDot"};

constexpr std::array<std::string_view, 8> WRITE_HALIGN_NAMES{"general", "left",    "center",           "right",
                                                       "fill",    "justify", "centerContinuous", "distributed"};
constexpr std::array<std::string_view, 5> VALIGN_NAMES{"top", "center", "bottom", "justify", "distributed"};

// An index past the end falls back to the first name instead of reading outside the array: 19 in
// the pattern names gives "none", 5 in the vertical alignments gives "top".
template <std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, std::size_t index) {
  return index < N ? names[index] : names[0];
}

// A marker kept in the number format code. For a cell format, write_styles turns it into number
// format 0 plus an extension element, so the word itself is not written there as a format code.
constexpr std::string_view CHECKBOX_CODE = "checkbox";
constexpr std::string_view WRITE_CHECKBOX_EXT_URI = "{C7286773-470A-42A8-94C5-96B5CB345126}";

// Folds one more value into a running hash. The result depends on the order of the calls, so a
// fill with its two colors swapped normally lands on another hash.
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hash_font(const Font& f) {
  std::size_t h = std::hash<std::string>{}(f.name);
  // 0.0f and -0.0f compare equal but have different bits. Both are hashed as 0.0f, because
  // InternList compares only values with the same hash and would otherwise store equal fonts
  // twice.
  const float size = f.size == 0.0f ? 0.0f : f.size;
  h = mix(h, std::bit_cast<std::uint32_t>(size));
  // Each flag has its own bit, so combinations stay distinct: bold and strike give 1 + 4 = 5,
  // italic alone gives 2.
  h = mix(h, (std::size_t(f.bold) << 0) | (std::size_t(f.italic) << 1) | (std::size_t(f.strike) << 2));
  h = mix(h, static_cast<std::size_t>(f.underline));
  h = mix(h, static_cast<std::size_t>(f.vert));
  return mix(h, model::hash_color(f.color));
}

std::size_t hash_fill(const Fill& f) {
  std::size_t h = static_cast<std::size_t>(f.pattern);
  h = mix(h, model::hash_color(f.fg));
  return mix(h, model::hash_color(f.bg));
}

// The six lines are mixed in a fixed order, so a thin left line and a thin right line normally
// hash differently. A field added to the comparison may be left out of a hash at the cost of more
// collisions, but a hash must not use anything the comparison ignores.
std::size_t hash_borders(const Borders& b) {
  std::size_t h = 0;
  for (const BorderLine* line : {&b.left, &b.right, &b.top, &b.bottom, &b.diag_down, &b.diag_up}) {
    h = mix(h, static_cast<std::size_t>(line->style));
    h = mix(h, model::hash_color(line->color));
  }
  return h;
}

// Distinct values in first-use order with a hash index.
template <class T, std::size_t (*Hash)(const T&)>
class InternList {
 public:
  // Returns the position of the value in items_, adding it if it is new. The hash only narrows the
  // candidates and == decides, so a collision costs time but never merges two values. Interning A,
  // B, A gives 0, 1, 0. Ids never change, as nothing is removed or reordered.
  std::uint32_t intern(const T& value) {
    const std::size_t h = Hash(value);
    auto [first, last] = index_.equal_range(h);
    for (auto it = first; it != last; ++it) {
      if (items_[it->second] == value) return it->second;
    }
    const auto id = static_cast<std::uint32_t>(items_.size());
    items_.push_back(value);
    index_.emplace(h, id);
    return id;
  }
  // Element i is the value with id i. The lists have to be written in this order, because the
  // fontId, fillId and borderId attributes are positions in them.
  const std::vector<T>& items() const { return items_; }

 private:
  std::vector<T> items_;
  std::unordered_multimap<std::size_t, std::uint32_t> index_;
};

// `custom` keeps the formats in id order for writing, and `ids` finds the same entries by code.
// id_of adds to both together, so they must not be changed apart.
struct NumberFormatRegistry {
  std::vector<std::pair<std::uint32_t, std::string>> custom;
  std::unordered_map<std::string, std::uint32_t> ids;

  // Gives the id for a code, registering it if needed. "0.00" gives 2; a first unknown code such
  // as "0.000" gives 164, the next new one 165, and "0.000" again 164. Each call that may add a
  // code has to come before the numFmts element is written.
  std::uint32_t id_of(const std::string& code) {
    for (const BuiltinFormat& b : BUILTIN_FORMATS) {
      if (b.id >= 5 && b.id <= 8) continue;  // the currency formats always get ids of their own
      if (b.code == code) return b.id;
    }
    if (const auto it = ids.find(code); it != ids.end()) return it->second;
    // Entries are only ever appended, so the size gives consecutive ids without repeats, all above
    // the built-in ones.
    const auto id = static_cast<std::uint32_t>(164 + custom.size());
    custom.emplace_back(id, code);
    ids.emplace(code, id);
    return id;
  }
};

// Appends attributes without a leading space or a tag around them; the caller supplies both.
void append_color_attributes(std::string& out, const Color& color) {
  switch (color.kind) {
    case ColorKind::Auto:
      out += "auto=\"1\"";
      break;
    case ColorKind::Rgb:
      // Colors are written as opaque: the alpha is a fixed FF and the mask drops anything above 24
      // bits, so 0x1A2B3C becomes FF1A2B3C.
      out += "rgb=\"FF";
      append_hex_upper(out, color.rgb & 0xFFFFFF, 6);
      out.push_back('"');
      break;
    case ColorKind::Theme:
      out += "theme=\"";
      append_u64(out, color.theme);
      out.push_back('"');
      // The tint is held in thousandths and written as a fraction, so 400 becomes 0.4. Zero is the
      // format's default and is left out.
      if (color.tint != 0) {
        out += " tint=\"";
        append_xml_number(out, double(color.tint) / 1000.0);
        out.push_back('"');
      }
      break;
  }
}

void write_color_element(std::string& out, std::string_view element, const Color& color) {
  out.push_back('<');
  out += element;
  out.push_back(' ');
  append_color_attributes(out, color);
  out += "/>";
}

// Bold, italic, strike, underline and vertical alignment: the part both font modes share.
void write_font_flags(std::string& out, const Font& font) {
  if (font.bold) out += "<b/>";
  if (font.italic) out += "<i/>";
  if (font.strike) out += "<strike/>";
  switch (font.underline) {
    case model::Underline::None: break;
    case model::Underline::Single: out += "<u/>"; break;
    case model::Underline::Double: out += "<u val=\"double\"/>"; break;
    case model::Underline::SingleAccounting: out += "<u val=\"singleAccounting\"/>"; break;
    case model::Underline::DoubleAccounting: out += "<u val=\"doubleAccounting\"/>"; break;
  }
  switch (font.vert) {
    case model::VertAlign::Baseline: break;
    case model::VertAlign::Superscript: out += "<vertAlign val=\"superscript\"/>"; break;
    case model::VertAlign::Subscript: out += "<vertAlign val=\"subscript\"/>"; break;
  }
}

// Font of the main font list, always with size, color, name and family. `scheme` ties the font to
// the theme's minor font, so the caller sets it only where the name matches that font.
void write_cell_font(std::string& out, const Font& font, bool scheme) {
  out += "<font>";
  write_font_flags(out, font);
  out += "<sz val=\"";
  append_xml_number(out, double(font.size));
  out += "\"/>";
  // An automatic color is written as theme color 1, the theme's text color.
  if (font.color.is_auto()) {
    out += "<color theme=\"1\"/>";
  } else {
    write_color_element(out, "color", font.color);
  }
  out += "<name val=\"";
  append_escaped_xml_attr(out, font.name);
  out += "\"/><family val=\"2\"/>";
  if (scheme) out += "<scheme val=\"minor\"/>";
  out += "</font>";
}

// A differential font states only what it changes. Size and name are left out, so the cell keeps
// its own, and dxf_font_differs ignores the same two fields.
void write_dxf_font(std::string& out, const Font& font) {
  out += "<font>";
  write_font_flags(out, font);
  if (!font.color.is_auto()) write_color_element(out, "color", font.color);
  out += "</font>";
}

// Pattern None returns at once and its colors are not written. `differential` changes only solid
// fills.
void write_fill(std::string& out, const Fill& fill, bool differential) {
  if (fill.pattern == PatternType::None) {
    out += "<fill><patternFill patternType=\"none\"/></fill>";
    return;
  }
  // In a differential format, spreadsheet programs paint a solid fill with bgColor, while in a
  // cell format they use fgColor. The foreground is therefore written to both, and fill.bg is not
  // used here.
  if (differential && fill.pattern == PatternType::Solid) {
    out += "<fill><patternFill patternType=\"solid\">";
    write_color_element(out, "fgColor", fill.fg);
    write_color_element(out, "bgColor", fill.fg);
    out += "</patternFill></fill>";
    return;
  }
  out += "<fill><patternFill patternType=\"";
  out += name_of(WRITE_PATTERN_NAMES, static_cast<std::size_t>(fill.pattern));
  out += "\">";
  if (!fill.fg.is_auto()) {
    write_color_element(out, "fgColor", fill.fg);
  } else if (fill.pattern != PatternType::Gray125) {
    out += "<fgColor indexed=\"64\"/>";
  }
  if (!fill.bg.is_auto()) {
    write_color_element(out, "bgColor", fill.bg);
  } else {
    out += "<bgColor indexed=\"64\"/>";
  }
  out += "</patternFill></fill>";
}

// A side without a line is still written as an empty element, such as <left/>, and its color is
// dropped.
void write_border_side(std::string& out, std::string_view side, const BorderLine& line) {
  out.push_back('<');
  out += side;
  if (line.style == BorderStyle::None) {
    out += "/>";
    return;
  }
  out += " style=\"";
  out += name_of(WRITE_BORDER_NAMES, static_cast<std::size_t>(line.style));
  out += "\">";
  if (line.color.is_auto()) {
    out += "<color indexed=\"64\"/>";
  } else {
    write_color_element(out, "color", line.color);
  }
  out += "</";
  out += side;
  out.push_back('>');
}

void write_border(std::string& out, const Borders& b) {
  out += "<border";
  if (b.diag_up.style != BorderStyle::None) out += " diagonalUp=\"1\"";
  if (b.diag_down.style != BorderStyle::None) out += " diagonalDown=\"1\"";
  out.push_back('>');
  write_border_side(out, "left", b.left);
  write_border_side(out, "right", b.right);
  write_border_side(out, "top", b.top);
  write_border_side(out, "bottom", b.bottom);
  // The format has one diagonal element for both directions, and the two flags above say which are
  // drawn. With both set, the style and color of diag_down are used for both; with neither,
  // diag_up yields an empty element.
  write_border_side(out, "diagonal", b.diag_down.style != BorderStyle::None ? b.diag_down : b.diag_up);
  out += "</border>";
}

// Nothing for the default alignment.
void write_alignment(std::string& out, const Alignment& a) {
  // Writing nothing matters beyond size: write_styles takes an empty string to mean that the style
  // has no alignment of its own.
  if (a == Alignment{}) return;
  out += "<alignment";
  if (a.h != model::HAlign::General) {
    out += " horizontal=\"";
    out += name_of(WRITE_HALIGN_NAMES, static_cast<std::size_t>(a.h));
    out.push_back('"');
  }
  if (a.v != model::VAlign::Bottom) {
    out += " vertical=\"";
    out += name_of(VALIGN_NAMES, static_cast<std::size_t>(a.v));
    out.push_back('"');
  }
  // Angles 1 to 90 are written as they are, and 255 is the format's value for stacked text.
  // Downward angles are stored as 90 plus their size, so -45 becomes 90 + 45 = 135 and -90 becomes
  // 180. Zero and values outside these ranges write nothing.
  if ((a.rotation >= 1 && a.rotation <= 90) || a.rotation == 255) {
    append_attr_u64(out, "textRotation", std::uint64_t(a.rotation));
  } else if (a.rotation >= -90 && a.rotation <= -1) {
    append_attr_u64(out, "textRotation", std::uint64_t(90 - a.rotation));
  }
  if (a.wrap) out += " wrapText=\"1\"";
  if (a.indent != 0) append_attr_u64(out, "indent", a.indent);
  if (a.shrink) out += " shrinkToFit=\"1\"";
  out += "/>";
}

// Nothing for locked and not hidden.
void write_protection(std::string& out, const model::Protection& p) {
  // Locked and visible is the format's default. Once either flag departs from it, both are
  // written.
  if (p.locked && !p.hidden) return;
  out += "<protection locked=\"";
  out += p.locked ? '1' : '0';
  out += "\" hidden=\"";
  out += p.hidden ? '1' : '0';
  out += "\"/>";
}

// Leaves the xf tag open, so the caller can add attributes and must close it with "/>" or with ">"
// and "</xf>".
void append_ids(std::string& out, std::uint32_t num_fmt, std::uint32_t font, std::uint32_t fill, std::uint32_t border) {
  out += "<xf numFmtId=\"";
  append_u64(out, num_fmt);
  out += "\" fontId=\"";
  append_u64(out, font);
  out += "\" fillId=\"";
  append_u64(out, fill);
  out += "\" borderId=\"";
  append_u64(out, border);
  out.push_back('"');
}

bool is_default_fill(const Fill& fill) { return fill == Fill{}; }
bool is_default_borders(const Borders& b) { return b == Borders{}; }

// Compares just the fields write_dxf_font can write. A field added there has to be added here too,
// or a style that changes only that field gets no font element.
bool dxf_font_differs(const Font& f) {
  const Font d;
  return f.bold != d.bold || f.italic != d.italic || f.strike != d.strike || f.underline != d.underline ||
         f.vert != d.vert || !(f.color == d.color);
}

}  // namespace

// Finds ids 5 to 8 as well, although id_of never hands them out. An id without a row, such as 23
// or 164, gives nullopt.
std::optional<std::string_view> builtin_number_format(std::uint32_t id) {
  for (const BuiltinFormat& b : BUILTIN_FORMATS) {
    if (b.id == id) return b.code;
  }
  return std::nullopt;
}

std::string color_attributes(const Color& color) {
  std::string out;
  append_color_attributes(out, color);
  return out;
}

// Returns the index of an equal style, appending it if there is none. write_styles writes the list
// in its given order, so the index stays right only if the list is not reordered, and a style has
// to be added before that call to be written.
std::uint32_t intern_dxf(std::vector<Style>& dxfs, const Style& style) {
  for (std::size_t i = 0; i < dxfs.size(); ++i) {
    if (dxfs[i] == style) return static_cast<std::uint32_t>(i);
  }
  dxfs.push_back(style);
  return static_cast<std::uint32_t>(dxfs.size() - 1);
}

// Ids are handed out while the cell formats, named styles and differential formats are built as
// separate strings, and the part is assembled afterwards. This order is needed because numFmts,
// fonts, fills and borders stand first in the part but are complete only once each style has been
// seen.
StylesOutput write_styles(const model::Workbook& workbook, const std::vector<Style>& dxfs,
                          const std::vector<std::string>& pivot_number_formats) {
  // A table without entries is written as one holding the default style, so that cell format 0,
  // which every cell without a style refers to, exists.
  model::RunList<Style> fallback;
  const model::RunList<Style>* styles = &workbook.styles->styles;
  if (styles->empty()) {
    fallback.push_back(model::default_style());
    styles = &fallback;
  }

  InternList<Font, hash_font> fonts;
  InternList<Fill, hash_fill> fills;
  InternList<Borders, hash_borders> borders;
  // Spreadsheet programs reserve fills 0 and 1 for none and gray125, whatever the file says.
  // Interning both before any style keeps them there, so the first solid fill gets id 2.
  fills.intern(Fill{});
  fills.intern(Fill{PatternType::Gray125, Color::automatic(), Color::automatic()});
  // Makes border 0 the empty one, which the test `border != 0` below relies on.
  borders.intern(Borders{});
  NumberFormatRegistry formats;

  // Font 0 is the font of the first style, and the base format behind "Normal" refers to it by
  // that id.
  fonts.intern(styles->front().font);

  std::string cell_xfs;
  for (const Style& style : *styles) {
    const std::uint32_t font = fonts.intern(style.font);
    const std::uint32_t fill = fills.intern(style.fill);
    const std::uint32_t border = borders.intern(style.borders);
    const bool checkbox = style.num_fmt_code() == CHECKBOX_CODE;
    // The marker is kept out of the registry, so a checkbox style alone adds no custom format.
    const std::uint32_t num_fmt = checkbox ? 0 : formats.id_of(style.num_fmt_code());
    std::string inner;
    write_alignment(inner, style.align);
    const bool has_alignment = !inner.empty();
    // Both writers append to the same string, so comparing its length before and after tells which
    // of them wrote something.
    const std::size_t before = inner.size();
    write_protection(inner, style.protection);
    const bool has_protection = inner.size() != before;

    append_ids(cell_xfs, num_fmt, font, fill, border);
    cell_xfs += " xfId=\"0\"";
    // Id 0 stands for the default in all four lists, so an apply flag is set only for something
    // that differs from the base format.
    if (num_fmt != 0) cell_xfs += " applyNumberFormat=\"1\"";
    if (font != 0) cell_xfs += " applyFont=\"1\"";
    if (fill != 0) cell_xfs += " applyFill=\"1\"";
    if (border != 0) cell_xfs += " applyBorder=\"1\"";
    if (has_alignment) cell_xfs += " applyAlignment=\"1\"";
    if (has_protection) cell_xfs += " applyProtection=\"1\"";
    // The short form is possible only without child elements. A checkbox needs the long form even
    // with default alignment and protection, because its extension is a child.
    if (!has_alignment && !has_protection && !checkbox) {
      cell_xfs += "/>";
      continue;
    }
    cell_xfs.push_back('>');
    // The schema fixes the order of the children: alignment, protection, then extLst.
    cell_xfs += inner;
    if (checkbox) {
      cell_xfs += "<extLst><ext uri=\"";
      cell_xfs += WRITE_CHECKBOX_EXT_URI;
      cell_xfs += "\" xmlns:xfpb=\"";
      cell_xfs += ns::XFPBNS;
      cell_xfs += "\"><xfpb:xfComplement i=\"0\"/></ext></extLst>";
    }
    cell_xfs += "</xf>";
  }

  std::string style_xfs;
  std::string cell_styles;
  std::uint32_t named = 0;
  for (const auto& [name, style] : workbook.cell_styles) {
    // "Normal" is written by hand below as entry 0, so a second one here would repeat it. Skipped
    // styles do not advance `named`, which keeps the numbering free of gaps.
    if (name.empty() || name == "Normal") continue;
    const std::uint32_t font = fonts.intern(style.font);
    const std::uint32_t fill = fills.intern(style.fill);
    const std::uint32_t border = borders.intern(style.borders);
    const std::uint32_t num_fmt = formats.id_of(style.num_fmt_code());
    std::string inner;
    write_alignment(inner, style.align);
    write_protection(inner, style.protection);
    append_ids(style_xfs, num_fmt, font, fill, border);
    if (inner.empty()) {
      style_xfs += "/>";
    } else {
      style_xfs.push_back('>');
      style_xfs += inner;
      style_xfs += "</xf>";
    }
    // Counted up before use, because position 0 of cellStyleXfs belongs to "Normal": the first
    // named style gets xfId 1, matching its place in style_xfs.
    ++named;
    cell_styles += "<cellStyle name=\"";
    append_escaped_xml_attr(cell_styles, name);
    cell_styles += "\" xfId=\"";
    append_u64(cell_styles, named);
    cell_styles += "\" customBuiltin=\"1\"/>";
  }

  std::string dxf_text;
  for (const Style& style : dxfs) {
    dxf_text += "<dxf>";
    // The children follow the schema's order for a dxf: font, numFmt, fill, alignment, border.
    if (dxf_font_differs(style.font)) write_dxf_font(dxf_text, style.font);
    if (style.num_fmt_code() != "General") {
      // A dxf carries the code along with the id, even for a built-in one: "0.00" is written with
      // id 2 and its code. A custom code is also registered, so it shares its id with cell formats
      // that use it.
      const std::uint32_t id = formats.id_of(style.num_fmt_code());
      dxf_text += "<numFmt numFmtId=\"";
      append_u64(dxf_text, id);
      dxf_text += "\" formatCode=\"";
      append_escaped_xml_attr(dxf_text, style.num_fmt_code());
      dxf_text += "\"/>";
    }
    if (!is_default_fill(style.fill)) write_fill(dxf_text, style.fill, true);
    write_alignment(dxf_text, style.align);
    if (!is_default_borders(style.borders)) write_border(dxf_text, style.borders);
    dxf_text += "</dxf>";
  }

  // Called only to register the codes, so that they appear in numFmts and in the returned map. It
  // has to stay ahead of the assembly below.
  for (const std::string& code : pivot_number_formats) formats.id_of(code);

  StylesOutput result;
  std::string& out = result.text;
  out.reserve(1024 + cell_xfs.size() + dxf_text.size());
  out += XML_DECLARATION;
  out += "<styleSheet xmlns=\"";
  out += ns::MAIN;
  out += "\">";
  // The element is left out when empty, since the schema asks for at least one numFmt inside it.
  if (!formats.custom.empty()) {
    out += "<numFmts count=\"";
    append_u64(out, formats.custom.size());
    out += "\">";
    for (const auto& [id, code] : formats.custom) {
      out += "<numFmt numFmtId=\"";
      append_u64(out, id);
      out += "\" formatCode=\"";
      append_escaped_xml_attr(out, code);
      out += "\"/>";
    }
    out += "</numFmts>";
  }
  out += "<fonts count=\"";
  append_u64(out, fonts.items().size());
  out += "\">";
  for (std::size_t i = 0; i < fonts.items().size(); ++i) {
    const Font& font = fonts.items()[i];
    // Only font 0 may follow the theme, and only if it has the name of the theme's minor font;
    // otherwise a theme change would replace a font chosen by name.
    write_cell_font(out, font, i == 0 && font.name == workbook.theme->minor_font);
  }
  out += "</fonts><fills count=\"";
  append_u64(out, fills.items().size());
  out += "\">";
  for (const Fill& fill : fills.items()) write_fill(out, fill, false);
  out += "</fills><borders count=\"";
  append_u64(out, borders.items().size());
  out += "\">";
  for (const Borders& b : borders.items()) write_border(out, b);
  out += "</borders><cellStyleXfs count=\"";
  // The extra one is the "Normal" entry written next; the cellStyles count below adds it for the
  // same reason.
  append_u64(out, std::uint64_t(named) + 1);
  out += "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
  out += style_xfs;
  out += "</cellStyleXfs><cellXfs count=\"";
  // One xf is written for each style, equal ones included, so a style's position in the list is
  // its cell format index.
  append_u64(out, styles->size());
  out += "\">";
  out += cell_xfs;
  out += "</cellXfs><cellStyles count=\"";
  append_u64(out, std::uint64_t(named) + 1);
  out += "\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>";
  out += cell_styles;
  out += "</cellStyles><dxfs count=\"";
  append_u64(out, dxfs.size());
  out += "\">";
  out += dxf_text;
  out += "</dxfs><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";

  // The map holds only codes that received an id of their own. For a code missing from it, such as
  // "0.00", the built-in id applies.
  for (const auto& [id, code] : formats.custom) result.custom_number_formats.emplace(code, id);
  return result;
}

}  // namespace quorvel::xlsx
