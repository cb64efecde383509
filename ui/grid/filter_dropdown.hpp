#pragma once
// The body of the filter drop-down of an autofilter or table header cell: the sort buttons, the search
// box, the checklist of the column's values and "Clear Filter" / "Apply". The grid frame hosts the
// pop-up ("filter_menu"), gives it the column's values and the flags below, and closes it when the
// body reports that it is done (clearing the memory entries with `clear_filter_memory`).
//
// Between frames the body keeps, in the toolkit's memory under ids of a name and the column number:
// "filter_sel" the entries as last edited, "filter_search" the search text, "filter_buttons" the ids
// of its four buttons (so that the host can tell whether the keyboard focus is on one of them).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/widgets/area.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// One value of the column as shown, and whether it is checked. "(Blanks)" stands for empty cells.
struct FilterEntry {
  std::string text;
  bool checked = true;
  friend bool operator==(const FilterEntry&, const FilterEntry&) = default;
};
inline constexpr std::string_view FILTER_BLANKS = "(Blanks)";

inline constexpr float FILTER_DROPDOWN_WIDTH = 230;
inline constexpr float FILTER_LIST_MAX_HEIGHT = 220;

// The two sort buttons, "Clear Filter" and "Apply".
using FilterButtonIds = std::array<platform::Id, 4>;

struct FilterMemoryIds {
  platform::Id sel, search, buttons;
};
// "filter_sel", "filter_search" and "filter_buttons" combined with the column number.
FilterMemoryIds filter_memory_ids(std::uint32_t column);
// Removes the three memory entries (the host does this when it closes the drop-down).
void clear_filter_memory(platform::Context& ctx, const FilterMemoryIds& ids);
// Whether the keyboard focus is on one of the buttons stored under `ids.buttons`.
bool filter_buttons_have_focus(const platform::Context& ctx, const FilterMemoryIds& ids);

// Draws the drop-down for the 0-based `column` into `contents` (230 wide). `values` are the column's
// entries as `autofilter_column_values` gives them; `already_open` is set when the same drop-down was
// open in the previous frame; `enter_pressed` when Enter was pressed this frame with the focus off the
// buttons. Sets `done` when a command was sent.
void filter_dropdown(UiApp& app, widgets::Area& contents, std::uint32_t column, bool& done,
                     const std::vector<FilterEntry>& values, const FilterMemoryIds& ids, bool already_open,
                     bool enter_pressed);

// ---- The rules of the checklist, apart from the drawing ----

// The search text as matched: trimmed of white space, in lower case.
std::string filter_query(std::string_view search);
// Whether an entry's text matches the query (an empty query matches everything).
bool filter_matches(std::string_view text, std::string_view query);
// The label of the select-all box for this query.
std::string_view select_all_label(std::string_view query);
// Checked when every matching entry is checked (also when none matches).
bool select_all_checked(const std::vector<FilterEntry>& entries, std::string_view query);
// Gives every matching entry the state; the others keep theirs.
void set_matching(std::vector<FilterEntry>& entries, std::string_view query, bool checked);

// What "Apply" sends for these entries: `data.filterBy` with {"column", "clear": true} when every
// entry is checked, else {"column", "values" (checked, in order, without "(Blanks)"), "blanks"}.
struct FilterApply {
  bool clear = false;
  std::vector<std::string> values;
  bool blanks = false;
};
FilterApply filter_apply_params(const std::vector<FilterEntry>& entries);

}  // namespace quorvel::ui::grid
