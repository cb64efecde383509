/*
 * Turns a source style id plus one formatting change into the id of the resulting style. Each
 * restyle function passes a lambda to derive_style, or to derive_shared_style for hyperlinks,
 * which runs it once on a copy of the source style and interns the outcome. The source entry is
 * never written, so whatever else uses its id keeps its look. Range borders are worked out cell by
 * cell: the caller tells which edges of the range the cell lies on, and the preset decides which
 * lines that cell gets.
 */
#include "engine/restyle.hpp"

#include <algorithm>

#include "model/style_value.hpp"

namespace quorvel::engine {

std::uint32_t restyle_number_format(model::StyleTable& table, std::uint32_t source, std::string_view code) {
  return derive_style(table, source, [&](model::Style& s) { s.num_fmt = model::make_format_text(code); });
}

std::uint32_t restyle_number_format_string(model::StyleTable& table, std::uint32_t source, std::string code) {
  return derive_style(table, source, [&](model::Style& s) {
    // Moving out of the captured string is sound because derive_style runs the lambda only once.
    s.num_fmt = std::make_shared<const std::string>(std::move(code));
  });
}

std::uint32_t restyle_number_format_owned(model::StyleTable& table, std::uint32_t source, model::FormatText code) {
  return derive_style(table, source, [&](model::Style& s) {
    // A null text means no replacement: the source's format stays, and interning gets an unchanged
    // copy.
    if (code) s.num_fmt = std::move(code);
  });
}

std::uint32_t restyle_number_format_shared(model::StyleTable& table, std::uint32_t source,
                                           const model::FormatText& code) {
  return derive_style(table, source, [&](model::Style& s) {
    if (code) s.num_fmt = code;
  });
}

std::uint32_t restyle_general_format(model::StyleTable& table, std::uint32_t source) {
  return derive_style(table, source, [](model::Style& s) { s.num_fmt = model::general_format_text(); });
}

std::uint32_t restyle_wrap_text(model::StyleTable& table, std::uint32_t source) {
  return derive_style(table, source, [](model::Style& s) { s.align.wrap = true; });
}

std::uint32_t restyle_borders(model::StyleTable& table, std::uint32_t source, const model::Borders& borders) {
  // The whole set is assigned, so a line that is unset in the argument also clears the source's
  // line.
  return derive_style(table, source, [&](model::Style& s) { s.borders = borders; });
}

std::uint32_t restyle_with_setter(model::StyleTable& table, std::uint32_t source, StyleToggle toggle, bool on) {
  return derive_style(table, source, [&](model::Style& s) { toggle.set(s, on); });
}

std::uint32_t restyle_underline(model::StyleTable& table, std::uint32_t source, model::Underline kind) {
  return derive_style(table, source, [&](model::Style& s) { s.font.underline = kind; });
}

std::uint32_t restyle_font_name(model::StyleTable& table, std::uint32_t source, std::string_view name) {
  return derive_style(table, source, [&](model::Style& s) { s.font.name = std::string(name); });
}

std::uint32_t restyle_font_size(model::StyleTable& table, std::uint32_t source, float size) {
  return derive_style(table, source, [&](model::Style& s) { s.font.size = size; });
}

std::uint32_t restyle_font_color(model::StyleTable& table, std::uint32_t source, model::Color color) {
  return derive_style(table, source, [&](model::Style& s) { s.font.color = color; });
}

std::uint32_t restyle_fill_color(model::StyleTable& table, std::uint32_t source, model::Color color) {
  return derive_style(table, source, [&](model::Style& s) {
    // An automatic colour stands for no fill, so the pattern has to follow the colour; setting the
    // colour alone would leave an earlier pattern in place.
    s.fill.pattern = color.is_auto() ? model::PatternType::None : model::PatternType::Solid;
    s.fill.fg = color;
    // The second pattern colour is reset too, so that nothing of an earlier patterned fill remains
    // and equal-looking fills intern as equal styles.
    s.fill.bg = model::Color::automatic();
  });
}

std::uint32_t restyle_horizontal_alignment(model::StyleTable& table, std::uint32_t source, model::HAlign h) {
  return derive_style(table, source, [&](model::Style& s) { s.align.h = h; });
}

std::uint32_t restyle_vertical_alignment(model::StyleTable& table, std::uint32_t source, model::VAlign v) {
  return derive_style(table, source, [&](model::Style& s) { s.align.v = v; });
}

std::uint32_t restyle_indent_step(model::StyleTable& table, std::uint32_t source, int step) {
  return derive_style(table, source, [&](model::Style& s) {
    // The sum is clamped as an int before it is narrowed, so it cannot wrap: 2 with step -5 gives
    // 0, and 248 with step 5 gives 250, which still fits the 8-bit field.
    const int next = std::clamp(static_cast<int>(s.align.indent) + step, 0, 250);
    s.align.indent = static_cast<std::uint8_t>(next);
    // Back at zero the alignment stays as it is; a cell that an earlier indent turned to Left does
    // not return to General or Center.
    if (next == 0) return;
    switch (s.align.h) {
      case model::HAlign::General:
      case model::HAlign::Center:
      case model::HAlign::Fill:
      case model::HAlign::Justify:
      case model::HAlign::CenterAcross: s.align.h = model::HAlign::Left; break;
      // Any other alignment is kept and takes the indent as it is.
      default: break;
    }
  });
}

std::uint32_t restyle_rotation(model::StyleTable& table, std::uint32_t source, std::int16_t rotation) {
  return derive_style(table, source, [&](model::Style& s) { s.align.rotation = rotation; });
}

std::uint32_t restyle_center_horizontally(model::StyleTable& table, std::uint32_t source) {
  return derive_style(table, source, [](model::Style& s) { s.align.h = model::HAlign::Center; });
}

namespace {

// Edits the borders of one cell of the range. A line the preset does not mention keeps its source
// value, so presets can be applied on top of each other. In a range of two by two cells the top
// left one has place 1 + 4 = 5: "outside" sets its top and left, "inside" its bottom and right. A
// range of a single cell has all four bits, 15, and "inside" then changes nothing.
void apply_border_preset(model::Borders& b, std::string_view preset, model::Color color, model::BorderStyle style,
                         unsigned place) {
  const bool first_row = (place & static_cast<unsigned>(BorderPlace::FirstRow)) != 0;
  const bool last_row = (place & static_cast<unsigned>(BorderPlace::LastRow)) != 0;
  const bool first_col = (place & static_cast<unsigned>(BorderPlace::FirstCol)) != 0;
  const bool last_col = (place & static_cast<unsigned>(BorderPlace::LastCol)) != 0;
  const model::BorderLine line{style, color};
  // The thick and double lines take only the colour from the caller; the style argument does not
  // affect them.
  const model::BorderLine thick{model::BorderStyle::Thick, color};
  const model::BorderLine dbl{model::BorderStyle::Double, color};
  auto outside = [&](const model::BorderLine& l) {
    if (first_row) b.top = l;
    if (last_row) b.bottom = l;
    if (first_col) b.left = l;
    if (last_col) b.right = l;
  };
  // An inner edge is written from both sides, as the bottom of the upper cell and the top of the
  // lower one, so the two neighbours agree on the line between them.
  auto inside_h = [&] {
    if (!first_row) b.top = line;
    if (!last_row) b.bottom = line;
  };
  auto inside_v = [&] {
    if (!first_col) b.left = line;
    if (!last_col) b.right = line;
  };
  if (preset == "all") {
    // Place plays no part here, since every cell gets its four sides; the diagonals are left
    // alone.
    b.left = b.right = b.top = b.bottom = line;
  } else if (preset == "none") {
    // Unlike "all", this also removes the diagonals.
    b = model::Borders{};
  } else if (preset == "top") {
    if (first_row) b.top = line;
  } else if (preset == "bottom") {
    if (last_row) b.bottom = line;
  } else if (preset == "left") {
    if (first_col) b.left = line;
  } else if (preset == "right") {
    if (last_col) b.right = line;
  } else if (preset == "outside") {
    outside(line);
  } else if (preset == "thickOutside") {
    outside(thick);
  } else if (preset == "thickBottom") {
    if (last_row) b.bottom = thick;
  } else if (preset == "doubleBottom") {
    if (last_row) b.bottom = dbl;
  } else if (preset == "topBottom") {
    if (first_row) b.top = line;
    if (last_row) b.bottom = line;
  } else if (preset == "topThickBottom") {
    if (first_row) b.top = line;
    if (last_row) b.bottom = thick;
  } else if (preset == "topDoubleBottom") {
    if (first_row) b.top = line;
    if (last_row) b.bottom = dbl;
  } else if (preset == "insideHorizontal") {
    inside_h();
  } else if (preset == "insideVertical") {
    inside_v();
  } else if (preset == "inside") {
    inside_h();
    inside_v();
  } else if (preset == "diagonalDown") {
    // Diagonals lie within a cell, so each cell of the range gets one wherever it stands.
    b.diag_down = line;
  } else if (preset == "diagonalUp") {
    b.diag_up = line;
  }
}

}  // namespace

// The names must stay in step with the chain in apply_border_preset: a name found only here would
// be accepted yet change nothing, and one found only there would be reported as unknown.
bool is_border_preset(std::string_view preset) {
  static constexpr std::string_view PRESETS[] = {
      "all", "none", "top", "bottom", "left", "right", "outside", "thickOutside", "thickBottom", "doubleBottom",
      "topBottom", "topThickBottom", "topDoubleBottom", "insideHorizontal", "insideVertical", "inside",
      "diagonalDown", "diagonalUp"};
  return std::find(std::begin(PRESETS), std::end(PRESETS), preset) != std::end(PRESETS);
}

std::uint32_t restyle_border_preset(model::StyleTable& table, std::uint32_t source, std::string_view preset,
                                    model::Color color, model::BorderStyle style, unsigned place) {
  return derive_style(table, source,
                      [&](model::Style& s) { apply_border_preset(s.borders, preset, color, style, place); });
}

// The side to clear is opposite to the step. With row_step -1 the neighbour lies above the range,
// so its bottom line touches the range; with col_step 1 it lies to the right, so its left line
// does. The row step is tested first, so a diagonal step clears only a horizontal line, and any
// column step other than -1 ends in the last branch.
std::uint32_t restyle_clear_facing_border(model::StyleTable& table, std::uint32_t source, int row_step,
                                          int col_step) {
  return derive_style(table, source, [&](model::Style& s) {
    if (row_step == -1) {
      s.borders.bottom = {};
    } else if (row_step == 1) {
      s.borders.top = {};
    } else if (col_step == -1) {
      s.borders.right = {};
    } else {
      s.borders.left = {};
    }
  });
}

std::uint32_t restyle_number_format_code(model::StyleTable& table, std::uint32_t source,
                                         const model::FormatText& code) {
  return derive_style(table, source, [&](model::Style& s) {
    // As in restyle_number_format_shared, a null text leaves the format alone; otherwise the style
    // shares the caller's text without copying its characters.
    if (code) s.num_fmt = code;
  });
}

std::uint32_t restyle_style_patch(model::StyleTable& table, std::uint32_t source, const Json& patch) {
  return derive_style(table, source, [&](model::Style& s) { model::patch_style_json(s, patch); });
}

std::uint32_t restyle_bold(model::StyleTable& table, std::uint32_t source) {
  return derive_style(table, source, [](model::Style& s) { s.font.bold = true; });
}

std::uint32_t restyle_checkbox(model::StyleTable& table, std::uint32_t source) {
  return derive_style(table, source, [](model::Style& s) {
    // The format text itself marks the style as a checkbox, so setting another number format later
    // removes the mark but keeps the centring.
    s.num_fmt = model::make_format_text("checkbox");
    s.align.h = model::HAlign::Center;
  });
}

std::uint32_t restyle_hyperlink(model::SharedValue<model::StyleTable>& table, std::uint32_t source) {
  // The shared variant looks the style up before asking for a writable table, so a repeated
  // hyperlink style finds its id without copying the table.
  return derive_shared_style(table, source, [](model::Style& s) {
    s.font.color = model::Color::from_theme(10, 0);
    s.font.underline = model::Underline::Single;
  });
}

}  // namespace quorvel::engine
