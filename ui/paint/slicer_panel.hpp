#pragma once
// The slicer panel: a header band with the caption and the clear-filter button, and a grid of item
// buttons, one per value of its table column; its layout serves both painting and hit testing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/slicer.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::paint {

struct SlicerLayout {
  std::vector<platform::Rect> items;  // one per item, row by row
  platform::Rect header;
  platform::Rect clear;
};

// The layout of a slicer in `rect` at zoom z: the header 26z high, items inset 6z with gaps of 3z,
// 22z high, in max(columns, 1) columns; the clear button a 16z square 6z in from the header's right.
SlicerLayout slicer_layout(platform::Rect rect, float zoom, std::size_t item_count, std::uint32_t columns);
// The same into `out`, whose memory is reused.
void slicer_layout(platform::Rect rect, float zoom, std::size_t item_count, std::uint32_t columns, SlicerLayout& out);

// Whether a laid-out button is shown (and hit): its top-left corner lies inside the slicer's
// rectangle, edges included.
bool slicer_button_shown(const platform::Rect& slicer, const platform::Rect& button);

struct SlicerItem {
  std::string text;
  bool selected = true;
};

// The slicer's items from its column's values into `out`: every item selected without a `selected`
// list, else the items equal to one of its texts ignoring ASCII letter case.
void slicer_items(const model::Slicer& slicer, const std::vector<std::string>& values, std::vector<SlicerItem>& out);

struct SlicerColors {
  platform::Color body, outline, header, caption, selected, unselected, unselected_text;
};
SlicerColors slicer_colors(bool dark);

// Paints the panel: shadow, body, header, caption, clear icon and the shown item buttons; `layout`
// is the panel's `slicer_layout` for `items`.
void paint_slicer(platform::Painter& painter, const model::Slicer& slicer, platform::Rect rect, float zoom,
                  const std::vector<SlicerItem>& items, const SlicerLayout& layout, bool dark);

}  // namespace quorvel::ui::paint
