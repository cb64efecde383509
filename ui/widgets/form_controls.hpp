#pragma once
// The small controls of forms and dialogs: labels, push buttons, check boxes, radio buttons,
// selectable labels, an integer slider, a separator and a scrolled list of rows. Each takes its
// place from an `Area`, draws in the theme's colours and reports; the caller keeps the value.
//
// Keyboard: every control can take the focus (Tab walks them in the order they are drawn). A push
// button is pressed by Enter or Space while focused; a check box, radio button or selectable label
// by Space only, so that Enter stays the dialog's OK. The slider moves by one with Left and Right.
// Texts are drawn as given: translating is the caller's.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

inline constexpr float CONTROL_HEIGHT = 24, LABEL_PX = 13;

// A line of text at the area's cursor, as wide as it is; `strong` draws it bold.
Rect form_label(Area& area, std::string_view text, bool strong = false, float px = LABEL_PX);
// A text wrapped to the area's width (or `width`), in the muted colour when `muted`.
Rect wrapped_label(Area& area, std::string_view text, float px = LABEL_PX, bool muted = false, float width = 0,
                   bool strong = false);

enum class ButtonLook : std::uint8_t {
  Plain,   // outlined, window background
  Accent,  // white text on the theme's accent colour (OK)
  Disabled,  // dimmed; takes no press and no focus
};
// A button as wide as its caption plus 12 on each side (at least `min_width`), 24 high.
Response push_button(Area& area, Id id, std::string_view caption, ButtonLook look = ButtonLook::Plain, float min_width = 0);

// The closed face of a drop-down list, `width` wide: the text, cut before the arrow at its right,
// outlined in the accent while focused. The list is the caller's (begin_menu below the face).
// Without `enabled` it is dimmed and takes no press.
Response drop_down_face(Area& area, Id id, std::string_view face, float width, bool enabled = true, float px = LABEL_PX);

// A 14-point box with a tick, then the label; true when the value changed in this frame.
bool check_box(Area& area, Id id, std::string_view label, bool& value);
// A round button, filled when `selected`, then the label; true when it was chosen in this frame.
bool radio_button(Area& area, Id id, std::string_view label, bool selected);
// One radio button per label, wrapping onto further rows at the area's width; the index chosen in
// this frame, or none. `selected` may be past the end (nothing shown chosen).
std::optional<std::size_t> radio_choices(Area& area, Id id, std::span<const std::string_view> labels, std::size_t selected);
// The arrows in a group of controls drawn as `group`.with(0..count-1) (radio buttons, the rows of
// a list): while one of them has the keyboard, Down or Right gives it to the next and Up or Left to
// the one before (no wrapping); the index reached, or none. The arrow is taken.
std::optional<std::size_t> arrow_step(Context& ctx, Id group, std::size_t count);
// One plain button per caption, wrapping onto further rows at the area's width; the index clicked
// in this frame, or none.
std::optional<std::size_t> button_choices(Area& area, Id id, std::span<const std::string_view> captions);
// A label that highlights when selected or hovered, at least `min_size`, with `tooltip` (when given)
// shown while the pointer rests on it; true when clicked.
bool selectable(Area& area, Id id, std::string_view text, bool selected, Vec2 min_size = {}, std::string_view tooltip = {});
// The same label, giving its response (a double click shows in it); `clicked` is set by Space too.
Response selectable_response(Area& area, Id id, std::string_view text, bool selected, Vec2 min_size = {},
                             std::string_view tooltip = {});
// A horizontal slider over lo..hi showing the value and `text` at its right; the pointer sets it by
// its position, Left and Right move it by one. True when the value changed in this frame.
bool int_slider(Area& area, Id id, std::string_view text, int& value, int lo, int hi, float width = 220);
// A horizontal line across the area.
void separator(Area& area);

// A list of `count` rows of `row_height`, in a box `width` wide and at most `max_height` high that
// the wheel scrolls while hovered; only the rows in view are drawn, each by `row(area, index, rect)`.
// With `keep_in_view` the list scrolls so that row stays visible.
struct ScrollView {
  Rect box;
  float offset = 0;
  std::size_t first = 0;
};
// The list's box and scroll offset for this frame (nothing to draw when `count` is 0).
std::optional<ScrollView> begin_scroll_rows(Area& area, Id id, float width, float max_height, std::size_t count,
                                            float row_height, std::size_t keep_in_view);
// The scroll thumb of a list taller than its box.
void end_scroll_rows(Area& list, const ScrollView& view, std::size_t count, float row_height);
template <typename Row>
void scroll_rows(Area& area, Id id, float width, float max_height, std::size_t count, float row_height, Row&& row,
                 std::size_t keep_in_view = SIZE_MAX) {
  const std::optional<ScrollView> view = begin_scroll_rows(area, id, width, max_height, count, row_height, keep_in_view);
  if (!view) return;
  Area list = area.child(view->box, Flow::TopDown);
  for (std::size_t i = view->first; i < count; ++i) {
    const float y = view->box.min.y + float(i) * row_height - view->offset;
    if (y >= view->box.max.y) break;
    row(list, i, Rect{{view->box.min.x, y}, {view->box.max.x, y + row_height}});
  }
  end_scroll_rows(list, *view, count, row_height);
}

// Lays out controls left to right in a row `height` high that starts at the area's cursor and runs
// to its right edge, and advances the area past it.
template <typename Contents>
void control_row(Area& area, float height, Contents&& contents, float spacing = 8) {
  const Rect row = area.allocate({area.available_width(), height});
  Area inner = area.child(row, Flow::LeftToRight, spacing);
  inner.centre_cross = true;
  contents(inner);
}

}  // namespace quorvel::ui::widgets
