#pragma once
// The message box, the toast and the notice bar: the records the UI object holds for them and the
// widgets that show them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ui/widgets/area.hpp"

namespace quorvel::ui {

// The pending message box (title and body); for a failed command the title is "Ombrisk".
struct MessageBox {
  std::string title;
  std::string text;
};

// A short-lived status message and when it was set (milliseconds since 1970).
struct Toast {
  std::string text;
  double set_ms = 0;
};
inline constexpr double TOAST_MS = 2500;

struct Notice {
  enum class Kind : std::uint8_t { Info, Warning };
  std::string text;
  Kind kind = Kind::Info;
  std::optional<std::pair<std::string, std::string>> action;  // label, dialog name
};

}  // namespace quorvel::ui

namespace quorvel::ui::widgets {

// The modal message box "message_box": a 380-wide body with the amber badge, the title, the wrapping
// text and "  OK  " at the right. OK, Enter or Escape clears the slot; a click on the dim does not.
void show_message_box(Context& ctx, std::optional<MessageBox>& slot);
// The body of the box inside its frame: badge row, 8 points, the OK row. Returns the height used.
float message_box_body(Area& area, std::string_view title, std::string_view message, bool& close);

// The question form of the message box: the same box with a row of buttons, left to right as given,
// at the right of its last row. A click, or Enter or Space on the focused button, presses one; Enter
// with no button of the box focused presses `default_button`; Escape presses `cancel_button`; Left
// and Right, Tab and Shift+Tab move the focus along the row. The default button takes the keyboard
// focus when the box appears. With `blocked` (a box shown above it) it is drawn but takes no input.
// The index of the button pressed in this frame, or none.
std::optional<std::size_t> show_question_box(Context& ctx, Id id, std::string_view title, std::string_view text,
                                             std::span<const std::string_view> buttons, std::size_t default_button,
                                             std::size_t cancel_button, bool blocked);

// Shows the toast 320 wide at (mid - 160, bottom - 48) of the cells rectangle until 2,500 ms after it
// was set, then clears it; repaints after 200 ms while it shows.
void show_toast(Context& ctx, std::optional<Toast>& slot, std::optional<Rect> cells_rect, double now_ms);

// What the notice bar's buttons asked for in this frame.
enum class NoticeClick : std::uint8_t { None, Action, Dismiss };
// The notice bar under the ribbon across `row` (its top-left and width; the bar's height is taken
// from the top). Returns the bar's height (0 without a notice) and the click.
std::pair<float, NoticeClick> show_notice_bar(Context& ctx, Rect row, const std::optional<Notice>& notice);
inline constexpr float NOTICE_BAR_HEIGHT = 32;
// Strokes the border just inside the bar's rectangle and gives the content row.
Area notice_bar_frame(Context& ctx, Id id, Rect rect, Color border);

}  // namespace quorvel::ui::widgets
