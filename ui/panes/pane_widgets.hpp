#pragma once
// The small pieces the panes share: a docked side panel with a draggable inner edge, a vertical
// scroll area, labels in a colour of their own, a full-width button and a section header.

#include <string_view>

#include "ui/platform/toolkit.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::panes {

using platform::Color;
using platform::Context;
using platform::Id;
using platform::Rect;
using platform::Response;
using platform::Vec2;
using widgets::Area;

// The panel's rectangle at the right edge of `rest`: its width is kept under `id` (starting at
// `initial`), dragged by the inner edge within lo..hi; the panel is filled with the pane background,
// unless that is `cleared`, the colour the frame's clear paints every pixel in already.
Rect side_panel(Context& ctx, Id id, Rect rest, float initial, float lo, float hi, platform::Color cleared);

// A scroll area over `box`: the body draws into the area it is given (clipped to `box`); the wheel
// scrolls it while hovered, and the offset is kept under `id`.
template <typename Body>
void scroll_area(Context& ctx, Id id, Rect box, Body&& body);
float& scroll_offset(Context& ctx, Id id);
void clamp_scroll(Context& ctx, Id id, Rect box, const Area& inner);

// Whether a row lies wholly above or below the scrolled view: it then takes its room only.
inline bool outside_view(Rect r, Rect view) { return r.max.y < view.min.y || r.min.y > view.max.y; }

// A text in `colour` at the area's cursor, wrapped to the area's width; `family` 0: the UI font.
Rect pane_label(Area& area, std::string_view text, Color colour, float px = 13, platform::FamilyId family = 0);
// The italic message of an empty pane.
Rect pane_message(Area& area, std::string_view text);
// A button `width` wide (0: its caption's), drawn selected when `selected`; Enter or Space while
// focused runs it. Without `enabled` it is dimmed and takes nothing.
Response pane_button(Area& area, Id id, std::string_view caption, float width = 0, bool selected = false,
                     bool enabled = true, float px = 13, float height = 24);
// The form's check box, which Enter toggles too while it has the focus (a pane has no OK to keep
// Enter for); true when the value changed in this frame.
bool pane_check_box(Area& area, Id id, std::string_view label, bool& value);
// A section header that expands and collapses its section; its state is kept under `id`.
bool pane_section(Area& area, Id id, std::string_view title);

template <typename Body>
void scroll_area(Context& ctx, Id id, Rect box, Body&& body) {
  float& offset = scroll_offset(ctx, id);
  if (ctx.is_pointer_over(box)) offset -= ctx.input().scroll_delta().y;
  Area inner(ctx, id.with("inner"), Rect{{box.min.x, box.min.y - offset}, {box.max.x - 8, box.min.y - offset + 1e6f}},
             widgets::Flow::TopDown, 4);
  inner.set_clip(box);
  body(inner);
  clamp_scroll(ctx, id, box, inner);
}

}  // namespace quorvel::ui::panes
