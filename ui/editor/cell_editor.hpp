#pragma once
// The cell editor: the one text entry through which a cell's content is typed, drawn by two hosts
// (the formula bar and the box over the edited cell) from the `CellEditor` the UI object holds.
//
// Around a plain text entry it adds the spreadsheet's keys (commit and cancel and the direction the
// selection moves, Alt+Enter line feeds, array and fill entries), reference pointing with the arrow
// keys (the pointer's pointing uses `can_insert_reference` and `insert_editor_text` too), F4 cycling
// of absolute and relative references, AutoComplete from the same column, the list of function
// names to complete, the function help pop-up and the colouring of a formula's references.
//
// Text positions are counts of characters (code points); they become byte offsets when used.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/grid_state.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/text_engine.hpp"

namespace quorvel::model {
struct Sheet;
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::editor {

inline constexpr std::string_view CELL_EDITOR_ID = "quorvel.cell_editor";
inline constexpr std::string_view FORMULA_BAR_ID = "quorvel.formula_bar";

// Where a host draws the editor this frame.
struct EditorHost {
  std::string_view id = CELL_EDITOR_ID;  // CELL_EDITOR_ID or FORMULA_BAR_ID
  platform::Rect rect;                   // the text widget's box
  platform::Rect clip;                   // the host's clip rectangle (the pop-up stays inside it in a cell)
  platform::FamilyId family = 0;
  float px = 14;
  bool expanded = false;  // multi-line with 4 rows even without a line feed
  float width = 0;        // wrap width of a multi-line editor
};

// One frame of the editor in the host; nothing when no edit is open. The active host (the formula
// bar when `in_formula_bar`, else the cell) reads the keys, shows the pop-up and may end the edit.
void show_cell_editor(UiApp& app, platform::Context& ctx, const EditorHost& host);

// "=1", "+12" (longer than "+"), "-x" (a "-" not followed by an ASCII digit) are formula entries.
bool is_formula_entry(std::string_view text);

// Whether a reference typed by pointing goes in at the cursor: in a formula entry, right after the
// last pointed reference, or after one of & ( * + , - / : ; < = > ^ { (white space skipped).
bool can_insert_reference(const CellEditor& editor);

// Inserts at the cursor, replacing the last pointed text when the cursor still stands at its end;
// the new text becomes `last_insert`, the cursor stands after it and `cursor_pending` is set.
void insert_editor_text(CellEditor& editor, std::string_view text);

// Arrow-key pointing: the cell (dr, dc) from the last pointed cell (or the edited one), clamped to
// the sheet; with `extend` the range from the pointed range's far corner. Sets `pointer` and
// asks the grid to scroll the pointed cell into view. Nothing without an active workbook.
void insert_arrow_reference(UiApp& app, CellEditor& editor, int dr, int dc, bool extend);

// The AutoComplete value from the cell's column: at most 5,000 cells up and 5,000 down, each way up
// to the first empty cell; none on a conflict or without a candidate longer than the text.
std::optional<std::string> autocomplete_from_column(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                                    std::string_view text);
// The part of the suggestion after as many characters as the text has; none when nothing is left.
std::optional<std::string> autocomplete_tail(std::string_view suggestion, std::string_view text);

// Rebuilds `function_list` from the name token before the cursor: the first 12 of `names`
// starting with it (upper-cased), none when the only match is the token itself.
void update_function_list(CellEditor& editor, std::span<const std::string> names);
// Replaces the name token before the cursor by the highlighted name and "("; false when the
// highlighted index lies outside the list.
bool accept_function(CellEditor& editor);

// The function whose argument list encloses the cursor, and the argument the cursor stands in
// (0 for the first).
struct FunctionContext {
  std::string name;  // upper-case ASCII
  std::size_t argument = 0;
  friend bool operator==(const FunctionContext&, const FunctionContext&) = default;
};
std::optional<FunctionContext> function_context(const CellEditor& editor);
// The same without copying: the name as typed, viewing the editor's text.
struct FunctionContextView {
  std::string_view name;
  std::size_t argument = 0;
};
std::optional<FunctionContextView> function_context_view(const CellEditor& editor);

// F4 on one part of a reference: A1 → $A$1 → A$1 → $A1 → A1, a sheet prefix kept.
std::string cycle_reference_part(std::string_view part);
// F4 on the reference at the cursor; false (nothing changed) when none contains it.
bool cycle_reference_at_cursor(CellEditor& editor);

// The commit keys of a frame, in the order they are checked; a matched chord is consumed.
enum class CommitKind : std::uint8_t { Commit = 0, Array = 1, None = 2 };
struct EditorKeys {
  bool line_feed = false;          // Alt+Enter (or Ctrl+Alt+Enter)
  CommitKind kind = CommitKind::None;
  int dr = 0, dc = 0;
  bool fill = false;               // Ctrl+Enter: fill the selection
  bool tab_accept = false;         // Tab with a function list: take the highlighted name
  bool escape = false;
  bool drop_suggestion = false;    // Backspace while a suggestion is shown
  bool shift = false;              // Shift held (for arrow pointing)
};
EditorKeys read_editor_keys(platform::InputQueue& input, const CellEditor& editor);

// The names offered for completion: the function catalogue's names in catalogue order, in the
// Spanish form for a localised edit unless that name is a defined name or table of the workbook.
std::vector<std::string> completion_names(const model::Workbook* workbook, const CellEditor& editor);
// The catalogue's function names, built once.
std::span<const std::string> catalogue_function_names();

// A reference found in an edited formula: byte range [start, end) and colour index 0-7.
struct EditorReference {
  std::size_t start = 0, end = 0;
  std::uint8_t colour = 0;
};
std::vector<EditorReference> editor_references(std::string_view text);

// The text as coloured sections: references in their palette colour, the rest in `base`.
platform::LayoutJob layout_reference_colours(std::string_view text, platform::FamilyId family, float px,
                                             platform::Color base, float wrap_width);

// Byte offset of the editor's cursor (a count past the end is the end).
std::size_t cursor_byte(const CellEditor& editor);

// What begin_cell_edit and commit_cell_edit run (ui_app.hpp says what they do).
void begin_edit(UiApp& app, std::optional<std::string> text, bool in_formula_bar);
bool commit_edit(UiApp& app, int dr, int dc, bool array, bool fill);

// Installs on the UI object what the road needs of the editor: opening and storing an edit, and the
// AutoComplete of a typed start.
void install_cell_editor(UiApp& app);

}  // namespace quorvel::ui::editor
