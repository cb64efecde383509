#pragma once
// The combo boxes with long lists (font name, font size, number format, the sheet navigator's list
// of sheets): a pop-up below the combo's button with a filter field over the list of choices.
// Typing narrows the list, Up and Down move the highlight (wrapping), Enter or a click chooses.
//
//   const Response b = icon_button(row, IconKind::List, c.text_muted, "All sheets", 24, 24);
//   const ComboPick pick = ribbon_combo_state(ctx, b, "sheet_navigator", current, items, false);
//   if (pick.kind == ComboPick::Kind::Picked) ...

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

// One choice: `value` is applied when chosen, `label` is shown and matched by the filter.
struct ComboItem {
  std::string value;
  std::string label;
};

// The combo's state between frames, kept under the button's id with the combo's name and
// "__combo_state". A missing entry reads as an empty filter, row 0, not open.
struct ComboState {
  std::string filter;
  std::int32_t highlighted = 0;  // position in the list of matches
  bool was_open = false;
};

// The outcome of one frame: nothing, a chosen item's value, or a typed text that matched no row
// (trimmed, never empty).
struct ComboPick {
  enum class Kind : std::uint8_t { None, Picked, Typed };
  Kind kind = Kind::None;
  std::string text;
  bool none() const { return kind == Kind::None; }
};

inline constexpr float COMBO_FILTER_WIDTH = 220, COMBO_ROW_HEIGHT = 20, COMBO_LIST_MAX_HEIGHT = 240;

// One frame of a combo: the caller has drawn the button and passes its response; `current` is the
// value the button shows; `open_now` opens the pop-up (a key tip asked for it). A click on the button
// opens or closes the pop-up; when it has just opened, the filter is emptied and the highlight put on
// the item whose value is `current` (row 0 when none is).
ComboPick ribbon_combo_state(Context& ctx, const Response& button, std::string_view name, std::string_view current,
                             std::span<const ComboItem> items, bool open_now);

// The pop-up's body for one frame: the filter field (focused from the frame after the opening on),
// the keys, the matches and their rows. `open` says whether the pop-up was open at the start of the
// frame. A choice asks the pop-up `popup` to close.
void filter_combo_popup(Area& content, Id popup, Id combo, std::string_view name, std::string& filter,
                        std::int32_t& highlight, bool open, std::span<const ComboItem> items, ComboPick& choice);

// The positions of the items whose lower-cased label contains the lower-cased filter, in order.
std::vector<std::size_t> filter_combo_matches(std::string_view filter, std::span<const ComboItem> items);

}  // namespace quorvel::ui::widgets
