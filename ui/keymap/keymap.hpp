#pragma once
// The grid's keyboard map. A key press meets three stages, the first that claims it ending its
// journey: the chords of this map matched on the key's position (`apply_keymap`), the grid's own
// navigation and editing keys (ui/grid/grid_keys), and with Ctrl held the grid shortcuts matched on
// the key's meaning (`grid_shortcut`). Repeats count as presses. Nothing here keeps state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/geometry.hpp"
#include "ui/platform/input.hpp"

namespace quorvel::model {
struct Sheet;
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::ui {
class UiApp;
}
namespace quorvel::ui::platform {
class Context;
}

namespace quorvel::ui::keymap {

using platform::Key;
using platform::Modifiers;
using platform::Rect;

enum class KeyActionKind : std::uint8_t {
  Command,                  // run `name` with `params`
  Dialog,                   // open the dialog `name` with `params`
  InsertTime,               // edit the active cell, starting with the current time
  FormulaFromAbove,         // edit the active cell, starting with what the formula bar shows above it
  ValueFromAbove,           // edit the active cell, starting with the value above it under "General"
  ExtendToSheetStart,       // extend the selection from its anchor to A1
  ExtendToUsedEnd,          // ... to the end of the used range
  ExtendToRowStart,         // ... to column A of the active row
  PageRight,                // one screen of columns sideways
  PageLeft,
  ContextMenuAtActiveCell,  // the cell context menu at the active cell
  OpenDropDown,             // the active cell's validation list or filter drop-down
  Zoom,                     // the sheet's zoom by `delta` points
};

struct KeyAction {
  KeyActionKind kind = KeyActionKind::Command;
  std::string_view name;         // command id or dialog name
  std::string_view params = "{}";  // JSON text of the parameters object
  std::int32_t delta = 0;
  friend bool operator==(const KeyAction&, const KeyAction&) = default;
};

// The key stage 1 matches: the logical key for the arrows, Insert, Delete, Home, End, Page Up and
// Page Down; for every other key its position when known, else the logical key.
Key effective_key(Key logical, std::optional<Key> physical);

// Stage 1's chord table: the exact modifier set must match (Ctrl and the command key count as one).
std::optional<KeyAction> shortcut_for_key(Key logical, std::optional<Key> physical, Modifiers mods);

// Where the grid is on screen this frame, as the sideways page and the pop-ups at the active cell
// need it: the grid area, the cells rectangle with its frozen width, the scale, and the active
// cell's rectangle (unmirrored).
struct KeyGeometry {
  Rect area;
  Rect cells;
  float frozen_width = 0;
  float scale = 1;
  Rect active_cell;
};

// Stage 1. True when the map claimed the key (also when its action then found nothing to do). With
// Ctrl and Alt held and a text event in the frame (AltGr typed a character) it claims nothing.
bool apply_keymap(UiApp& app, platform::Context& ctx, Key logical, std::optional<Key> physical, Modifiers mods,
                  const KeyGeometry& geometry, const model::Sheet& sheet);

// Stage 3: a key press with the command modifier that stages 1 and 2 left, by its logical key.
void grid_shortcut(UiApp& app, Key logical, Modifiers mods);

// What a chord of stages 1 and 3 would do, without doing it: the command it runs, the dialog it
// opens, or an action of the map's own (`Own`: an edit of the active cell, a selection change, the
// zoom, a drop-down). None when neither stage claims it. Stage 3 is asked only with Ctrl held and
// when stage 1 has no row for the chord, as the grid's key pass does.
struct ChordTarget {
  enum class Kind : std::uint8_t { Command, Dialog, Own };
  Kind kind = Kind::Own;
  std::string_view name;          // command id or dialog name
  std::string_view params = "{}";  // JSON text of the parameters object
  KeyActionKind own = KeyActionKind::Command;  // for Own from stage 1
};
std::optional<ChordTarget> chord_target(Key logical, std::optional<Key> physical, Modifiers mods);

// A chord of stages 1 and 3 that runs a command: the key (by position for stage 1, by meaning for
// stage 3) and the modifiers held (`ctrl` stands for the command key too).
struct CommandChord {
  std::string_view command;
  std::string_view params;  // JSON text
  Key key;
  bool ctrl = false, alt = false, shift = false;
  std::uint8_t stage = 1;  // 1 or 3
};
// Every such chord of the map's tables and of the commands' rows, stage 1 first.
std::vector<CommandChord> command_chords();

// A chord as a command's row writes it ("Ctrl+2", "Cmd+Shift+B", "Alt+Shift+ArrowRight"): "Cmd" is the
// command key matched by the key's meaning (stage 3); without it the key is matched by position.
struct RowKeyChord {
  Key key = Key::Unknown;
  bool ctrl = false, alt = false, shift = false, by_meaning = false;
};
std::optional<RowKeyChord> parse_row_chord(std::string_view text);

// Sends selection.set with the rectangle from the anchor to the corner and the active cell, keeps the
// anchor where it was and asks the next frame to reveal the selection's far corner.
void select_from_anchor(UiApp& app, std::uint32_t anchor_row, std::uint32_t anchor_col, std::uint32_t active_row,
                        std::uint32_t active_col, std::uint32_t corner_row, std::uint32_t corner_col);

// The value at the cell (stored, else spilled) under "General"; none when there is neither.
std::optional<std::string> value_text_above(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                            const model::Workbook& workbook);

// Now as a date serial from milliseconds since 1970 (46,302.5 for a clock that is not past 1970),
// 1,462 less in the 1904 date system.
double now_serial(double unix_ms, bool date1904);
// The serial's fraction as "h:mm AM/PM" and its floor as "m/d/yyyy", in the date system.
std::string serial_time_text(double serial, bool date1904);
std::string serial_date_text(double serial, bool date1904);

// The filter button of a header cell, drawn in its bottom-right corner; an empty square at the
// corner for any other cell.
Rect filter_button_rect(Rect cell, float scale, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

}  // namespace quorvel::ui::keymap
