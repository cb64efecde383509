#pragma once
// The contents of the grid's small pop-ups; the grid frame decides when they show, where and under
// which ids: the input message of a validated cell ("dv_input"), the card of a note or comment
// ("note") and the drop-down list of a list validation ("dv_list").

#include <cstdint>
#include <string>
#include <vector>

#include "ui/widgets/area.hpp"

namespace quorvel::model {
struct Validation;
struct Comment;
}  // namespace quorvel::model
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

inline constexpr float VALIDATION_INPUT_WIDTH = 220;
inline constexpr float NOTE_CARD_WIDTH = 240;
inline constexpr float VALIDATION_LIST_MIN_WIDTH = 100;
inline constexpr float VALIDATION_LIST_MAX_HEIGHT = 200;
inline constexpr float VALIDATION_ITEM_HEIGHT = 18;

// The input title in the strong style (when it is not empty), then the message (an empty message
// is an empty line), 220 wide.
void validation_input_body(widgets::Area& contents, const model::Validation& rule);

// "author:" in the strong style, the text, then each reply after a separator as "author: text";
// 240 wide.
void note_card_body(widgets::Area& contents, const model::Comment& comment);

// One button per item, at least max(cell width, 100) wide and 18 high, in a list at most 200 high
// that scrolls with the wheel. A chosen item is entered into the cell (row, column) with `cell.set`
// and sets `done`.
void validation_list_body(widgets::Area& contents, const std::vector<std::string>& items, platform::Rect cell,
                          std::uint32_t row, std::uint32_t column, UiApp& app, bool& done);

}  // namespace quorvel::ui::grid
