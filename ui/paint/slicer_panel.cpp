/*
 * Turns a slicer into button rectangles, selection flags and paint calls. slicer_layout places a
 * button for every item, whatever the panel's height, and slicer_button_shown then decides which
 * of them count. slicer_items builds the flags in the order of the values, and paint_slicer pairs
 * them with the rectangles by index, so both lists must keep that order. No state is kept between
 * calls.
 */
#include "ui/paint/slicer_panel.hpp"

#include <algorithm>
#include <cmath>

#include "core/text.hpp"
#include "ui/icons/icons.hpp"
#include "ui/theme/theme.hpp"

namespace quorvel::ui::paint {

using platform::Color;
using platform::Rect;
using platform::Vec2;

namespace {

// Rounds to whole pixels, so 4 at zoom 1.26 (5.04) gives 5. The finite test has to come before the
// clamp, since std::clamp would pass a NaN through.
float slicer_radius(float v) {
  const float r = std::round(v);
  return std::isfinite(r) ? std::clamp(r, 0.0f, 255.0f) : 0.0f;
}

bool slicer_inside(const Rect& r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

}  // namespace

void slicer_layout(Rect rect, float z, std::size_t n, std::uint32_t columns, SlicerLayout& out) {
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x;
  // Keeps the modulo and division below from dividing by zero.
  const std::uint32_t c = std::max<std::uint32_t>(columns, 1);
  out.header = Rect{{x0, y0}, {x1, y0 + 26 * z}};
  const float p = 6 * z, g = 3 * z, bh = 22 * z;
  // For a panel 300 wide with three columns at zoom 1: 300 - 12 leaves 288, less two gaps of 3 is
  // 282, so each button is 94 wide. The outer max covers gaps that use up all the room; buttons
  // then stay 1 wide and may run past the panel's edge.
  const float w = std::max((std::max(x1 - x0 - 2 * p, 1.0f) - g * float(c - 1)) / float(c), 1.0f);
  out.items.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const float col = float(i % c), row = float(i / c);
    const Vec2 tl{x0 + p + col * (w + g), y0 + 26 * z + p + row * (bh + g)};
    out.items.push_back(Rect{tl, {tl.x + w, tl.y + bh}});
  }
  // The top offset centres the square in the header: (26 - 16) / 2 = 5 at zoom 1.
  const float side = 16 * z;
  const float left = x1 - 6 * z - side, top = y0 + (26 * z - side) / 2;
  out.clear = Rect{{left, top}, {left + side, top + side}};
}

SlicerLayout slicer_layout(Rect rect, float zoom, std::size_t item_count, std::uint32_t columns) {
  SlicerLayout out;
  slicer_layout(rect, zoom, item_count, columns, out);
  return out;
}

bool slicer_button_shown(const Rect& slicer, const Rect& button) { return slicer_inside(slicer, button.min); }

void slicer_items(const model::Slicer& slicer, const std::vector<std::string>& values, std::vector<SlicerItem>& out) {
  // Resizing rather than clearing lets strings already in the list reuse their buffers; both
  // fields of every entry are overwritten below.
  out.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    out[i].text = values[i];
    bool on = true;
    // A missing list means no filter, while a list that is present but empty leaves every item
    // unselected.
    if (slicer.selected) {
      on = false;
      for (const std::string& s : *slicer.selected)
        if (core::equals_ascii_nocase(s, values[i])) {
          on = true;
          break;
        }
    }
    out[i].selected = on;
  }
}

SlicerColors slicer_colors(bool dark) {
  // The caption is in the theme's text colour: a green one is hard to read on the dark header.
  if (dark)
    return {Color::rgb(0x29, 0x29, 0x29), Color::rgb(0x48, 0x48, 0x48), Color::rgb(0x23, 0x45, 0x31),
            theme::colors_for(true).text, Color::rgb(0x5C, 0xC5, 0x87), Color::rgb(0x42, 0x42, 0x42),
            Color::rgb(0xB0, 0xB0, 0xB0)};
  return {Color::rgb(0xF3, 0xF3, 0xF3), Color::rgb(0xE0, 0xE0, 0xE0), Color::rgb(0xDF, 0xF1, 0xE6),
          Color::rgb(0x0B, 0x5E, 0x31), Color::rgb(0x10, 0x7C, 0x41), Color::rgb(0xEB, 0xEB, 0xEB),
          Color::rgb(0x61, 0x61, 0x61)};
}

void paint_slicer(platform::Painter& painter, const model::Slicer& slicer, Rect rect, float z,
                  const std::vector<SlicerItem>& items, const SlicerLayout& layout, bool dark) {
  const SlicerColors c = slicer_colors(dark);
  const float r4 = slicer_radius(4 * z), r3 = slicer_radius(3 * z);
  const Rect shadow{{rect.min.x, rect.min.y + 1.5f}, {rect.max.x, rect.max.y + 1.5f}};
  painter.rect_filled(shadow, Color::rgba(0, 0, 0, 18), platform::CornerRadii::same(r4));
  painter.rect(rect, platform::CornerRadii::same(r4), c.body, platform::Stroke{1, c.outline, platform::StrokeAlign::Inside});
  const Rect& h = layout.header;
  painter.rect_filled(h, c.header, platform::CornerRadii::same(r4));
  // The fill above rounds all four corners; this strip squares off the lower two, where the header
  // meets the body.
  painter.rect_filled(Rect{{h.min.x, h.max.y - 4 * z}, h.max}, c.header);
  if (platform::TextEngine* engine = painter.text_engine()) {
    const std::string& caption = slicer.caption.empty() ? slicer.column : slicer.caption;
    if (!caption.empty())
      painter.text({h.min.x + 8 * z, (h.min.y + h.max.y) / 2}, platform::Anchor::LeftCenter, caption,
                   engine->family("ui-bold").value_or(0), 12.5f * z, c.caption);
  }
  icons::paint_icon(painter, layout.clear, icons::IconKind::Filter, slicer.selected ? c.selected : c.unselected_text);
  // The shorter list sets the bound, so a layout made for another item count is never indexed past
  // its end.
  const std::size_t n = std::min(items.size(), layout.items.size());
  const platform::FamilyId ui = painter.text_engine() ? painter.text_engine()->family("ui").value_or(0) : 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Rect& b = layout.items[k];
    if (!slicer_button_shown(rect, b)) continue;
    const bool on = items[k].selected;
    painter.rect_filled(b, on ? c.selected : c.unselected, platform::CornerRadii::same(r3));
    // The clip cuts a value too long for its button at the button's edge.
    if (painter.text_engine() && !items[k].text.empty())
      painter.with_clip(b).text({b.min.x + 6 * z, (b.min.y + b.max.y) / 2}, platform::Anchor::LeftCenter, items[k].text,
                                ui, 12 * z, on ? Color::rgb(0xFF, 0xFF, 0xFF) : c.unselected_text);
  }
}

}  // namespace quorvel::ui::paint
